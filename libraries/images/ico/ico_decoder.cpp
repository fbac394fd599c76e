/*
 * Reads an icon or cursor directory, picks one of the images it lists and decodes that one into a
 * colour bitmap plus an alpha bitmap. Measuring and converting both start with pickBest, which
 * walks the directory through a bufferable stream and leaves it just past the chosen image's
 * bitmap header. From there the order of reads is fixed by the data: palette if there is one, then
 * colour rows, then the mask rows that supply the alpha. Recognition works on a block of bytes
 * instead of a stream, but shares the entry reader and the bitmap header test with the walk.
 */
#include "libraries/images/ico/ico_decoder.h"

#include <string.h>

#include "libraries/images/bmp/bmp_decoder.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/pixel_convert.h"
#include "libraries/streams/estream.h"
#include "libraries/streams/estream_adapters.h"

namespace {

enum { kFileHeader = 6, kEntry = 16, kBitmapHeader = 40, kSideMax = 256 };

// The casts before the shifts keep a top byte of 0x80 or more from being shifted into the sign bit
// of an int.
uint32_t le32(const uint8_t *p) { return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

// The alpha of eight columns for each byte of the AND mask (first column
// in the top bit): 0 where the bit is set, 255 where it is clear.
struct MaskTable {
  uint8_t bytes[256][8];
};
// For example, 0xA0 has its first and third bits set, so its row is 0, 255, 0, 255, 255, 255, 255,
// 255.
constexpr MaskTable makeMaskTable() {
  MaskTable t = {};
  for (unsigned v = 0; v < 256; v++)
    for (int k = 0; k < 8; k++) t.bytes[v][k] = (v & (0x80u >> k)) ? 0 : 255;
  return t;
}
constexpr MaskTable MaskAlpha = makeMaskTable();

// Makes n bytes available: 0, the stream's error or 10754.
int verifyAvailableBuffer(EStream *b, int n) {
  if (EStream_Bufferable_request(b, n) >= n) return 0;
  int e = EStream_lastError(b);
  return e != 0 ? e : Image_Ico_Err_Truncated;
}

// The stream takes a signed 32-bit position, so a larger offset is reported as truncation before
// the cast could turn it negative.
int seekTo(EStream *b, uint64_t offset) {
  if (offset > 0x7FFFFFFF) return Image_Ico_Err_Truncated;
  return EStream_seek(b, (int32_t)offset);
}

// Types 1 and 2 are both accepted, and a count of zero is an error, so the walk that follows has
// at least one entry.
int readHeaderEstream(EStream *b, int32_t *count) {
  int err = verifyAvailableBuffer(b, kFileHeader);
  if (err != 0) return err;
  const uint8_t *p = b->cursor;
  uint16_t reserved = le16(p), type = le16(p + 2);
  *count = le16(p + 4);
  b->cursor += kFileHeader;
  if (reserved != 0 || (type != 1 && type != 2) || *count == 0) return Image_Ico_Err_BadFile;
  return 0;
}

void readIcoDirEntry(const uint8_t *p, Image_Ico_DirEntry *e) {
  e->width = p[0], e->height = p[1], e->colourCount = p[2], e->reserved = p[3];
  e->planes = le16(p + 4);
  e->bitCount = le16(p + 6);
  e->dataSize = le32(p + 8);
  e->dataOffset = le32(p + 12);
}

// Walks the directory; the stream ends at the best image's pixel data.
int findBestImage(Image_Ico_Selection *sel) {
  EStream *b = sel->stream;
  sel->bestOffset = -1;
  bool png = false; // an entry held as a PNG, a kind not read
  for (int32_t i = 0; i < sel->entryCount; i++) {
    // The previous pass left the stream at image data, so each entry is sought afresh: entry 2 is
    // at 6 + 2 * 16 = 38.
    int err = seekTo(b, kFileHeader + (uint64_t)kEntry * (uint64_t)i);
    if (err == 0) err = verifyAvailableBuffer(b, kEntry);
    if (err != 0) return err;
    Image_Ico_DirEntry e;
    readIcoDirEntry(b->cursor, &e);
    err = seekTo(b, e.dataOffset);
    if (err == 0) err = verifyAvailableBuffer(b, kBitmapHeader);
    if (err != 0) return err;
    int accepted = 0;
    Image_Ico_readAndTestBitmapHeader(sel, b->cursor, &accepted);
    // Points past the 40-byte header, where the palette or the pixel rows begin. A later, better
    // entry overwrites it.
    if (accepted) sel->bestOffset = (int64_t)e.dataOffset + kBitmapHeader;
    const uint8_t *h = b->cursor;
    png = png || (h[0] == 0x89 && h[1] == 'P' && h[2] == 'N' && h[3] == 'G');
  }
  if (sel->bestOffset < 0) return png ? Image_Ico_Err_NoConverter : Image_Ico_Err_BadFile;
  return seekTo(b, (uint64_t)sel->bestOffset);
}

// The selection is cleared before anything can fail, so a caller may read its width and height
// even after an error.
int pickBest(EStream *b, Image_Ico_Selection *sel) {
  *sel = Image_Ico_Selection{};
  sel->stream = b;
  int err = readHeaderEstream(b, &sel->entryCount);
  if (err == 0) err = findBestImage(sel);
  return err;
}

} // namespace

// Accepts a header that is valid and beats the best so far, and then records it in the selection.
// The caller must set bestOffset to -1 before the first test, since a negative value is what lets
// the first valid image win.
void Image_Ico_readAndTestBitmapHeader(Image_Ico_Selection *sel, const uint8_t *h, int *accepted) {
  *accepted = 0;
  int32_t width = (int32_t)le32(h + 4);
  // An icon of 32 rows stores 64 here, and -64 means 32 rows stored top first. Halving before the
  // negation also keeps the most negative value from overflowing.
  int32_t height = (int32_t)le32(h + 8) / 2; // colour plus mask
  int bottomUp = height >= 0;
  if (height < 0) height = -height;
  int bits = le16(h + 14);
  if (le32(h) != 40 || le16(h + 12) != 1 || width < 1 || width > kSideMax || height < 1 || height > kSideMax)
    return;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return;
  // One larger side is enough to win, whatever the other side is. Depth decides only between equal
  // sizes, and on a full tie the earlier image stays.
  int better = sel->bestOffset < 0 || width > sel->bestWidth || height > sel->bestHeight ||
               (width == sel->bestWidth && height == sel->bestHeight && bits > sel->bestBitCount);
  if (!better) return;
  sel->bestBitCount = bits;
  sel->bestBottomUp = bottomUp;
  sel->bestWidth = width;
  sel->bestHeight = height;
  // Marks a best for the next comparison even before the walk sets the offset.
  if (sel->bestOffset < 0) sel->bestOffset = 0;
  *accepted = 1;
}

int Image_Ico_initialise(Kelda_Context *) { return 0; }
void Image_Ico_finalise(Image_DecoderOps *) {}
int Image_Ico_formatInfo(void) { return Image_Format_Ico; }

// The score rises with the evidence: 91 for a plausible file header, 95 once the first directory
// entry is in the bytes too, 100 when that entry's bitmap header is also there and valid. A score
// of 0 with return value 0 means not recognised, not failed.
int Image_Ico_recognise(int *score, Image_OptionFn, void *, const uint8_t *bytes, int count, uint32_t flags) {
  if (score == nullptr) return Error_MissingArgument;
  *score = 0;
  if (bytes == nullptr) return Error_MissingArgument;
  if ((flags & 4) == 0 || count <= 5) return 0;
  uint16_t type = le16(bytes + 2);
  if (le16(bytes) != 0 || (type != 1 && type != 2)) return 0;
  if (le16(bytes + 4) == 0) return 0;
  *score = 91;
  if (count <= 21) return 0;
  Image_Ico_DirEntry e;
  readIcoDirEntry(bytes + kFileHeader, &e);
  *score = 95;
  bool seen = false; // the entry's image is at hand and is an icon's
  // The sum is made in 64 bits, so an offset near the 32-bit limit cannot wrap and pass the test.
  if ((uint64_t)e.dataOffset + kBitmapHeader <= (uint64_t)count) {
    Image_Ico_Selection sel = {};
    sel.bestOffset = -1;
    int accepted = 0;
    const uint8_t *h = bytes + e.dataOffset;
    Image_Ico_readAndTestBitmapHeader(&sel, h, &accepted);
    if (accepted) *score = 100;
    seen = accepted || (h[0] == 0x89 && h[1] == 'P' && h[2] == 'N' && h[3] == 'G');
  }
  // An odd width is rare enough in icons to doubt the header, unless the
  // image it leads to is one: then the icon is read, or its entry said as
  // a kind not read, rather than left to no reader at all.
  if ((e.width & 1) && !seen) *score = 0;
  return 0;
}

int Image_Ico_getDimensions(Kelda_Context *, void *, EStream *stream, Image_DecodeData *dd, Image_OptionFn, void *) {
  if (stream == nullptr || dd == nullptr) return Error_MissingArgument;
  EStream *b = EStream_createBufferable(stream, 0);
  if (b == nullptr) return Error_OutOfMemory;
  Image_Ico_Selection sel;
  int err = pickBest(b, &sel);
  if (err == 0) err = Image_Decoder_setDimensions(dd, sel.bestWidth, sel.bestHeight, 72, 0, 3, nullptr, 0);
  EStream_destroy(b);
  return err;
}

int Image_Ico_convert(Kelda_Context *ctx, void *, void *, EStream *stream, Image_DecodeData *dd,
                      const Image_DecodeParams *params) {
  if (ctx == nullptr || stream == nullptr || dd == nullptr || params == nullptr) return Error_MissingArgument;
  EStream *b = EStream_createBufferable(stream, 0);
  if (b == nullptr) return Error_OutOfMemory;
  Image_Ico_Selection sel;
  Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
  uint8_t *palette = nullptr, *intermediate = nullptr;
  const Wasp_Pixel_ConvRgbx *conv = nullptr;
  int err = pickBest(b, &sel);
  int32_t width = sel.bestWidth, height = sel.bestHeight;
  if (err == 0) err = Image_Decoder_setDimensions(dd, width, height, 72, 0, 3, nullptr, 0);
  if (err == 0) err = Image_Decoder_getBitmap(dd, &bitmap, params->colourFormat, &alpha, params->alphaFormat, 0);
  // Rows are written at the icon's full size, so a bitmap of other dimensions is refused. The
  // alpha bitmap is required because the mask is written to it.
  if (err == 0 && (bitmap == nullptr || alpha == nullptr || bitmap->width != width || bitmap->height != height))
    err = Image_Error_Reduced;
  if (err == 0 && sel.bestBitCount <= 8) {
    // A zero-filled table of 256 entries, so any index reads inside it.
    palette = (uint8_t *)Pal_Mem_calloc(256, 4);
    if (palette == nullptr) err = Error_OutOfMemory;
    // A 4-bit image has 16 entries of 4 bytes. They are read even though the table is larger,
    // because this also moves the cursor to the first pixel row.
    for (int i = 0; err == 0 && i < (1 << sel.bestBitCount); i++) {
      err = verifyAvailableBuffer(b, 4);
      if (err != 0) break;
      // The file holds blue, green, red; the table holds red, green, blue and an opaque fourth
      // byte.
      palette[4 * i] = b->cursor[2], palette[4 * i + 1] = b->cursor[1], palette[4 * i + 2] = b->cursor[0];
      palette[4 * i + 3] = 255;
      b->cursor += 4;
    }
  }
  if (err == 0) {
    conv = Wasp_Pixel_getConvRgbx(ctx, params->colourFormat);
    if (conv == nullptr) err = Image_Ico_Err_NoConverter;
  }
  if (err == 0) {
    intermediate = (uint8_t *)Pal_Mem_calloc((size_t)width, 4);
    if (intermediate == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0) {
    // Rows are padded to 4 bytes: 17 columns at 4 bits are 68 bits, so 9 bytes, stored as 12.
    size_t rowBytes = (((size_t)width * (size_t)sel.bestBitCount + 7) / 8 + 3) & ~(size_t)3;
    // For bottom-up data the first row read goes to the last bitmap row, and the negative stride
    // then moves up.
    int32_t first = sel.bestBottomUp ? height - 1 : 0;
    ptrdiff_t cs = sel.bestBottomUp ? -(ptrdiff_t)bitmap->stride : bitmap->stride;
    // The AND mask below writes every alpha pixel; a decode that stops
    // before it fails as a whole.
    err = Image_Bmp_decodeUncompressed(b, dd, width, height, intermediate, palette, conv, rowBytes,
                                       Wasp_Bitmap_pixelAt(bitmap, 0, first), cs, nullptr, 0, sel.bestBottomUp,
                                       sel.bestBitCount);
  }
  if (err == 0) {
    // The AND mask, bottom row first: 1 transparent, 0 opaque.
    int maskBytes = (((width + 7) / 8) + 3) & ~3;
    // someClear records that a transparent pixel was seen, someOpaque that an opaque one was.
    int someClear = 0, someOpaque = 0;
    for (int32_t y = height - 1; err == 0 && y >= 0; y--) {
      err = verifyAvailableBuffer(b, maskBytes);
      if (err != 0) break;
      uint8_t *a = Wasp_Bitmap_pixelAt(alpha, 0, y);
      const uint8_t *mask = b->cursor;
      int32_t x = 0;
      for (; x + 8 <= width; x += 8) {
        unsigned bits = mask[x >> 3];
        someClear |= bits != 0;
        someOpaque |= bits != 0xFF;
        memcpy(a + x, MaskAlpha.bytes[bits], 8);
      }
      if (x < width) {
        // With 20 columns, n is 4 and the mask 0xFF00 >> 4 keeps the byte's top four bits. Padding
        // bits thus cannot count as transparent pixels, and a fully transparent tail compares
        // equal to 0xF0. Only n alpha bytes are copied, so nothing is written past the row's
        // width.
        int n = width - x;
        unsigned bits = mask[x >> 3] & (0xFF00u >> n); // the row's columns only
        someClear |= bits != 0;
        someOpaque |= bits != (0xFF00u >> n & 0xFF);
        memcpy(a + x, MaskAlpha.bytes[bits], (size_t)n);
      }
      b->cursor += maskBytes;
    }
    if (err == 0) {
      // A mask with no opaque pixel has its alpha bitmap removed. The flag is added only for a
      // mixture; a wholly opaque mask keeps its alpha bitmap without it.
      if (!someOpaque)
        Image_Decoder_removeAlphaBitmap(dd);
      else if (someClear)
        Image_Decoder_addFlags(dd, 0x100000);
    }
  }
  // Success and failure both end here; the two buffers start as null, so an early error frees
  // nothing that was not allocated.
  Pal_Mem_free(palette);
  Pal_Mem_free(intermediate);
  EStream_destroy(b);
  return err;
}

Image_DecoderOps *Image_Ico_getDecoder(void) {
  // The zero fill leaves every operation not assigned below null.
  Image_DecoderOps *ops = (Image_DecoderOps *)Pal_Mem_calloc(1, sizeof *ops);
  if (ops == nullptr) return nullptr;
  ops->initialise = Image_Ico_initialise;
  ops->finalise = Image_Ico_finalise;
  ops->recognise = Image_Ico_recognise;
  ops->getDimensions = Image_Ico_getDimensions;
  ops->convert = Image_Ico_convert;
  ops->formatInfo = Image_Ico_formatInfo;
  return ops;
}
