// What the presentation saver needs to know of the document model: for each
// slide section and each shape group, where its records lie in the source
// file and whether it is new (a copy), attached to the group as importer
// private data with copy, dump and destroy functions; on paragraphs and
// spans, the raw bytes of the text run's exception record; and, on a text
// whose symbol-font characters show as what they draw, the characters the
// file holds.
#pragma once

#include <stdint.h>

struct Edr;
struct Edr_Object;
struct Kelda_Context;

typedef struct PPT_SlidePrivData {
  int32_t slideId;
  int32_t persistRef;
  int32_t isNew;
  int32_t newPersistRef;
  int32_t lastShapeId;
} PPT_SlidePrivData;

typedef struct PPT_ShapePrivData {
  int32_t slideId;
  int32_t groupOffset; // of the shape's group container, -1 for a shape that is not a group
  int32_t shapeOffset;
  int32_t isNew;
  int32_t newGroupOffset;
  int32_t newShapeOffset;
} PPT_ShapePrivData;

// Attach a fresh record (slide: ids -1, isNew 0; shape: slideId -1, the rest
// 0) to the group and hand it back in *record (optional); 1 when out of
// memory.
int PPT_attachSlidePrivData(struct Edr *doc, struct Edr_Object *section, PPT_SlidePrivData **record);
int PPT_attachShapePrivData(struct Edr *doc, struct Edr_Object *shape, PPT_ShapePrivData **record);

// The copy a cloned group receives: the source ids and offsets, isNew 1.
int slidePrivateDataCopier(void *record, void **copy, struct Edr *doc, struct Edr_Object *object);
int shapePrivateDataCopier(void *record, void **copy, struct Edr *doc, struct Edr_Object *object);
// A new 64-byte text describing the record (the caller frees it), or null.
char *slidePrivateDataDumper(void *record);
char *shapePrivateDataDumper(void *record);
void slidePrivateDataDestroy(void *record, struct Edr_Object *object, uint32_t slot);
void shapePrivateDataDestroy(void *record, struct Edr_Object *object, uint32_t slot);

// Raw run bytes: nothing for length 0, else one block of a 32-bit length and
// a copy of the bytes. 1 when out of memory.
int attachPrivData(struct Edr *doc, struct Edr_Object *object, uint32_t length, const unsigned char *bytes);
// 8 when either argument is null, 1 when out of memory.
int privateDataCopier(void *block, void **copy, struct Edr *doc, struct Edr_Object *object);
void privateDataDestructor(void *block, struct Edr_Object *object, uint32_t slot);

// The characters of a text as the file holds them (source) and as the text
// shows them (shown), count of each: one block of a 32-bit count, then the
// source and the shown characters. Nothing for count 0; 1 when out of memory.
int PPT_attachSourceTextPrivData(struct Edr *doc, struct Edr_Object *text, const uint16_t *source,
                                 const uint16_t *shown, uint32_t count);
// 8 when either argument is null, 1 when out of memory.
int sourceTextPrivDataCopier(void *block, void **copy, struct Edr *doc, struct Edr_Object *object);
