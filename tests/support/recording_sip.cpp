/*
 * Stands in for a SIP line by writing down each request and replaying the call state a test has
 * set. The back end and its lines hold one Shared block through shared_ptr, so either side may go
 * first, and its mutex guards what they exchange. Requests flow from a Line into the record;
 * SetCall sends state the other way and notifies the channel.
 */
#include "support/recording_sip.h"

namespace quennick::testing {

class RecordingSip::Line : public SipLine {
 public:
  explicit Line(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  ~Line() override {
    std::lock_guard lock(shared_->mutex);
    ++shared_->record.closes;
    // Drops the channel's callback, so that a later SetCall does not call into a channel that has
    // closed its line.
    shared_->changed = nullptr;
  }
  void Dial(const CallRequest& request) override {
    std::lock_guard lock(shared_->mutex);
    shared_->record.dials.push_back(request);
    // A new dial raises the call number by one and puts the end reason and SIP code of the
    // previous call back to their defaults.
    shared_->status = {shared_->status.call + 1, CallState::Calling};
  }
  void Queue(const DialStep& step) override {
    std::lock_guard lock(shared_->mutex);
    shared_->record.steps.push_back(step);
  }
  void HangUp() override {
    std::lock_guard lock(shared_->mutex);
    ++shared_->record.hang_ups;
    shared_->status.state = CallState::Ended;
    shared_->status.end = CallEnd::HungUpHere;
  }
  CallStatus Status() override {
    std::lock_guard lock(shared_->mutex);
    return shared_->status;
  }
  int StepsLeftMs() override {
    std::lock_guard lock(shared_->mutex);
    return shared_->record.steps_left_ms;
  }
  StepsProgress Steps() override {
    std::function<StepsProgress()> steps;
    {
      std::lock_guard lock(shared_->mutex);
      // The function is copied and then run without the lock, so it may itself call SetCall or
      // Recorded, which take the same non-recursive mutex.
      steps = shared_->steps;
    }
    return steps ? steps() : StepsProgress{};
  }

 private:
  std::shared_ptr<Shared> shared_;
};

SipOpening RecordingSip::Open(const SipAccount& account, std::function<void()> changed) {
  if (open_error != 0) return {nullptr, open_error};
  std::lock_guard lock(shared_->mutex);
  ++shared_->record.opens;
  shared_->record.accounts.push_back(account);
  shared_->status = {};
  shared_->changed = std::move(changed);
  return {std::make_unique<Line>(shared_), 0};
}

RecordingSip::Record RecordingSip::Recorded() {
  std::lock_guard lock(shared_->mutex);
  return shared_->record;
}

void RecordingSip::AnswerSteps(std::function<StepsProgress()> progress) {
  std::lock_guard lock(shared_->mutex);
  shared_->steps = std::move(progress);
}

void RecordingSip::SetCall(CallState state, CallEnd end, int sip_code) {
  std::function<void()> changed;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->status.state = state;
    shared_->status.end = end;
    shared_->status.sip_code = sip_code;
    // The callback also runs after the lock is released, because the channel may ask for Status
    // from inside it.
    changed = shared_->changed;
  }
  if (changed) changed();
}

}  // namespace quennick::testing
