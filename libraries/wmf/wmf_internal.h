// The metafile player's inside: the interpreter context (one per play, on
// the caller's stack), the object table and the device-context operations
// the record loops call (wmf_dc.cpp). Every operation takes the context
// first and returns 0 or an error code of wmf.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/wmf/wmf.h"

enum { WMF_Obj_Free = 0, WMF_Obj_Pen = 1, WMF_Obj_Brush = 2, WMF_Obj_Region = 3, WMF_Obj_Font = 5, WMF_Obj_Other = 6 };

// Deeper saves than this are ignored together with their restores.
enum { WMF_MaxSaveDepth = 128 };

typedef struct WMF_Object {
  int32_t type;
  // pen: style, width (output units), colour; brush: style, colour, hatch
  int32_t style;
  int32_t width;
  uint8_t colour[4];
  int32_t hatch;
  // font
  int32_t height;
  int32_t faceLength;
  uint16_t *face; // owned
  int32_t weight;
  int32_t italic;    // 1 upright, 2 italic
  int32_t underline; // 1 none, 2 underlined
  int32_t charset;
  int32_t escapement;
  int32_t symbolic; // font: 1 a symbol face, 0 a text face, -1 not yet asked
} WMF_Object;

struct WMF_SavedDC;

// The device-context block: what SaveDC copies and RestoreDC brings back.
typedef struct WMF_DC {
  WMF_Object *pen; // table entries or the inline stock records, or null
  WMF_Object *brush;
  WMF_Object *font;
  WMF_Object stockPen;
  WMF_Object stockBrush;
  uint8_t textColour[4];
  int32_t fillRule; // 1 even-odd, 0 non-zero
  int32_t hAlign, vAlign, updateCP, rtl;
  int32_t bounds[4]; // left, top, right, bottom
  int32_t output[4]; // x0, y0, x1, y1
  int32_t keepAspect;
  int32_t mapMode;
  int32_t windowExtEnabled; // EMF, modes 7 and 8
  int32_t viewportEnabled;  // modes 7 and 8
  int32_t winOrg[2], winExt[2];
  int32_t vpOrg[2], vpExt[2]; // 1/32 units
  // WMF: the first viewport extent (1/32 units) and the window extent then
  // (the bounds box's), against which later viewport and window extents
  // scale the picture, and the window extent now; wmfViewportRef is 0 until
  // the first viewport extent. The first viewport origin (1/32 units), from
  // which later ones move it; wmfOriginRef is 0 until the first.
  int32_t wmfViewportRef, wmfOriginRef;
  int32_t wmfVpExt0[2], wmfWinExt0[2], wmfWinExt[2], wmfVpOrg0[2];
  Wasp_Transform world;
  Wasp_Transform combined;
  int32_t scale; // 16.16
  int32_t clipCount;
  struct WMF_SavedDC *saved;
} WMF_DC;

typedef struct WMF_SavedDC {
  WMF_DC dc;
} WMF_SavedDC;

typedef struct WMF_Context {
  const uint8_t *data;
  const uint8_t *cursor;
  size_t size;
  void *caller;
  const WmfOutputCallbacks *cb;
  int emf;
  int32_t objectCount;
  WMF_Object *objects;
  WMF_DC dc;
  int32_t saveDepth;    // saves in the chain
  int32_t ignoredSaves; // saves beyond the limit still to be matched by restores
  WMF_OutputStyle style;
  int originSent;
  Wasp_Path *bracket;
  int inBracket;
  int viewportBounds;
  int boundsGiven;
  int32_t headerBounds[4]; // an EMF header's box of what was drawn, device units
  int haveHeaderBounds;    // 1 when that box is not empty
  Wasp_Path *path;
  int32_t pos[2]; // current position, logical units
  Kelda_Context *engine;
  int32_t yields; // yields made (EMF)
} WMF_Context;

void WMF_Context_init(WMF_Context *c, const uint8_t *data, size_t size, void *caller, const WmfOutputCallbacks *cb,
                      const int32_t outputBox[4], const int32_t *boundsBox, int keepAspect, int viewportBounds);

int WMF_parseWMF(WMF_Context *c);
int WMF_parseEMF(WMF_Context *c);
int WMF_DC_initialise(WMF_Context *c, int32_t count);
void WMF_cleanup(WMF_Context *c);

/* ---- objects ---- */
int WMF_CreatePen(WMF_Context *c, int32_t index, int32_t style, int32_t width, uint32_t colour);
int WMF_CreateBrush(WMF_Context *c, int32_t index, int32_t style, uint32_t colour, int32_t hatch);
int WMF_CreateFont(WMF_Context *c, int32_t index, const uint16_t *face, int32_t faceLength, int32_t height,
                   int32_t weight, int32_t italic, int32_t underline, int32_t strikeOut, int32_t charset,
                   int32_t escapement);
int WMF_CreateDumbObject(WMF_Context *c, int32_t index);
int WMF_CreateDumbRegion(WMF_Context *c, int32_t index);
int WMF_SelectObject(WMF_Context *c, int32_t index);
int WMF_DeleteObject(WMF_Context *c, int32_t index);

/* ---- state ---- */
int WMF_SaveDC(WMF_Context *c);
int WMF_RestoreDC(WMF_Context *c, int32_t count);
int WMF_SetPolyFillMode(WMF_Context *c, int32_t mode);
int WMF_SetTextColor(WMF_Context *c, uint32_t colour);
int WMF_SetMapMode(WMF_Context *c, int32_t mode);

/* ---- mapping ---- */
int WMF_SetWindowOrg(WMF_Context *c, int32_t x, int32_t y);
int WMF_SetWindowExt(WMF_Context *c, int32_t x, int32_t y);
int WMF_SetViewportOrg(WMF_Context *c, int32_t x, int32_t y);
int WMF_SetViewportExt(WMF_Context *c, int32_t x, int32_t y);
// The viewport origin moved by (dx, dy) device units.
int WMF_OffsetViewportOrg(WMF_Context *c, int32_t dx, int32_t dy);
int WMF_ScaleViewportExt(WMF_Context *c, int32_t yNum, int32_t yDenom, int32_t xNum, int32_t xDenom);
// The window extent scaled, or the bounds box where the window extent
// stands for it (as WMF_SetWindowExt); a zero denominator is ignored.
int WMF_ScaleWindowExt(WMF_Context *c, int32_t yNum, int32_t yDenom, int32_t xNum, int32_t xDenom);
// The window origin moved by (dx, dy).
int WMF_OffsetWindowOrg(WMF_Context *c, int32_t dx, int32_t dy);
int WMF_SetWorldTransform(WMF_Context *c, const uint32_t values[6]);
// Mode 1 resets the world transform, 2 applies values before it, 3 after
// it, 4 sets it; other modes change nothing.
int WMF_ModifyWorldTransform(WMF_Context *c, int32_t mode, const uint32_t values[6]);
int WMF_initScaling(WMF_Context *c);
// IEEE single bits to fixed point with fraction bits, truncating, saturating.
int32_t convertFloat(uint32_t bits, int fraction);
// The six IEEE values (M11, M12, M21, M22, Dx, Dy) as a transform.
void convertTransform(Wasp_Transform *t, const uint32_t values[6]);

/* ---- output protocol ---- */
int WMF_setStyle(WMF_Context *c, int fill);
int WMF_makeSurePathEmitted(WMF_Context *c);
int makeSureHavePath(WMF_Context *c, int fill, int moveToCurrent);

/* ---- paths and clips ---- */
int WMF_BeginPath(WMF_Context *c);
int WMF_EndPath(WMF_Context *c);
int WMF_CloseFigure(WMF_Context *c);
int WMF_FillPath(WMF_Context *c);
int WMF_StrokePath(WMF_Context *c);
int WMF_StrokeAndFillPath(WMF_Context *c);
int WMF_SelectClipPath(WMF_Context *c);
int WMF_IntersectClipRect(WMF_Context *c, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

/* ---- shapes (points: 32-bit x, y pairs) ---- */
int WMF_MoveTo(WMF_Context *c, int32_t x, int32_t y);
int WMF_LineTo(WMF_Context *c, int32_t x, int32_t y);
int WMF_poly(WMF_Context *c, int32_t count, const int32_t *points, int continueFlag, int close);
int WMF_Polyline(WMF_Context *c, int32_t count, const int32_t *points, int continueFlag);
int WMF_Polygon(WMF_Context *c, int32_t count, const int32_t *points, int continueFlag);
int WMF_PolyPolygon(WMF_Context *c, int32_t polygons, const int32_t *counts, const int32_t *points);
int WMF_Rectangle(WMF_Context *c, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int WMF_Ellipse(WMF_Context *c, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int WMF_Pie(WMF_Context *c, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t sx, int32_t sy, int32_t ex,
            int32_t ey);
int WMF_BezierTo(WMF_Context *c, const int32_t control1[2], const int32_t control2[2], const int32_t end[2]);
int WMF_PatBlt(WMF_Context *c, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop);

/* ---- text ---- */
int WMF_TextOut(WMF_Context *c, int32_t x, int32_t y, uint16_t *text, int32_t count);
// The characters of a record drawn one by one at their advances: a space
// that stands between drawn characters (between) is kept as a character
// of its own, so that the text keeps the words the record parts by it
// (WMF_TextOut leaves blank text out).
int WMF_PlacedCharOut(WMF_Context *c, int32_t x, int32_t y, uint16_t *ch, bool between);
// The first and last characters of text that are not blank (*last -1 when
// none is).
void WMF_drawnSpan(const uint16_t *text, int32_t count, int32_t *first, int32_t *last);
int WMF_TextOutA(WMF_Context *c, int32_t x, int32_t y, const int32_t *advances, const uint8_t *bytes, int32_t count);

/* ---- bitmaps ---- */
int WMF_StretchDib(WMF_Context *c, int32_t x, int32_t y, int32_t width, int32_t height, int32_t unused1,
                   int32_t unused2, size_t pixelOffset, const uint8_t *dib, size_t dibLength);
int WMF_DibStretchBlt(WMF_Context *c, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t *dib,
                      size_t dibLength);
int WMF_DibBitBlt(WMF_Context *c, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t *dib,
                  size_t dibLength);

// A point in logical units mapped to output units (64-bit, saturating).
void WMF_mapPoint(const WMF_Context *c, int32_t x, int32_t y, int32_t out[2]);
// Characters placed one by one along their advances keep the alignment of
// the string as a whole: a centred or right-aligned string starts half or
// all of its advances (total) before x, and each character then stands
// left-aligned at its place. Returns the first character's x and sets the
// context's alignment to left; the caller puts *saved back.
int64_t WMF_spacedTextStart(WMF_Context *c, int64_t x, int64_t total, int32_t *saved);
int32_t WMF_saturate(int64_t v);

// Test seam: the EMF loop on ctx's engine yields through fn (null: the
// scheduler's allowYield again); other engines are untouched. 0, or
// Error_OutOfMemory.
int WMF_Core_Test_setYield(Kelda_Context *ctx, void (*fn)(Kelda_Context *ctx));
