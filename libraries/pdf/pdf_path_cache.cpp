// The path cache: compact paths already written on a page, so that a block
// drawn again (a repeated rule, a form used twice) shares its words.
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_interpret.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

enum { PathCacheSlots = 64 };

struct PathCache {
  int32_t count;
  int32_t next; // the slot replaced when full
  uint32_t hash[PathCacheSlots];
  Edr_Obj object[PathCacheSlots];
};

uint32_t hashOf(const int32_t *words, int count) {
  uint32_t h = 2166136261u;
  // The first four words are the block's box, written later.
  for (int i = 0; i < count; i++) h = (h ^ (uint32_t)words[i]) * 16777619u;
  return h ^ (uint32_t)count;
}

} // namespace

int PDFPathCache_checkCache(PDFFile *pdf, const int32_t *words, int count, Edr_Obj *found) {
  *found = nullptr;
  PathCache *c = (PathCache *)pdf->pathCache;
  if (c == nullptr) return 0;
  uint32_t h = hashOf(words, count);
  for (int32_t i = 0; i < c->count; i++) {
    if (c->hash[i] == h && Edr_Primitive_compactPathMatches(words, count, c->object[i]) == 0) {
      *found = c->object[i];
      return 0;
    }
  }
  return 0;
}

int PDFPathCache_insert(PDFFile *pdf, const int32_t *words, int count, Edr_Obj object) {
  PathCache *c = (PathCache *)pdf->pathCache;
  if (c == nullptr) {
    c = (PathCache *)Pal_Mem_calloc(1, sizeof(PathCache));
    if (c == nullptr) return Error_OutOfMemory;
    pdf->pathCache = c;
  }
  int32_t slot = c->count < PathCacheSlots ? c->count++ : c->next;
  if (slot == c->next && c->count == PathCacheSlots) {
    Edr_Obj_releaseHandle(pdf->document, c->object[slot]);
    c->next = (c->next + 1) % PathCacheSlots;
  }
  c->hash[slot] = hashOf(words, count);
  c->object[slot] = object; // the cache keeps the handle
  return 0;
}

void PDFPathCache_clearCache(PDFFile *pdf) {
  PathCache *c = pdf != nullptr ? (PathCache *)pdf->pathCache : nullptr;
  if (c == nullptr) return;
  for (int32_t i = 0; i < c->count; i++) Edr_Obj_releaseHandle(pdf->document, c->object[i]);
  Pal_Mem_free(c);
  pdf->pathCache = nullptr;
}
