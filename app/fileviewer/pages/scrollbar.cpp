// The document scrollbar (see scrollbar.h).
#include "app/fileviewer/pages/scrollbar.h"

#include "app/fileviewer/document/fileviewer_document.h"

#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/animation/anim_helper.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"

namespace {

UE2Error *scrollbarInvalid(Scrollbar *s, const char *text) {
  UE2ClientContext *client = s != nullptr && s->application != nullptr ? s->application->client : nullptr;
  return UE2Error_create(client, 4, UE2Error_BadArgument, text, nullptr);
}

void hideEnded(uintptr_t, uintptr_t handle, uintptr_t event, void *data) {
  Scrollbar *s = (Scrollbar *)data;
  // The handle must be that of the current animation, so a late completion from one already
  // replaced can't destroy its successor.
  if (s == nullptr || event != 2 || s->hideAnimation == nullptr || (uintptr_t)s->hideAnimation != handle) return;
  UE2Animation_destroy(s->hideAnimation);
  s->hideAnimation = nullptr;
}

// Builds one sequence, a delay followed by a fade from the present alpha to 0, and keeps it in
// hideAnimation so that Scrollbar_show can cancel either part.
UE2Error *startFadeOut(Scrollbar *s) {
  uint8_t alpha = 0;
  UE2Error *e = UE2Slider_getAlpha(s->slider, &alpha);
  UE2Animation *sequence = nullptr;
  uint32_t hold = UE2FileViewerApp_scrollbarHoldMs;
  // The configured hold can only shorten the wait: 500 stays 500, while 0 and 3000 both become
  // 2000.
  if (hold == 0 || hold > Scrollbar_HideDelayMs) hold = Scrollbar_HideDelayMs;
  if (e == nullptr) e = UE2Animation_createDelay(s->application, hold, &sequence);
  if (e == nullptr)
    e = AnimHelper_addPropertyAnim(s->application, (UE2Control *)s->slider, 9, alpha, 0, 1, 4, Scrollbar_FadeMs,
                                   AnimHelper_Append, &sequence);
  if (e == nullptr) {
    // Stored before the start because hideEnded recognises its animation by comparing the handle
    // with this field.
    s->hideAnimation = sequence;
    e = UE2Animation_start(sequence, hideEnded, s);
  }
  if (e != nullptr) {
    UE2Animation_destroy(sequence);
    s->hideAnimation = nullptr;
  }
  return e;
}

void showEnded(uintptr_t, uintptr_t handle, uintptr_t event, void *data) {
  Scrollbar *s = (Scrollbar *)data;
  if (s == nullptr || event != 2 || s->showAnimation == nullptr || (uintptr_t)s->showAnimation != handle) return;
  UE2Animation_destroy(s->showAnimation);
  s->showAnimation = nullptr;
  // A hide that arrived during the show is carried out now. showAnimation is already cleared, so
  // the scrollbar counts as fully shown when the fade begins.
  if (s->hidePending) {
    s->hidePending = 0;
    UE2Error_report(startFadeOut(s));
  }
}

} // namespace

UE2Error *Scrollbar_create(UE2Application *application, Scrollbar **out) {
  if (out != nullptr) *out = nullptr;
  UE2ClientContext *client = application != nullptr ? application->client : nullptr;
  if (application == nullptr || out == nullptr)
    return UE2Error_create(client, 4, UE2Error_BadArgument, "Scrollbar_create invalid params", nullptr);
  Scrollbar *s = (Scrollbar *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return UE2Error_createOutOfMemory(client);
  s->application = application;
  UE2Label *paddle = nullptr;
  UE2Error *e = UE2Slider_create(application, nullptr, 0, 0, 0, &s->slider);
  if (e == nullptr) e = UE2Slider_setBackgroundProperties(s->slider, 2, 0, 0);
  if (e == nullptr) e = UE2Label_create(application, "scrollbar-track", 0, 0, 0, &s->track);
  if (e == nullptr) e = UE2Slider_addControl(s->slider, (UE2Control *)s->track);
  if (e == nullptr) e = UE2Label_create(application, "scrollbar-paddle", 0, 0, 0, &paddle);
  if (e == nullptr) e = UE2Slider_addControl(s->slider, (UE2Control *)paddle);
  // The slider's child list keeps the paddle.
  if (paddle != nullptr) UE2Label_destroy(paddle);
  if (e == nullptr) e = UE2Slider_setAlpha(s->slider, 0);
  if (e != nullptr) {
    // Scrollbar_destroy copes with a half-built record, since the fields not reached yet are still
    // null from the calloc.
    Scrollbar_destroy(s);
    return e;
  }
  *out = s;
  return nullptr;
}

void Scrollbar_destroy(Scrollbar *s) {
  if (s == nullptr) return;
  // The completions carry s as their data, so the animations have to go before the record is
  // freed.
  UE2Animation_release(&s->showAnimation);
  UE2Animation_release(&s->hideAnimation);
  if (s->track != nullptr) UE2Label_destroy(s->track);
  if (s->slider != nullptr) UE2Slider_destroy(s->slider);
  Pal_Mem_free(s);
}

UE2Slider *Scrollbar_getSliderControl(Scrollbar *s) { return s != nullptr ? s->slider : nullptr; }

UE2Error *Scrollbar_fitTo(Scrollbar *s, int32_t, int32_t y, int32_t width, int32_t height) {
  if (s == nullptr) return scrollbarInvalid(s, "Scrollbar_fitTo invalid params");
  int32_t tw = 0, th = 0;
  UE2Error *e = UE2Label_getDimensions(s->track, &tw, &th);
  if (e != nullptr) return e;
  // Worked out in 64 bits so that extreme values can't overflow before the clamp. height acts as
  // the bottom edge: with height 800 and y 40 the length is 750, and the slider runs from 45 to
  // 795.
  int64_t length = (int64_t)height - y - 2 * Scrollbar_Margin;
  int32_t h = length < 0 ? 0 : length > INT32_MAX ? INT32_MAX : (int32_t)length;
  e = UE2Label_setDimensions(s->track, tw, h);
  if (e == nullptr) e = UE2Slider_setDimensions(s->slider, tw, h);
  // With width 480 and a track 8 wide, the slider's left edge is at 467, leaving 5 pixels on its
  // right.
  if (e == nullptr) e = UE2Slider_setPosition(s->slider, width - tw - Scrollbar_Margin, y + Scrollbar_Margin);
  return e;
}

UE2Error *Scrollbar_show(Scrollbar *s) {
  if (s == nullptr) return scrollbarInvalid(s, "Scrollbar_show invalid params");
  // Both the running hide and a waiting one are dropped before the early return below, so a show
  // cancels them even at alpha 255 or during another show.
  UE2Animation_release(&s->hideAnimation);
  s->hidePending = 0;
  uint8_t alpha = 0;
  UE2Error *e = UE2Slider_getAlpha(s->slider, &alpha);
  if (e != nullptr || alpha == 255 || s->showAnimation != nullptr) return e;
  UE2Animation *show = nullptr;
  // Starts from the present alpha, so a show that interrupts a fade at 120 goes from 120 to 255;
  // the duration of 0 makes it immediate.
  e = AnimHelper_addPropertyAnim(s->application, (UE2Control *)s->slider, 9, alpha, 255, 1, 4, 0, AnimHelper_Append,
                                 &show);
  if (e == nullptr) {
    s->showAnimation = show;
    e = UE2Animation_start(show, showEnded, s);
  }
  if (e != nullptr) {
    UE2Animation_destroy(show);
    s->showAnimation = nullptr;
  }
  return e;
}

UE2Error *Scrollbar_hide(Scrollbar *s) {
  if (s == nullptr) return scrollbarInvalid(s, "Scrollbar_hide invalid params");
  if (s->showAnimation != nullptr) {
    // Fading now would compete with the show over the same alpha, so showEnded starts the fade
    // instead.
    s->hidePending = 1;
    return nullptr;
  }
  uint8_t alpha = 0;
  UE2Error *e = UE2Slider_getAlpha(s->slider, &alpha);
  // A hide already under way is left to run, so repeated calls don't restart its wait.
  if (e != nullptr || alpha == 0 || s->hideAnimation != nullptr) return e;
  return startFadeOut(s);
}
