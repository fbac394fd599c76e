// Screens: the drawing targets of the rasteriser.
//
// A Wasp_Screen is a colour plane with an optional g8 alpha plane of the
// same size, plus what drawing needs beside the pixels: flags (indirect
// pixel cells, stereo mode, eye), a scratch figure and path, three growable
// work buffers, the engine context and the two eye screens of a stereo
// screen. Screens are y-up: row y is memory row height − 1 − y
// (Wasp_Screen_rowUpToMemoryRow). The screen begins with its colour plane,
// so a screen address is a bitmap address.
//
// Screens are made over memory someone else owns, except those from
// Wasp_Screen_createAlphaAllocate. The screen owns its record, scratch
// figure and path, work buffers, eyes and the planes whose owns-pixels word
// is 1. One thread draws into a screen at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/rasteriser/bitmap.h"

struct BoundingBox;
struct Kelda_Context;
struct Wasp_Figure;
struct Wasp_FigurePrepared;
struct Wasp_Path;
struct Wasp_Plotter;

enum {
  Wasp_Screen_Indirect = 1,       // pixel words hold the address of a cell with the address
  Wasp_Screen_StereoMask = 0x1e,  // the stereo mode
  Wasp_Screen_LeftEye = 0x20,
  Wasp_Screen_RightEye = 0x40,
  Wasp_Screen_EyeMask = 0x60
};

enum { Wasp_Screen_BufferCount = 3 };

struct Wasp_Screen {
  Wasp_Bitmap colour; // first: a screen is its colour bitmap
  uint32_t flags;
  Wasp_Bitmap alpha;  // format 0 and null pixels without an alpha plane
  Wasp_Figure *figure;
  Wasp_Path *path;
  // 0 scan-conversion edges, 1 effect set-up, 2 figure spans.
  void *buffers[Wasp_Screen_BufferCount];
  size_t bufferSizes[Wasp_Screen_BufferCount];
  Kelda_Context *context;
  Wasp_Screen *left;
  Wasp_Screen *right;
  int32_t usingGpu;
  // The current pixel addresses when the eyes were made: eyes that view an
  // indirect screen's memory follow it when the buffer moves.
  uint8_t *eyesColourBase;
  uint8_t *eyesAlphaBase;
};

/* ---- create and destroy ------------------------------------------------------------ */

// Every creator: 0 and *out set, 1 when memory runs out, 8 for a bad size
// (width and height 1-32767). Nothing partial remains on failure.
int Wasp_Screen_createEx(Kelda_Context *ctx, Wasp_Screen **out, int32_t width, int32_t height,
                         int format, int32_t resolution, void *pixels, uint32_t flags);
int Wasp_Screen_create(Kelda_Context *ctx, Wasp_Screen **out, int32_t width, int32_t height,
                       int format, int32_t resolution, void *pixels);
int Wasp_Screen_createAlpha(Kelda_Context *ctx, Wasp_Screen **out, int32_t width,
                            int32_t height, int format, int32_t resolution, void *pixels,
                            int alphaFormat, void *alphaPixels);
// Over the bitmap's memory, stride and rotation; no alpha plane.
int Wasp_Screen_createBitmap(Kelda_Context *ctx, Wasp_Screen **out, const Wasp_Bitmap *bitmap);
int Wasp_Screen_createBitmapAlpha(Kelda_Context *ctx, Wasp_Screen **out,
                                  const Wasp_Bitmap *bitmap, const Wasp_Bitmap *alphaBitmap);
// 1 × 1 r8g8b8x8 over the placeholder address 4.
int Wasp_Screen_createEmpty(Kelda_Context *ctx, Wasp_Screen **out);
// Both planes freshly allocated (uninitialised) and owned.
int Wasp_Screen_createAlphaAllocate(Kelda_Context *ctx, Wasp_Screen **out, int32_t width,
                                    int32_t height, int format, int32_t resolution,
                                    int alphaFormat);
// Null ignored; destroys the eyes (unless they are the screen), frees the
// work buffers, owned planes, scratch path and figure, then the record.
void Wasp_Screen_destroy(Wasp_Screen *screen);

/* ---- re-pointing (screens over caller memory only) ---------------------------------- */

void Wasp_Screen_alter(Kelda_Context *ctx, Wasp_Screen *screen, int32_t width, int32_t height,
                       int format, int32_t resolution, void *pixels, uint32_t flags);
void Wasp_Screen_alterBitmap(Kelda_Context *ctx, Wasp_Screen *screen, const Wasp_Bitmap *bitmap);
void Wasp_Screen_alterBitmapAlpha(Kelda_Context *ctx, Wasp_Screen *screen,
                                  const Wasp_Bitmap *bitmap, const Wasp_Bitmap *alphaBitmap);

/* ---- work buffers ------------------------------------------------------------------- */

// Makes work buffer index hold at least need bytes (growing from 1024 by
// doubling) and delivers it; on failure delivers null and size 0 and keeps
// the old block.
void Wasp_Screen_resizeBuffer(Wasp_Screen *screen, int index, size_t need, void **buffer,
                              size_t *size);
void Wasp_Screen_releaseBuffer(Wasp_Screen *screen, int index);
void Wasp_Screen_releaseEdgeBuffer(Wasp_Screen *screen);

/* ---- clearing, copying and plotting ------------------------------------------------- */

// Fills the row-up box (clipped; null: everything) with colour, read as a
// pixel of colourFormat, and the alpha plane with alpha. Without an alpha
// plane the colour is blended at alpha. 0, or 265 without a plotter.
int Wasp_Screen_clearRect(Wasp_Screen *screen, int colourFormat, uint32_t colour, uint32_t alpha,
                          const BoundingBox *box);
int Wasp_Screen_clearRgbRect(Wasp_Screen *screen, uint32_t colour, uint32_t alpha,
                             const BoundingBox *box);
int Wasp_Screen_clearAlpha(Wasp_Screen *screen, int colourFormat, uint32_t colour,
                           uint32_t alpha);
int Wasp_Screen_clearRgbA(Wasp_Screen *screen, uint32_t colour, uint32_t alpha);
int Wasp_Screen_clear(Wasp_Screen *screen, int colourFormat, uint32_t colour);
int Wasp_Screen_clearRgb(Wasp_Screen *screen, uint32_t colour);
// Plots rows of one constant colour at a constant coverage with the
// plotter's on_run; the row address advances by stride.
void Wasp_clearScreen(void *pixels, const Wasp_Plotter *plotter, const void *colour,
                      int32_t width, const uint8_t *alpha, int32_t rows, ptrdiff_t stride);
// Moves the row-up box so its corner (x0, y0) lands on (px, py), within the
// colour plane; both rectangles are clipped to the screen.
void Wasp_Screen_blockCopy(Wasp_Screen *screen, const BoundingBox *box, int32_t px, int32_t py);
// Calls the plotter's on_run for each of rows rows of width pixels, the
// words a and b stepping by aStep and bStep after each row.
void Wasp_Screen_plot(void *row, ptrdiff_t rowStride, int32_t width, int32_t rows,
                      uintptr_t a, ptrdiff_t aStep, uintptr_t b, ptrdiff_t bStep,
                      const Wasp_Plotter *plotter, void *alphaRow, ptrdiff_t alphaStride);
// The whole-screen figure shape's display step: one band of the area.
int Wasp_Screen_display(Wasp_FigurePrepared *band, const Wasp_Plotter *plotter, void *row,
                        ptrdiff_t rowStride, uintptr_t a, ptrdiff_t aStep, uintptr_t b,
                        ptrdiff_t bStep, const uint8_t *ignored, void *alphaRow,
                        ptrdiff_t alphaStride);
// Reports every point inside; 0.
int Wasp_Screen_checkPoint(Wasp_Screen *screen, int32_t x, int32_t y, int *inside);

/* ---- accessors ---------------------------------------------------------------------- */

// The current pixel addresses, read through the cells of an indirect screen.
uint8_t *Wasp_Screen_colourPixels(const Wasp_Screen *screen);
uint8_t *Wasp_Screen_alphaPixels(const Wasp_Screen *screen);
static inline int32_t Wasp_Screen_rowUpToMemoryRow(const Wasp_Screen *s, int32_t y) {
  return s->colour.height - 1 - y;
}
void Wasp_Screen_setResolution(Wasp_Screen *screen, int32_t resolution);
void Wasp_Screen_setRotation(Wasp_Screen *screen, int32_t rotation);
int32_t Wasp_Screen_getRotation(const Wasp_Screen *screen);
int32_t Wasp_Screen_getRotWidth(const Wasp_Screen *screen);
int32_t Wasp_Screen_getRotHeight(const Wasp_Screen *screen);
void Wasp_Screen_setUsingGpu(Wasp_Screen *screen, int32_t flag);
int32_t Wasp_Screen_getUsingGpu(const Wasp_Screen *screen);
Wasp_Bitmap *Wasp_Screen_getAsBitmap(Wasp_Screen *screen);
const Wasp_Bitmap *Wasp_Screen_getAsBitmapConst(const Wasp_Screen *screen);
// The alpha plane, or null when there is none.
Wasp_Bitmap *Wasp_Screen_getAsAlphaBitmap(Wasp_Screen *screen);
const Wasp_Bitmap *Wasp_Screen_getAsAlphaBitmapConst(const Wasp_Screen *screen);

/* ---- stereo ---------------------------------------------------------------------------- */

// Switches to mode (bits 1-4 count): builds the eye screens; on failure the
// screen is left in mode 0 without eyes. 0 or an error.
int Wasp_Screen_setStereo(Wasp_Screen *screen, uint32_t mode);
void Wasp_Screen_getStereo(Wasp_Screen *screen, uint32_t *mode, Wasp_Screen **left,
                           Wasp_Screen **right);
void Wasp_Screen_getStereoConst(const Wasp_Screen *screen, uint32_t *mode,
                                const Wasp_Screen **left, const Wasp_Screen **right);
uint32_t Wasp_Screen_getStereoId(const Wasp_Screen *screen);
uint32_t Wasp_Screen_getFlags(const Wasp_Screen *screen);
int Wasp_Screen_isStereo(const Wasp_Screen *screen);
struct Wasp_Transform;
void Wasp_Screen_getStereoTransform(const Wasp_Screen *screen, Wasp_Transform *out);
struct Point;
void Wasp_Screen_updateStereoOriginArea(uint32_t mode, const Point *origin, Point *outOrigin,
                                        const BoundingBox *area, BoundingBox *outArea);
size_t Wasp_Screen_getMemoryUsed(const Wasp_Screen *screen);
void Wasp_Screen_stereoRecombine(Wasp_Screen *screen, const BoundingBox *box);
void Wasp_Screen_stereoDecombine(Wasp_Screen *screen, const BoundingBox *box);
void Wasp_Screen_stereoUpdateFromSide(Wasp_Screen *screen, const Wasp_Screen *eye,
                                      const BoundingBox *box);
int Wasp_Screen_alterBitmapDualScreenStereo(Kelda_Context *ctx, Wasp_Screen *screen,
                                            const Wasp_Bitmap *leftBitmap,
                                            const Wasp_Bitmap *rightBitmap);
