/*
 * Decodes BMP files row by row into a bitmap that the decode data supplies. The conversion entry
 * point reads the headers, then the palette or the channel masks, publishes the size, obtains the
 * bitmap and skips ahead to the pixel data, so these steps must keep the order in which the bytes
 * lie in the stream. Uncompressed and bit-field rows then go through one loop with a widening
 * function chosen by bit count, and run-length data goes through a loop of its own. Both loops
 * fill the same intermediate row and hand it to one output step, which converts it, reports
 * progress and advances the shared row state. Errors are plain int codes with 0 for success, and
 * the first one stops the decode.
 */
#include "libraries/images/bmp/bmp_decoder.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/pixel_convert.h"
#include "libraries/streams/estream.h"
#include "libraries/streams/estream_adapters.h"

namespace {

// kPiece is the largest request made for row data and skips, and so also decides whether a row can
// be widened straight from the stream's window. kSideMax keeps a widened row at no more than 65535
// × 4 = 262140 bytes.
enum { kFileHeader = 14, kPiece = 4096, kSideMax = 65535, kRleBatch = 258 };

// The casts come before the shifts because a byte of 128 or more shifted left by 24 as an int
// would overflow. Bytes 36 01 00 00 (hex) give 0x136 = 310.
uint32_t le32(const uint8_t *p) { return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

// The stream's error, or 7687 when it only ran out of data.
int shortData(EStream *b) {
  int e = EStream_lastError(b);
  return e != 0 ? e : Image_Bmp_Err_Truncated;
}

// Copies count bytes from the bufferable in pieces of at most 4096.
int readInto(uint8_t *dest, size_t count, EStream *b) {
  while (count > 0) {
    int piece = count > kPiece ? kPiece : (int)count;
    // The request returns how many bytes can be read at the cursor, so a smaller number than asked
    // means the data ended or the stream failed. The cursor is moved by hand after the copy; the
    // request itself does not consume anything.
    if (EStream_Bufferable_request(b, piece) < piece) return shortData(b);
    memcpy(dest, b->cursor, (size_t)piece);
    b->cursor += piece;
    dest += piece;
    count -= (size_t)piece;
  }
  return 0;
}

// Moves count bytes on.
int skipBytes(EStream *b, uint32_t count) {
  while (count > 0) {
    // A skip of 10000 bytes runs as 4096, 4096 and 1808. Comparing before the cast keeps a count
    // above the int range from turning negative.
    int piece = count > kPiece ? kPiece : (int)count;
    if (EStream_Bufferable_request(b, piece) < piece) return shortData(b);
    b->cursor += piece;
    count -= (uint32_t)piece;
  }
  return 0;
}

// What the headers say.
struct Header {
  // Counted from the start of the file. Image_Bmp_convert compares it with the bytes it has
  // consumed to find the pixel data.
  uint32_t dataOffset;
  uint32_t headerSize;
  int32_t width, height; // height made positive
  int topDown;
  int bitCount;
  uint32_t compression;
  uint32_t coloursUsed; // clamped to 2^bits below 9 bits
  uint32_t masks[3];
  // Set for headers of 52 bytes and more. Otherwise a bit-field file has its masks in the 12 bytes
  // after the header, and Image_Bmp_convert reads them there.
  int masksInHeader;
};

// Reads the file header and the information header (the stream then
// stands after the information header).
int readHeader(EStream *b, Header *h) {
  *h = Header{};
  // 18 bytes are enough to learn the size of the information header. The cursor stays put, so the
  // second request below counts from the start of the file again and covers both headers.
  if (EStream_Bufferable_request(b, kFileHeader + 4) < kFileHeader + 4) return shortData(b);
  const uint8_t *p = b->cursor;
  if (p[0] != 'B' || p[1] != 'M') return Image_Bmp_Err_NotBmp;
  h->dataOffset = le32(p + 10);
  h->headerSize = le32(p + 14);
  uint32_t hs = h->headerSize;
  // Version-5 headers are version-4 headers with colour-profile fields after
  // them, and OS/2 2.x headers may stop after any field from 16 bytes on.
  if (hs != 12 && hs != 40 && hs != 108 && hs != 124 && (hs < 16 || hs > 64)) return Image_Bmp_Err_HeaderSize;
  // hs is at most 124 here, so need is at most 138 and the cast loses nothing.
  int need = kFileHeader + (int)hs;
  if (EStream_Bufferable_request(b, need) < need) return shortData(b);
  p = b->cursor;
  const uint8_t *info = p + kFileHeader;
  // A field the header is too short to hold reads as 0.
  auto field32 = [&](uint32_t at) -> uint32_t { return at + 4 <= hs ? le32(info + at) : 0; };
  int64_t width, height;
  // The 12-byte header has unsigned 16-bit sides, so such a file is never top-down. Its
  // compression, colour count and masks stay 0 from the reset above.
  if (hs == 12) {
    width = le16(info + 4);
    height = le16(info + 6);
    h->bitCount = le16(info + 10);
  } else {
    // Every other accepted size is at least 16 bytes, so the fields at 4, 8 and 14 can be read
    // without the length check of field32.
    width = (int32_t)le32(info + 4);
    height = (int32_t)le32(info + 8);
    h->bitCount = le16(info + 14);
    h->compression = field32(16);
    if (hs >= 36) h->coloursUsed = field32(32);
    if (hs >= 52) {
      h->masks[0] = field32(40);
      h->masks[1] = field32(44);
      h->masks[2] = field32(48);
      h->masksInHeader = 1;
    }
  }
  // A negative height says that the rows are stored from the top down.
  if (height < 0) {
    height = -height; // 64 bits: the most negative height cannot overflow
    h->topDown = 1;
  }
  // Negative widths and zero sides are refused here, so later code can rely on 1 to 65535 for both
  // sides when it computes row sizes.
  if (width <= 0 || height == 0 || width > kSideMax || height > kSideMax) return Image_Error_BadSize;
  h->width = (int32_t)width;
  h->height = (int32_t)height;
  // The headers are consumed only once everything in them has been accepted.
  b->cursor += need;
  return 0;
}

// Widening processors: one source row into r8g8b8x8.
typedef void (*RowFn)(const uint8_t *src, const uint8_t *palette, const int *shifts, uint8_t *dst, int32_t width);

// Used by the run-length loop, which writes single pixels. Like entryWord it expects entries
// already turned to r, g, b order.
void putPalette(uint8_t *dst, const uint8_t *palette, unsigned index) {
  const uint8_t *e = palette + 4 * index;
  dst[0] = e[0], dst[1] = e[1], dst[2] = e[2], dst[3] = 0;
}
// An entry as one r8g8b8x8 word (x 0), written in one store.
inline uint32_t entryWord(const uint8_t *palette, unsigned index) {
  uint32_t v;
  memcpy(&v, palette + 4 * index, 4);
  return v & 0x00FFFFFFu; // the entries are little-endian r, g, b, x
}
inline void putWord(uint8_t *dst, uint32_t v) { memcpy(dst, &v, 4); }

// Both colours are looked up once, then whole bytes give eight pixels each. The highest bit is the
// leftmost pixel: 0xA0 gives indices 1, 0, 1, 0, 0, 0, 0, 0.
void rowPalette1(const uint8_t *s, const uint8_t *pal, const int *, uint8_t *d, int32_t w) {
  const uint32_t c[2] = {entryWord(pal, 0), entryWord(pal, 1)};
  int32_t x = 0;
  for (; x + 8 <= w; x += 8) {
    unsigned byte = s[x >> 3];
    for (int b = 0; b < 8; b++) putWord(d + 4 * (x + b), c[(byte >> (7 - b)) & 1]);
  }
  // Up to seven pixels remain when the width is not a multiple of 8. With w = 10, pixels 8 and 9
  // take bits 7 and 6 of the second byte.
  for (; x < w; x++) putWord(d + 4 * x, c[(s[x >> 3] >> (7 - (x & 7))) & 1]);
}
// The high four bits hold the left pixel of each pair.
void rowPalette4(const uint8_t *s, const uint8_t *pal, const int *, uint8_t *d, int32_t w) {
  uint32_t c[16];
  for (unsigned i = 0; i < 16; i++) c[i] = entryWord(pal, i);
  int32_t x = 0;
  for (; x + 2 <= w; x += 2) {
    unsigned byte = s[x >> 1];
    putWord(d + 4 * x, c[byte >> 4]);
    putWord(d + 4 * x + 4, c[byte & 15]);
  }
  // An odd width leaves one pixel in the high half of the last byte; the low half is padding.
  if (x < w) putWord(d + 4 * x, c[s[x >> 1] >> 4]);
}
void rowPalette8(const uint8_t *s, const uint8_t *pal, const int *, uint8_t *d, int32_t w) {
  // A byte index cannot leave the palette, because the table has 256 entries whatever the file
  // stored.
  for (int32_t x = 0; x < w; x++) putWord(d + 4 * x, entryWord(pal, s[x]));
}
void row16_555(const uint8_t *s, const uint8_t *, const int *, uint8_t *d, int32_t w) {
  for (int32_t x = 0; x < w; x++) {
    unsigned v = le16(s + 2 * x);
    unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, bl = v & 31;
    // The top three bits are repeated at the bottom so that the full range is reached: 31 becomes
    // 255 and 16 becomes 128 | 4 = 132.
    d[4 * x] = (uint8_t)(r << 3 | r >> 2);
    d[4 * x + 1] = (uint8_t)(g << 3 | g >> 2);
    d[4 * x + 2] = (uint8_t)(bl << 3 | bl >> 2);
    d[4 * x + 3] = 0;
  }
}
void row24(const uint8_t *s, const uint8_t *, const int *, uint8_t *d, int32_t w) {
  for (int32_t x = 0; x < w; x++) {
    const uint8_t *p = s + 3 * x;
    // The file stores b, g, r; the word puts red in the lowest byte, which putWord then stores
    // first.
    putWord(d + 4 * x, (uint32_t)p[2] | (uint32_t)p[1] << 8 | (uint32_t)p[0] << 16);
  }
}
void row32(const uint8_t *s, const uint8_t *, const int *, uint8_t *d, int32_t w) {
  for (int32_t x = 0; x < w; x++) {
    uint32_t v;
    memcpy(&v, s + 4 * x, 4); // b, g, r, x from the low byte up
    // Swaps the lowest and third bytes and clears the fourth: 0x00112233 becomes 0x00332211.
    putWord(d + 4 * x, (v >> 16 & 0xFF) | (v & 0xFF00) | (v & 0xFF) << 16);
  }
}

// Bit fields: shifts holds per channel (red, green, blue) the mask, the
// right shift and the left shift (negative: a further right shift).
uint8_t field(uint32_t v, const int *c) {
  // A channel without a mask reads as 0, and its shifts are not used.
  uint32_t m = (uint32_t)c[0];
  if (m == 0) return 0;
  uint32_t x = (v & m) >> c[1];
  // A narrow channel is only moved up, without the bit repetition of row16_555, so a 5-bit 31
  // becomes 248 here and not 255. A 10-bit 1023 with a left shift of -2 becomes 255.
  return (uint8_t)(c[2] >= 0 ? x << c[2] : x >> -c[2]);
}
// sh holds three ints per channel, so red starts at 0, green at 3 and blue at 6. The pixel is
// widened with zeros, so mask bits above bit 15 select nothing.
void rowBitfield16(const uint8_t *s, const uint8_t *, const int *sh, uint8_t *d, int32_t w) {
  for (int32_t x = 0; x < w; x++) {
    uint32_t v = le16(s + 2 * x);
    d[4 * x] = field(v, sh), d[4 * x + 1] = field(v, sh + 3), d[4 * x + 2] = field(v, sh + 6), d[4 * x + 3] = 0;
  }
}
void rowBitfield32(const uint8_t *s, const uint8_t *, const int *sh, uint8_t *d, int32_t w) {
  for (int32_t x = 0; x < w; x++) {
    uint32_t v = le32(s + 4 * x);
    d[4 * x] = field(v, sh), d[4 * x + 1] = field(v, sh + 3), d[4 * x + 2] = field(v, sh + 6), d[4 * x + 3] = 0;
  }
}

// Mask, lowest set bit and left shift of each channel. A channel wider
// than 8 bits keeps its top 8 bits.
void maskShifts(const uint32_t masks[3], int shifts[9]) {
  // Mask 0xF800 gives lowest bit 11, width 5 and left shift 3; mask 0x3FF00000 gives 20, 10 and
  // -2. The width covers only the unbroken run from the lowest set bit. Set bits above a gap land
  // beyond bit 7 in field and are cut off by its cast to a byte.
  for (int c = 0; c < 3; c++) {
    uint32_t m = masks[c];
    int low = 0, width = 0;
    if (m != 0) {
      while (((m >> low) & 1) == 0) low++;
      while (low + width < 32 && ((m >> (low + width)) & 1)) width++;
    }
    shifts[3 * c] = (int)m;
    shifts[3 * c + 1] = low;
    shifts[3 * c + 2] = 8 - width;
  }
}

// The state of the row output shared by every loop.
struct Rows {
  // Callers set the pointers to the bitmap row that receives the first source row; outputRow is
  // what moves them afterwards.
  Image_DecodeData *dd;
  const Wasp_Pixel_ConvRgbx *conv;
  int32_t width, height;
  // One row of width × 4 bytes, reused for every row and owned by whoever filled in the structure.
  uint8_t *intermediate;
  uint8_t *colour, *alpha;
  // Negative when the rows are written from the last bitmap row upwards.
  ptrdiff_t colourStride, alphaStride;
  // Used only to compute the reported row number. The direction of writing comes from the strides,
  // so the two must agree.
  int bottomUp;
  // Rows already output; both decode loops end when it reaches height.
  int32_t done;
};

// Converts the intermediate row out, reports it and moves on.
int outputRow(Rows *r) {
  Wasp_Pixel_convertBlockRgbx(r->conv, r->intermediate, (ptrdiff_t)r->width * 4, r->width, 1, r->colour, 0);
  // The fill covers the whole stride, padding included. The sign is removed because a bottom-up
  // stride is negative and would become a huge size.
  if (r->alpha != nullptr) memset(r->alpha, 255, (size_t)(r->alphaStride < 0 ? -r->alphaStride : r->alphaStride));
  // With height 10 and bottomUp set, the first row is reported as 9 and the last as 0.
  int32_t row = r->bottomUp ? r->height - 1 - r->done : r->done;
  int err = Image_Decoder_moreDecoded(r->dd, 0, row, r->width, 1);
  r->colour += r->colourStride;
  if (r->alpha != nullptr) r->alpha += r->alphaStride;
  // The state moves on even when reporting failed; the error then ends the caller's loop.
  r->done++;
  return err;
}

int decodeRows(EStream *b, Rows *r, RowFn fn, const uint8_t *palette, const int *shifts, size_t sourceRowBytes) {
  // Used for rows longer than kPiece or not available in one request. At 24 bits a width of 1365
  // makes 4096 bytes and can use the window, while 1366 makes 4100 and cannot.
  uint8_t *source = (uint8_t *)Pal_Mem_malloc(sourceRowBytes);
  if (source == nullptr) return Error_OutOfMemory;
  int err = 0;
  while (err == 0 && r->done < r->height) {
    // A row the window holds whole is widened where it is; it stays valid
    // until the stream is read again.
    if (sourceRowBytes <= kPiece && EStream_Bufferable_request(b, (int)sourceRowBytes) >= (int)sourceRowBytes) {
      fn(b->cursor, palette, shifts, r->intermediate, r->width);
      b->cursor += sourceRowBytes;
    } else {
      // A row cut off by the end of the data also comes here, and readInto turns the shortage into
      // the right error code.
      err = readInto(source, sourceRowBytes, b);
      if (err != 0) break;
      fn(source, palette, shifts, r->intermediate, r->width);
    }
    err = outputRow(r);
  }
  Pal_Mem_free(source);
  return err;
}

// RLE8 and RLE4. x is the column within the current row.
int decodeRle(EStream *b, Rows *r, const uint8_t *palette, int four) {
  int32_t x = 0;
  int lastWasEnd = 0;
  uint8_t *row = r->intermediate;
  auto put = [&](unsigned index) {
    // Columns past the right edge are counted but not written.
    if (x < r->width) putPalette(row + 4 * x, palette, index);
    x++;
  };
  while (r->done < r->height) {
    // Every code starts with two bytes: a count and an index, or 0 and an escape.
    if (EStream_Bufferable_request(b, 2) < 2) return shortData(b);
    unsigned n = b->cursor[0], c = b->cursor[1];
    if (n > 0) {
      b->cursor += 2;
      // In RLE4 the two halves of the byte alternate, high half first: count 5 with 0x12 gives 1,
      // 2, 1, 2, 1. The loop stops at the right edge, so x never passes the width.
      for (unsigned i = 0; i < n && x < r->width; i++) put(four ? ((i & 1) ? c & 15 : c >> 4) : c);
      if (x < r->width) continue;
      x = r->width; // the rest of the run is dropped
      continue;
    }
    if (c == 0 || c == 1) {
      b->cursor += 2;
      // A row must be full before its end code. Short rows are refused instead of being padded,
      // for the end of the bitmap as well as the end of a line.
      if (x != r->width) return Image_Bmp_Err_Truncated;
      int err = outputRow(r);
      if (err != 0) return err;
      x = 0;
      memset(row, 0, (size_t)r->width * 4);
      // An end-of-bitmap code may close the last row by itself, without an end-of-line code before
      // it. With rows still to come it is an error.
      if (c == 1) {
        lastWasEnd = 1;
        if (r->done < r->height) return Image_Bmp_Err_Truncated;
      }
      continue;
    }
    if (c == 2) return Image_Bmp_Err_RleDelta;
    // An absolute run of c indices, padded to an even byte count.
    unsigned dataBytes = four ? (c + 1) / 2 : c;
    // The whole run is requested at once and cannot exceed 2 + 255 + 1 = 258 bytes. Five RLE4
    // indices take 3 bytes plus 1 of padding, so total is 6.
    unsigned total = 2 + dataBytes + (dataBytes & 1);
    if (EStream_Bufferable_request(b, (int)total) < (int)total) return shortData(b);
    const uint8_t *d = b->cursor + 2;
    for (unsigned i = 0; i < c && x < r->width; i++) put(four ? ((i & 1) ? d[i >> 1] & 15 : d[i >> 1] >> 4) : d[i]);
    if (x > r->width) x = r->width;
    // The cursor moves over the full run even if the right edge cut it short, so the next code is
    // read from the right place.
    b->cursor += total;
  }
  if (lastWasEnd) return 0;
  // The last row was closed by an end-of-line code, so the end-of-bitmap pair 0, 1 must still
  // follow.
  if (EStream_Bufferable_request(b, 2) < 2) return shortData(b);
  int ok = b->cursor[0] == 0 && b->cursor[1] == 1;
  b->cursor += 2;
  return ok ? 0 : Image_Bmp_Err_NotBmp;
}

// Returns null for any other bit count, which Image_Bmp_decodeUncompressed uses to refuse it.
RowFn processorFor(int bitCount) {
  switch (bitCount) {
  case 1: return rowPalette1;
  case 4: return rowPalette4;
  case 8: return rowPalette8;
  case 16: return row16_555;
  case 24: return row24;
  case 32: return row32;
  default: return nullptr;
  }
}

// Bits are rounded up to bytes, then to a multiple of 4. Width 5 at 24 bits makes 15 bytes and is
// stored as 16; width 10 at 1 bit makes 2 and is stored as 4.
size_t sourceRowBytesFor(int bitCount, int32_t width) {
  return (((size_t)bitCount * (size_t)width + 7) / 8 + 3) & ~(size_t)3;
}

} // namespace

int Image_Bmp_initialise(Kelda_Context *) { return 0; }
void Image_Bmp_finalise(Image_DecoderOps *) {}
int Image_Bmp_formatInfo(void) { return Image_Format_Bmp; }

int Image_Bmp_recognise(int *score, Image_OptionFn, void *, const uint8_t *bytes, int count, uint32_t flags) {
  *score = 0;
  if ((flags & 4) != 0 && bytes != nullptr && count >= 2 && bytes[0] == 'B' && bytes[1] == 'M') *score = 100;
  return 0;
}

// Only the headers are checked here. A file with a compression or bit count that Image_Bmp_convert
// refuses can still report its size.
int Image_Bmp_getDimensions(Kelda_Context *, void *, EStream *stream, Image_DecodeData *dd, Image_OptionFn, void *) {
  EStream *b = EStream_createBufferable(stream, 0);
  if (b == nullptr) return Error_OutOfMemory;
  Header h;
  int err = readHeader(b, &h);
  if (err == 0) err = Image_Decoder_setDimensions(dd, h.width, h.height, 72, 0, 3, nullptr, 0);
  EStream_destroy(b);
  return err;
}

int Image_Bmp_decodeUncompressed(EStream *stream, Image_DecodeData *dd, int32_t width, int32_t height,
                                 uint8_t *intermediate, const uint8_t *palette, const Wasp_Pixel_ConvRgbx *conv,
                                 size_t sourceRowBytes, uint8_t *colourRow, ptrdiff_t colourStride, uint8_t *alphaRow,
                                 ptrdiff_t alphaStride, int bottomUp, int bitCount) {
  if (stream == nullptr || dd == nullptr || intermediate == nullptr || conv == nullptr || colourRow == nullptr ||
      (bitCount < 9 && palette == nullptr))
    return Error_MissingArgument;
  RowFn fn = processorFor(bitCount);
  if (fn == nullptr) return Image_Bmp_Err_BitCount;
  // Longer rows are accepted and their extra bytes are skipped with the row. Shorter ones would
  // let the widening function read past the row.
  if (sourceRowBytes < sourceRowBytesFor(bitCount, width)) return Error_BadArgument;
  Rows r = {dd, conv, width, height, intermediate, colourRow, alphaRow, colourStride, alphaStride, bottomUp, 0};
  // The stream goes to the loop unwrapped, so it must already be bufferable. shifts is null
  // because none of the functions from processorFor reads it.
  return decodeRows(stream, &r, fn, palette, nullptr, sourceRowBytes);
}

int Image_Bmp_convert(Kelda_Context *ctx, void *, void *, EStream *stream, Image_DecodeData *dd,
                      const Image_DecodeParams *params) {
  EStream *b = EStream_createBufferable(stream, 0);
  if (b == nullptr) return Error_OutOfMemory;
  const Wasp_Pixel_ConvRgbx *conv = Wasp_Pixel_getConvRgbx(ctx, params->colourFormat);
  // Both stay null until they are allocated, because the single exit at the end frees them on
  // every path.
  uint8_t *palette = nullptr, *intermediate = nullptr;
  Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
  Header h;
  int err = conv == nullptr ? Image_Bmp_Err_BadOffset : readHeader(b, &h);
  if (err == 0) {
    // Compression 1 needs 8 bits per pixel, 2 needs 4, and 3 needs 16 or 32.
    uint32_t comp = h.compression;
    if (comp >= 4 || (comp == 1 && h.bitCount != 8) || (comp == 2 && h.bitCount != 4) ||
        (comp == 3 && h.bitCount != 16 && h.bitCount != 32))
      err = Image_Bmp_Err_Compression;
    else if (h.headerSize == 12 && comp != 0)
      err = Image_Bmp_Err_Compression;
  }
  int bottomUp = 0;
  // Flag 0x800 makes a bottom-up file land in the bitmap as stored, its first row in bitmap row 0.
  if (err == 0) bottomUp = !h.topDown && (params->flags & 0x800) == 0;
  // The position in the file so far. Each later read before the pixels must add to it, or the skip
  // to dataOffset would end in the wrong place.
  uint64_t consumed = kFileHeader + (uint64_t)h.headerSize;
  if (err == 0 && h.compression != 3) {
    if (h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8) {
      // A zero-filled table of 256 entries: an index past the file's entries
      // reads black.
      palette = (uint8_t *)Pal_Mem_calloc(256, 4);
      if (palette == nullptr) err = Error_OutOfMemory;
      uint32_t most = 1u << h.bitCount;
      // A missing or too large count becomes 2 to the power of the bit count: 300 at 4 bits gives
      // 16. Surplus entries in the file are passed over by the later skip.
      uint32_t entries = h.coloursUsed == 0 || h.coloursUsed > most ? most : h.coloursUsed;
      int entrySize = h.headerSize == 12 ? 3 : 4;
      // Without a count, pixel data that starts inside the palette's place
      // marks a shorter palette: OS/2 bitmaps and some writers store only
      // the colours used and leave their count out. A count given is kept.
      if (h.coloursUsed == 0 && h.dataOffset > consumed &&
          h.dataOffset - consumed < (uint64_t)entries * (uint64_t)entrySize)
        entries = (uint32_t)((h.dataOffset - consumed) / (uint64_t)entrySize);
      // With a 40-byte header, 8 bits, no count and dataOffset 118, consumed is 54. The 64 bytes
      // in between make 16 entries, so 64 bytes are read and not 1024.
      int bytes = (int)entries * entrySize;
      if (err == 0 && EStream_Bufferable_request(b, bytes) < bytes) err = shortData(b);
      for (uint32_t i = 0; err == 0 && i < entries; i++) {
        const uint8_t *e = b->cursor + i * entrySize;
        // Turns the stored b, g, r into the r, g, b that the widening functions expect. The fourth
        // byte keeps its 0.
        palette[4 * i] = e[2], palette[4 * i + 1] = e[1], palette[4 * i + 2] = e[0];
      }
      if (err == 0) {
        b->cursor += bytes;
        consumed += (uint64_t)bytes;
      }
    } else if (h.bitCount != 16 && h.bitCount != 24 && h.bitCount != 32) {
      err = h.bitCount == 2 || h.bitCount == 64 ? Image_Bmp_Err_BitsNotRead : Image_Bmp_Err_BitCount;
    }
  } else if (err == 0 && !h.masksInHeader) {
    // The masks follow a header that is too short to contain them.
    if (EStream_Bufferable_request(b, 12) < 12) err = shortData(b);
    if (err == 0) {
      for (int c = 0; c < 3; c++) h.masks[c] = le32(b->cursor + 4 * c);
      b->cursor += 12;
      consumed += 12;
    }
  }
  if (err == 0) err = Image_Decoder_setDimensions(dd, h.width, h.height, 72, 0, 3, nullptr, 0);
  if (err == 0) err = Image_Decoder_getBitmap(dd, &bitmap, params->colourFormat, &alpha, params->alphaFormat, 0);
  // Rows are written one to one, so a bitmap of another size cannot be filled.
  if (err == 0 && (bitmap == nullptr || bitmap->width != h.width || bitmap->height != h.height))
    err = Image_Error_Reduced;
  if (err == 0) {
    // Pixel data may start later than the bytes read, and the gap is skipped, but not earlier,
    // since the stream is not moved back.
    if (h.dataOffset < consumed)
      err = Image_Bmp_Err_BadOffset;
    else
      err = skipBytes(b, (uint32_t)(h.dataOffset - consumed));
  }
  if (err == 0) {
    intermediate = (uint8_t *)Pal_Mem_calloc((size_t)h.width, 4);
    if (intermediate == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0) {
    Rows r = {dd, conv, h.width, h.height, intermediate, nullptr, nullptr, 0, 0, bottomUp, 0};
    // For bottom-up output the first source row goes to the last bitmap row, and the negated
    // strides below climb from there.
    int32_t first = bottomUp ? h.height - 1 : 0;
    r.colour = Wasp_Bitmap_pixelAt(bitmap, 0, first);
    r.colourStride = bottomUp ? -(ptrdiff_t)bitmap->stride : bitmap->stride;
    if (alpha != nullptr) {
      r.alpha = Wasp_Bitmap_pixelAt(alpha, 0, first);
      r.alphaStride = bottomUp ? -(ptrdiff_t)alpha->stride : alpha->stride;
    }
    size_t rowBytes = sourceRowBytesFor(h.bitCount, h.width);
    if (h.compression == 0) {
      // The bit count was checked above for this compression, so processorFor finds a function.
      err = decodeRows(b, &r, processorFor(h.bitCount), palette, nullptr, rowBytes);
    } else if (h.compression == 3) {
      int shifts[9];
      maskShifts(h.masks, shifts);
      // 16-bit rows with masks use the mask functions even if the masks describe the 5-5-5 layout.
      err = decodeRows(b, &r, h.bitCount == 16 ? rowBitfield16 : rowBitfield32, nullptr, shifts, rowBytes);
    } else {
      err = decodeRle(b, &r, palette, h.compression == 2);
    }
  }
  // Done on every path, failed ones included, so the alpha rows filled with 255 during decoding
  // are not kept.
  Image_Decoder_removeAlphaBitmap(dd);
  Pal_Mem_free(palette);
  Pal_Mem_free(intermediate);
  EStream_destroy(b);
  return err;
}

Image_DecoderOps *Image_Bmp_getDecoder(void) {
  // The zeroed table leaves operations that are not assigned below null. Image_Bmp_finalise does
  // not free it.
  Image_DecoderOps *ops = (Image_DecoderOps *)Pal_Mem_calloc(1, sizeof *ops);
  if (ops == nullptr) return nullptr;
  ops->initialise = Image_Bmp_initialise;
  ops->finalise = Image_Bmp_finalise;
  ops->recognise = Image_Bmp_recognise;
  ops->getDimensions = Image_Bmp_getDimensions;
  ops->convert = Image_Bmp_convert;
  ops->formatInfo = Image_Bmp_formatInfo;
  return ops;
}
