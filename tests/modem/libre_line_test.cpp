// The libre back end itself: each open line runs its own loop, a failed registration waits
// longer after every failure, and a registrar's Flow-Timer sets the keep-alive.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "modem/sip/flow_timer.h"
#include "modem/sip/libre_sip.h"
#include "modem/sip/retry_delay.h"
#include "modem/sip_line.h"
#include "sound/call_audio.h"

namespace quennick {
namespace {

using namespace std::chrono_literals;

// A sound card that plays into nothing and hears silence.
class SilentAudio : public CallAudioBackEnd {
 public:
  std::unique_ptr<CallAudio> Open() override { return std::make_unique<Silence>(); }

 private:
  struct Silence : CallAudio {
    void Play(std::span<const std::int16_t>) override {}
    std::size_t Capture(std::span<std::int16_t>) override { return 0; }
  };
};

// A UDP port on loopback that takes every request and answers none.
class DeafPeer {
 public:
  DeafPeer() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~DeafPeer() { ::close(fd_); }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(LibreLine, TwoLinesInOneProcessEachPlaceTheirCall) {
  SilentAudio audio;
  UseCallAudio(&audio);
  DeafPeer peer;
  std::vector<std::unique_ptr<SipLine>> lines;
  for (int i = 0; i < 2; ++i) {
    SipOpening opening = LibreSip().Open(SipAccount{}, [] {});
    ASSERT_NE(opening.line, nullptr)
        << "line " << i + 1 << " did not open: " << static_cast<int>(opening.error);
    lines.push_back(std::move(opening.line));
  }
  std::string target = "sip:bank@127.0.0.1:" + std::to_string(peer.Port());
  for (auto& line : lines) line->Dial({target, 20s, 300ms, {}});
  // Each line's own loop ends its call when nothing replies within the reply limit.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (lines[i]->Status().state != CallState::Ended &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    CallStatus status = lines[i]->Status();
    EXPECT_EQ(status.state, CallState::Ended) << "line " << i + 1;
    EXPECT_EQ(status.end, CallEnd::NoAnswer) << "line " << i + 1;
  }
  lines.clear();
  UseCallAudio(nullptr);
}

TEST(LibreLine, RegistrationRetriesDoubleFrom30SecondsTo30Minutes) {
  struct Case {
    int failures;
    std::uint32_t retry_after_s;
    std::uint32_t delay_s;
  };
  const Case cases[] = {
      {1, 0, 30},   {2, 0, 60},    {3, 0, 120},   {6, 0, 960},
      {7, 0, 1800}, {40, 0, 1800}, {1, 120, 120}, {9, 5, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RetryDelayS(c.failures, c.retry_after_s), c.delay_s)
        << c.failures << " failures, Retry-After " << c.retry_after_s;
  }
}

TEST(LibreLine, AFlowTimerSetsTheKeepAliveAtFourFifths) {
  constexpr std::uint64_t Default = 90000;
  struct Case {
    std::string_view value;
    std::uint64_t interval_ms;
  };
  // clang-format off
  const Case cases[] = {
      {"3", 2400},      {"120", 96000},   {"0003", 2400},
      // Never more often than once a second.
      {"1", 1000},      {"2", 1600},
      {"4294967295", std::uint64_t{4294967295} * 800},
      // Not a count of seconds: the default stays.
      {"0", Default},   {"", Default},    {"abc", Default},  {"3s", Default},
      {"-3", Default},  {"3.5", Default}, {"+3", Default},   {"3 4", Default},
      {"4294967296", Default},            {"99999999999999999999999", Default},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(FlowTimerKeepAliveMs(c.value, Default), c.interval_ms) << "'" << c.value << "'";
  }
}

}  // namespace
}  // namespace quennick
