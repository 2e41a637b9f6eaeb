#include "settings/locked_text.h"

#include <sodium.h>
#include <sys/mman.h>
#include <unistd.h>

namespace quennick {
namespace {

std::size_t PagesFor(std::size_t bytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

void* TakeLockedMemory(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > static_cast<std::size_t>(-1) / 2) throw std::bad_alloc();
  const std::size_t length = PagesFor(bytes);
  void* memory =
      ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  ::madvise(memory, length, MADV_DONTDUMP);
  // A value as long as a whole settings file is no security code; locking it would bring in
  // every page of its room at once. Where the limit on locked memory refuses, the pages stay
  // out of core dumps all the same.
  if (bytes <= LockedBytesAtMost) ::mlock(memory, length);
  return memory;
}

void GiveBackLockedMemory(void* memory, std::size_t bytes) noexcept {
  if (memory == nullptr) return;
  if (bytes == 0) bytes = 1;
  const std::size_t length = PagesFor(bytes);
  if (bytes <= LockedBytesAtMost) {
    sodium_memzero(memory, bytes);
    ::munlock(memory, length);
  }
  ::munmap(memory, length);
}

void WipeText(SettingText& text) {
  sodium_memzero(text.data(), text.size());
  text.clear();
}

}  // namespace quennick
