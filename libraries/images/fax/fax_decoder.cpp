#include "libraries/images/fax/fax_decoder.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/streams/bitbuffer.h"
#include "libraries/streams/estream.h"

namespace {

enum { kEndOfLine = 4095, kSideMax = 65535, kLookupBits = 13 };

// Run-length codes: the code as text and its run.
struct Code {
  const char *bits;
  int run;
};

const Code WhiteCodes[] = {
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

const Code BlackCodes[] = {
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
const Code SharedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560}, {"000000000001", kEndOfLine},
};

// Two-dimensional modes.
enum Mode { ModeEol, ModePass, ModeHorizontal, ModeV0, ModeVR1, ModeVR2, ModeVR3, ModeVL1, ModeVL2, ModeVL3, ModeExt };
struct ModeCode {
  uint16_t value;
  uint8_t length, mode;
};
// Most frequent first.
const ModeCode ModeCodes[] = {
    {0x1, 1, ModeV0},   {0x3, 3, ModeVR1},  {0x2, 3, ModeVL1},  {0x1, 3, ModeHorizontal},
    {0x1, 4, ModePass}, {0x3, 6, ModeVR2},  {0x2, 6, ModeVL2},  {0x3, 7, ModeVR3},
    {0x2, 7, ModeVL3},  {0x1, 7, ModeExt},  {0x1, 12, ModeEol},
};

// A lookup entry for 13 peeked bits: run << 4 | length; 0 no code.
void fillLookup(uint16_t *table, const Code *codes, size_t count) {
  for (size_t i = 0; i < count; i++) {
    int len = (int)strlen(codes[i].bits);
    uint32_t value = 0;
    for (int b = 0; b < len; b++) value = value << 1 | (uint32_t)(codes[i].bits[b] - '0');
    uint32_t first = value << (kLookupBits - len), n = 1u << (kLookupBits - len);
    for (uint32_t k = 0; k < n; k++) table[first + k] = (uint16_t)(codes[i].run << 4 | len);
  }
}

struct Fax {
  Image_DecodeData *dd;
  BitBuffer bb;
  int32_t pos; // bits consumed since the start
  int32_t width, height;
  uint8_t *cur, *ref; // 1 white, 0 black
  uint16_t *white, *black; // 8192 entries each
  // Output.
  Wasp_Bitmap *bitmap, *alpha;
  int pixelMode; // 2: 32-bit colour, 1: 16-bit colour, 0: image mask
  int32_t row;
  uint32_t value0, value1; // colour values (or alpha values of a mask) for 0 and 1 bytes
  uint32_t maskColour;
};

bool atEnd(const Fax *f) { return f->bb.end != -1 && f->pos >= f->bb.end; }

uint32_t peek(Fax *f, int n) {
  uint32_t v = BitBuffer_readBits(&f->bb, n);
  f->bb.available += n;
  f->bb.position -= n;
  return v;
}

void consume(Fax *f, int n) {
  BitBuffer_readBits(&f->bb, n);
  f->pos += n;
}

// One run-length code: its run, kEndOfLine for an end-of-line code or
// fill (left unread), -1 for bits that are no code.
int readCode(Fax *f, const uint16_t *table) {
  uint32_t bits = peek(f, kLookupBits);
  if (bits <= 1) return kEndOfLine;
  uint16_t e = table[bits];
  if (e == 0) return -1;
  int run = e >> 4;
  if (run == kEndOfLine) return kEndOfLine;
  consume(f, e & 15);
  return run;
}

// Consumes an end-of-line code, with any fill zeros before it, when one is
// next: 1, else 0 with nothing consumed.
int consumeEndOfLine(Fax *f) {
  uint32_t bits = peek(f, 12);
  if (bits == 1) {
    consume(f, 12);
    return 1;
  }
  if (bits != 0) return 0;
  // Fill: zeros up to the 1 that ends the code.
  consume(f, 12);
  while (!atEnd(f) && peek(f, 1) == 0) consume(f, 1);
  consume(f, 1);
  return 1;
}

void paint(uint8_t *line, int32_t from, int32_t to, int white) {
  if (to > from) memset(line + from, white ? 1 : 0, (size_t)(to - from));
}

// One run of one colour (make-up codes then a terminating code) from *a0.
void runLength(Fax *f, int32_t *a0, int *bad, int white) {
  for (;;) {
    int run = readCode(f, white ? f->white : f->black);
    if (run < 0 || run == kEndOfLine || *a0 + run > f->width) {
      *bad = 1;
      return;
    }
    paint(f->cur, *a0, *a0 + run, white);
    *a0 += run;
    if (run < 64) return;
  }
}

void line1d(Fax *f, int *bad) {
  int32_t a0 = 0;
  int white = 1;
  while (a0 < f->width && !*bad) {
    runLength(f, &a0, bad, white);
    white = !white;
  }
}

// b1: the first changing element on the reference line right of a0 whose
// colour is opposite to the current one. At the start of the line a0 is an
// imaginary white element before the first.
int32_t findB1(const Fax *f, int32_t a0, int start, int white) {
  uint8_t opposite = white ? 0 : 1;
  int32_t b = start ? 0 : a0 + 1;
  if (start) {
    if (b < f->width && f->ref[0] == opposite) return 0;
    b = 1;
  }
  for (; b < f->width; b++)
    if (f->ref[b] == opposite && f->ref[b - 1] != opposite) return b;
  return f->width;
}

int32_t nextChange(const Fax *f, int32_t from) {
  if (from >= f->width) return f->width;
  uint8_t c = f->ref[from];
  int32_t b = from;
  while (b < f->width && f->ref[b] == c) b++;
  return b;
}

int line2d(Fax *f, int *bad) {
  int32_t a0 = 0;
  int white = 1, start = 1;
  while (a0 < f->width && !*bad) {
    uint32_t bits = peek(f, 12);
    if (bits == 0) return Image_Fax_Err_BadData;
    int mode = -1, len = 0;
    for (const ModeCode &c : ModeCodes) {
      if ((bits >> (12 - c.length)) == c.value) {
        mode = c.mode;
        len = c.length;
        break;
      }
    }
    if (mode < 0) return Image_Fax_Err_BadData;
    if (mode == ModeEol) {
      *bad = 1;
      break;
    }
    consume(f, len);
    switch (mode) {
    case ModeHorizontal:
      runLength(f, &a0, bad, white);
      if (!*bad) runLength(f, &a0, bad, !white);
      break;
    case ModeExt: {
      uint32_t kind = BitBuffer_readBits(&f->bb, 3);
      f->pos += 3;
      if (kind != 7) {
        *bad = 1;
        break;
      }
      // Uncompressed mode.
      for (;;) {
        int zeros = 0;
        while (zeros < 12 && peek(f, 1) == 0) {
          consume(f, 1);
          zeros++;
        }
        consume(f, 1); // the 1 that ends the group
        if (atEnd(f)) {
          *bad = 1;
          break;
        }
        if (zeros <= 5) {
          if (a0 + zeros > f->width) {
            *bad = 1;
            break;
          }
          paint(f->cur, a0, a0 + zeros, 1);
          a0 += zeros;
          if (zeros < 5) {
            if (a0 >= f->width) {
              *bad = 1;
              break;
            }
            f->cur[a0++] = 0;
          }
          continue;
        }
        int count = zeros - 6;
        if (count < 0 || a0 + count > f->width) {
          *bad = 1;
          break;
        }
        paint(f->cur, a0, a0 + count, 1);
        a0 += count;
        white = BitBuffer_readBits(&f->bb, 1) == 0;
        f->pos += 1;
        break;
      }
      break;
    }
    case ModePass: {
      int32_t b1 = findB1(f, a0, start, white);
      int32_t b2 = nextChange(f, b1);
      if (b2 > f->width) b2 = f->width;
      paint(f->cur, a0, b2, white);
      a0 = b2;
      break;
    }
    default: {
      static const int offsets[] = {0, 0, 0, 0, 1, 2, 3, -1, -2, -3};
      int32_t b1 = findB1(f, a0, start, white);
      int32_t a1 = b1 + offsets[mode];
      if (a1 > f->width || a1 < a0) {
        *bad = 1;
        break;
      }
      paint(f->cur, a0, a1, white);
      white = !white;
      a0 = a1;
      break;
    }
    }
    start = 0;
  }
  return 0;
}

// Writes the current line into the bitmap and swaps the line buffers.
int lineEnd(Fax *f) {
  uint8_t *c = Wasp_Bitmap_pixelAt(f->bitmap, 0, f->row);
  if (f->pixelMode == 2) {
    uint32_t *p = (uint32_t *)c;
    for (int32_t x = 0; x < f->width; x++) p[x] = f->cur[x] ? f->value1 : f->value0;
  } else if (f->pixelMode == 1) {
    uint16_t *p = (uint16_t *)c;
    for (int32_t x = 0; x < f->width; x++) p[x] = (uint16_t)(f->cur[x] ? f->value1 : f->value0);
  } else {
    int size = Pixel_getSize(f->bitmap->format);
    for (int32_t x = 0; x < f->width; x++) {
      if (size == 4)
        ((uint32_t *)c)[x] = f->maskColour;
      else if (size == 2)
        ((uint16_t *)c)[x] = (uint16_t)f->maskColour;
    }
    uint8_t *a = Wasp_Bitmap_pixelAt(f->alpha, 0, f->row);
    for (int32_t x = 0; x < f->width; x++) a[x] = (uint8_t)(f->cur[x] ? f->value1 : f->value0);
  }
  uint8_t *t = f->ref;
  f->ref = f->cur;
  f->cur = t;
  int err = Image_Decoder_moreDecoded(f->dd, 0, f->row, f->width, 1);
  f->row++;
  return err;
}

int decode(Kelda_Context *ctx, Fax *f, int k, int endOfLine, int byteAlign, int endOfBlock, int damagedAllowed,
           EStream *stream) {
  int err = BitBuffer_construct(&f->bb, stream);
  if (err != 0) return err;
  f->pos = f->bb.position;
  if (f->height == 0) return Image_Fax_Err_NoHeight;
  consumeEndOfLine(f);
  int damaged = 0, lastBad = 0;
  while (f->row < f->height) {
    err = Pal_Thread_testShutdown(ctx);
    if (err != 0) return err;
    int bad = 0;
    memset(f->cur, 1, (size_t)f->width);
    if (k == 0) {
      line1d(f, &bad);
    } else if (k < 0) {
      err = line2d(f, &bad);
    } else {
      int oneD = BitBuffer_readBits(&f->bb, 1) == 1;
      f->pos += 1;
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
      if (f->row == 0 || lastBad)
        memset(f->cur, 1, (size_t)f->width);
      else
        memcpy(f->cur, f->ref, (size_t)f->width);
      // Slide to the next end-of-line code; none before the data ends is
      // a failure.
      while (peek(f, 12) != 1) {
        if (atEnd(f)) return Image_Fax_Err_BadData;
        consume(f, 1);
      }
    }
    lastBad = bad;
    int eol = consumeEndOfLine(f);
    if (endOfLine && !eol) return Image_Fax_Err_BadData;
    int blockEnd = 0;
    if (endOfBlock && eol) {
      int more = 0;
      while (more < 5 && consumeEndOfLine(f)) more++;
      blockEnd = k < 0 ? more >= 1 : more >= 5;
    }
    if (byteAlign) {
      int skip = (8 - f->pos % 8) % 8;
      if (skip != 0) consume(f, skip);
    }
    err = lineEnd(f);
    if (err != 0) return err;
    if (blockEnd) break;
  }
  return 0;
}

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
    f.value0 = toFormat(0x000000, format);
    f.value1 = toFormat(0xFFFFFF, format);
    int type = -1;
    if (option != nullptr && option(od, Image_Fax_Key_DecodeColours, nullptr, &type) == 0 && type == 8) {
      uint32_t colours[2] = {0, 0};
      if (option(od, Image_Fax_Key_DecodeColours, colours, &type) == 0) {
        f.value0 = toFormat(colours[0], format);
        f.value1 = toFormat(colours[1], format);
        if (blackIs1) {
          uint32_t t = f.value0;
          f.value0 = f.value1;
          f.value1 = t;
        }
      }
    }
  }
  // Line buffers and the two code lookups in one block.
  size_t lookup = (size_t)1 << kLookupBits;
  uint8_t *block = (uint8_t *)Pal_Mem_malloc(2 * lookup * sizeof(uint16_t) + 2 * (size_t)width);
  if (block == nullptr) return Error_OutOfMemory;
  f.white = (uint16_t *)block;
  f.black = f.white + lookup;
  memset(block, 0, 2 * lookup * sizeof(uint16_t));
  fillLookup(f.white, WhiteCodes, sizeof WhiteCodes / sizeof *WhiteCodes);
  fillLookup(f.white, SharedCodes, sizeof SharedCodes / sizeof *SharedCodes);
  fillLookup(f.black, BlackCodes, sizeof BlackCodes / sizeof *BlackCodes);
  fillLookup(f.black, SharedCodes, sizeof SharedCodes / sizeof *SharedCodes);
  f.cur = block + 2 * lookup * sizeof(uint16_t);
  f.ref = f.cur + width;
  memset(f.ref, 1, (size_t)width);
  err = decode(ctx, &f, k, eol, align, eob, damaged, stream);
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
