// Saving an edited presentation back as a .ppt file. The new compound file
// is the source file with the edits applied: records the model does not
// describe are copied from the source, which is read again while the new
// file is written (it must not have changed since the load); the slides,
// the slide-list texts, the picture store and the drawing group's shape-id
// clusters are written from the model. The new "PowerPoint Document"
// stream is written front to back with one user edit and one persist
// directory.
//
// The target is written to a temporary file beside it and renamed onto it
// only when complete, so that saving onto the source never damages it.
#pragma once

#include <stdint.h>

#include "libraries/drawing/escher/escher_stream.h"
#include "libraries/powerpoint/ppt_file.h"
#include "libraries/powerpoint/ppt_reader.h"

struct Edr;
struct Edr_Object;
struct Kelda_Context;
struct Ole_docFile;
struct Ole_stream;
struct Url;
struct Escher_Properties;

enum {
  PPT_Save_MaxDepth = 64, // containers open at once while writing
  PPT_Save_BlockSize = 4096
};

// A slide-list entry of the source: its persist atom, its texts and runs,
// and where its special-info and ruler records lie (0 for none).
typedef struct PPT_SaveSlideRecord {
  PPT_SlidePersist persist;
  uint32_t textCount;
  PPT_TextSlot texts[PPT_SlideTexts];
  uint32_t specialInfo[PPT_SlideTexts];
  uint32_t ruler[PPT_SlideTexts];
} PPT_SaveSlideRecord;

// References found for one blip (1-based index) while shapes are written.
typedef struct PPT_BlipRef {
  uint32_t index;
  uint32_t count;
  struct PPT_BlipRef *next;
} PPT_BlipRef;

// (old id, new id) of one shape written.
typedef struct PPT_ShapeIdPair {
  int32_t oldId;
  int32_t newId;
} PPT_ShapeIdPair;

// The state of the slide being written.
typedef struct PPT_SlideSaveState {
  uint32_t sourceDrawing;  // position of the source drawing container's header
  uint32_t targetOrigin;   // position of the target drawing container's header - 8
  struct Edr_Object *root; // the root shape group
  struct Edr_Object *drawing;
  int depth;
  unsigned char *buffer;
  uint32_t capacity;
  int isNew;
  int32_t slideId;
  struct Edr_Object *shape;
  int rewrite;
  struct Escher_Properties *properties;
  PPT_TextSlot text;
  uint32_t mapCapacity;
  PPT_ShapeIdPair *map;
  uint32_t mapCount;
  uint32_t nextShapeId;
  int32_t oldId, newId;
  int64_t fdgPosition; // -1 when none
  int specialInfo;
  int textChanged;
} PPT_SlideSaveState;

// A shape the save wrote from the model alone: after the save it is given
// private data naming its records in the new file.
typedef struct PPT_NewShape {
  struct Edr_Object *shape; // claimed
  int32_t shapeOffset;
  struct PPT_NewShape *next;
} PPT_NewShape;

typedef struct PPT_SaveContext {
  // The work buffer; the run writers of the text code append to it.
  unsigned char *buffer;
  uint32_t length;
  uint32_t capacity;

  struct Edr *doc;
  struct Kelda_Context *engine;
  struct Ole_docFile *target;
  struct Ole_stream *targetDocument;
  struct Ole_stream *targetPictures;
  struct Ole_docFile *source;
  PPT_File file;              // the source's current user, newest edit, persist table, document stream
  Escher_stream *document;    // &file.stream
  struct Ole_stream *picturesOle;
  Escher_stream pictures;     // kind none without a "Pictures" stream
  int haveDocumentStream;
  int blipStoreWritten;
  PPT_FontEntity *fonts;
  uint32_t fontCount;
  int32_t *newOffsets;
  uint32_t newOffsetCount;
  uint32_t seed;              // the persist id seed of the new edit
  PPT_BlipRef *blips;
  int32_t textTypeIds[PPT_TextTypes];
  int32_t levelIds[PPT_Levels];
  uint32_t stack[PPT_Save_MaxDepth];
  uint32_t stackDepth;
  PPT_SaveSlideRecord *slides;
  uint32_t slideCount;
  uint32_t slideCapacity;
  PPT_SlideSaveState slide;
  PPT_NewShape *newShapes;
} PPT_SaveContext;

// A reference held on an object of the tree while model calls that need a
// claimed handle use it; the saver's walks visit objects nobody claimed.
struct PPT_Held {
  struct Edr *doc;
  struct Edr_Object *obj;
  PPT_Held(struct Edr *d, struct Edr_Object *o);
  ~PPT_Held();
  PPT_Held(const PPT_Held &) = delete;
  PPT_Held &operator=(const PPT_Held &) = delete;
};

int PPT_isGroupObject(struct Edr_Object *obj);

/* ---- the saver ---- */

// The document's save-as hook: writes doc to target. 16 for a null argument.
int PPT_Save_callback(struct Kelda_Context *ctx, struct Edr *doc, const struct Url *target);
// Writes the header with length 0 and remembers where its body starts.
int PPT_Save_pushContainer(PPT_SaveContext *context, const Escher_RecordHeader *header);
// Patches the length of the innermost open container; 16 when none is open.
int PPT_Save_popContainer(PPT_SaveContext *context);
// Writes the header and copies its body from source in blocks.
int PPT_Save_copyRecord(PPT_SaveContext *context, Escher_stream *source, struct Ole_stream *target,
                        const Escher_RecordHeader *header);
// Grows the work buffer to length bytes; 16 without a context, 1 when out of
// memory.
int PPT_Save_getBuffer(PPT_SaveContext *context, uint32_t length);
int PPT_Save_addToBlipInfo(PPT_SaveContext *context, uint32_t blipIndex);
// Writes blip index (1-based) made from the model: its record in the target
// "Pictures" and its BSE in the blip store.
int PPT_Save_writeNewBlip(PPT_SaveContext *context, uint32_t blipIndex);
// The text atom of a slot (bytes when every unit is below 128, else UTF-16).
int PPT_Save_writeTextData(PPT_SaveContext *context, const PPT_TextSlot *slot);
// The StyleTextPropAtom of a slot with text and runs.
int PPT_Save_writeStyleTextProp(PPT_SaveContext *context, const PPT_TextSlot *slot);
// Writes the bytes at the target document stream's position.
int PPT_Save_write(PPT_SaveContext *context, const void *bytes, uint32_t length);
uint32_t PPT_Save_tell(PPT_SaveContext *context);
// The entry words and offsets of the persist directory of offsets[0..count):
// runs of consecutive ids with an offset, at most 4,095 ids to an entry.
// *out is the caller's (Pal_Mem_free); *words its length in 32-bit words.
int PPT_Save_buildPersistDirectory(const int32_t *offsets, uint32_t count, uint32_t **out, uint32_t *words);

/* ---- slides, shapes and text ---- */

int PPT_SaveSlide_process(PPT_SaveContext *context, struct Edr_Object *section, int sectionIndex);
// Replaces the slot's text and runs by those of the model's text body.
int PPT_Save_updateText(PPT_SaveContext *context, struct Edr_Object *body, PPT_TextSlot *slot);
// After a successful save: the written offsets and ids become the current
// ones. Takes the document's write lock.
int PPT_SaveSlide_updateIndexes(struct Edr *doc);

/* ---- edit hooks ---- */

int PPT_Edit_addDocumentCallbacks(struct Edr *doc);
