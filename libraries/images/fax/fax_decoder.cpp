#include "libraries/images/fax/fax_decoder.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/streams/estream.h"

// A most-significant-bit-first reader over the stream, 64 bits ahead.
// Past the end of the data it reads 1-bits.
struct Image_Fax_Bits {
  EStream *stream;
  uint64_t acc; // unread bits, left-aligned
  int n;        // how many of acc's bits are valid
  int32_t pos;  // bits consumed since the start of the stream
  int32_t end;  // bit position of the end once met, else -1
};

// A coded row as its changing elements: the columns where the colour
// changes, the first to black, then alternately, starting from an
// imaginary white column before the first. Three copies of the width close
// the list, so that lookups past its end read the width.
struct Image_Fax_Line {
  int32_t *change;
  int32_t count;
};

// The line context of the decoding loop: the rows being read and written.
struct Image_Fax_LineContext {
  Image_DecodeData *dd;
  Image_Fax_Bits bits;
  int32_t width, height;
  Image_Fax_Line cur, ref;
  // Output.
  Wasp_Bitmap *bitmap, *alpha;
  int pixelMode; // 2: 32-bit colour, 1: 16-bit colour, 0: image mask
  int32_t row;
  uint32_t value0, value1; // colour values (or alpha values of a mask) for black and white
  uint32_t maskColour;
  // 1 when white is what the new bitmap was filled with: white runs are
  // then left as they are.
  int whiteIsBackground;
};

namespace {

using Bits = Image_Fax_Bits;
using Line = Image_Fax_Line;
using Fax = Image_Fax_LineContext;

} // namespace

namespace {

enum { kEndOfLine = 4095, kSideMax = 65535, kLookupBits = 13 };

// Run-length codes: the code as text and its run.
struct Code {
  const char *bits;
  int run;
};

constexpr Code WhiteCodes[] = {
    {"00110101", 0},      {"000111", 1},        {"0111", 2},          {"1000", 3},          {"1011", 4},
    {"1100", 5},          {"1110", 6},          {"1111", 7},          {"10011", 8},         {"10100", 9},
    {"00111", 10},        {"01000", 11},        {"001000", 12},       {"000011", 13},       {"110100", 14},
    {"110101", 15},       {"101010", 16},       {"101011", 17},       {"0100111", 18},      {"0001100", 19},
    {"0001000", 20},      {"0010111", 21},      {"0000011", 22},      {"0000100", 23},      {"0101000", 24},
    {"0101011", 25},      {"0010011", 26},      {"0100100", 27},      {"0011000", 28},      {"00000010", 29},
    {"00000011", 30},     {"00011010", 31},     {"00011011", 32},     {"00010010", 33},     {"00010011", 34},
    {"00010100", 35},     {"00010101", 36},     {"00010110", 37},     {"00010111", 38},     {"00101000", 39},
    {"00101001", 40},     {"00101010", 41},     {"00101011", 42},     {"00101100", 43},     {"00101101", 44},
    {"00000100", 45},     {"00000101", 46},     {"00001010", 47},     {"00001011", 48},     {"01010010", 49},
    {"01010011", 50},     {"01010100", 51},     {"01010101", 52},     {"00100100", 53},     {"00100101", 54},
    {"01011000", 55},     {"01011001", 56},     {"01011010", 57},     {"01011011", 58},     {"01001010", 59},
    {"01001011", 60},     {"00110010", 61},     {"00110011", 62},     {"00110100", 63},     {"11011", 64},
    {"10010", 128},       {"010111", 192},      {"0110111", 256},     {"00110110", 320},    {"00110111", 384},
    {"01100100", 448},    {"01100101", 512},    {"01101000", 576},    {"01100111", 640},    {"011001100", 704},
    {"011001101", 768},   {"011010010", 832},   {"011010011", 896},   {"011010100", 960},   {"011010101", 1024},
    {"011010110", 1088},  {"011010111", 1152},  {"011011000", 1216},  {"011011001", 1280},  {"011011010", 1344},
    {"011011011", 1408},  {"010011000", 1472},  {"010011001", 1536},  {"010011010", 1600},  {"011000", 1664},
    {"010011011", 1728},
};

constexpr Code BlackCodes[] = {
    {"0000110111", 0},      {"010", 1},             {"11", 2},              {"10", 3},
    {"011", 4},             {"0011", 5},            {"0010", 6},            {"00011", 7},
    {"000101", 8},          {"000100", 9},          {"0000100", 10},        {"0000101", 11},
    {"0000111", 12},        {"00000100", 13},       {"00000111", 14},       {"000011000", 15},
    {"0000010111", 16},     {"0000011000", 17},     {"0000001000", 18},     {"00001100111", 19},
    {"00001101000", 20},    {"00001101100", 21},    {"00000110111", 22},    {"00000101000", 23},
    {"00000010111", 24},    {"00000011000", 25},    {"000011001010", 26},   {"000011001011", 27},
    {"000011001100", 28},   {"000011001101", 29},   {"000001101000", 30},   {"000001101001", 31},
    {"000001101010", 32},   {"000001101011", 33},   {"000011010010", 34},   {"000011010011", 35},
    {"000011010100", 36},   {"000011010101", 37},   {"000011010110", 38},   {"000011010111", 39},
    {"000001101100", 40},   {"000001101101", 41},   {"000011011010", 42},   {"000011011011", 43},
    {"000001010100", 44},   {"000001010101", 45},   {"000001010110", 46},   {"000001010111", 47},
    {"000001100100", 48},   {"000001100101", 49},   {"000001010010", 50},   {"000001010011", 51},
    {"000000100100", 52},   {"000000110111", 53},   {"000000111000", 54},   {"000000100111", 55},
    {"000000101000", 56},   {"000001011000", 57},   {"000001011001", 58},   {"000000101011", 59},
    {"000000101100", 60},   {"000001011010", 61},   {"000001100110", 62},   {"000001100111", 63},
    {"0000001111", 64},     {"000011001000", 128},  {"000011001001", 192},  {"000001011011", 256},
    {"000000110011", 320},  {"000000110100", 384},  {"000000110101", 448},  {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// Make-up codes longer than 1728, the same for both colours, and the
// end-of-line code.
constexpr Code SharedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560}, {"000000000001", kEndOfLine},
};

// Two-dimensional modes.
enum Mode : uint8_t { ModeNone, ModeEol, ModePass, ModeHorizontal, ModeV0, ModeVR1, ModeVR2, ModeVR3, ModeVL1, ModeVL2, ModeVL3, ModeExt };
struct ModeCode {
  uint16_t value;
  uint8_t length, mode;
};
constexpr ModeCode ModeCodes[] = {
    {0x1, 1, ModeV0},   {0x3, 3, ModeVR1},  {0x2, 3, ModeVL1},  {0x1, 3, ModeHorizontal},
    {0x1, 4, ModePass}, {0x3, 6, ModeVR2},  {0x2, 6, ModeVL2},  {0x3, 7, ModeVR3},
    {0x2, 7, ModeVL3},  {0x1, 7, ModeExt},
};

// The code tables, made when the program is compiled.
// Run-length lookup for 13 peeked bits: run << 4 | length; 0 no code.
struct RunTable {
  uint16_t entry[1 << kLookupBits];
};
constexpr void fillLookup(RunTable &t, const Code *codes, size_t count) {
  for (size_t i = 0; i < count; i++) {
    int len = 0;
    uint32_t value = 0;
    for (const char *b = codes[i].bits; *b != '\0'; b++, len++) value = value << 1 | (uint32_t)(*b - '0');
    uint32_t first = value << (kLookupBits - len), n = 1u << (kLookupBits - len);
    for (uint32_t k = 0; k < n; k++) t.entry[first + k] = (uint16_t)(codes[i].run << 4 | len);
  }
}
constexpr RunTable makeRunTable(bool white) {
  RunTable t = {};
  if (white)
    fillLookup(t, WhiteCodes, sizeof WhiteCodes / sizeof *WhiteCodes);
  else
    fillLookup(t, BlackCodes, sizeof BlackCodes / sizeof *BlackCodes);
  fillLookup(t, SharedCodes, sizeof SharedCodes / sizeof *SharedCodes);
  return t;
}
constexpr RunTable WhiteTable = makeRunTable(true), BlackTable = makeRunTable(false);

// Mode lookup for 7 peeked bits: mode << 4 | length; ModeNone when the 7
// bits are zeros (an end-of-line code or bad data, told apart on 12 bits).
struct ModeTable {
  uint8_t entry[128];
};
constexpr ModeTable makeModeTable() {
  ModeTable t = {};
  for (const ModeCode &c : ModeCodes) {
    uint32_t first = (uint32_t)c.value << (7 - c.length), n = 1u << (7 - c.length);
    for (uint32_t k = 0; k < n; k++) t.entry[first + k] = (uint8_t)(c.mode << 4 | c.length);
  }
  return t;
}
constexpr ModeTable ModeLookup = makeModeTable();


inline void refill(Bits *b) {
  while (b->n <= 56) {
    int c = EStream_getByte(b->stream);
    if (c < 0) {
      if (b->end == -1) b->end = b->pos + b->n;
      c = 0xFF;
    }
    b->acc |= (uint64_t)c << (56 - b->n);
    b->n += 8;
  }
}

// The next k bits (1..32), left unread.
inline uint32_t peek(Bits *b, int k) {
  if (b->n < k) refill(b);
  return (uint32_t)(b->acc >> (64 - k));
}

inline void consume(Bits *b, int k) {
  if (b->n < k) refill(b);
  b->acc <<= k;
  b->n -= k;
  b->pos += k;
}

inline uint32_t take(Bits *b, int k) {
  uint32_t v = peek(b, k);
  consume(b, k);
  return v;
}


// The row being decoded, kept in locals by the row decoders: the bit
// reader, and the row painted up to `end` with its last run white or not.
struct Row {
  Bits bits;
  int32_t *change;
  int32_t count;
  int32_t end;
  int white;
  int32_t width;
};


bool atEnd(const Bits &b) { return b.end != -1 && b.pos >= b.end; }

// A white row, not yet painted.
Row startRow(Fax *f) { return Row{f->bits, f->cur.change, 0, 0, 1, f->width}; }

// Paints the row from where it stands up to column to in one colour.
inline void paint(Row &r, int32_t to, int white) {
  if (to <= r.end) return;
  if (white != r.white) {
    r.change[r.count++] = r.end;
    r.white = white;
  }
  r.end = to;
}

// Ends the row (the part not painted is white): the reader goes back, the
// row's count is kept.
void endRow(Fax *f, Row &r) {
  paint(r, r.width, 1);
  f->bits = r.bits;
  f->cur.count = r.count;
}

// One run-length code: its run, kEndOfLine for an end-of-line code or
// fill (left unread), -1 for bits that are no code.
inline int readCode(Row &r, const RunTable &table) {
  uint32_t bits = peek(&r.bits, kLookupBits);
  if (bits <= 1) return kEndOfLine;
  uint16_t e = table.entry[bits];
  if (e == 0) return -1;
  int run = e >> 4;
  if (run == kEndOfLine) return kEndOfLine;
  consume(&r.bits, e & 15);
  return run;
}

// Consumes an end-of-line code, with any fill zeros before it, when one is
// next: 1, else 0 with nothing consumed.
int consumeEndOfLine(Bits *b) {
  uint32_t bits = peek(b, 12);
  if (bits == 1) {
    consume(b, 12);
    return 1;
  }
  if (bits != 0) return 0;
  // Fill: zeros up to the 1 that ends the code.
  consume(b, 12);
  while (!atEnd(*b) && peek(b, 1) == 0) consume(b, 1);
  consume(b, 1);
  return 1;
}

// One run of one colour (make-up codes then a terminating code) from *a0.
inline void runLength(Row &r, int32_t *a0, int *bad, int white) {
  const RunTable &table = white ? WhiteTable : BlackTable;
  for (;;) {
    int run = readCode(r, table);
    if (run < 0 || run == kEndOfLine || *a0 + run > r.width) {
      *bad = 1;
      return;
    }
    *a0 += run;
    paint(r, *a0, white);
    if (run < 64) return;
  }
}

void line1d(Fax *f, int *bad) {
  Row r = startRow(f);
  int32_t a0 = 0;
  int white = 1;
  while (a0 < r.width && !*bad) {
    runLength(r, &a0, bad, white);
    white = !white;
  }
  endRow(f, r);
}

// The body of line2d on the row in locals.
int codes2d(Row &r, const int32_t *ref, int *bad) {
  int32_t a0 = 0;
  int white = 1, start = 1;
  // The first changing element of the reference row right of a0 (of
  // either colour); a0 only moves right, so neither does this.
  int32_t j = 0;
  while (a0 < r.width && !*bad) {
    uint32_t entry = ModeLookup.entry[peek(&r.bits, 7)];
    int mode = (int)(entry >> 4), len = (int)(entry & 15);
    if (mode == ModeNone) {
      if (peek(&r.bits, 12) != 1) return Image_Fax_Err_BadData;
      *bad = 1; // an end-of-line code inside a row
      break;
    }
    consume(&r.bits, len);
    // b1: the first changing element right of a0 whose colour is opposite
    // to the current one (changes to black have even indices); b2 the one
    // after it. At the start of the row a0 stands before the first column.
    int32_t limit = start ? -1 : a0;
    while (ref[j] <= limit) j++;
    int32_t i = j + ((j & 1) != (white ? 0 : 1));
    int32_t b1 = ref[i];
    start = 0;
    if (mode >= ModeV0 && mode <= ModeVL3) {
      static const int offsets[] = {0, 0, 0, 0, 0, 1, 2, 3, -1, -2, -3};
      int32_t a1 = b1 + offsets[mode];
      if (a1 > r.width || a1 < a0) {
        *bad = 1;
        break;
      }
      paint(r, a1, white);
      white = !white;
      a0 = a1;
      continue;
    }
    switch (mode) {
    case ModeHorizontal:
      runLength(r, &a0, bad, white);
      if (!*bad) runLength(r, &a0, bad, !white);
      break;
    case ModePass: {
      int32_t b2 = ref[i + 1];
      if (b2 > r.width) b2 = r.width;
      paint(r, b2, white);
      a0 = b2;
      break;
    }
    default: { // ModeExt
      uint32_t kind = take(&r.bits, 3);
      if (kind != 7) {
        *bad = 1;
        break;
      }
      // Uncompressed mode.
      for (;;) {
        int zeros = 0;
        while (zeros < 12 && peek(&r.bits, 1) == 0) {
          consume(&r.bits, 1);
          zeros++;
        }
        consume(&r.bits, 1); // the 1 that ends the group
        if (atEnd(r.bits)) {
          *bad = 1;
          break;
        }
        if (zeros <= 5) {
          if (a0 + zeros > r.width) {
            *bad = 1;
            break;
          }
          a0 += zeros;
          paint(r, a0, 1);
          if (zeros < 5) {
            if (a0 >= r.width) {
              *bad = 1;
              break;
            }
            paint(r, ++a0, 0);
          }
          continue;
        }
        int count = zeros - 6;
        if (count < 0 || a0 + count > r.width) {
          *bad = 1;
          break;
        }
        a0 += count;
        paint(r, a0, 1);
        white = take(&r.bits, 1) == 0;
        break;
      }
      break;
    }
    }
  }
  return 0;
}

int line2d(Fax *f, int *bad) {
  Row r = startRow(f);
  int err = codes2d(r, f->ref.change, bad);
  endRow(f, r);
  return err;
}

// Closes the current row's list.
void finishLine(Fax *f) {
  Line &c = f->cur;
  c.change[c.count] = c.change[c.count + 1] = c.change[c.count + 2] = f->width;
}

// Fills columns from..to of a row of 16- or 32-bit pixels; a value whose
// bytes are all alike (black and white mostly are) goes through memset.
inline void fillRun(uint16_t *p, int32_t from, int32_t to, uint16_t value) {
  if (to <= from) return;
  if ((value & 0xFF) == (value >> 8))
    memset(p + from, value & 0xFF, (size_t)(to - from) * 2);
  else
    for (int32_t x = from; x < to; x++) p[x] = value;
}
inline void fillRun(uint32_t *p, int32_t from, int32_t to, uint32_t value) {
  if (to <= from) return;
  if (value == (value & 0xFF) * 0x01010101u)
    memset(p + from, (int)(value & 0xFF), (size_t)(to - from) * 4);
  else
    for (int32_t x = from; x < to; x++) p[x] = value;
}

// Writes the current row into the bitmap, run by run, and makes it the
// reference row.
} // namespace

int Image_Fax_lineEnd(Image_Fax_LineContext *f) {
  uint8_t *c = Wasp_Bitmap_pixelAt(f->bitmap, 0, f->row);
  uint8_t *a = f->pixelMode == 0 ? Wasp_Bitmap_pixelAt(f->alpha, 0, f->row) : nullptr;
  if (f->pixelMode == 0) {
    int size = Pixel_getSize(f->bitmap->format);
    if (size == 4)
      fillRun((uint32_t *)c, 0, f->width, f->maskColour);
    else if (size == 2)
      fillRun((uint16_t *)c, 0, f->width, (uint16_t)f->maskColour);
  }
  // Run k ends at change k (the last at the width); even runs are white.
  const int32_t *change = f->cur.change;
  const int32_t n = f->cur.count;
  const int32_t first = f->whiteIsBackground ? 1 : 0, step = f->whiteIsBackground ? 2 : 1;
  for (int32_t k = first; k <= n; k += step) {
    int32_t from = k == 0 ? 0 : change[k - 1], to = k < n ? change[k] : f->width;
    uint32_t v = (k & 1) ? f->value0 : f->value1;
    if (f->pixelMode == 1)
      fillRun((uint16_t *)c, from, to, (uint16_t)v);
    else if (f->pixelMode == 2)
      fillRun((uint32_t *)c, from, to, v);
    else if (to > from)
      memset(a + from, (int)(uint8_t)v, (size_t)(to - from));
  }
  Line t = f->ref;
  f->ref = f->cur;
  f->cur = t;
  int err = Image_Decoder_moreDecoded(f->dd, 0, f->row, f->width, 1);
  f->row++;
  return err;
}

int Image_Fax_decode(Kelda_Context *ctx, int32_t width, int32_t height, int k, int endOfLine, int byteAlign,
                     int endOfBlock, int damagedAllowed, EStream *stream, Image_Fax_LineContext *f) {
  f->width = width;
  f->height = height;
  int32_t bytes = 0;
  int err = EStream_meta(stream, EStream_Meta_Position, &bytes);
  if (err != 0) return err;
  f->bits = Bits{stream, 0, 0, bytes * 8, -1};
  if (f->height == 0) return Image_Fax_Err_NoHeight;
  Bits *b = &f->bits;
  consumeEndOfLine(b);
  int damaged = 0, lastBad = 0;
  while (f->row < f->height) {
    err = Pal_Thread_testShutdown(ctx);
    if (err != 0) return err;
    int bad = 0;
    if (k == 0) {
      line1d(f, &bad);
    } else if (k < 0) {
      err = line2d(f, &bad);
    } else {
      int oneD = take(b, 1) == 1;
      if (oneD)
        line1d(f, &bad);
      else if (f->row == 0)
        return Image_Fax_Err_BadData;
      else
        err = line2d(f, &bad);
    }
    if (err != 0) return err;
    if (bad) {
      if (damagedAllowed == 0 || !endOfLine || k < 0 || ++damaged > damagedAllowed) return Image_Fax_Err_BadData;
      // A white row, or a copy of the row before.
      f->cur.count = 0;
      if (f->row != 0 && !lastBad) {
        f->cur.count = f->ref.count;
        memcpy(f->cur.change, f->ref.change, (size_t)f->ref.count * sizeof(int32_t));
      }
      // Slide to the next end-of-line code; none before the data ends is
      // a failure.
      while (peek(b, 12) != 1) {
        if (atEnd(*b)) return Image_Fax_Err_BadData;
        consume(b, 1);
      }
    }
    finishLine(f);
    lastBad = bad;
    int eol = consumeEndOfLine(b);
    if (endOfLine && !eol) return Image_Fax_Err_BadData;
    int blockEnd = 0;
    if (endOfBlock && eol) {
      int more = 0;
      while (more < 5 && consumeEndOfLine(b)) more++;
      blockEnd = k < 0 ? more >= 1 : more >= 5;
    }
    if (byteAlign) {
      int skip = (8 - b->pos % 8) % 8;
      if (skip != 0) consume(b, skip);
    }
    err = Image_Fax_lineEnd(f);
    if (err != 0) return err;
    if (blockEnd) break;
  }
  return 0;
}

namespace {

// An option's 32-bit value; def when absent.
int optionInt(Image_OptionFn option, void *data, int key, int32_t def, int32_t *out) {
  *out = def;
  if (option == nullptr) return 0;
  int type = -1;
  int err = option(data, key, nullptr, &type);
  if (err != 0 || type != 4) return err;
  int32_t v = 0;
  err = option(data, key, &v, &type);
  if (err == 0) *out = v;
  return err;
}

uint32_t toFormat(uint32_t rgb, int format) {
  uint32_t r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
  if (format == Pixel_Format_b5g6r5) return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
  if (format == Pixel_Format_r8g8b8x8) return r | g << 8 | b << 16;
  return rgb;
}

} // namespace

int Image_Fax_initialise(Kelda_Context *) { return 0; }
void Image_Fax_finalise(Image_DecoderOps *) {}
int Image_Fax_formatInfo(void) { return Image_Format_Fax; }

int Image_Fax_recognise(int *score, Image_OptionFn option, void *optionData, const uint8_t *, int, uint32_t flags) {
  *score = 0;
  if ((flags & 4) == 0 || option == nullptr) return 0;
  int type = -1;
  if (option(optionData, Image_Fax_Key_IsFax, nullptr, &type) == 0 && type >= 0) *score = 100;
  return 0;
}

int Image_Fax_getDimensions(Kelda_Context *, void *, EStream *, Image_DecodeData *dd, Image_OptionFn option,
                            void *optionData) {
  int32_t width, height;
  int err = optionInt(option, optionData, Image_Fax_Key_Width, 1728, &width);
  if (err == 0) err = optionInt(option, optionData, Image_Fax_Key_Height, 0, &height);
  if (err == 0) err = Image_Decoder_setDimensions(dd, width, height, 72, 0, 1, nullptr, 0);
  return err;
}

int Image_Fax_convert(Kelda_Context *ctx, void *, void *, EStream *stream, Image_DecodeData *dd,
                      const Image_DecodeParams *params) {
  Image_OptionFn option = params->option;
  void *od = params->optionData;
  int format = Pixel_bestFormat(params->colourFormat);
  int32_t k, eol, align, eob, blackIs1, damaged, width, height, mask;
  int err = optionInt(option, od, Image_Fax_Key_K, 0, &k);
  if (err == 0) err = optionInt(option, od, Image_Fax_Key_EndOfLine, 0, &eol);
  if (err == 0) err = optionInt(option, od, Image_Fax_Key_EncodedByteAlign, 0, &align);
  if (err == 0) err = optionInt(option, od, Image_Fax_Key_EndOfBlock, 1, &eob);
  if (err == 0) err = optionInt(option, od, Image_Fax_Key_BlackIs1, 0, &blackIs1);
  if (err == 0) err = optionInt(option, od, Image_Fax_Key_DamagedRowsBeforeError, 0, &damaged);
  if (err == 0) err = optionInt(option, od, Image_Fax_Key_Width, 1728, &width);
  if (err == 0) err = optionInt(option, od, Image_Fax_Key_Height, 0, &height);
  if (err == 0) err = optionInt(option, od, Image_Fax_Key_ImageMask, 0, &mask);
  if (err != 0) return err;
  if (height == 0) return Image_Fax_Err_NoHeight;
  // Sides outside 1..65535 are refused here.
  err = Image_Decoder_setDimensions(dd, width, height, 72, 0, 1, nullptr, 0);
  if (err != 0) return err;
  Fax f = {};
  f.dd = dd;
  f.width = width;
  f.height = height;
  err = Image_Decoder_getBitmap(dd, &f.bitmap, format, mask ? &f.alpha : nullptr, params->alphaFormat, 0);
  if (err == 0 && (f.bitmap == nullptr || f.bitmap->width != width || f.bitmap->height != height ||
                   (mask && f.alpha == nullptr)))
    err = Image_Error_Reduced;
  if (err != 0) return err;
  f.pixelMode = mask ? 0 : format == Pixel_Format_r8g8b8x8 ? 2 : format == Pixel_Format_b5g6r5 ? 1 : -1;
  if (f.pixelMode < 0) return Error_BadArgument;
  if (mask) {
    f.value0 = 255, f.value1 = 0;
    int type = -1;
    if (option != nullptr && option(od, Image_Fax_Key_Decode, nullptr, &type) == 0 && type >= 8 && type <= 11) {
      float d[3] = {0, 0, 0};
      if (option(od, Image_Fax_Key_Decode, d, &type) == 0) {
        f.value0 = (uint32_t)(int32_t)(255 * (d[1] < 0 ? 0 : d[1] > 1 ? 1 : d[1]));
        f.value1 = (uint32_t)(int32_t)(255 * (d[0] < 0 ? 0 : d[0] > 1 ? 1 : d[0]));
      }
    }
    int32_t colour = 0;
    err = optionInt(option, od, Image_Fax_Key_MaskColour, 0, &colour);
    if (err != 0) return err;
    f.maskColour = toFormat((uint32_t)colour, format);
    if (blackIs1) {
      uint32_t t = f.value0;
      f.value0 = f.value1;
      f.value1 = t;
    }
  } else {
    // Samples 0 and 1 take black and white, or the two colours the Decode
    // array gives. Black runs are samples 0, or 1 under BlackIs1: then the
    // two swap, with or without a Decode array.
    f.value0 = toFormat(0x000000, format);
    f.value1 = toFormat(0xFFFFFF, format);
    int type = -1;
    if (option != nullptr && option(od, Image_Fax_Key_DecodeColours, nullptr, &type) == 0 && type == 8) {
      uint32_t colours[2] = {0, 0};
      if (option(od, Image_Fax_Key_DecodeColours, colours, &type) == 0) {
        f.value0 = toFormat(colours[0], format);
        f.value1 = toFormat(colours[1], format);
      }
    }
    if (blackIs1) {
      uint32_t t = f.value0;
      f.value0 = f.value1;
      f.value1 = t;
    }
  }
  if (f.pixelMode == 1)
    f.whiteIsBackground = *(const uint16_t *)Wasp_Bitmap_pixelAt(f.bitmap, 0, 0) == (uint16_t)f.value1;
  else if (f.pixelMode == 2)
    f.whiteIsBackground = *(const uint32_t *)Wasp_Bitmap_pixelAt(f.bitmap, 0, 0) == f.value1;
  else
    f.whiteIsBackground = *Wasp_Bitmap_pixelAt(f.alpha, 0, 0) == (uint8_t)f.value1;
  // The two rows' lists of changing elements, in one block: at most one
  // change per column, and three closing entries.
  size_t entries = (size_t)width + 4;
  int32_t *block = (int32_t *)Pal_Mem_malloc(2 * entries * sizeof(int32_t));
  if (block == nullptr) return Error_OutOfMemory;
  f.cur.change = block;
  f.ref.change = block + entries;
  f.ref.count = 0; // the row before the first is white
  f.ref.change[0] = f.ref.change[1] = f.ref.change[2] = width;
  err = Image_Fax_decode(ctx, f.width, f.height, k, eol, align, eob, damaged, stream, &f);
  if (!mask) Image_Decoder_removeAlphaBitmap(dd);
  Pal_Mem_free(block);
  return err;
}

Image_DecoderOps *Image_Fax_getDecoder(void) {
  Image_DecoderOps *ops = (Image_DecoderOps *)Pal_Mem_calloc(1, sizeof *ops);
  if (ops == nullptr) return nullptr;
  ops->initialise = Image_Fax_initialise;
  ops->finalise = Image_Fax_finalise;
  ops->recognise = Image_Fax_recognise;
  ops->getDimensions = Image_Fax_getDimensions;
  ops->convert = Image_Fax_convert;
  ops->formatInfo = Image_Fax_formatInfo;
  return ops;
}
