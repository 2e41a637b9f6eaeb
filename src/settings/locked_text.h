#pragma once
// Memory for the settings' values, which hold the security code and the account number for as
// long as the program runs: mapped pages of their own that a core dump leaves out, locked in
// memory so that they never reach the swap while they are small, and wiped when they go.
#include <cstddef>
#include <new>
#include <string>
#include <string_view>

namespace quennick {

// Pages of their own for `bytes` bytes, left out of core dumps and, up to LockedBytesAtMost,
// locked in memory (where the system's limit allows); throws std::bad_alloc when there are none.
void* TakeLockedMemory(std::size_t bytes);
// Gives back what TakeLockedMemory gave for the same `bytes`, wiped first while it was locked.
// A longer stretch is not wiped: its pages go back to the system, which clears them before any
// other use, and wiping would first bring in every page never touched.
void GiveBackLockedMemory(void* memory, std::size_t bytes) noexcept;
inline constexpr std::size_t LockedBytesAtMost = 64 * 1024;

template <typename T>
struct LockedAllocator {
  using value_type = T;
  LockedAllocator() = default;
  template <typename U>
  constexpr LockedAllocator(const LockedAllocator<U>&) noexcept {}
  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(TakeLockedMemory(count * sizeof(T)));
  }
  void deallocate(T* memory, std::size_t count) noexcept {
    GiveBackLockedMemory(memory, count * sizeof(T));
  }
  template <typename U>
  bool operator==(const LockedAllocator<U>&) const noexcept {
    return true;
  }
};

// A setting's value. Its characters sit in locked pages, or within the string itself when it is
// short: so the record that holds it must lie in such pages too (`settings` does).
using SettingText = std::basic_string<char, std::char_traits<char>, LockedAllocator<char>>;

// Overwrites the characters of `text` with zeros, then empties it.
void WipeText(SettingText& text);

inline bool operator==(const SettingText& value, const std::string& text) {
  return std::string_view(value) == std::string_view(text);
}

}  // namespace quennick
