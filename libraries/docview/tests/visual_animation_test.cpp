// Marquee steps, blinking and the animation timer.
#include <gtest/gtest.h>

#include "libraries/docview/tests/support/visual_fixture.h"
#include "libraries/docview/visual_animation.h"
#include "libraries/layout/boxlist.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/time/pal_clock.h"

namespace {

// Drives marquees, blinking text and the animation timer tick by tick and checks where the runs
// end up. Documents are built by hand inside run(): runs go into marquee containers or straight
// onto a page, commit() hands the pages to the document, and Layout_Marquee_initialise tells a
// marquee the size of its content. The marquee and blink tests then pass tick numbers straight to
// the tick functions, while the timer test moves the engine's clock and watches the movie frames
// that the fixture records.
class Animation : public VisualTest {};

const int32_t inch = 65536; // one step of amount 96

// Runs marquee ticks until n steps were taken (ticks that are ready for a
// 60 ms delay), collecting the first content object's offset after each.
std::vector<int32_t> steps(Edr_VisualData *vd, Edr_Layout_StaticObject *o, int n, bool vertical,
                           uint32_t *tick) {
  std::vector<int32_t> v;
  // Not each tick moves a marquee, so the loop counts the ticks that isReady accepts for a 60 ms
  // delay and merely runs the others. The caller's counter is advanced through the pointer, so a
  // further call would go on from the tick where this one stopped.
  while ((int)v.size() < n) {
    uint32_t t = (*tick)++;
    BoxList *damage = nullptr;
    EXPECT_EQ(BoxList_createList(&damage), 0);
    int touched = 0;
    EXPECT_EQ(Layout_Marquee_tick(vd, t, damage, &touched), 0);
    // The division cuts towards zero, which loses nothing while a step is a whole inch; an offset
    // of 9.5 inches would read as 9.
    if (Layout_Animation_isReady(t, 60)) v.push_back((vertical ? o->dy : o->dx) / inch);
    BoxList_destroyList(&damage);
  }
  return v;
}

TEST_F(Animation, MarqueesScrollAlternateAndSlide) {
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj t = d.text(d.group(d.section()), "moving");
    Layout_Container *r = d.page(0, 0, 20, 20);
    // Scroll left, box 10 inches, content 5: 15 steps a pass, then 14 back.
    Layout_Container *scroll = d.marquee(r, boxAt(0, 0, 10, 1), Layout_Marquee_Scroll, Layout_Marquee_Left, 96, 60, 0);
    Edr_Layout_StaticObject *so = d.run(scroll, t, boxAt(0, 0, 5, 1));
    // Alternate right, box 10, content 4: travel 6, 5 steps each way.
    Layout_Container *alt = d.marquee(r, boxAt(0, 2, 10, 1), Layout_Marquee_Alternate, Layout_Marquee_Right, 96, 60, 0);
    Edr_Layout_StaticObject *ao = d.run(alt, t, boxAt(0, 2, 4, 1));
    // Slide up, box 3 high: 3 steps and then it rests.
    Layout_Container *slide = d.marquee(r, boxAt(0, 4, 10, 3), Layout_Marquee_Slide, Layout_Marquee_Up, 96, 60, 0);
    // y grows upwards, so a run below its box has a negative dy: it starts at -3 inches and three
    // steps of one inch bring it to 0, the place where it was laid out.
    Edr_Layout_StaticObject *sl = d.run(slide, t, boxAt(0, 4, 5, 1));
    // Amount 0 never moves.
    Layout_Container *still = d.marquee(r, boxAt(0, 8, 10, 1), Layout_Marquee_Scroll, Layout_Marquee_Left, 0, 60, 0);
    Edr_Layout_StaticObject *st = d.run(still, t, boxAt(0, 8, 5, 1));
    d.commit(1);
    // The sizes passed here must match the runs placed above, since the steps follow from them:
    // scrolling covers box plus content, 10 + 5 = 15 inches, and so takes 15 steps of an inch.
    Layout_Marquee_initialise(scroll, 5 * inch, inch);
    Layout_Marquee_initialise(alt, 4 * inch, inch);
    Layout_Marquee_initialise(slide, 5 * inch, inch);
    Layout_Marquee_initialise(still, 5 * inch, inch);
    EXPECT_EQ(Layout_Marquee_get(scroll)->stepsPerPass, 15);
    EXPECT_EQ(Layout_Marquee_get(alt)->stepsPerPass, 5);
    EXPECT_EQ(so->dx, 10 * inch) << "scrolling left starts past the right edge";
    EXPECT_EQ(sl->dy, -3 * inch) << "sliding up starts below the box";

    Edr_VisualData *vd = d.visual();
    Edr_writeLockVisualData(d.doc);
    uint32_t tick = 0;
    // Only the scrolling run is collected, but the four marquees share the page and the delay, so
    // the same ticks also take the alternating one through 16 steps and the sliding one past its
    // end.
    std::vector<int32_t> s = steps(vd, so, 16, false, &tick);
    Edr_writeUnlockVisualData(d.doc);
    // The fifteenth step, which would reach -5 with the content just out of the box, puts the run
    // back at its start of 10 instead; the sixteenth begins the next pass.
    EXPECT_EQ(s, (std::vector<int32_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2, -3, -4, 10, 9}));
    EXPECT_EQ(ao->dx / inch, 4) << "16 steps: 5 out, 5 back, 5 out, 1 back";
    EXPECT_EQ(sl->dy / inch, 0) << "three steps up, then at rest";
    EXPECT_EQ(st->dx, 10 * inch) << "an amount of 0 never moves";
  });
}

TEST_F(Animation, AMarqueeWithNoStepsEndsTheTickAndLaterPagesStayStill) {
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj t = d.text(d.group(d.section()), "x");
    Layout_Container *r = d.page(0, 0, 20, 20);
    // Box and content are both 10 units wide, a unit being 1/65536 inch. A pass would cover 20
    // units, less than a single step of 65536, so the marquee ends up with 0 steps.
    Layout_Container *tiny = d.marquee(r, BoundingBox{0, -100, 10, 0}, Layout_Marquee_Scroll, Layout_Marquee_Left, 96, 60, 0);
    d.run(tiny, t, BoundingBox{0, -100, 10, 0});
    Layout_Container *after = d.marquee(r, boxAt(0, 2, 10, 1), Layout_Marquee_Scroll, Layout_Marquee_Left, 96, 60, 0);
    Edr_Layout_StaticObject *ao = d.run(after, t, boxAt(0, 2, 5, 1));
    Layout_Container *r2 = d.page(0, 1, 20, 20);
    Layout_Container *later = d.marquee(r2, boxAt(0, 2, 10, 1), Layout_Marquee_Scroll, Layout_Marquee_Left, 96, 60, 0);
    Edr_Layout_StaticObject *lo = d.run(later, t, boxAt(0, 2, 5, 1));
    Edr_Layout_StaticObject *blinking = d.run(r2, t, boxAt(0, 5, 1, 1));
    blinking->flags2 |= Layout_Flag2_Blink;
    d.commit(1, 1);
    Layout_Marquee_initialise(tiny, 10, 100);
    Layout_Marquee_initialise(after, 5 * inch, inch);
    Layout_Marquee_initialise(later, 5 * inch, inch);
    EXPECT_EQ(Layout_Marquee_get(tiny)->stepsPerPass, 0);
    Edr_VisualData *vd = d.visual();
    // Forty ticks are enough for a blinking run to toggle at 12, 24 and 36. Three toggles would
    // leave it hidden, so the flag check after the loop does tell a run that blinked from one left
    // alone.
    for (uint32_t tick = 0; tick < 40; tick++) {
      BoxList *damage = nullptr;
      ASSERT_EQ(BoxList_createList(&damage), 0);
      int touched = 0;
      EXPECT_EQ(Layout_Marquee_tick(vd, tick, damage, &touched), 0);
      EXPECT_EQ(Layout_Blink_tick(vd, tick, damage), 0);
      BoxList_destroyList(&damage);
    }
    EXPECT_EQ(ao->dx, 10 * inch);
    EXPECT_EQ(lo->dx, 10 * inch) << "where it was placed";
    EXPECT_EQ(blinking->flags1 & Layout_Flag1_Hidden, 0);
  });
}

TEST_F(Animation, MarqueePositionsAreCarriedOverARelayout) {
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj t = d.text(d.group(d.section()), "x");
    Layout_Container *r = d.page(0, 0, 20, 20);
    Layout_Container *m = d.marquee(r, boxAt(0, 0, 10, 1), Layout_Marquee_Scroll, Layout_Marquee_Left, 96, 60, 0);
    Edr_Layout_StaticObject *o = d.run(m, t, boxAt(0, 0, 5, 1));
    d.commit(1);
    Layout_Marquee_initialise(m, 5 * inch, inch);
    uint32_t tick = 0;
    steps(d.visual(), o, 3, false, &tick);
    EXPECT_EQ(o->dx, 7 * inch);
    // The same page laid out again: the new marquee keeps the old position.
    Layout_Container *r2 = d.page(0, 0, 20, 20);
    Layout_Container *m2 = d.marquee(r2, boxAt(0, 0, 10, 1), Layout_Marquee_Scroll, Layout_Marquee_Left, 96, 60, 0);
    Edr_Layout_StaticObject *o2 = d.run(m2, t, boxAt(0, 0, 5, 1));
    Edr_Layout_StaticObject *o3 = d.run(m2, t, boxAt(5, 0, 1, 1));
    // The new marquee is set up while its page is still pending. The page has the same section and
    // page numbers as the first one, and after commit() the new runs stand at 10 - 3 = 7 inches
    // with the count at 3, not at the start of a pass. The old runs are not read again after that.
    Layout_Marquee_initialise(m2, 6 * inch, inch);
    d.commit(1);
    EXPECT_EQ(o2->dx, 7 * inch);
    EXPECT_EQ(o3->dx - o2->dx, 0) << "distances between the objects kept";
    EXPECT_EQ(Layout_Marquee_get(m2)->count, 3);
  });
}

TEST_F(Animation, BlinkingTextTogglesEveryHalfSecond) {
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj t = d.text(d.group(d.section()), "blink");
    Layout_Container *r = d.page(0, 0);
    Edr_Layout_StaticObject *o = d.run(r, t, boxAt(1, 1, 1, 1));
    o->flags2 |= Layout_Flag2_Blink;
    d.commit(0, 1);
    std::vector<uint32_t> toggles;
    for (uint32_t tick = 0; tick <= 36; tick++) {
      BoxList *damage = nullptr;
      ASSERT_EQ(BoxList_createList(&damage), 0);
      // The flags are compared before and after the tick, so the list holds the ticks that changed
      // the run, whichever way it went. The damage is looked at on those ticks alone, where its
      // left edge must be that of the run's box.
      uint8_t before = o->flags1;
      ASSERT_EQ(Layout_Blink_tick(d.visual(), tick, damage), 0);
      if (before != o->flags1) {
        toggles.push_back(tick);
        BoundingBox b;
        BoxList_getBounds(damage, &b);
        EXPECT_EQ(b.x0, in(1));
      }
      BoxList_destroyList(&damage);
    }
    EXPECT_EQ(toggles, (std::vector<uint32_t>{12, 24, 36}));
  });
}

TEST_F(Animation, TheTimerTicksOnTheEngineClockAndSendsMovieFrames) {
  deterministicClock(true);
  // The clock is set by hand, so the number of ticks does not depend on how fast the machine runs
  // the test.
  core->clockBase = 1000;
  run([&] { ASSERT_EQ(Event_startTimer(ctx, ctx->events), 0); });
  VisualDoc *d = nullptr;
  Edr_Layout_StaticObject *o = nullptr;
  run([&] {
    // The document has to outlive this run() call, because the ticks come between it and the last
    // one; hence the heap, and the delete inside run() at the end.
    d = new VisualDoc(ctx);
    watchFrames(*d);
    Edr_Obj t = d->text(d->group(d->section()), "blink");
    Layout_Container *r = d->page(0, 0);
    o = d->run(r, t, boxAt(1, 1, 1, 1));
    o->flags2 |= Layout_Flag2_Blink;
    d->commit(0, 1);
    d->doc->animatedContent = 2;
    Layout_Animation_start(d->doc);
  });
  for (uint32_t k = 1; k <= 25; k++) {
    // Each turn moves the clock on by the 42 ms of one tick and lets the engine act on it.
    // Twenty-five turns take it from 1042 to 2050; twelve ticks make 504 ms, the half second
    // between two toggles.
    core->clockBase = 1000 + 42 * k;
    Kelda_Timer_updateSystemTime(core);
    enter();
  }
  // Ticks 0 to 24 ran: blinking toggled on ticks 12 and 24.
  EXPECT_EQ(d->doc->animationCount, 25);
  // A tick that changes nothing sends no frame: 25 ticks give two, one for hiding the text and one
  // for showing it again.
  EXPECT_EQ(frames.size(), 2u);
  if (!frames.empty()) {
    EXPECT_EQ(frames[0].box[0], in(1));
  }
  EXPECT_EQ(o->flags1 & Layout_Flag1_Hidden, 0);
  run([&] {
    // The animation is stopped first, so that no tick can reach the document once it is deleted.
    EXPECT_EQ(Layout_Animation_stop(d->doc), 0);
    delete d;
  });
}

} // namespace
