// Builds a path, a transform, a stroke record and a dash pattern from the
// bytes, then strokes, dashes, compresses and expands the path and takes its
// bounds. The compressed path must walk exactly as the plain one.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/fuzz_bytes.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/rasteriser/dash.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/stroke.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

namespace {

// Folds every callback of a walk into a checksum.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  // Multiplying after each exclusive-or makes the result depend on order, so the same values in
  // another sequence give another digest. The cast keeps a negative value from spreading its sign
  // into the upper 32 bits.
  void add(int32_t v) { h = (h ^ (uint32_t)v) * 1099511628211ull; }
};

// The low two bits of the slot give the number of points, each an x and a y: slot 7 folds in three
// points, or six values. The slot number goes in first, so that equal points under different
// elements still differ.
template <int Slot> int digestSlot(const int32_t *points, void *context, const int32_t *current,
                                   const int32_t *start) {
  Digest *d = (Digest *)context;
  d->add(Slot);
  for (int i = 0; points && i < 2 * (Slot & 3); i++) d->add(points[i]);
  if (current) d->add(current[0]), d->add(current[1]);
  if (start) d->add(start[0]), d->add(start[1]);
  return 0;
}

// Entry i must hold digestSlot<i>, or elements would be folded in under the wrong number and with
// the wrong point count.
const Wasp_Path_ElementFn digestTable[16] = {
    digestSlot<0>,  digestSlot<1>,  digestSlot<2>,  digestSlot<3>,
    digestSlot<4>,  digestSlot<5>,  digestSlot<6>,  digestSlot<7>,
    digestSlot<8>,  digestSlot<9>,  digestSlot<10>, digestSlot<11>,
    digestSlot<12>, digestSlot<13>, digestSlot<14>, digestSlot<15>};

uint64_t digest(const Wasp_Path *p) {
  Digest d;
  Wasp_Path_processElements(p, digestTable, &d);
  return d.h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  FuzzBytes in = {data, size};
  Wasp_Transform t = {in.word(), in.word(), in.word(), in.word(), in.word(), in.word()};
  // Half the inputs get a scale of one (0x10000 in 16.16 fixed point) with a plain shift instead
  // of an arbitrary matrix. The six words above are consumed either way.
  if (in.byte() & 1) t = {0x10000, 0, 0, 0x10000, in.coord(), in.coord()};
  Wasp_Stroke record;
  record.flags = in.byte();
  // Widths up to 4,096 device pixels: wider strokes only cost time (every
  // round cap of every dash is an arc of up to 2,048 lines).
  record.width = in.coord() % (1 << 20);
  record.mitreLimit = in.coord();
  record.triangleHalfBase = in.coord();
  record.triangleLength = in.coord();
  int32_t pattern[9];
  int entries = in.byte() % 8;
  // Clearing the top bit keeps an entry from looking like the -1 that ends the pattern: -1 itself
  // becomes 0x7FFFFFFF. With at most seven entries the end mark always fits in the nine slots.
  for (int i = 0; i < entries; i++) pattern[i] = in.coord() & 0x7FFFFFFF;
  pattern[entries] = -1;
  record.dashPattern = entries && (in.byte() & 1) ? pattern : NULL;
  int32_t dashScale = in.word();
  BoundingBox clip = {in.coord(), in.coord(), in.coord(), in.coord()};

  // All four start as null because a failed create jumps to done, where every one of them is
  // passed to destroy.
  Wasp_Path *path = NULL, *out = NULL, *dashed = NULL, *expanded = NULL;
  if (Wasp_Path_create(&path, 0x10000) || Wasp_Path_create(&out, 0x10000) ||
      Wasp_Path_create(&dashed, 0x10000) || Wasp_Path_create(&expanded, 0x10000))
    goto done;
  for (int elements = 0; in.n > 0 && elements < 32; elements++) {
    switch (in.byte() % 6) {
    case 0: Wasp_Path_moveTo(path, in.coord(), in.coord()); break;
    case 1: Wasp_Path_lineTo(path, in.coord(), in.coord()); break;
    case 2: Wasp_Path_gapTo(path, in.coord(), in.coord()); break;
    case 3: Wasp_Path_quadraticTo(path, in.coord(), in.coord(), in.coord(), in.coord()); break;
    case 4:
      Wasp_Path_bezierTo(path, in.coord(), in.coord(), in.coord(), in.coord(), in.coord(),
                         in.coord());
      break;
    default: Wasp_Path_close(path); break;
    }
  }
  {
    // This block closes before the done label, since C++ does not let a goto jump into the scope
    // of a variable past its initialisation.
    BoundingBox box;
    Wasp_Path_getRawBoundingBox(NULL, path, &box);
    Wasp_Path_getBoundingBox(NULL, path, &t, &box);
    Wasp_Path_getStrokeBox(NULL, path, &box, &t, &record);
    Wasp_Path_stroke(NULL, path, out, &t, &record, dashScale, (in.byte() & 1) ? &clip : NULL);
    if (entries) Wasp_Path_dash(NULL, path, dashed, &t, pattern, dashScale);
    Wasp_Path_testRect(NULL, path, &box);

    // Compression drops a lone trailing move, as completing does.
    Wasp_Path_complete(path);
    uint64_t plain = digest(path);
    // Only the copy is compressed, so path stays as the plain reference for both the digest and
    // the word-by-word comparison.
    Wasp_Path *c = Wasp_Path_copy(path);
    if (c == NULL) goto done;
    Wasp_Path_compress(c);
    // Compression may leave the path in another state, and then there is nothing to compare.
    if (c->state == Wasp_PathState_Compressed) {
      if (digest(c) != plain) abort();
      if (Wasp_Path_ensureSpaceForCopy(expanded, c) == 0) {
        Wasp_Path_copyUncompressed(expanded, c);
        // The sizes must agree before the loop below, which walks both arrays by the size of path
        // alone.
        if (Wasp_Path_getInternalDataSize(expanded) != Wasp_Path_getInternalDataSize(path)) abort();
        const int32_t *a = Wasp_Path_getInternalData(path), *b = Wasp_Path_getInternalData(expanded);
        for (size_t i = 0; i < Wasp_Path_getInternalDataSize(path);) {
          // An element is one code word followed by its points, two words each, with the point
          // count in the low two bits: a count of 3 takes seven words. The expanded code word may
          // carry bits above the low four, so they are masked off, while the plain one must have
          // none.
          if ((b[i] & 15) != a[i]) abort();
          int n = a[i] & 3;
          if (memcmp(a + i + 1, b + i + 1, 8 * n) != 0) abort();
          i += 1 + 2 * n;
        }
        Wasp_Path_transform(expanded, c, &t);
      }
    }
    // The copy is freed here because the cleanup at done does not know of it.
    Wasp_Path_destroy(c);
  }
done:
  Wasp_Path_destroy(path);
  Wasp_Path_destroy(out);
  Wasp_Path_destroy(dashed);
  Wasp_Path_destroy(expanded);
  return 0;
}
