// Stream stages and whole-stream readers.
#include "libraries/pdf/pdf_stream.h"

#include <string.h>

#include "libraries/fonts/font_cidmap.h"
#include "libraries/fonts/font_type1.h"
#include "libraries/pdf/pdf_encrypt.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_image.h"
#include "libraries/pdf/pdf_interpret.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_scanner.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/streams/estream.h"
#include "libraries/streams/pdf_filters.h"
#include "libraries/streams/zlib_glue.h"

namespace {

enum { Block = 1024 };

// ---- length-bounded source over the scanner ----

struct ScannerLen {
  EStream head;
  PDFScanner *scanner;
  uint32_t remaining;
  unsigned char buffer[Block];
};

int scannerLenNext(EStream *st) {
  ScannerLen *s = (ScannerLen *)st;
  if (s->remaining == 0) return -1;
  size_t want = s->remaining < (uint32_t)Block ? (size_t)s->remaining : (size_t)Block;
  size_t left = want;
  int err = PDFScanner_getBlock(s->scanner, &left, s->buffer);
  size_t got = want - left;
  s->remaining = left != 0 ? 0 : s->remaining - (uint32_t)got;
  if (left != 0 && err != 0) st->lastError = err;
  if (got == 0) return -1;
  st->cursor = s->buffer + 1;
  st->end = s->buffer + got;
  return s->buffer[0];
}

void plainDestroy(EStream *st) { Pal_Mem_free(st); }
int scannerLenMeta(EStream *st, int key, void *inout) {
  ScannerLen *s = (ScannerLen *)st;
  return PDFScanner_meta(s->scanner, key, inout);
}

// ---- predictor ----

struct Predictor {
  EStream head;
  EStream *source;
  int predictor, distance;
  size_t rowLength;
  unsigned char *row, *previous;
};

int readExact(EStream *src, unsigned char *to, size_t n, size_t *got) {
  *got = 0;
  while (*got < n) {
    if (src->cursor == src->end && EStream_fillBuffer(src, 0) <= 0) break;
    size_t have = (size_t)(src->end - src->cursor), take = have < n - *got ? have : n - *got;
    memcpy(to + *got, src->cursor, take);
    src->cursor += take;
    *got += take;
  }
  return src->lastError;
}

int paeth(int a, int b, int c) {
  int p = a + b - c, pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

int predictorNext(EStream *st) {
  Predictor *p = (Predictor *)st;
  int kind = p->predictor;
  if (kind >= 10) {
    int t = EStream_getByte(p->source);
    if (t < 0) {
      if (t == -1) st->lastError = EStream_lastError(p->source);
      return -1;
    }
    kind = 10 + t;
  }
  unsigned char *swap = p->previous;
  p->previous = p->row;
  p->row = swap;
  size_t got = 0;
  int err = readExact(p->source, p->row, p->rowLength, &got);
  if (got == 0) {
    st->lastError = err;
    return -1;
  }
  if ((kind >= 3 && kind <= 9) || kind > 14) {
    st->lastError = EStream_Error_BadPredictor;
    return -1;
  }
  size_t d = (size_t)p->distance;
  for (size_t i = 0; i < got; i++) {
    int left = i >= d ? p->row[i - d] : 0, above = p->previous[i], ul = i >= d ? p->previous[i - d] : 0;
    int v = p->row[i];
    switch (kind) {
    case 2:
    case 11: v += left; break;
    case 12: v += above; break;
    case 13: v += (left + above) / 2; break;
    case 14: v += paeth(left, above, ul); break;
    default: break;
    }
    p->row[i] = (unsigned char)v;
  }
  if (got < p->rowLength) memset(p->row + got, 0, p->rowLength - got);
  st->cursor = p->row + 1;
  st->end = p->row + got;
  return p->row[0];
}

int predictorMeta(EStream *st, int key, void *inout) {
  return EStream_meta(((Predictor *)st)->source, key, inout);
}

void predictorDestroy(EStream *st) {
  Predictor *p = (Predictor *)st;
  Pal_Mem_free(p->row);
  Pal_Mem_free(p->previous);
  Pal_Mem_free(p);
}

int intParam(PDFFile *pdf, PDFObject *params, int32_t key, int32_t fallback, int32_t *out) {
  *out = fallback;
  if (params == nullptr) return 0;
  PDFObject *v = nullptr;
  int err = PDFLookup_Dictionary(pdf, key, params, &v);
  if (err != 0 || v == nullptr) return err;
  return PDFInterpret_Number_int(pdf, v, out);
}

} // namespace

int EStream_createFromScannerLen(EStream **stream, PDFScanner *scanner, uint32_t length) {
  ScannerLen *s = (ScannerLen *)Pal_Mem_calloc(1, sizeof(ScannerLen));
  *stream = nullptr;
  if (s == nullptr) return Error_OutOfMemory;
  s->scanner = scanner;
  s->remaining = length;
  s->head.nextAndFillBuf = scannerLenNext;
  s->head.destroy = plainDestroy;
  s->head.meta = scannerLenMeta;
  s->head.cursor = s->head.end = s->buffer;
  *stream = &s->head;
  return 0;
}

int EStream_createPredictor(EStream *source, int32_t columns, int32_t predictor, int32_t bits, int32_t colours,
                            EStream **stream) {
  *stream = nullptr;
  if (columns < 1 || columns > (1 << 20) || colours < 1 || colours > 32 ||
      !(bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16) || (predictor >= 3 && predictor <= 9) ||
      predictor > 15)
    return EStream_Error_BadPredictor;
  uint64_t rowBits = (uint64_t)bits * (uint64_t)colours * (uint64_t)columns;
  Predictor *p = (Predictor *)Pal_Mem_calloc(1, sizeof(Predictor));
  if (p == nullptr) return Error_OutOfMemory;
  p->rowLength = (size_t)((rowBits + 7) / 8);
  p->row = (unsigned char *)Pal_Mem_calloc(1, p->rowLength);
  p->previous = (unsigned char *)Pal_Mem_calloc(1, p->rowLength);
  if (p->row == nullptr || p->previous == nullptr) {
    predictorDestroy(&p->head);
    return Error_OutOfMemory;
  }
  p->source = source;
  p->predictor = predictor;
  p->distance = (colours * bits + 7) / 8;
  if (p->distance < 1) p->distance = 1;
  p->head.nextAndFillBuf = predictorNext;
  p->head.destroy = predictorDestroy;
  p->head.meta = predictorMeta;
  p->head.cursor = p->head.end = p->row;
  *stream = &p->head;
  return 0;
}

int EStream_FlateDecode_construct(EStream **stream, EStream *source, PDFFile *, PDFObject *) {
  return EStream_createInflate(source, stream);
}

int EStream_LZWDecode_construct(EStream **stream, EStream *source, PDFFile *pdf, PDFObject *parameters) {
  *stream = nullptr;
  int32_t early = 1;
  int err = intParam(pdf, parameters, PDFName_EarlyChange, 1, &early);
  if (err != 0) return err;
  return EStream_createLZWDecode(source, stream, early != 0);
}

int EStream_ASCII85Decode_construct(EStream **stream, EStream *source, PDFFile *, PDFObject *) {
  return EStream_createASCII85Decode(source, stream);
}

int EStream_ASCIIHexDecode_construct(EStream **stream, EStream *source, PDFFile *, PDFObject *) {
  return EStream_createASCIIHexDecode(source, stream);
}

namespace {

struct NamedFilter {
  const char *name, *abbreviation;
  int (*construct)(EStream **, EStream *, PDFFile *, PDFObject *);
};

const NamedFilter streams[] = {{"FlateDecode", "Fl", EStream_FlateDecode_construct},
                               {"LZWDecode", "LZW", EStream_LZWDecode_construct},
                               {"ASCII85Decode", "A85", EStream_ASCII85Decode_construct},
                               {"ASCIIHexDecode", "AHx", EStream_ASCIIHexDecode_construct}};

} // namespace

int EStream_createFromFilter(EStream **stream, EStream *source, const char *name, PDFFile *pdf,
                             PDFObject *parameters) {
  *stream = nullptr;
  if (name == nullptr) return PDF_Error_UnknownFilter;
  for (const NamedFilter &f : streams)
    if (strcmp(name, f.name) == 0) return f.construct(stream, source, pdf, parameters);
  for (const NamedFilter &f : streams)
    if (strcmp(name, f.abbreviation) == 0) return f.construct(stream, source, pdf, parameters);
  return PDF_Error_UnknownFilter;
}

namespace {

typedef PDFFilterChain Chain;

void chainDestroy(Chain *c) {
  for (int i = c->count - 1; i >= 0; i--) EStream_destroy(c->stages[i]);
  c->count = 0;
}

int chainAdd(Chain *c, EStream *s) {
  if (c->count == PDFFilterChain_MaxStages) {
    EStream_destroy(s);
    return PDF_Error_Syntax;
  }
  c->stages[c->count++] = s;
  return 0;
}

// The image codec a filter name stands for, or -1; LZW and Flate count only
// as the last filter.
int imageCodec(const char *name, int last) {
  static const struct {
    const char *name;
    int codec;
    int lastOnly;
  } codecs[] = {{"DCTDecode", PDFImageCodec_Jpeg, 0},   {"DCT", PDFImageCodec_Jpeg, 0},
                {"CCITTFaxDecode", PDFImageCodec_Fax, 0}, {"CCF", PDFImageCodec_Fax, 0},
                {"RunLengthDecode", PDFImageCodec_Rle, 0}, {"RL", PDFImageCodec_Rle, 0},
                {"JBIG2Decode", PDFImageCodec_Jbig, 0},   {"JPXDecode", PDFImageCodec_Jpx, 0},
                {"LZWDecode", PDFImageCodec_Lzw, 1},      {"LZW", PDFImageCodec_Lzw, 1},
                {"FlateDecode", PDFImageCodec_Flate, 1},  {"Fl", PDFImageCodec_Flate, 1}};
  for (const auto &c : codecs)
    if (strcmp(name, c.name) == 0 && (last || !c.lastOnly)) return c.codec;
  return -1;
}

// The filter list and parameters of a stream, then the stages over the
// source: length-bounded from the scanner, or up to terminator (never
// decrypted). With codec set, an image codec ends the chain and is reported
// (its parameters merged into *imageParams unless it is LZW or Flate).
int buildChainEx(PDFFile *pdf, PDFScanner *scanner, PDFObject *stream, const char *terminator, uint32_t length,
                 Chain *c, int *codec, PDFObject **imageParams) {
  PDFObject *filter = nullptr, *params = nullptr;
  int err = PDFLookup_Dictionary(pdf, PDFName_Filter, stream, &filter);
  if (err == 0 && filter == nullptr) err = PDFLookup_Dictionary(pdf, PDFName_F, stream, &filter);
  if (err == 0) err = PDFLookup_Dictionary(pdf, PDFName_DecodeParms, stream, &params);
  if (err == 0 && params == nullptr) err = PDFLookup_Dictionary(pdf, PDFName_DP, stream, &params);
  if (err != 0) return err;
  int32_t filters = 0;
  if (filter != nullptr) {
    if (filter->kind == PDFObject_Name) filters = 1;
    else if (filter->kind == PDFObject_Array) PDFObject_Length(pdf, filter, &filters);
    else if (filter->kind != PDFObject_Null) return PDF_Error_BadStream;
  }
  if (filters > PDFFilterChain_MaxStages / 2 - 1) return PDF_Error_Syntax;
  EStream *src = nullptr;
  if (terminator != nullptr) err = EStream_createFromScannerTerm(&src, scanner, terminator);
  else err = EStream_createFromScannerLen(&src, scanner, length);
  if (err != 0) return err;
  if ((err = chainAdd(c, src)) != 0) return err;
  int32_t number = -1, generation = -1;
  if (terminator == nullptr && pdf != nullptr && pdf->security != nullptr &&
      (err = PDFLookup_ContainerNumber(pdf, stream, &number, &generation)) != 0)
    return err;
  if (number >= 0) {
    // Stream data of objects of the file is encrypted; that of the
    // cross-reference streams read while opening is not.
    EStream *stage = nullptr;
    if ((err = PDFEncrypt_makeFilter(&stage, src, pdf, number, generation)) != 0) return err;
    if ((err = chainAdd(c, stage)) != 0) return err;
  }
  for (int32_t i = 0; i < filters; i++) {
    PDFObject *name = filter, *param = params;
    if (filter->kind == PDFObject_Array && (err = PDFLookup_Array(pdf, i, filter, &name)) != 0) return err;
    if (params != nullptr && params->kind == PDFObject_Array && (err = PDFLookup_Array(pdf, i, params, &param)) != 0)
      return err;
    if (param != nullptr && param->kind != PDFObject_Dictionary) param = nullptr;
    const char *text = nullptr;
    if ((err = PDFInterpret_NameStr(pdf, name, &text)) != 0) return err;
    if (codec != nullptr) {
      int kind = imageCodec(text, i == filters - 1);
      if (kind >= 0) {
        *codec = kind;
        if (kind != PDFImageCodec_Lzw && kind != PDFImageCodec_Flate && param != nullptr)
          err = metadata_merge(pdf, imageParams, param);
        return err;
      }
    }
    EStream *stage = nullptr;
    if ((err = EStream_createFromFilter(&stage, c->stages[c->count - 1], text, pdf, param)) != 0) return err;
    if ((err = chainAdd(c, stage)) != 0) return err;
    int32_t predictor = 1;
    if ((err = intParam(pdf, param, PDFName_Predictor, 1, &predictor)) != 0) return err;
    if (predictor > 1) {
      int32_t columns = 1, bits = 8, colours = 1;
      if ((err = intParam(pdf, param, PDFName_Columns, 1, &columns)) != 0 ||
          (err = intParam(pdf, param, PDFName_BitsPerComponent, 8, &bits)) != 0 ||
          (err = intParam(pdf, param, PDFName_Colors, 1, &colours)) != 0)
        return err;
      if ((err = EStream_createPredictor(c->stages[c->count - 1], columns, predictor, bits, colours, &stage)) != 0)
        return err;
      if ((err = chainAdd(c, stage)) != 0) return err;
    }
  }
  return 0;
}

int buildChain(PDFFile *pdf, PDFObject *stream, Chain *c, uint32_t length) {
  return buildChainEx(pdf, pdf->scanner, stream, nullptr, length, c, nullptr, nullptr);
}

struct MemoryRead {
  unsigned char *data;
  size_t length;
};

int readAllCallback(PDFFile *pdf, EStream *decoded, void *data) {
  MemoryRead *m = (MemoryRead *)data;
  return PDFStream_readAllYielding(pdf != nullptr ? pdf->ctx : nullptr, decoded, PDFStream_MaxDecoded, &m->data,
                                   &m->length);
}

} // namespace

int PDFStream_readAll(EStream *stream, size_t limit, unsigned char **data, size_t *length) {
  return PDFStream_readAllYielding(nullptr, stream, limit, data, length);
}

int PDFStream_readAllYielding(Kelda_Context *ctx, EStream *stream, size_t limit, unsigned char **data,
                              size_t *length) {
  *data = nullptr;
  *length = 0;
  unsigned char *buf = nullptr;
  size_t n = 0, cap = 0;
  for (;;) {
    if (stream->cursor == stream->end) {
      if (ctx != nullptr) Pal_Thread_allowYield(ctx);
      if (EStream_fillBuffer(stream, 0) <= 0) break;
    }
    size_t have = (size_t)(stream->end - stream->cursor);
    if (have > limit - n) {
      Pal_Mem_free(buf);
      return PDF_Error_Syntax;
    }
    if (n + have > cap) {
      size_t newCap = cap == 0 ? 4096 : cap;
      while (newCap < n + have) newCap *= 2;
      unsigned char *nb = (unsigned char *)Pal_Mem_realloc(buf, newCap);
      if (nb == nullptr) {
        Pal_Mem_free(buf);
        return Error_OutOfMemory;
      }
      buf = nb;
      cap = newCap;
    }
    memcpy(buf + n, stream->cursor, have);
    stream->cursor += have;
    n += have;
  }
  int err = EStream_lastError(stream);
  if (err == EStream_Error_RunLengthEnded) err = 0;
  if (err != 0) {
    Pal_Mem_free(buf);
    return err;
  }
  *data = buf;
  *length = n;
  return 0;
}

int PDFStream_asGeneric(PDFFile *pdf, PDFObject *stream, PDFStreamCallback callback, void *data) {
  if (stream == nullptr) return PDF_Error_BadStream;
  if (pdf == nullptr || pdf->scanner == nullptr) return PDF_Error_NoFile;
  int err = PDFLookup_Indirections(pdf, &stream);
  if (err != 0) return err;
  if (stream == nullptr || stream->kind != PDFObject_Stream) return PDF_Error_BadStream;
  PDFObject *lengthObj = nullptr;
  int32_t length = 0;
  if ((err = PDFLookup_Dictionary(pdf, PDFName_Length, stream, &lengthObj)) != 0) return err;
  if ((err = PDFInterpret_Number_int(pdf, lengthObj, &length)) != 0) return err;
  if (length < 0) return PDF_Error_Syntax;
  Chain chain;
  chain.count = 0;
  int64_t saved = PDFScanner_pos(pdf->scanner);
  err = buildChain(pdf, stream, &chain, (uint32_t)length);
  if (err == 0) {
    PDFScanner_seekTo(pdf->scanner, ((PDFStreamRecord *)stream->value.p)->dataOffset);
    err = callback(pdf, chain.stages[chain.count - 1], data);
  }
  chainDestroy(&chain);
  PDFScanner_seekTo(pdf->scanner, saved);
  return err;
}

int PDFStream_asMemory(PDFFile *pdf, PDFObject *stream, unsigned char **data, size_t *length) {
  *data = nullptr;
  *length = 0;
  MemoryRead m = {nullptr, 0};
  int err = PDFStream_asGeneric(pdf, stream, readAllCallback, &m);
  if (err != 0) return err;
  *data = m.data;
  *length = m.length;
  return 0;
}

int PDFStream_asString(PDFFile *pdf, PDFObject *stream, PDFObject *out) {
  memset(out, 0, sizeof(*out));
  unsigned char *data = nullptr;
  size_t length = 0;
  int err = PDFStream_asMemory(pdf, stream, &data, &length);
  if (err != 0) return err;
  err = PDFObject_makeString(out, data, length);
  Pal_Mem_free(data);
  return err;
}

// ---- terminator-bounded source ----

namespace {

struct ScannerTerm {
  EStream head;
  PDFScanner *scanner;
  const char *terminator;
  int previousWhite;
  int ended;
  unsigned char buffer[Block + 16];
};

int termWhite(int c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

int termByte(ScannerTerm *t) {
  unsigned char c;
  size_t want = 1;
  int err = PDFScanner_getBlock(t->scanner, &want, &c);
  if (want != 0) {
    if (err != 0) t->head.lastError = err;
    return -1;
  }
  return c;
}

int scannerTermNext(EStream *st) {
  ScannerTerm *t = (ScannerTerm *)st;
  size_t n = 0, tl = strlen(t->terminator);
  while (!t->ended && n < Block) {
    int c = termByte(t);
    if (c < 0) {
      t->ended = 1;
      break;
    }
    if (t->previousWhite && c == (unsigned char)t->terminator[0]) {
      size_t m = 1;
      int d = 0;
      while (m < tl && (d = termByte(t)) == (unsigned char)t->terminator[m]) m++;
      if (m == tl) {
        d = termByte(t);
        if (d < 0 || termWhite(d)) {
          t->ended = 1;
          break;
        }
      }
      // Not the terminator: what was read is data.
      memcpy(t->buffer + n, t->terminator, m);
      n += m;
      if (d < 0) {
        t->ended = 1;
        break;
      }
      t->buffer[n++] = (unsigned char)d;
      t->previousWhite = termWhite(d);
      continue;
    }
    t->buffer[n++] = (unsigned char)c;
    t->previousWhite = termWhite(c);
  }
  if (n == 0) return -1;
  st->cursor = t->buffer + 1;
  st->end = t->buffer + n;
  return t->buffer[0];
}

int scannerTermMeta(EStream *st, int key, void *inout) {
  return PDFScanner_meta(((ScannerTerm *)st)->scanner, key, inout);
}

} // namespace

int EStream_createFromScannerTerm(EStream **stream, PDFScanner *scanner, const char *terminator) {
  *stream = nullptr;
  if (terminator == nullptr || terminator[0] == '\0' || strlen(terminator) > 8) return PDF_Error_Syntax;
  ScannerTerm *t = (ScannerTerm *)Pal_Mem_calloc(1, sizeof(ScannerTerm));
  if (t == nullptr) return Error_OutOfMemory;
  t->scanner = scanner;
  t->terminator = terminator;
  t->previousWhite = 1; // data that starts with the terminator is empty
  t->head.nextAndFillBuf = scannerTermNext;
  t->head.destroy = plainDestroy;
  t->head.meta = scannerTermMeta;
  t->head.cursor = t->head.end = t->buffer;
  *stream = &t->head;
  return 0;
}

// ---- content-stream list ----

namespace {

struct ContentList {
  EStream head;
  PDFScanner *scanner;
  PDFContentItem *items;
  int count, current;
  int spacePending;
  unsigned char buffer[Block];
};

int listNext(EStream *st) {
  ContentList *l = (ContentList *)st;
  while (l->current < l->count) {
    if (l->spacePending) {
      l->spacePending = 0;
      if (++l->current < l->count) PDFScanner_seekTo(l->scanner, l->items[l->current].dataOffset);
      l->buffer[0] = ' ';
      st->cursor = l->buffer + 1;
      st->end = l->buffer + 1;
      return ' ';
    }
    PDFContentItem *item = &l->items[l->current];
    EStream *src = item->decoded;
    if (src != nullptr && (src->cursor != src->end || EStream_fillBuffer(src, 0) > 0)) {
      size_t n = (size_t)(src->end - src->cursor);
      if (n > sizeof l->buffer) n = sizeof l->buffer;
      memcpy(l->buffer, src->cursor, n);
      src->cursor += n;
      item->delivered += (uint32_t)n;
      st->cursor = l->buffer + 1;
      st->end = l->buffer + n;
      return l->buffer[0];
    }
    int err = src != nullptr ? EStream_lastError(src) : 0;
    if (err != 0) {
      st->lastError = err;
      l->current = l->count;
      return -1;
    }
    l->spacePending = 1;
  }
  return -1;
}

int listMeta(EStream *st, int key, void *inout) {
  ContentList *l = (ContentList *)st;
  if (key == 0) {
    int32_t *words = (int32_t *)inout;
    int64_t p = words[0];
    int i = 0;
    while (i < l->count - 1 && p > (int64_t)l->items[i].delivered + 1) {
      p -= (int64_t)l->items[i].delivered + 1;
      i++;
    }
    if (l->count == 0) return EStream_Error_MetaNotSupported;
    words[0] = (int32_t)p;
    words[1] = l->items[i].objectNumber;
    words[2] = l->items[i].generation;
    return 0;
  }
  if (l->current < l->count && l->items[l->current].decoded != nullptr)
    return EStream_meta(l->items[l->current].decoded, key, inout);
  return EStream_Error_MetaNotSupported;
}

} // namespace

int EStream_createFromFilterList(EStream **stream, PDFScanner *scanner, PDFContentItem *items, int count) {
  *stream = nullptr;
  ContentList *l = (ContentList *)Pal_Mem_calloc(1, sizeof(ContentList));
  if (l == nullptr) return Error_OutOfMemory;
  l->scanner = scanner;
  l->items = items;
  l->count = count;
  for (int i = 0; i < count; i++) items[i].delivered = 0;
  if (count > 0) PDFScanner_seekTo(scanner, items[0].dataOffset);
  l->head.nextAndFillBuf = listNext;
  l->head.destroy = plainDestroy;
  l->head.meta = listMeta;
  l->head.cursor = l->head.end = l->buffer;
  *stream = &l->head;
  return 0;
}

struct PDFContents {
  int count;
  int64_t savedPosition;
  Chain *chains;
  PDFContentItem *items;
  EStream *list;
};

void PDFStream_closeContents(PDFFile *pdf, PDFContents *c) {
  if (c == nullptr) return;
  EStream_destroy(c->list);
  for (int i = 0; i < c->count; i++) chainDestroy(&c->chains[i]);
  Pal_Mem_free(c->chains);
  Pal_Mem_free(c->items);
  if (pdf != nullptr && pdf->scanner != nullptr) PDFScanner_seekTo(pdf->scanner, c->savedPosition);
  Pal_Mem_free(c);
}

int PDFStream_openContents(PDFFile *pdf, PDFObject *contents, PDFContents **out, EStream **input) {
  *out = nullptr;
  *input = nullptr;
  if (contents == nullptr) return 0;
  if (pdf == nullptr || pdf->scanner == nullptr) return PDF_Error_NoFile;
  int err = PDFLookup_Indirections(pdf, &contents);
  if (err != 0 || contents == nullptr || contents->kind == PDFObject_Null) return err;
  int32_t n = 1;
  if (contents->kind == PDFObject_Array) {
    if ((err = PDFObject_Length(pdf, contents, &n)) != 0) return err;
  } else if (contents->kind != PDFObject_Stream) {
    return PDF_Error_BadStream;
  }
  if (n == 0) return 0;
  PDFContents *c = (PDFContents *)Pal_Mem_calloc(1, sizeof(PDFContents));
  if (c == nullptr) return Error_OutOfMemory;
  c->savedPosition = PDFScanner_pos(pdf->scanner);
  c->chains = (Chain *)Pal_Mem_calloc((size_t)n, sizeof(Chain));
  c->items = (PDFContentItem *)Pal_Mem_calloc((size_t)n, sizeof(PDFContentItem));
  if (c->chains == nullptr || c->items == nullptr) {
    PDFStream_closeContents(pdf, c);
    return Error_OutOfMemory;
  }
  for (int32_t i = 0; i < n && err == 0; i++) {
    PDFObject *s = contents;
    if (contents->kind == PDFObject_Array && (err = PDFLookup_Array(pdf, i, contents, &s)) != 0) break;
    if (s == nullptr || s->kind != PDFObject_Stream) {
      err = PDF_Error_BadStream;
      break;
    }
    PDFObject *lengthObj = nullptr;
    int32_t length = 0;
    if ((err = PDFLookup_Dictionary(pdf, PDFName_Length, s, &lengthObj)) != 0) break;
    if ((err = PDFInterpret_Number_int(pdf, lengthObj, &length)) != 0) break;
    if (length < 0) {
      err = PDF_Error_Syntax;
      break;
    }
    c->count = i + 1;
    if ((err = buildChain(pdf, s, &c->chains[i], (uint32_t)length)) != 0) break;
    PDFContentItem *item = &c->items[i];
    PDFLookup_ContainerNumber(pdf, s, &item->objectNumber, &item->generation);
    item->dataOffset = ((PDFStreamRecord *)s->value.p)->dataOffset;
    item->decoded = c->chains[i].stages[c->chains[i].count - 1];
  }
  if (err == 0) err = EStream_createFromFilterList(&c->list, pdf->scanner, c->items, c->count);
  if (err != 0) {
    PDFStream_closeContents(pdf, c);
    return err;
  }
  *out = c;
  *input = c->list;
  return 0;
}

int filter_create(PDFFile *pdf, PDFScanner *scanner, int fromFile, PDFObject *stream, const char *terminator,
                  uint32_t length, PDFStreamItem *item, PDFFilterChain **chain, int *codec, PDFObject **imageParams) {
  *chain = nullptr;
  if (codec != nullptr) *codec = PDFImageCodec_Raw;
  if (stream == nullptr) return PDF_Error_BadStream;
  int err = PDFLookup_Indirections(pdf, &stream);
  if (err != 0) return err;
  if (stream == nullptr || (stream->kind != PDFObject_Stream && stream->kind != PDFObject_Dictionary))
    return PDF_Error_BadStream;
  PDFFilterChain *c = (PDFFilterChain *)Pal_Mem_calloc(1, sizeof(PDFFilterChain));
  if (c == nullptr) return Error_OutOfMemory;
  if (item != nullptr) {
    memset(item, 0, sizeof *item);
    PDFLookup_ContainerNumber(pdf, stream, &item->objectNumber, &item->generation);
    if (fromFile && stream->kind == PDFObject_Stream) item->dataOffset = ((PDFStreamRecord *)stream->value.p)->dataOffset;
  }
  err = buildChainEx(pdf, scanner, stream, terminator, length, c, codec, imageParams);
  if (err != 0) {
    filter_destroy(c);
    if (imageParams != nullptr && *imageParams != nullptr) {
      PDFObject_freeCloned(pdf, *imageParams);
      *imageParams = nullptr;
    }
    return err;
  }
  if (item != nullptr) item->decoded = c->stages[c->count - 1];
  *chain = c;
  return 0;
}

void filter_destroy(PDFFilterChain *chain) {
  if (chain == nullptr) return;
  chainDestroy(chain);
  Pal_Mem_free(chain);
}

namespace {

struct CMapRead {
  const Font_CIDSystemInfo *info;
  Font_CMap **result;
};

int cmapCallback(PDFFile *pdf, EStream *decoded, void *data) {
  CMapRead *r = (CMapRead *)data;
  return Font_CMap_loadFromEStream(pdf->ctx, r->info, decoded, r->result);
}

struct Type1Read {
  PDF2UnicodeMap *registry;
  Font_Object **font;
  uint16_t **encoding;
};

int type1Callback(PDFFile *pdf, EStream *decoded, void *data) {
  Type1Read *r = (Type1Read *)data;
  return PSType1_interpretEStream(decoded, pdf->ctx, r->registry, r->font, r->encoding);
}

} // namespace

int PDFStream_asCMap(PDFFile *pdf, PDFObject *stream, const Font_CIDSystemInfo *cidSystemInfo, Font_CMap **cmap) {
  *cmap = nullptr;
  CMapRead r = {cidSystemInfo, cmap};
  return PDFStream_asGeneric(pdf, stream, cmapCallback, &r);
}

int PDFStream_asType1(PDFFile *pdf, PDFObject *stream, PDF2UnicodeMap *registry, Font_Object **font,
                      uint16_t **encoding) {
  *font = nullptr;
  if (encoding != nullptr) *encoding = nullptr;
  Type1Read r = {registry, font, encoding};
  return PDFStream_asGeneric(pdf, stream, type1Callback, &r);
}

int PDFStream_interpret(PDFFile *pdf, PDFObject *contents, PDFInterpreter *interpreter, const float *matrix,
                        const float *clipBox, PDFObject *resources) {
  PDFContents *c = nullptr;
  EStream *input = nullptr;
  int err = PDFStream_openContents(pdf, contents, &c, &input);
  if (err != 0 || input == nullptr) return err;
  PDFScanner *scanner = nullptr;
  err = PDFScanner_create(&scanner, input);
  if (err == 0) err = PDFInterpret_stream(scanner, pdf, interpreter, matrix, clipBox, resources);
  PDFScanner_destroy(scanner);
  PDFStream_closeContents(pdf, c);
  return err;
}
