#include "libraries/images/gif/gif_decoder.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/pixel_convert.h"
#include "libraries/streams/estream.h"

namespace {

enum { kMaxCodes = 4096, kMaxBits = 12 };

// Reads exactly n bytes into destination (null skips them).
int getBlock(EStream *s, uint8_t *destination, int n) {
  for (int i = 0; i < n; i++) {
    int c = EStream_getByte(s);
    if (c < 0) {
      int e = EStream_lastError(s);
      return e != 0 ? e : Image_Gif_Err_Truncated;
    }
    if (destination != nullptr) destination[i] = (uint8_t)c;
  }
  return 0;
}

int getByte(EStream *s, uint8_t *out) { return getBlock(s, out, 1); }

// Skips sub-blocks up to and including the zero-length one.
int skipSubBlocks(EStream *s) {
  for (;;) {
    uint8_t n = 0;
    int err = getByte(s, &n);
    if (err != 0) return err;
    if (n == 0) return 0;
    err = getBlock(s, nullptr, n);
    if (err != 0) return err;
  }
}

void clearBytes(uint8_t *p, size_t n) {
  for (size_t i = 0; i < n; i++) p[i] = 0;
}

uint16_t le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

bool checkSignature(const uint8_t *b) {
  return b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8' && (b[4] == '7' || b[4] == '9') && b[5] == 'a';
}

struct Frame {
  int32_t screenWidth, screenHeight;
  bool is89a;
  int32_t left, top, width, height;
  bool interlaced;
  int32_t transparent; // -1 for none
  uint8_t palette[256 * 3]; // unused entries stay black
};

// Reads the header, the global table and the blocks up to the first image
// descriptor. *found is false when the file ends before one.
int readToFirstFrame(EStream *s, Frame *f, bool *found) {
  *found = false;
  uint8_t b[13];
  int err = getBlock(s, b, 13);
  if (err != 0) return err == Image_Gif_Err_Truncated ? Image_Gif_Err_Signature : err;
  if (!checkSignature(b)) return Image_Gif_Err_Signature;
  f->is89a = b[4] != '7';
  f->screenWidth = le16(b + 6);
  f->screenHeight = le16(b + 8);
  f->transparent = -1;
  clearBytes(f->palette, sizeof f->palette);
  bool haveGlobal = (b[10] & 0x80) != 0;
  if (haveGlobal) {
    err = getBlock(s, f->palette, 3 << ((b[10] & 7) + 1));
    if (err != 0) return err;
  }
  for (;;) {
    uint8_t intro = 0;
    err = getByte(s, &intro);
    if (err == Image_Gif_Err_Truncated) return 0; // ends as a trailer would
    if (err != 0) return err;
    if (intro == ',') {
      uint8_t d[9];
      err = getBlock(s, d, 9);
      if (err != 0) return err;
      f->left = le16(d);
      f->top = le16(d + 2);
      f->width = le16(d + 4);
      f->height = le16(d + 6);
      f->interlaced = (d[8] & 0x40) != 0;
      if (d[8] & 0x80) {
        clearBytes(f->palette, sizeof f->palette);
        err = getBlock(s, f->palette, 3 << ((d[8] & 7) + 1));
        if (err != 0) return err;
      } else if (!haveGlobal) {
        return Image_Gif_Err_NoColourTable;
      }
      if (!f->is89a) {
        f->screenWidth = f->width;
        f->screenHeight = f->height;
      }
      *found = true;
      return 0;
    }
    if (intro != '!') return 0; // the trailer, or a stray byte that ends the image
    uint8_t label = 0;
    err = getByte(s, &label);
    if (err != 0) return err;
    if (label == 0xF9) {
      uint8_t n = 0;
      err = getByte(s, &n);
      if (err != 0) return err;
      uint8_t body[255];
      err = getBlock(s, body, n);
      if (err != 0) return err;
      f->transparent = (n >= 4 && (body[0] & 1)) ? body[3] : -1;
    }
    err = skipSubBlocks(s); // the rest of any extension
    if (err != 0) return err;
  }
}

// Reads LSB-first codes from the image data sub-blocks.
struct CodeReader {
  EStream *s;
  uint8_t left;    // bytes left in the sub-block
  bool ended;      // a zero-length sub-block was met
  uint32_t bits;   // pending bits
  int count;       // number of pending bits
};

// The next code of size bits, or endCode once the data has ended.
int getCode(CodeReader *r, int size, int endCode, int *code) {
  while (r->count < size) {
    if (r->ended) {
      *code = endCode;
      return 0;
    }
    if (r->left == 0) {
      int err = getByte(r->s, &r->left);
      if (err != 0) return err;
      if (r->left == 0) {
        r->ended = true;
        continue;
      }
    }
    uint8_t b = 0;
    int err = getByte(r->s, &b);
    if (err != 0) return err;
    r->left--;
    r->bits |= (uint32_t)b << r->count;
    r->count += 8;
  }
  *code = (int)(r->bits & ((1u << size) - 1));
  r->bits >>= size;
  r->count -= size;
  return 0;
}

struct Writer {
  Image_DecodeData *dd;
  const Frame *f;
  Wasp_Bitmap *bitmap, *alpha;
  const Wasp_Pixel_ConvRgbx *conv;
  uint8_t *rgbx;     // one row of visible pixels
  int32_t visible;   // frame width cut at the screen's right edge
  int32_t line, pass; // rows written and interlace pass
};

int placeRow(Writer *w, const uint8_t *indices, int32_t frameRow) {
  int32_t y = w->f->top + frameRow;
  if (frameRow >= w->f->height || y >= w->f->screenHeight || w->visible <= 0) return 0;
  for (int32_t x = 0; x < w->visible; x++) {
    const uint8_t *c = &w->f->palette[indices[x] * 3];
    w->rgbx[4 * x] = c[0];
    w->rgbx[4 * x + 1] = c[1];
    w->rgbx[4 * x + 2] = c[2];
    w->rgbx[4 * x + 3] = 0;
  }
  Wasp_Pixel_convertBlockRgbx(w->conv, w->rgbx, 0, w->visible, 1, Wasp_Bitmap_pixelAt(w->bitmap, w->f->left, y),
                              w->bitmap->stride);
  if (w->alpha != nullptr) {
    uint8_t *a = Wasp_Bitmap_pixelAt(w->alpha, w->f->left, y);
    for (int32_t x = 0; x < w->visible; x++) a[x] = (int32_t)indices[x] == w->f->transparent ? 0 : 255;
  }
  return Image_Decoder_moreDecoded(w->dd, w->f->left, y, w->visible, 1);
}

// Interlaced rows go in passes: every 8th row from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
int32_t frameRowOf(Writer *w) {
  if (!w->f->interlaced) return w->line;
  static const int32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  int32_t n = w->line, h = w->f->height;
  for (int p = 0; p < 4; p++) {
    int32_t rows = h > start[p] ? (h - start[p] + step[p] - 1) / step[p] : 0;
    if (n < rows) return start[p] + n * step[p];
    n -= rows;
  }
  return h; // past the frame: not placed
}

int decodeLzw(EStream *s, Writer *w) {
  uint8_t minSize = 0;
  int err = getByte(s, &minSize);
  if (err != 0) return err;
  if (minSize < 1 || minSize > 8) return Image_Gif_Err_CodeSize;
  if (minSize == 1) minSize = 2;
  int32_t width = w->f->width;
  size_t bytes = kMaxCodes * sizeof(uint16_t) + kMaxCodes + (kMaxCodes + 1) + (size_t)width + 1;
  uint8_t *work = (uint8_t *)Pal_Mem_malloc(bytes);
  if (work == nullptr) return Error_OutOfMemory;
  uint16_t *prefix = (uint16_t *)work;
  uint8_t *suffix = work + kMaxCodes * sizeof(uint16_t);
  uint8_t *stack = suffix + kMaxCodes;
  uint8_t *row = stack + kMaxCodes + 1;
  const int clearCode = 1 << minSize, endCode = clearCode + 1, firstFree = clearCode + 2;
  int size = minSize + 1, limit = 1 << size, nextFree = firstFree;
  int oldCode = -1;
  uint8_t firstChar = 0;
  int32_t fill = 0;
  CodeReader r = {s, 0, false, 0, 0};
  for (int i = 0; i < clearCode; i++) {
    prefix[i] = 0;
    suffix[i] = (uint8_t)i;
  }
  for (;;) {
    int code = 0;
    err = getCode(&r, size, endCode, &code);
    if (err != 0) break;
    if (code == endCode) {
      if (!r.ended) err = skipSubBlocks(s);
      break;
    }
    if (code == clearCode) {
      size = minSize + 1;
      limit = 1 << size;
      nextFree = firstFree;
      oldCode = -1;
      continue;
    }
    int sp = 0;
    if (oldCode < 0) {
      // first code after a clear: must be a colour, else taken as colour 0
      int c = code < clearCode ? code : 0;
      stack[sp++] = (uint8_t)c;
      oldCode = c;
      firstChar = (uint8_t)c;
    } else {
      int in = code;
      if (code >= nextFree) {
        stack[sp++] = firstChar;
        in = oldCode; // only code == nextFree is valid; later ones decode the same way
      }
      while (in >= firstFree && sp < kMaxCodes) {
        stack[sp++] = suffix[in];
        in = prefix[in];
      }
      if (in >= clearCode) in = 0; // a clear or end code inside a chain
      stack[sp++] = (uint8_t)in;
      firstChar = (uint8_t)in;
      if (nextFree < kMaxCodes) {
        prefix[nextFree] = (uint16_t)oldCode;
        suffix[nextFree] = firstChar;
        nextFree++;
        if (nextFree >= limit && size < kMaxBits) {
          size++;
          limit <<= 1;
        }
      }
      oldCode = code < nextFree ? code : 0;
    }
    while (sp > 0) {
      row[fill++] = stack[--sp];
      if (fill == width) {
        err = placeRow(w, row, frameRowOf(w));
        w->line++;
        fill = 0;
        if (err != 0) break;
      }
    }
    if (err != 0) break;
  }
  Pal_Mem_free(work);
  return err;
}

int declare(Image_DecodeData *dd, const Frame *f) {
  return Image_Decoder_setDimensions(dd, f->screenWidth, f->screenHeight, 72, 0, 3, nullptr, 0);
}

} // namespace

void Image_Gif_clipFrameToScreen(int32_t screenWidth, int32_t screenHeight, int32_t x, int32_t y, int32_t *width,
                                 int32_t *height) {
  if (width != nullptr && (int64_t)x + *width > screenWidth) *width = x < screenWidth ? screenWidth - x : 0;
  if (height != nullptr && (int64_t)y + *height > screenHeight) *height = y < screenHeight ? screenHeight - y : 0;
}

int Image_Gif_initialise(Kelda_Context *) { return 0; }
void Image_Gif_finalise(Image_DecoderOps *) {}
int Image_Gif_formatInfo(void) { return Image_Format_Gif; }

int Image_Gif_recognise(int *score, Image_OptionFn, void *, const uint8_t *bytes, int count, uint32_t flags) {
  *score = 0;
  if ((flags & 4) != 0 && bytes != nullptr && count >= 6 && checkSignature(bytes)) *score = 100;
  return 0;
}

int Image_Gif_getDimensions(Kelda_Context *, void *, EStream *stream, Image_DecodeData *dd, Image_OptionFn,
                            void *) {
  Frame *f = (Frame *)Pal_Mem_calloc(1, sizeof *f);
  if (f == nullptr) return Error_OutOfMemory;
  bool found = false;
  int err = readToFirstFrame(stream, f, &found);
  if (err == 0 && (f->is89a || found)) err = declare(dd, f);
  Pal_Mem_free(f);
  return err;
}

int Image_Gif_convert(Kelda_Context *ctx, void *, void *, EStream *stream, Image_DecodeData *dd,
                      const Image_DecodeParams *params) {
  const Wasp_Pixel_ConvRgbx *conv = Wasp_Pixel_getConvRgbx(ctx, params->colourFormat);
  if (conv == nullptr) return Image_Gif_Err_NoConverter;
  size_t pixelSize = Pixel_getSize(params->colourFormat);
  if (pixelSize != 2 && pixelSize != 4) return Image_Gif_Err_NoConverter;
  Frame *f = (Frame *)Pal_Mem_calloc(1, sizeof *f);
  if (f == nullptr) return Error_OutOfMemory;
  Writer w = {};
  bool found = false;
  int err = readToFirstFrame(stream, f, &found);
  if (err == 0 && !found) err = f->is89a ? (int)Image_Error_NoBitmap : (int)Image_Gif_Err_BadBlock;
  if (err == 0 && (f->width == 0 || f->height == 0)) err = Image_Gif_Err_EmptyFrame;
  if (err == 0) err = declare(dd, f);
  if (err == 0)
    err = Image_Decoder_getBitmap(dd, &w.bitmap, params->colourFormat, &w.alpha, params->alphaFormat,
                                  f->transparent >= 0);
  if (err == 0 && (w.bitmap == nullptr || w.bitmap->width != f->screenWidth || w.bitmap->height != f->screenHeight))
    err = Image_Error_Reduced;
  if (err == 0 && w.alpha != nullptr) {
    // what the frame does not cover stays transparent
    for (int32_t y = 0; y < w.alpha->height; y++) clearBytes(Wasp_Bitmap_pixelAt(w.alpha, 0, y), (size_t)w.alpha->width);
  }
  if (err == 0) {
    w.dd = dd;
    w.f = f;
    w.conv = conv;
    w.visible = f->width;
    Image_Gif_clipFrameToScreen(f->screenWidth, f->screenHeight, f->left, f->top, &w.visible, nullptr);
    w.rgbx = (uint8_t *)Pal_Mem_malloc((size_t)f->width * 4 + 4);
    if (w.rgbx == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0) err = decodeLzw(stream, &w);
  bool opaque = f->transparent < 0 && f->left == 0 && f->top == 0 && f->width == f->screenWidth &&
                f->height == f->screenHeight;
  if (err == 0 && opaque) Image_Decoder_removeAlphaBitmap(dd);
  Pal_Mem_free(w.rgbx);
  Pal_Mem_free(f);
  return err;
}

Image_DecoderOps *Image_Gif_getDecoder(void) {
  Image_DecoderOps *ops = (Image_DecoderOps *)Pal_Mem_calloc(1, sizeof *ops);
  if (ops == nullptr) return nullptr;
  ops->initialise = Image_Gif_initialise;
  ops->finalise = Image_Gif_finalise;
  ops->recognise = Image_Gif_recognise;
  ops->getDimensions = Image_Gif_getDimensions;
  ops->convert = Image_Gif_convert;
  ops->formatInfo = Image_Gif_formatInfo;
  return ops;
}
