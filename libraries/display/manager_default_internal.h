// Shared inside the default manager: its area renderer, working lists and
// the opaque cache's hooks. Not for other modules.
#pragma once

#include "libraries/display/manager_default.h"

struct UnidispClientRec;

// Render flags of the area renderer.
enum {
  MgrDef_CacheBackground = 1, // draw the opaque cache first
  MgrDef_FromTarget = 2,      // start at the target instead of the bottom
  MgrDef_Opaque = 4,          // draw opaque children
  MgrDef_Transparent = 8      // draw transparent children; with FromTarget, go on to the top
};

int MgrDef_isEmpty(const BoundingBox *b);
// Moved by (dx, dy); the max box stays where it is.
BoundingBox MgrDef_moved(const BoundingBox *b, int dx, int dy);
int MgrDef_isTransparent(UnidispClientRec *rec);
int MgrDef_cacheActive(const UnidispManagerDefault *m);

int MgrDef_takeList(UnidispManagerDefault *m, DispKit_RegionList **out);
void MgrDef_giveList(UnidispManagerDefault *m, DispKit_RegionList *list);
// Every region to the parent; the change record names client (none when
// client is null or updates are plain).
void MgrDef_push(UnidispManagerDefault *m, DispKit_RegionList *list, UnidispClient *client,
                 void *data, int transparentOnly);
void MgrDef_pushBox(UnidispManagerDefault *m, const BoundingBox *box);

int MgrDef_renderArea(UnidispManagerDefault *m, Unidisp_WaspContext *dc, Wasp_Screen *screen,
                      const Point *origin, const BoundingBox *area, UnidispClientRec *target,
                      void *targetData, int alpha, int flags);

/* ---- the opaque cache (manager_default_cache.cpp) -------------------------------------- */

void MgrDef_cacheInitRecord(UnidispManagerDefault *m, int enabled);
// The cache record's scroll of one child's content (manager_default.cpp).
void MgrDef_beginScroll(void *object, UnidispClient *client);
void MgrDef_endScroll(void *object, UnidispClient *client, int dx, int dy);
void MgrDef_cacheFree(UnidispManagerDefault *m);
// Sizes the cache for the extent (or the requested size) and centres it.
int MgrDef_cacheResize(UnidispManagerDefault *m);
int MgrDef_drawCacheBackground(UnidispManagerDefault *m, Wasp_Screen *screen, const Point *origin,
                               const BoundingBox *area);
// All opaque children into the cache in each region (manager coordinates).
void MgrDef_cacheRenderAll(UnidispManagerDefault *m, DispKit_RegionList *list, void *hint);
void MgrDef_cacheRenderAllBox(UnidispManagerDefault *m, const BoundingBox *box);
// Only rec's client (when opaque) into the cache in each region.
void MgrDef_cacheRenderClient(UnidispManagerDefault *m, UnidispClientRec *rec, void *data,
                              DispKit_RegionList *list);
// The box re-rendered into the cache with every opaque child and pushed
// without change record.
void MgrDef_repaintBox(UnidispManagerDefault *m, const BoundingBox *box);
