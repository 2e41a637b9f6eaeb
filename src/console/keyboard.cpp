#include "console/keyboard.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "console/display.h"
#include "console/private/console_private.h"
#include "console/private/end_request.h"
#include "control/errors.h"
#include "control/key_trap.h"

namespace quennick {
namespace {

struct TypeAhead {
  std::mutex lock;
  std::condition_variable changed;         // a key queued, a trapped key pressed, an end requested
  std::condition_variable waiter_changed;  // for WaitUntilProgramWaits
  std::deque<Key> queue;
  int waiters = 0;
  detail::EndState end = detail::EndState::None;
  bool news = false;  // WakeForNews until the next WaitForInput returns
};

// Made once and never destroyed: a thread that calls exit() while the program thread waits on
// it would otherwise destroy a condition variable that has a waiter.
TypeAhead& state = *new TypeAhead;
std::mutex& queue_lock = state.lock;
std::condition_variable& queue_changed = state.changed;
std::condition_variable& waiter_changed = state.waiter_changed;
std::deque<Key>& queue = state.queue;
int& waiters = state.waiters;
detail::EndState& end = state.end;
bool& news = state.news;

bool WaitsEnd() {
  return detail::WaitsEnd(end);
}

// Steps the end request; the caller holds queue_lock.
void Step(detail::EndEvent event) {
  end = detail::NextEndState(end, event);
}

// Blocks the program thread until `ready` holds, counting it as waiting meanwhile.
template <typename Ready>
void BlockUntil(std::unique_lock<std::mutex>& lock, Ready ready) {
  ++waiters;
  waiter_changed.notify_all();
  queue_changed.wait(lock, [&] { return WaitsEnd() || ready(); });
  --waiters;
  if (WaitsEnd()) {
    lock.unlock();
    EndProgram();
  }
}

// A Ctrl+Break or Ctrl+C waits in the queue; the caller holds queue_lock.
bool BreakQueued() {
  auto is_break = [](Key key) { return key == CtrlBreak || key == Char(3); };
  return std::any_of(queue.begin(), queue.end(), is_break);
}

void WakeKeyWaiters() {
  // Taking the lock orders this wake after a waiter's test of its condition, so none is lost.
  { std::lock_guard lock(queue_lock); }
  queue_changed.notify_all();
}

}  // namespace

void KeyDown(Key key) {
  if (InterceptKey(key)) {
    WakeKeyWaiters();
    return;
  }
  {
    std::lock_guard lock(queue_lock);
    queue.push_back(key);
  }
  queue_changed.notify_all();
}

void RequestEnd() {
  {
    std::lock_guard lock(queue_lock);
    Step(detail::EndEvent::Request);
  }
  queue_changed.notify_all();
}

void EndWaitsNow() {
  {
    std::lock_guard lock(queue_lock);
    Step(detail::EndEvent::Bound);
  }
  queue_changed.notify_all();
}

std::optional<Key> TakeKey() {
  std::lock_guard lock(queue_lock);
  if (queue.empty()) return std::nullopt;
  Key key = queue.front();
  queue.pop_front();
  return key;
}

Key WaitKey() {
  std::unique_lock lock(queue_lock);
  BlockUntil(lock, [] { return !queue.empty(); });
  Key key = queue.front();
  queue.pop_front();
  return key;
}

void WaitForInput() {
  std::unique_lock lock(queue_lock);
  BlockUntil(lock, [] { return !queue.empty() || KeysSeen() || news; });
  news = false;
}

void WakeForNews() {
  {
    std::lock_guard lock(queue_lock);
    news = true;
  }
  queue_changed.notify_all();
}

bool WaitForBreak(std::chrono::steady_clock::time_point deadline) {
  auto done = [] { return WaitsEnd() || BreakQueued(); };
  std::unique_lock lock(queue_lock);
  // A deadline already past is a look, not a wait: no trip through the scheduler.
  if (!done() && deadline > std::chrono::steady_clock::now()) {
    queue_changed.wait_until(lock, deadline, done);
  }
  if (WaitsEnd()) {
    lock.unlock();
    EndProgram();
  }
  return BreakQueued();
}

bool RunBreakable(std::function<void()> work) {
  // Shared with the worker, which may outlive this call: it keeps its own reference.
  struct Work {
    std::function<void()> run;
    bool done = false;
  };
  auto shared = std::make_shared<Work>();
  shared->run = std::move(work);
  std::thread([shared] {
    shared->run();
    {
      std::lock_guard lock(queue_lock);
      shared->done = true;
    }
    queue_changed.notify_all();
  }).detach();
  std::unique_lock lock(queue_lock);
  queue_changed.wait(lock, [&] { return WaitsEnd() || shared->done || BreakQueued(); });
  if (WaitsEnd()) {
    lock.unlock();
    EndProgram();
  }
  return shared->done;
}

void DiscardKeys() {
  std::lock_guard lock(queue_lock);
  queue.clear();
}

bool EndRequested() {
  std::lock_guard lock(queue_lock);
  return WaitsEnd();
}

void ResetKeyboard() {
  std::lock_guard lock(queue_lock);
  queue.clear();
  Step(detail::EndEvent::Reset);
  news = false;
}

void HoldEndRequests() {
  std::lock_guard lock(queue_lock);
  queue.clear();
  Step(detail::EndEvent::Hold);
}

bool WaitUntilProgramWaits(std::chrono::milliseconds timeout) {
  std::unique_lock lock(queue_lock);
  return waiter_changed.wait_for(lock, timeout,
                                 [] { return waiters > 0 && queue.empty() && !KeysSeen(); });
}

}  // namespace quennick
