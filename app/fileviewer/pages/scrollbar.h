// The document scrollbar: a thin slider along the right edge of the
// document, shown while the user scrolls and faded out two seconds after
// scrolling stops.
//
// The scrollbar is a slider holding two labels, the track
// ("scrollbar-track") and the paddle ("scrollbar-paddle"), styled by the UI
// model; the document view drives its value through the slider (a grid
// keeps an attached slider in step). Showing raises the alpha to 255 at
// once; hiding waits 2000 ms and then fades it to 0 over 250 ms. A show
// during the wait or the fade cancels it; a hide asked for while a show
// runs is kept until the show ends.
//
// Functions return null or a UE2Error the caller owns and run on the UE2
// event thread, as do the animations' completions.
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Slider;
struct UE2Label;
struct UE2Animation;
struct UE2Error;

enum { Scrollbar_HideDelayMs = 2000, Scrollbar_FadeMs = 250, Scrollbar_Margin = 5 };

typedef struct Scrollbar {
  struct UE2Application *application;
  struct UE2Slider *slider;
  struct UE2Label *track;
  struct UE2Animation *showAnimation;
  struct UE2Animation *hideAnimation;
  int hidePending;
} Scrollbar;

// Makes the slider with its track and paddle, hidden (alpha 0).
struct UE2Error *Scrollbar_create(struct UE2Application *application, Scrollbar **out);
// Stops the animations and destroys the controls; null is ignored.
void Scrollbar_destroy(Scrollbar *scrollbar);
struct UE2Slider *Scrollbar_getSliderControl(Scrollbar *scrollbar);
// Sizes the track and slider (track width) × (height − y − 10) and places
// the slider 5 pixels in from the right edge width and 5 below y; x is not
// used. A height that leaves no room gives a length of 0.
struct UE2Error *Scrollbar_fitTo(Scrollbar *scrollbar, int32_t x, int32_t y, int32_t width, int32_t height);
struct UE2Error *Scrollbar_show(Scrollbar *scrollbar);
struct UE2Error *Scrollbar_hide(Scrollbar *scrollbar);
