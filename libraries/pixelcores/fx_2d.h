// Single-colour 2D primitives of the FX core: points, spans, lines, circles,
// arcs, ellipses, triangles and rectangles in whole pixels (y down), under
// the core's render state and within the given clip (x1, y1 exclusive; the
// buffer's own clip is not consulted). Colours are 0xAABBGGRR. Null core,
// buffer or clip draws nothing.
#pragma once

#include <stdint.h>

struct BoundingBox;
struct FXBuffer;
struct FXCore;

// A span core: count pixels from dst, with the row's alpha and stencil
// bytes (null without the plane) and the colour's alpha.
typedef void (*FX_HLineCore)(const FXCore *core, uint16_t colour, int32_t count, uint16_t *dst,
                             uint8_t *alpha, uint8_t *stencil, uint8_t colourAlpha);
// The span core for the render state; null when nothing is drawn.
FX_HLineCore FX_HLine_choose(const FXCore *core, const FXBuffer *buffer, uint8_t colourAlpha);

void FXCore2D_drawPoint(const FXCore *core, FXBuffer *buffer, int32_t x, int32_t y,
                        uint32_t colour, const BoundingBox *clip);
// From min(x0, x1) up to but excluding max(x0, x1).
void FXCore2D_drawHLine(const FXCore *core, FXBuffer *buffer, int32_t x0, int32_t x1, int32_t y,
                        uint32_t colour, const BoundingBox *clip);
void FXCore2D_drawVLine(const FXCore *core, FXBuffer *buffer, int32_t y0, int32_t y1, int32_t x,
                        uint32_t colour, const BoundingBox *clip);
// Both end points included.
void FXCore2D_drawLine(const FXCore *core, FXBuffer *buffer, int32_t x0, int32_t y0, int32_t x1,
                       int32_t y1, uint32_t colour, const BoundingBox *clip);
void FXCore2D_drawCircle(const FXCore *core, FXBuffer *buffer, int32_t cx, int32_t cy,
                         int32_t radius, uint32_t colour, int filled, const BoundingBox *clip);
// Angles in 16.16 degrees, clockwise from straight up; the start must be a
// multiple of 90 degrees.
void FXCore2D_drawArc(const FXCore *core, FXBuffer *buffer, int32_t cx, int32_t cy,
                      int32_t radius, int32_t startAngle, int32_t endAngle, uint32_t colour,
                      int filled, const BoundingBox *clip);
void FXCore2D_drawEllipse(const FXCore *core, FXBuffer *buffer, int32_t cx, int32_t cy,
                          int32_t rx, int32_t ry, uint32_t colour, int filled,
                          const BoundingBox *clip);
void FXCore2D_drawTriangle(const FXCore *core, FXBuffer *buffer, int32_t x0, int32_t y0,
                           int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                           int filled, const BoundingBox *clip);
void FXCore2D_drawRect(const FXCore *core, FXBuffer *buffer, int32_t x0, int32_t y0, int32_t x1,
                       int32_t y1, uint32_t colour, int filled, const BoundingBox *clip);
