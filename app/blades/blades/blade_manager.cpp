/*
 * Keeps blades in two arrays: showing, whose last entry is the top blade, and hiding, for those
 * sliding out. Show and hide calls move blades between the arrays and build one slide per moving
 * blade; the slide's end handler then settles the blade or takes its panel off the parent and
 * tells the owner. A blade's animation field names its current slide, and an end event for another
 * animation is ignored. The reported top edge moves down before a slide starts but up only once
 * the top blade has arrived. Callbacks may destroy blades, so blades leave the lists or are marked
 * before owners are called.
 */
#include "app/blades/blades/blade_manager.h"

#include "app/blades/blades_host.h"
#include "app/blades/blades_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// Read afresh at each use, so a changed screenHeight counts from the next call on. Without a
// viewer the base line is 0.
int32_t baseLine(BladeManager *m) { return m->viewer != nullptr ? m->viewer->screenHeight : 0; }

// Stopping an animation may run its end handler at once; the handler of an
// animation that is no longer the blade's own does nothing, so the blade
// lets go of it first.
void releaseAnimation(Blade *b) {
  UE2Animation *a = b->animation;
  if (a == nullptr) return;
  b->animation = nullptr;
  UE2Error_report(UE2Animation_stop(a));
  UE2Animation_destroy(a);
}

// During a slide this is the position reached so far, so a blade that is turned round starts its
// new slide from there.
int32_t yOf(Blade *b) {
  int32_t x = 0, y = 0;
  UE2Error_report(UE2Control_getPosition(UE2Control_from(b->panel), &x, &y));
  return y;
}

// Grows a blade array until it holds needed entries: 5 first, then double.
UE2Error *reallocBlades(BladeManager *m, Blade ***array, int32_t *capacity, int32_t needed) {
  // From an empty array, 1 needed entry gives 5; from 5, 12 needed entries give 20 by way of 10.
  int32_t cap = *capacity;
  while (cap < needed) cap = cap == 0 ? 5 : cap * 2;
  // The array and its capacity are replaced only after the allocation succeeds, so a failure
  // leaves the list usable as it was.
  if (cap == *capacity) return nullptr;
  Blade **grown = (Blade **)Pal_Mem_realloc(*array, (size_t)cap * sizeof(Blade *));
  if (grown == nullptr) return Blades_error(m->application, "reallocBlades failed");
  // realloc leaves the added slots with undefined contents.
  for (int32_t i = *capacity; i < cap; i++) grown[i] = nullptr;
  *array = grown;
  *capacity = cap;
  return nullptr;
}

// Compares pointers only and never reads the blade; -1 means that it is not in the list.
int indexIn(Blade **array, int32_t count, Blade *b) {
  for (int32_t i = 0; i < count; i++)
    if (array[i] == b) return i;
  return -1;
}

// Closes the gap and keeps the order, since the order of showing is the stacking order: taking
// entry 0 out of A, B, C leaves B, C, null with count 2. The index must be within the count.
void takeOut(Blade **array, int32_t *count, int32_t i) {
  for (int32_t j = i + 1; j < *count; j++) array[j - 1] = array[j];
  (*count)--;
  array[*count] = nullptr;
}

// The new value is stored before the callback runs, so BladeManager_getTop already answers with it
// inside the callback.
void reportTop(BladeManager *m, int32_t newTop) {
  int32_t previous = m->top;
  m->top = newTop;
  if (m->topChangedCallback != nullptr) m->topChangedCallback(m->application, newTop, previous);
}

// A move of panel to (0, targetY): half the time and the quadratic curve
// when it starts on screen, the back curve when it starts at or below the
// base line; mirrored when it both starts and ends on screen.
UE2Error *moveAnim(UE2Application *application, UE2Panel *panel, int32_t duration, int startsOnScreen,
                   int endsOnScreen, int32_t targetY, UE2Animation **out) {
  *out = nullptr;
  UE2Animation *a = nullptr;
  UE2Error *e = UE2MoveAnimation_create(application, nullptr, &a);
  // With the 400 ms slide time, a blade starting below the base line takes up to 400 ms and one
  // already on screen up to 200.
  if (e == nullptr) e = UE2MoveAnimation_setDuration(a, (uint32_t)(startsOnScreen ? duration / 2 : duration));
  if (e == nullptr) e = UE2MoveAnimation_addControl(a, UE2Control_from(panel));
  if (e == nullptr) e = UE2MoveAnimation_addPosition(a, 0, targetY);
  // The two numbers add up to the profile named in the header: 0 and 4 between on-screen places
  // (4), 1 and 4 for a blade leaving (5), 1 and 24 for one entering (25).
  if (e == nullptr) e = UE2MoveAnimation_setType(a, startsOnScreen && endsOnScreen ? 0 : 1, startsOnScreen ? 4 : 24);
  // On failure *out stays null, so the blade's animation field, which callers pass here, never
  // points at the destroyed animation.
  if (e != nullptr) {
    UE2Animation_destroy(a);
    return e;
  }
  *out = a;
  return nullptr;
}

// The data is the manager, not the blade, and the callback is looked up at the time of the tap, so
// a replaced callback takes effect without registering the handler again.
void mouseHandler(uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *data) {
  BladeManager *m = (BladeManager *)data;
  if (m->bladeClickedCallback != nullptr) m->bladeClickedCallback(m, m->bladeClickedData);
}

// A blade has arrived: it takes taps again (or reports them to the
// blade-clicked callback) and the stack's top is reported when it is the
// top blade.
void bladeShown(BladeManager *m, Blade *b, int32_t base, bool report) {
  // The slide has already ended, or repositionBlades has released it, so it is not stopped here.
  // Clearing the field also makes the blade count as resting.
  UE2Animation *a = b->animation;
  b->animation = nullptr;
  UE2Animation_destroy(a);
  // While a blade-clicked callback is set, the blocker keeps the style 8 it got for the slide and
  // goes on catching taps; otherwise style 0 hands them back to the controls.
  if (m->bladeClickedCallback != nullptr)
    UE2Error_report(UE2Control_setOnMouseHandler(UE2Control_from(b->clickBlocker), mouseHandler, m, 8));
  else
    UE2Error_report(UE2Control_setInteractionStyle(UE2Control_from(b->clickBlocker), 0));
  UE2Error_report(UE2Panel_setCaching(b->panel, 0));
  if (report && m->showingCount > 0 && m->showing[m->showingCount - 1] == b) {
    int32_t t = base - b->height;
    if (t != m->top) reportTop(m, t);
  }
}

void bladeShownCallback(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  Blade *b = (Blade *)data;
  // Only events 2 and 3 count as the end of a slide. The comparison drops a late event from a
  // slide that has since been released or replaced.
  if ((event != 2 && event != 3) || (UE2Animation *)animation != b->animation) return;
  // The manager is looked up through the application rather than passed as data, so a manager that
  // has been destroyed and cleared from the record is not touched.
  BladeManager *m = Blade_managerOf(b->application);
  if (m == nullptr) return;
  bladeShown(m, b, baseLine(m), true);
}

void bladeHiddenCallback(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  Blade *b = (Blade *)data;
  if ((event != 2 && event != 3) || (UE2Animation *)animation != b->animation) return;
  b->animation = nullptr;
  UE2Animation_destroy((UE2Animation *)animation);
  BladeManager *m = Blade_managerOf(b->application);
  if (m != nullptr) {
    // The blade leaves the list and the parent before its owner hears of it, so a callback that
    // destroys the blade finds it already detached.
    int i = indexIn(m->hiding, m->hidingCount, b);
    if (i >= 0) {
      takeOut(m->hiding, &m->hidingCount, i);
      UE2Error_report(UE2Panel_removeControl(m->parentPanel, UE2Control_from(b->panel)));
    }
  }
  // The owner may destroy the blade: nothing of it is touched after this.
  Blade_HiddenCallback hidden = b->hiddenCallback;
  if (hidden != nullptr) hidden(b, b->ownerData);
}

// Slides every showing blade to its place under the top blade's resting
// line: the top blade always, a lower one only when it sticks out above.
UE2Error *animateShowingBlades(BladeManager *m) {
  if (m->showingCount == 0) return nullptr;
  int32_t base = baseLine(m);
  Blade *topBlade = m->showing[m->showingCount - 1];
  int32_t y = yOf(topBlade);
  int32_t target = base - topBlade->height;
  int32_t duration = target < y ? BladeManager_scaledDuration(y - target, topBlade->height, m->slideTime)
                                : m->slideTime;
  UE2Error *e = nullptr;
  for (int32_t i = m->showingCount - 1; i >= 0 && e == nullptr; i--) {
    Blade *b = m->showing[i];
    // Old slides are released before positions are read, so each new slide starts from where its
    // blade has stopped.
    releaseAnimation(b);
    int32_t by = yOf(b);
    // A lower blade already at or below the target is covered by the top blade. With target 800, a
    // lower blade at 700 slides down to 800 and one at 850 stays.
    if (b != topBlade && by >= target) continue;
    e = moveAnim(m->application, b->panel, duration, by < base, target < base, target, &b->animation);
    if (e == nullptr) e = UE2Control_setInteractionStyle(UE2Control_from(b->clickBlocker), 8);
    if (e == nullptr) e = UE2Panel_setCaching(b->panel, 10);
    // An entering blade is put one pixel above the base line before its slide starts. The variable
    // by still holds the old position, so the choice of time and curve above is that of a blade
    // from below.
    if (e == nullptr && by == base && target < base) e = UE2Control_setPosition(UE2Control_from(b->panel), 0, base - 1);
  }
  if (e != nullptr) return e;
  // The edge is going down, say from 700 to 800, so the document area can grow before the blades
  // uncover it. An edge going up is left to bladeShown.
  if (target > m->top) reportTop(m, target);
  // Slides start in a second pass, once all have been built, so an error while building starts
  // none of them.
  for (int32_t i = m->showingCount - 1; i >= 0 && e == nullptr; i--) {
    Blade *b = m->showing[i];
    if (b->animation != nullptr) e = UE2Animation_start(b->animation, bladeShownCallback, b);
  }
  return e;
}

// Returning 0 leaves the tap unhandled: no blade is showing, or the top blade has no dismiss
// callback and its click hook did not handle the tap. Blades sliding out are not asked.
int fvClicked(void *, int32_t x, int32_t y, void *data) {
  BladeManager *m = (BladeManager *)data;
  if (m->showingCount == 0) return 0;
  Blade *top = m->showing[m->showingCount - 1];
  if (top->clickHook != nullptr) {
    int result = 0;
    if (top->clickHook(top, x, y, &result) != 0) return result;
  }
  if (top->dismissCallback == nullptr) return 0;
  // The owner may hide or destroy the blade, or the manager with it.
  top->dismissCallback(top, top->ownerData);
  return 1;
}

} // namespace

// Distance must not be negative. Speed is in whole pixels per second: height 300 in 400 ms gives
// 750, so 150 pixels take 200 ms. Rounding the speed down can lengthen a slide: height 1 gives
// speed 2, and 1 pixel then takes 500 ms, which is why hideBlade caps the result.
int32_t BladeManager_scaledDuration(int32_t distance, int32_t height, int32_t slideTime) {
  if (height < 1 || slideTime < 1) return slideTime;
  uint32_t perSecond = (uint32_t)height * 1000u / (uint32_t)slideTime;
  // Avoids dividing by zero for a tiny blade with a long slide time, such as height 1 in 2000 ms.
  if (perSecond == 0) return slideTime;
  return (int32_t)((int64_t)distance * 1000 / perSecond);
}

UE2Error *BladeManager_create(UE2Application *application, UE2Panel *parentPanel,
                              BladeManager_TopChangedCallback callback, BladeManager **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return Blades_error(application, "BladeManager_create invalid params");
  // Zeroed memory makes both lists start as null arrays with count and capacity 0, which
  // reallocBlades grows on first use.
  BladeManager *m = (BladeManager *)Pal_Mem_calloc(1, sizeof(BladeManager));
  if (m == nullptr) return Blades_noMemory(application);
  m->application = application;
  m->viewer = Blades_hostOf(application);
  m->parentPanel = parentPanel;
  m->slideTime = BladeManager_SlideTime;
  // With nothing showing, the edge is the base line, so the first blade to arrive counts as a
  // change and is reported.
  m->top = baseLine(m);
  m->topChangedCallback = callback;
  // The manager is the handler's data, so a failed registration frees it here. The viewer's
  // bladeManager field is not set here; the slide end handlers depend on it to find the manager.
  UE2Error *e = Blades_addOnClick(m->viewer, fvClicked, 0, m);
  if (e != nullptr) {
    Pal_Mem_free(m);
    return e;
  }
  *out = m;
  return nullptr;
}

void BladeManager_destroy(BladeManager *m) {
  if (m == nullptr) return;
  Blades_removeOnClick(m->viewer, fvClicked, m);
  {
    // The block ends the redraw hold before the manager is freed. Hidden callbacks are not run for
    // the blades taken off.
    Blades_RedrawHold hold(m->application);
    for (int32_t i = 0; i < m->showingCount; i++) {
      releaseAnimation(m->showing[i]);
      UE2Error_report(UE2Panel_removeControl(m->parentPanel, UE2Control_from(m->showing[i]->panel)));
    }
    for (int32_t i = 0; i < m->hidingCount; i++) {
      releaseAnimation(m->hiding[i]);
      UE2Error_report(UE2Panel_removeControl(m->parentPanel, UE2Control_from(m->hiding[i]->panel)));
    }
  }
  // The field is cleared only if it still names this manager, so one stored in its place is kept.
  if (m->viewer != nullptr && m->viewer->bladeManager == m) m->viewer->bladeManager = nullptr;
  Pal_Mem_free(m->showing);
  Pal_Mem_free(m->hiding);
  Pal_Mem_free(m);
}

UE2Error *BladeManager_showBlade(BladeManager *m, Blade *blade) {
  if (m == nullptr || blade == nullptr)
    return Blades_error(m != nullptr ? m->application : nullptr, "BladeManager_showBlade invalid params");
  UE2Error *e = nullptr;
  // A blade already showing moves to the end while those above it shift down one place and go
  // below it on screen: showing A in A, B, C gives B, C, A.
  int i = indexIn(m->showing, m->showingCount, blade);
  if (i >= 0) {
    for (int32_t j = i + 1; j < m->showingCount && e == nullptr; j++) {
      m->showing[j - 1] = m->showing[j];
      e = UE2Control_positionBelow(UE2Control_from(m->showing[j]->panel), UE2Control_from(blade->panel));
    }
    if (e == nullptr) m->showing[m->showingCount - 1] = blade;
  } else {
    int h = indexIn(m->hiding, m->hidingCount, blade);
    // Room is made before the blade leaves the hiding list, so a failed allocation does not leave
    // it on neither list.
    e = reallocBlades(m, &m->showing, &m->showingCapacity, m->showingCount + 1);
    if (e == nullptr) {
      // The panel of a blade sliding out is still on the parent, so it is not added again. Its
      // slide is stopped and it rises from where it is.
      if (h >= 0) {
        takeOut(m->hiding, &m->hidingCount, h);
        releaseAnimation(blade);
      } else {
        // The panel is placed at the base line before it is added, so it does not appear on screen
        // ahead of its slide.
        e = UE2Control_setPosition(UE2Control_from(blade->panel), 0, baseLine(m));
        if (e == nullptr) e = UE2Panel_addControl(m->parentPanel, UE2Control_from(blade->panel));
      }
    }
    if (e == nullptr) m->showing[m->showingCount++] = blade;
  }
  if (e == nullptr && blade->showHook != nullptr) e = blade->showHook(blade);
  if (e == nullptr) {
    // BladeManager_adaptToScreenMode reaches only blades on the two lists, so a blade that was on
    // neither catches up with the current mode here.
    int32_t mode = 0;
    e = UE2Application_getScreenMode(m->application, &mode);
    if (e == nullptr) e = Blade_adaptToScreenMode(blade, mode);
  }
  if (e == nullptr) e = animateShowingBlades(m);
  if (e != nullptr) {
    UE2Error_report(UE2Panel_removeControl(m->parentPanel, UE2Control_from(blade->panel)));
    // Once either branch above has succeeded the blade is the last entry, so shortening the list
    // by one removes it.
    if (m->showingCount > 0 && m->showing[m->showingCount - 1] == blade) {
      releaseAnimation(blade);
      m->showing[--m->showingCount] = nullptr;
    }
  }
  return e;
}

UE2Error *BladeManager_hideBlade(BladeManager *m, Blade *blade, Blade_HiddenCallback hiddenCallback) {
  if (m == nullptr || blade == nullptr)
    return Blades_error(m != nullptr ? m->application : nullptr, "BladeManager_hideBlade invalid params");
  // A repeated request keeps the running slide and the hidden callback given first.
  if (indexIn(m->hiding, m->hidingCount, blade) >= 0) return nullptr;
  int i = indexIn(m->showing, m->showingCount, blade);
  if (i < 0) return Blades_error(m->application, "BladeManager_hideBlade blade not showing");
  // Room for the blade and all those above it is reserved first, so the move below cannot stop
  // halfway: 4 showing, index 1 and 2 hiding need 5 entries.
  UE2Error *e = reallocBlades(m, &m->hiding, &m->hidingCapacity, m->hidingCount + m->showingCount - i);
  if (e != nullptr) return e;
  for (int32_t j = m->showingCount - 1; j >= i; j--) {
    Blade *b = m->showing[j];
    m->hiding[m->hidingCount++] = b;
    b->hiddenCallback = hiddenCallback;
    // The null animation left here marks the blades that need a slide; the loop below skips those
    // already sliding out.
    releaseAnimation(b);
    m->showing[j] = nullptr;
  }
  m->showingCount = i;
  int32_t base = baseLine(m);
  int32_t newTop = m->showingCount > 0 ? base - m->showing[m->showingCount - 1]->height : base;
  if (newTop > m->top) reportTop(m, newTop);
  int32_t duration = -1;
  for (int32_t j = 0; j < m->hidingCount && e == nullptr; j++) {
    Blade *b = m->hiding[j];
    if (b->animation != nullptr) continue;
    int32_t y = yOf(b);
    // The first blade without a slide, normally the former top, sets the time for all, so they
    // leave together. A resting blade of height 300 gets 400 ms, which moveAnim halves to 200.
    if (duration < 0) {
      int32_t d = y > base ? y - base : base - y;
      duration = BladeManager_scaledDuration(d, b->height, m->slideTime);
      if (duration > m->slideTime) duration = m->slideTime;
    }
    e = moveAnim(m->application, b->panel, duration, y < base, 0, base, &b->animation);
    if (e == nullptr) e = UE2Control_setInteractionStyle(UE2Control_from(b->clickBlocker), 8);
    if (e == nullptr) e = UE2Panel_setCaching(b->panel, 10);
    if (e == nullptr) e = UE2Animation_start(b->animation, bladeHiddenCallback, b);
  }
  // The blade now on top may have been lowered to the line of the one above it and must return to
  // its own height.
  if (e == nullptr) e = animateShowingBlades(m);
  return e;
}

UE2Error *BladeManager_hideAllBlades(BladeManager *m, Blade_HiddenCallback hiddenCallback, void *data) {
  if (m == nullptr) return Blades_error(nullptr, "BladeManager_hideAllBlades invalid params");
  Blades_RedrawHold hold(m->application);
  if (!hold.held) return nullptr;
  // The new callback replaces any given earlier to hideBlade. Until it has been called, the field
  // also marks the blade as still to be told.
  for (int32_t i = 0; i < m->hidingCount; i++) {
    Blade *b = m->hiding[i];
    releaseAnimation(b);
    UE2Error_report(UE2Panel_removeControl(m->parentPanel, UE2Control_from(b->panel)));
    b->hiddenCallback = hiddenCallback;
  }
  if (hiddenCallback != nullptr) {
    // A callback may destroy blades, which takes them off the list: the
    // walk then starts again (the blades already called have no callback).
    for (int32_t i = 0; i < m->hidingCount;) {
      Blade *b = m->hiding[i];
      if (b->hiddenCallback == nullptr) {
        i++;
        continue;
      }
      // Cleared before the call, because the blade may be gone afterwards and a restarted walk
      // must not call it twice.
      b->hiddenCallback = nullptr;
      int32_t count = m->hidingCount;
      hiddenCallback(b, data);
      // A changed count means the callback altered the list. If A of A, B, C is destroyed, the
      // walk restarts at 0 and finds B.
      i = m->hidingCount != count ? 0 : i + 1;
    }
  }
  for (int32_t i = 0; i < m->hidingCount; i++) m->hiding[i] = nullptr;
  m->hidingCount = 0;
  for (int32_t i = m->showingCount - 1; i >= 0; i--) {
    Blade *b = m->showing[i];
    releaseAnimation(b);
    UE2Error_report(UE2Panel_removeControl(m->parentPanel, UE2Control_from(b->panel)));
    b->hiddenCallback = hiddenCallback;
  }
  if (hiddenCallback != nullptr) {
    for (int32_t i = m->showingCount - 1; i >= 0;) {
      Blade *b = m->showing[i];
      if (b->hiddenCallback == nullptr) {
        i--;
        continue;
      }
      b->hiddenCallback = nullptr;
      int32_t count = m->showingCount;
      hiddenCallback(b, data);
      // The same rule walking down from the top: if C of A, B, C is destroyed, the walk goes on at
      // index 1 with B.
      i = m->showingCount != count ? m->showingCount - 1 : i - 1;
    }
  }
  for (int32_t i = 0; i < m->showingCount; i++) m->showing[i] = nullptr;
  m->showingCount = 0;
  // The callback runs even if no blade was showing, and it gets the base line as the previous edge
  // too.
  int32_t base = baseLine(m);
  m->top = base;
  if (m->topChangedCallback != nullptr) m->topChangedCallback(m->application, base, base);
  return nullptr;
}

UE2Error *BladeManager_removeBlade(BladeManager *m, Blade *blade) {
  if (m == nullptr || blade == nullptr)
    return Blades_error(m != nullptr ? m->application : nullptr, "BladeManager_removeBlade invalid params");
  UE2Error *e = nullptr;
  Blades_RedrawHold hold(m->application, &e);
  if (e != nullptr) {
    // Detaching does not depend on redraw: the blade leaves the lists all
    // the same, so that no list keeps a blade that is being destroyed.
    UE2Error_destroy(e);
    e = nullptr;
  }
  int i = indexIn(m->showing, m->showingCount, blade);
  if (i >= 0) {
    takeOut(m->showing, &m->showingCount, i);
  } else {
    i = indexIn(m->hiding, m->hidingCount, blade);
    // A blade on neither list is no error, so a blade that was never shown or has already gone can
    // be detached too.
    if (i < 0) return nullptr;
    takeOut(m->hiding, &m->hidingCount, i);
  }
  // The slide is left to the caller to stop, the other blades stay where they are and no new top
  // edge is reported.
  UE2Error_report(UE2Panel_removeControl(m->parentPanel, UE2Control_from(blade->panel)));
  return nullptr;
}

// Unlike a tap, this does not ask the click hook. The answer 1 says only that the callback ran,
// not that the blade has left. The manager is not used after the call, since the owner may have
// destroyed it.
int BladeManager_hideTopBlade(BladeManager *m) {
  if (m == nullptr || m->showingCount == 0) return 0;
  Blade *top = m->showing[m->showingCount - 1];
  if (top->dismissCallback == nullptr) return 0;
  top->dismissCallback(top, top->ownerData);
  return 1;
}

UE2Error *BladeManager_repositionBlades(BladeManager *m, int32_t, int32_t height) {
  if (m == nullptr) return Blades_error(nullptr, "Blade_resizeBlades invalid params");
  // Each hiding blade leaves the list before its owner hears of it, so a
  // callback that destroys blades finds the list consistent.
  while (m->hidingCount > 0) {
    Blade *b = m->hiding[0];
    takeOut(m->hiding, &m->hidingCount, 0);
    releaseAnimation(b);
    UE2Error_report(UE2Panel_removeControl(m->parentPanel, UE2Control_from(b->panel)));
    if (b->hiddenCallback != nullptr) b->hiddenCallback(b, b->ownerData);
  }
  // Uses the height passed in, not the viewer's. All showing blades go to the top blade's line:
  // height 800 and a top blade of 300 put each at 500.
  int32_t newTop = height;
  if (m->showingCount > 0) newTop = height - m->showing[m->showingCount - 1]->height;
  UE2Error *e = nullptr;
  for (int32_t i = m->showingCount - 1; i >= 0 && e == nullptr; i--) {
    Blade *b = m->showing[i];
    releaseAnimation(b);
    e = UE2Control_setPosition(UE2Control_from(b->panel), 0, newTop);
    if (e == nullptr) bladeShown(m, b, height, false); // the new top is reported once, below
  }
  if (e != nullptr) return e;
  // The callback runs even when the edge is unchanged, so the document area is laid out again
  // after each resize.
  int32_t previous = m->top;
  m->top = newTop;
  if (m->topChangedCallback != nullptr) m->topChangedCallback(m->application, newTop, previous);
  return nullptr;
}

UE2Error *BladeManager_adaptToScreenMode(BladeManager *m, int32_t screenMode) {
  if (m == nullptr) return Blades_error(nullptr, "BladeManager_adaptToScreenMode invalid params");
  UE2Error *e = nullptr;
  for (int32_t i = 0; i < m->showingCount && e == nullptr; i++) e = Blade_adaptToScreenMode(m->showing[i], screenMode);
  for (int32_t i = 0; i < m->hidingCount && e == nullptr; i++) e = Blade_adaptToScreenMode(m->hiding[i], screenMode);
  return e;
}

UE2Error *BladeManager_setBladeClickedCallback(BladeManager *m, BladeManager_BladeClickedCallback callback,
                                               void *data) {
  if (m == nullptr) return Blades_error(nullptr, "BladeManager_setBladeClickedCallback invalid params");
  if (callback == m->bladeClickedCallback && data == m->bladeClickedData) return nullptr;
  // Only showing blades are updated. A blade shown later, or still sliding in, is settled by
  // bladeShown on arrival according to the callback set then.
  for (int32_t i = 0; i < m->showingCount; i++) {
    Blade *b = m->showing[i];
    if (callback != nullptr) {
      UE2Error_report(UE2Control_setInteractionStyle(UE2Control_from(b->clickBlocker), 8));
      UE2Error_report(UE2Control_setOnMouseHandler(UE2Control_from(b->clickBlocker), mouseHandler, m, 8));
    } else {
      // A moving blade keeps its blocker until it arrives, so its controls take no taps during the
      // slide.
      if (!Blade_isAnimating(b)) UE2Error_report(UE2Control_setInteractionStyle(UE2Control_from(b->clickBlocker), 0));
      UE2Error_report(UE2Control_setOnMouseHandler(UE2Control_from(b->clickBlocker), nullptr, nullptr, 8));
    }
  }
  m->bladeClickedCallback = callback;
  m->bladeClickedData = data;
  return nullptr;
}

// True from the start of the slide in; a blade stops counting as soon as hideBlade moves it to the
// other list.
int BladeManager_isShowing(BladeManager *m, Blade *blade) {
  return m != nullptr && blade != nullptr && indexIn(m->showing, m->showingCount, blade) >= 0 ? 1 : 0;
}
int BladeManager_isHiding(BladeManager *m, Blade *blade) {
  return m != nullptr && blade != nullptr && indexIn(m->hiding, m->hidingCount, blade) >= 0 ? 1 : 0;
}
// This is the last reported edge, not the current position: while the top blade rises it still
// gives the old, lower edge.
int32_t BladeManager_getTop(BladeManager *m) { return m != nullptr ? m->top : 0; }
int32_t BladeManager_getNumShowing(BladeManager *m) { return m != nullptr ? m->showingCount : 0; }
int32_t BladeManager_getNumHiding(BladeManager *m) { return m != nullptr ? m->hidingCount : 0; }
