// Drawing layout: a drawing of the document model (a slide, a master, a
// Word or Excel drawing) becomes layout containers and static objects. Each
// shape gets a container of its own so that z-order follows document order;
// its effective style properties and box are gathered, its outline drawn
// (Office presets, free-form vertices) with its fill, picture and line, and
// its text laid out as a text box inside it.
//
// Drawing coordinates grow downwards from the page's top left; the layout
// space grows upwards: the drawing point (x, y) is the layout point (x, -y).
#pragma once

#include <stdint.h>

struct Layout_State;
struct Layout_Item;

// Lays out the drawing item->object (its style item->style) into the
// state's containers: master scheme, background, master objects and own
// objects, each shape in its own container after the state's current one.
// 0, 1 out of memory, or the first error of the document model, styles or
// layout calls.
int Layout_Drawing_process(struct Layout_State *state, const struct Layout_Item *item);
