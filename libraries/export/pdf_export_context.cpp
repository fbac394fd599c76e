#include "libraries/export/pdf_export_context.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include "libraries/files/file.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font_derived.h"
#include "libraries/fonts/font_export.h"
#include "libraries/fonts/font_object.h"
#include "libraries/images/image.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/pixel_convert.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/path.h"
#include "libraries/strings/text/ustring.h"

/* ---- growable number lists ----------------------------------------------------------- */

struct PdfExport_NumList {
  uint32_t *v;
  uint32_t n, cap;
};

namespace {

// The room a full growable array of cap items takes next: least at first,
// then twice as much. A page's content operations run to tens of thousands:
// grown by a few at a time, each move left the old block behind as a hole
// the next, larger one could not use, and the heap's chunks filled with
// holes (a sheet page's export ran out of memory with a few MiB in use).
// 0 when the count would pass the int range.
int64_t grownCap(int64_t cap, int64_t least) {
  int64_t next = cap < least ? least : cap * 2;
  return next > 0x7FFFFFFF ? 0 : next;
}

int numAdd(PdfExport_NumList *l, uint32_t value, uint32_t step) {
  if (l->n == l->cap) {
    int64_t cap = grownCap(l->cap, step);
    uint32_t *p = cap == 0 ? nullptr : (uint32_t *)Pal_Mem_realloc(l->v, (size_t)cap * sizeof(uint32_t));
    if (p == nullptr) return PdfExport_Err_NoMemory;
    l->v = p;
    l->cap = (uint32_t)cap;
  }
  l->v[l->n++] = value;
  return 0;
}
void numFree(PdfExport_NumList *l) {
  Pal_Mem_free(l->v);
  *l = PdfExport_NumList{};
}

} // namespace

struct PdfExport_Group {
  int type;
  PdfExport_NumList members;
};

namespace {

enum OpKind {
  Op_Image = 1,
  Op_TextStart = 2,
  Op_Text = 3,
  Op_TextEnd = 4,
  Op_FilledPath = 5,
  Op_ClippedPath = 6,
  Op_StrokedPath = 7,
  Op_StrokedPathCaps = 8,
  Op_FillColour = 9,
  Op_StrokeColour = 10,
  Op_FillPattern = 11,
  Op_ExtGState = 12,
  Op_Save = 13,
  Op_Restore = 14,
  Op_ImageMatrix = 15,
  Op_StrokePattern = 16,
  Op_CharSpacing = 17,
  Op_SpanStart = 18,
  Op_SpanEnd = 19
};

} // namespace

struct PdfExport_Op {
  int kind;
  uint32_t object;
  int32_t tm[8]; // TextStart: x, y, a, b, c, d, e, f
  int32_t size;
  uint32_t flags;
  uint16_t *units; // Text: codes (kind 0) or glyph ids (kind 2), owned
  int count;
  int textKind;
  Wasp_Path *path; // owned
  int rule;
  Wasp_Stroke stroke;
  int32_t *dash; // owned copy of the stroke's dash array
  PdfExport_Colour colour;
};

struct PdfExportEntry {
  int type;
  PdfExportContext *owner;
  PdfExport_NumList kids; // Catalog children, Pages kids, Annots
  PdfExport_Group *groups;
  int groupCount;
  // Page
  uint32_t parent, resources, contents, annots;
  int32_t media[4];
  // ExtGState
  int strokeFlag, strokeAlpha, fillFlag, fillAlpha;
  // Font, FontDescriptor, FontFile2, CMap
  char *name;
  const char *subtype;
  Font_Object *font; // a reference, dropped in clear
  uint32_t style;
  uint32_t descriptor, descendant, map, fontFile;
  int kind;
  Font_Export_Options *options;
  // CMap: the text each glyph stood for in the runs, sorted by glyph
  struct GlyphText {
    uint16_t glyph;
    uint32_t code; // a Unicode scalar value
  } *glyphText;
  int glyphTextCount, glyphTextCap;
  // Font in the standard face: the width (thousandths of the em) each
  // one-byte code was drawn with on the screen, -1 where none was recorded;
  // the text given the spare codes, in the order they were handed out
  int16_t *codeWidths;
  uint32_t *spareText;
  int spareCount;
  // CMap: one-byte codes (a simple font's map) rather than glyph ids
  int oneByte;
  // XObject: an image handle of its own, the alpha flag and the mask
  Image_Handle *image;
  int alpha;
  uint32_t mask;
  // Pattern, Shading, Function
  int patternType, shadingType, functionType;
  uint32_t shading, function;
  int32_t matrix[6];
  int32_t coords[6];
  int extendStart, extendEnd;
  uint8_t *samples;
  int components, sampleCount;
  // Annot
  int annotType;
  int32_t rect[4];
  uint16_t *contents16;
  int contentsCount;
  uint32_t annotParent, filespec;
  // Filespec (name in contents16), EmbeddedFile, Names, NameTree
  uint32_t embeddedFile, nameTree;
  Url *url;
  struct NameEntry {
    uint16_t *key;
    int keyCount;
    uint32_t number;
  } *names;
  int nameCount, nameCap, nodeKind;
  // Contents
  PdfExport_Op *ops;
  int opCount, opCap;
  uint32_t hashNext; // next object number in the same hash bucket
};

enum { HashBuckets = 1024, ConvBuffer = 1024 };

struct PdfExportContext {
  Kelda_Context *ctx;
  PdfExportEntry **list;
  uint32_t count, cap;
  uint32_t buckets[HashBuckets];
  File *file;
  uint32_t catalog, pages, resources;
  // open stream
  int streamOpen, streamKind;
  z_stream *z;
  unsigned char *zout;
  uint64_t lengthPos, dataStart;
  uint32_t uncompressed;
  // Font objects met, in order: a font's tag is its position plus one.
  Font_Object **fonts;
  uint32_t fontCount, fontCap;
};

/* ---- numbers ---------------------------------------------------------------------------- */

int PdfExport_formatReal(double v, char *out) {
  if (!(v == v) || fabs(v) < 5e-11) v = 0; // NaN and dust print as 0
  if (v > 1e15) v = 1e15;
  if (v < -1e15) v = -1e15;
  int decimals = 0;
  if (v != 0) {
    int intDigits = (int)floor(log10(fabs(v))) + 1;
    decimals = 6 - intDigits;
    if (decimals < 0) decimals = 0;
    if (decimals > 12) decimals = 12;
  }
  int n = snprintf(out, 32, "%.*f", decimals, v);
  if (n < 0 || n >= 32) {
    out[0] = '0';
    out[1] = 0;
    return 1;
  }
  if (strchr(out, '.') != nullptr) {
    while (n > 0 && out[n - 1] == '0') out[--n] = 0;
    if (n > 0 && out[n - 1] == '.') out[--n] = 0;
  }
  if (strcmp(out, "-0") == 0) {
    out[0] = '0';
    out[1] = 0;
    n = 1;
  }
  return n;
}

namespace {

// Points from 16.16 inches.
double pts(int32_t v) { return (double)v * 72.0 / 65536.0; }

// A line built with printf-like formatting, where %R prints a real (double).
// Lines are short; the buffer is on the heap so the save job's stack stays small.
int writef(PdfExportContext *pc, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int writef(PdfExportContext *pc, const char *fmt, ...) {
  char stackBuf[256];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(stackBuf, sizeof stackBuf, fmt, ap);
  va_end(ap);
  if (n < 0) return PdfExport_Err_BadArgument;
  if ((size_t)n < sizeof stackBuf) return PdfExportContext_writeBuffer(pc, stackBuf, (size_t)n);
  // Measured first, then allocated.
  char *big = (char *)Pal_Mem_malloc((size_t)n + 1);
  if (big == nullptr) return PdfExport_Err_NoMemory;
  va_start(ap, fmt);
  vsnprintf(big, (size_t)n + 1, fmt, ap);
  va_end(ap);
  int err = PdfExportContext_writeBuffer(pc, big, (size_t)n);
  Pal_Mem_free(big);
  return err;
}

// Writes the reals of values separated by spaces, then tail.
int writeReals(PdfExportContext *pc, const double *values, int count, const char *tail) {
  char line[40 * 8 + 64];
  size_t at = 0;
  for (int i = 0; i < count; i++) {
    if (i > 0) line[at++] = ' ';
    at += (size_t)PdfExport_formatReal(values[i], line + at);
  }
  size_t t = strlen(tail);
  if (t > 60) t = 60;
  memcpy(line + at, tail, t);
  at += t;
  return PdfExportContext_writeBuffer(pc, line, at);
}

// Literal-string content: backslash, parentheses, CR and LF escaped.
int writeEscaped(PdfExportContext *pc, const unsigned char *bytes, size_t count) {
  char buf[512];
  size_t at = 0;
  for (size_t i = 0; i < count; i++) {
    unsigned char c = bytes[i];
    if (at + 2 > sizeof buf) {
      int err = PdfExportContext_writeBuffer(pc, buf, at);
      if (err) return err;
      at = 0;
    }
    if (c == '\\' || c == '(' || c == ')') {
      buf[at++] = '\\';
      buf[at++] = (char)c;
    } else if (c == '\r') {
      buf[at++] = '\\';
      buf[at++] = 'r';
    } else if (c == '\n') {
      buf[at++] = '\\';
      buf[at++] = 'n';
    } else {
      buf[at++] = (char)c;
    }
  }
  return at ? PdfExportContext_writeBuffer(pc, buf, at) : 0;
}

int fileWrite(PdfExportContext *pc, const void *bytes, size_t count) {
  const unsigned char *p = (const unsigned char *)bytes;
  while (count > 0) {
    unsigned char *buf = nullptr;
    size_t avail = 0;
    size_t want = count < 4096 ? count : 4096;
    int err = File_write(pc->file, want, &buf, &avail);
    if (err) return err;
    size_t n = avail < count ? avail : count;
    memcpy(buf, p, n);
    err = File_writeDone(pc->file, n);
    if (err) return err;
    p += n;
    count -= n;
  }
  return 0;
}

const char *const TypeNames[PdfExport_TypeCount] = {
    "Catalog",  "Outlines", "NameTree",  "Page",  "Pages",        "Font",    "FontFile2",
    "FontDescriptor", "Resources", "XObject", "ExtGState", "Names", "Filespec", "EmbeddedFile",
    "Annots",   "Annot",    "CMap",      "Pattern", "Shading",    "Function", "Contents"};

/* ---- equality -------------------------------------------------------------------------- */

bool comparable(int type) {
  return type == PdfExport_Font || type == PdfExport_FontFile2 || type == PdfExport_XObject ||
         type == PdfExport_FontDescriptor || type == PdfExport_ExtGState ||
         type == PdfExport_CMap;
}

uint32_t hashOf(const PdfExportEntry *e) {
  uint64_t h = (uint64_t)e->type * 0x9E3779B97F4A7C15ull;
  switch (e->type) {
  case PdfExport_XObject:
    h ^= (uint64_t)(e->alpha | e->mask << 1) ^ (uint64_t)Image_getId(e->image) << 32;
    break;
  case PdfExport_ExtGState:
    h ^= (uint64_t)(e->strokeFlag | e->fillFlag << 1 | e->strokeAlpha << 2 | e->fillAlpha << 10);
    break;
  default:
    h ^= (uint64_t)(uintptr_t)e->font;
    break;
  }
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return (uint32_t)(h % HashBuckets);
}

bool equal(const PdfExportEntry *a, const PdfExportEntry *b) {
  if (a->type != b->type) return false;
  switch (a->type) {
  case PdfExport_Font:
    return a->font == b->font && a->style == b->style && a->subtype != nullptr &&
           b->subtype != nullptr && strcmp(a->subtype, b->subtype) == 0;
  case PdfExport_FontFile2:
    return a->font == b->font;
  case PdfExport_CMap:
    // A simple font's map belongs to that font alone: its codes are its own.
    return a->font == b->font && !a->oneByte && !b->oneByte;
  case PdfExport_FontDescriptor:
    return a->font == b->font && a->fontFile == b->fontFile && a->kind == b->kind &&
           a->style == b->style;
  case PdfExport_XObject:
    return a->image != nullptr && b->image != nullptr && a->alpha == b->alpha &&
           a->mask == b->mask && Image_compare(a->image, b->image) == 1;
  case PdfExport_ExtGState:
    return a->strokeFlag == b->strokeFlag && a->strokeAlpha == b->strokeAlpha &&
           a->fillFlag == b->fillFlag && a->fillAlpha == b->fillAlpha;
  default:
    return false;
  }
}

void clearEntry(PdfExportEntry *e) {
  numFree(&e->kids);
  for (int i = 0; i < e->groupCount; i++) numFree(&e->groups[i].members);
  Pal_Mem_free(e->groups);
  e->groups = nullptr;
  e->groupCount = 0;
  Pal_Mem_free(e->name);
  e->name = nullptr;
  if (e->font != nullptr) Error_signalOomIfOom(Font_Object_deref(e->font));
  e->font = nullptr;
  Font_Export_Options_destroy(e->options);
  e->options = nullptr;
  Pal_Mem_free(e->glyphText);
  e->glyphText = nullptr;
  e->glyphTextCount = e->glyphTextCap = 0;
  Pal_Mem_free(e->codeWidths);
  e->codeWidths = nullptr;
  Pal_Mem_free(e->spareText);
  e->spareText = nullptr;
  e->spareCount = 0;
  Image_destroy(e->image);
  e->image = nullptr;
  Pal_Mem_free(e->samples);
  e->samples = nullptr;
  Pal_Mem_free(e->contents16);
  e->contents16 = nullptr;
  Url_destroy(e->url);
  e->url = nullptr;
  for (int i = 0; i < e->nameCount; i++) Pal_Mem_free(e->names[i].key);
  Pal_Mem_free(e->names);
  e->names = nullptr;
  e->nameCount = e->nameCap = 0;
  for (int i = 0; i < e->opCount; i++) {
    Pal_Mem_free(e->ops[i].units);
    Pal_Mem_free(e->ops[i].dash);
    Wasp_Path_destroy(e->ops[i].path);
  }
  Pal_Mem_free(e->ops);
  e->ops = nullptr;
  e->opCount = e->opCap = 0;
}

/* ---- registration ------------------------------------------------------------------------ */

int registerChild(PdfExportContext *pc, PdfExportEntry *e, uint32_t number) {
  switch (e->type) {
  case PdfExport_Outlines:
  case PdfExport_Pages:
  case PdfExport_Names: {
    PdfExportEntry *cat = PdfExportContext_getEntry(pc, pc->catalog);
    if (cat == nullptr) return PdfExport_Err_Missing;
    return numAdd(&cat->kids, number, 2);
  }
  case PdfExport_Page: {
    PdfExportEntry *pages = PdfExportContext_getEntry(pc, pc->pages);
    if (pages == nullptr) return PdfExport_Err_Missing;
    return numAdd(&pages->kids, number, 4);
  }
  case PdfExport_Font:
    // A composite font's descendant is reached through its parent only: a
    // page naming it as a font of its own is one readers refuse.
    if (e->subtype != nullptr && strcmp(e->subtype, "CIDFontType2") == 0) return 0;
    [[fallthrough]];
  case PdfExport_XObject:
  case PdfExport_ExtGState:
  case PdfExport_Pattern: {
    PdfExportEntry *res = PdfExportContext_getEntry(pc, pc->resources);
    if (res == nullptr) return PdfExport_Err_Missing;
    PdfExport_Group *g = nullptr;
    for (int i = 0; i < res->groupCount; i++)
      if (res->groups[i].type == e->type) g = &res->groups[i];
    if (g == nullptr) {
      PdfExport_Group *p =
          (PdfExport_Group *)Pal_Mem_realloc(res->groups, (size_t)(res->groupCount + 1) * sizeof(PdfExport_Group));
      if (p == nullptr) return PdfExport_Err_NoMemory;
      res->groups = p;
      g = &p[res->groupCount++];
      *g = PdfExport_Group{e->type, PdfExport_NumList{}};
    }
    return numAdd(&g->members, number, 16);
  }
  default:
    return 0;
  }
}

void unregisterChild(PdfExportContext *pc, PdfExportEntry *e) {
  // Only the last registration can fail, and it then appended nothing;
  // a successful one is never taken back.
  (void)pc;
  (void)e;
}

} // namespace

/* ---- the context ---------------------------------------------------------------------------- */

Kelda_Context *PdfExportContext_getKeldaContext(PdfExportContext *pc) {
  return pc ? pc->ctx : nullptr;
}

const char *PdfExportContext_getNamedType(const void *, int type) {
  return type >= 0 && type < PdfExport_TypeCount ? TypeNames[type] : nullptr;
}

uint32_t PdfExportContext_getObjectCount(PdfExportContext *pc) { return pc ? pc->count : 0; }

PdfExportEntry *PdfExportContext_getEntry(PdfExportContext *pc, uint32_t number) {
  if (pc == nullptr || number == 0 || number >= pc->count) return nullptr;
  return pc->list[number];
}

int PdfExportContext_createEntry(PdfExportContext *pc, int type, PdfExportEntry **entry) {
  if (pc == nullptr || entry == nullptr) return PdfExport_Err_Null;
  *entry = nullptr;
  if (type < 0 || type >= PdfExport_TypeCount) return PdfExport_Err_BadArgument;
  PdfExportEntry *e = (PdfExportEntry *)Pal_Mem_calloc(1, sizeof(PdfExportEntry));
  if (e == nullptr) {
    Error_setIgnoreErrOom();
    return PdfExport_Err_NoMemory;
  }
  e->type = type;
  e->owner = pc;
  if (type == PdfExport_Page) {
    e->media[2] = 0x88000;
    e->media[3] = 0xB0000;
  }
  if (type == PdfExport_Pattern) e->matrix[0] = e->matrix[3] = 0x10000;
  if (type == PdfExport_Function) e->functionType = 0xFFFF;
  *entry = e;
  return 0;
}

void PdfExportContext_destroyEntry(PdfExportContext *, PdfExportEntry *entry) {
  if (entry == nullptr) return;
  clearEntry(entry);
  Pal_Mem_free(entry);
}

int PdfExportContext_addEntry(PdfExportContext *pc, PdfExportEntry *e, uint32_t *number) {
  if (pc == nullptr || e == nullptr) return PdfExport_Err_Null;
  if (e->type == PdfExport_Page) {
    e->parent = pc->pages;
    e->resources = pc->resources;
  }
  uint32_t bucket = 0;
  if (comparable(e->type)) {
    bucket = hashOf(e);
    for (uint32_t n = pc->buckets[bucket]; n != 0; n = pc->list[n]->hashNext) {
      if (equal(pc->list[n], e)) {
        PdfExportContext_destroyEntry(pc, e);
        if (number) *number = n;
        return 0;
      }
    }
  }
  if (pc->count == pc->cap) {
    uint32_t cap = pc->cap + 8;
    PdfExportEntry **p = (PdfExportEntry **)Pal_Mem_realloc(pc->list, cap * sizeof(*p));
    if (p == nullptr) return PdfExport_Err_NoMemory;
    pc->list = p;
    pc->cap = cap;
  }
  uint32_t n = pc->count;
  pc->list[pc->count++] = e;
  int err = registerChild(pc, e, n);
  if (err) {
    unregisterChild(pc, e);
    pc->count--;
    return err;
  }
  if (comparable(e->type)) {
    e->hashNext = pc->buckets[bucket];
    pc->buckets[bucket] = n;
  }
  if (number) *number = n;
  return 0;
}

void PdfExportContext_destroy(PdfExportContext *pc) {
  if (pc == nullptr) return;
  for (uint32_t i = 1; i < pc->count; i++) PdfExportContext_destroyEntry(pc, pc->list[i]);
  Pal_Mem_free(pc->list);
  if (pc->z != nullptr) {
    deflateEnd(pc->z);
    Pal_Mem_free(pc->z);
  }
  Pal_Mem_free(pc->zout);
  Pal_Mem_free(pc->fonts);
  Pal_Mem_free(pc);
}

PdfExportContext *PdfExportContext_create(Kelda_Context *ctx) {
  PdfExportContext *pc = (PdfExportContext *)Pal_Mem_calloc(1, sizeof(PdfExportContext));
  if (pc == nullptr) {
    Error_setIgnoreErrOom();
    return nullptr;
  }
  pc->ctx = ctx;
  pc->list = (PdfExportEntry **)Pal_Mem_calloc(4, sizeof(PdfExportEntry *));
  if (pc->list == nullptr) {
    Pal_Mem_free(pc);
    Error_setIgnoreErrOom();
    return nullptr;
  }
  pc->cap = 4;
  pc->count = 1; // position 0: the free list's head
  const int fixed[4] = {PdfExport_Catalog, PdfExport_Outlines, PdfExport_Resources, PdfExport_Pages};
  for (int i = 0; i < 4; i++) {
    PdfExportEntry *e = nullptr;
    uint32_t n = 0;
    if (PdfExportContext_createEntry(pc, fixed[i], &e) != 0) {
      PdfExportContext_destroy(pc);
      return nullptr;
    }
    if (PdfExportContext_addEntry(pc, e, &n) != 0) {
      PdfExportContext_destroyEntry(pc, e);
      PdfExportContext_destroy(pc);
      Error_setIgnoreErrOom();
      return nullptr;
    }
    if (fixed[i] == PdfExport_Catalog) pc->catalog = n;
    if (fixed[i] == PdfExport_Resources) pc->resources = n;
    if (fixed[i] == PdfExport_Pages) pc->pages = n;
  }
  return pc;
}

char *PdfExportContext_getShorthandName(PdfExportContext *pc, uint32_t number) {
  PdfExportEntry *e = PdfExportContext_getEntry(pc, number);
  if (e == nullptr) return nullptr;
  const char *prefix = nullptr;
  switch (e->type) {
  case PdfExport_Font: prefix = "/F"; break;
  case PdfExport_XObject:
    if (e->image == nullptr) return nullptr;
    prefix = "/Im";
    break;
  case PdfExport_ExtGState: prefix = "/GS"; break;
  case PdfExport_Pattern: prefix = "/P"; break;
  default: return nullptr;
  }
  char *s = (char *)Pal_Mem_malloc(16);
  if (s == nullptr) return nullptr;
  snprintf(s, 16, "%s%u", prefix, number);
  return s;
}

/* ---- output ------------------------------------------------------------------------------- */

int PdfExportContext_getPos(PdfExportContext *pc, uint64_t *pos) {
  if (pc == nullptr || pos == nullptr) return PdfExport_Err_Null;
  return File_getPos(pc->file, pos);
}

int PdfExportContext_setPos(PdfExportContext *pc, uint64_t pos) {
  if (pc == nullptr) return PdfExport_Err_Null;
  return File_setPos(pc->file, pos);
}

namespace {

enum { ZChunk = 16384, QueueChunk = 32768 };

int drain(PdfExportContext *pc, int flush) {
  for (;;) {
    pc->z->next_out = pc->zout;
    pc->z->avail_out = ZChunk;
    int r = deflate(pc->z, flush);
    if (r == Z_STREAM_ERROR) return PdfExport_Err_BadArgument;
    size_t have = ZChunk - pc->z->avail_out;
    if (have > 0) {
      int err = fileWrite(pc, pc->zout, have);
      if (err) return err;
    }
    if (flush == Z_FINISH) {
      if (r == Z_STREAM_END) return 0;
    } else if (pc->z->avail_out != 0) {
      return 0;
    }
  }
}

} // namespace

int PdfExportContext_writeBuffer(PdfExportContext *pc, const void *bytes, size_t count) {
  if (pc == nullptr) return PdfExport_Err_Null;
  if (count == 0) return 0;
  if (bytes == nullptr) return PdfExport_Err_Null;
  if (!pc->streamOpen) return fileWrite(pc, bytes, count);
  const unsigned char *p = (const unsigned char *)bytes;
  while (count > 0) {
    size_t n = count < (size_t)QueueChunk ? count : (size_t)QueueChunk;
    pc->uncompressed += (uint32_t)n;
    if (pc->streamKind == 0) {
      int err = fileWrite(pc, p, n);
      if (err) return err;
    } else {
      pc->z->next_in = (Bytef *)p;
      pc->z->avail_in = (uInt)n;
      int err = drain(pc, Z_NO_FLUSH);
      if (err) return err;
    }
    p += n;
    count -= n;
    if (count > 0) {
      if (Pal_Thread_testShutdown(pc->ctx) != 0) return PdfExport_Err_Shutdown;
    }
  }
  return 0;
}

int PdfExportContext_writeString(PdfExportContext *pc, const char *text) {
  if (text == nullptr) return PdfExport_Err_Null;
  return PdfExportContext_writeBuffer(pc, text, strlen(text));
}

int PdfExportContext_writeUnicodeString(PdfExportContext *pc, const uint16_t *text, size_t count) {
  if (pc == nullptr) return PdfExport_Err_Null;
  unsigned char bom[2] = {0xFE, 0xFF};
  int err = PdfExportContext_writeBuffer(pc, bom, 2);
  for (size_t i = 0; err == 0 && i < count; i++) {
    unsigned char be[2] = {(unsigned char)(text[i] >> 8), (unsigned char)text[i]};
    err = writeEscaped(pc, be, 2);
  }
  return err;
}

int PdfExportContext_startCompression(PdfExportContext *pc, int kind) {
  if (pc == nullptr) return PdfExport_Err_Null;
  if (kind != 0 && kind != 1) return PdfExport_Err_BadArgument;
  if (pc->streamOpen) return PdfExport_Err_StreamOpen;
  int err = kind == 1 ? PdfExportContext_writeString(pc, "/Filter /FlateDecode\n") : 0;
  if (!err) err = PdfExportContext_writeString(pc, "/Length ");
  if (!err) err = PdfExportContext_getPos(pc, &pc->lengthPos);
  if (!err) err = PdfExportContext_writeString(pc, "0000000000\n>>\nstream\n");
  if (!err) err = PdfExportContext_getPos(pc, &pc->dataStart);
  if (err) return err;
  if (kind == 1) {
    if (pc->zout == nullptr) pc->zout = (unsigned char *)Pal_Mem_malloc(ZChunk);
    pc->z = (z_stream *)Pal_Mem_calloc(1, sizeof(z_stream));
    if (pc->zout == nullptr || pc->z == nullptr ||
        deflateInit(pc->z, Z_BEST_COMPRESSION) != Z_OK) {
      Pal_Mem_free(pc->z);
      pc->z = nullptr;
      return PdfExport_Err_NoMemory;
    }
  }
  pc->streamOpen = 1;
  pc->streamKind = kind;
  pc->uncompressed = 0;
  return 0;
}

int PdfExportContext_endCompression(PdfExportContext *pc, uint32_t *uncompressed) {
  if (pc == nullptr) return PdfExport_Err_Null;
  if (!pc->streamOpen) return PdfExport_Err_BadArgument;
  int err = 0;
  if (pc->streamKind == 1) {
    pc->z->next_in = nullptr;
    pc->z->avail_in = 0;
    err = drain(pc, Z_FINISH);
    deflateEnd(pc->z);
    Pal_Mem_free(pc->z);
    pc->z = nullptr;
  }
  pc->streamOpen = 0;
  if (err) return err;
  uint64_t end = 0;
  err = PdfExportContext_getPos(pc, &end);
  if (!err) err = PdfExportContext_setPos(pc, pc->lengthPos);
  if (!err) {
    uint64_t len = end - pc->dataStart;
    if (len > 9999999999ull) return PdfExport_Err_OffsetTooLarge;
    err = writef(pc, "%.10llu\n", (unsigned long long)len);
  }
  if (!err) err = PdfExportContext_setPos(pc, end);
  if (!err) err = PdfExportContext_writeString(pc, "\nendstream\n");
  if (!err && uncompressed) *uncompressed = pc->uncompressed;
  return err;
}

namespace {

int fontWriter(void *data, const void *bytes, size_t length) {
  return PdfExportContext_writeBuffer((PdfExportContext *)data, bytes, length);
}

} // namespace

int PdfExportContext_exportFontToFile(PdfExportContext *pc, Font_Object *font,
                                      Font_Export_Options *options) {
  return Font_Object_export(font, options, fontWriter, pc);
}

int PdfExportContext_exportFontCMapToFile(PdfExportContext *pc, Font_Object *font) {
  return Font_Object_exportCMap(font, fontWriter, pc);
}

/* ---- object writers ------------------------------------------------------------------------- */

namespace {

int writeCatalog(PdfExportContext *pc, PdfExportEntry *e) {
  int err = PdfExportContext_writeString(pc, "<<\n/Type /Catalog\n");
  for (uint32_t i = 0; !err && i < e->kids.n; i++) {
    PdfExportEntry *k = PdfExportContext_getEntry(pc, e->kids.v[i]);
    if (k == nullptr) return PdfExport_Err_Missing;
    const char *key = k->type == PdfExport_Outlines ? "Outlines"
                      : k->type == PdfExport_Pages  ? "Pages"
                      : k->type == PdfExport_Names  ? "Names"
                                                    : nullptr;
    if (key == nullptr) return PdfExport_Err_BadArgument;
    err = writef(pc, "/%s %u 0 R\n", key, e->kids.v[i]);
  }
  return err ? err : PdfExportContext_writeString(pc, ">>\n");
}

int writePages(PdfExportContext *pc, PdfExportEntry *e) {
  int err = PdfExportContext_writeString(pc, "<<\n/Type /Pages\n");
  if (!err && e->kids.n > 0) {
    err = PdfExportContext_writeString(pc, "/Kids [");
    for (uint32_t i = 0; !err && i < e->kids.n; i++) err = writef(pc, "%u 0 R\n", e->kids.v[i]);
    if (!err) err = PdfExportContext_writeString(pc, "]\n");
  }
  if (!err) err = writef(pc, "/Count %u\n>>\n", e->kids.n);
  return err;
}

int writePage(PdfExportContext *pc, PdfExportEntry *e) {
  int err = writef(pc, "<<\n/Type /Page\n/Parent %u 0 R\n/MediaBox [", e->parent);
  double box[4] = {pts(e->media[0]), pts(e->media[1]), pts(e->media[2]), pts(e->media[3])};
  if (!err) err = writeReals(pc, box, 4, "]\n");
  if (!err && e->resources) err = writef(pc, "/Resources %u 0 R\n", e->resources);
  if (!err && e->contents) err = writef(pc, "/Contents %u 0 R\n", e->contents);
  if (!err && e->annots) err = writef(pc, "/Annots %u 0 R\n", e->annots);
  return err ? err : PdfExportContext_writeString(pc, ">>\n");
}

int writeResources(PdfExportContext *pc, PdfExportEntry *e) {
  int err = PdfExportContext_writeString(pc, "<<\n");
  for (int g = 0; !err && g < e->groupCount; g++) {
    err = writef(pc, "/%s\n<<\n", TypeNames[e->groups[g].type]);
    for (uint32_t i = 0; !err && i < e->groups[g].members.n; i++) {
      uint32_t n = e->groups[g].members.v[i];
      char *name = PdfExportContext_getShorthandName(pc, n);
      if (name == nullptr) return PdfExport_Err_Missing;
      err = writef(pc, "%s %u 0 R\n", name, n);
      Pal_Mem_free(name);
    }
    if (!err) err = PdfExportContext_writeString(pc, ">>\n");
  }
  return err ? err : PdfExportContext_writeString(pc, ">>\n");
}

int writeExtGState(PdfExportContext *pc, PdfExportEntry *e) {
  int err = PdfExportContext_writeString(pc, "<<\n/Type /ExtGState\n");
  double v;
  if (!err && e->strokeFlag) {
    v = e->strokeAlpha / 255.0;
    err = PdfExportContext_writeString(pc, "/CA ");
    if (!err) err = writeReals(pc, &v, 1, "\n");
  }
  if (!err && e->fillFlag) {
    v = e->fillAlpha / 255.0;
    err = PdfExportContext_writeString(pc, "/ca ");
    if (!err) err = writeReals(pc, &v, 1, "\n");
  }
  return err ? err : PdfExportContext_writeString(pc, ">>\n");
}

/* ---- annotations ---- */

const char *const AnnotNames[20] = {nullptr,  "Text",      "Link",      "FreeText",      "Line",
                                    "Square", "Circle",    "Highlight", "Underline",     "Squiggly",
                                    "StrikeOut", "Stamp",  "Ink",       "Popup",         "FileAttachment",
                                    "Sound",  "Movie",     "Widget",    "PrinterMark",   "TrapNet"};

int writeAnnots(PdfExportContext *pc, PdfExportEntry *e) {
  if (e->kids.n == 0) return 0;
  int err = PdfExportContext_writeString(pc, "[");
  for (uint32_t i = 0; !err && i < e->kids.n; i++) err = writef(pc, "%u 0 R\n", e->kids.v[i]);
  return err ? err : PdfExportContext_writeString(pc, "]\n");
}

int writeAnnot(PdfExportContext *pc, PdfExportEntry *e) {
  const char *name = e->annotType >= 1 && e->annotType <= 19 ? AnnotNames[e->annotType] : nullptr;
  if (name == nullptr) return PdfExport_Err_BadArgument;
  int err = writef(pc, "<<\n/Type /Annot\n/Subtype /%s\n", name);
  if (!err && e->contents16 != nullptr) {
    err = PdfExportContext_writeString(pc, "/Contents (");
    if (!err) err = PdfExportContext_writeUnicodeString(pc, e->contents16, (size_t)e->contentsCount);
    if (!err) err = PdfExportContext_writeString(pc, ")\n");
  }
  if (!err) err = PdfExportContext_writeString(pc, "/F 28\n");
  if (!err && e->annotParent) err = writef(pc, "/Parent %u 0 R\n", e->annotParent);
  if (!err && e->filespec) err = writef(pc, "/FS %u 0 R\n", e->filespec);
  double r[4] = {pts(e->rect[0]), pts(e->rect[1]), pts(e->rect[2]), pts(e->rect[3])};
  if (!err) err = PdfExportContext_writeString(pc, "/Rect [");
  if (!err) err = writeReals(pc, r, 4, "]\n>>\n");
  return err;
}

/* ---- attachments ---- */

// A 16-bit name as ISO-8859-1 (others as "?"), escaped.
int writeLatin1(PdfExportContext *pc, const uint16_t *text, int count) {
  int err = 0;
  for (int i = 0; !err && i < count; i++) {
    unsigned char b = text[i] <= 0xFF ? (unsigned char)text[i] : (unsigned char)'?';
    err = writeEscaped(pc, &b, 1);
  }
  return err;
}

int writeFilespec(PdfExportContext *pc, PdfExportEntry *e) {
  int err = PdfExportContext_writeString(pc, "<<\n/Type /Filespec\n/F (");
  if (!err) err = writeLatin1(pc, e->contents16, e->contentsCount);
  if (!err) err = PdfExportContext_writeString(pc, ")\n/UF (");
  if (!err) err = PdfExportContext_writeUnicodeString(pc, e->contents16, (size_t)e->contentsCount);
  if (!err) err = writef(pc, ")\n/EF <<\n/F %u 0 R\n>>\n>>\n", e->embeddedFile);
  return err;
}

int writeEmbeddedFile(PdfExportContext *pc, PdfExportEntry *e) {
  uint64_t at = 0, end = 0, total = 0;
  int err = PdfExportContext_writeString(pc, "<<\n/Type /EmbeddedFile\n/Length ");
  if (!err) err = PdfExportContext_getPos(pc, &at);
  if (!err) err = PdfExportContext_writeString(pc, "0000000000000000\n>>\nstream\n");
  if (err) return err;
  File *in = nullptr;
  err = File_open(e->url, File_Mode_Read, &in, nullptr, pc->ctx);
  if (err) return err;
  for (;;) {
    const unsigned char *data = nullptr;
    size_t got = 0;
    err = File_read(in, 4096, &data, &got);
    if (err) break;
    if (got > 4096) got = 4096;
    err = PdfExportContext_writeBuffer(pc, data, got);
    int doneErr = File_readDone(in, got);
    if (!err) err = doneErr;
    if (err) break;
    total += got;
    if (got < 4096) break;
  }
  int closeErr = File_close(in);
  if (closeErr == 1) Error_setIgnoreErrOom();
  if (err) return err;
  err = PdfExportContext_getPos(pc, &end);
  if (!err) err = PdfExportContext_setPos(pc, at);
  if (!err) err = writef(pc, "%.16llu\n", (unsigned long long)total);
  if (!err) err = PdfExportContext_setPos(pc, end);
  if (!err) err = PdfExportContext_writeString(pc, "\nendstream\n");
  return err;
}

int compareKeys(const PdfExportEntry::NameEntry &a, const PdfExportEntry::NameEntry &b) {
  int n = a.keyCount < b.keyCount ? a.keyCount : b.keyCount;
  for (int i = 0; i < n; i++)
    if (a.key[i] != b.key[i]) return a.key[i] < b.key[i] ? -1 : 1;
  return a.keyCount - b.keyCount;
}

int writeNameTree(PdfExportContext *pc, PdfExportEntry *e) {
  int err = PdfExportContext_writeString(pc, "<<\n");
  if (!err && e->nameCount > 0) {
    err = PdfExportContext_writeString(pc, e->nodeKind == 1 ? "/Names [" : "/Kids [");
    for (int i = 0; !err && i < e->nameCount; i++) {
      const PdfExportEntry::NameEntry &n = e->names[i];
      if (n.key != nullptr) {
        err = PdfExportContext_writeString(pc, "(");
        if (!err) err = writeLatin1(pc, n.key, n.keyCount);
        if (!err) err = writef(pc, ") %u 0 R\n", n.number);
      } else {
        err = writef(pc, "%u 0 R\n", n.number);
      }
    }
    if (!err) err = PdfExportContext_writeString(pc, "]\n");
  }
  return err ? err : PdfExportContext_writeString(pc, ">>\n");
}

/* ---- gradients ---- */

int writePattern(PdfExportContext *pc, PdfExportEntry *e) {
  int err = writef(pc, "<<\n/Type /Pattern\n/PatternType %u\n", (unsigned)e->patternType);
  if (!err && e->shading) err = writef(pc, "/Shading %u 0 R\n", e->shading);
  double m[6] = {e->matrix[0] / 65536.0, e->matrix[1] / 65536.0, e->matrix[2] / 65536.0,
                 e->matrix[3] / 65536.0, pts(e->matrix[4]), pts(e->matrix[5])};
  if (!err) err = PdfExportContext_writeString(pc, "/Matrix [");
  if (!err) err = writeReals(pc, m, 6, "]\n>>\n");
  return err;
}

int writeShading(PdfExportContext *pc, PdfExportEntry *e) {
  int err = writef(pc, "<<\n/ShadingType %u\n/ColorSpace /DeviceRGB\n/AntiAlias true\n",
                   (unsigned)e->shadingType);
  double c[6];
  for (int i = 0; i < 6; i++) c[i] = pts(e->coords[i]);
  if (!err && e->shadingType == 2) {
    err = PdfExportContext_writeString(pc, "/Coords [");
    if (!err) err = writeReals(pc, c, 4, "]\n");
  } else if (!err && e->shadingType == 3) {
    err = PdfExportContext_writeString(pc, "/Coords [");
    if (!err) err = writeReals(pc, c, 6, "]\n");
    if (!err && (e->extendStart || e->extendEnd))
      err = writef(pc, "/Extend [%s %s]\n", e->extendStart ? "true" : "false",
                   e->extendEnd ? "true" : "false");
  }
  if (!err && e->function) err = writef(pc, "/Function %u 0 R\n", e->function);
  return err ? err : PdfExportContext_writeString(pc, ">>\n");
}

int writeFunction(PdfExportContext *pc, PdfExportEntry *e) {
  unsigned length = (unsigned)(e->components * e->sampleCount);
  int err = writef(pc,
                   "<<\n/FunctionType %u\n/Domain [0.0 1.0]\n/Range [0 1.0 0 1.0 0 1.0]\n"
                   "/Size [%u]\n/BitsPerSample 8\n/Length %u\n>>\nstream\n",
                   (unsigned)e->functionType, (unsigned)e->sampleCount, length);
  if (!err) err = PdfExportContext_writeBuffer(pc, e->samples, length);
  return err ? err : PdfExportContext_writeString(pc, "\nendstream\n");
}

/* ---- images ---- */

enum { MaxImageSide = 16384 };

int writeImage(PdfExportContext *pc, PdfExportEntry *e) {
  int err = PdfExportContext_writeString(pc, "/Subtype /Image\n");
  if (err) return err;
  Image_Info info = {};
  err = Image_getInfo(e->image, &info, nullptr, nullptr);
  if (err) return err;
  int32_t own = info.resolution > 0 ? info.resolution : 72;
  // Each image at the configured resolution, else at its own.
  uint32_t r = Pal_Properties_getInt(pc->ctx, pc->ctx ? pc->ctx->properties : nullptr,
                                     "QuarelConfigPdfExport_imageDpi", 0);
  if (r == 0 || r > 2400) r = (uint32_t)own;
  uint64_t pw = (uint64_t)r * (uint32_t)info.width / (uint32_t)own;
  uint64_t ph = (uint64_t)r * (uint32_t)info.height / (uint32_t)own;
  if (pw > MaxImageSide || ph > MaxImageSide) {
    uint64_t big = pw > ph ? pw : ph;
    pw = pw * MaxImageSide / big;
    ph = ph * MaxImageSide / big;
  }
  if (pw == 0) pw = 1;
  if (ph == 0) ph = 1;
  Image_ClaimRange range = {0, 0xFFFFFFFFu, 0};
  Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
  Image_Claim *claim = nullptr;
  int status = 0;
  Image_Transform t = {(int32_t)pw, (int32_t)ph, 0, 0, 0, (int32_t)pw, (int32_t)ph};
  bool scaled = (int64_t)pw != info.width || (int64_t)ph != info.height;
  err = Image_claim(e->image, Pixel_Format_b5g6r5, Pixel_Format_g8, &range, nullptr, 0,
                    scaled ? &t : nullptr, &bitmap, &alpha, &status, &claim);
  Wasp_Bitmap *plane = e->alpha ? alpha : bitmap;
  if ((err != 0 || plane == nullptr) && scaled) {
    if (claim != nullptr) Image_release(e->image, claim);
    claim = nullptr;
    bitmap = alpha = nullptr;
    err = Image_claim(e->image, Pixel_Format_b5g6r5, Pixel_Format_g8, &range, nullptr, 0, nullptr,
                      &bitmap, &alpha, &status, &claim);
    plane = e->alpha ? alpha : bitmap;
  }
  if (err) {
    if (claim != nullptr) Image_release(e->image, claim);
    return err;
  }
  int32_t w = plane ? plane->width : 0, h = plane ? plane->height : 0;
  err = writef(pc, "/Width %d\n/Height %d\n", w, h);
  if (!err && e->mask) err = writef(pc, "/SMask %u 0 R\n", e->mask);
  if (!err)
    err = PdfExportContext_writeString(pc, e->alpha ? "/ColorSpace /DeviceGray\n"
                                                    : "/ColorSpace /DeviceRGB\n");
  if (!err) err = PdfExportContext_writeString(pc, "/BitsPerComponent 8\n");
  if (!err) err = PdfExportContext_startCompression(pc, 1);
  unsigned char *row = nullptr;
  if (!err && w > 0) {
    row = (unsigned char *)Pal_Mem_malloc((size_t)w * 3);
    if (row == nullptr) err = PdfExport_Err_NoMemory;
  }
  for (int32_t y = 0; !err && y < h; y++) {
    const uint8_t *src = plane->pixels + (ptrdiff_t)y * plane->stride;
    if (e->alpha) {
      err = PdfExportContext_writeBuffer(pc, src, (size_t)w);
    } else {
      Wasp_Pixel_convertBlock_b5g6r5_r8g8b8(src, row, plane->stride, w, 1, (ptrdiff_t)w * 3);
      err = PdfExportContext_writeBuffer(pc, row, (size_t)w * 3);
    }
  }
  Pal_Mem_free(row);
  if (claim != nullptr) Image_release(e->image, claim);
  if (pc->streamOpen) {
    int endErr = PdfExportContext_endCompression(pc, nullptr);
    if (!err) err = endErr;
  }
  return err;
}

int writeXObject(PdfExportContext *pc, PdfExportEntry *e) {
  int err = PdfExportContext_writeString(pc, "<< /Type /XObject\n");
  if (err) return err;
  if (e->image == nullptr) return PdfExportContext_writeString(pc, ">>\n");
  return writeImage(pc, e);
}

/* ---- fonts ---- */

int writeFont(PdfExportContext *pc, PdfExportEntry *e) {
  int err = writef(pc, "<<\n/Type /Font\n/Subtype /%s\n/BaseFont /%s\n", e->subtype, e->name);
  if (!err && e->descriptor) err = writef(pc, "/FontDescriptor %u 0 R\n", e->descriptor);
  if (err) return err;
  if (strcmp(e->subtype, "Type0") == 0) {
    if (e->descendant) err = writef(pc, "/DescendantFonts [%u 0 R]\n", e->descendant);
    if (!err && e->map) err = writef(pc, "/ToUnicode %u 0 R\n", e->map);
    if (!err && e->kind == 2) err = PdfExportContext_writeString(pc, "/Encoding /Identity-H\n");
    return err ? err : PdfExportContext_writeString(pc, ">>\n");
  }
  if (strcmp(e->subtype, "CIDFontType2") == 0) {
    err = e->map ? writef(pc, "/CIDToGIDMap %u 0 R\n", e->map)
                 : PdfExportContext_writeString(pc, "/CIDToGIDMap /Identity\n");
    if (!err)
      err = PdfExportContext_writeString(pc, "/CIDSystemInfo <</Supplement 0/Registry (Adobe)"
                                             "/Ordering (Identity)>>\n/DW 0\n/W [");
    int glyphs = Font_Object_getNumberOfGlyphs(e->font);
    int open = 0;
    for (int g = 0; !err && g < glyphs; g++) {
      int32_t m[2] = {0, 0};
      if (Font_Object_getScaledGlyphMetrics(e->font, (uint16_t)g, 1000, m) != 0) m[0] = 0;
      if (m[0] > 0) {
        if (!open) err = writef(pc, "%d [", g);
        open = 1;
        if (!err) err = writef(pc, "%d ", (int)m[0]);
      } else if (open) {
        err = PdfExportContext_writeString(pc, "]\n");
        open = 0;
      }
    }
    if (!err && open) err = PdfExportContext_writeString(pc, "]\n");
    if (!err) err = PdfExportContext_writeString(pc, "]\n>>\n");
    return err;
  }
  uint16_t first = 0, last = 0;
  if (e->codeWidths != nullptr) {
    // The codes the runs used, each as wide as its glyph was on the screen.
    first = 256;
    for (unsigned c = 0; c < 256; c++)
      if (e->codeWidths[c] >= 0) {
        if (c < first) first = (uint16_t)c;
        last = (uint16_t)c;
      }
    if (first <= last) {
      err = writef(pc, "/FirstChar %u\n/LastChar %u\n/Widths [", first, last);
      for (unsigned c = first; !err && c <= last; c++)
        err = writef(pc, "%d ", e->codeWidths[c] >= 0 ? (int)e->codeWidths[c] : 0);
      if (!err) err = PdfExportContext_writeString(pc, "]\n");
    }
  } else {
    Font_Object_getCharacterIndices(e->font, &first, &last);
    if (last == 0 || last > 255) last = 255;
    if (first <= 254 && first <= last) {
      err = writef(pc, "/FirstChar %u\n/LastChar %u\n/Widths [", first, last);
      for (unsigned c = first; !err && c <= last; c++) {
        int32_t m[2] = {0, 0};
        if (Font_Object_getMetrics(e->font, (uint16_t)c, 1000, m) != 0) m[0] = 0;
        err = writef(pc, "%d ", (int)m[0]);
      }
      if (!err) err = PdfExportContext_writeString(pc, "]\n");
    }
  }
  if (!err && (e->kind == 0 || e->kind == 2))
    err = PdfExportContext_writeString(pc, "/Encoding /WinAnsiEncoding\n");
  if (!err && e->map) err = writef(pc, "/ToUnicode %u 0 R\n", e->map);
  return err ? err : PdfExportContext_writeString(pc, ">>\n");
}

int writeFontDescriptor(PdfExportContext *pc, PdfExportEntry *e) {
  int16_t ascent = 0, descent = 0;
  int32_t box[4] = {0, 0, 0, 0};
  Font_Object_getOriginalValues(e->font, &ascent, &descent, box);
  // PDF wants thousandths of the em; the font gives design units.
  int upem = e->font->unitsPerEm ? e->font->unitsPerEm : 1000;
  auto scale = [upem](int32_t v) { return (int)((int64_t)v * 1000 / upem); };
  unsigned weightIndex = e->style & 0xF;
  unsigned weight = weightIndex <= 8 ? 100 * (weightIndex + 1) : 0;
  unsigned slant = e->style & 0xF00;
  bool italic = slant == 0x100 || slant == 0x200;
  unsigned caps = e->style & 0xF0;
  unsigned flags = e->kind == 2 ? 4 : 32;
  if (caps == 0x30) flags += 0x20000;
  else if (caps == 0x40) flags += 0x10000;
  if (italic) flags += 64;
  return writef(pc,
                "<<\n/Type /FontDescriptor\n/FontName /%s\n/FontFile2 %u 0 R\n/Ascent %d\n"
                "/Descent %d\n/FontBBox [%d %d %d %d]\n/Weight %u\n/ItalicAngle %d\n/Flags %u\n>>\n",
                e->name, e->fontFile, scale(ascent), scale(descent), scale(box[0]), scale(box[1]),
                scale(box[2]), scale(box[3]), weight, italic ? -24 : 0, flags);
}

int writeFontFile2(PdfExportContext *pc, PdfExportEntry *e) {
  uint64_t at = 0, end = 0;
  uint32_t length1 = 0;
  int err = PdfExportContext_writeString(pc, "<<\n/Length1 ");
  if (!err) err = PdfExportContext_getPos(pc, &at);
  if (!err) err = PdfExportContext_writeString(pc, "0000000000\n");
  if (!err) err = PdfExportContext_startCompression(pc, 1);
  if (!err) err = PdfExportContext_exportFontToFile(pc, e->font, e->options);
  if (err) {
    if (pc->streamOpen) PdfExportContext_endCompression(pc, nullptr);
    return err;
  }
  err = PdfExportContext_endCompression(pc, &length1);
  if (!err) err = PdfExportContext_getPos(pc, &end);
  if (!err) err = PdfExportContext_setPos(pc, at);
  if (!err) err = writef(pc, "%.10u\n", length1);
  if (!err) err = PdfExportContext_setPos(pc, end);
  return err;
}

// The ToUnicode CMap of the glyphs the runs used, each mapped to the text
// it was laid out from (UTF-16BE), in blocks of at most 100 entries.
int writeGlyphTextCMap(PdfExportContext *pc, const PdfExportEntry *e) {
  int err = PdfExportContext_writeString(
      pc, "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
          "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
          "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
          "1 begincodespacerange\n");
  if (!err)
    err = PdfExportContext_writeString(pc, e->oneByte ? "<00> <FF>\nendcodespacerange\n"
                                                      : "<0000> <FFFF>\nendcodespacerange\n");
  const char *code = e->oneByte ? "<%02x> " : "<%04x> ";
  for (int i = 0; !err && i < e->glyphTextCount; i += 100) {
    int n = e->glyphTextCount - i < 100 ? e->glyphTextCount - i : 100;
    err = writef(pc, "%d beginbfchar\n", n);
    for (int k = i; !err && k < i + n; k++) {
      uint32_t c = e->glyphText[k].code;
      err = writef(pc, code, e->glyphText[k].glyph);
      if (!err && c >= 0x10000)
        err = writef(pc, "<%04x%04x>\n", 0xD800 + ((c - 0x10000) >> 10), 0xDC00 + ((c - 0x10000) & 0x3FF));
      else if (!err)
        err = writef(pc, "<%04x>\n", c);
    }
    if (!err) err = PdfExportContext_writeString(pc, "endbfchar\n");
  }
  if (!err)
    err = PdfExportContext_writeString(
        pc, "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
  return err;
}

// The glyphs' text as the runs gave it when there is any (the font's own
// tables may not lead back to the text: a document's embedded font maps
// its own codes), else the font layer's map of its glyphs.
int writeCMap(PdfExportContext *pc, PdfExportEntry *e) {
  int err = PdfExportContext_writeString(pc, "<<\n");
  if (!err) err = PdfExportContext_startCompression(pc, 1);
  if (!err)
    err = e->glyphTextCount > 0 ? writeGlyphTextCMap(pc, e)
                                : PdfExportContext_exportFontCMapToFile(pc, e->font);
  if (err) {
    if (pc->streamOpen) PdfExportContext_endCompression(pc, nullptr);
    return err;
  }
  return PdfExportContext_endCompression(pc, nullptr);
}

/* ---- contents ---- */

struct PathWrite {
  PdfExportContext *pc;
  const char *gap; // "l" or "m"
  int err;
};

int pointOut(PathWrite *w, const int32_t *p, int n, const char *op) {
  double v[6];
  for (int i = 0; i < 2 * n; i++) v[i] = pts(p[i]);
  char tail[8];
  snprintf(tail, sizeof tail, " %s\n", op);
  return writeReals(w->pc, v, 2 * n, tail);
}

int elMove(const int32_t *p, void *c, const int32_t *, const int32_t *) {
  return pointOut((PathWrite *)c, p, 1, "m");
}
int elLine(const int32_t *p, void *c, const int32_t *, const int32_t *) {
  return pointOut((PathWrite *)c, p, 1, "l");
}
int elGap(const int32_t *p, void *c, const int32_t *, const int32_t *) {
  PathWrite *w = (PathWrite *)c;
  return pointOut(w, p, 1, w->gap);
}
int elCubic(const int32_t *p, void *c, const int32_t *, const int32_t *) {
  return pointOut((PathWrite *)c, p, 3, "c");
}
// A quadratic segment as its exact cubic: controls two thirds of the way
// from each end towards the quadratic's control point.
int elQuad(const int32_t *p, void *c, const int32_t *cur, const int32_t *) {
  int32_t x0 = cur ? cur[0] : p[2], y0 = cur ? cur[1] : p[3];
  int32_t q[6] = {(int32_t)(x0 + ((int64_t)p[0] - x0) * 2 / 3),
                  (int32_t)(y0 + ((int64_t)p[1] - y0) * 2 / 3),
                  (int32_t)(p[2] + ((int64_t)p[0] - p[2]) * 2 / 3),
                  (int32_t)(p[3] + ((int64_t)p[1] - p[3]) * 2 / 3),
                  p[2],
                  p[3]};
  return pointOut((PathWrite *)c, q, 3, "c");
}
int elClose(const int32_t *, void *c, const int32_t *, const int32_t *) {
  return PdfExportContext_writeString(((PathWrite *)c)->pc, "h\n");
}
int elIgnore(const int32_t *, void *, const int32_t *, const int32_t *) { return 0; }

int writePathElements(PdfExportContext *pc, const Wasp_Path *path, const char *gap) {
  Wasp_Path_ElementFn table[16];
  for (int i = 0; i < 16; i++) table[i] = Wasp_Path_processElementsBadTag;
  table[0] = elIgnore;
  table[Wasp_PathTag_Gap] = elGap;
  table[Wasp_PathTag_Close] = elClose;
  table[Wasp_PathTag_Line] = elLine;
  table[Wasp_PathTag_Quadratic] = elQuad;
  table[Wasp_PathTag_Bezier] = elCubic;
  table[Wasp_PathTag_Move] = elMove;
  PathWrite w = {pc, gap, 0};
  return Wasp_Path_processElements(path, table, &w);
}

// Straight pieces of a path, for the caps: the first and the last.
struct Pieces {
  int have;
  Point first[2], last[2];
  Point cur;
  int hasCur;
};

void piece(Pieces *s, Point a, Point b) {
  if (!s->have) {
    s->first[0] = a;
    s->first[1] = b;
    s->have = 1;
  }
  s->last[0] = a;
  s->last[1] = b;
}
int pMove(const int32_t *p, void *c, const int32_t *, const int32_t *) {
  Pieces *s = (Pieces *)c;
  s->cur = Point{p[0], p[1]};
  s->hasCur = 1;
  return 0;
}
int pLine(const int32_t *p, void *c, const int32_t *, const int32_t *) {
  Pieces *s = (Pieces *)c;
  Point to = {p[0], p[1]};
  if (s->hasCur && (to.x != s->cur.x || to.y != s->cur.y)) piece(s, s->cur, to);
  s->cur = to;
  s->hasCur = 1;
  return 0;
}
int pCurve(const int32_t *p, void *c, const int32_t *cur, const int32_t *, int points) {
  Pieces *s = (Pieces *)c;
  // The chord from the current point through the control points: the caps
  // follow the curve's end directions.
  Point prev = cur ? Point{cur[0], cur[1]} : s->cur;
  for (int i = 0; i < points; i++) {
    Point to = {p[2 * i], p[2 * i + 1]};
    if (to.x != prev.x || to.y != prev.y) piece(s, prev, to);
    prev = to;
  }
  s->cur = prev;
  s->hasCur = 1;
  return 0;
}
int pQuad(const int32_t *p, void *c, const int32_t *cur, const int32_t *st) {
  return pCurve(p, c, cur, st, 2);
}
int pCubic(const int32_t *p, void *c, const int32_t *cur, const int32_t *st) {
  return pCurve(p, c, cur, st, 3);
}
int pClose(const int32_t *, void *c, const int32_t *, const int32_t *start) {
  Pieces *s = (Pieces *)c;
  if (start && s->hasCur) {
    Point to = {start[0], start[1]};
    if (to.x != s->cur.x || to.y != s->cur.y) piece(s, s->cur, to);
    s->cur = to;
  }
  return 0;
}

int writeCaps(PdfExportContext *pc, const PdfExport_Op *op) {
  Wasp_Path_ElementFn table[16];
  for (int i = 0; i < 16; i++) table[i] = Wasp_Path_processElementsBadTag;
  table[0] = elIgnore;
  table[Wasp_PathTag_Gap] = pLine;
  table[Wasp_PathTag_Close] = pClose;
  table[Wasp_PathTag_Line] = pLine;
  table[Wasp_PathTag_Quadratic] = pQuad;
  table[Wasp_PathTag_Bezier] = pCubic;
  table[Wasp_PathTag_Move] = pMove;
  Pieces s = {};
  int err = Wasp_Path_processElements(op->path, table, &s);
  if (err || !s.have) return err;
  typedef int (*Cap)(const Point[4], const Wasp_Stroke *, int, Wasp_Path *);
  const Cap caps[4] = {Wasp_Stroke_buttCap, Wasp_Stroke_roundCap, Wasp_Stroke_squareCap,
                       Wasp_Stroke_triangleCap};
  for (int end = 0; end < 2 && !err; end++) {
    unsigned style = (op->stroke.flags >> (end ? 5 : 3)) & 3;
    if (style == 0) continue; // a butt cap adds no area
    const Point *seg = end ? s.last : s.first;
    Point q[4];
    Wasp_Path_getStrokeFromPoints(seg[0], seg[1], &op->stroke, q);
    Wasp_Path *cap = nullptr;
    if (Wasp_Path_create(&cap, 0x10000) != 0) return PdfExport_Err_NoMemory;
    Point start = end ? q[3] : q[0];
    err = Wasp_Path_moveTo(cap, start.x, start.y);
    if (!err) err = caps[style](q, &op->stroke, end, cap);
    if (!err) err = Wasp_Path_close(cap);
    if (!err) err = writePathElements(pc, cap, "l");
    if (!err) err = PdfExportContext_writeString(pc, "f\n");
    Wasp_Path_destroy(cap);
  }
  return err;
}

int writeColour(PdfExportContext *pc, PdfExport_Colour c, const char *op) {
  double v[3] = {c.r / 255.0, c.g / 255.0, c.b / 255.0};
  return writeReals(pc, v, 3, op);
}

int writeOp(PdfExportContext *pc, const PdfExport_Op *op) {
  int err = 0;
  switch (op->kind) {
  case Op_Image:
  case Op_ImageMatrix: {
    char *name = PdfExportContext_getShorthandName(pc, op->object);
    if (name == nullptr) return PdfExport_Err_Missing;
    // A placed image fills its box; a turned one carries its whole matrix.
    double v[6];
    if (op->kind == Op_Image) {
      const double box[6] = {pts(op->tm[2] - op->tm[0]), 0, 0, pts(op->tm[3] - op->tm[1]), pts(op->tm[0]),
                             pts(op->tm[1])};
      for (int i = 0; i < 6; i++) v[i] = box[i];
    } else {
      for (int i = 0; i < 6; i++) v[i] = pts(op->tm[i]);
    }
    char tail[48];
    snprintf(tail, sizeof tail, " cm\n%s Do\nQ\n", name);
    Pal_Mem_free(name);
    err = PdfExportContext_writeString(pc, "q\n");
    if (!err) err = writeReals(pc, v, 6, tail);
    return err;
  }
  case Op_TextStart: {
    double v[6] = {op->tm[2] / 65536.0, op->tm[3] / 65536.0, op->tm[4] / 65536.0,
                   op->tm[5] / 65536.0, pts(op->tm[0]), pts(op->tm[1])};
    err = PdfExportContext_writeString(pc, "BT\n");
    return err ? err : writeReals(pc, v, 6, " Tm\n");
  }
  case Op_Text: {
    char *name = PdfExportContext_getShorthandName(pc, op->object);
    if (name == nullptr) return PdfExport_Err_Missing;
    double size = op->size / 65536.0;
    err = PdfExportContext_writeString(pc, name);
    Pal_Mem_free(name);
    if (!err) err = PdfExportContext_writeString(pc, " ");
    if (!err) err = writeReals(pc, &size, 1, " Tf\n");
    if (!err)
      err = PdfExportContext_writeString(pc, op->textKind == 1      ? "3 Tr\n"
                                             : (op->flags & 0x1000) ? "1 Tr\n"
                                                                    : "0 Tr\n");
    if (err) return err;
    if (op->textKind == 2) {
      err = PdfExportContext_writeString(pc, "[");
      for (int i = 0; !err && i < op->count; i++) err = writef(pc, "<%04x>", op->units[i]);
      return err ? err : PdfExportContext_writeString(pc, "] TJ\n");
    }
    err = PdfExportContext_writeString(pc, "(");
    for (int i = 0; !err && i < op->count; i++) {
      unsigned char b = op->units[i] <= 0xFF ? (unsigned char)op->units[i] : (unsigned char)'?';
      err = writeEscaped(pc, &b, 1);
    }
    return err ? err : PdfExportContext_writeString(pc, ") Tj\n");
  }
  case Op_TextEnd: return PdfExportContext_writeString(pc, "ET\n");
  case Op_SpanStart:
    err = PdfExportContext_writeString(pc, "/Span <</ActualText <FEFF");
    for (int i = 0; !err && i < op->count; i++) err = writef(pc, "%04X", op->units[i]);
    return err ? err : PdfExportContext_writeString(pc, ">>> BDC\n");
  case Op_SpanEnd: return PdfExportContext_writeString(pc, "EMC\n");
  case Op_CharSpacing: {
    double v = op->tm[0] / 65536.0;
    return writeReals(pc, &v, 1, " Tc\n");
  }
  case Op_FilledPath:
    err = writePathElements(pc, op->path, "l");
    return err ? err : PdfExportContext_writeString(pc, op->rule == 1 ? "f*\n" : "f\n");
  case Op_ClippedPath:
    err = writePathElements(pc, op->path, "m");
    return err ? err : PdfExportContext_writeString(pc, op->rule == 1 ? "W* n\n" : "W n\n");
  case Op_StrokedPath: {
    double w = pts(op->stroke.width);
    err = writeReals(pc, &w, 1, " w\n");
    if (!err && op->dash != nullptr) {
      err = PdfExportContext_writeString(pc, "[");
      for (int i = 0; !err && op->dash[i] >= 0; i++) {
        double d = pts(op->dash[i]);
        err = writeReals(pc, &d, 1, " ");
      }
      if (!err) err = PdfExportContext_writeString(pc, "] 0 d\n");
    }
    unsigned join = (op->stroke.flags >> 1) & 3;
    if (!err) err = writef(pc, "%u j\n", join == 3 ? 0u : join);
    if (!err) err = writePathElements(pc, op->path, "m");
    return err ? err : PdfExportContext_writeString(pc, "S\n");
  }
  case Op_StrokedPathCaps: return writeCaps(pc, op);
  case Op_FillColour: return writeColour(pc, op->colour, " rg\n");
  case Op_StrokeColour: return writeColour(pc, op->colour, " RG\n");
  case Op_FillPattern: return writef(pc, "/Pattern cs\n/P%u scn\n", op->object);
  case Op_StrokePattern: return writef(pc, "/Pattern CS\n/P%u SCN\n", op->object);
  case Op_ExtGState: {
    char *name = PdfExportContext_getShorthandName(pc, op->object);
    if (name == nullptr) return PdfExport_Err_Missing;
    err = writef(pc, "%s gs\n", name);
    Pal_Mem_free(name);
    return err;
  }
  case Op_Save: return PdfExportContext_writeString(pc, "q\n");
  case Op_Restore: return PdfExportContext_writeString(pc, "Q\n");
  default: return 0;
  }
}

int writeContents(PdfExportContext *pc, PdfExportEntry *e) {
  int err = PdfExportContext_writeString(pc, "<<\n");
  if (!err) err = PdfExportContext_startCompression(pc, 1);
  if (!err) err = PdfExportContext_writeString(pc, "q\n");
  for (int i = 0; !err && i < e->opCount; i++) err = writeOp(pc, &e->ops[i]);
  if (!err) err = PdfExportContext_writeString(pc, "Q\n");
  if (err) {
    if (pc->streamOpen) PdfExportContext_endCompression(pc, nullptr);
    return err;
  }
  return PdfExportContext_endCompression(pc, nullptr);
}

int writeEntry(PdfExportContext *pc, PdfExportEntry *e) {
  switch (e->type) {
  case PdfExport_Catalog: return writeCatalog(pc, e);
  case PdfExport_Outlines: return PdfExportContext_writeString(pc, "<<\n/Type /Outlines\n/Count 0\n>>\n");
  case PdfExport_Pages: return writePages(pc, e);
  case PdfExport_Page: return writePage(pc, e);
  case PdfExport_Resources: return writeResources(pc, e);
  case PdfExport_ExtGState: return writeExtGState(pc, e);
  case PdfExport_XObject: return writeXObject(pc, e);
  case PdfExport_Pattern: return writePattern(pc, e);
  case PdfExport_Annots: return writeAnnots(pc, e);
  case PdfExport_Filespec: return writeFilespec(pc, e);
  case PdfExport_EmbeddedFile: return writeEmbeddedFile(pc, e);
  case PdfExport_NameTree: return writeNameTree(pc, e);
  case PdfExport_Names:
    return e->nameTree ? writef(pc, "<<\n/EmbeddedFiles %u 0 R\n>>\n", e->nameTree)
                       : PdfExportContext_writeString(pc, "<<\n>>\n");
  case PdfExport_Annot: return writeAnnot(pc, e);
  case PdfExport_Shading: return writeShading(pc, e);
  case PdfExport_Function: return writeFunction(pc, e);
  case PdfExport_Font: return writeFont(pc, e);
  case PdfExport_FontDescriptor: return writeFontDescriptor(pc, e);
  case PdfExport_FontFile2: return writeFontFile2(pc, e);
  case PdfExport_CMap: return writeCMap(pc, e);
  case PdfExport_Contents: return writeContents(pc, e);
  default: return PdfExportContext_writeString(pc, "<<\n>>\n");
  }
}

// A new temporary file beside the target, so that a failed or cancelled
// export never touches a file already there; null when the target's folder
// cannot hold one (the export then writes the target itself).
Url *temporaryBeside(Kelda_Context *ctx, const Url *target) {
  static const uint16_t prefix[] = {'p', 'd', 'f', 0};
  Url *temp = nullptr;
  if (File_getTempUrlBeside(ctx, target, prefix, &temp) != 0) temp = nullptr;
  return temp;
}

} // namespace

int PdfExportContext_save(PdfExportContext *pc, const Url *url) {
  if (pc == nullptr || url == nullptr) return PdfExport_Err_Null;
  uint64_t *offsets = (uint64_t *)Pal_Mem_calloc(pc->count, sizeof(uint64_t));
  if (offsets == nullptr) return PdfExport_Err_NoMemory;
  Url *temp = temporaryBeside(pc->ctx, url);
  int err = File_open(temp != nullptr ? temp : url, File_Mode_Write, &pc->file, nullptr, pc->ctx);
  if (err) {
    Pal_Mem_free(offsets);
    pc->file = nullptr;
    if (temp != nullptr) (void)File_delete(pc->ctx, temp); // a file left behind is harmless
    Url_destroy(temp);
    return err;
  }
  err = PdfExportContext_writeBuffer(pc, "%PDF-1.4\n", 9);
  for (uint32_t n = 1; !err && n < pc->count; n++) {
    err = PdfExportContext_getPos(pc, &offsets[n]);
    if (!err && offsets[n] > 9999999999ull) err = PdfExport_Err_OffsetTooLarge;
    if (!err) err = writef(pc, "%u 0 obj\n", n);
    if (!err) err = writeEntry(pc, pc->list[n]);
    if (!err) err = PdfExportContext_writeString(pc, "\nendobj\n");
    if (!err && (n & 127) == 0 && Pal_Thread_testShutdown(pc->ctx) != 0)
      err = PdfExport_Err_Shutdown;
  }
  uint64_t xref = 0;
  if (!err) err = PdfExportContext_getPos(pc, &xref);
  if (!err && xref > 9999999999ull) err = PdfExport_Err_OffsetTooLarge;
  if (!err) err = writef(pc, "xref\n0 %u\n0000000000 65535 f\r\n", pc->count);
  for (uint32_t n = 1; !err && n < pc->count; n++)
    err = writef(pc, "%.10llu 00000 n\r\n", (unsigned long long)offsets[n]);
  if (!err)
    err = writef(pc, "trailer\n<< /Size %u\n/Root %u 0 R\n>>\nstartxref\n%llu\n%%%%EOF", pc->count,
                 pc->catalog, (unsigned long long)xref);
  int closeErr = File_close(pc->file);
  pc->file = nullptr;
  if (closeErr == 1) Error_setIgnoreErrOom();
  else if (!err && closeErr) err = closeErr;
  if (temp != nullptr) {
    // Complete: the new file takes the target's place; otherwise the
    // target stays as it was.
    if (!err) err = File_rename(pc->ctx, temp, url);
    if (err) (void)File_delete(pc->ctx, temp); // a file left behind is harmless
    Url_destroy(temp);
  }
  Pal_Mem_free(offsets);
  return err;
}

/* ---- setters ------------------------------------------------------------------------------ */

namespace {

int check(PdfExportContext *pc, PdfExportEntry *e, int type) {
  if (pc == nullptr || e == nullptr) return PdfExport_Err_Null;
  return e->type == type ? 0 : PdfExport_Err_BadArgument;
}

char *copyText(const char *s) {
  size_t n = strlen(s);
  char *c = (char *)Pal_Mem_malloc(n + 1);
  if (c) memcpy(c, s, n + 1);
  return c;
}

void setFontRef(PdfExportEntry *e, Font_Object *font) {
  if (font) Font_Object_ref(font);
  if (e->font) Error_signalOomIfOom(Font_Object_deref(e->font));
  e->font = font;
}

} // namespace

int PdfExportPage_setDimensions(PdfExportContext *pc, PdfExportEntry *e, int32_t w, int32_t h) {
  int err = check(pc, e, PdfExport_Page);
  if (err) return err;
  e->media[0] = e->media[1] = 0;
  e->media[2] = w;
  e->media[3] = h;
  return 0;
}
int PdfExportPage_setContents(PdfExportContext *pc, PdfExportEntry *e, uint32_t n) {
  int err = check(pc, e, PdfExport_Page);
  if (!err) e->contents = n;
  return err;
}
int PdfExportPage_setAnnots(PdfExportContext *pc, PdfExportEntry *e, uint32_t n) {
  int err = check(pc, e, PdfExport_Page);
  if (!err) e->annots = n;
  return err;
}
int PdfExportXObject_setImage(PdfExportContext *pc, PdfExportEntry *e, Image_Handle *image,
                              int alpha, uint32_t mask) {
  int err = check(pc, e, PdfExport_XObject);
  if (err) return err;
  if (image == nullptr) return PdfExport_Err_Null;
  Image_Handle *own = nullptr;
  err = Image_createFromImage(image, &own);
  if (err) return err;
  Image_destroy(e->image);
  e->image = own;
  e->alpha = alpha ? 1 : 0;
  e->mask = mask;
  return 0;
}

int PdfExportAnnots_addAnnot(PdfExportContext *pc, PdfExportEntry *e, uint32_t annot) {
  int err = check(pc, e, PdfExport_Annots);
  if (err) return err;
  PdfExportEntry *a = PdfExportContext_getEntry(pc, annot);
  if (a == nullptr) return PdfExport_Err_Missing;
  if (a->type != PdfExport_Annot) return PdfExport_Err_BadArgument;
  return numAdd(&e->kids, annot, 4);
}
int PdfExportAnnot_setType(PdfExportContext *pc, PdfExportEntry *e, int subtype) {
  int err = check(pc, e, PdfExport_Annot);
  if (err) return err;
  if (subtype < 1 || subtype > 19) return PdfExport_Err_BadArgument;
  e->annotType = subtype;
  return 0;
}
int PdfExportAnnot_setRect(PdfExportContext *pc, PdfExportEntry *e, int32_t x0, int32_t y0,
                           int32_t x1, int32_t y1) {
  int err = check(pc, e, PdfExport_Annot);
  if (err) return err;
  int32_t r[4] = {x0, y0, x1, y1};
  memcpy(e->rect, r, sizeof r);
  return 0;
}
int PdfExportAnnot_setParent(PdfExportContext *pc, PdfExportEntry *e, uint32_t number) {
  int err = check(pc, e, PdfExport_Annot);
  if (!err) e->annotParent = number;
  return err;
}
int PdfExportAnnot_setFilespec(PdfExportContext *pc, PdfExportEntry *e, uint32_t number) {
  int err = check(pc, e, PdfExport_Annot);
  if (err) return err;
  if (e->annotType != 14) return PdfExport_Err_BadArgument;
  e->filespec = number;
  return 0;
}
int PdfExportAnnot_setContents(PdfExportContext *pc, PdfExportEntry *e, const uint16_t *text,
                               int count) {
  int err = check(pc, e, PdfExport_Annot);
  if (err) return err;
  if (text == nullptr || count < 0) return PdfExport_Err_Null;
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc((size_t)(count ? count : 1) * sizeof(uint16_t));
  if (copy == nullptr) return PdfExport_Err_NoMemory;
  memcpy(copy, text, (size_t)count * sizeof(uint16_t));
  Pal_Mem_free(e->contents16);
  e->contents16 = copy;
  e->contentsCount = count;
  return 0;
}

int PdfExportFilespec_setFile(PdfExportContext *pc, PdfExportEntry *e, const uint16_t *name,
                              int count, uint32_t embeddedFile) {
  int err = check(pc, e, PdfExport_Filespec);
  if (err) return err;
  if (name == nullptr || count < 0) return PdfExport_Err_Null;
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc((size_t)(count ? count : 1) * sizeof(uint16_t));
  if (copy == nullptr) return PdfExport_Err_NoMemory;
  memcpy(copy, name, (size_t)count * sizeof(uint16_t));
  Pal_Mem_free(e->contents16);
  e->contents16 = copy;
  e->contentsCount = count;
  e->embeddedFile = embeddedFile;
  return 0;
}
int PdfExportEmbeddedFile_setUrl(PdfExportContext *pc, PdfExportEntry *e, const Url *url) {
  int err = check(pc, e, PdfExport_EmbeddedFile);
  if (err) return err;
  if (url == nullptr) return PdfExport_Err_Null;
  Url *copy = Url_copy(url);
  if (copy == nullptr) return PdfExport_Err_NoMemory;
  Url_destroy(e->url);
  e->url = copy;
  return 0;
}
int PdfExportNames_setDictionaries(PdfExportContext *pc, PdfExportEntry *e, uint32_t nameTree) {
  int err = check(pc, e, PdfExport_Names);
  if (!err) e->nameTree = nameTree;
  return err;
}
int PdfExportNameTree_addEntry(PdfExportContext *pc, PdfExportEntry *e, const uint16_t *key,
                               int keyCount, uint32_t number) {
  int err = check(pc, e, PdfExport_NameTree);
  if (err) return err;
  int kind = key != nullptr ? 1 : 2;
  if (e->nodeKind != 0 && e->nodeKind != kind) return PdfExport_Err_BadArgument;
  PdfExportEntry::NameEntry n = {nullptr, 0, number};
  if (key != nullptr) {
    if (keyCount < 0) return PdfExport_Err_BadArgument;
    // Readers bisect the names: kept sorted by key, each key once (a
    // repeat gets " (2)", " (3)" ... after it).
    n.key = (uint16_t *)Pal_Mem_malloc((size_t)(keyCount + 12) * sizeof(uint16_t));
    if (n.key == nullptr) return PdfExport_Err_NoMemory;
    memcpy(n.key, key, (size_t)keyCount * sizeof(uint16_t));
    n.keyCount = keyCount;
    for (int repeat = 2;; repeat++) {
      bool taken = false;
      for (int i = 0; i < e->nameCount && !taken; i++) taken = compareKeys(e->names[i], n) == 0;
      if (!taken) break;
      char suffix[16];
      int len = snprintf(suffix, sizeof suffix, " (%d)", repeat);
      for (int i = 0; i < len; i++) n.key[keyCount + i] = (uint16_t)suffix[i];
      n.keyCount = keyCount + len;
    }
  }
  if (e->nameCount == e->nameCap) {
    int cap = (int)grownCap(e->nameCap, 4);
    auto *p = cap == 0 ? nullptr
                       : (PdfExportEntry::NameEntry *)Pal_Mem_realloc(e->names,
                                                                      (size_t)cap * sizeof(PdfExportEntry::NameEntry));
    if (p == nullptr) {
      Pal_Mem_free(n.key);
      return PdfExport_Err_NoMemory;
    }
    e->names = p;
    e->nameCap = cap;
  }
  int at = e->nameCount;
  if (n.key != nullptr)
    while (at > 0 && compareKeys(e->names[at - 1], n) > 0) at--;
  memmove(&e->names[at + 1], &e->names[at], (size_t)(e->nameCount - at) * sizeof(n));
  e->names[at] = n;
  e->nameCount++;
  e->nodeKind = kind;
  return 0;
}

int PdfExportPattern_setType(PdfExportContext *pc, PdfExportEntry *e, int type) {
  int err = check(pc, e, PdfExport_Pattern);
  if (!err) e->patternType = type;
  return err;
}
int PdfExportPattern_setShading(PdfExportContext *pc, PdfExportEntry *e, uint32_t number) {
  int err = check(pc, e, PdfExport_Pattern);
  if (err) return err;
  if (e->patternType != 2) return PdfExport_Err_BadArgument;
  e->shading = number;
  return 0;
}
int PdfExportPattern_setTransform(PdfExportContext *pc, PdfExportEntry *e, int32_t a, int32_t b,
                                  int32_t c, int32_t d, int32_t tx, int32_t ty) {
  int err = check(pc, e, PdfExport_Pattern);
  if (err) return err;
  int32_t m[6] = {a, b, c, d, tx, ty};
  memcpy(e->matrix, m, sizeof m);
  return 0;
}
int PdfExportShading_setType(PdfExportContext *pc, PdfExportEntry *e, int type) {
  int err = check(pc, e, PdfExport_Shading);
  if (!err) e->shadingType = type;
  return err;
}
int PdfExportShading_setFunction(PdfExportContext *pc, PdfExportEntry *e, uint32_t number) {
  int err = check(pc, e, PdfExport_Shading);
  if (!err) e->function = number;
  return err;
}
int PdfExportShading_setAxialCoords(PdfExportContext *pc, PdfExportEntry *e, int32_t x0, int32_t y0,
                                    int32_t x1, int32_t y1) {
  int err = check(pc, e, PdfExport_Shading);
  if (err) return err;
  if (e->shadingType != 2) return PdfExport_Err_BadArgument;
  int32_t c[6] = {x0, y0, x1, y1, 0, 0};
  memcpy(e->coords, c, sizeof c);
  return 0;
}
int PdfExportShading_setRadialExtent(PdfExportContext *pc, PdfExportEntry *e, int start, int end) {
  int err = check(pc, e, PdfExport_Shading);
  if (err) return err;
  if (e->shadingType != 3) return PdfExport_Err_BadArgument;
  e->extendStart = start ? 1 : 0;
  e->extendEnd = end ? 1 : 0;
  return 0;
}
int PdfExportShading_setRadialCoords(PdfExportContext *pc, PdfExportEntry *e, int32_t x0,
                                     int32_t y0, int32_t r0, int32_t x1, int32_t y1, int32_t r1) {
  int err = check(pc, e, PdfExport_Shading);
  if (err) return err;
  if (e->shadingType != 3) return PdfExport_Err_BadArgument;
  int32_t c[6] = {x0, y0, r0, x1, y1, r1};
  memcpy(e->coords, c, sizeof c);
  return 0;
}
int PdfExportFunction_setType(PdfExportContext *pc, PdfExportEntry *e, int type) {
  int err = check(pc, e, PdfExport_Function);
  if (!err) e->functionType = type;
  return err;
}
int PdfExportFunction_setSampleData(PdfExportContext *pc, PdfExportEntry *e, const uint8_t *samples,
                                    int components, int count) {
  int err = check(pc, e, PdfExport_Function);
  if (err) return err;
  if (e->functionType != 0 || components <= 0 || count <= 0) return PdfExport_Err_BadArgument;
  if (samples == nullptr) return PdfExport_Err_Null;
  size_t n = (size_t)components * (size_t)count;
  uint8_t *copy = (uint8_t *)Pal_Mem_malloc(n);
  if (copy == nullptr) return PdfExport_Err_NoMemory;
  memcpy(copy, samples, n);
  Pal_Mem_free(e->samples);
  e->samples = copy;
  e->components = components;
  e->sampleCount = count;
  return 0;
}

int PdfExportExtGState_setStrokeAlpha(PdfExportContext *pc, PdfExportEntry *e, int alpha) {
  int err = check(pc, e, PdfExport_ExtGState);
  if (err) return err;
  e->strokeFlag = 1;
  e->strokeAlpha = alpha & 0xFF;
  return 0;
}
int PdfExportExtGState_setFillAlpha(PdfExportContext *pc, PdfExportEntry *e, int alpha) {
  int err = check(pc, e, PdfExport_ExtGState);
  if (err) return err;
  e->fillFlag = 1;
  e->fillAlpha = alpha & 0xFF;
  return 0;
}

int PdfExportFont_setFont(PdfExportContext *pc, PdfExportEntry *e, const char *name,
                          const char *subtype, Font_Object *font, uint32_t style, int kind) {
  int err = check(pc, e, PdfExport_Font);
  if (err) return err;
  if (name == nullptr || subtype == nullptr) return PdfExport_Err_Null;
  char *copy = copyText(name);
  if (copy == nullptr) return PdfExport_Err_NoMemory;
  Pal_Mem_free(e->name);
  e->name = copy;
  e->subtype = subtype; // one of the writer's constant names
  setFontRef(e, font);
  e->style = style;
  e->kind = kind;
  return 0;
}
int PdfExportFont_addCodeWidths(PdfExportContext *pc, PdfExportEntry *e, const uint16_t *codes,
                                const int32_t *widths, int count) {
  int err = check(pc, e, PdfExport_Font);
  if (err) return err;
  if (count > 0 && (codes == nullptr || widths == nullptr)) return PdfExport_Err_Null;
  if (e->codeWidths == nullptr) {
    e->codeWidths = (int16_t *)Pal_Mem_malloc(256 * sizeof(int16_t));
    if (e->codeWidths == nullptr) return PdfExport_Err_NoMemory;
    for (int c = 0; c < 256; c++) e->codeWidths[c] = -1;
  }
  for (int i = 0; i < count; i++) {
    if (codes[i] > 255 || widths[i] < 0 || e->codeWidths[codes[i]] >= 0) continue; // the first width wins
    int32_t w = widths[i] > 0x7FFF ? 0x7FFF : widths[i];
    e->codeWidths[codes[i]] = (int16_t)w;
  }
  return 0;
}
int PdfExportFont_getCodeWidth(PdfExportContext *pc, PdfExportEntry *e, uint16_t code) {
  if (check(pc, e, PdfExport_Font) != 0 || e->codeWidths == nullptr || code > 255) return -1;
  return e->codeWidths[code];
}
// Codes the encoding leaves to controls or unassigned: the standard face
// draws nothing for them, so they can stand for other text.
static const uint8_t spareCodes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                     0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14,
                                     0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E,
                                     0x1F, 0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D};
enum { SpareCodeCount = (int)sizeof spareCodes };
int PdfExportFont_spareCode(PdfExportContext *pc, PdfExportEntry *e, uint32_t text, uint16_t *code) {
  *code = '?';
  int err = check(pc, e, PdfExport_Font);
  if (err) return err;
  for (int i = 0; i < e->spareCount; i++)
    if (e->spareText[i] == text) {
      *code = spareCodes[i];
      return 0;
    }
  if (e->spareCount == SpareCodeCount) return 0;
  if (e->spareText == nullptr) {
    e->spareText = (uint32_t *)Pal_Mem_malloc(SpareCodeCount * sizeof(uint32_t));
    if (e->spareText == nullptr) return PdfExport_Err_NoMemory;
  }
  // The font's ToUnicode map gives the spare codes their text.
  if (e->map == 0) {
    PdfExportEntry *m = nullptr;
    uint32_t number = 0;
    err = PdfExportContext_createEntry(pc, PdfExport_CMap, &m);
    if (!err) err = PdfExportCMap_setFont(pc, m, e->font);
    if (!err) m->oneByte = 1;
    if (!err) err = PdfExportContext_addEntry(pc, m, &number);
    if (err) {
      PdfExportContext_destroyEntry(pc, m);
      return err;
    }
    e->map = number;
  }
  uint16_t c = spareCodes[e->spareCount];
  uint16_t units[2] = {(uint16_t)text, 0};
  int n = 1;
  if (text >= 0x10000) {
    units[0] = (uint16_t)(0xD800 + ((text - 0x10000) >> 10));
    units[1] = (uint16_t)(0xDC00 + ((text - 0x10000) & 0x3FF));
    n = 2;
  }
  uint16_t glyphs[2] = {c, c};
  err = PdfExportCMap_addGlyphText(pc, PdfExportContext_getEntry(pc, e->map), glyphs, units, n);
  if (err) return err;
  e->spareText[e->spareCount++] = text;
  *code = c;
  return 0;
}
int PdfExportFont_setFontDescriptor(PdfExportContext *pc, PdfExportEntry *e, uint32_t n) {
  int err = check(pc, e, PdfExport_Font);
  if (!err) e->descriptor = n;
  return err;
}
int PdfExportFont_setFontDescendant(PdfExportContext *pc, PdfExportEntry *e, uint32_t n) {
  int err = check(pc, e, PdfExport_Font);
  if (!err) e->descendant = n;
  return err;
}
int PdfExportFont_setFontCMap(PdfExportContext *pc, PdfExportEntry *e, uint32_t n) {
  int err = check(pc, e, PdfExport_Font);
  if (!err) e->map = n;
  return err;
}
int PdfExportFontFile2_setFont(PdfExportContext *pc, PdfExportEntry *e, Font_Object *font) {
  int err = check(pc, e, PdfExport_FontFile2);
  if (err) return err;
  if (e->options == nullptr) {
    e->options = Font_Export_Options_create();
    if (e->options == nullptr) return PdfExport_Err_NoMemory;
    Font_Export_Options_setFormat(e->options, Font_Export_Format_TrueType);
  }
  setFontRef(e, font);
  return 0;
}
int PdfExportFontFile2_setRequiredGlyphs(PdfExportContext *pc, PdfExportEntry *e,
                                         const uint16_t *glyphs, int count) {
  int err = check(pc, e, PdfExport_FontFile2);
  if (err) return err;
  return Font_Export_Options_setRequiredGlyphs(e->options, glyphs, count);
}
int PdfExportFontDescriptor_setFont(PdfExportContext *pc, PdfExportEntry *e, const char *name,
                                    Font_Object *font, uint32_t style, uint32_t fontFile, int kind) {
  int err = check(pc, e, PdfExport_FontDescriptor);
  if (err) return err;
  if (name == nullptr) return PdfExport_Err_Null;
  char *copy = copyText(name);
  if (copy == nullptr) return PdfExport_Err_NoMemory;
  Pal_Mem_free(e->name);
  e->name = copy;
  setFontRef(e, font);
  e->style = style;
  e->fontFile = fontFile;
  e->kind = kind;
  return 0;
}
int PdfExportCMap_setFont(PdfExportContext *pc, PdfExportEntry *e, Font_Object *font) {
  int err = check(pc, e, PdfExport_CMap);
  if (!err) setFontRef(e, font);
  return err;
}
int PdfExportCMap_addGlyphText(PdfExportContext *pc, PdfExportEntry *e, const uint16_t *glyphs,
                               const uint16_t *chars, int count) {
  int err = check(pc, e, PdfExport_CMap);
  if (err) return err;
  if (count > 0 && (glyphs == nullptr || chars == nullptr)) return PdfExport_Err_Null;
  for (int i = 0; i < count; i++) {
    uint32_t code = chars[i];
    uint16_t glyph = glyphs[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < count && chars[i + 1] >= 0xDC00 &&
        chars[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (chars[i + 1] - 0xDC00u);
      if (glyph == 0xFFFF) glyph = glyphs[i + 1];
      i++;
    }
    // Dropped glyphs, the missing glyph and lone surrogates stand for no text.
    if (glyph == 0xFFFF || glyph == 0 || (code >= 0xD800 && code < 0xE000)) continue;
    int lo = 0, hi = e->glyphTextCount;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (e->glyphText[mid].glyph < glyph) lo = mid + 1;
      else hi = mid;
    }
    if (lo < e->glyphTextCount && e->glyphText[lo].glyph == glyph) continue; // first text wins
    if (e->glyphTextCount == e->glyphTextCap) {
      int cap = (int)grownCap(e->glyphTextCap, 64);
      auto *p = cap == 0 ? nullptr
                         : (PdfExportEntry::GlyphText *)Pal_Mem_realloc(
                               e->glyphText, (size_t)cap * sizeof(PdfExportEntry::GlyphText));
      if (p == nullptr) return PdfExport_Err_NoMemory;
      e->glyphText = p;
      e->glyphTextCap = cap;
    }
    memmove(e->glyphText + lo + 1, e->glyphText + lo,
            (size_t)(e->glyphTextCount - lo) * sizeof(*e->glyphText));
    e->glyphText[lo] = {glyph, code};
    e->glyphTextCount++;
  }
  return 0;
}

/* ---- unique font names ------------------------------------------------------------------- */

int PdfExportContext_createUniqueFontName(PdfExportContext *pc, const uint16_t *chars, int count,
                                          Font_Object *font, uint32_t, const char **subtype,
                                          char **name, int *standard, int *kind) {
  if (pc == nullptr || name == nullptr || subtype == nullptr || standard == nullptr ||
      kind == nullptr)
    return PdfExport_Err_Null;
  int k = 0;
  for (int i = 0; i < count; i++)
    if (chars[i] > 255) k = 2;
  if (font == nullptr || !Font_Object_isExportable(font)) {
    *name = copyText("Helvetica");
    *subtype = "Type1";
    *standard = 1;
    *kind = 0;
    return *name ? 0 : PdfExport_Err_NoMemory;
  }
  const char *base = Font_Object_getDefaultName(font);
  if (base == nullptr || *base == 0) base = Font_Object_getSynthesisedName(font);
  if (base == nullptr || *base == ':' || *base == 0) base = "Quarel";
  size_t len = strcspn(base, ":");
  if (len > 120) len = 120;
  char *out = (char *)Pal_Mem_malloc(len + 8);
  if (out == nullptr) return PdfExport_Err_NoMemory;
  // Six letters from a number standing for the font object during this export.
  uint32_t id = 0;
  for (uint32_t i = 0; id == 0 && i < pc->fontCount; i++)
    if (pc->fonts[i] == font) id = i + 1;
  if (id == 0) {
    if (pc->fontCount == pc->fontCap) {
      uint32_t cap = pc->fontCap + 8;
      Font_Object **p = (Font_Object **)Pal_Mem_realloc(pc->fonts, cap * sizeof(*p));
      if (p == nullptr) {
        Pal_Mem_free(out);
        return PdfExport_Err_NoMemory;
      }
      pc->fonts = p;
      pc->fontCap = cap;
    }
    pc->fonts[pc->fontCount++] = font;
    id = pc->fontCount;
  }
  for (int i = 5; i >= 0; i--) {
    out[i] = (char)('A' + id % 26);
    id /= 26;
  }
  out[6] = '+';
  for (size_t i = 0; i < len; i++) {
    char c = base[i];
    // Names may not hold PDF delimiters or white space.
    if (c == ' ' || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' ||
        c == '{' || c == '}' || c == '/' || c == '%' || c == '#' || (unsigned char)c < 33 ||
        (unsigned char)c > 126)
      c = '_';
    out[7 + i] = c;
  }
  out[7 + len] = 0;
  *name = out;
  *subtype = k == 2 ? "CIDFontType2" : "TrueType";
  *standard = 0;
  *kind = k;
  return 0;
}

/* ---- content operations --------------------------------------------------------------- */

namespace {

PdfExport_Op *newOp(PdfExportContext *pc, PdfExportEntry *e, int kind, int *err) {
  *err = check(pc, e, PdfExport_Contents);
  if (*err) return nullptr;
  if (e->opCount == e->opCap) {
    int cap = (int)grownCap(e->opCap, 16);
    PdfExport_Op *p = cap == 0 ? nullptr : (PdfExport_Op *)Pal_Mem_realloc(e->ops, (size_t)cap * sizeof(PdfExport_Op));
    if (p == nullptr) {
      *err = PdfExport_Err_NoMemory;
      return nullptr;
    }
    e->ops = p;
    e->opCap = cap;
  }
  PdfExport_Op *op = &e->ops[e->opCount];
  memset(op, 0, sizeof *op);
  op->kind = kind;
  return op; // counted by commit
}

int commit(PdfExportEntry *e) {
  e->opCount++;
  return 0;
}

int addPathOp(PdfExportContext *pc, PdfExportEntry *e, int kind, const Wasp_Path *path, int rule,
              const Wasp_Stroke *stroke) {
  int err = 0;
  if (path == nullptr) return PdfExport_Err_Null;
  PdfExport_Op *op = newOp(pc, e, kind, &err);
  if (op == nullptr) return err;
  op->path = Wasp_Path_copy(path);
  if (op->path == nullptr) return PdfExport_Err_NoMemory;
  op->rule = rule;
  if (stroke != nullptr) {
    op->stroke = *stroke;
    op->stroke.dashPattern = nullptr;
    if (stroke->dashPattern != nullptr) {
      int n = 0;
      while (stroke->dashPattern[n] >= 0 && n < 256) n++;
      op->dash = (int32_t *)Pal_Mem_malloc((size_t)(n + 1) * sizeof(int32_t));
      if (op->dash == nullptr) {
        Wasp_Path_destroy(op->path);
        op->path = nullptr;
        return PdfExport_Err_NoMemory;
      }
      memcpy(op->dash, stroke->dashPattern, (size_t)n * sizeof(int32_t));
      op->dash[n] = -1;
    }
  }
  return commit(e);
}

int addTextOp(PdfExportContext *pc, PdfExportEntry *e, uint32_t font, int32_t size, uint32_t flags,
              const uint16_t *units, int count, int kind) {
  int err = 0;
  if (count < 0 || (count > 0 && units == nullptr)) return PdfExport_Err_Null;
  PdfExport_Op *op = newOp(pc, e, Op_Text, &err);
  if (op == nullptr) return err;
  if (count > 0) {
    op->units = (uint16_t *)Pal_Mem_malloc((size_t)count * sizeof(uint16_t));
    if (op->units == nullptr) return PdfExport_Err_NoMemory;
    memcpy(op->units, units, (size_t)count * sizeof(uint16_t));
  }
  op->object = font;
  op->size = size;
  op->flags = flags;
  op->count = count;
  op->textKind = kind;
  return commit(e);
}

int addSimple(PdfExportContext *pc, PdfExportEntry *e, int kind, uint32_t object,
              PdfExport_Colour colour) {
  int err = 0;
  PdfExport_Op *op = newOp(pc, e, kind, &err);
  if (op == nullptr) return err;
  op->object = object;
  op->colour = colour;
  return commit(e);
}

} // namespace

int PdfExportContents_addTextStart(PdfExportContext *pc, PdfExportEntry *e, int32_t x, int32_t y,
                                   int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx,
                                   int32_t ty) {
  int err = 0;
  PdfExport_Op *op = newOp(pc, e, Op_TextStart, &err);
  if (op == nullptr) return err;
  int32_t v[8] = {x, y, a, b, c, d, tx, ty};
  memcpy(op->tm, v, sizeof v);
  return commit(e);
}
int PdfExportContents_addText(PdfExportContext *pc, PdfExportEntry *e, uint32_t font, int32_t size,
                              uint32_t flags, const uint16_t *text, int count, int kind) {
  return addTextOp(pc, e, font, size, flags, text, count, kind);
}
int PdfExportContents_addTextGids(PdfExportContext *pc, PdfExportEntry *e, uint32_t font,
                                  int32_t size, uint32_t flags, const uint16_t *glyphs, int count,
                                  int kind) {
  return addTextOp(pc, e, font, size, flags, glyphs, count, kind);
}
int PdfExportContents_addImage(PdfExportContext *pc, PdfExportEntry *e, int32_t x0, int32_t y0,
                               int32_t x1, int32_t y1, uint32_t xobject) {
  int err = 0;
  PdfExport_Op *op = newOp(pc, e, Op_Image, &err);
  if (op == nullptr) return err;
  op->object = xobject;
  op->tm[0] = x0;
  op->tm[1] = y0;
  op->tm[2] = x1;
  op->tm[3] = y1;
  return commit(e);
}
int PdfExportContents_addImageMatrix(PdfExportContext *pc, PdfExportEntry *e, const int32_t matrix[6],
                                     uint32_t xobject) {
  int err = 0;
  PdfExport_Op *op = newOp(pc, e, Op_ImageMatrix, &err);
  if (op == nullptr) return err;
  op->object = xobject;
  for (int i = 0; i < 6; i++) op->tm[i] = matrix[i];
  return commit(e);
}
int PdfExportContents_addCharSpacing(PdfExportContext *pc, PdfExportEntry *e, int32_t spacing) {
  int err = 0;
  PdfExport_Op *op = newOp(pc, e, Op_CharSpacing, &err);
  if (op == nullptr) return err;
  op->tm[0] = spacing;
  return commit(e);
}
int PdfExportContents_addSpanStart(PdfExportContext *pc, PdfExportEntry *e, const uint16_t *text, int count) {
  int err = 0;
  if (count < 0 || (count > 0 && text == nullptr)) return PdfExport_Err_Null;
  PdfExport_Op *op = newOp(pc, e, Op_SpanStart, &err);
  if (op == nullptr) return err;
  if (count > 0) {
    op->units = (uint16_t *)Pal_Mem_malloc((size_t)count * sizeof(uint16_t));
    if (op->units == nullptr) return PdfExport_Err_NoMemory;
    memcpy(op->units, text, (size_t)count * sizeof(uint16_t));
  }
  op->count = count;
  return commit(e);
}
int PdfExportContents_addSpanEnd(PdfExportContext *pc, PdfExportEntry *e) {
  return addSimple(pc, e, Op_SpanEnd, 0, {});
}
int PdfExportContents_addTextEnd(PdfExportContext *pc, PdfExportEntry *e) {
  return addSimple(pc, e, Op_TextEnd, 0, {});
}
int PdfExportContents_addFilledPath(PdfExportContext *pc, PdfExportEntry *e, const Wasp_Path *p,
                                    int rule) {
  return addPathOp(pc, e, Op_FilledPath, p, rule, nullptr);
}
int PdfExportContents_addClippedPath(PdfExportContext *pc, PdfExportEntry *e, const Wasp_Path *p,
                                     int rule) {
  return addPathOp(pc, e, Op_ClippedPath, p, rule, nullptr);
}
int PdfExportContents_addStrokedPath(PdfExportContext *pc, PdfExportEntry *e, const Wasp_Path *p,
                                     const Wasp_Stroke *s) {
  if (s == nullptr) return PdfExport_Err_Null;
  return addPathOp(pc, e, Op_StrokedPath, p, 0, s);
}
int PdfExportContents_addStrokedPathCaps(PdfExportContext *pc, PdfExportEntry *e,
                                         const Wasp_Path *p, const Wasp_Stroke *s) {
  if (s == nullptr) return PdfExport_Err_Null;
  return addPathOp(pc, e, Op_StrokedPathCaps, p, 0, s);
}
int PdfExportContents_addFillColour(PdfExportContext *pc, PdfExportEntry *e, PdfExport_Colour c) {
  return addSimple(pc, e, Op_FillColour, 0, c);
}
int PdfExportContents_addStrokeColour(PdfExportContext *pc, PdfExportEntry *e, PdfExport_Colour c) {
  return addSimple(pc, e, Op_StrokeColour, 0, c);
}
int PdfExportContents_addFillPattern(PdfExportContext *pc, PdfExportEntry *e, uint32_t n) {
  return addSimple(pc, e, Op_FillPattern, n, {});
}
int PdfExportContents_addStrokePattern(PdfExportContext *pc, PdfExportEntry *e, uint32_t n) {
  return addSimple(pc, e, Op_StrokePattern, n, {});
}
int PdfExportContents_addGraphicsState(PdfExportContext *pc, PdfExportEntry *e, uint32_t n) {
  return addSimple(pc, e, Op_ExtGState, n, {});
}
int PdfExportContents_saveGraphicsState(PdfExportContext *pc, PdfExportEntry *e) {
  return addSimple(pc, e, Op_Save, 0, {});
}
int PdfExportContents_restoreGraphicsState(PdfExportContext *pc, PdfExportEntry *e) {
  return addSimple(pc, e, Op_Restore, 0, {});
}
