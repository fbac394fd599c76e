#include "libraries/images/tests/synthetic_decoder.h"

#include <string.h>

#include "libraries/images/image_internal.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/streams/estream.h"

namespace {

// The decoders registered in one test, in order; a record finds its
// control through its slot.
struct Registered {
  Image_DecoderOps *ops;
  SyntheticControl *control;
};
std::vector<Registered> registered;

SyntheticControl *controlOf(const Image_DecoderOps *ops) {
  for (const Registered &r : registered)
    if (r.ops == ops) return r.control;
  return nullptr;
}

// formatInfo has no argument: each control gets one of a few functions.
SyntheticControl *byFormat[16];
template <int N> int formatOf() { return byFormat[N] == nullptr ? 0 : byFormat[N]->format; }
int (*const formatFns[16])(void) = {formatOf<0>,  formatOf<1>,  formatOf<2>,  formatOf<3>, formatOf<4>,  formatOf<5>,
                                    formatOf<6>,  formatOf<7>,  formatOf<8>,  formatOf<9>, formatOf<10>, formatOf<11>,
                                    formatOf<12>, formatOf<13>, formatOf<14>, formatOf<15>};

// recognise has no decoder argument either: the option data is not ours,
// so each record gets its own recognise function through the same trick.
template <int N> int recogniseOf(int *score, Image_OptionFn, void *, const uint8_t *bytes, int count, uint32_t) {
  *score = 0;
  SyntheticControl *c = byFormat[N];
  if (c == nullptr) return 0;
  c->recogniseCalls++;
  if (count >= 4 && bytes[0] == 'S' && bytes[1] == 'Y' && bytes[2] == 'N') *score = bytes[3];
  return 0;
}
int (*const recogniseFns[16])(int *, Image_OptionFn, void *, const uint8_t *, int, uint32_t) = {
    recogniseOf<0>,  recogniseOf<1>,  recogniseOf<2>,  recogniseOf<3>, recogniseOf<4>,  recogniseOf<5>,
    recogniseOf<6>,  recogniseOf<7>,  recogniseOf<8>,  recogniseOf<9>, recogniseOf<10>, recogniseOf<11>,
    recogniseOf<12>, recogniseOf<13>, recogniseOf<14>, recogniseOf<15>};

int readHeader(EStream *s, int *w, int *h, int *pixel) {
  uint8_t b[9];
  for (uint8_t &x : b) {
    int c = EStream_getByte(s);
    if (c < 0) return Image_Error_BadSize;
    x = (uint8_t)c;
  }
  *w = b[4] | b[5] << 8;
  *h = b[6] | b[7] << 8;
  *pixel = b[8];
  return 0;
}

template <int N> int getDimensionsOf(Kelda_Context *, void *, EStream *s, Image_DecodeData *dd, Image_OptionFn, void *) {
  SyntheticControl *c = byFormat[N];
  int w, h, p;
  int err = readHeader(s, &w, &h, &p);
  if (err != 0) return err;
  return Image_Decoder_setDimensions(dd, w, h, 72, 0, 0, nullptr,
                                     c != nullptr && c->reportAlpha ? (uint32_t)Image_Status_Alpha : 0u);
}
int (*const dimensionFns[16])(Kelda_Context *, void *, EStream *, Image_DecodeData *, Image_OptionFn, void *) = {
    getDimensionsOf<0>,  getDimensionsOf<1>,  getDimensionsOf<2>,  getDimensionsOf<3>,
    getDimensionsOf<4>,  getDimensionsOf<5>,  getDimensionsOf<6>,  getDimensionsOf<7>,
    getDimensionsOf<8>,  getDimensionsOf<9>,  getDimensionsOf<10>, getDimensionsOf<11>,
    getDimensionsOf<12>, getDimensionsOf<13>, getDimensionsOf<14>, getDimensionsOf<15>};

void fill(Wasp_Bitmap *bitmap, int value) {
  for (int32_t y = 0; y < bitmap->height; y++) {
    uint8_t *row = Wasp_Bitmap_pixelAt(bitmap, 0, y);
    for (size_t k = 0; k < (size_t)bitmap->width * Pixel_getSize(bitmap->format); k++) row[k] = (uint8_t)value;
  }
}

// The stripe mode: the pattern over the output box, stripe by stripe from
// the start of the reduction block the box begins in.
int stripes(SyntheticControl *c, Image_DecodeData *dd, const Image_DecodeParams *params) {
  int32_t box[4] = {-1, -1, -1, -1};
  int err = Image_Decoder_stripeBitmap(dd, params->colourFormat, params->alphaFormat, c->wantAlpha, 0, box);
  if (err != 0) return err;
  c->outputBoxes.push_back({box[0], box[1], box[2], box[3]});
  Image_Imdec *i = dd->imdec;
  c->storedWidths.push_back(i->current != nullptr && i->current->bitmap != nullptr ? i->current->bitmap->width : 0);
  int32_t row = box[1] & ~(((int32_t)1 << dd->extraShift) - 1);
  while (row < box[3]) {
    Wasp_Bitmap *b = nullptr, *a = nullptr;
    int32_t rows = 0;
    err = Image_Decoder_getStripe(dd, &b, c->wantAlpha ? &a : nullptr, row, &rows);
    if (err != 0) return err;
    if (b == nullptr || rows <= 0) return Image_Error_Reduced;
    int32_t base = dd->stripeRow;
    for (int32_t y = row; y < base + rows && y < box[3]; y++) {
      for (int32_t x = 0; x < dd->outWidth && x < b->width; x++) {
        uint8_t *px = Wasp_Bitmap_pixelAt(b, x, y - base);
        uint16_t v = Synthetic_patternAt(x, y);
        if (b->format == Pixel_Format_b5g6r5)
          *(uint16_t *)px = v;
        else
          for (int k = 0; k < Pixel_getSize(b->format); k++) px[k] = (uint8_t)v;
        if (a != nullptr) *Wasp_Bitmap_pixelAt(a, x, y - base) = Synthetic_alphaAt(x, y);
      }
      c->rowsWritten++;
    }
    err = Image_Decoder_returnStripe(dd, b, a);
    if (err != 0) return err;
    row = base + rows;
  }
  return 0;
}

// One frame step on the detached worker.
int animationStep(SyntheticControl *c, Image_DecodeData *dd) {
  c->steps++;
  if (c->published >= c->frames) return 0;
  Image_Frame *frame = nullptr;
  Wasp_Bitmap *bitmap = nullptr;
  int err = Image_Decoder_newFrame(dd, &frame, &bitmap, nullptr);
  if (err != 0) return err;
  fill(bitmap, c->pixel + c->published);
  int loop = c->loopFrom > 0 && c->published >= c->loopFrom ? 1 : 0;
  err = Image_Decoder_publishFrame(dd, frame, (uint32_t)c->published * c->delay, loop);
  Image_Decoder_doneFrame(dd, frame);
  c->published++;
  return err != 0 ? err : Image_Anim_FrameReady;
}

template <int N>
int convertOf(Kelda_Context *, void *, void *, EStream *s, Image_DecodeData *dd, const Image_DecodeParams *params) {
  SyntheticControl *c = byFormat[N];
  if (c->published > 0 && c->frames > 0) {
    int r = animationStep(c, dd);
    c->stepResults.push_back(r);
    return r;
  }
  c->converts++;
  int w, h, p;
  int err = readHeader(s, &w, &h, &p);
  if (err != 0) return err;
  int32_t halvings = c->capacity;
  err = Image_Decoder_setDimensions(dd, w, h, 72, c->stripeRows, 0, &halvings,
                                    c->reportAlpha ? (uint32_t)Image_Status_Alpha : 0u);
  if (err != 0) return err;
  c->levelsTried.push_back(dd->level);
  if (dd->level < c->oomBelowLevel) return Error_OutOfMemory;
  if (c->failWith != 0) return c->failWith;
  if (c->oomAboveBytes > 0 && (int64_t)dd->destWidth * dd->destHeight * 2 > c->oomAboveBytes)
    return Error_OutOfMemory;
  if (!c->takeBitmap) return 0;
  if (c->stripeRows > 0) return stripes(c, dd, params);
  Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
  if (c->everyRowUpTo >= 0) Image_Decoder_writesEveryRow(dd);
  err = Image_Decoder_getBitmap(dd, &bitmap, params->colourFormat, c->wantAlpha ? &alpha : nullptr,
                                params->alphaFormat, 0);
  if (err != 0) return err;
  for (int32_t y = 0; y < c->everyRowUpTo && y < bitmap->height && err == 0; y++) {
    uint8_t *row = Wasp_Bitmap_pixelAt(bitmap, 0, y);
    memset(row, p, (size_t)bitmap->width * Pixel_getSize(bitmap->format));
    err = Image_Decoder_moreDecoded(dd, 0, y, bitmap->width, 1);
  }
  if (c->everyRowUpTo >= 0) return err;
  fill(bitmap, p);
  if (alpha != nullptr) fill(alpha, p); // the pixel value is the alpha too
  if (c->gate != nullptr) {
    Pal_Thread_semaphoreSignal(c->started);
    err = Pal_Thread_semaphoreWaitInterruptible(c->gate);
    if (err != 0) {
      c->interrupted++;
      return err;
    }
  }
  if (c->frames > 0) {
    c->pixel = p;
    err = Image_Decoder_initAnimation(dd, 0, params->colourFormat, params->alphaFormat, c->ring);
    Image_Frame *frame = nullptr;
    Wasp_Bitmap *first = nullptr;
    if (err == 0) err = Image_Decoder_newFrame(dd, &frame, &first, nullptr);
    if (err == 0) {
      err = Image_Decoder_publishFrame(dd, frame, 0, 0);
      Image_Decoder_doneFrame(dd, frame);
      c->published = 1;
    }
    if (err == 0 && c->detach && c->frames > 1) Image_Decoder_detach(dd);
    return err;
  }
  return Image_Decoder_moreDecoded(dd, 0, 0, w, h);
}

int animCtrl(Kelda_Context *, void *, Image_DecodeData *dd, int command) {
  for (const Registered &r : registered) {
    if (r.control->frames == 0) continue;
    r.control->animCtrlCalls++;
    r.control->lastCommand = command;
    if (command & Image_AnimCommand_Rewind) Image_Decoder_flushFrames(dd);
  }
  return 0;
}
int (*const convertFns[16])(Kelda_Context *, void *, void *, EStream *, Image_DecodeData *,
                            const Image_DecodeParams *) = {
    convertOf<0>,  convertOf<1>,  convertOf<2>,  convertOf<3>, convertOf<4>,  convertOf<5>,
    convertOf<6>,  convertOf<7>,  convertOf<8>,  convertOf<9>, convertOf<10>, convertOf<11>,
    convertOf<12>, convertOf<13>, convertOf<14>, convertOf<15>};

void finalise(Image_DecoderOps *self) {
  for (SyntheticControl *&c : byFormat)
    if (c == controlOf(self)) c = nullptr;
}

} // namespace

Image_DecoderOps *Synthetic_getDecoder(SyntheticControl *control) {
  int slot = 0;
  while (slot < 16 && byFormat[slot] != nullptr) slot++;
  if (slot == 16) return nullptr;
  Image_DecoderOps *ops = (Image_DecoderOps *)Pal_Mem_calloc(1, sizeof *ops);
  if (ops == nullptr) return nullptr;
  byFormat[slot] = control;
  registered.push_back({ops, control});
  ops->finalise = finalise;
  ops->recognise = recogniseFns[slot];
  ops->getDimensions = dimensionFns[slot];
  ops->convert = convertFns[slot];
  if (control->hasAnimCtrl) ops->animCtrl = animCtrl;
  if (control->format != 0) ops->formatInfo = formatFns[slot];
  return ops;
}

uint16_t Synthetic_patternAt(int32_t x, int32_t y) {
  return (uint16_t)(((x * 3) & 31) | (((y * 2) & 63) << 5) | ((((x + y) >> 2) & 31) << 11));
}

uint8_t Synthetic_alphaAt(int32_t x, int32_t y) { return (uint8_t)(x * 5 + y); }

std::vector<uint8_t> Synthetic_picture(int score, int width, int height, uint8_t pixel) {
  return {'S', 'Y', 'N', (uint8_t)score, (uint8_t)width, (uint8_t)(width >> 8), (uint8_t)height,
          (uint8_t)(height >> 8), pixel};
}

void Synthetic_reset() {
  registered.clear();
  for (SyntheticControl *&c : byFormat) c = nullptr;
}
