// Reads arbitrary bytes as an Office drawing group followed by its drawings
// (each after a label byte, as a Word document keeps them), writes every
// property set back and reads it again, and loads every blip. Seeds: the
// corpus drawing groups as libraries/powerpoint/tests/escher_walker.py
// extracts them, each followed by its drawings after a label byte. Every
// shape's outline is built as its type and as free-form geometry, and every
// drawing is emitted into a document twice: as a binary document's drawing
// and with its types read as DrawingML presets.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz/fuzz_block.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/drawing/escher/escher_emit.h"
#include "libraries/drawing/escher/escher_gradient.h"
#include "libraries/drawing/escher/escher_shapes.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzBlock_startThreadedEngine(); }

namespace {

struct Buffer {
  unsigned char *bytes = nullptr;
  size_t size = 0;
  static int reserve(void *data, size_t total) {
    Buffer *b = (Buffer *)data;
    if (total <= b->size) return 0;
    unsigned char *grown = (unsigned char *)Pal_Mem_realloc(b->bytes, total);
    if (grown == nullptr) return 1;
    b->bytes = grown;
    b->size = total;
    return 0;
  }
};

void roundTrip(const Escher_Properties *set) {
  if (set == nullptr) return;
  Buffer b;
  uint32_t bytes = 0, entries = 0;
  if (Escher_Properties_write(set, &b.bytes, Buffer::reserve, &b, &bytes, &entries) == 0) {
    Escher_Properties *again = Escher_Properties_create(b.bytes, bytes, entries);
    if (again != nullptr) {
      Buffer c;
      uint32_t bytes2 = 0, entries2 = 0;
      Escher_Properties_write(again, &c.bytes, Buffer::reserve, &c, &bytes2, &entries2);
      Pal_Mem_free(c.bytes);
      Escher_Properties_destroy(again);
    }
  }
  Pal_Mem_free(b.bytes);
  Escher_FillDescription fill = {};
  fill.fillType = 7;
  if (Escher_readGradient(&fill, set) == 0) {
    Edr_Style_Gradient *g = nullptr;
    Escher_makeGradient(&fill, &g);
    Edr_Style_Gradient_destroy(g);
  }
  Edr_Style_GradientStop_finalise(&fill.first);
  Edr_Style_GradientStop_finalise(&fill.second);
}

// Builds the outline of the shape as its type (and as free-form geometry)
// in a box and its mirror.
void outline(Escher_Shape *shape) {
  const int32_t sizes[2][2] = {{0x60000, 0x40000}, {-0x60000, 0x40000}};
  const int types[2] = {(int)shape->shapeType, 0};
  for (int type : types)
    for (const auto &sz : sizes) {
      Wasp_Path *path = nullptr;
      if (Wasp_Path_create(&path, 0x10000) != 0) return;
      Escher_ExtraPath *extra = nullptr;
      Escher_makePath(nullptr, path, shape, type, sz[0], sz[1], &extra);
      Escher_destroyExtraPaths(extra);
      Wasp_Path_destroy(path);
    }
}

// Emits the background and every top-level shape of the drawing into a
// new document, in both modes.
void emit(Escher *e, Escher_Drawing *d) {
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(e->context, &doc, &root) != 0) return;
  for (int drawingml = 0; drawingml < 2; drawingml++) {
    e->drawingml = drawingml;
    BoundingBox box = {0, 0, 0x60000, 0x40000};
    Escher_emitShape(doc, root, e, d, -1, &box, 0);
    for (uint32_t i = 0; i < d->shapeCount; i++) {
      if (d->shapes[i].groupDepth != 0) continue;
      box = {0x10000, 0x8000, 0x50000, 0x30000};
      Escher_emitShape(doc, root, e, d, (int)i, &box, 0);
    }
  }
  e->drawingml = 0;
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
}

const uint8_t *gData;
size_t gSize;

void readAll(void *) {
  Kelda_Context *ctx = KeldaTest_context();
  if (Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  Escher *e = nullptr;
  if (Escher_createFromMemory(ctx, nullptr, gData, (uint32_t)gSize, &e, nullptr, nullptr, nullptr) == 0) {
    for (uint32_t i = 0; i < e->blipCount; i++) Escher_readImageData(e, e->blips + i, 0);
    for (int n = 0; n < 64 && Escher_stream_remaining(&e->main) > 9; n++) {
      if (Escher_stream_skip(&e->main, 1) != 0) break;
      Escher_Drawing *d = nullptr;
      if (Escher_readDrawing(e, &d) != 0) break;
      if (d == nullptr) continue;
      roundTrip(d->background.properties);
      for (uint32_t i = 0; i < d->shapeCount; i++) {
        roundTrip(d->shapes[i].properties);
        outline(&d->shapes[i]);
      }
      emit(e, d);
      Escher_OnDemandPage_Drawing_destroy(e, d);
    }
    Escher_destroy(e);
  }
  Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  gData = data, gSize = size;
  FuzzBlock_runOnEngineThread(readAll, "docTranslate");
  return 0;
}
