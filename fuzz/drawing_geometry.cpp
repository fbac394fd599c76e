// Reads arbitrary bytes as the geometry of one drawing shape and builds it
// as the drawing layout does: free-form vertices (4- or 8-byte), segment
// information and shape guides with their escapes, colour words and guide
// references; a guide program of a compiled preset run over arbitrary
// operand codes; and an Office preset type with arbitrary adjust values in
// a box and its mirrors.
//
// Layout of the input: byte 0 selects the vertex size (even: 4, odd: 8);
// bytes 1-2 the vertex byte count, 3-4 the segment byte count, 5-6 the
// guide byte count (each little-endian, cut to what is there), then the
// three arrays; what follows is a guide program, then the adjust values.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz/fuzz_block.h"
#include "libraries/drawing/drawing_layout_internal.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher/escher_shapes.h"
#include "libraries/rasteriser/path.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzBlock_startEngine(); }

namespace {

// An owned array property of count elements of size bytes from data.
Edr_Style_Property *arrayProperty(int32_t type, const uint8_t *data, size_t bytes, int32_t size) {
  int32_t count = (int32_t)(bytes / (size_t)size);
  Edr_Style_Property *p = (Edr_Style_Property *)Pal_Mem_calloc(1, sizeof(Edr_Style_Property));
  if (p == nullptr) return nullptr;
  void *block = Edr_Style_setPropertyArray(p, type, count, size);
  if (block == nullptr && count != 0) {
    Pal_Mem_free(p);
    return nullptr;
  }
  if (count != 0) memcpy(block, data, (size_t)count * (size_t)size);
  return p;
}

uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 7 || size > (1u << 16)) return 0;
  int wide = data[0] & 1;
  size_t at = 7, left = size - 7;
  size_t vBytes = rd16(data + 1), sBytes = rd16(data + 3), gBytes = rd16(data + 5);
  if (vBytes > left) vBytes = left;
  const uint8_t *v = data + at;
  at += vBytes, left -= vBytes;
  if (sBytes > left) sBytes = left;
  const uint8_t *s = data + at;
  at += sBytes, left -= sBytes;
  if (gBytes > left) gBytes = left;
  const uint8_t *g = data + at;
  at += gBytes, left -= gBytes;

  Edr_Style_Property **values = (Edr_Style_Property **)Pal_Mem_calloc(Drawing_ValueCount, sizeof(Edr_Style_Property *));
  Edr_Style_Palette *palette = nullptr;
  if (values == nullptr || Edr_Style_Palette_create(&palette, 8) != 0) {
    Pal_Mem_free(values);
    return 0;
  }
  Layout_DrawingContext dc = {};
  dc.palette = palette;
  dc.values = values;
  ShapeContext sc = {};
  sc.dc = &dc;
  sc.values = values;
  sc.width = 0x60000;
  sc.height = 0x40000;
  values[Edr_StyleP_Drawing_pGuides] = arrayProperty(Edr_StyleP_Drawing_pGuides, g, gBytes, 8);
  for (size_t i = 0; i < 8 && left >= 4 * (i + 1); i++) {
    Edr_Style_Property *p = (Edr_Style_Property *)Pal_Mem_calloc(1, sizeof(Edr_Style_Property));
    if (p == nullptr) break;
    const uint8_t *a = data + size - 4 * (i + 1);
    Edr_Style_setPropertyNumber(p, Edr_StyleP_Drawing_adjustValue + (int32_t)i,
                                (int32_t)(a[0] | a[1] << 8 | a[2] << 16 | (uint32_t)a[3] << 24));
    values[Edr_StyleP_Drawing_adjustValue + i] = p;
  }
  Edr_Style_Property *vertices = arrayProperty(Edr_StyleP_Drawing_pVertices, v, vBytes, wide ? 8 : 4);
  Edr_Style_Property *segments = arrayProperty(Edr_StyleP_Drawing_pSegmentInfo, s, sBytes, 2);
  if (vertices != nullptr && segments != nullptr) {
    Drawing_PathElement *list = nullptr;
    if (Layout_Drawing_createFreeformPath(&sc, vertices, segments, &list) == 0) destroyPathsElement(list);
  }
  // A guide program over arbitrary operand codes, ending where the input does.
  Drawing_GuideWorkspace *ws = (Drawing_GuideWorkspace *)Pal_Mem_calloc(1, sizeof(Drawing_GuideWorkspace));
  if (ws != nullptr) {
    int32_t constants[4] = {1, -1, 100000, 0};
    ws->w = 0x60000, ws->h = 0x40000, ws->ss = 0x40000;
    ws->constants = constants;
    ws->constantCount = 4;
    Drawing_runGuides(ws, data + at, data + at + left, values);
    Pal_Mem_free(ws);
  }
  // The Office preset the first byte names, with the adjust values above.
  Escher_Adjusts adj = {};
  for (int i = 0; i < 8; i++)
    if (values[Edr_StyleP_Drawing_adjustValue + i] != nullptr) {
      adj.value[i] = values[Edr_StyleP_Drawing_adjustValue + i]->value.i;
      adj.present |= 1u << i;
    }
  const int32_t sizes[3][2] = {{0x60000, 0x40000}, {-0x60000, 0x40000}, {0x60000, -0x40000}};
  for (const auto &sz : sizes) {
    Wasp_Path *path = nullptr;
    if (Wasp_Path_create(&path, 0x10000) != 0) break;
    Escher_ExtraPath *extra = nullptr;
    Escher_makeAdjustedPath(path, data[0] % Escher_ShapeTypeCount, sz[0], sz[1], &adj, &extra);
    Escher_destroyExtraPaths(extra);
    Wasp_Path_destroy(path);
  }
  Edr_Style_Property *owned[2] = {vertices, segments};
  for (Edr_Style_Property *p : owned) {
    if (p == nullptr) continue;
    Edr_Style_destroyProperty(p);
    Pal_Mem_free(p);
  }
  Shape_clearValues(values);
  Pal_Mem_free(values);
  Edr_Style_Palette_destroy(palette);
  return 0;
}
