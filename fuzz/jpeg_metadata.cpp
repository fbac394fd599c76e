// Outside bytes as JPEG APP0, APP1 and APP13 segments through the metadata
// reader, then every kind of query: all reads must stay inside the segment
// copies, and IFD pointer loops must end.
#include <stddef.h>
#include <stdint.h>

#include "fuzz/fuzz_bytes.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/images/jpeg/jpeg_metadata.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzBytes in = {data, size};
  Jpeg_MetaData_Handler *h = Jpeg_MetaData_createHandler();
  if (h == nullptr) return 0;
  // Up to three segments: a marker choice, a 16-bit length (high first),
  // the bytes.
  static const int markers[3] = {0xE0, 0xE1, 0xED};
  for (int k = 0; k < 3 && in.n > 0; k++) {
    int marker = markers[in.byte() % 3];
    size_t high = in.byte();
    size_t length = high << 8 | in.byte();
    if (length > in.n) length = in.n;
    Jpeg_MetaData_parseSegment(h, marker, in.p, length, 1000 * k);
    in.p += length;
    in.n -= length;
  }
  uint32_t values[16];
  char text[32];
  for (int domain = 0; domain < 4; domain++)
    for (int tag = 0; tag < 7; tag++) {
      Jpeg_MetaData_Item item = {domain, tag, 4, values};
      Jpeg_MetaData_query(h, &item, 1);
    }
  static const int tags[] = {274, 282, 283, 296, 305, 306, 271, 34665, 513, 0xFFD9};
  for (int tag : tags) {
    Jpeg_MetaData_Item item = {2, tag, (int)sizeof values, values};
    Jpeg_MetaData_query(h, &item, 1);
    Jpeg_MetaData_Item str = {2, tag, (int)sizeof text, text};
    Jpeg_MetaData_query(h, &str, 1);
    Jpeg_MetaData_Item small = {2, tag, 2, values};
    Jpeg_MetaData_query(h, &small, 1);
  }
  Jpeg_MetaData_destroyHandler(h);
  return 0;
}
