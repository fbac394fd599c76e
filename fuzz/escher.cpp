// Reads arbitrary bytes as an Office drawing group followed by its drawings
// (each after a label byte, as a Word document keeps them), writes every
// property set back and reads it again, and loads every blip. Seeds: the
// corpus drawing groups as libraries/powerpoint/tests/escher_walker.py
// extracts them, each followed by its drawings after a label byte.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz/fuzz_block.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/powerpoint/escher/escher_drawing.h"
#include "libraries/powerpoint/escher/escher_gradient.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzBlock_startEngine(); }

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  Escher *e = nullptr;
  if (Escher_createFromMemory(KeldaTest_context(), nullptr, data, (uint32_t)size, &e, nullptr, nullptr, nullptr) != 0)
    return 0;
  for (uint32_t i = 0; i < e->blipCount; i++) Escher_readImageData(e, e->blips + i, 0);
  for (int n = 0; n < 64 && Escher_stream_remaining(&e->main) > 9; n++) {
    if (Escher_stream_skip(&e->main, 1) != 0) break;
    Escher_Drawing *d = nullptr;
    if (Escher_readDrawing(e, &d) != 0) break;
    if (d == nullptr) continue;
    roundTrip(d->background.properties);
    for (uint32_t i = 0; i < d->shapeCount; i++) roundTrip(d->shapes[i].properties);
    Escher_OnDemandPage_Drawing_destroy(e, d);
  }
  Escher_destroy(e);
  return 0;
}
