#pragma once
// Channel 1, the program's only numbered channel: closed, open on the settings file, or open as
// the modem port. What it holds is owned here from the open until the close.
#include <memory>

namespace quennick {

// Something open on channel 1.
class ChannelHolder {
 public:
  virtual ~ChannelHolder() = default;  // releases everything silently, never raises
  // The orderly close: finishes what is pending and may raise its run-time error. Channel 1 is
  // already closed when this runs, so a failed close leaves nothing open.
  virtual void Close() = 0;
};

// Opens channel 1 on `holder`; error 55 when channel 1 is already open.
void OpenChannel(std::unique_ptr<ChannelHolder> holder);
// What channel 1 holds, or nullptr when it is closed.
ChannelHolder* Channel1();
// Closes channel 1 whatever it holds; nothing happens when it is closed.
void ClosePort();
// Closes every open channel; in this program only channel 1 can be open.
void CloseAllChannels();
// Drops whatever channel 1 holds without an orderly close, and never raises: for the reset of a
// new start and for the ending path.
void ResetChannels();

}  // namespace quennick
