#include "libraries/images/gif/gif_decoder.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/pixel_convert.h"
#include "libraries/streams/estream.h"

#include <cstring>

// The logical screen and the frame being read.
struct Image_Gif_Frame {
  int32_t screenWidth, screenHeight;
  bool is89a;
  int32_t left, top, width, height;
  bool interlaced;
  int32_t transparent; // -1 for none
  uint8_t palette[256 * 3]; // unused entries stay black
};

// Where the LZW decoder's rows go: the frame's bitmaps, with its row placer.
struct Image_Gif_Writer {
  Image_DecodeData *dd;
  const Image_Gif_Frame *f;
  Wasp_Bitmap *bitmap, *alpha;
  const Wasp_Pixel_ConvRgbx *conv;
  uint8_t *rgbx;     // one row of visible pixels
  uint8_t *scratch;  // the same row in device pixels (masked rows)
  int32_t visible;   // frame width cut at the screen's right edge
  int32_t line, pass; // rows written and interlace pass
  bool masked;       // transparent pixels keep what the frame was built on
  bool progress;     // report rows to the framework (the first frame)
  uint8_t rgbxPalette[256 * 4]; // the frame's colours as r8g8b8x8, set by the LZW decoder
};

namespace {

using Frame = Image_Gif_Frame;
using Writer = Image_Gif_Writer;

} // namespace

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


// A graphic control extension: what it says of the frame after it.
struct Control {
  int32_t delay; // hundredths of a second
  int32_t transparent;
  int disposal;
};

enum {
  State_None = 0,
  State_First = 1,
  State_Animating = 2,  // reading the blocks after a frame
  State_Pending = 3,    // a frame's descriptor is read, its slot not yet had
  State_Still = 4,
  State_Finished = 5,   // the loop limit is reached: the last frame stays
  State_OnDemand = 6    // low-memory animation: frames rendered from the frame table
};

// Where a frame of a low-memory animation ends, and how it is shown.
struct FrameRecord {
  uint32_t disposal;
  uint32_t delay; // hundredths of a second
  uint32_t end;   // stream position just after the frame's image data
};

// What one decode keeps between the detached worker's steps.
struct GifContext {
  EStream *s; // the stream of the latest step
  Frame f;
  uint8_t global[256 * 3];
  bool haveGlobal;
  int32_t start; // stream position of the first block after the global table
  int state;
  Control coming, previous;
  int32_t prevLeft, prevTop, prevWidth, prevHeight;
  Image_Frame *prevFrame; // the frame the next one is built on (held)
  Wasp_Bitmap *prevBitmap, *prevAlpha;
  int32_t prevFrameRect[4]; // its left, top, width and height
  int completed;          // passes over all frames
  int loopLimit;          // passes to play; 0 without limit
  int maxLoops;
  uint32_t time;          // ms at which the next frame is due
  // Low-memory animations: every frame of the file, and the one shown.
  FrameRecord *table;
  int tableCount, tableCapacity;
  int index;
};

const Control kNoControl = {0, -1, 0};

uint32_t delayMs(int32_t delay) { return (uint32_t)(delay < 10 ? 10 : delay) * 10; }

bool appIs(const uint8_t *b, int n, const char *id) {
  if (n < 11) return false;
  for (int k = 0; k < 11; k++)
    if (b[k] != (uint8_t)id[k]) return false;
  return true;
}

int readExtensionBody(EStream *s, GifContext *g, uint8_t label);

// Reads one extension after its '!': graphic control, looping, or skipped.
int readExtension(EStream *s, GifContext *g) {
  uint8_t label = 0;
  int err = getByte(s, &label);
  if (err != 0) return err;
  return readExtensionBody(s, g, label);
}

// The extension after its label.
int readExtensionBody(EStream *s, GifContext *g, uint8_t label) {
  int err = 0;
  if (label == 0xF9) {
    uint8_t n = 0;
    err = getByte(s, &n);
    if (err != 0) return err;
    uint8_t body[255] = {};
    err = getBlock(s, body, n);
    if (err != 0) return err;
    g->coming.transparent = (n >= 4 && (body[0] & 1)) ? body[3] : -1;
    g->coming.delay = n >= 3 ? le16(body + 1) : 0;
    g->coming.disposal = n >= 1 ? (body[0] >> 2) & 7 : 0;
  } else if (label == 0xFF) {
    uint8_t n = 0;
    err = getByte(s, &n);
    if (err != 0) return err;
    uint8_t body[255] = {};
    err = getBlock(s, body, n);
    if (err != 0 || n == 0) return err;
    if (appIs(body, n, "NETSCAPE2.0") || appIs(body, n, "ANIMEXTS1.0")) {
      for (;;) {
        err = getByte(s, &n);
        if (err != 0 || n == 0) return err;
        err = getBlock(s, body, n);
        if (err != 0) return err;
        if (n >= 3 && (body[0] & 7) == 1) {
          int count = le16(body + 1);
          g->loopLimit = count == 0 ? 0 : count + 1;
          if (g->maxLoops > 0 && (g->loopLimit == 0 || g->maxLoops < g->loopLimit)) g->loopLimit = g->maxLoops;
        }
      }
    }
  }
  return skipSubBlocks(s); // the rest of any extension
}

// Takes the 9 bytes d of an image descriptor into f (its rectangle and
// interlacing) and reads the frame's own colour table after them when the
// descriptor says it has one.
int takeDescriptor(EStream *s, Frame *f, const uint8_t d[9]) {
  f->left = le16(d);
  f->top = le16(d + 2);
  f->width = le16(d + 4);
  f->height = le16(d + 6);
  f->interlaced = (d[8] & 0x40) != 0;
  if (d[8] & 0x80) {
    clearBytes(f->palette, sizeof f->palette);
    return getBlock(s, f->palette, 3 << ((d[8] & 7) + 1));
  }
  return 0;
}

// Reads blocks up to the next image descriptor (its rectangle and colour
// table into g->f, the coming graphic control made its own). *found is false
// at the trailer, a stray byte or the end of the data, which end the image.
int nextDescriptor(EStream *s, GifContext *g, bool *found) {
  *found = false;
  Frame *f = &g->f;
  for (;;) {
    uint8_t intro = 0;
    int err = getByte(s, &intro);
    if (err == Image_Gif_Err_Truncated) return 0;
    if (err != 0) return err;
    if (intro == '!' || intro == 0xF9) {
      // A graphic control whose '!' is missing still counts.
      err = intro == '!' ? readExtension(s, g) : readExtensionBody(s, g, intro);
      if (err != 0) return err;
      continue;
    }
    if (intro != ',') return 0;
    uint8_t d[9];
    err = getBlock(s, d, 9);
    if (err != 0) return err;
    g->prevLeft = f->left;
    g->prevTop = f->top;
    g->prevWidth = f->width;
    g->prevHeight = f->height;
    err = takeDescriptor(s, f, d);
    if (err != 0) return err;
    if (!(d[8] & 0x80)) {
      if (!g->haveGlobal) return Image_Gif_Err_NoColourTable;
      for (size_t k = 0; k < sizeof f->palette; k++) f->palette[k] = g->global[k];
    }
    if (f->width == 0 || f->height == 0) return Image_Gif_Err_EmptyFrame;
    f->transparent = g->coming.transparent;
    *found = true;
    return 0;
  }
}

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
      err = takeDescriptor(s, f, d);
      if (err != 0) return err;
      if (!(d[8] & 0x80) && !haveGlobal) return Image_Gif_Err_NoColourTable;
      if (!f->is89a) {
        f->screenWidth = f->width;
        f->screenHeight = f->height;
      }
      *found = true;
      return 0;
    }
    if (intro != '!' && intro != 0xF9) return 0; // the trailer, or a stray byte that ends the image
    uint8_t label = intro; // a graphic control whose '!' is missing still counts
    if (intro == '!') {
      err = getByte(s, &label);
      if (err != 0) return err;
    }
    if (label == 0xF9) {
      uint8_t n = 0;
      err = getByte(s, &n);
      if (err != 0) return err;
      uint8_t body[255] = {};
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


// The interlace pass of the row the writer is at.
int passOf(const Writer *w) {
  static const int32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  int32_t n = w->line, h = w->f->height;
  for (int p = 0; p < 4; p++) {
    int32_t rows = h > start[p] ? (h - start[p] + step[p] - 1) / step[p] : 0;
    if (n < rows) return p;
    n -= rows;
  }
  return 3;
}

int placeRow(Writer *w, const uint8_t *indices, int32_t frameRow) {
  int32_t y = w->f->top + frameRow;
  const int32_t visible = w->visible;
  if (frameRow >= w->f->height || y >= w->f->screenHeight || visible <= 0) return 0;
  uint8_t *rgbx = w->rgbx;
  const uint8_t *colours = w->rgbxPalette;
  for (int32_t x = 0; x < visible; x++) memcpy(rgbx + 4 * x, colours + 4 * indices[x], 4);
  uint8_t *target = Wasp_Bitmap_pixelAt(w->bitmap, w->f->left, y);
  if (!w->masked) {
    Wasp_Pixel_convertBlockRgbx(w->conv, w->rgbx, 0, w->visible, 1, target, w->bitmap->stride);
    if (w->alpha != nullptr) {
      uint8_t *a = Wasp_Bitmap_pixelAt(w->alpha, w->f->left, y);
      const int32_t transparent = w->f->transparent;
      for (int32_t x = 0; x < visible; x++) a[x] = (int32_t)indices[x] == transparent ? 0 : 255;
    }
  } else {
    Wasp_Pixel_convertBlockRgbx(w->conv, w->rgbx, 0, w->visible, 1, w->scratch, (ptrdiff_t)w->visible * 4);
    size_t size = Pixel_getSize(w->bitmap->format);
    uint8_t *a = w->alpha != nullptr ? Wasp_Bitmap_pixelAt(w->alpha, w->f->left, y) : nullptr;
    for (int32_t x = 0; x < w->visible; x++) {
      if ((int32_t)indices[x] == w->f->transparent) continue;
      for (size_t k = 0; k < size; k++) target[x * size + k] = w->scratch[x * size + k];
      if (a != nullptr) a[x] = 255;
    }
  }
  int32_t rows = 1;
  if (w->progress && !w->masked && w->f->interlaced) {
    // A preview while the first frame arrives: an early pass's row also
    // fills the rows below it that later passes will write.
    static const int32_t repeat[4] = {8, 4, 2, 1};
    int32_t pass = passOf(w);
    rows = repeat[pass];
    if (rows > w->f->height - frameRow) rows = w->f->height - frameRow;
    if (rows > w->f->screenHeight - y) rows = w->f->screenHeight - y;
    size_t colourBytes = (size_t)w->visible * Pixel_getSize(w->bitmap->format);
    for (int32_t k = 1; k < rows; k++) {
      memcpy(Wasp_Bitmap_pixelAt(w->bitmap, w->f->left, y + k), target, colourBytes);
      if (w->alpha != nullptr)
        memcpy(Wasp_Bitmap_pixelAt(w->alpha, w->f->left, y + k), Wasp_Bitmap_pixelAt(w->alpha, w->f->left, y),
               (size_t)w->visible);
    }
  }
  return w->progress ? Image_Decoder_moreDecoded(w->dd, w->f->left, y, w->visible, rows) : 0;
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

// Places the row the decoder completed and moves on to the next.
int endRow(Writer *w, const uint8_t *row) {
  int err = placeRow(w, row, frameRowOf(w));
  w->line++;
  return err;
}

} // namespace

int Image_Gif_Lzw_decoder(EStream *s, Image_Gif_Writer *w) {
  uint8_t minSize = 0;
  int err = getByte(s, &minSize);
  if (err != 0) return err;
  if (minSize < 1 || minSize > 8) return Image_Gif_Err_CodeSize;
  if (minSize == 1) minSize = 2;
  int32_t width = w->f->width;
  size_t bytes = kMaxCodes * 2 * sizeof(uint16_t) + kMaxCodes + (kMaxCodes + 1) + (size_t)width + 1;
  uint8_t *work = (uint8_t *)Pal_Mem_malloc(bytes);
  if (work == nullptr) return Error_OutOfMemory;
  uint16_t *prefix = (uint16_t *)work;
  uint16_t *length = prefix + kMaxCodes; // characters in each code's string
  uint8_t *suffix = (uint8_t *)(length + kMaxCodes);
  uint8_t *stack = suffix + kMaxCodes;
  uint8_t *row = stack + kMaxCodes + 1;
  const int clearCode = 1 << minSize, endCode = clearCode + 1, firstFree = clearCode + 2;
  int size = minSize + 1, limit = 1 << size, nextFree = firstFree;
  int oldCode = -1;
  uint8_t firstChar = 0;
  int32_t fill = 0;
  CodeReader r = {s, 0, false, 0, 0};
  for (int i = 0; i < 256; i++) {
    const uint8_t *c = &w->f->palette[i * 3];
    w->rgbxPalette[4 * i] = c[0];
    w->rgbxPalette[4 * i + 1] = c[1];
    w->rgbxPalette[4 * i + 2] = c[2];
    w->rgbxPalette[4 * i + 3] = 0;
  }
  for (int i = 0; i < firstFree; i++) {
    prefix[i] = 0;
    suffix[i] = (uint8_t)(i < clearCode ? i : 0); // a clear or end code inside a chain reads as colour 0
    length[i] = 1;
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
    if (oldCode < 0) {
      // first code after a clear: must be a colour, else taken as colour 0
      int c = code < clearCode ? code : 0;
      oldCode = c;
      firstChar = (uint8_t)c;
      row[fill++] = (uint8_t)c;
      if (fill == width) {
        err = endRow(w, row);
        fill = 0;
        if (err != 0) break;
      }
      continue;
    }
    // The code's string is the chain of suffixes from it down to a colour,
    // read backwards; a code at or past the next free one (only the next
    // free one is valid; later ones decode the same way) is the previous
    // string and its first character. A code's prefix is always a lower code, so a
    // chain ends within length[in] steps.
    int in = code, extra = -1;
    if (code >= nextFree) {
      extra = firstChar;
      in = oldCode;
    }
    int32_t count = (int32_t)length[in] + (extra >= 0);
    if (fill + count <= width) {
      // The whole string fits the row: written in place from its end.
      uint8_t *p = row + fill + length[in] - 1;
      if (extra >= 0) p[1] = (uint8_t)extra;
      while (in >= firstFree) {
        *p-- = suffix[in];
        in = prefix[in];
      }
      *p = suffix[in];
      firstChar = suffix[in];
      fill += count;
    } else {
      int sp = 0;
      if (extra >= 0) stack[sp++] = (uint8_t)extra;
      while (in >= firstFree) {
        stack[sp++] = suffix[in];
        in = prefix[in];
      }
      stack[sp++] = suffix[in];
      firstChar = suffix[in];
      while (sp > 0) {
        row[fill++] = stack[--sp];
        if (fill == width) {
          err = endRow(w, row);
          fill = 0;
          if (err != 0) break;
        }
      }
      if (err != 0) break;
    }
    if (nextFree < kMaxCodes) {
      prefix[nextFree] = (uint16_t)oldCode;
      suffix[nextFree] = firstChar;
      length[nextFree] = (uint16_t)(length[oldCode] + 1);
      nextFree++;
      if (nextFree >= limit && size < kMaxBits) {
        size++;
        limit <<= 1;
      }
    }
    oldCode = code < nextFree ? code : 0;
    if (fill == width) {
      err = endRow(w, row);
      fill = 0;
      if (err != 0) break;
    }
  }
  Pal_Mem_free(work);
  return err;
}

namespace {

int declare(Image_DecodeData *dd, const Frame *f) {
  return Image_Decoder_setDimensions(dd, f->screenWidth, f->screenHeight, 72, 0, 3, nullptr, 0);
}

} // namespace

int Image_Gif_Stream_bufferAll(EStream *s) {
  int32_t position = 0;
  if (s->seek == nullptr || EStream_meta(s, EStream_Meta_Position, &position) != 0) return 0; // read as it comes
  for (;;) {
    s->cursor = s->end;
    if (EStream_fillBuffer(s, 0) <= 0) break;
  }
  int err = EStream_lastError(s);
  if (err != 0) return err;
  return EStream_seek(s, position);
}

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

int Image_Gif_initialiseContext(Kelda_Context *, Image_DecodeData *dd, uint32_t, void **contextWord) {
  *contextWord = nullptr;
  GifContext *g = (GifContext *)Pal_Mem_calloc(1, sizeof *g);
  if (g == nullptr) return Error_OutOfMemory;
  g->coming = g->previous = kNoControl;
  g->loopLimit = 1; // a file without a looping extension plays once
  g->maxLoops = Image_Decoder_getMaxAnimLoops(dd);
  *contextWord = g;
  return 0;
}

void Image_Gif_finaliseContext(Image_DecodeData *dd, void *contextWord) {
  GifContext *g = (GifContext *)contextWord;
  if (g == nullptr) return;
  Image_Decoder_doneFrame(dd, g->prevFrame);
  Pal_Mem_free(g->table);
  Pal_Mem_free(g);
}

namespace {

// Sets up a writer for the frame at hand into bitmap (and alpha).
int startWriter(Kelda_Context *ctx, GifContext *g, Image_DecodeData *dd, int colourFormat, Wasp_Bitmap *bitmap,
                Wasp_Bitmap *alpha, Writer *w) {
  *w = Writer{};
  const Wasp_Pixel_ConvRgbx *conv = Wasp_Pixel_getConvRgbx(ctx, colourFormat);
  if (conv == nullptr) return Image_Gif_Err_NoConverter;
  w->dd = dd;
  w->f = &g->f;
  w->bitmap = bitmap;
  w->alpha = alpha;
  w->conv = conv;
  w->visible = g->f.width;
  Image_Gif_clipFrameToScreen(g->f.screenWidth, g->f.screenHeight, g->f.left, g->f.top, &w->visible, nullptr);
  w->rgbx = (uint8_t *)Pal_Mem_malloc((size_t)g->f.width * 8 + 8);
  if (w->rgbx == nullptr) return Error_OutOfMemory;
  w->scratch = w->rgbx + (size_t)g->f.width * 4 + 4;
  return 0;
}

void clearAlpha(Wasp_Bitmap *alpha, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (alpha == nullptr) return;
  if (x < 0 || y < 0 || x >= alpha->width || y >= alpha->height) return;
  if (width > alpha->width - x) width = alpha->width - x;
  if (height > alpha->height - y) height = alpha->height - y;
  for (int32_t row = y; row < y + height; row++) clearBytes(Wasp_Bitmap_pixelAt(alpha, x, row), (size_t)width);
}

void copyPixels(const Wasp_Bitmap *from, Wasp_Bitmap *to) {
  if (from == nullptr || to == nullptr || from->format != to->format || from->width != to->width ||
      from->height != to->height)
    return;
  size_t bytes = (size_t)from->width * Pixel_getSize(from->format);
  for (int32_t y = 0; y < from->height; y++) {
    const uint8_t *a = Wasp_Bitmap_pixelAt(from, 0, y);
    uint8_t *b = Wasp_Bitmap_pixelAt(to, 0, y);
    for (size_t k = 0; k < bytes; k++) b[k] = a[k];
  }
}

// The frame at hand (at rect: left, top, width, height) is done: the next
// frame's time moves on and what it builds on is decided by the frame's
// disposal.
void frameDone(GifContext *g, Image_DecodeData *dd, Image_Frame *frame, Wasp_Bitmap *bitmap, Wasp_Bitmap *alpha,
               const int32_t rect[4]) {
  bool restored = false;
  if (frame != nullptr) {
    if (g->coming.disposal == 3) {
      Image_Decoder_doneFrame(dd, frame); // the next frame builds on the one before
      restored = g->prevFrame != nullptr;
    } else {
      Image_Decoder_doneFrame(dd, g->prevFrame);
      g->prevFrame = frame;
      g->prevBitmap = bitmap;
      g->prevAlpha = alpha;
      for (int k = 0; k < 4; k++) g->prevFrameRect[k] = rect[k];
    }
  }
  g->time += delayMs(g->coming.delay);
  if (restored) {
    // As if the frame had not been: the disposal of the frame built on, and
    // its rectangle (read back as the previous one at the next descriptor),
    // stay in force.
    g->f.left = g->prevFrameRect[0];
    g->f.top = g->prevFrameRect[1];
    g->f.width = g->prevFrameRect[2];
    g->f.height = g->prevFrameRect[3];
  } else {
    g->previous = g->coming;
  }
  g->coming = kNoControl;
}

int appendRecord(GifContext *g, const Control &c, uint32_t end) {
  if (g->tableCount == g->tableCapacity) {
    int capacity = g->tableCapacity == 0 ? 4 : g->tableCapacity * 2;
    FrameRecord *t = (FrameRecord *)Pal_Mem_realloc(g->table, (size_t)capacity * sizeof *t);
    if (t == nullptr) return Error_OutOfMemory;
    g->table = t;
    g->tableCapacity = capacity;
  }
  g->table[g->tableCount++] = {(uint32_t)c.disposal, (uint32_t)c.delay, end};
  return 0;
}

// The frame table of a low-memory animation: the first frame (drawn, its
// data ending at firstEnd, shown by first), then every later frame up to
// the trailer, skipped over from the second frame's descriptor on. The
// table stops before a frame that is damaged, as the animation would.
int recordFrames(EStream *s, GifContext *g, const Control &first, uint32_t firstEnd) {
  int err = appendRecord(g, first, firstEnd);
  for (bool found = true; err == 0 && found;) {
    uint8_t minSize = 0;
    int32_t end = 0;
    if (getByte(s, &minSize) != 0 || minSize < 1 || minSize > 8 || skipSubBlocks(s) != 0 ||
        EStream_meta(s, EStream_Meta_Position, &end) != 0)
      break;
    err = appendRecord(g, g->coming, (uint32_t)end);
    g->coming = kNoControl;
    if (err == 0 && nextDescriptor(s, g, &found) != 0) found = false;
  }
  return err;
}

// The first frame, decoded into the framework's bitmap with progress.
int firstFrame(Kelda_Context *ctx, EStream *s, GifContext *g, Image_DecodeData *dd,
               const Image_DecodeParams *params) {
  uint8_t b[13];
  int err = getBlock(s, b, 13);
  if (err != 0) return err == Image_Gif_Err_Truncated ? Image_Gif_Err_Signature : err;
  if (!checkSignature(b)) return Image_Gif_Err_Signature;
  Frame *f = &g->f;
  f->is89a = b[4] != '7';
  f->screenWidth = le16(b + 6);
  f->screenHeight = le16(b + 8);
  f->transparent = -1;
  g->haveGlobal = (b[10] & 0x80) != 0;
  int tableBytes = g->haveGlobal ? 3 << ((b[10] & 7) + 1) : 0;
  if (g->haveGlobal) {
    err = getBlock(s, g->global, tableBytes);
    if (err != 0) return err;
  }
  g->start = 13 + tableBytes;
  bool found = false;
  err = nextDescriptor(s, g, &found);
  if (err != 0) return err;
  if (!found) return f->is89a ? (int)Image_Error_NoBitmap : (int)Image_Gif_Err_BadBlock;
  if (!f->is89a) {
    f->screenWidth = f->width;
    f->screenHeight = f->height;
  }
  g->state = State_First;
  err = declare(dd, f);
  Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
  if (err == 0)
    err = Image_Decoder_getBitmap(dd, &bitmap, params->colourFormat, &alpha, params->alphaFormat, f->transparent >= 0);
  if (err == 0 && (bitmap == nullptr || bitmap->width != f->screenWidth || bitmap->height != f->screenHeight))
    err = Image_Error_Reduced;
  if (err != 0) return err;
  // What the frame does not cover stays transparent.
  clearAlpha(alpha, 0, 0, alpha == nullptr ? 0 : alpha->width, alpha == nullptr ? 0 : alpha->height);
  Writer w;
  err = startWriter(ctx, g, dd, params->colourFormat, bitmap, alpha, &w);
  w.progress = true;
  if (err == 0) err = Image_Gif_Lzw_decoder(s, &w);
  Pal_Mem_free(w.rgbx);
  if (err != 0) return err;
  // A low-memory animation replays its frames from their positions.
  bool lowMemory = (params->flags & Image_Flag_LowMemoryAnimation) != 0;
  int32_t firstEnd = 0;
  if (lowMemory && (s->seek == nullptr || EStream_meta(s, EStream_Meta_Position, &firstEnd) != 0))
    lowMemory = false;
  bool opaque = f->transparent < 0 && f->left == 0 && f->top == 0 && f->width == f->screenWidth &&
                f->height == f->screenHeight;
  // Later frames only for a picture decoded in the background.
  bool animate = (params->flags & 0x8) && !(params->flags & Image_Flag_Synchronous);
  if (animate) {
    Control first = g->coming;
    g->coming = kNoControl;
    err = nextDescriptor(s, g, &found);
    if (err != 0 || !found) found = false; // a damaged tail leaves the still picture
    err = 0;
    // Fetch the rest of the data now, before the frames are played.
    if (found && !(params->flags & Image_Flag_Priority) && Image_Gif_Stream_bufferAll(s) != 0) found = false;
    if (found && lowMemory) {
      err = recordFrames(s, g, first, (uint32_t)firstEnd);
      if (err != 0) return err;
      found = g->tableCount >= 2; // else a still of the first frame
    }
    if (found && lowMemory) {
      g->coming = g->previous = kNoControl;
      g->index = 0;
      g->completed = 0;
      g->time = delayMs(g->table[0].delay);
      err = Image_Decoder_initAnimation(dd, 1, params->colourFormat, params->alphaFormat, 3);
      Image_Frame *frame = nullptr;
      if (err == 0) err = Image_Decoder_newFrame(dd, &frame, nullptr, nullptr);
      if (err == 0) err = Image_Decoder_publishFrame(dd, frame, 0, 0);
      Image_Decoder_doneFrame(dd, frame); // shown; nothing is built on it
      if (err != 0) return err;
      g->state = State_OnDemand;
      Image_Decoder_detach(dd);
      return 0;
    }
    if (found) {
      Control second = g->coming;
      err = Image_Decoder_initAnimation(dd, 1, params->colourFormat, params->alphaFormat, 3);
      Image_Frame *frame = nullptr;
      Wasp_Bitmap *frameBitmap = nullptr, *frameAlpha = nullptr;
      if (err == 0) err = Image_Decoder_newFrame(dd, &frame, &frameBitmap, &frameAlpha);
      if (err == 0) err = Image_Decoder_publishFrame(dd, frame, 0, 0);
      if (err != 0) {
        Image_Decoder_doneFrame(dd, frame);
        return err;
      }
      g->coming = first;
      const int32_t firstRect[4] = {g->prevLeft, g->prevTop, g->prevWidth, g->prevHeight};
      frameDone(g, dd, frame, frameBitmap, frameAlpha, firstRect);
      g->coming = second;
      g->state = State_Pending;
      Image_Decoder_detach(dd);
      return 0;
    }
  }
  if (opaque) Image_Decoder_removeAlphaBitmap(dd);
  g->state = State_Still;
  return 0;
}

// Writes the frame whose descriptor was read into bitmap and alpha: over
// the composite they hold, after the previous frame's disposal, or (not
// over) onto a clear alpha plane.
int writeFrame(Kelda_Context *ctx, EStream *s, GifContext *g, Image_DecodeData *dd,
               const Image_DecodeParams *params, Wasp_Bitmap *bitmap, Wasp_Bitmap *alpha, bool over) {
  if (!over)
    clearAlpha(alpha, 0, 0, alpha == nullptr ? 0 : alpha->width, alpha == nullptr ? 0 : alpha->height);
  else if (g->previous.disposal == 2)
    clearAlpha(alpha, g->prevLeft, g->prevTop, g->prevWidth, g->prevHeight);
  Writer w;
  int err = startWriter(ctx, g, dd, params->colourFormat, bitmap, alpha, &w);
  w.masked = g->f.transparent >= 0 && over;
  if (err == 0) err = Image_Gif_Lzw_decoder(s, &w);
  Pal_Mem_free(w.rgbx);
  return err;
}

// Draws the frame whose descriptor was read into a new frame of the ring,
// over a copy of the composite it builds on. The frame is held on success.
int drawFrame(Kelda_Context *ctx, EStream *s, GifContext *g, Image_DecodeData *dd, const Image_DecodeParams *params,
              Image_Frame **frame, Wasp_Bitmap **bitmap, Wasp_Bitmap **alpha) {
  int err = Image_Decoder_newFrame(dd, frame, bitmap, alpha);
  if (err != 0) return err;
  if (*bitmap == nullptr) {
    Image_Decoder_doneFrame(dd, *frame);
    return Error_MissingArgument;
  }
  if (g->prevFrame != nullptr) {
    copyPixels(g->prevBitmap, *bitmap);
    copyPixels(g->prevAlpha, *alpha);
  }
  err = writeFrame(ctx, s, g, dd, params, *bitmap, *alpha, g->prevFrame != nullptr);
  if (err != 0) Image_Decoder_doneFrame(dd, *frame);
  return err;
}

// Renders the current frame of a low-memory animation into one frame: the
// frames before it are written again in place from their positions in the
// stream, each after the disposal of the one before; frames disposed of by
// restoring what was under them leave nothing behind and are skipped. The
// frame is published and given back.
int replay(Kelda_Context *ctx, EStream *s, GifContext *g, Image_DecodeData *dd, const Image_DecodeParams *params) {
  if (g->index < 0 || g->index >= g->tableCount) return 0;
  g->coming = g->previous = kNoControl;
  g->f.left = g->f.top = g->f.width = g->f.height = 0;
  Image_Frame *frame = nullptr;
  Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
  int err = Image_Decoder_newFrame(dd, &frame, &bitmap, &alpha);
  if (err == 0 && bitmap == nullptr) err = Error_MissingArgument;
  bool over = false;
  for (int k = 0; k <= g->index && err == 0; k++) {
    if (g->table[k].disposal == 3 && k != g->index) continue;
    err = EStream_seek(s, k == 0 ? g->start : (int32_t)g->table[k - 1].end);
    bool found = false;
    if (err == 0) err = nextDescriptor(s, g, &found);
    if (err == 0 && !found) err = Image_Gif_Err_Truncated;
    if (err == 0) err = writeFrame(ctx, s, g, dd, params, bitmap, alpha, over);
    over = true;
    g->previous = g->coming;
    g->coming = kNoControl;
  }
  if (err == 0) err = Image_Decoder_publishFrame(dd, frame, g->time - delayMs(g->table[g->index].delay), g->completed);
  Image_Decoder_doneFrame(dd, frame);
  return err;
}

// One step on the detached worker: reads up to the next frame and draws it
// into a frame of the ring. 0x1C14 when a frame was published (and every
// call once the loop limit is reached), 0x1C07 / 0x1C08 when the ring asks
// to come back, 0 at the end of a damaged file.
int animationStep(Kelda_Context *ctx, EStream *s, GifContext *g, Image_DecodeData *dd,
                  const Image_DecodeParams *params) {
  for (;;) {
    if (g->state == State_Finished) return Image_Anim_FrameReady;
    if (g->state == State_Animating) {
      bool found = false;
      int err = nextDescriptor(s, g, &found);
      if (err != 0) return err == Image_Gif_Err_Truncated ? 0 : err;
      if (!found) {
        // One pass over the frames is complete.
        g->completed++;
        // A stream that cannot go back plays once: its last frame stays.
        if ((g->loopLimit != 0 && g->completed >= g->loopLimit) || s->seek == nullptr) {
          g->state = State_Finished;
          continue;
        }
        err = EStream_seek(s, g->start);
        if (err != 0) return err;
        Image_Decoder_doneFrame(dd, g->prevFrame);
        g->prevFrame = nullptr;
        g->prevBitmap = g->prevAlpha = nullptr;
        g->previous = g->coming = kNoControl;
        g->f.left = g->f.top = g->f.width = g->f.height = 0;
        continue;
      }
      g->state = State_Pending;
    }
    Image_Frame *frame = nullptr;
    Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
    int err = drawFrame(ctx, s, g, dd, params, &frame, &bitmap, &alpha);
    if (err == Image_Anim_NothingToDo || err == Image_Anim_MoreToDo || err == Error_Shutdown) return err;
    // A damaged later frame ends the animation on the frames shown so far.
    if (err != 0) return err == Image_Gif_Err_Truncated || err == Image_Gif_Err_CodeSize ? 0 : err;
    err = Image_Decoder_publishFrame(dd, frame, g->time, g->completed);
    const int32_t rect[4] = {g->f.left, g->f.top, g->f.width, g->f.height};
    frameDone(g, dd, frame, bitmap, alpha, rect);
    g->state = State_Animating;
    return err != 0 ? err : Image_Anim_FrameReady;
  }
}

} // namespace

int Image_Gif_convert(Kelda_Context *ctx, void *contextWord, void *, EStream *stream, Image_DecodeData *dd,
                      const Image_DecodeParams *params) {
  const Wasp_Pixel_ConvRgbx *conv = Wasp_Pixel_getConvRgbx(ctx, params->colourFormat);
  if (conv == nullptr) return Image_Gif_Err_NoConverter;
  size_t pixelSize = Pixel_getSize(params->colourFormat);
  if (pixelSize != 2 && pixelSize != 4) return Image_Gif_Err_NoConverter;
  GifContext *g = (GifContext *)contextWord;
  if (g == nullptr) return Error_MissingArgument;
  g->s = stream;
  if (g->state == State_None) return firstFrame(ctx, stream, g, dd, params);
  if (g->state == State_Still) return 0;
  if (g->state == State_OnDemand) {
    const uint32_t onDemand = (uint32_t)Image_Flag_LowMemoryAnimation | (uint32_t)Image_Status_Detached;
    return (params->flags & onDemand) == onDemand ? replay(ctx, stream, g, dd, params) : 0;
  }
  return animationStep(ctx, stream, g, dd, params);
}

int Image_Gif_frameAlarm(Image_DecodeData *, void *contextWord, int advance, uint32_t *timeMs, int *loop) {
  GifContext *g = (GifContext *)contextWord;
  if (g == nullptr || g->state != State_OnDemand || g->tableCount == 0) return 0;
  if (advance) {
    int next = g->index + 1;
    if (next >= g->tableCount) {
      // A pass over the frames is complete: the last frame stays once the
      // passes asked for are played.
      if (g->loopLimit != 0 && g->completed + 1 >= g->loopLimit) return 0;
      g->completed++;
      next = 0;
    }
    g->index = next;
    g->time += delayMs((int32_t)g->table[next].delay);
  }
  *timeMs = g->time;
  if (loop != nullptr) *loop = g->completed;
  return 1;
}

int Image_Gif_animCtrl(Kelda_Context *, void *contextWord, Image_DecodeData *dd, int command) {
  GifContext *g = (GifContext *)contextWord;
  if (g == nullptr || g->s == nullptr || !(command & Image_AnimCommand_Rewind)) return 0;
  // Over a stream that cannot go back there is nothing to start again from:
  // the frames shown stay as they are.
  if (g->s->seek == nullptr) return 0;
  if (g->state == State_OnDemand) {
    // Low memory: the first frame is rendered again when claimed.
    if (g->tableCount == 0) return 0;
    g->index = 0;
    g->completed = 0;
    g->time = delayMs((int32_t)g->table[0].delay);
    return 0;
  }
  // Stopped: start again from the first frame at clock 0.
  g->completed = 0;
  g->state = State_Animating;
  g->time = 0;
  Image_Decoder_flushFrames(dd);
  Image_Decoder_doneFrame(dd, g->prevFrame);
  g->prevFrame = nullptr;
  g->prevBitmap = g->prevAlpha = nullptr;
  g->previous = g->coming = kNoControl;
  g->f.left = g->f.top = g->f.width = g->f.height = 0;
  return EStream_seek(g->s, g->start);
}

Image_DecoderOps *Image_Gif_getDecoder(void) {
  Image_DecoderOps *ops = (Image_DecoderOps *)Pal_Mem_calloc(1, sizeof *ops);
  if (ops == nullptr) return nullptr;
  ops->initialise = Image_Gif_initialise;
  ops->finalise = Image_Gif_finalise;
  ops->recognise = Image_Gif_recognise;
  ops->getDimensions = Image_Gif_getDimensions;
  ops->convert = Image_Gif_convert;
  ops->initialiseContext = Image_Gif_initialiseContext;
  ops->finaliseContext = Image_Gif_finaliseContext;
  ops->animCtrl = Image_Gif_animCtrl;
  ops->frameAlarm = Image_Gif_frameAlarm;
  ops->formatInfo = Image_Gif_formatInfo;
  return ops;
}
