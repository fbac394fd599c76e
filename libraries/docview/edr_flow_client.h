// The flow document client: the client a document view shows. It draws
// nothing itself; it holds one content client that does and swaps it when
// the view enters or leaves flow mode 2 (reflow viewing):
//   modes 0 and 1: the document display client (edr_display_client.h), or
//                  its placeholder when created with the placeholder flag;
//   mode 2:        the pan-zoom client (edr_pz_client.h).
// Everything done to the document client goes to the wrapper, which keeps
// what must outlive a swap (document, shown state and position, outline,
// deferred-update suspensions, window extent, opaque data, hit-test
// exclusion) and applies it to each new content client.
//
// UI events it answers itself (an UnidispFlowEvent of doc_view.h):
// UnidispFlow_SetMode {mode, parameter, result word address},
// UnidispFlow_GetMode {&mode, &parameter, &spare} and UnidispFlow_ToggleMode
// (mode 0 to 2 with parameter 0x30000, anything else to 0). Every entry
// expects the view's lock held.
#pragma once

#include <stdint.h>

struct Edr;
struct Kelda_Context;
struct Locking_Callback;
struct UnidispClient;

// 0 or an error (*client null); 1 when memory runs out.
int UnidispClientEdrFlow_create(struct Kelda_Context *ctx, struct UnidispClient *manager,
                                struct Edr *doc, struct Locking_Callback *post, int renderMode,
                                int stereo, int placeholder, struct UnidispClient **client);
// The current content client (null after a failed swap) and flow mode.
struct UnidispClient *UnidispClientEdrFlow_getContent(struct UnidispClient *client);
int UnidispClientEdrFlow_getMode(struct UnidispClient *client);
// The number of outstanding deferred-update suspensions.
int UnidispClientEdrFlow_getSuspensions(struct UnidispClient *client);
