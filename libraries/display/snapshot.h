// Snapshots: a client, or a displayable record, rendered into fresh or
// reused bitmaps (with an alpha mask only when the picture needs one), a
// snapshot turned into a GPU texture, and the GPU model a manager draws a
// client with when the client cannot render on GPU screens itself. The model
// lives in the client's placement record until the client changes.
#pragma once

#include <stdint.h>

#include "libraries/display/client.h"

struct Gpu_Model;
struct Gpu_Texture;
struct Wasp_Bitmap;
struct Wasp_Transform;

// Renders the client's box (relative to its area's top-left corner) into
// *colour (b5g6r5 at the display's resolution) and, when alpha is not
// null and the client is transparent, *alpha (g8). Bitmaps handed in are
// reused when they still fit, else freed. *alpha comes out null when the
// picture is opaque. 8 without a colour out-parameter or a displayable; 1
// when memory runs out (both out-parameters null, the bitmaps freed).
int UnidispClient_snapshot(Kelda_Context *engine, UnidispClient *client, const BoundingBox *box,
                           Wasp_Bitmap **colour, Wasp_Bitmap **alpha);
// Renders the displayable over {0, 0, width, height} of a bitmap of that
// size, format, resolution and rotation (reused when it fits), or of the
// bitmaps as handed in when useGiven is set.
int Unidisp_snapshotDisplayable(Kelda_Context *engine, Unidisp_WaspContext *dc, int rotation,
                                int format, int resolution, const Point *origin, int width,
                                int height, IUnidispDisplayable *displayable, int opacity,
                                Wasp_Bitmap **colour, Wasp_Bitmap **alpha, int useGiven);
// 1 when any alpha byte is below 255.
int Unidisp_isMaskNeeded(const Wasp_Bitmap *alpha);

// The displayable's area (or clip, when the area is empty) as a texture in
// *texture; 0 and nothing done without an out-parameter.
int Unidisp_gpuSnapshot(Kelda_Context *engine, IUnidispDisplayable *displayable,
                        Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
                        const BoundingBox *area, const BoundingBox *clip, int rotation,
                        Gpu_Texture **texture);
// Draws the displayable on a GPU screen from model's texture, taking a new
// snapshot (and setting *valid) when *valid is 0 or the texture or vertex
// buffer was evicted; the model is appended to the context's model list
// when it has one, else drawn at once.
int Unidisp_gpuRenderModel(Kelda_Context *engine, Gpu_Model *model, int *valid,
                           IUnidispDisplayable *displayable, Unidisp_WaspContext *dc,
                           Wasp_Screen *screen, const Point *origin, const BoundingBox *area,
                           const BoundingBox *clip, int opacity);
// Draws the client on a GPU screen from its cached texture, taking a new
// snapshot when the record's model is invalid or was evicted.
int Unidisp_gpuSnapshotAndRender(Kelda_Context *engine, UnidispClientRec *record,
                                 UnidispClient *client, IUnidispDisplayable *displayable,
                                 Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
                                 const BoundingBox *area, const BoundingBox *clip, int opacity);
// Adds the GPU models of every client of db whose area (moved by origin)
// meets clip: through the client's own GPU interface, or from a snapshot
// when it has none. 1 when every client was added, 0 when one failed (an
// out-of-memory failure is signalled).
struct UnidispClientDB;
int Unidisp_addClientModelsToList(Kelda_Context *engine, struct UnidispClientDB *db,
                                  Unidisp_WaspContext *dc, Wasp_Screen *screen,
                                  const Point *origin, const BoundingBox *clip, int alpha,
                                  void *models);
// The model's transform for the area on the screen (and its rotation),
// times extra when not null; opacity in every byte of the colour.
void Unidisp_gpuSetupModel(Wasp_Screen *screen, const BoundingBox *area, const BoundingBox *clip,
                           int opacity, Gpu_Model *model, const Wasp_Transform *extra);
