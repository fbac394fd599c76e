// Outside bytes through the PDF decode filters (each over a memory stream
// and stacked two deep) and the Base64 and quoted-printable decoders: every
// run must end without reading outside the input or writing outside the
// outputs, and without leaking.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/mime.h"
#include "libraries/streams/pdf_filters.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

namespace {

int makeFilter(int kind, EStream *source, EStream **out) {
  switch (kind % 5) {
  case 0:
    return EStream_createASCIIHexDecode(source, out);
  case 1:
    return EStream_createASCII85Decode(source, out);
  case 2:
    return EStream_createLZWDecode(source, out, 1);
  case 3:
    return EStream_createLZWDecode(source, out, 0);
  default:
    return EStream_createRLEDecode(source, out);
  }
}

void drain(EStream *s) {
  for (long guard = 0; guard < 50000000; guard++) {
    int available = (int)(s->end - s->cursor);
    if (available == 0) available = EStream_fillBuffer(s, 0);
    if (available <= 0) break;
    s->cursor += available;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  int selector = data[0];
  std::vector<unsigned char> body(data + 1, data + size); // exact size for the sanitizers

  EStream *source = EStream_fromMemory(body.data(), body.size());
  EStream *first = nullptr, *second = nullptr;
  if (source != nullptr && makeFilter(selector, source, &first) == 0) {
    if (selector & 0x80)
      makeFilter(selector >> 3, first, &second);
    drain(second != nullptr ? second : first);
  }
  EStream_destroy(second);
  EStream_destroy(first);
  EStream_destroy(source);

  const char *text = (const char *)body.data();
  unsigned length = (unsigned)body.size();
  unsigned decodedLength = 0;
  Pal_Mem_free(Mime_Base64_decode(text, length, &decodedLength));
  int qpLength = 0;
  Pal_Mem_free(Mime_QuotedPrintable_decode(text, length, &qpLength));
  unsigned char out[7];
  int consumed = 0, produced = 0;
  unsigned qpConsumed = 0;
  Mime_Base64_filter(text, length, out, sizeof out, &consumed, &produced);
  Mime_QuotedPrintable_filter(text, length, out, sizeof out, &qpConsumed, &produced);
  return 0;
}
