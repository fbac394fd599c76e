// Slide, shape and run private data of presentations.
#include "libraries/powerpoint/ppt_privdata.h"

#include <stdio.h>
#include <string.h>

#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

// Copier handed to Edr_Obj_setPrivData for slide records. The copy keeps the source's slideId and
// persistRef but is marked isNew, which tells it from a record made by PPT_attachSlidePrivData,
// where calloc leaves isNew at 0. On failure *copy is left untouched.
int slidePrivateDataCopier(void *record, void **copy, Edr *, Edr_Obj) {
  if (record == nullptr || copy == nullptr) return Error_BadArgument;
  const PPT_SlidePrivData *from = (const PPT_SlidePrivData *)record;
  PPT_SlidePrivData *to = (PPT_SlidePrivData *)Pal_Mem_calloc(1, sizeof *to);
  if (to == nullptr) return Error_OutOfMemory;
  to->slideId = from->slideId;
  to->persistRef = from->persistRef;
  to->isNew = 1;
  // The source's own newPersistRef and lastShapeId are not carried over; the copy starts with both
  // unset, at -1.
  to->newPersistRef = -1;
  to->lastShapeId = -1;
  *copy = to;
  return 0;
}

// Works like the slide copier: both offsets still name the source shape's place, and isNew marks
// the record as a duplicate.
int shapePrivateDataCopier(void *record, void **copy, Edr *, Edr_Obj) {
  if (record == nullptr || copy == nullptr) return Error_BadArgument;
  const PPT_ShapePrivData *from = (const PPT_ShapePrivData *)record;
  PPT_ShapePrivData *to = (PPT_ShapePrivData *)Pal_Mem_calloc(1, sizeof *to);
  if (to == nullptr) return Error_OutOfMemory;
  to->slideId = from->slideId;
  to->groupOffset = from->groupOffset;
  to->shapeOffset = from->shapeOffset;
  to->isNew = 1;
  *copy = to;
  return 0;
}

// Returns null for a null record as well as for a failed allocation. The text comes from
// Pal_Mem_malloc and passes to the caller; snprintf ends it within the 64 bytes.
char *slidePrivateDataDumper(void *record) {
  const PPT_SlidePrivData *r = (const PPT_SlidePrivData *)record;
  char *text = r != nullptr ? (char *)Pal_Mem_malloc(64) : nullptr;
  if (text != nullptr)
    snprintf(text, 64, "slideId = %d, persistRef = %d, isNew=%d", (int)r->slideId, (int)r->persistRef, (int)r->isNew);
  return text;
}

char *shapePrivateDataDumper(void *record) {
  const PPT_ShapePrivData *r = (const PPT_ShapePrivData *)record;
  char *text = r != nullptr ? (char *)Pal_Mem_malloc(64) : nullptr;
  if (text != nullptr)
    snprintf(text, 64, "slideId = %d, groupOffset = %d, shapeOffset = %d, isNew = %d", (int)r->slideId,
             (int)r->groupOffset, (int)r->shapeOffset, (int)r->isNew);
  return text;
}

void slidePrivateDataDestroy(void *record, Edr_Obj, uint32_t) { Pal_Mem_free(record); }
void shapePrivateDataDestroy(void *record, Edr_Obj, uint32_t) { Pal_Mem_free(record); }

int PPT_attachSlidePrivData(Edr *doc, Edr_Obj section, PPT_SlidePrivData **record) {
  // Cleared before anything can fail, so after an error the caller holds null and not a stale
  // pointer.
  if (record != nullptr) *record = nullptr;
  PPT_SlidePrivData *r = (PPT_SlidePrivData *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return Error_OutOfMemory;
  // Zero could be read as a real id or reference, so -1 stands for unset; isNew keeps the 0 from
  // calloc.
  r->slideId = r->persistRef = r->newPersistRef = r->lastShapeId = -1;
  int err = Edr_Obj_setPrivData(doc, section, r, slidePrivateDataCopier, slidePrivateDataDumper,
                                slidePrivateDataDestroy);
  if (err != 0) {
    Pal_Mem_free(r); // a failed attach never takes the record
    return err;
  }
  // The object now owns the record through the destroy callback; the caller may fill it in but
  // must not free it.
  if (record != nullptr) *record = r;
  return 0;
}

int PPT_attachShapePrivData(Edr *doc, Edr_Obj shape, PPT_ShapePrivData **record) {
  if (record != nullptr) *record = nullptr;
  PPT_ShapePrivData *r = (PPT_ShapePrivData *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return Error_OutOfMemory;
  // Only slideId needs the -1 marker here; the offsets and isNew start at 0.
  r->slideId = -1;
  int err = Edr_Obj_setPrivData(doc, shape, r, shapePrivateDataCopier, shapePrivateDataDumper,
                                shapePrivateDataDestroy);
  if (err != 0) {
    Pal_Mem_free(r);
    return err;
  }
  if (record != nullptr) *record = r;
  return 0;
}

// Copies a block built by attachPrivData: a 4-byte length in native byte order, then that many
// bytes. The length leaves out its own prefix, so a length of 10 copies 14 bytes.
int privateDataCopier(void *block, void **copy, Edr *, Edr_Obj) {
  if (block == nullptr || copy == nullptr) return Error_BadArgument;
  uint32_t length;
  memcpy(&length, block, 4);
  void *to = Pal_Mem_malloc((size_t)length + 4);
  if (to == nullptr) return Error_OutOfMemory;
  memcpy(to, block, (size_t)length + 4);
  *copy = to;
  return 0;
}

// Serves both block layouts, since each is a single allocation whose size need not be known to
// free it.
void privateDataDestructor(void *block, Edr_Obj, uint32_t) { Pal_Mem_free(block); }

// Copies the bytes, so the caller keeps its buffer. A zero length succeeds without attaching
// anything, even when bytes is null.
int attachPrivData(Edr *doc, Edr_Obj object, uint32_t length, const unsigned char *bytes) {
  if (length == 0) return 0;
  if (bytes == nullptr) return Error_MissingArgument;
  unsigned char *block = (unsigned char *)Pal_Mem_malloc((size_t)length + 4);
  if (block == nullptr) return Error_OutOfMemory;
  memcpy(block, &length, 4);
  memcpy(block + 4, bytes, length);
  int err = Edr_Obj_setPrivData(doc, object, block, privateDataCopier, nullptr, privateDataDestructor);
  if (err != 0) Pal_Mem_free(block);
  return err;
}

// The prefix here counts UTF-16 units per string, not bytes, so privateDataCopier would copy too
// little: for a count of 3 it would take 7 bytes, while the block holds 4 + 3 * 2 * 2 = 16.
int sourceTextPrivDataCopier(void *block, void **copy, Edr *, Edr_Obj) {
  if (block == nullptr || copy == nullptr) return Error_BadArgument;
  uint32_t count;
  memcpy(&count, block, 4);
  size_t bytes = 4 + (size_t)count * 2 * sizeof(uint16_t);
  void *to = Pal_Mem_malloc(bytes);
  if (to == nullptr) return Error_OutOfMemory;
  memcpy(to, block, bytes);
  *copy = to;
  return 0;
}

// Packs two strings of equal length into one block: the count, the source units, then the shown
// units. Both arrays must hold count units; no terminator is stored.
int PPT_attachSourceTextPrivData(Edr *doc, Edr_Obj text, const uint16_t *source, const uint16_t *shown,
                                 uint32_t count) {
  if (count == 0) return 0;
  if (source == nullptr || shown == nullptr) return Error_MissingArgument;
  size_t half = (size_t)count * sizeof(uint16_t);
  unsigned char *block = (unsigned char *)Pal_Mem_malloc(4 + 2 * half);
  if (block == nullptr) return Error_OutOfMemory;
  memcpy(block, &count, 4);
  memcpy(block + 4, source, half);
  // With a count of 3, half is 6, so source starts at byte 4 and shown at byte 10.
  memcpy(block + 4 + half, shown, half);
  int err = Edr_Obj_setPrivData(doc, text, block, sourceTextPrivDataCopier, nullptr, privateDataDestructor);
  if (err != 0) Pal_Mem_free(block);
  return err;
}
