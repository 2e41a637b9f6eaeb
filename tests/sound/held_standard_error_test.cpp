#include "sound/sdl/held_standard_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quennick {
namespace {

// Standard error led into a memory file of the test's own for the life of the fixture, so that
// what the guard passes on, or lets through once released, can be read back.
class HeldStandardErrorTest : public testing::Test {
 protected:
  void SetUp() override {
    std::fflush(stderr);
    seen_ = memfd_create("seen-stderr", MFD_CLOEXEC);
    ASSERT_GE(seen_, 0);
    original_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    ASSERT_GE(original_, 0);
    dup2(seen_, STDERR_FILENO);
  }
  void TearDown() override {
    std::fflush(stderr);
    dup2(original_, STDERR_FILENO);
    close(original_);
    close(seen_);
  }

  // What reached the test's standard error.
  std::string Seen() {
    std::fflush(stderr);
    std::string text;
    char buffer[256];
    ssize_t length;
    for (off_t at = 0; (length = pread(seen_, buffer, sizeof buffer, at)) > 0; at += length) {
      text.append(buffer, static_cast<std::size_t>(length));
    }
    return text;
  }

  static void Say(const char* text) {
    std::fputs(text, stderr);
    if (write(STDERR_FILENO, "|", 1) != 1) std::abort();
  }

  int seen_ = -1;
  int original_ = -1;
};

// The descriptors above standard error that a program started now would inherit.
std::vector<int> InheritedDescriptors() {
  std::vector<int> inherited;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return inherited;
  int listing = dirfd(fds);
  while (dirent* entry = readdir(fds)) {
    int fd = std::atoi(entry->d_name);
    if (fd <= STDERR_FILENO || fd == listing) continue;
    if ((fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) inherited.push_back(fd);
  }
  closedir(fds);
  return inherited;
}

TEST_F(HeldStandardErrorTest, WhatIsPrintedMeanwhileIsDroppedUnlessPassedOn) {
  Say("before");
  {
    HeldStandardError dropped;
    Say("dropped");
  }
  Say("between");
  {
    HeldStandardError passed;
    Say("passed on");
    passed.Release(true);
    Say("after");
    passed.Release(true);
  }
  EXPECT_EQ(Seen(), "before|between|passed on|after|");
}

TEST_F(HeldStandardErrorTest, LeavesNothingForAProgramStartedMeanwhileToInherit) {
  std::vector<int> before = InheritedDescriptors();
  HeldStandardError held;
  EXPECT_EQ(InheritedDescriptors(), before);
}

}  // namespace
}  // namespace quennick
