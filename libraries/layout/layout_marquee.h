// Marquees: a leaf container whose aux block is a Layout_Marquee record
// (its tag word first) has content that scrolls, slides or bounces. Layout
// makes the record when it lays the container out and places the content
// where the first pass starts; the document view's animation ticks move it
// on (libraries/docview/visual_animation.h). A page laid out again keeps
// its marquees where they had got to.
#pragma once

#include <stdint.h>

struct Layout_Container;

enum { Layout_Marquee_Tag = 0x4D415251 };
enum { Layout_Marquee_Scroll = 0, Layout_Marquee_Alternate = 1, Layout_Marquee_Slide = 2 };
enum { Layout_Marquee_Left = 0, Layout_Marquee_Right = 1, Layout_Marquee_Up = 2, Layout_Marquee_Down = 3 };

typedef struct Layout_Marquee {
  int32_t tag; // Layout_Marquee_Tag
  int32_t behaviour;
  int32_t direction;
  int32_t amount; // pixels per step, low 16 bits used
  int32_t delay;  // ms between steps, at least 60
  int32_t loop;   // passes; 0 for ever
  int32_t step;   // signed distance per step in document units
  int32_t stepsPerPass;
  int32_t totalSteps; // 0: no limit
  int32_t count;
} Layout_Marquee;

// The container's marquee record, or null.
Layout_Marquee *Layout_Marquee_get(const struct Layout_Container *container);
// Sets the record's steps from the container's and the content's sizes and
// moves the content to where the first pass starts.
void Layout_Marquee_initialise(struct Layout_Container *container, int32_t contentWidth,
                               int32_t contentHeight);
// Moves every object of the container by (dx, dy).
void Layout_Marquee_moveContent(struct Layout_Container *container, int32_t dx, int32_t dy);
// Gives each marquee of newChain the progress of the old chain's marquee of
// the same source, moving its content there.
void Layout_Marquee_preserve(struct Layout_Container *newChain, struct Layout_Container *oldChain);
