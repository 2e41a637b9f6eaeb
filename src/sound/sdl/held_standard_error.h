#pragma once
// Standard error led into a memory file for the life of the object, around SDL's calls that look
// for a display or a sound card: what the libraries under it print about one that is missing
// ("XDG_RUNTIME_DIR is invalid or not set", ALSA's complaints, the disk driver's greeting) would
// otherwise land on a terminal that shows the screen. Both descriptors it makes are close-on-exec.
namespace quennick {

class HeldStandardError {
 public:
  HeldStandardError();
  // Standard error as it was; what was held is dropped.
  ~HeldStandardError() { Release(false); }
  HeldStandardError(const HeldStandardError&) = delete;
  HeldStandardError& operator=(const HeldStandardError&) = delete;

  // Standard error as it was, with what was held written to it when `pass_on`. Once only: later
  // calls do nothing.
  void Release(bool pass_on);

 private:
  int held_ = -1;
  int saved_ = -1;
};

}  // namespace quennick
