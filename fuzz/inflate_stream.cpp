// Inflates arbitrary bytes through the inflating stream (zlib format), the
// gzip state fed in small steps and the one-shot raw inflation; each must
// end with data or an error, within bounds.
#include <stddef.h>
#include <stdint.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/streams/estream.h"
#include "libraries/streams/zlib_glue.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 16)) return 0;
  // Output is capped so that a small bomb does not take the run's time.
  const size_t cap = 1u << 22;

  EStream *src = EStream_fromMemory(data, size);
  EStream *inf;
  if (src != nullptr && EStream_createInflate(src, &inf) == 0) {
    size_t total = 0;
    while (total < cap) {
      size_t n = (size_t)(inf->end - inf->cursor);
      if (n == 0) {
        int got = EStream_fillBuffer(inf, 0);
        if (got <= 0) break;
        n = (size_t)got;
      }
      total += n;
      inf->cursor += n;
    }
    EStream_lastError(inf);
    EStream_destroy(inf);
  }
  EStream_destroy(src);

  ZLib_InflateState *state;
  if (ZLib_inflateGzipInit(&state) == 0) {
    static unsigned char out[512];
    size_t pos = 0, total = 0;
    int finished = 0;
    while (!finished && total < cap) {
      size_t chunk = size - pos < 7 ? size - pos : 7;
      size_t left = chunk, space = sizeof out;
      if (ZLib_inflateStep(data + pos, &left, out, &space, &finished, state) != 0) break;
      pos += chunk - left;
      total += sizeof out - space;
      if (chunk == 0) break;
    }
    ZLib_inflateFin(state);
  }

  if (size <= 4096) {
    unsigned char *buffer;
    size_t length;
    if (ZLib_inflateRaw(data, size, &buffer, &length) == 0) ZLib_inflateRawReleaseBuffer(buffer);
  }
  return 0;
}
