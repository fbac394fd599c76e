/*
 * Decodes the raw sample data of PDF images into a bitmap and, where needed, an alpha bitmap.
 * Image properties come from an option callback rather than from the stream, and Options remembers
 * the callback's first error so that later queries stop asking. Image_Pdfi_convert gathers the
 * properties, picks a row converter, opens the decompression filter, then loops over the output
 * rows: nextSampleRow undoes PNG prediction, expand unpacks the samples, and the converter writes
 * colour and alpha. Image_Pdfi_getDecoder hands these functions out as a table of operations.
 */
#include "libraries/images/pdfi/pdfi_decoder.h"

#include <string.h>

#include "libraries/images/pdfi/pdf_image_rows.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/streams/estream.h"
#include "libraries/streams/pdf_filters.h"
#include "libraries/streams/zlib_glue.h"

namespace {

// The option callback with the first error it gave.
struct Options {
  // Once err is non-zero the helpers below no longer call fn, so a run of queries can be made
  // first and err checked once afterwards.
  Image_OptionFn fn;
  void *data;
  int err;
};

// The key's type (-1 absent, also once an error is recorded).
int keyType(Options *o, int key) {
  if (o->err != 0 || o->fn == nullptr) return -1;
  int type = -1;
  // Passing a null value asks for the type alone. The answer doubles as a size: 4 for an integer,
  // the byte count for an array.
  o->err = o->fn(o->data, key, nullptr, &type);
  return o->err != 0 ? -1 : type;
}

// False can also mean that a query failed, so callers that care must look at err as well.
bool keyExists(Options *o, int key) { return keyType(o, key) >= 0; }

// A 32-bit value: true when present.
bool getInt(Options *o, int key, int32_t *value) {
  // A key of any other type counts as absent, without an error. The output is written only on
  // success, so a default set by the caller survives.
  if (keyType(o, key) != 4) return false;
  int type = 4;
  int32_t v = 0;
  o->err = o->fn(o->data, key, &v, &type);
  if (o->err != 0) return false;
  *value = v;
  return true;
}

// An array key read into a zero-filled block of at least minimum bytes
// (the callback may write its full size). Null when absent or out of
// memory (o->err 1).
void *getArray(Options *o, int key, int32_t minimum, int32_t *size) {
  *size = 0;
  int type = keyType(o, key);
  // An empty array (type 0) is treated like a missing one: null, with err unchanged. The caller
  // tells this from a failure by looking at err.
  if (type <= 0) return nullptr;
  // The minimum lets callers index a fixed number of elements. An array of 4 bytes with a minimum
  // of 8 gives an 8-byte block whose tail is 0, while the size reported remains 4. The caller
  // frees the block with Pal_Mem_free.
  int32_t bytes = type > minimum ? type : minimum;
  void *block = Pal_Mem_calloc(1, (size_t)bytes);
  if (block == nullptr) {
    o->err = Error_OutOfMemory;
    return nullptr;
  }
  int t = type;
  o->err = o->fn(o->data, key, block, &t);
  if (o->err != 0) {
    Pal_Mem_free(block);
    return nullptr;
  }
  *size = type;
  return block;
}

// Indexed by predictor number: 1, 2 and 10 to 14 are accepted. The index must be range-checked
// first, as nextSampleRow does.
const bool ValidPredictor[15] = {false, true, true, false, false, false, false, false,
                                 false, false, true, true, true, true, true};

// PNG reconstruction of one row from the filtered bytes src into row
// (bytes modulo 256); src may be row itself.
void pngFilter(int kind, uint8_t *row, const uint8_t *src, const uint8_t *prev, int32_t n, int32_t bpp) {
  // The first bpp bytes have no pixel to their left. Taking the smaller value keeps the lead-in
  // loops inside a row shorter than one pixel.
  int32_t lead = bpp < n ? bpp : n;
  switch (kind) {
  case 10:
    if (src != row) memcpy(row, src, (size_t)n);
    break;
  case 11:
    if (src != row) memcpy(row, src, (size_t)lead);
    // Must run left to right, since row[i - bpp] has to be the reconstructed byte and not the
    // filtered one.
    for (int32_t i = bpp; i < n; i++) row[i] = (uint8_t)(src[i] + row[i - bpp]);
    break;
  case 12:
    for (int32_t i = 0; i < n; i++) row[i] = (uint8_t)(src[i] + prev[i]);
    break;
  case 13:
    for (int32_t i = 0; i < lead; i++) row[i] = (uint8_t)(src[i] + prev[i] / 2);
    // The sum is formed as an int, so it doesn't wrap before halving: 200 and 100 average to 150.
    for (int32_t i = bpp; i < n; i++) row[i] = (uint8_t)(src[i] + (row[i - bpp] + prev[i]) / 2);
    break;
  case 14:
    for (int32_t i = 0; i < n; i++) {
      int left = i >= bpp ? row[i - bpp] : 0, up = prev[i], upLeft = i >= bpp ? prev[i - bpp] : 0;
      // The predictor is whichever neighbour is closest to left + up - upLeft, with ties going to
      // left, then up. For left 10, up 20 and upLeft 5 the estimate is 25, the distances are 15, 5
      // and 20, and up is chosen.
      int p = left + up - upLeft;
      int pa = p > left ? p - left : left - p, pb = p > up ? p - up : up - p, pc = p > upLeft ? p - upLeft : upLeft - p;
      row[i] = (uint8_t)(src[i] + (pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft));
    }
    break;
  default: break;
  }
}

// Unpacks count samples of bits each, most significant first; with a
// distance, each sample adds the one distance places earlier.
void expand(const uint8_t *packed, uint8_t *out, int32_t count, int bits, int32_t distance) {
  // Also used to wrap the sums below, so 4-bit samples add modulo 16: 9 + 9 gives 2.
  unsigned maskValue = (1u << bits) - 1;
  if (bits == 8) {
    memcpy(out, packed, (size_t)count);
  } else {
    for (int32_t i = 0; i < count; i++) {
      int64_t bit = (int64_t)i * bits;
      // A sample never straddles two bytes, because the accepted depths 1, 2, 4 and 8 all divide
      // 8. At 4 bits, sample 3 starts at bit 12, which is the low half of byte 1.
      out[i] = (uint8_t)((packed[bit >> 3] >> (8 - bits - (bit & 7))) & maskValue);
    }
  }
  // The distance is the component count, so each component accumulates separately. Going upwards
  // matters: the sample added must already be restored.
  if (distance > 0)
    for (int32_t i = distance; i < count; i++) out[i] = (uint8_t)((out[i] + out[i - distance]) & maskValue);
}

// Reads n bytes; fewer at the end or on error.
int32_t readExact(EStream *s, uint8_t *buf, int32_t n) {
  int32_t got = 0;
  while (got < n) {
    // More data is requested only when the window is used up, so unread bytes aren't lost.
    if (s->cursor == s->end && EStream_fillBuffer(s, 0) <= 0) break;
    int32_t take = (int32_t)(s->end - s->cursor);
    // Bytes beyond the request stay in the window for the next read.
    if (take > n - got) take = n - got;
    memcpy(buf + got, s->cursor, (size_t)take);
    s->cursor += take;
    got += take;
  }
  return got;
}

// A plain end of the data, told apart from failures.
enum { kEnd = -1 };

// The error behind a short read: the stream's, or kEnd.
int shortRead(EStream *s) {
  int e = EStream_lastError(s);
  // A finished run-length stream reports its end as an error code; here it counts as an ordinary
  // end of data.
  return e != 0 && e != EStream_Error_RunLengthEnded ? e : kEnd;
}

// Picks the first filter whose key is present, in the order raw, LZW, Flate, run-length. For raw
// data the result is the source itself, so a caller must compare the two before destroying the
// filter.
int openFilter(Options *o, EStream *source, EStream **out) {
  *out = nullptr;
  if (keyExists(o, Image_Pdfi_Key_Raw)) {
    *out = source;
    return 0;
  }
  if (o->err == 0 && keyExists(o, Image_Pdfi_Key_Lzw)) return EStream_createLZWDecode(source, out, 1);
  if (o->err == 0 && keyExists(o, Image_Pdfi_Key_Flate)) return EStream_createInflate(source, out);
  if (o->err == 0 && keyExists(o, Image_Pdfi_Key_RunLength)) return EStream_createRLEDecode(source, out);
  // An option error takes precedence over reporting that no filter was named.
  return o->err != 0 ? o->err : Image_Pdfi_Err_NoFilter;
}

// Tells whether a scale or offset can go to an integer converter: 17 passes, 0.5 does not.
bool whole(float v) { return v == (float)(int32_t)v; }

// Everything one decode holds.
struct Work {
  // Zero-initialised before use. The row pointers point into one shared block, apart from
  // sampleRow, which may also point into the stream's window; none of them is freed separately.
  int32_t width, height, comps, bits, predictor;
  int32_t rowBytes, readBytes, bpp; // V, L and the PNG bytes per pixel
  uint8_t *fifo;
  int32_t fifoLen;
  uint8_t *readRow, *prevRow, *sampleBuffer, *samples;
  const uint8_t *sampleRow; // the current sample row: sampleBuffer, readRow, prevRow or the stream's window
  uint16_t *colourRow;
  uint8_t *alphaRow;
  bool haveRow;
};

// The next V-byte sample row into w->sampleRow: 0, kEnd at the end of the
// data, or an error.
int nextSampleRow(EStream *s, Work *w) {
  // Taken when a row as read has the same length as a sample row, so nothing has to be carried
  // over. Both lengths stay fixed during a decode, which means an image uses either this path or
  // the one below throughout.
  if (w->fifoLen == 0 && w->readBytes == w->rowBytes) {
    // A read row is a sample row: it is used where it was read (and, with
    // PNG predictors, unfiltered and kept as the row before the next).
    uint8_t filter = 0;
    if (w->predictor >= 10 && s->cursor < s->end)
      filter = *s->cursor++;
    else if (w->predictor >= 10 && readExact(s, &filter, 1) < 1)
      return shortRead(s);
    // With PNG prediction the filter byte at the head of each row chooses the kind, so filter byte
    // 4 becomes kind 14. The declared predictor only says that such bytes are present.
    int kind = w->predictor >= 10 ? filter + 10 : w->predictor;
    if (kind < 0 || kind >= 15 || !ValidPredictor[kind]) return Image_Pdfi_Err_Bad;
    // A row wholly in the stream's window is read from there; it stays
    // valid until the stream is read again, after the row is converted.
    const uint8_t *src = w->readRow;
    // If the window holds only part of the row, readExact assembles it in readRow across refills
    // instead.
    if (s->end - s->cursor >= w->readBytes) {
      src = s->cursor;
      s->cursor += w->readBytes;
    } else if (readExact(s, w->readRow, w->readBytes) < w->readBytes) {
      return shortRead(s);
    }
    if (w->predictor >= 10) {
      pngFilter(kind, w->readRow, src, w->prevRow, w->readBytes, w->bpp);
      // Swapping the buffers makes the row just rebuilt the previous row for the next call without
      // copying. The result is therefore found in prevRow, and the next call writes only to the
      // other buffer before it moves on.
      uint8_t *t = w->prevRow;
      w->prevRow = w->readRow;
      w->readRow = t;
      w->sampleRow = w->prevRow;
    } else {
      w->sampleRow = src;
    }
    return 0;
  }
  // Read rows and sample rows differ in length, so bytes queue up until a sample row is complete.
  // With 4-byte reads and 10-byte sample rows, three reads give 12 bytes, 10 are used and 2 wait
  // for the next call. The queue never exceeds rowBytes + readBytes, its allocated size, as
  // reading stops once a row is there.
  while (w->fifoLen < w->rowBytes) {
    int kind = w->predictor;
    if (w->predictor >= 10) {
      uint8_t filter = 0;
      if (readExact(s, &filter, 1) < 1) return shortRead(s);
      kind = filter + 10;
    }
    if (kind < 0 || kind >= 15 || !ValidPredictor[kind]) return Image_Pdfi_Err_Bad;
    // Predictor 2 passes through unchanged here; its differences are undone later by expand, on
    // unpacked samples.
    if (readExact(s, w->readRow, w->readBytes) < w->readBytes) return shortRead(s);
    if (w->predictor >= 10) {
      pngFilter(kind, w->readRow, w->readRow, w->prevRow, w->readBytes, w->bpp);
      memcpy(w->prevRow, w->readRow, (size_t)w->readBytes);
    }
    memcpy(w->fifo + w->fifoLen, w->readRow, (size_t)w->readBytes);
    w->fifoLen += w->readBytes;
  }
  memcpy(w->sampleBuffer, w->fifo, (size_t)w->rowBytes);
  w->sampleRow = w->sampleBuffer;
  w->fifoLen -= w->rowBytes;
  // The leftover may overlap its destination, so memmove is required rather than memcpy.
  memmove(w->fifo, w->fifo + w->rowBytes, (size_t)w->fifoLen);
  return 0;
}

} // namespace

// Uses its own Options, so an error here reaches the caller only through the return value. The
// output may be the source stream itself.
int Image_PDFI_Converter_getEStream(EStream *source, EStream **out, const Image_DecodeParams *params) {
  Options o = {params->option, params->optionData, 0};
  return openFilter(&o, source, out);
}

int Image_Pdfi_initialise(Kelda_Context *) { return 0; }
void Image_Pdfi_finalise(Image_DecoderOps *) {}
int Image_Pdfi_formatInfo(void) { return Image_Format_PdfSamples; }

int Image_Pdfi_recognise(int *score, Image_OptionFn option, void *optionData, const uint8_t *, int, uint32_t flags) {
  *score = 0;
  // Without bit 2 of flags or without a callback the score stays 0 and no option is queried.
  // Otherwise a single filter key is enough for a score of 100.
  if ((flags & 4) == 0 || option == nullptr) return 0;
  Options o = {option, optionData, 0};
  const int keys[] = {Image_Pdfi_Key_Raw, Image_Pdfi_Key_Flate, Image_Pdfi_Key_Lzw, Image_Pdfi_Key_RunLength};
  for (int k : keys) {
    if (keyExists(&o, k)) {
      *score = 100;
      break;
    }
    // keyExists is false for a failure too, so the error is checked before trying the next key.
    if (o.err != 0) return o.err;
  }
  return 0;
}

// Reports the larger of image and mask size along each axis. A 100 by 50 image with a 200 by 40
// mask is declared as 200 by 50.
int Image_Pdfi_getDimensions(Kelda_Context *, void *, EStream *, Image_DecodeData *dd, Image_OptionFn option,
                             void *optionData) {
  Options o = {option, optionData, 0};
  int32_t w = 0, h = 0, mw = 0, mh = 0;
  bool ok = getInt(&o, Image_Pdfi_Key_Width, &w) && getInt(&o, Image_Pdfi_Key_Height, &h);
  if (o.err != 0) return o.err;
  if (!ok) return Image_Pdfi_Err_Bad;
  // The mask size is optional; when absent it stays 0 and the image size wins.
  getInt(&o, Image_Pdfi_Key_MaskWidth, &mw);
  getInt(&o, Image_Pdfi_Key_MaskHeight, &mh);
  if (o.err != 0) return o.err;
  return Image_Decoder_setDimensions(dd, w > mw ? w : mw, h > mh ? h : mh, 72, 0, 3, nullptr, 0);
}

// Runs as a chain of steps guarded by ok and err: after a failure the remaining steps are skipped
// and control falls through to the shared cleanup at the end. Options are validated before the
// bitmap is requested, and the filter is opened only once a usable bitmap exists.
int Image_Pdfi_convert(Kelda_Context *, void *, void *, EStream *stream, Image_DecodeData *dd,
                       const Image_DecodeParams *params) {
  Options o = {params->option, params->optionData, 0};
  Work w = {};
  int32_t stencil = 0, model = -1, paletteBytes = 0, decodeBytes = 0, keyBytes = 0;
  uint8_t *palette = nullptr;
  float *decode = nullptr;
  int32_t *colourKey = nullptr;
  const uint8_t *softMask = nullptr;
  uint32_t softMaskBytes = 0;
  int32_t maskBits = 0, maskW = 0, maskH = 0, maskStencil = 0;
  int32_t colour = 0;
  uint16_t fill = 0;
  bool wantAlpha = false;
  PDFI_RowFn convertRow = nullptr;
  EStream *filter = nullptr;
  Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
  int err = 0;

  bool ok = getInt(&o, Image_Pdfi_Key_Width, &w.width) && getInt(&o, Image_Pdfi_Key_Height, &w.height);
  getInt(&o, Image_Pdfi_Key_ImageMask, &stencil);
  // A stencil is one bit deep whatever the options say, and its result lies in the alpha, so an
  // alpha bitmap is needed.
  if (ok && stencil) {
    w.bits = 1;
    wantAlpha = true;
  } else if (ok) {
    ok = getInt(&o, Image_Pdfi_Key_Bits, &w.bits) && (w.bits == 1 || w.bits == 2 || w.bits == 4 || w.bits == 8);
  }
  ok = ok && getInt(&o, Image_Pdfi_Key_Components, &w.comps) && getInt(&o, Image_Pdfi_Key_Model, &model);
  ok = ok && model >= 0 && model < 5 && w.width > 0 && w.height > 0;
  // The component count must fit the model.
  static const int32_t modelComps[5] = {1, 1, 3, 1, 4};
  // The model indexes the table, so its range check has to come first. A mismatched count would
  // make the converters step through the samples at the wrong stride.
  ok = ok && w.comps == modelComps[model];
  if (ok) {
    switch (model) {
    case 0:
      ok = w.bits == 1;
      wantAlpha = true;
      convertRow = PDFI_mask_565;
      break;
    case 1: convertRow = PDFI_gray_565; break;
    case 2: convertRow = PDFI_rgb_565; break;
    case 4: convertRow = PDFI_cmyk_565; break;
    default:
      palette = (uint8_t *)getArray(&o, Image_Pdfi_Key_Palette, 3, &paletteBytes);
      ok = palette != nullptr && paletteBytes >= 3; // an empty palette has no last entry
      convertRow = PDFI_palettefn_565;
      break;
    }
  }
  if (ok) {
    // Decode pairs: at least two floats per component, [0, 1] by default.
    decode = (float *)getArray(&o, Image_Pdfi_Key_Decode, 8 * w.comps, &decodeBytes);
    if (decode == nullptr && o.err == 0) {
      decode = (float *)Pal_Mem_calloc((size_t)w.comps, 8);
      if (decode == nullptr)
        o.err = Error_OutOfMemory;
      else
        for (int32_t c = 0; c < w.comps; c++) decode[2 * c + 1] = model == 3 ? (float)((1 << w.bits) - 1) : 1;
    }
  }
  bool plain = true, scaled = true;
  // Turns decode ranges into the offset and scale pairs the converters expect, on a 0..255 scale.
  // The range [0, 1] becomes {0, 17} at 4 bits and {0, 1} at 8 bits, while [1, 0] at 1 bit becomes
  // {255, -255}. Stencils and model 0 keep their raw values, since only the first one is compared
  // with 0.
  if (ok && decode != nullptr && model != 0 && model != 3 && !stencil) {
    float maxSample = (float)((1 << w.bits) - 1);
    for (int32_t c = 0; c < w.comps; c++) {
      float lo = decode[2 * c], hi = decode[2 * c + 1];
      decode[2 * c] = 255 * lo;
      decode[2 * c + 1] = 255 * (hi - lo) / maxSample;
      // Both flags must hold for every component, as one converter handles the whole pixel.
      plain = plain && decode[2 * c] == 0 && decode[2 * c + 1] == 1;
      scaled = scaled && decode[2 * c] == 0 && whole(decode[2 * c + 1]);
    }
  }
  if (ok && o.err == 0) {
    // The colour key comes first: when that key is present, the soft mask isn't looked at.
    if (keyExists(&o, Image_Pdfi_Key_ColourKey)) {
      int32_t *raw = (int32_t *)getArray(&o, Image_Pdfi_Key_ColourKey, 8 * w.comps, &keyBytes);
      if (raw != nullptr) {
        // Ranges the array leaves out match nothing.
        for (int32_t i = keyBytes / 4; i < 2 * w.comps; i++) raw[i] = i % 2 ? -1 : 256;
        colourKey = raw;
        wantAlpha = true;
      }
    } else if (o.err == 0 && keyType(&o, Image_Pdfi_Key_SoftMask) == (int)sizeof(void *)) {
      const uint8_t *p = nullptr;
      int type = (int)sizeof(void *);
      o.err = o.fn(o.data, Image_Pdfi_Key_SoftMask, &p, &type);
      // Once a soft mask is given, its depth, width, height and polarity are all required, and a
      // missing one rejects the image.
      ok = o.err == 0 && p != nullptr && getInt(&o, Image_Pdfi_Key_MaskBits, &maskBits) &&
           getInt(&o, Image_Pdfi_Key_MaskWidth, &maskW) && getInt(&o, Image_Pdfi_Key_MaskHeight, &maskH) &&
           getInt(&o, Image_Pdfi_Key_MaskIsStencil, &maskStencil);
      if (ok) {
        // The mask data starts with a 4-byte length, copied with memcpy because the pointer need
        // not be aligned. The mask is borrowed and isn't freed here.
        memcpy(&softMaskBytes, p, 4);
        softMask = p + 4;
        wantAlpha = true;
      }
    }
  }
  if (ok && getInt(&o, Image_Pdfi_Key_Colour, &colour)) {
    // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x00FF8000 packs to 0xFC00.
    // Without a colour, fill stays 0, which is black.
    uint32_t c = (uint32_t)colour;
    fill = (uint16_t)(((c >> 16 & 255) >> 3) << 11 | ((c >> 8 & 255) >> 2) << 5 | (c & 255) >> 3);
  }
  if (o.err != 0) err = o.err;
  else if (!ok) err = Image_Pdfi_Err_Bad;
  if (err == 0) {
    // Converter refinement.
    if (stencil)
      convertRow = decode[0] == 0 ? PDFI_imagemask1_16bit : PDFI_imagemask0_16bit;
    else if (model == 1 || model == 2 || model == 4) {
      // Order matters in this choice. Keyed comes first because it is the only kind here that
      // tests the colour key; after it the cheaper converters are tried, and the general
      // floating-point one takes what is left.
      int i = model == 1 ? 0 : model == 2 ? 1 : 2;
      static const PDFI_RowFn Plain[] = {PDFI_gray_565, PDFI_rgb_565, PDFI_cmyk_565};
      static const PDFI_RowFn Scaled[] = {PDFI_gray_S_565, PDFI_rgb_S_565, PDFI_cmyk_S_565};
      static const PDFI_RowFn Keyed[] = {PDFI_gray_CD_565, PDFI_rgb_CD_565, PDFI_cmyk_CD_565};
      static const PDFI_RowFn Decoded[] = {PDFI_gray_D_565, PDFI_rgb_D_565, PDFI_cmyk_D_565};
      if (colourKey != nullptr)
        convertRow = Keyed[i];
      else if (plain && w.bits == 8)
        convertRow = Plain[i];
      else if (scaled)
        convertRow = Scaled[i];
      else if (model == 1 && decode[0] == 255 && decode[1] == -255)
        convertRow = PDFI_gray_MI_565;
      else if (model == 1 && whole(decode[0]) && whole(decode[1]))
        convertRow = PDFI_gray_DI_565;
      else
        convertRow = Decoded[i];
    }
  }
  // Samples are bytes: an indexed image looks each up in a table of all 256
  // values made once, not in the palette pixel by pixel.
  uint16_t paletteTable[256];
  const uint8_t *rowPalette = palette;
  // A trailing partial entry is dropped: 8 bytes count as 2 entries.
  int32_t rowEntries = paletteBytes / 3;
  if (err == 0 && convertRow == PDFI_palettefn_565) {
    PDFI_paletteTable_565(palette, rowEntries, paletteTable);
    convertRow = PDFI_palette16_565;
    rowPalette = (const uint8_t *)paletteTable;
    rowEntries = 256;
  }
  int32_t declW = w.width > maskW ? w.width : maskW, declH = w.height > maskH ? w.height : maskH;
  if (err == 0) err = Image_Decoder_setDimensions(dd, declW, declH, 72, 0, 3, nullptr, 0);
  // Every row below is written whole before it is reported.
  if (err == 0) Image_Decoder_writesEveryRow(dd);
  if (err == 0)
    err = Image_Decoder_getBitmap(dd, &bitmap, params->colourFormat, wantAlpha ? &alpha : nullptr,
                                  params->alphaFormat, 0);
  // The bitmap handed back is checked against what was asked for, because the loop below writes
  // declW by declH pixels in one of these two formats only.
  if (err == 0 && (bitmap == nullptr || bitmap->width != declW || bitmap->height != declH ||
                   (wantAlpha && alpha == nullptr) ||
                   (bitmap->format != Pixel_Format_b5g6r5 && bitmap->format != Pixel_Format_r8g8b8x8)))
    err = Image_Error_Reduced;
  if (err == 0) err = Image_PDFI_Converter_getEStream(stream, &filter, params);
  if (err == 0) {
    int32_t predictorBits = 8;
    w.predictor = 1;
    getInt(&o, Image_Pdfi_Key_Predictor, &w.predictor);
    getInt(&o, Image_Pdfi_Key_PredictorBits, &predictorBits);
    err = o.err;
    // Computed in 64 bits, since the product may not fit 32. A row of 10 pixels with 3 components
    // of 4 bits has 120 bits, or 15 bytes.
    int64_t v = ((int64_t)w.width * w.comps * w.bits + 7) / 8, l = v, bpp = 1;
    if (w.predictor > 1) {
      if (predictorBits < 1 || predictorBits > 16) predictorBits = 8;
      l = ((int64_t)predictorBits * w.width * w.comps + 7) / 8;
      // Rounded up so that a pixel smaller than a byte still counts as 1: the PNG filters look
      // back by whole bytes.
      bpp = ((int64_t)predictorBits * w.comps + 7) / 8;
    }
    // The limit also keeps the later 32-bit sums of row lengths and the sample count within range.
    if (err == 0 && (v > 0x1000000 || l > 0x1000000)) err = Image_Pdfi_Err_Bad;
    w.rowBytes = (int32_t)v, w.readBytes = (int32_t)l, w.bpp = (int32_t)bpp;
  }
  uint8_t *block = nullptr;
  if (err == 0) {
    size_t samples = (size_t)w.width * w.comps;
    size_t total = (size_t)w.rowBytes + w.readBytes + 2 * (size_t)w.readBytes + (size_t)w.rowBytes + samples +
                   2 * (size_t)w.width + (size_t)w.width + 16;
    // One zeroed block holds all the row buffers, so a single free releases them. The zeros
    // matter: prevRow has to be all 0 for the first PNG-filtered row. A change to the layout below
    // must be matched in total.
    block = (uint8_t *)Pal_Mem_calloc(1, total);
    if (block == nullptr) err = Error_OutOfMemory;
    if (block != nullptr) {
      w.colourRow = (uint16_t *)block; // first, for its alignment
      w.alphaRow = block + 2 * (size_t)w.width;
      w.fifo = w.alphaRow + w.width;
      w.readRow = w.fifo + w.rowBytes + w.readBytes;
      w.prevRow = w.readRow + w.readBytes;
      w.sampleBuffer = w.prevRow + w.readBytes;
      w.samples = w.sampleBuffer + w.rowBytes;
    }
  }
  int64_t lastSource = -1;
  const bool direct = err == 0 && declW == w.width && declH == w.height && bitmap->format == Pixel_Format_b5g6r5;
  // moreDecoded, at the end of each row, yields and notices a shutdown.
  for (int32_t row = 0; err == 0 && row < declH; row++) {
    // Stretches the image vertically by repeating rows: height 2 onto 4 output rows gives 0, 0, 1,
    // 1. As declH is never below the image height, no source row is skipped, which a stream read
    // in sequence relies on.
    int64_t source = (int64_t)w.height * row / declH;
    if (source != lastSource) {
      lastSource = source;
      int e = nextSampleRow(filter, &w);
      // Tolerated only after at least one good row, so in the direct case row - 1 exists.
      // Otherwise colourRow and alphaRow still hold the last row and need no copy. Data without
      // PNG prediction that ends early is an error.
      if (e == kEnd && w.predictor >= 10 && w.haveRow) {
        // PNG-predicted data that ends early repeats its last row.
        if (direct) {
          memcpy(Wasp_Bitmap_pixelAt(bitmap, 0, row), Wasp_Bitmap_pixelAt(bitmap, 0, row - 1), (size_t)declW * 2);
          if (alpha != nullptr)
            memcpy(Wasp_Bitmap_pixelAt(alpha, 0, row), Wasp_Bitmap_pixelAt(alpha, 0, row - 1), (size_t)declW);
        }
      } else if (e != 0) {
        err = e == kEnd ? Image_Pdfi_Err_Bad : e;
        break;
      } else {
        w.haveRow = true;
        // Whole 8-bit samples are converted where they are.
        const uint8_t *samples = w.sampleRow;
        // Predictor 2 needs this step even at 8 bits, because expand also undoes the differences.
        // It writes to a separate buffer, leaving the stream's window untouched.
        if (w.bits != 8 || w.predictor == 2) {
          expand(w.sampleRow, w.samples, w.width * w.comps, w.bits, w.predictor == 2 ? w.comps : 0);
          samples = w.samples;
        }
        if (direct) {
          // Every row is a new sample row at the bitmap's own width and
          // format: converted straight into the bitmap.
          uint8_t *a = alpha != nullptr ? Wasp_Bitmap_pixelAt(alpha, 0, row) : w.alphaRow;
          // The 16-bit converters always write alpha, so without an alpha bitmap the scratch row
          // takes it.
          convertRow(samples, (uint16_t *)Wasp_Bitmap_pixelAt(bitmap, 0, row), a, w.width, decode, colourKey, fill,
                     rowPalette, rowEntries);
        } else {
          convertRow(samples, w.colourRow, w.alphaRow, w.width, decode, colourKey, fill, rowPalette, rowEntries);
        }
      }
    }
    uint8_t *out = Wasp_Bitmap_pixelAt(bitmap, 0, row);
    uint8_t *a = alpha != nullptr ? Wasp_Bitmap_pixelAt(alpha, 0, row) : nullptr;
    // Same width and format but a different height: the converted row is copied whole, again for
    // each repeated output row.
    if (!direct && declW == w.width && bitmap->format == Pixel_Format_b5g6r5) {
      memcpy(out, w.colourRow, (size_t)declW * 2);
      if (a != nullptr) memcpy(a, w.alphaRow, (size_t)declW);
    }
    for (int32_t x = 0; (declW != w.width || bitmap->format != Pixel_Format_b5g6r5) && x < declW; x++) {
      // Picks the source column the same way as the rows: width 3 onto 6 maps x = 5 to column 2.
      int32_t sx = declW == w.width ? x : (int32_t)((int64_t)x * w.width / declW);
      uint16_t p = w.colourRow[sx];
      if (bitmap->format == Pixel_Format_b5g6r5) {
        ((uint16_t *)out)[x] = p;
      } else {
        int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        // The top bits are repeated in the low ones so that full intensity stays full: 31 becomes
        // 255, where a plain shift would stop at 248.
        out[4 * x] = (uint8_t)(r << 3 | r >> 2), out[4 * x + 1] = (uint8_t)(g << 2 | g >> 4);
        out[4 * x + 2] = (uint8_t)(b << 3 | b >> 2), out[4 * x + 3] = 0;
      }
      if (a != nullptr) a[x] = w.alphaRow[sx];
    }
    // Replaces the alpha written above, so it has to come after the row is stored. The mask is
    // applied pixel for pixel without scaling, and pixels beyond its edges are opaque.
    if (softMask != nullptr && a != nullptr) {
      // The mask's own samples, checked against its byte count each row.
      int64_t maskRow = maskBits == 8 ? maskW : (maskW + 7) / 8;
      // A row counts only if all its bytes fit in the declared length; a truncated mask leaves the
      // remaining rows opaque.
      bool inside = row < maskH && (int64_t)(row + 1) * maskRow <= (int64_t)softMaskBytes;
      const uint8_t *m = softMask + (inside ? row * maskRow : 0);
      for (int32_t x = 0; x < declW; x++) {
        if (!inside || x >= maskW) {
          a[x] = 255;
        } else if (maskBits == 8) {
          a[x] = m[x];
        } else {
          int set = (m[x >> 3] >> (7 - (x & 7))) & 1;
          // maskStencil flips the polarity: a set bit is opaque when it is 0, and a clear bit is
          // opaque when it isn't.
          a[x] = (set != 0) != (maskStencil != 0) ? 255 : 0;
        }
      }
    }
    // A non-zero result ends the loop through its err condition and becomes the return value.
    err = Image_Decoder_moreDecoded(dd, 0, row, declW, 1);
  }
  if (err == 0 && !wantAlpha) Image_Decoder_removeAlphaBitmap(dd);
  // Reached on success and failure alike. With raw data the filter is the caller's stream and must
  // not be destroyed here.
  if (filter != nullptr && filter != stream) EStream_destroy(filter);
  Pal_Mem_free(block);
  Pal_Mem_free(palette);
  Pal_Mem_free(decode);
  Pal_Mem_free(colourKey);
  return err;
}

Image_DecoderOps *Image_Pdfi_getDecoder(void) {
  // Zeroed, so members not assigned below are null or 0. The caller receives the block, or null
  // when memory runs out; Image_Pdfi_finalise doesn't free it.
  Image_DecoderOps *ops = (Image_DecoderOps *)Pal_Mem_calloc(1, sizeof *ops);
  if (ops == nullptr) return nullptr;
  ops->initialise = Image_Pdfi_initialise;
  ops->finalise = Image_Pdfi_finalise;
  ops->recognise = Image_Pdfi_recognise;
  ops->getDimensions = Image_Pdfi_getDimensions;
  ops->convert = Image_Pdfi_convert;
  ops->formatInfo = Image_Pdfi_formatInfo;
  return ops;
}
