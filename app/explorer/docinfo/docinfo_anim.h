// The small animation operations the document information view and its
// preview build their choreographies from: where a control slides from and
// to, a slide, a fade and a bounce, each joined into a composite held in
// one variable (AnimHelper). Easing pairs are (profile, transition) as the
// property animations take them; durations are in milliseconds.
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Control;
struct UE2Animation;
struct UE2Error;

// Slide kinds: 3 to 6 come in from the left, right, top and bottom to
// where the control stands; 7 to 10 go out that way from there.
enum {
  DocInfoSlide_InLeft = 3,
  DocInfoSlide_InRight = 4,
  DocInfoSlide_InTop = 5,
  DocInfoSlide_InBottom = 6,
  DocInfoSlide_OutLeft = 7,
  DocInfoSlide_OutRight = 8,
  DocInfoSlide_OutTop = 9,
  DocInfoSlide_OutBottom = 10,
  // Bounce kinds: a 5-pixel nudge left, right or up.
  DocInfoBounce_Left = 11,
  DocInfoBounce_Right = 12,
  DocInfoBounce_Up = 13
};

// The start and end points of a slide of kind over a W × H screen, from the
// control's position and size now; another kind leaves the outputs alone.
struct UE2Error *calcSlideAnimationPosition(struct UE2Control *control, int32_t kind, int32_t W, int32_t H,
                                            int32_t *startX, int32_t *startY, int32_t *endX, int32_t *endY);
// Moves control to the start point at once and animates it to the end
// point with easing (0, transition), in parallel with *composite.
struct UE2Error *addSlideAnimation(struct UE2Application *application, struct UE2Control *control, int32_t startX,
                                   int32_t startY, int32_t endX, int32_t endY, uint32_t ms, int32_t transition,
                                   struct UE2Animation **composite);
// Fades control in (from 0 to its alpha now) or out (from its alpha to 0)
// with easing (0, 12), in parallel with *composite.
struct UE2Error *addFadeAnimation(struct UE2Application *application, struct UE2Control *control, int fadeIn,
                                  uint32_t ms, struct UE2Animation **composite);
// A 50 ms nudge of kind from the rest point and a 50 ms return, one after
// the other, appended in sequence after *composite (which may be empty).
struct UE2Error *appendBounceAnimation(struct UE2Application *application, struct UE2Control *control, int32_t restX,
                                       int32_t restY, int32_t kind, struct UE2Animation **composite);
// Joins the stages given (nulls skipped) into one sequence in *out, taking
// them over (each is cleared); *out stays null when every stage is.
struct UE2Error *DocInfo_sequence(struct UE2Animation **stages, int count, struct UE2Animation **out);
