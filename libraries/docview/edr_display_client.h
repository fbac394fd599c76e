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
struct Gpu_Model;
struct Wasp_Bitmap;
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

// The band the high-quality worker renders an area of width × height client
// pixels in, with a buffer of bufferBytes (2 bytes a pixel, rows padded to
// 4 bytes, in the device orientation of rotation): the side that is not
// shorter is halved until the band fits, but never below 1. 0, or 19 when
// not even one pixel fits (the area is then given up).
int UnidispClientEdr_bandSize(int32_t width, int32_t height, int rotation, uint32_t bufferBytes,
                              int32_t *bandWidth, int32_t *bandHeight);
// The 16.16 size of a background placeholder tile for an image of
// width × height pixels drawn at n / m (unscaled when n or m is 0; at least
// one pixel). 0, or 19 for an empty image.
int UnidispClientEdr_placeholderTile(int32_t width, int32_t height, int32_t n, int32_t m,
                                     int64_t *tileWidth, int64_t *tileHeight);
// Brings the zoom numerator *n within a factor of two of m: halved while
// above 2m, doubled while below m / 2.
void UnidispClientEdr_fitZoom(int32_t *n, int32_t m);
// Draws the background of a tiled client's area from a thumbnail's GPU model
// (texture and vertex buffer over the thumbnail's pixels): stretched over
// area, turned with the screen, appended to dc's model list when it has one,
// else drawn at once within clip. 0, or 19 when the model has no texture or
// vertex buffer or the thumbnail is empty.
int UnidispClientEdr_drawThumbnailModel(Unidisp_WaspContext *dc, Wasp_Screen *screen,
                                        const BoundingBox *area, const BoundingBox *clip,
                                        struct Gpu_Model *model, const struct Wasp_Bitmap *thumbnail);
