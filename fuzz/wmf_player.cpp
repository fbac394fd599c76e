// Outside bytes as a metafile: played through WMF_Core_Parse into counting
// callbacks (with the file's bounds or given ones, keeping the aspect or
// not, as the first byte says), then through WMF_parse into a document on
// a soft thread. Callbacks take every path and bitmap they are handed;
// nothing may read outside the input, leak, or grow engine memory.
// Seeds: scripts/flagged_fuzz_seeds.py CORPUS OUT wmf.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "fuzz/fuzz_engine_thread.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/path.h"
#include "libraries/wmf/wmf.h"

namespace {

const uint8_t *input;
size_t inputLength;
int started;

struct Counts {
  long styles, paths, texts, bitmaps, clips, pops, origins;
};

Counts &of(void *p) { return *(Counts *)p; }
int getContext(void *, Kelda_Context **ctx) {
  *ctx = KeldaTest_context();
  return 0;
}
int setStyle(void *p, const WMF_OutputStyle *) {
  of(p).styles++;
  return 0;
}
int createPath(void *p, Wasp_Path **path, const WMF_OutputStyle *) {
  if (*path == nullptr) return 0;
  BoundingBox box;
  Wasp_Path_getRawBoundingBox(nullptr, *path, &box);
  Wasp_Path_destroy(*path);
  *path = nullptr;
  of(p).paths++;
  return 0;
}
int setTextStyle(void *p, const WMF_OutputStyle *, int) {
  of(p).styles++;
  return 0;
}
int createText(void *p, const WMF_OutputStyle *s, int32_t, int32_t, int32_t, const uint16_t *text, int32_t count) {
  // Read every unit and the face name: they must lie inside the player's data.
  volatile uint16_t sum = 0;
  for (int32_t i = 0; i < count; i++) sum = (uint16_t)(sum + text[i]);
  if (s->faceName != nullptr)
    for (const uint16_t *f = s->faceName; *f != 0; f++) sum = (uint16_t)(sum + *f);
  of(p).texts++;
  return 0;
}
int createBitmap(void *p, const WMF_OutputStyle *, int32_t, int32_t, uint8_t **buffer, size_t length,
                 const int32_t rect[4], const Wasp_Transform *) {
  if (rect[0] > rect[2] || rect[1] < rect[3]) abort();
  // The whole BMP file must be readable.
  volatile uint8_t sum = 0;
  for (size_t i = 0; i < 14 + length; i++) sum = (uint8_t)(sum + (*buffer)[i]);
  Pal_Mem_free(*buffer);
  *buffer = nullptr;
  of(p).bitmaps++;
  return 0;
}
int popClip(void *p) {
  of(p).pops++;
  return 0;
}
int intersectClip(void *p, const int32_t[4], const WmfOutputCallbacks *) {
  of(p).clips++;
  return 0;
}
int selectClip(void *p, const Wasp_Path *, const WmfOutputCallbacks *) {
  of(p).clips++;
  return 0;
}
int setOrigin(void *p) {
  of(p).origins++;
  return 0;
}

void play(void *) {
  Kelda_Context *ctx = KeldaTest_context();
  if (!started) {
    if (Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr) != 0) abort();
    started = 1;
  }
  uint8_t flags = input[0];
  const uint8_t *data = input + 1;
  size_t size = inputLength - 1;
  const int32_t box[4] = {0, 0, 21000, -29700};
  const int32_t bounds[4] = {-100, -100, 5000, 5000};
  const int32_t *given = (flags & 1) ? bounds : nullptr;
  int keepAspect = (flags >> 1) & 1, viewport = (flags >> 2) & 1;

  size_t before = Pal_Mem_Test_allocatedBytes();
  WmfOutputCallbacks cb = {};
  cb.getContext = getContext;
  cb.setStyle = setStyle;
  cb.createPath = createPath;
  cb.setTextStyle = setTextStyle;
  cb.createText = createText;
  cb.createBitmap = createBitmap;
  cb.popClipPath = popClip;
  cb.intersectClipRect = intersectClip;
  cb.selectClipPath = selectClip;
  cb.setOrigin = setOrigin;
  Counts counts = {};
  (void)WMF_Core_Parse(data, size, &counts, &cb, box, given, keepAspect, viewport);

  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(ctx, &doc, &root) == 0) {
    (void)WMF_parse(data, size, doc, root, box, given, keepAspect, viewport);
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
  }
  if (Pal_Mem_Test_allocatedBytes() != before) abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzEngineThread_start(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  input = data;
  inputLength = size;
  FuzzEngineThread_run(play, nullptr, "wmf");
  return 0;
}
