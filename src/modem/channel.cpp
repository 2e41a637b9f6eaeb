/*
 * One owning slot, filled by an open and emptied by a close or a reset.
 */
#include "modem/channel.h"

#include "control/errors.h"

namespace quennick {
namespace {

std::unique_ptr<ChannelHolder> channel1;

}  // namespace

void OpenChannel(std::unique_ptr<ChannelHolder> holder) {
  if (channel1) RaiseError(ErrorNumber::FileAlreadyOpen);
  channel1 = std::move(holder);
}

ChannelHolder* Channel1() {
  return channel1.get();
}

void ClosePort() {
  // Moved to a local first, so if Close raises, unwinding still destroys the holder.
  std::unique_ptr<ChannelHolder> closing = std::move(channel1);
  if (closing) closing->Close();
}

void CloseAllChannels() {
  ClosePort();
}

void ResetChannels() {
  channel1.reset();
}

}  // namespace quennick
