// Semblances: small decorative pictures (a bitmap and an optional alpha
// bitmap loaded from a file) painted or tiled onto a screen of any
// rotation. Each keeps copies of its bitmaps turned to the last screen's
// rotation and a drawing figure of its own. Positions and clip boxes are
// measured with y from the bottom of the screen as the reader sees it.
#pragma once

#include <stdint.h>

struct Kelda_Context;
struct Wasp_Bitmap;
struct Wasp_Screen;
struct BoundingBox;

typedef struct Semblance Semblance;

// Loads a picture: (ctx, path, bitmap out, alpha out) → error code; for
// instance Image_loadBitmap.
typedef int (*Semblance_Loader)(struct Kelda_Context *ctx, const uint16_t *path, struct Wasp_Bitmap **bitmap,
                                struct Wasp_Bitmap **alpha);

typedef struct Semblance_Point {
  int32_t x, y;
} Semblance_Point;

int Semblance_createFromFile(struct Kelda_Context *ctx, const uint16_t *path, Semblance_Loader loader,
                             Semblance **semblance);
void Semblance_destroy(Semblance *semblance);
int32_t Semblance_getWidth(const Semblance *semblance);
int32_t Semblance_getHeight(const Semblance *semblance);
int Semblance_hasAlpha(const Semblance *semblance);
// Paints with the picture's bottom-left corner at position, inside clip.
int Semblance_paint(Semblance *semblance, struct Wasp_Screen *screen, Semblance_Point position,
                    const struct BoundingBox *clip);
// Covers area with copies of the picture on the grid through origin.
int Semblance_tile(Semblance *semblance, struct Wasp_Screen *screen, Semblance_Point origin,
                   const struct BoundingBox *area);
