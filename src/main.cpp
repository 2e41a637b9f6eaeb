// Quennick: telephone banking by touch tone.
#include "platform.h"

int main() {
  return quennick::RunOnPlatform();
}
