// The open-PDF context: sections, clean-up and close.
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_interpret.h"

#include <string.h>

#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/file.h"
#include "libraries/streams/file_stream.h"
#include "libraries/pdf/pdf_encrypt.h"
#include "libraries/pdf/pdf_font.h"
#include "libraries/pdf/pdf_function.h"
#include "libraries/pdf/pdf_image.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_page.h"
#include "libraries/pdf/pdf_page_fonts.h"
#include "libraries/pdf/pdf_resource.h"
#include "libraries/pdf/pdf_scanner.h"
#include "libraries/pdf/pdf_stream.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/estream.h"
#include "libraries/strings/text/ustrdict.h"

int PDFFile_createDetached(PDFFile **out, struct Edr *document) {
  *out = nullptr;
  PDFFile *pdf = (PDFFile *)Pal_Mem_calloc(1, sizeof(PDFFile));
  if (pdf == nullptr) return Error_OutOfMemory;
  pdf->strings = PDFStrings_create();
  if (pdf->strings == nullptr) {
    Pal_Mem_free(pdf);
    return Error_OutOfMemory;
  }
  pdf->xrefTail = &pdf->xref;
  pdf->document = document;
  pdf->imagesEnabled = 1;
  *out = pdf;
  return 0;
}

PDFXrefSection *PDFXrefSection_create(uint32_t first, uint32_t count) {
  PDFXrefSection *s = (PDFXrefSection *)Pal_Mem_calloc(1, sizeof(PDFXrefSection));
  if (s == nullptr) return nullptr;
  if (count != 0) {
    s->entries = (PDFXrefEntry *)Pal_Mem_calloc(count, sizeof(PDFXrefEntry));
    if (s->entries == nullptr) {
      Pal_Mem_free(s);
      return nullptr;
    }
  }
  s->first = first;
  s->count = count;
  for (uint32_t i = 0; i < count; i++) s->entries[i].objectNumber = first + i;
  return s;
}

void PDFFile_appendSection(PDFFile *pdf, PDFXrefSection *section) {
  *pdf->xrefTail = section;
  pdf->xrefTail = &section->next;
}

void freexrefs(PDFXrefSection *first) {
  while (first != nullptr) {
    PDFXrefSection *next = first->next;
    for (uint32_t i = 0; i < first->count; i++) PDFObject_free(nullptr, first->entries[i].cached);
    Pal_Mem_free(first->entries);
    Pal_Mem_free(first);
    first = next;
  }
}

void PDFFile_Cleanup(PDFFile *pdf, struct Edr *document, int ignored) {
  (void)document;
  (void)ignored;
  if (pdf == nullptr) return;
  PDFObject_free(pdf, pdf->trailer);
  pdf->trailer = nullptr;
  Pal_Mem_free(pdf->objStmData);
  Pal_Mem_free(pdf->objStmPairs);
  pdf->objStmData = nullptr;
  pdf->objStmPairs = nullptr;
  pdf->objStmEntry = nullptr;
  pdf->objStmLength = 0;
  pdf->objStmCount = 0;
  for (PDFXrefSection *s = pdf->xref; s != nullptr; s = s->next)
    for (uint32_t i = 0; i < s->count; i++) {
      PDFXrefEntry *e = &s->entries[i];
      if (e->cached != nullptr && !(e->typeAndFlags & PDFXref_Locked)) {
        PDFObject_free(pdf, e->cached);
        e->cached = nullptr;
        pdf->loadedCount--;
      }
    }
  PDF_object_cache_clear(pdf);
}

void PDFFile_clearXref(PDFFile *pdf, PDFObject *object) {
  if (pdf == nullptr || object == nullptr || object->entry == nullptr) return;
  PDFXrefEntry *e = object->entry;
  if (e->cached != object) return;
  e->cached = nullptr;
  PDFObject_free(pdf, object);
  pdf->loadedCount--;
}

int PDFFile_Close(PDFFile *pdf, struct Edr *document) {
  if (pdf == nullptr) return 0;
  PDFPathCache_clearCache(pdf);
  PDFFont_clearHandles(pdf);
  PDFImage_clearCache(pdf->imageCache);
  pdf->imageCache = nullptr;
  PDFFunction_clearCache(pdf);
  PDFFile_Cleanup(pdf, document, 0);
  PDFPageManager_destroy(pdf);
  PDFPageIndex_destroy(pdf);
  PDFResource_Clear(pdf);
  PDFEncrypt_fin(pdf);
  PDFObject_freeCloned(pdf, pdf->ownedCatalog);
  PDF_object_cache_clear(pdf);
  freexrefs(pdf->xref);
  PDFScanner_destroy(pdf->scanner);
  EStream_destroy(pdf->stream);
  if (pdf->file != nullptr) Error_signalOomIfOom(File_close((File *)pdf->file));
  PDFStrings_destroy(pdf->strings);
  if (pdf->ownNames != nullptr) Ustrdict_destroy(pdf->ownNames);
  Pal_Mem_free(pdf);
  return 0;
}

// ---- object streams ----

namespace {

// Decodes an object stream and its offset table into the context's cache.
int decodeObjectStream(PDFFile *pdf, PDFXrefEntry *streamEntry) {
  if (pdf->objStmEntry == streamEntry) return 0;
  Pal_Mem_free(pdf->objStmData);
  Pal_Mem_free(pdf->objStmPairs);
  pdf->objStmData = nullptr;
  pdf->objStmPairs = nullptr;
  pdf->objStmEntry = nullptr;
  pdf->objStmLength = 0;
  pdf->objStmCount = 0;
  PDFObject *stream = streamEntry->cached;
  PDFObject *v = nullptr;
  int32_t first = 0, n = 0;
  int err = PDFLookup_Dictionary(pdf, PDFName_First, stream, &v);
  if (err == 0) err = PDFInterpret_Number_int(pdf, v, &first);
  if (err == 0) err = PDFLookup_Dictionary(pdf, PDFName_N, stream, &v);
  if (err == 0) err = PDFInterpret_Number_int(pdf, v, &n);
  if (err != 0) return err;
  unsigned char *data = nullptr;
  size_t length = 0;
  if ((err = PDFStream_asMemory(pdf, stream, &data, &length)) != 0) return err;
  pdf->objStmDecodes++;
  if (first < 0 || n < 0 || (size_t)n > length / 4 || (size_t)first > length) {
    Pal_Mem_free(data);
    return PDF_Error_Syntax;
  }
  int32_t *pairs = n > 0 ? (int32_t *)Pal_Mem_malloc((size_t)n * 2 * sizeof(int32_t)) : nullptr;
  if (n > 0 && pairs == nullptr) {
    Pal_Mem_free(data);
    return Error_OutOfMemory;
  }
  EStream *st = EStream_fromMemory(data, length);
  PDFScanner *sc = nullptr;
  err = st == nullptr ? Error_OutOfMemory : PDFScanner_create(&sc, st);
  int32_t count = 0;
  for (; err == 0 && count < n; count++) {
    if (PDFObject_ReadIntPair(nullptr, sc, &pairs[2 * count], &pairs[2 * count + 1]) != 0) break;
  }
  PDFScanner_destroy(sc);
  EStream_destroy(st);
  if (err != 0) {
    Pal_Mem_free(data);
    Pal_Mem_free(pairs);
    return err;
  }
  pdf->objStmEntry = streamEntry;
  pdf->objStmData = data;
  pdf->objStmLength = length;
  pdf->objStmPairs = pairs;
  pdf->objStmCount = count;
  pdf->objStmFirst = first;
  return 0;
}

} // namespace

int readObjIdx(PDFFile *pdf, PDFXrefEntry *entry) {
  for (int32_t i = 0; i < pdf->objStmCount; i++) {
    if ((uint32_t)pdf->objStmPairs[2 * i] != entry->objectNumber) continue;
    int64_t at = (int64_t)pdf->objStmFirst + (int64_t)pdf->objStmPairs[2 * i + 1];
    if (pdf->objStmPairs[2 * i + 1] < 0 || at > (int64_t)pdf->objStmLength) return PDF_Error_Syntax;
    EStream *st = EStream_fromMemory(pdf->objStmData + at, pdf->objStmLength - (size_t)at);
    if (st == nullptr) return Error_OutOfMemory;
    PDFScanner *sc = nullptr;
    int err = PDFScanner_create(&sc, st);
    PDFObject *o = nullptr;
    if (err == 0) err = PDFObject_Read(pdf, sc, &o);
    PDFScanner_destroy(sc);
    EStream_destroy(st);
    if (err != 0) return err;
    if (o == nullptr) return 0;
    o->entry = entry;
    entry->cached = o;
    pdf->loadedCount++;
    return 0;
  }
  return PDF_Error_NotInObjectStream;
}

int PDFFile_loadCompressed(PDFFile *pdf, PDFXrefEntry *entry) {
  PDFXrefEntry *holder = nullptr;
  for (PDFXrefSection *s = pdf->xref; s != nullptr && holder == nullptr; s = s->next) {
    uint32_t n = entry->offset;
    if (n < s->first || n - s->first >= s->count) continue;
    PDFXrefEntry *e = &s->entries[n - s->first];
    if ((e->typeAndFlags & PDFXref_TypeMask) == PDFXref_Compressed || e->generation == 0) holder = e;
  }
  if (holder == nullptr || (holder->typeAndFlags & PDFXref_TypeMask) == PDFXref_Free)
    return PDF_Error_NoObjectStream;
  if ((holder->typeAndFlags & PDFXref_TypeMask) == PDFXref_Compressed) return PDF_Error_NestedObjectStream;
  entry->typeAndFlags |= PDFXref_Loading;
  int err = 0;
  if (holder->cached == nullptr) err = parseIndirect(pdf, holder);
  if (err == 0 && (holder->cached == nullptr || holder->cached->kind != PDFObject_Stream)) err = PDF_Error_NoObjectStream;
  if (err == 0) err = decodeObjectStream(pdf, holder);
  if (err == 0) err = readObjIdx(pdf, entry);
  entry->typeAndFlags &= (uint16_t)~PDFXref_Loading;
  return err;
}

// ---- opening ----

int64_t readbytefield(EStream *stream, int n, int64_t def) {
  if (n == 0) return def;
  int64_t v = 0;
  for (int i = 0; i < n; i++) {
    int c = EStream_getByte(stream);
    if (c < 0) return -1;
    v = (v << 8) | c;
  }
  return v;
}

namespace {

int isWhiteByte(int c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// Position of the header's "%" and of the version after "PDF-".
int findHeader(PDFScanner *sc, int64_t *header, int64_t *version) {
  unsigned char buf[PDFFile_HeaderWindow + 64];
  size_t want = sizeof buf;
  PDFScanner_seekTo(sc, 0);
  PDFScanner_getBlock(sc, &want, buf);
  size_t n = sizeof buf - want;
  for (size_t i = 0; i < n && i < PDFFile_HeaderWindow; i++) {
    if (buf[i] != '%') continue;
    size_t j = i + 1;
    while (j < n && isWhiteByte(buf[j]) && buf[j] != 0) j++;
    if (j + 4 <= n && memcmp(buf + j, "PDF-", 4) == 0) {
      *header = (int64_t)i;
      *version = (int64_t)(j + 4);
      return 0;
    }
    if (j + 10 <= n && memcmp(buf + j, "!PS-Adobe-", 10) == 0) {
      for (size_t k = j + 10; k + 4 <= n; k++)
        if (buf[k] == 'P') {
          if (memcmp(buf + k, "PDF-", 4) != 0) break;
          *header = (int64_t)i;
          *version = (int64_t)(k + 4);
          return 0;
        }
    }
  }
  return PDF_Error_NoHeader;
}

// The offset given after "startxref" near the end of the file.
int findTail(PDFScanner *sc, EStream *stream, int64_t *xrefOffset) {
  uint64_t size = EStream_length(stream);
  if (size >= ((uint64_t)1 << 31)) return PDF_Error_NoTail; // offsets are 32-bit
  size_t window = size < PDFFile_HeaderWindow ? (size_t)size : (size_t)PDFFile_HeaderWindow;
  unsigned char buf[PDFFile_HeaderWindow];
  PDFScanner_seekTo(sc, (int64_t)(size - window));
  size_t want = window;
  if (PDFScanner_getBlock(sc, &want, buf) != 0 || want != 0) return PDF_Error_NoTail;
  static const char eof[] = "%%EOF";
  int64_t i = (int64_t)window - 1;
  int matched = 0;
  for (; i >= 0 && matched < 5; i--) {
    if (buf[i] == (unsigned char)eof[4 - matched]) matched++;
    else matched = 0;
  }
  if (matched < 5) return PDF_Error_NoTail;
  while (i >= 0 && buf[i] <= 126 && isWhiteByte(buf[i])) i--;
  while (i >= 0 && buf[i] >= '0' && buf[i] <= '9') i--;
  while (i >= 0 && buf[i] <= 126 && isWhiteByte(buf[i])) i--;
  if (i < 8 || memcmp(buf + i - 8, "startxref", 9) != 0) return PDF_Error_NoTail;
  PDFScanner_seekTo(sc, (int64_t)(size - window) + i - 8);
  int err = PDFScanner_skipString(sc, "startxref");
  int32_t offset = 0;
  if (err == 0) err = PDFScanner_getInt(sc, &offset);
  if (err != 0) return PDF_Error_NoTail;
  *xrefOffset = (uint32_t)offset;
  return 0;
}

int readTable(PDFFile *pdf, int64_t fileSize) {
  PDFScanner *sc = pdf->scanner;
  int gotSection = 0;
  for (;;) {
    int64_t at = PDFScanner_pos(sc);
    int32_t first = 0, count = 0;
    if (PDFObject_ReadIntPair(pdf, sc, &first, &count) != 0) {
      PDFScanner_seekTo(sc, at);
      return 0;
    }
    if (count < 1) {
      if (gotSection) continue;
      return 0;
    }
    int64_t left = fileSize - PDFScanner_pos(sc);
    if (first < 0 || (int64_t)count > left / 20 + 1 || (int64_t)first + count > INT32_MAX)
      return PDF_Error_BadXrefEntry;
    PDFXrefSection *s = PDFXrefSection_create((uint32_t)first, (uint32_t)count);
    if (s == nullptr) return Error_OutOfMemory;
    for (int32_t i = 0; i < count; i++) {
      int32_t offset = 0, generation = 0;
      int err = PDFScanner_getInt(sc, &offset);
      if (err == 0) err = PDFScanner_getInt(sc, &generation);
      int c = PDFScanner_readChar(sc);
      while (c == 9 || c == 10 || c == 12 || c == 13 || c == 32) c = PDFScanner_readChar(sc);
      if (err == 0 && c != 'n' && c != 'f') err = c == -1 ? PDF_Error_Syntax : PDF_Error_BadXrefEntry;
      if (err != 0) {
        freexrefs(s);
        return err;
      }
      s->entries[i].typeAndFlags = c == 'n' ? PDFXref_InUse : PDFXref_Free;
      s->entries[i].offset = (uint32_t)offset;
      s->entries[i].generation = (uint16_t)generation;
    }
    PDFFile_appendSection(pdf, s);
    gotSection = 1;
    if (++pdf->sectionCount > PDFFile_MaxSubsections) return PDF_Error_BadXrefEntry;
  }
}

struct XrefStreamRead {
  PDFObject *dict;
};

int doReadXrefStream(PDFFile *pdf, EStream *decoded, void *data) {
  PDFObject *dict = ((XrefStreamRead *)data)->dict;
  PDFObject *w = nullptr, *index = nullptr, *sizeObj = nullptr;
  int32_t widths[3];
  int err = PDFLookup_Dictionary(pdf, PDFName_W, dict, &w);
  if (err == 0) err = PDFLookup_Array_AsInts(pdf, w, 3, widths);
  if (err != 0) return err;
  for (int32_t width : widths)
    if (width < 0 || width > 8) return PDF_Error_BadXrefEntry;
  int64_t entryBytes = widths[0] + widths[1] + widths[2];
  unsigned char *bytes = nullptr;
  size_t length = 0;
  if ((err = PDFStream_readAll(decoded, PDFStream_MaxDecoded, &bytes, &length)) != 0) return err;
  EStream *st = EStream_fromMemory(bytes, length);
  if (st == nullptr) {
    Pal_Mem_free(bytes);
    return Error_OutOfMemory;
  }
  if ((err = PDFLookup_Dictionary(pdf, PDFName_Index, dict, &index)) == 0 && index == nullptr)
    err = PDFLookup_Dictionary(pdf, PDFName_Size, dict, &sizeObj);
  int32_t pairCount = 1;
  uint64_t consumed = 0;
  if (err == 0 && index != nullptr) {
    int32_t n = 0;
    err = PDFObject_Length(pdf, index, &n);
    pairCount = (n + 1) / 2;
  }
  for (int32_t p = 0; err == 0 && p < pairCount; p++) {
    int32_t first = 0, count = 0;
    if (index != nullptr) {
      PDFObject *a = nullptr, *b = nullptr;
      if ((err = PDFLookup_Array(pdf, 2 * p, index, &a)) != 0) break;
      if (a == nullptr) break;
      if ((err = PDFLookup_Array(pdf, 2 * p + 1, index, &b)) != 0) break;
      if ((err = PDFInterpret_Number_int(pdf, a, &first)) != 0) break;
      if ((err = PDFInterpret_Number_int(pdf, b, &count)) != 0) break;
    } else if ((err = PDFInterpret_Number_int(pdf, sizeObj, &count)) != 0) {
      break;
    }
    // Entries already read have used their bytes: count against what is left.
    uint64_t available = entryBytes > 0 ? (length - consumed) / (uint64_t)entryBytes : 0;
    if (first < 0 || count < 0 || (uint64_t)count > available || (int64_t)first + count > INT32_MAX) {
      err = PDF_Error_BadXrefEntry;
      break;
    }
    if (count == 0) continue;
    PDFXrefSection *s = PDFXrefSection_create((uint32_t)first, (uint32_t)count);
    if (s == nullptr) {
      err = Error_OutOfMemory;
      break;
    }
    int badType = 0;
    for (int32_t i = 0; i < count && err == 0; i++) {
      int64_t type = readbytefield(st, widths[0], 1), f2 = readbytefield(st, widths[1], 0),
              f3 = readbytefield(st, widths[2], 0);
      if (type < 0 || f2 < 0 || f3 < 0 || f2 > UINT32_MAX || f3 > UINT32_MAX) err = PDF_Error_BadXrefEntry;
      else if (type > 2) badType = 1;
      else {
        s->entries[i].typeAndFlags = (uint16_t)type;
        s->entries[i].offset = (uint32_t)f2;
        s->entries[i].generation = (uint16_t)f3;
      }
    }
    consumed += (uint64_t)count * (uint64_t)entryBytes;
    if (err == 0 && badType) err = PDF_Error_BadXrefEntry;
    if (err == 0 && ++pdf->sectionCount > PDFFile_MaxSubsections) err = PDF_Error_BadXrefEntry;
    if (err != 0) freexrefs(s);
    else PDFFile_appendSection(pdf, s);
  }
  EStream_destroy(st);
  Pal_Mem_free(bytes);
  return err;
}

// One step of the chain at offset: the sections and *prev (-1 for none).
int readXrefAt(PDFFile *pdf, int64_t offset, int newest, int64_t fileSize, int64_t *prev) {
  PDFScanner *sc = pdf->scanner;
  *prev = -1;
  PDFScanner_seekTo(sc, offset);
  PDFObject *trailer = nullptr, *prevObj = nullptr;
  int32_t prevValue = 0;
  int err;
  if (PDFScanner_skipString(sc, "xref") == 0) {
    if ((err = readTable(pdf, fileSize)) != 0) return err;
    if ((err = PDFScanner_skipString(sc, "trailer")) != 0) return err;
    if ((err = PDFObject_Read(pdf, sc, &trailer)) != 0) return err;
    if (trailer == nullptr) return PDF_Error_Syntax;
    if (PDFLookup_Dictionary_nonIndir(pdf, PDFName_Prev, trailer, &prevObj) == 0 && prevObj != nullptr &&
        PDFInterpret_Number_int_nonIndir(pdf, prevObj, &prevValue) == 0)
      *prev = (uint32_t)prevValue;
  } else {
    PDFScanner_seekTo(sc, offset);
    if ((err = PDFScanner_skipString(sc, "*obj")) != 0) return err;
    if ((err = PDFObject_Read(pdf, sc, &trailer)) != 0) return err;
    if (trailer == nullptr) return PDF_Error_Syntax;
    if (!PDFLookup_checkName(pdf, trailer, PDFName_Type, 0, PDFName_XRef, 0) || trailer->kind != PDFObject_Stream) {
      PDFObject_free(pdf, trailer);
      return PDF_Error_BadXref;
    }
    XrefStreamRead r = {trailer};
    err = PDFStream_asGeneric(pdf, trailer, doReadXrefStream, &r);
    if (err == 0 && PDFLookup_Dictionary(pdf, PDFName_Prev, trailer, &prevObj) == 0 && prevObj != nullptr &&
        PDFInterpret_Number_int(pdf, prevObj, &prevValue) == 0)
      *prev = (uint32_t)prevValue;
    if (err != 0) {
      PDFObject_free(pdf, trailer);
      return err;
    }
  }
  if (newest) pdf->trailer = trailer;
  else PDFObject_free(pdf, trailer);
  return 0;
}

int findCatalog(PDFFile *pdf) {
  PDFObject *root = nullptr;
  int err = PDFLookup_Dictionary_nonIndir(pdf, PDFName_Root, pdf->trailer, &root);
  if (err != 0 || root == nullptr) return err;
  if (root->kind == PDFObject_Dictionary) {
    // A direct catalog would go with the trailer: keep a copy of its own.
    if ((err = PDFObject_clone(pdf, &pdf->ownedCatalog, root, 0)) != 0) return err;
    root = pdf->ownedCatalog;
  } else {
    if ((err = PDFLookup_Indirections(pdf, &root)) != 0) return err;
    if (root == nullptr) return 0;
    PDFObject_lock(root);
  }
  pdf->catalog = root;
  PDFObject *type = nullptr;
  if ((err = PDFLookup_Dictionary(pdf, PDFName_Type, root, &type)) != 0) return err;
  int32_t id = 0;
  if ((err = PDFInterpret_Name(pdf, type, &id)) != 0) return err;
  return id == PDFName_Catalog ? 0 : PDF_Error_NotCatalog;
}

int openSteps(PDFFile *pdf) {
  PDFScanner *sc = pdf->scanner;
  int64_t header = 0, versionAt = 0, xref = 0;
  int err = findHeader(sc, &header, &versionAt);
  if (err != 0) return err;
  PDFScanner_seekTo(sc, versionAt);
  PDFObject *version = nullptr;
  if ((err = PDFObject_Read(pdf, sc, &version)) != 0) return err;
  if (version == nullptr || version->kind != PDFObject_Number_float) {
    PDFObject_free(pdf, version);
    return PDF_Error_Syntax;
  }
  pdf->version = version->value.f;
  PDFObject_free(pdf, version);
  if ((err = findTail(sc, pdf->stream, &xref)) != 0) return err;
  PDFScanner_setBias(sc, header);
  int64_t fileSize = (int64_t)EStream_length(pdf->stream) - header;
  int64_t visited[PDFFile_MaxSections];
  int sections = 0;
  for (int64_t at = xref; at >= 0;) {
    for (int i = 0; i < sections; i++)
      if (visited[i] == at) at = -1; // a chain that loops ends here
    if (at < 0) break;
    if (sections == PDFFile_MaxSections) return PDF_Error_BadXrefEntry;
    visited[sections++] = at;
    int64_t prev = -1;
    if ((err = readXrefAt(pdf, at, sections == 1, fileSize, &prev)) != 0) return err;
    at = prev;
  }
  PDFObject *encrypt = nullptr;
  if ((err = PDFLookup_Dictionary_nonIndir(pdf, PDFName_Encrypt, pdf->trailer, &encrypt)) != 0) return err;
  if (encrypt != nullptr && (err = PDFEncrypt_init(pdf, encrypt)) != 0) return err;
  return findCatalog(pdf);
}

} // namespace

int PDFFile_OpenStream(PDFFile **out, Kelda_Context *ctx, EStream *stream, Edr *document) {
  return PDFFile_OpenStreamEx(out, ctx, stream, document, nullptr, nullptr);
}

int PDFFile_OpenStreamEx(PDFFile **out, Kelda_Context *ctx, EStream *stream, Edr *document,
                         int (*passwordRequest)(PDFFile *, void *, char **, int *), void *requestData) {
  *out = nullptr;
  PDFFile *pdf = nullptr;
  int err = PDFFile_createDetached(&pdf, document);
  if (err != 0) {
    EStream_destroy(stream);
    return err;
  }
  pdf->ctx = ctx;
  pdf->stream = stream;
  pdf->passwordRequest = passwordRequest;
  pdf->passwordRequestData = requestData;
  err = PDFScanner_create(&pdf->scanner, stream);
  if (err == 0) err = openSteps(pdf);
  if (err == 0) err = PDFPageManager_create(pdf);
  if (err != 0) {
    PDFFile_Close(pdf, document);
    return err;
  }
  *out = pdf;
  return 0;
}

int PDFFile_Open(PDFFile **out, Kelda_Context *ctx, File *file, Edr *document, void *parentGroup) {
  *out = nullptr;
  const Url *url = nullptr;
  if (File_getUrl(file, &url) == 0 && url != nullptr && document != nullptr) {
    int err = Edr_setSourceUrl(document, url);
    if (err != 0) return err;
  }
  EStream *stream = nullptr;
  int err = EStream_createFromFs(file, &stream, 1, 0);
  if (err != 0) return err;
  err = PDFFile_OpenStream(out, ctx, stream, document);
  if (err == 0) {
    (*out)->file = file;
    (*out)->parentGroup = parentGroup;
  }
  return err;
}

void PDFFile_ignoreError(PDFFile *pdf, int error) {
  if (pdf == nullptr || error == 0) return;
  if (error == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (pdf->deferredError == 0) pdf->deferredError = error;
}
