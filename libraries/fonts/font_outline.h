// Glyph outlines: the container in which every font reader hands a glyph's
// shape to the rest of the font engine.
//
// Kind 0 holds quadratic B-spline point records, kind 1 cubic command
// records, both as compact byte streams of relative coordinates in design
// units; kind 2 holds a rasteriser path built directly. Font_Outline_toPath
// turns any kind into a Wasp_Path.
//
// Kind 0 record: flags byte, then dx and dy as signed bytes, or as 16-bit
// little-endian values with Font_Outline_Wide. Kind 1 record: an opcode
// whose low 4 bits are the command, 0x10 for 16-bit operands.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Wasp_Path;

enum {
  Font_Outline_Bspline = 0,
  Font_Outline_Bezier = 1,
  Font_Outline_Path = 2
};

enum {
  Font_Outline_OnCurve = 0x01,
  Font_Outline_EndContour = 0x02,
  Font_Outline_Absolute = 0x04,
  Font_Outline_EndOutline = 0x08,
  Font_Outline_Wide = 0x10
};

enum {
  Font_Outline_Cmd_Move = 0,
  Font_Outline_Cmd_Line = 1,
  Font_Outline_Cmd_Curve = 2,
  Font_Outline_Cmd_Close = 5,
  Font_Outline_Cmd_End = 6,
  Font_Outline_Cmd_Reset = 10,
  Font_Outline_Cmd_Composite = 13,
  Font_Outline_Cmd_Part = 14,
  Font_Outline_Cmd_Nop = 15
};

struct Font_Outline {
  int kind;
  uint8_t *data;          // kinds 0 and 1; null while empty
  struct Wasp_Path *path; // kind 2
  size_t capacity;        // bytes of data
  size_t lastOffset;      // offset of the last record written
  size_t lastSize;        // size of the last record; 0 while empty
};

struct Font_Outline_Info {
  int count;          // records (kind 0) or commands (kind 1)
  size_t size;        // used bytes
  size_t last;        // the last record (kind 0) or the end command (kind 1)
  int32_t xMin, yMin, xMax, yMax; // 0 when there is no point
};

// 0 or 1; *outline is cleared first.
int Font_Outline_create(Font_Outline **outline, int kind);
void Font_Outline_destroy(Font_Outline *outline);
// Marks the last point (kind 0) or appends the end command (kind 1) and
// shrinks the buffer to the used size. 0 or 1.
int Font_Outline_createDone(Font_Outline *outline);

// Kind 0: makes room for points 16-bit records and returns the buffer (the
// caller writes the records); the outline then holds exactly those points.
// Null when out of memory or the outline already has data.
uint8_t *Font_Outline_Bspline_alloc(Font_Outline *outline, uint32_t points);

int Font_Outline_Bezier_rMoveTo(Font_Outline *o, int32_t dx, int32_t dy);
int Font_Outline_Bezier_rLineTo(Font_Outline *o, int32_t dx, int32_t dy);
int Font_Outline_Bezier_rCurveTo(Font_Outline *o, int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2,
                                 int32_t dx3, int32_t dy3);
int Font_Outline_Bezier_close(Font_Outline *o);
int Font_Outline_Bezier_defineComposite(Font_Outline *o, int base, int accent, int dx, int dy);

// Appends a component transformed by the 16.16 matrix and offset (dx in
// the low, dy in the high 16 bits; kind 1 uses the offset only). 0 or 1.
int Font_Outline_join(Font_Outline *o, const Font_Outline *component, int32_t xx, int32_t xy,
                      int32_t yx, int32_t yy, uint32_t offset);
int Font_Outline_Bspline_join(Font_Outline *o, const Font_Outline *component, int32_t xx,
                              int32_t xy, int32_t yx, int32_t yy, uint32_t offset);
int Font_Outline_Bezier_join(Font_Outline *o, const Font_Outline *component, int32_t dx, int32_t dy,
                             int restart);

void Font_Outline_getInfo(const Font_Outline *o, Font_Outline_Info *info);
void Font_Outline_Bezier_getInfo(const Font_Outline *o, Font_Outline_Info *info);
// A copy of a kind 0 or 1 outline's records; null when out of memory.
Font_Outline *Font_Outline_Bspline_dump(const Font_Outline *o);
// Moves a kind 0 outline by dx design units.
void Font_Outline_moveHorz(Font_Outline *o, int32_t dx);
// A new path (resolution 0x10000) for kinds 0 and 1, or the outline's own
// path for kind 2 (handed over). 0, 1, or the path's error.
int Font_Outline_toPath(Font_Outline *o, struct Wasp_Path **path);

struct Font_Outline_PointState {
  int32_t x, y;
  int on;
  int phase; // 0 before the first point
};
// Appends one quadratic point of absolute coordinates to a kind 2 outline.
int Font_Outline_WaspPath_addPoint(Font_Outline *o, Font_Outline_PointState *state, int32_t x,
                                   int32_t y, int onCurve);

// The hollow box drawn for glyph 0 at size p; null when out of memory.
Font_Outline *Font_Outline_createGlyphZero(int32_t p);
int32_t Font_Outline_glyphZeroMetrics(int32_t p);
