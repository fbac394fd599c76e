// Outside bytes through the fax decoder, with its coding parameters taken
// from the first seven input bytes: K (signed), a flag byte (end-of-line
// codes, byte alignment, end of block, BlackIs1, image mask), the damaged
// rows allowed, then width and height (16 bits each, kept to 1..2048).
// Every run must end without reading or writing outside its buffers,
// without hanging and without leaking. Seeds: any bytes (the corpus's
// fax/ folder).
#include <stddef.h>
#include <stdint.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/images/fax/fax_decoder.h"
#include "libraries/images/image.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/streams/estream.h"

namespace {

struct Params {
  int32_t values[40];
  bool present[40];
};

int option(void *data, int key, void *value, int *type) {
  Params *p = (Params *)data;
  if (type == nullptr) return 0;
  if (key == Image_Fax_Key_IsFax) {
    *type = 0;
    return 0;
  }
  if (key < 0 || key >= 40 || !p->present[key]) {
    *type = -1;
    return 0;
  }
  *type = 4;
  if (value != nullptr) *(int32_t *)value = p->values[key];
  return 0;
}

void set(Params *p, int key, int32_t value) {
  p->values[key] = value;
  p->present[key] = true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err != 0) return err;
  Kelda_Context *ctx = KeldaTest_context();
  if (Image_initialise(ctx, nullptr, Image_Start_NoWorkers, 5) != 0) return 1;
  Image_DecoderOps *fax = Image_Fax_getDecoder();
  return fax == nullptr ? 1 : Image_registerDecoder(ctx, fax);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 7 || size > 1 << 20) return 0;
  Params p = {};
  set(&p, Image_Fax_Key_K, (int8_t)data[0]);
  set(&p, Image_Fax_Key_EndOfLine, data[1] & 1);
  set(&p, Image_Fax_Key_EncodedByteAlign, (data[1] >> 1) & 1);
  set(&p, Image_Fax_Key_EndOfBlock, (data[1] >> 2) & 1);
  set(&p, Image_Fax_Key_BlackIs1, (data[1] >> 3) & 1);
  set(&p, Image_Fax_Key_ImageMask, (data[1] >> 4) & 1);
  set(&p, Image_Fax_Key_MaskColour, 0x336699);
  set(&p, Image_Fax_Key_DamagedRowsBeforeError, data[2]);
  set(&p, Image_Fax_Key_Width, 1 + ((data[3] << 8 | data[4]) & 2047));
  set(&p, Image_Fax_Key_Height, 1 + ((data[5] << 8 | data[6]) & 2047));
  Kelda_Context *ctx = KeldaTest_context();
  EStream *s = EStream_fromMemory(data + 7, size - 7);
  if (s == nullptr) return 0;
  Image_Handle *h = nullptr;
  if (Image_createFromEStream(ctx, s, option, &p, 0, 0, 4 | Image_Flag_NoShare, &h) != 0) return 0;
  Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
  Image_Claim *claim = nullptr;
  int status = 0;
  if (Image_claim(h, 5, 1, nullptr, nullptr, 0, nullptr, &bitmap, &alpha, &status, &claim) == 0)
    Image_release(h, claim);
  Image_destroy(h);
  return 0;
}
