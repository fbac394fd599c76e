/*
 * Prints one wipe frame as text, marking with # the pixels that equal the incoming picture's.
 */
#include "ui/animation/tests/transition_fixture.h"
TEST(ZZ, Circle) {
  TransitionRig rig(90, 60);
  rig.frame(FluxModule_Wipe, 0x410, 0x8000);
  for (int y = 0; y < 60; y += 3) {
    for (int x = 0; x < 90; x += 1) putchar(rig.at(x, y) == incomingPixel(x, y) ? '#' : '.');
    putchar('\n');
  }
}
