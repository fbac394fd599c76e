// Moving content of laid-out documents: marquee containers whose content
// scrolls, slides or bounces, and blinking laid-out objects. One timer per
// document ticks every 42 ms; each tick advances the marquees and toggles
// blinking objects of the first page under the visual-data write lock
// (a busy lock skips the tick) and sends the changed areas as movie-frame
// updates.
//
// A marquee container is a leaf container whose aux block is a
// Layout_Marquee record (libraries/layout/layout_marquee.h), which layout
// fills.
#pragma once

#include <stdint.h>

#include "libraries/layout/layout_marquee.h"
#include "libraries/platform/alien_types.h"
#include "libraries/rasteriser/box.h"

struct Edr;
struct Edr_VisualData;
struct Layout_Container;
struct BoxList;

enum { Layout_Animation_Interval = 42, Layout_Blink_Period = 500 };


// 1 when tick t (of 42 ms) is the one nearest a multiple of period ms.
int Layout_Animation_isReady(uint32_t tick, uint32_t period);
// Advances the marquees of the first page; boxes of moved ones go to damage.
int Layout_Marquee_tick(struct Edr_VisualData *visualData, uint32_t tick, struct BoxList *damage,
                        int *focusTouched);
// Carries the marquee positions of a page's old containers to the new ones.
int Layout_Blink_tick(struct Edr_VisualData *visualData, uint32_t tick, struct BoxList *damage);

// Stops a running timer and, when the document has animated content
// (bit 0 marquee, bit 1 blink), starts it afresh from tick 0.
void Layout_Animation_start(struct Edr *doc);
int Layout_Animation_stop(struct Edr *doc);
// One tick; re-arms the timer.
void Layout_Animation_tick(struct Edr *doc);
// The animation timer's callback (p: the timer information, whose data is
// the document): one tick, then the timer armed again.
void Layout_Animation_timerHandler(Kelda_Context *ctx, void *p);
// The page a tick's damage lies on.
typedef struct Layout_Animation_Frame {
  struct Edr *doc;
  int32_t section, page;
} Layout_Animation_Frame;
// Sends a movie-frame update of box on the frame's page (data: a
// Layout_Animation_Frame). 0 or the update's error (none without a display).
int Layout_Animation_queueMovieUpdate(const BoundingBox *box, void *owner, void *data);
