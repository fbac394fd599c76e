// The pan-zoom document client: one page of a document in reflow viewing.
// The page's reflow view (partial_layout.h) is placed at the client's scale
// and vertical scroll offset and drawn partition by partition over the page
// colour. It pans only vertically, within what the reflow view allows,
// follows the document's updates of its page, and passes pointer events to
// the page's hit tester in document coordinates.
//
// A fresh client is 240 × 320 pixels at scale 1. Every entry but the
// document's update callback expects the view's lock held.
#pragma once

#include <stdint.h>

struct Edr;
struct Kelda_Context;
struct Locking_Callback;
struct UnidispClient;

// 0 or an error (*client null); 1 when memory runs out.
int UnidispClientEdrPz_create(struct Kelda_Context *ctx, struct UnidispClient *manager,
                              struct Edr *doc, int ignored, struct Locking_Callback *post,
                              struct UnidispClient **client);
// The accumulated vertical pan inside the reflow view, in pixels.
int32_t UnidispClientEdrPz_getScrollOffset(struct UnidispClient *client);
// The last pointer position (client pixels, document rows) the client saw.
void UnidispClientEdrPz_getLastPointer(struct UnidispClient *client, int32_t *x, int32_t *y);
