// Quarter-turn rotation of points and boxes, and sub-area views.
//
// A rotation is 0, 1, 2 or -1 quarter turns (-2 maps as a half turn, any
// other value as 0). The direction flag chooses which way rotation 1 turns.
// Box edges x1/y1 are exclusive and the mappings are exact on them: what is
// rotated and unrotated with the same bitmap and flag comes back unchanged.
#pragma once

#include <stdint.h>

struct BoundingBox;
struct Wasp_Bitmap;
struct Wasp_Screen;
struct Wasp_Transform;

void rotatePoint(int32_t x, int32_t y, int32_t *ox, int32_t *oy, int32_t w, int32_t h,
                 int32_t rotation, int direction);
// src and dst may be the same box.
void rotateBox(const BoundingBox *src, BoundingBox *dst, int32_t w, int32_t h, int32_t rotation,
               int direction);

// With the bitmap's size and rotation; a null bitmap copies the point.
void Wasp_Rotate_rotatePoint(int32_t x, int32_t y, int32_t *ox, int32_t *oy,
                             const Wasp_Bitmap *bitmap, int direction);
void Wasp_Rotate_unrotatePoint(int32_t x, int32_t y, int32_t *ox, int32_t *oy,
                               const Wasp_Bitmap *bitmap, int direction);
void Wasp_Rotate_rotateBox(const BoundingBox *src, BoundingBox *dst, const Wasp_Bitmap *bitmap,
                           int direction);
void Wasp_Rotate_unrotateBox(const BoundingBox *src, BoundingBox *dst, const Wasp_Bitmap *bitmap,
                             int direction);
void Wasp_Rotate_rotatePointInScreen(int32_t x, int32_t y, int32_t *ox, int32_t *oy,
                                     const Wasp_Screen *screen, int direction);
void Wasp_Rotate_unrotatePointInScreen(int32_t x, int32_t y, int32_t *ox, int32_t *oy,
                                       const Wasp_Screen *screen, int direction);
void Wasp_Rotate_rotateBoxInScreen(const BoundingBox *src, BoundingBox *dst,
                                   const Wasp_Screen *screen, int direction);
void Wasp_Rotate_unrotateBoxInScreen(const BoundingBox *src, BoundingBox *dst,
                                     const Wasp_Screen *screen, int direction);
// Swaps w and h for rotations 1 and -1.
void Wasp_Rotate_rotateDims(int32_t rotation, int32_t w, int32_t h, int32_t *ow, int32_t *oh);
// The shared turn transform of the rotation (identity for 0, -2 and others).
const Wasp_Transform *Wasp_Rotate_getRotTx(const Wasp_Bitmap *bitmap);
const Wasp_Transform *Wasp_Rotate_getRotTxFromScreen(const Wasp_Screen *screen);

// Display space (the screen as turned, y down) to the rasteriser's drawing
// space (the screen's stored pixels counted from the bottom row, y up). The
// box is mapped as sub-area views and update reports map it (unrotated with
// direction 1, row-down), then counted from the bottom; the point (a pixel
// corner) the same way. Both leave unturned screens merely flipped.
void Wasp_Rotate_displayBoxToScreenUp(const BoundingBox *box, BoundingBox *out,
                                      const Wasp_Screen *screen);
void Wasp_Rotate_displayPointToScreenUp(int32_t x, int32_t y, int32_t *ox, int32_t *oy,
                                        const Wasp_Screen *screen);
// The turn that carries content drawn in display space (y down, relative to
// a drawing origin) into the screen's stored orientation, matching the two
// mappings above: the screen's turn transform of the opposite rotation.
const Wasp_Transform *Wasp_Rotate_getDisplayTurnTx(const Wasp_Screen *screen);

// Re-points view at the part of source under box (source's displayed
// coordinates). The box is clipped to the source first; an empty result
// leaves a 0 × 0 view at the source's first pixel.
void Wasp_Bitmap_alterFromBitmapSubarea(Wasp_Bitmap *view, const Wasp_Bitmap *source,
                                        const BoundingBox *box);
// The same for both planes of a screen (the alpha plane when the source has
// one); the pixel words are used as stored.
void Wasp_Screen_alterFromScreenSubarea(Wasp_Screen *view, const Wasp_Screen *source,
                                        const BoundingBox *box);
