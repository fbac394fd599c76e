// Image streams and their parameter record.
#include "libraries/pdf/pdf_image.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/images/image.h"
#include "libraries/pdf/pdf_color.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_scanner.h"
#include "libraries/pdf/pdf_stream.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/estream.h"

int image_sendraw(PDFFile *pdf, PDFObject *, EStream *stream, unsigned char **data, size_t *length) {
  return PDFStream_readAllYielding(pdf != nullptr ? pdf->ctx : nullptr, stream, PDFStream_MaxDecoded, data, length);
}

int metadata_merge(PDFFile *pdf, PDFObject **holder, PDFObject *source) {
  if (source == nullptr) return 0;
  int err = PDFLookup_Indirections(pdf, &source);
  if (err != 0 || source == nullptr || source->kind == PDFObject_Null) return err;
  if (source->kind != PDFObject_Dictionary && source->kind != PDFObject_Stream) return PDF_Error_Syntax;
  PDFDictBody *d = PDFObject_dictBody(source);
  if (d == nullptr || d->count == 0) return 0;
  if (*holder == nullptr && (err = PDFObject_DictionaryCreate(holder)) != 0) return err;
  return PDFObject_DictionaryMerge(pdf, *holder, source);
}

namespace {

PDFObject *lookup(PDFImageMeta *r, int32_t key, int32_t alternative) {
  PDFObject *v = nullptr;
  if (r->merged == nullptr) return nullptr;
  if (PDFLookup_Dictionary(nullptr, key, r->merged, &v) != 0) return nullptr;
  if (v == nullptr && alternative != 0 && PDFLookup_Dictionary(nullptr, alternative, r->merged, &v) != 0) return nullptr;
  return v;
}

void destroyRecord(PDFImageMeta *r) {
  if (r == nullptr) return;
  PDFObject_freeCloned(nullptr, r->merged);
  Pal_Mem_free(r->maskSamples);
  Pal_Mem_free(r);
}

int answerInt(int *type, void *value, int32_t v) {
  *type = 4;
  if (value != nullptr) *(int32_t *)value = v;
  return 0;
}

int absent(int *type, void *value) {
  *type = -1;
  if (value != nullptr) *(int32_t *)value = 0;
  return 0;
}

int present(int *type, int yes) {
  *type = yes ? 0 : -1;
  return 0;
}

// Model and component count of the image's colour space.
int colourModel(PDFImageMeta *r, int32_t *model, int32_t *components) {
  *model = 0;
  *components = 1;
  PDFObject *space = lookup(r, PDFName_ColorSpace, PDFName_CS);
  if (space == nullptr) return 0;
  PDFColorRecord c;
  memset(&c, 0, sizeof c);
  int err = PDFColor_setColorSpace(nullptr, &c, space);
  if (err != 0) return err;
  switch (c.kind) {
  case PDFColor_Gray:
  case PDFColor_Separation: *model = 1; break;
  case PDFColor_RGB:
    *model = 2;
    *components = 3;
    break;
  case PDFColor_Indexed: *model = 3; break;
  case PDFColor_CMYK:
    *model = 4;
    *components = 4;
    break;
  default: return PDF_Error_UnsupportedColourSpace;
  }
  return 0;
}

// One RGB triple per index of an Indexed space's table.
int palette(PDFImageMeta *r, void *value, int *type) {
  *type = -1;
  PDFObject *space = lookup(r, PDFName_ColorSpace, PDFName_CS);
  if (space == nullptr) return 0;
  PDFColorRecord c;
  memset(&c, 0, sizeof c);
  int err = PDFColor_setColorSpace(nullptr, &c, space);
  if (err != 0) return err;
  if (c.kind != PDFColor_Indexed) return 0;
  PDFObject *table = c.object;
  if (table != nullptr && table->kind == PDFObject_Dictionary) {
    PDFObject *contents = nullptr;
    if ((err = PDFLookup_Dictionary(nullptr, PDFName_StreamContents, table, &contents)) != 0) return err;
    table = contents;
  }
  if (table == nullptr || table->kind != PDFObject_String) return PDF_Error_Syntax;
  if (c.baseKind != PDFColor_Gray && c.baseKind != PDFColor_RGB && c.baseKind != PDFColor_CMYK) return PDF_Error_Syntax;
  PDFStringBody *s = (PDFStringBody *)table->value.p;
  size_t have = s != nullptr ? s->length : 0;
  const unsigned char *bytes = s != nullptr ? PDFString_bytes(s) : nullptr;
  int32_t entries = c.hival + 1;
  *type = entries * 3;
  if (value == nullptr) return 0;
  unsigned char *out = (unsigned char *)value;
  memset(out, 0, (size_t)entries * 3);
  for (int32_t i = 0; i < entries; i++) {
    unsigned char *p = out + 3 * i;
    size_t at;
    switch (c.baseKind) {
    case PDFColor_RGB:
      for (int k = 0; k < 3; k++) {
        at = (size_t)i * 3 + (size_t)k;
        p[k] = at < have ? bytes[at] : 0;
      }
      break;
    case PDFColor_Gray:
      at = (size_t)i;
      p[0] = p[1] = p[2] = at < have ? bytes[at] : 0;
      break;
    default: {
      at = (size_t)i * 4;
      if (at + 4 > have) break;
      int k = bytes[at + 3];
      for (int ch = 0; ch < 3; ch++) {
        int v = 255 - bytes[at + ch] - k;
        p[ch] = (unsigned char)(v < 0 ? 0 : v);
      }
      break;
    }
    }
  }
  return 0;
}

int decodeColours(PDFImageMeta *r, void *value, int *type) {
  *type = -1;
  float *d = nullptr;
  int32_t n = 0;
  int err = do_meta_lookup_decode(r, &d, &n);
  if (err != 0 || d == nullptr) return err;
  PDFObject *space = lookup(r, PDFName_ColorSpace, PDFName_CS);
  if (n % 2 != 0) err = PDF_Error_Syntax;
  else if (space != nullptr) {
    PDFColorRecord c;
    memset(&c, 0, sizeof c);
    uint32_t colours[2];
    err = PDFColor_setColorSpace(nullptr, &c, space);
    for (int half = 0; err == 0 && half < 2; half++) {
      PDFColor_setColorFromFloats(&c, n / 2, d + half * (n / 2));
      colours[half] = PDFColor_getWaspColor(nullptr, &c);
    }
    if (err == 0) {
      *type = 8;
      if (value != nullptr) memcpy(value, colours, sizeof colours);
    }
  }
  Pal_Mem_free(d);
  return err;
}

} // namespace

int do_meta_lookup_int(PDFImageMeta *r, int32_t key, int32_t alternative, int *type, int32_t *value) {
  *value = 0;
  PDFObject *v = lookup(r, key, alternative);
  if (v == nullptr) {
    *type = -1;
    return 0;
  }
  *type = 4;
  return PDFInterpret_Number_int(nullptr, v, value);
}

int do_meta_lookup_bool(PDFImageMeta *r, int32_t key, int32_t alternative, int *type, int32_t *value,
                        int32_t fallback) {
  *type = 4;
  *value = fallback;
  PDFObject *v = lookup(r, key, alternative);
  if (v == nullptr) return 0;
  int b = 0;
  int err = PDFInterpret_Bool(nullptr, v, &b);
  if (err == 0) *value = b;
  return err;
}

int do_meta_lookup_decodeparms(PDFImageMeta *r, PDFObject **parameters) {
  *parameters = nullptr;
  PDFObject *v = lookup(r, PDFName_DecodeParms, PDFName_DP);
  if (v == nullptr) return 0;
  if (v->kind == PDFObject_Array) {
    int32_t n = 0;
    int err = PDFObject_Length(nullptr, v, &n);
    if (err != 0 || n == 0) return err;
    if ((err = PDFLookup_Array(nullptr, n - 1, v, &v)) != 0) return err;
  }
  if (v != nullptr && v->kind == PDFObject_Dictionary) *parameters = v;
  return 0;
}

int do_meta_lookup_decode(PDFImageMeta *r, float **values, int32_t *count) {
  *values = nullptr;
  *count = 0;
  PDFObject *v = lookup(r, PDFName_Decode, PDFName_D);
  if (v == nullptr) return 0;
  int32_t n = 0;
  int err = PDFObject_Length(nullptr, v, &n);
  if (err != 0) return err;
  if (v->kind != PDFObject_Array) return PDF_Error_NotArray;
  float *f = (float *)Pal_Mem_calloc((size_t)(n > 0 ? n : 1), sizeof(float));
  if (f == nullptr) return Error_OutOfMemory;
  if ((err = PDFLookup_Array_AsFloats(nullptr, v, n, f)) != 0) {
    Pal_Mem_free(f);
    return err;
  }
  *values = f;
  *count = n;
  return 0;
}

int meta_generic(PDFImageMeta *r, int key, void *value, int *type, int kind) {
  int dummy = 0;
  if (type == nullptr) type = &dummy;
  int32_t v = 0;
  int err = 0;
  switch (key) {
  case 0:
    destroyRecord(r);
    return 0;
  case 1: err = do_meta_lookup_int(r, PDFName_Width, PDFName_W, type, &v); break;
  case 2: err = do_meta_lookup_int(r, PDFName_Height, PDFName_H, type, &v); break;
  case 3: return r->hasMask ? answerInt(type, value, r->maskWidth) : absent(type, value);
  case 4: return r->hasMask ? answerInt(type, value, r->maskHeight) : absent(type, value);
  case 5: return answerInt(type, value, 72);
  case 6: return present(type, kind == PDFImageCodec_Fax);
  case 7: return present(type, kind == PDFImageCodec_Raw);
  case 8: return present(type, kind == PDFImageCodec_Lzw);
  case 9: return present(type, kind == PDFImageCodec_Flate);
  case 10: return present(type, kind == PDFImageCodec_Rle);
  case 13: return present(type, kind == PDFImageCodec_Jbig);
  case 14: return present(type, kind == PDFImageCodec_Jpx);
  case 15:
    // The colour is kept red in the low byte; the decoder reads it red in
    // bits 16-23.
    err = do_meta_lookup_int(r, PDFName_Color, 0, type, &v);
    v = (int32_t)(((uint32_t)v & 0xFF) << 16 | ((uint32_t)v & 0xFF00) | ((uint32_t)v >> 16 & 0xFF));
    break;
  case 16: {
    float *d = nullptr;
    int32_t n = 0;
    if ((err = do_meta_lookup_decode(r, &d, &n)) != 0) return err;
    *type = d != nullptr ? n * 4 : -1;
    if (d != nullptr && value != nullptr) memcpy(value, d, (size_t)n * 4);
    Pal_Mem_free(d);
    return 0;
  }
  case 17: return decodeColours(r, value, type);
  case 18: {
    PDFObject *m = lookup(r, PDFName_Mask, 0);
    int32_t n = 0;
    if (m == nullptr || m->kind != PDFObject_Array) return absent(type, value);
    if ((err = PDFObject_Length(nullptr, m, &n)) != 0) return err;
    *type = n * 4;
    if (value != nullptr) err = PDFLookup_Array_AsInts(nullptr, m, n, (int32_t *)value);
    return err;
  }
  case 19:
    if (!r->hasMask) return absent(type, nullptr);
    *type = (int)sizeof(void *);
    if (value != nullptr) *(void **)value = r->maskSamples;
    return 0;
  case 20:
    err = do_meta_lookup_bool(r, PDFName_ImageMask, PDFName_IM, type, &v, 0);
    break;
  case 21: return answerInt(type, value, r->maskIsImageMask);
  case 22: err = do_meta_lookup_int(r, PDFName_EarlyChange, 0, type, &v); break;
  case 23:
    if (kind == PDFImageCodec_Lzw || kind == PDFImageCodec_Flate) {
      PDFObject *p = nullptr;
      if ((err = do_meta_lookup_decodeparms(r, &p)) != 0) return err;
      if (p == nullptr) return absent(type, value);
      PDFObject *pred = nullptr;
      if ((err = PDFLookup_Dictionary(nullptr, PDFName_Predictor, p, &pred)) != 0) return err;
      if (pred == nullptr) return absent(type, value);
      *type = 4;
      err = PDFInterpret_Number_int(nullptr, pred, &v);
    } else {
      err = do_meta_lookup_int(r, PDFName_Predictor, 0, type, &v);
    }
    break;
  case 24: err = do_meta_lookup_int(r, PDFName_Colors, 0, type, &v); break;
  case 25: err = do_meta_lookup_int(r, PDFName_Columns, 0, type, &v); break;
  case 26: {
    PDFObject *p = nullptr;
    if ((err = do_meta_lookup_decodeparms(r, &p)) != 0) return err;
    if (p == nullptr) return absent(type, value);
    PDFImageMeta inner = {p, 0, 0, 0, 0, 0, nullptr};
    err = do_meta_lookup_int(&inner, PDFName_BitsPerComponent, PDFName_BPC, type, &v);
    break;
  }
  case 27: err = do_meta_lookup_int(r, PDFName_BitsPerComponent, PDFName_BPC, type, &v); break;
  case 28: return r->hasMask ? answerInt(type, value, r->maskBits) : absent(type, value);
  case 29:
  case 30: {
    int32_t model = 0, components = 1;
    if ((err = colourModel(r, &model, &components)) != 0) {
      *type = -1;
      return err;
    }
    return answerInt(type, value, key == 29 ? model : components);
  }
  case 31: return palette(r, value, type);
  case 32: err = do_meta_lookup_int(r, PDFName_K, 0, type, &v); break;
  case 33: err = do_meta_lookup_bool(r, PDFName_EndOfLine, 0, type, &v, 0); break;
  case 34: err = do_meta_lookup_bool(r, PDFName_EncodedByteAlign, 0, type, &v, 0); break;
  case 35: err = do_meta_lookup_bool(r, PDFName_EndOfBlock, 0, type, &v, 1); break;
  case 36: err = do_meta_lookup_bool(r, PDFName_BlackIs1, 0, type, &v, 0); break;
  case 37: err = do_meta_lookup_int(r, PDFName_DamagedRowsBeforeError, 0, type, &v); break;
  default: return absent(type, nullptr);
  }
  if (value != nullptr) *(int32_t *)value = v;
  return err;
}

int meta_raw(void *r, int key, void *value, int *type) {
  return meta_generic((PDFImageMeta *)r, key, value, type, PDFImageCodec_Raw);
}
int meta_jpeg(void *r, int key, void *value, int *type) {
  return meta_generic((PDFImageMeta *)r, key, value, type, PDFImageCodec_Jpeg);
}
int meta_fax(void *r, int key, void *value, int *type) {
  return meta_generic((PDFImageMeta *)r, key, value, type, PDFImageCodec_Fax);
}
int meta_lzw(void *r, int key, void *value, int *type) {
  return meta_generic((PDFImageMeta *)r, key, value, type, PDFImageCodec_Lzw);
}
int meta_flate(void *r, int key, void *value, int *type) {
  return meta_generic((PDFImageMeta *)r, key, value, type, PDFImageCodec_Flate);
}
int meta_rle(void *r, int key, void *value, int *type) {
  return meta_generic((PDFImageMeta *)r, key, value, type, PDFImageCodec_Rle);
}
int meta_jbig(void *r, int key, void *value, int *type) {
  return meta_generic((PDFImageMeta *)r, key, value, type, PDFImageCodec_Jbig);
}
int meta_jpx(void *r, int key, void *value, int *type) {
  return meta_generic((PDFImageMeta *)r, key, value, type, PDFImageCodec_Jpx);
}

namespace {

typedef int (*MetaFn)(void *, int, void *, int *);
const MetaFn queryOf[8] = {meta_raw, meta_jpeg, meta_fax, meta_lzw, meta_flate, meta_rle, meta_jbig, meta_jpx};

int intOf(PDFFile *pdf, PDFObject *dict, int32_t key, int32_t alternative, int32_t *out) {
  PDFObject *v = nullptr;
  *out = 0;
  int err = PDFLookup_Dictionary(pdf, key, dict, &v);
  if (err == 0 && v == nullptr && alternative != 0) err = PDFLookup_Dictionary(pdf, alternative, dict, &v);
  if (err == 0) err = PDFInterpret_Number_int(pdf, v, out);
  return err;
}

// A fax-coded mask: made into an image of its own, decoded a byte per pixel
// and packed a bit per pixel (set where the byte is 0), rows padded to
// whole bytes, most significant bit first. Only when the image has the
// mask's size.
int faxMask(PDFFile *pdf, PDFObject *mask, int32_t w, int32_t h, uint32_t **out) {
  *out = nullptr;
  Image_Handle *image = nullptr;
  int32_t iw = 0, ih = 0;
  pdf->maskDepth++;
  int err = PDFStream_image(pdf, mask, nullptr, 0, &image, &iw, &ih);
  pdf->maskDepth--;
  if (err != 0 || image == nullptr) return err;
  Wasp_Bitmap *bitmap = nullptr;
  Image_Claim *claim = nullptr;
  int status = 0;
  err = Image_claim(image, Pixel_Format_g8, 0, nullptr, nullptr, 0, nullptr, &bitmap, nullptr, &status, &claim);
  // The framework may hand out its own pixel format: a pixel counts as 0
  // when all its bytes are.
  size_t pixelSize = bitmap != nullptr ? (size_t)Pixel_getSize(bitmap->format) : 0;
  if (err == 0 && bitmap != nullptr && bitmap->width == w && bitmap->height == h && w > 0 && h > 0 && pixelSize > 0) {
    size_t rowBytes = ((size_t)w + 7) / 8, length = rowBytes * (size_t)h;
    uint32_t *block = length <= 0xFFFFFFFFu ? (uint32_t *)Pal_Mem_calloc(1, sizeof(uint32_t) + length) : nullptr;
    if (block == nullptr) {
      err = Error_OutOfMemory;
    } else {
      block[0] = (uint32_t)length;
      unsigned char *bits = (unsigned char *)(block + 1);
      for (int32_t y = 0; y < h; y++) {
        for (int32_t x = 0; x < w; x++) {
          const uint8_t *px = Wasp_Bitmap_pixelAt(bitmap, x, y);
          bool zero = true;
          for (size_t k = 0; k < pixelSize && zero; k++) zero = px[k] == 0;
          if (zero) bits[(size_t)y * rowBytes + (size_t)x / 8] |= (unsigned char)(0x80 >> (x % 8));
        }
      }
      *out = block;
    }
  }
  if (claim != nullptr) Image_release(image, claim);
  Image_destroy(image);
  return err;
}

// Reads the soft mask or mask stream; its own decoding failures only drop
// the mask.
int readMask(PDFFile *pdf, PDFObject *image, PDFImageMeta *r) {
  PDFObject *mask = nullptr;
  int err = PDFLookup_Dictionary(pdf, PDFName_SMask, image, &mask);
  if (err == 0 && mask == nullptr) err = PDFLookup_Dictionary(pdf, PDFName_Mask, image, &mask);
  if (err != 0 || mask == nullptr || mask->kind != PDFObject_Stream) return err;
  int32_t bits = 0, w = 0, h = 0, isMask = 0;
  PDFObject *v = nullptr;
  if ((err = PDFLookup_Dictionary(pdf, PDFName_BitsPerComponent, mask, &v)) != 0) return err;
  if (v != nullptr && (err = PDFInterpret_Number_int(pdf, v, &bits)) != 0) return err;
  if ((err = intOf(pdf, mask, PDFName_Width, PDFName_W, &w)) != 0 ||
      (err = intOf(pdf, mask, PDFName_Height, PDFName_H, &h)) != 0)
    return err;
  if ((err = PDFLookup_Dictionary(pdf, PDFName_ImageMask, mask, &v)) != 0) return err;
  if (v == nullptr && (err = PDFLookup_Dictionary(pdf, PDFName_IM, mask, &v)) != 0) return err;
  if (v != nullptr && (err = PDFInterpret_Bool(pdf, v, &isMask)) != 0) return err;
  PDFObject *filter = nullptr;
  if ((err = PDFLookup_Dictionary(pdf, PDFName_Filter, mask, &filter)) != 0) return err;
  if (filter == nullptr && (err = PDFLookup_Dictionary(pdf, PDFName_F, mask, &filter)) != 0) return err;
  int plain = filter == nullptr || (filter->kind == PDFObject_Name &&
                                    (filter->second == PDFName_FlateDecode || filter->second == PDFName_Fl));
  int fax = filter != nullptr && filter->kind == PDFObject_Name &&
            (filter->second == PDFName_CCITTFaxDecode || filter->second == PDFName_CCF);
  uint32_t *block = nullptr;
  if (plain) {
    unsigned char *data = nullptr;
    size_t length = 0;
    err = PDFStream_asMemory(pdf, mask, &data, &length);
    if (err == 0 && length <= 0xFFFFFFFFu) block = (uint32_t *)Pal_Mem_malloc(sizeof(uint32_t) + length);
    if (block != nullptr) {
      block[0] = (uint32_t)length;
      if (length != 0) memcpy(block + 1, data, length);
    } else if (err == 0) {
      err = Error_OutOfMemory;
    }
    Pal_Mem_free(data);
  } else if (fax && pdf->maskDepth == 0) {
    err = faxMask(pdf, mask, w, h, &block);
  }
  if (block == nullptr) {
    // The mask's own failures only drop it.
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return 0;
  }
  r->maskSamples = block;
  r->hasMask = 1;
  r->maskIsImageMask = isMask;
  r->maskBits = bits;
  r->maskWidth = w;
  r->maskHeight = h;
  return 0;
}

} // namespace

int metadata_build(PDFFile *pdf, PDFObject *image, int32_t colour, PDFImageMeta *r) {
  int err = 0;
  if (r->merged == nullptr) err = PDFObject_DictionaryCreate(&r->merged);
  if (err == 0) err = PDFObject_DictionaryInsertRawInt(pdf, r->merged, "Color", colour, 1);
  if (err == 0) err = metadata_merge(pdf, &r->merged, image);
  if (err == 0) err = PDFObject_DictionaryMinimise(r->merged);
  if (err == 0) err = readMask(pdf, image, r);
  if (err == 0) {
    PDFObject *space = lookup(r, PDFName_ColorSpace, PDFName_CS);
    if (space != nullptr) err = PDFColor_resolveColorSpace(pdf, space);
  }
  return err;
}

int PDFStream_image(PDFFile *pdf, PDFObject *image, PDFScanner *scanner, int32_t colour, Image_Handle **out,
                    int32_t *width, int32_t *height) {
  *out = nullptr;
  *width = *height = 0;
  int err = PDFLookup_Indirections(pdf, &image);
  if (err != 0) return err;
  if (image == nullptr || (image->kind != PDFObject_Stream && image->kind != PDFObject_Dictionary))
    return PDF_Error_BadStream;
  int fromFile = scanner == nullptr;
  PDFScanner *source = fromFile ? pdf->scanner : scanner;
  if (source == nullptr) return PDF_Error_NoFile;
  // One white-space byte separates "ID" from inline data and is not part of it.
  if (!fromFile) PDFScanner_skipOneWhite(source);
  int32_t length = 0;
  if (fromFile) {
    PDFObject *v = nullptr;
    if (image->kind != PDFObject_Stream) return PDF_Error_BadStream;
    if ((err = PDFLookup_Dictionary(pdf, PDFName_Length, image, &v)) != 0 ||
        (err = PDFInterpret_Number_int(pdf, v, &length)) != 0)
      return err;
    if (length < 0) return PDF_Error_Syntax;
  }
  PDFImageMeta *r = (PDFImageMeta *)Pal_Mem_calloc(1, sizeof(PDFImageMeta));
  if (r == nullptr) return Error_OutOfMemory;
  PDFFilterChain *chain = nullptr;
  PDFStreamItem item;
  int codec = PDFImageCodec_Raw;
  err = filter_create(pdf, source, fromFile, image, fromFile ? nullptr : "EI", (uint32_t)length, &item, &chain,
                      &codec, &r->merged);
  if (err != 0) {
    destroyRecord(r);
    return err;
  }
  int64_t saved = fromFile ? PDFScanner_pos(source) : 0;
  if (fromFile) PDFScanner_seekTo(source, item.dataOffset);
  MetaFn query = queryOf[codec];
  int32_t w = 0, h = 0;
  unsigned char *data = nullptr;
  size_t dataLength = 0;
  err = intOf(pdf, image, PDFName_Width, PDFName_W, &w);
  if (err == 0) err = intOf(pdf, image, PDFName_Height, PDFName_H, &h);
  if (err == 0) err = metadata_build(pdf, image, colour, r);
  if (err == 0 && r->hasMask) {
    if (r->maskWidth > w) w = r->maskWidth;
    if (r->maskHeight > h) h = r->maskHeight;
  }
  if (err == 0) {
    // A named colour space is resolved; the inline data may still be read
    // through the content scanner, so read it now.
    err = image_sendraw(pdf, image, chain->stages[chain->count - 1], &data, &dataLength);
    if (err == 0 && dataLength == 0) err = PDF_Error_NoImageData;
  }
  filter_destroy(chain);
  if (fromFile) PDFScanner_seekTo(source, saved);
  if (err != 0) {
    Pal_Mem_free(data);
    query(r, 0, nullptr, nullptr);
    return err;
  }
  File *file = nullptr;
  // The file system owns the data from here, also when the open fails.
  err = File_openMemFss(data, dataLength, 1, 1, &file, nullptr, pdf->ctx);
  if (err != 0) {
    query(r, 0, nullptr, nullptr);
    return err;
  }
  Image_Handle *made = nullptr;
  // The image framework owns the record from here, whatever it answers.
  err = Image_createFromFile(pdf->ctx, file, query, r, w, h, 5, &made);
  if (err != 0) return err;
  Image_setDispRes(made, 72);
  *out = made;
  *width = w;
  *height = h;
  return 0;
}
