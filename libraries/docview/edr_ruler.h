// The ruler client: one strip beside a document view that follows a page
// of a document. It reports through its state-change callback whether the
// page it follows holds a spreadsheet table (state 2), is a page without
// one (1) or is no page at all (0), and draws an evenly ticked strip, one
// tick per document unit (an inch) at the view's scale and resolution.
//
// Orientation 0 is the vertical strip (row numbers), 1 the horizontal one
// (column letters). The view keeps its scale ("unidisp.scaling") and its
// document offset ("unidisp.ruler") in step with its zoom and pan. Every
// entry expects the view's lock held.
#pragma once

#include <stdint.h>

struct Kelda_Context;
struct Locking_Callback;
struct UnidispClient;

typedef void (*UnidispRuler_StateFn)(struct UnidispClient *ruler, void *data, int state);

enum { UnidispRuler_NoPage = 0, UnidispRuler_Page = 1, UnidispRuler_Table = 2 };

// Colours in the rasteriser's packing (red in the low byte, alpha on top).
// The ruler is transparent when the background's alpha is below 0xff or
// forceTransparent is set. 0 or 1 (memory); *ruler cleared first.
int UnidispClientEdrRuler_create(struct Kelda_Context *ctx, struct UnidispClient *manager,
                                 struct UnidispClient **ruler, struct Locking_Callback *post,
                                 int orientation, UnidispRuler_StateFn stateChange, void *data,
                                 uint32_t background, uint32_t line, uint32_t text,
                                 int forceTransparent);
// The ruler's current state.
int UnidispClientEdrRuler_getState(struct UnidispClient *ruler);
