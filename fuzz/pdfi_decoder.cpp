// Outside bytes through the PDF image-sample decoder, with its parameters
// taken from the first eight input bytes: width and height (kept to
// 1..256), bits per component, colour model, predictor, filter, a mask
// byte (stencil, colour key, soft mask, Decode array) and the palette size.
// Every run must end without reading or writing outside its buffers,
// without hanging and without leaking.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/images/image.h"
#include "libraries/images/pdfi/pdfi_decoder.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/streams/estream.h"

namespace {

// Turns eight bytes into a table of image parameters and gives the remaining bytes to the decoder
// as its sample stream. The table is indexed by key, with a flag for presence, and option answers
// requests for a key from it once the image is created. The image is then claimed, released and
// destroyed. The table is static and zeroed for each input, so nothing set for one input shows up
// in the next.
struct Params {
  int32_t values[40];
  bool present[40];
  int filterKey;
  float decode[8];
  int32_t colourKey[8];
  uint8_t palette[48];
  int32_t paletteBytes;
  uint8_t softMask[4 + 64];
  const uint8_t *softMaskPointer;
};

// Answers through type: a byte count, 0 for a key that is present without data, or -1 for an
// absent one. A null value asks for the size alone; otherwise the caller's buffer must hold that
// many bytes.
int option(void *data, int key, void *value, int *type) {
  Params *p = (Params *)data;
  if (type == nullptr) return 0;
  auto give = [&](const void *block, int size) {
    *type = size;
    if (value != nullptr) memcpy(value, block, (size_t)size);
    return 0;
  };
  // The chosen filter is told by its key alone. Its present flag is never set, so this test must
  // come before the lookup below, which would report it absent.
  if (key == p->filterKey) {
    *type = 0;
    return 0;
  }
  // These four keys keep their data outside values, so they are tested before the general case,
  // which would hand out a zero integer. Eight bytes here are one pair of floats, and for the
  // colour key one pair of integers.
  if (key == Image_Pdfi_Key_Decode && p->present[key]) return give(p->decode, 8);
  if (key == Image_Pdfi_Key_ColourKey && p->present[key]) return give(p->colourKey, 8);
  if (key == Image_Pdfi_Key_Palette && p->present[key]) return give(p->palette, p->paletteBytes);
  // The pointer itself is copied, not the mask, so the mask bytes must stay in place while the
  // image uses them.
  if (key == Image_Pdfi_Key_SoftMask && p->present[key]) return give(&p->softMaskPointer, (int)sizeof(void *));
  // The range is tested first, so present is not indexed with a key outside 0..39.
  if (key < 0 || key >= 40 || !p->present[key]) {
    *type = -1;
    return 0;
  }
  return give(&p->values[key], 4);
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
  Image_DecoderOps *pdfi = Image_Pdfi_getDecoder();
  return pdfi == nullptr ? 1 : Image_registerDecoder(ctx, pdfi);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 8 || size > 1 << 20) return 0;
  static Params p;
  memset(&p, 0, sizeof p);
  static const int Models[] = {1, 2, 3, 4, 0};
  // Runs parallel to Models: a byte of 7 gives index 2, hence model 3 with 1 component.
  static const int Comps[] = {1, 3, 1, 4, 1};
  static const int Predictors[] = {1, 2, 10, 11, 12, 13, 14, 15, 3};
  static const int Filters[] = {Image_Pdfi_Key_Raw, Image_Pdfi_Key_Flate, Image_Pdfi_Key_Lzw,
                                Image_Pdfi_Key_RunLength};
  int model = data[3] % 5;
  set(&p, Image_Pdfi_Key_Width, 1 + data[0]);
  set(&p, Image_Pdfi_Key_Height, 1 + data[1]);
  set(&p, Image_Pdfi_Key_Bits, 1 << (data[2] % 5)); // 1, 2, 4, 8, 16
  set(&p, Image_Pdfi_Key_Model, Models[model]);
  set(&p, Image_Pdfi_Key_Components, Comps[model]);
  set(&p, Image_Pdfi_Key_Predictor, Predictors[data[4] % 9]);
  set(&p, Image_Pdfi_Key_Colour, 0x336699);
  p.filterKey = Filters[data[5] % 4];
  // The low four bits switch features on; the high four are used again below to size the soft
  // mask.
  uint8_t masks = data[6];
  if (masks & 1) set(&p, Image_Pdfi_Key_ImageMask, 1);
  if (masks & 2) {
    p.present[Image_Pdfi_Key_Decode] = true;
    // A reversed pair, which inverts the samples.
    p.decode[0] = 1, p.decode[1] = 0;
  }
  if (masks & 4) {
    p.present[Image_Pdfi_Key_ColourKey] = true;
    p.colourKey[0] = 0, p.colourKey[1] = 3;
  }
  if (masks & 8) {
    p.present[Image_Pdfi_Key_SoftMask] = true;
    // Gives 4 to 64: masks 0x08 yields 64, and 0xF8 yields 64 - 15 * 4 = 4. The latter also
    // declares 8 by 16 at 8 bits, 128 bytes, so the declared size and the count can disagree.
    uint32_t count = 64 - (masks >> 4) * 4;
    memcpy(p.softMask, &count, 4);
    memset(p.softMask + 4, 0xA5, 64);
    p.softMaskPointer = p.softMask;
    set(&p, Image_Pdfi_Key_MaskBits, (masks & 16) ? 8 : 1);
    set(&p, Image_Pdfi_Key_MaskWidth, 1 + (masks >> 5));
    set(&p, Image_Pdfi_Key_MaskHeight, 1 + (masks >> 4));
    set(&p, Image_Pdfi_Key_MaskIsStencil, masks >> 7);
  }
  p.present[Image_Pdfi_Key_Palette] = true;
  // At most 48, the size of the array, and not always a multiple of three.
  p.paletteBytes = data[7] % 49;
  memset(p.palette, 0x7F, sizeof p.palette);
  Kelda_Context *ctx = KeldaTest_context();
  EStream *s = EStream_fromMemory(data + 8, size - 8);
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
