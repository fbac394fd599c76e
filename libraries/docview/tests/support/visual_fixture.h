// The fixture of the visual layer's tests: soft threads, the document
// engine, a polled event system whose document events are recorded (class
// and type of each object activation, in order), and movie-frame updates
// counted through a display set registered on each document made.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "libraries/docview/tests/support/visual_doc.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/platform/event/event.h"

class VisualTest : public EdrTest {
protected:
  static inline std::vector<std::pair<intptr_t, intptr_t>> domEvents; // class, type
  static inline std::vector<Edr_Display_FrameRef> frames;
  static inline Point lastPointerPoint; // words 5 and 6 of the last pointer event

  static void recorder(Kelda_Context *, Event *e, void *, int *) {
    if (e->type != Event_Type_Document) return;
    auto *p = (Edr_DomEvent *)e->payload;
    domEvents.push_back({p->word[0], p->word[1]});
    if (p->word[0] == 2) lastPointerPoint = Point{(int32_t)p->word[5], (int32_t)p->word[6]};
  }
  static int movieFrame(void *, Edr_Display_FrameRef *f, void *, void *) {
    frames.push_back(*f);
    return 0;
  }

  void SetUp() override {
    EdrTest::SetUp();
    domEvents.clear();
    frames.clear();
    run([this] {
      ASSERT_EQ(Event_initialiseWithOptions(ctx, &ctx->events, Event_Flag_Polled), 0);
    });
  }
  // Delivers the queued events (the documents' own DOM events first).
  void drain() { drainDocumentEvents(ctx, recorder); }
  // Counts movie frames of d.
  void watchFrames(VisualDoc &d) {
    ASSERT_EQ(Edr_Display_registerUpdateFns(d.doc, this, nullptr, movieFrame, nullptr, nullptr), 0);
  }
};
