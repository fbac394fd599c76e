// The document display client: shows one page of a laid-out document in a
// compositing manager.
//
// Tiled when the engine context has a tiling context (the tiling thread
// renders the page into tiles through the client's tile callback and the
// client's render draws ready tiles over the page colour), direct otherwise
// (the client draws requested areas itself). Document threads only record
// dirty areas under the page mutex and post work to the posted-work lock;
// the posted work tells the manager what changed and sends information
// events 5 (update started) and 6 (update finished). Every interface call
// is made with the posted-work lock held.
#pragma once

#include <stdint.h>

#include "libraries/display/client.h"

struct Edr;
struct Kelda_Context;
struct Locking_Callback;

// document may be null; renderMode 0 placeholder first, 1 full quality,
// 2 full quality when cheap enough. 0, 1 when memory runs out, or the
// failing step's error (*client null).
int UnidispClientEdr_create(Kelda_Context *engine, UnidispClient *manager, struct Edr *document,
                            int embedded, struct Locking_Callback *lock, int renderMode,
                            int stereo, UnidispClient **client);
// The placeholder client: the same interfaces, but it draws nothing, sends
// events 5 and 6 back to back for a first layout and only follows the
// page's size. A document is required (8 without). Render mode and stereo
// are not used.
int UnidispClientEdr_createDummy(Kelda_Context *engine, UnidispClient *manager,
                                 struct Edr *document, int embedded,
                                 struct Locking_Callback *lock, int renderMode, int stereo,
                                 UnidispClient **client);
// 1 when the client renders through tiles.
int UnidispClientEdr_isTiled(UnidispClient *client);
