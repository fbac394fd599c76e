// Stream stages and whole-stream readers.
#include "libraries/pdf/pdf_stream.h"

#include <string.h>

#include "libraries/pdf/pdf_encrypt.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_scanner.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/estream.h"
#include "libraries/streams/pdf_filters.h"
#include "libraries/streams/zlib_glue.h"

namespace {

enum { Block = 1024, MaxChain = 16 };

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

int EStream_createFromFilter(EStream **stream, EStream *source, const char *name, PDFFile *pdf,
                             PDFObject *parameters) {
  *stream = nullptr;
  if (name == nullptr) return PDF_Error_UnknownFilter;
  if (strcmp(name, "FlateDecode") == 0 || strcmp(name, "Fl") == 0) return EStream_createInflate(source, stream);
  if (strcmp(name, "LZWDecode") == 0 || strcmp(name, "LZW") == 0) {
    int32_t early = 1;
    int err = intParam(pdf, parameters, PDFName_EarlyChange, 1, &early);
    if (err != 0) return err;
    return EStream_createLZWDecode(source, stream, early != 0);
  }
  if (strcmp(name, "ASCII85Decode") == 0 || strcmp(name, "A85") == 0)
    return EStream_createASCII85Decode(source, stream);
  if (strcmp(name, "ASCIIHexDecode") == 0 || strcmp(name, "AHx") == 0)
    return EStream_createASCIIHexDecode(source, stream);
  return PDF_Error_UnknownFilter;
}

namespace {

struct Chain {
  int count;
  EStream *stages[MaxChain];
};

void chainDestroy(Chain *c) {
  for (int i = c->count - 1; i >= 0; i--) EStream_destroy(c->stages[i]);
  c->count = 0;
}

int chainAdd(Chain *c, EStream *s) {
  if (c->count == MaxChain) {
    EStream_destroy(s);
    return PDF_Error_Syntax;
  }
  c->stages[c->count++] = s;
  return 0;
}

// The filter list and parameters of a stream, then the stages over source.
int buildChain(PDFFile *pdf, PDFObject *stream, Chain *c, uint32_t length) {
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
  if (filters > MaxChain / 2 - 1) return PDF_Error_Syntax;
  EStream *src = nullptr;
  if ((err = EStream_createFromScannerLen(&src, pdf->scanner, length)) != 0) return err;
  if ((err = chainAdd(c, src)) != 0) return err;
  int32_t number = -1, generation = -1;
  if (pdf->security != nullptr && (err = PDFLookup_ContainerNumber(pdf, stream, &number, &generation)) != 0) return err;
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

struct MemoryRead {
  unsigned char *data;
  size_t length;
};

int readAllCallback(PDFFile *, EStream *decoded, void *data) {
  MemoryRead *m = (MemoryRead *)data;
  return PDFStream_readAll(decoded, PDFStream_MaxDecoded, &m->data, &m->length);
}

} // namespace

int PDFStream_readAll(EStream *stream, size_t limit, unsigned char **data, size_t *length) {
  *data = nullptr;
  *length = 0;
  unsigned char *buf = nullptr;
  size_t n = 0, cap = 0;
  for (;;) {
    if (stream->cursor == stream->end && EStream_fillBuffer(stream, 0) <= 0) break;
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
