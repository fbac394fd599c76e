// Frames of every software transition at a few progress values, written as
// PNG files to look at; each also checks that progress 1.0 ends on the
// incoming picture.
#include "ui/animation/tests/transition_fixture.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/pixelcores/fx_stretch.h"

namespace {

// Plays each listed module and parameter on its own 96 by 64 rig at five rising progress values
// and has the rig write every frame as a picture. The screen is cleared before each frame, so a
// frame shows only what the module drew at that one progress value. Because 0x10000 stands last in
// the progress list, the census after the loop counts the finished transition, and all 6144 pixels
// must then be incoming ones.
struct Case {
  int id;
  int32_t parameter;
  const char *name;
};

TEST(TransitionLook, FramesEndOnTheIncomingPicture) {
  // A name becomes part of the picture's file name, so it has to be unique here, or one case would
  // share its names with another.
  const Case cases[] = {
      {FluxModule_Dissolve, 0, "dissolve"},      {FluxModule_Dissolve, 1, "dissolve-ripple"},
      {FluxModule_Slide, 0x10, "slide-in-right"}, {FluxModule_Slide, 0x50, "push-right"},
      {FluxModule_Slide, 0x41, "uncover-left"},  {FluxModule_Slide, 0x28, "stretch-centre"},
      {FluxModule_Slide, 0x88, "shrink-centre"}, {FluxModule_Wipe, 0x100, "wipe-rect-left"},
      {FluxModule_Wipe, 0xF01, "wipe-rect-all-2"}, {FluxModule_Wipe, 0x1500, "wipe-rect-rev"},
      {FluxModule_Wipe, 0x510, "wipe-circle-tl"}, {FluxModule_Wipe, 0xF12, "wipe-circle-3"},
      {FluxModule_Wipe, 0x2F10, "wipe-circle-ripple"}, {FluxModule_Wipe, 0x1F10, "wipe-circle-rev"},
      {FluxModule_Wipe, 0x120, "wipe-tri-left"},  {FluxModule_Wipe, 0xF20, "wipe-tri-all"},
      {FluxModule_Wipe, 0x320, "wipe-tri-lr"},    {FluxModule_Wipe, 0x1120, "wipe-tri-rev"},
      {FluxModule_Wipe, 0x130, "wipe-diag-tl"},   {FluxModule_Wipe, 0x330, "wipe-diag-pair"},
      {FluxModule_Wipe, 0xF31, "wipe-diag-all-2"}, {FluxModule_Wipe, 0x1130, "wipe-diag-rev"},
      {FluxModule_Wipe, 0x1F40, "wipe-star-rev"}, {FluxModule_Wipe, 0x02310F40, "wipe-star"},
      {FluxModule_Flip, 0, "flip-y"},            {FluxModule_Flip, 0x10, "flip-x"},
      {FluxModule_Flip, 0x40, "flip-door"},      {FluxModule_Flip, 0x80, "flip-cube"},
      {FluxModule_Flip, 0x100, "flip-page"},     {FluxModule_Flip, 0x07, "flip-blinds"},
      {FluxModule_Flip, 0x17, "flip-blinds-x"},  {FluxModule_Flip, 0x220, "flip-rev-reflect"},
      {FluxModule_Fly, 0, "fly"},                {FluxModule_Fly, 0x600, "fly-shadow"},
      {FluxModule_PageTurn, 0, "turn"},          {FluxModule_PageTurn, 6, "turn-mirrored"},
      {FluxModule_PageTurn, 1, "turn-rev"},      {FluxModule_PageTurnHQ, 30, "curl-30"},
      {FluxModule_PageTurnHQ, 90, "curl-90"},    {FluxModule_PageTurnHQ, 150, "curl-150"},
      {FluxModule_PageTurnHQ, 270, "curl-270"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TransitionRig rig(96, 64);
    for (int32_t p : {0, 0x4000, 0x8000, 0xC000, 0x10000}) {
      rig.clearScreen();
      rig.frame(c.id, c.parameter, p);
      // Progress is 16.16 fixed point, and the name carries it as a percentage: 0x4000 * 100 /
      // 0x10000 = 25, so the five frames end in -0, -25, -50, -75 and -100.
      rig.png(std::string(c.name) + "-" + std::to_string(p * 100 / 0x10000));
    }
    int i, o, x;
    rig.census(&i, &o, &x);
    EXPECT_EQ(i, 96 * 64) << "outgoing " << o << " other " << x;
  }
}

} // namespace
