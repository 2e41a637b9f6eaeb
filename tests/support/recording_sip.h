#pragma once
// The recording SIP back end: every line opened records what the channel asked of it (calls,
// steps, hang-ups) and shows the call state that the test sets, as the far end would.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "modem/sip_line.h"

namespace quennick::testing {

class RecordingSip : public SipBackEnd {
 public:
  SipOpening Open(const SipAccount& account, std::function<void()> changed) override;

  // What the lines were asked, over every line opened.
  struct Record {
    int opens = 0;
    int closes = 0;
    std::vector<SipAccount> accounts;  // as given to each open
    std::vector<CallRequest> dials;
    std::vector<DialStep> steps;
    int hang_ups = 0;
    int steps_left_ms = 0;  // what StepsLeftMs answers
  };
  Record Recorded();

  // The far end's side: sets the state of the current call and tells the channel.
  void SetCall(CallState state, CallEnd end = CallEnd::None, int sip_code = 0);

  // What Steps answers: `progress` is asked at every call, on the caller's thread; every step
  // has gone while none is set.
  void AnswerSteps(std::function<StepsProgress()> progress);

  int open_error = 0;  // when not 0, every open fails with it

 private:
  class Line;
  struct Shared {
    std::mutex mutex;
    Record record;
    CallStatus status;
    std::function<void()> changed;
    std::function<StepsProgress()> steps;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace quennick::testing
