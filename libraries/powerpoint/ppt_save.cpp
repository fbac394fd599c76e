// The presentation saver: the compound file, the "PowerPoint Document"
// stream's persist objects, the Document container with its slide list and
// drawing group, the persist directory, the user edit and the current user.
#include "libraries/powerpoint/ppt_save.h"

#include <string.h>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/file.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/images/jpeg/jpeg_encoder.h"
#include "libraries/images/png/png_encoder.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/powerpoint/ppt_privdata.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/streams/md5.h"
#include "libraries/strings/text/pack.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/streams/ole/ole.h"
#include "libraries/platform/runtime/kelda_seams.h"

namespace {

// The three root streams that walkRoot treats apart from the rest. The same names are used to
// create them in the target.
const uint16_t DocumentName[] = {'P', 'o', 'w', 'e', 'r', 'P', 'o', 'i', 'n', 't', ' ',
                                 'D', 'o', 'c', 'u', 'm', 'e', 'n', 't', 0};
const uint16_t CurrentUserName[] = {'C', 'u', 'r', 'r', 'e', 'n', 't', ' ', 'U', 's', 'e', 'r', 0};
const uint16_t PicturesName[] = {'P', 'i', 'c', 't', 'u', 'r', 'e', 's', 0};

// The depth limit bounds the recursion of copyOleDirectory. The second value is the error for
// picture records that end before their declared length.
enum { MaximumStorageDepth = 32, BlipStoreTruncated = 14854 };

// The save's test seams on one engine: the step of the next save that fails
// (0: none).
const char SeamsKey = 0;
// The header has to stay the first member, because the block from Kelda_Seams_make is cast
// straight to this type.
struct Seams {
  Kelda_Seams header;
  int injectedFailure;
};


uint32_t le32(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
void put32(unsigned char *p, uint32_t v) {
  // Low byte first whatever the machine's order: 0x0000F01D is stored as 1D F0 00 00.
  for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}

/* ---- the compound file ---- */

// Copies a stream of the source into parent of the target through the work
// buffer.
int copyOleStream(PPT_SaveContext *c, uint32_t id, uint32_t parent, const uint16_t *name) {
  Ole_stream *in = nullptr, *out = nullptr;
  int err = PPT_Save_getBuffer(c, PPT_Save_BlockSize);
  if (err == 0) err = Ole_stream_open(c->source, &in, id);
  if (err == 0) err = Ole_stream_createByName(c->target, &out, parent, name);
  uint32_t size = 0;
  if (err == 0) err = Ole_entry_readSize(c->source, id, &size);
  for (uint32_t done = 0; err == 0 && done < size;) {
    // Goes block by block, so that the work buffer needs no more than one block for a stream of
    // any size: two and a half blocks take three rounds, the last one half full.
    uint32_t n = size - done < PPT_Save_BlockSize ? size - done : (uint32_t)PPT_Save_BlockSize;
    err = Ole_stream_readGeneric(in, c->buffer, n);
    if (err == 0) err = Ole_stream_writeGeneric(out, c->buffer, n);
    done += n;
  }
  (void)Ole_stream_close(&in); // frees it: fails only for a stream of another file
  // Closing the written stream can itself fail, so its result counts when nothing failed earlier.
  int closeErr = Ole_stream_close(&out);
  return err != 0 ? err : closeErr;
}

// Declared ahead because copyEntry and copyOleDirectory call each other, one level of storage per
// round.
int copyOleDirectory(PPT_SaveContext *c, uint32_t storage, uint32_t parent, uint32_t depth);

// A stream or storage that is not part of the presentation: one that cannot
// be copied is left out, but running out of memory fails the save rather
// than silently dropping it.
int copyEntry(PPT_SaveContext *c, uint32_t id, uint32_t type, uint32_t parent, const uint16_t *name, uint32_t depth) {
  int err = 0;
  if (type == Ole_Type_Storage) {
    unsigned char classId[16];
    uint32_t made = 0;
    // The class id goes along with the new storage; without it an embedded object could not be
    // matched to its kind.
    err = Ole_entry_readClassId(c->source, id, classId);
    if (err == 0) err = Ole_entry_createDirectory(c->target, parent, name, classId, &made);
    if (err == 0) err = copyOleDirectory(c, id, made, depth + 1);
  } else if (type == Ole_Type_Stream) {
    err = copyOleStream(c, id, parent, name);
  }
  return err == Error_OutOfMemory ? err : 0;
}

int copyOleDirectory(PPT_SaveContext *c, uint32_t storage, uint32_t parent, uint32_t depth) {
  // Entries of the root are copied at depth 0 and what a root storage holds at depth 1. A storage
  // nested too deep is still created, but stays empty.
  if (depth > MaximumStorageDepth) return 0;
  uint32_t id = 0;
  int err = Ole_entry_first(c->source, storage, &id);
  while (err == 0) {
    uint32_t type = 0;
    const uint16_t *name = nullptr;
    err = Ole_entry_readType(c->source, id, &type);
    if (err == 0) err = Ole_entry_readName(c->source, id, &name);
    if (err != 0) break;
    err = copyEntry(c, id, type, parent, name, depth);
    if (err == 0) err = Ole_entry_next(c->source, storage, &id);
  }
  // Running out of children is reported as an error code by the entry calls; for this loop it is
  // the normal end.
  return err == Ole_Err_NoChild || err == Ole_Err_NoMoreChildren ? 0 : err;
}

// The root entries: storages and foreign streams copied, the presentation's
// own streams opened.
int walkRoot(PPT_SaveContext *c) {
  // Sorts the root entries before the source is parsed: the document stream is created empty and
  // filled later, the picture stream is opened for single copies, and "Current User" is left for
  // writeEditAndUser, because it holds the position of the new user edit.
  uint32_t id = 0;
  int err = Ole_entry_first(c->source, 0, &id);
  while (err == 0) {
    uint32_t type = 0;
    const uint16_t *name = nullptr;
    err = Ole_entry_readType(c->source, id, &type);
    if (err == 0) err = Ole_entry_readName(c->source, id, &name);
    if (err != 0) break;
    if (type == Ole_Type_Stream && ustrcmp(name, DocumentName) == 0) {
      err = Ole_stream_createByName(c->target, &c->targetDocument, 0, DocumentName);
      c->haveDocumentStream = err == 0;
    } else if (type == Ole_Type_Stream && ustrcmp(name, PicturesName) == 0) {
      // The picture stream is not copied whole. saveBstoreContainer moves the pictures one by one,
      // as their positions change and are stored in the blip entries.
      err = Ole_stream_open(c->source, &c->picturesOle, id);
      if (err == 0) Escher_stream_from_ole(&c->pictures, c->picturesOle);
    } else if (type == Ole_Type_Stream && ustrcmp(name, CurrentUserName) == 0) {
      // read through the persist file below
    } else if (type != Ole_Type_Root) {
      // The root entry itself is left out; it exists in the target already.
      err = copyEntry(c, id, type, 0, name, 0);
    }
    if (err == 0) err = Ole_entry_next(c->source, 0, &id);
  }
  return err == Ole_Err_NoChild || err == Ole_Err_NoMoreChildren ? 0 : err;
}

/* ---- gathering the source ---- */

void freeSlides(PPT_SaveContext *c) {
  // The slots own their texts and runs, so these go before the array that holds the slots.
  for (uint32_t i = 0; i < c->slideCount; i++)
    for (uint32_t t = 0; t < PPT_SlideTexts; t++) PPT_slideText_finalise(&c->slides[i].texts[t]);
  Pal_Mem_free(c->slides);
  c->slides = nullptr;
  c->slideCount = c->slideCapacity = 0;
}

// The gathering state that does not belong in the save context: which slot the atoms after a text
// header refer to.
struct SlideListGather {
  PPT_SaveContext *c;
  int slot; // the slot text atoms go to, -1 for none
};

int readBody(Escher_stream *s, uint32_t length, unsigned char **out) {
  *out = nullptr;
  // Checked before allocating, so that a damaged length can't ask for a huge block. On success the
  // caller frees *out; on failure it is null.
  if (length > Escher_stream_remaining(s)) return PPT_Err_Damaged;
  unsigned char *b = (unsigned char *)Pal_Mem_malloc(length != 0 ? length : 1);
  if (b == nullptr) return Error_OutOfMemory;
  int err = Escher_stream_read(s, b, length);
  if (err != 0) {
    Pal_Mem_free(b);
    return err;
  }
  *out = b;
  return 0;
}

// Collects the source's slide list into c->slides: one record per persist atom, with the text
// atoms behind it in that record's slots. It refuses some layouts that the reader skips, because
// what is gathered here gets written back.
int slidelist_cb(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  SlideListGather *g = (SlideListGather *)data;
  PPT_SaveContext *c = g->c;
  Escher_stream *s = it->stream;
  // Looked up afresh on each call: growing the array moves it, so a pointer kept between calls
  // would dangle.
  PPT_SaveSlideRecord *latest = c->slideCount != 0 ? &c->slides[c->slideCount - 1] : nullptr;
  switch (h->type) {
  case PPT_RT_SlidePersistAtom: {
    if (h->length < 20) return PPT_Err_Damaged;
    if (c->slideCount == c->slideCapacity) {
      // Starts at 8 and doubles (8, 16, 32), so long lists need few reallocations.
      uint32_t capacity = c->slideCapacity == 0 ? 8 : c->slideCapacity * 2;
      PPT_SaveSlideRecord *grown =
          (PPT_SaveSlideRecord *)Pal_Mem_realloc(c->slides, (size_t)capacity * sizeof *grown);
      if (grown == nullptr) return Error_OutOfMemory;
      c->slides = grown;
      c->slideCapacity = capacity;
    }
    PPT_SaveSlideRecord *r = &c->slides[c->slideCount];
    // Memory from realloc is not cleared, and freeSlides relies on unused slots holding null
    // pointers.
    memset(r, 0, sizeof *r);
    int err = PPT_readSlidePersistAtom(s, &r->persist);
    if (err != 0) return err;
    // Counted only after the atom was read; a failed record owns nothing, so it can be left
    // uncounted.
    c->slideCount++;
    g->slot = -1;
    return 0;
  }
  case PPT_RT_TextHeaderAtom: {
    // A text header with no slide before it fails the save, as does a ninth text for one slide,
    // where the reader would pass over them.
    if (latest == nullptr || h->length < 4) return 17;
    if (latest->textCount >= PPT_SlideTexts) return 17;
    PPT_TextSlot *t = &latest->texts[latest->textCount];
    t->instance = (uint8_t)h->instance;
    int err = PPT_readTextHeaderAtom(s, t);
    if (err != 0) return err;
    g->slot = (int)latest->textCount++;
    return 0;
  }
  case PPT_RT_TextCharsAtom:
  case PPT_RT_TextBytesAtom: {
    if (latest == nullptr || g->slot < 0) return 17;
    PPT_TextSlot *t = &latest->texts[g->slot];
    // One text per header: a second one is refused instead of replacing the first.
    if (t->text != nullptr) return 17;
    unsigned char *b = nullptr;
    int err = readBody(s, h->length, &b);
    if (err != 0) return err;
    uint32_t units = h->type == PPT_RT_TextCharsAtom ? h->length / 2 : h->length;
    uint16_t *text = (uint16_t *)Pal_Mem_malloc(((size_t)units + 1) * sizeof(uint16_t));
    if (text == nullptr) {
      Pal_Mem_free(b);
      return Error_OutOfMemory;
    }
    for (uint32_t i = 0; i < units; i++)
      text[i] = h->type == PPT_RT_TextCharsAtom ? (uint16_t)(b[2 * i] | b[2 * i + 1] << 8) : b[i];
    text[units] = 0;
    Pal_Mem_free(b);
    t->text = text;
    t->length = units;
    return 0;
  }
  case PPT_RT_StyleTextPropAtom: {
    // Style data with no text to cover is skipped without failing the save.
    if (latest == nullptr || g->slot < 0) return 0;
    PPT_TextSlot *t = &latest->texts[g->slot];
    if (t->text == nullptr) return 0;
    unsigned char *b = nullptr;
    int err = readBody(s, h->length, &b);
    if (err != 0) return err;
    // A repeated style atom replaces the earlier runs, which have to be freed first.
    PPT_ParaRun_destroyList(t->paraRuns);
    PPT_CharRun_destroyList(t->charRuns);
    t->paraRuns = nullptr;
    t->charRuns = nullptr;
    err = PPT_translateStyleTextPropAtom(b, h->length, t->length, &t->paraRuns, &t->charRuns);
    Pal_Mem_free(b);
    return err;
  }
  case PPT_RT_TextSpecialInfoAtom:
  case PPT_RT_TextRulerAtom:
    if (latest != nullptr && g->slot >= 0) {
      // The stream stands at the body, so 8 bytes back is the record's header, where
      // copyRecordByOffset starts reading. An offset of 0 means that there is no such record.
      uint32_t at = Escher_stream_tell(s) - 8;
      if (h->type == PPT_RT_TextRulerAtom)
        latest->ruler[g->slot] = at;
      else
        latest->specialInfo[g->slot] = at;
    }
    return 0;
  default:
    return 0;
  }
}

int environmentCb(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  PPT_SaveContext *c = (PPT_SaveContext *)data;
  // The first font collection wins; a second would leak the array already read.
  if (h->type != PPT_RT_FontCollection || c->fonts != nullptr) return 0;
  unsigned char *b = nullptr;
  // Cut to the stream's rest so that a collection which overstates its length is still parsed as
  // far as it goes; readBody would refuse it otherwise.
  uint32_t length = h->length < Escher_stream_remaining(it->stream) ? h->length : Escher_stream_remaining(it->stream);
  int err = readBody(it->stream, length, &b);
  if (err == 0) err = PPT_parseFontEntities(b, length, &c->fonts, &c->fontCount);
  Pal_Mem_free(b);
  return err;
}

// A first pass that writes nothing. It gathers the slide texts and fonts that the writing passes
// need before they reach those records again.
int getDocumentDataCb(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  PPT_SaveContext *c = (PPT_SaveContext *)data;
  // Just the first list with instance 0 is gathered; a non-null c->slides marks it as done.
  if (h->type == PPT_RT_SlideListWithText && h->instance == 0 && c->slides == nullptr) {
    SlideListGather g = {c, -1};
    int err = Escher_iteratorStart(it->stream, h->length, slidelist_cb, &g);
    // A list without entries still counts as read.
    if (err == 0 && c->slides == nullptr) {
      c->slides = (PPT_SaveSlideRecord *)Pal_Mem_malloc(sizeof(PPT_SaveSlideRecord));
      if (c->slides == nullptr) err = Error_OutOfMemory;
      else c->slideCapacity = 1;
    }
    return err;
  }
  if (h->type == PPT_RT_Environment) return Escher_iteratorStart(it->stream, h->length, environmentCb, c);
  return 0;
}

/* ---- sections ---- */

int slidePrivData(PPT_SaveContext *c, Edr_Obj section, PPT_SlidePrivData **record) {
  *record = nullptr;
  Edr_PrivData_CopyFn copy = nullptr;
  int err = Edr_Internal_Obj_getPrivDataCallbacks(c->doc, section, &copy, nullptr, nullptr);
  if (err != 0) return err;
  // The copy function doubles as a type mark: private data attached with another copier is not a
  // slide record and must not be cast to one. The result is then a null record without an error.
  if (copy != slidePrivateDataCopier) return 0;
  void *data = nullptr;
  err = Edr_Internal_Obj_getPrivData(c->doc, section, &data);
  *record = (PPT_SlidePrivData *)data;
  return err;
}

Edr_Obj firstSection(PPT_SaveContext *c) { return Edr_getFirstObjectInGroup(Edr_getRootGroup(c->doc)); }

// The section index of the first slide (in model order) whose record
// matches; -1 when none.
int findSection(PPT_SaveContext *c, int32_t persistRef, Edr_Obj *out, PPT_SlidePrivData **record) {
  int index = 0;
  for (Edr_Obj s = firstSection(c); s != nullptr; s = Edr_getNextObjectInGroup(s), index++) {
    PPT_SlidePrivData *r = nullptr;
    int err = slidePrivData(c, s, &r);
    if (err != 0) return err;
    // A cloned slide carries the persist reference of its source, so isNew has to be 0 for the
    // section to be the original. Without the test a copy placed before its source would take its
    // place.
    if (r != nullptr && r->persistRef == persistRef && r->isNew == 0) {
      *out = s;
      *record = r;
      return 0;
    }
  }
  *out = nullptr;
  *record = nullptr;
  return 0;
}

int anySectionHasSlideId(PPT_SaveContext *c, int32_t slideId, int *found) {
  *found = 0;
  for (Edr_Obj s = firstSection(c); s != nullptr; s = Edr_getNextObjectInGroup(s)) {
    PPT_SlidePrivData *r = nullptr;
    int err = slidePrivData(c, s, &r);
    if (err != 0) return err;
    // Copies match too, since they keep the source's slideId: notes stay as long as the slide or a
    // clone of it is in the model.
    if (r != nullptr && r->slideId == slideId) {
      *found = 1;
      return 0;
    }
  }
  return 0;
}

// Null tells writePersistObjects that a Slide container is not in the slide list, as for a title
// master, and has to be copied unchanged.
const PPT_SaveSlideRecord *slideRecordFor(const PPT_SaveContext *c, uint32_t persistRef) {
  for (uint32_t i = 0; i < c->slideCount; i++)
    if (c->slides[i].persist.persistIdRef == persistRef) return &c->slides[i];
  return nullptr;
}

/* ---- writing records ---- */

int writeHeader(PPT_SaveContext *c, int version, int instance, int type, uint32_t length) {
  // For records whose length is known beforehand; a container's length is not, so those go through
  // PPT_Save_pushContainer.
  Escher_RecordHeader h = {(uint8_t)version, (uint16_t)instance, type, length};
  return Escher_writeRecordHeader(c->targetDocument, &h);
}

int copyRecordByOffset(PPT_SaveContext *c, uint32_t offset) {
  Escher_RecordHeader h;
  // The offset has to be that of a record header. The source stream is left behind the copied
  // record.
  int err = Escher_stream_seek(c->document, offset, 0);
  if (err == 0) err = Escher_readRecordHeader(c->document, &h);
  if (err == 0) err = PPT_Save_copyRecord(c, c->document, c->targetDocument, &h);
  return err;
}

int copyPsrObject(PPT_SaveContext *c, uint32_t persistId) {
  // The position is noted before the copy, while the stream still stands where the record's header
  // will go.
  c->newOffsets[persistId] = (int32_t)PPT_Save_tell(c);
  return copyRecordByOffset(c, (uint32_t)c->file.persist[persistId]);
}

// Called after the children and before the length is filled in, so that it can still add records
// to the container.
typedef int (*EndFn)(PPT_SaveContext *c);

// Push, walk the source container's children, end, pop.
int saveContainerRecord(PPT_SaveContext *c, const Escher_RecordHeader *h, Escher_IteratorFn child, EndFn end) {
  // The source has to stand at the container's body. The target's header is written first and its
  // length set by the pop, so children may grow, shrink or vanish on the way.
  int err = PPT_Save_pushContainer(c, h);
  uint32_t span = h->length < Escher_stream_remaining(c->document) ? h->length : Escher_stream_remaining(c->document);
  if (err == 0) err = Escher_iteratorStart(c->document, span, child, c);
  if (err == 0 && end != nullptr) err = end(c);
  if (err == 0) err = PPT_Save_popContainer(c);
  return err;
}

/* ---- the blip store ---- */

uint32_t blipReferences(const PPT_SaveContext *c, uint32_t index) {
  // The references counted during this save for one blip, 0 when it gained none.
  for (const PPT_BlipRef *r = c->blips; r != nullptr; r = r->next)
    if (r->index == index) return r->count;
  return 0;
}

int ensurePictures(PPT_SaveContext *c) {
  // Created at first need, so a presentation for which no picture is written gets no picture
  // stream.
  if (c->targetPictures != nullptr) return 0;
  return Ole_stream_createByName(c->target, &c->targetPictures, 0, PicturesName);
}

// Copies the blip record at offset of the source "Pictures" to the target's.
int copyBlip(PPT_SaveContext *c, uint32_t offset) {
  // The target position has to be noted by the caller beforehand. The copy goes through the shared
  // work buffer and destroys what it held.
  Escher_RecordHeader h;
  int err = Escher_stream_seek(&c->pictures, offset, 0);
  if (err == 0) err = Escher_readRecordHeader(&c->pictures, &h);
  if (err == 0 && h.length > Escher_stream_remaining(&c->pictures)) err = BlipStoreTruncated;
  if (err == 0) err = PPT_Save_copyRecord(c, &c->pictures, c->targetPictures, &h);
  return err;
}

} // namespace
// Declared here for saveBstoreContainer; the anonymous namespace is closed around it because the
// function has external linkage.
int PPT_Save_writeNewBlip(PPT_SaveContext *c, uint32_t i);
namespace {

// Pairs the model's blips with the source's entries by order: entry 1 serves blip 1, and so on.
// Once the source runs out, the remaining blips are encoded from the model. The order must hold,
// since shapes name a blip by its number.
int saveBstoreContainer(PPT_SaveContext *c, const Escher_RecordHeader *container) {
  uint32_t count = Edr_Drawing_getBlipCount(c->doc);
  Escher_RecordHeader h = *container;
  // The header's instance carries the number of entries and is 12 bits wide.
  h.instance = (uint16_t)(count & 0xFFF);
  int err = PPT_Save_pushContainer(c, &h);
  Escher_stream *s = c->document;
  // dggContainer_endCb passes a length of 0 when the source has no store; nothing is read then and
  // every blip is made anew.
  uint32_t left = container->length < Escher_stream_remaining(s) ? container->length : Escher_stream_remaining(s);
  for (uint32_t i = 1; err == 0 && i <= count; i++) {
    int written = 0;
    // Runs until one entry is written or the source is used up; records of other types in between
    // are skipped and don't count as a blip.
    while (err == 0 && !written && left != 0) {
      if (left < 8) {
        err = BlipStoreTruncated;
        break;
      }
      Escher_RecordHeader r;
      err = Escher_readRecordHeader(s, &r);
      if (err != 0) break;
      left -= 8;
      if (r.length > left) {
        err = BlipStoreTruncated;
        break;
      }
      left -= r.length;
      if (r.type != Escher_FBSE) {
        err = Escher_stream_skip(s, r.length);
        continue;
      }
      // Bytes 24 to 31 are changed below, so the entry needs its full 36-byte fixed part.
      if (r.length < 36) {
        err = BlipStoreTruncated;
        break;
      }
      err = PPT_Save_getBuffer(c, r.length);
      if (err == 0) err = Escher_stream_read(s, c->buffer, r.length);
      if (err != 0) break;
      // The new references are added to the stored count: 2 in the file and 3 from this save give
      // 5.
      put32(c->buffer + 24, le32(c->buffer + 24) + blipReferences(c, i));
      // The source position is kept in a variable, because the buffer gets the target's position
      // below and is then reused by copyBlip.
      uint32_t foDelay = le32(c->buffer + 28);
      // A blip kept in the picture stream moves to where the target's copy
      // of it starts.
      int delayed = r.instance != 0 && r.length == 36 && c->pictures.kind != Escher_Stream_None &&
                    foDelay < Escher_stream_size(&c->pictures);
      if (delayed) {
        err = ensurePictures(c);
        // Read before the picture is copied, while the stream still stands where its record will
        // begin.
        if (err == 0) put32(c->buffer + 28, Ole_stream_tell(c->targetPictures));
      }
      if (err == 0) err = writeHeader(c, r.version, r.instance, r.type, r.length);
      // The entry has to be written before copyBlip runs, which fills the same buffer with picture
      // data.
      if (err == 0) err = PPT_Save_write(c, c->buffer, r.length);
      if (err == 0 && delayed) err = copyBlip(c, foDelay);
      written = 1;
    }
    // Reached when the source has no entry left for this number.
    if (err == 0 && !written) err = PPT_Save_writeNewBlip(c, i);
  }
  if (err == 0) err = PPT_Save_popContainer(c);
  // Tells dggContainer_endCb not to add a second store.
  c->blipStoreWritten = 1;
  return err;
}

// Encodes the model's picture of blip i: as JPEG when it came from one, else
// as PNG. *data is the caller's (Pal_Mem_free).
int encodeBlip(PPT_SaveContext *c, uint32_t i, uint8_t **data, size_t *length, int *jpeg) {
  *data = nullptr;
  *length = 0;
  Image_Handle *image = nullptr;
  // Blips are numbered from 1 in the store and from 0 in the model's list.
  Edr_Drawing_getBlip(c->doc, i - 1, &image, nullptr, nullptr);
  if (image == nullptr) return 19;
  int format = 0;
  // The format of the data the picture came from decides; the image's own format is asked for when
  // there is no such source.
  if (Image_getSource(image, nullptr, &format, nullptr) != 0) format = Image_getFormat(image);
  *jpeg = format == Image_Format_Jpeg;
  Image_ClaimRange range = {0, 0, 0};
  Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
  Image_Claim *claim = nullptr;
  int status = 0;
  // JPEG has no transparency, so an alpha bitmap is claimed for PNG alone.
  int err = Image_claim(image, Pixel_bestFormat(Pixel_Format_b5g6r5), *jpeg ? 0 : Pixel_bestFormat(Pixel_Format_g8),
                        &range, nullptr, 0, nullptr, &bitmap, *jpeg ? nullptr : &alpha, &status, &claim);
  if (err == 0 && bitmap == nullptr) err = 19;
  if (err == 0)
    err = *jpeg ? Jpeg_fromBitmap(bitmap, data, length, 90) : PngCreate_waspBitmapToPngMem(bitmap, alpha, data, length, nullptr);
  // The bitmaps belong to the claim, so it is released after the encoder has read them, whether or
  // not that worked.
  if (claim != nullptr) Image_release(image, claim);
  // Keeps the length within the int that Md5_calc takes, and within 32 bits once the 25 bytes of
  // headers are added.
  if (err == 0 && *length > 0x7FFFFFF0u) err = 17;
  return err;
}

} // namespace

// A blip made from the model: its record in "Pictures" (header, the MD5 of
// the encoded bytes as its id, the tag byte, the data) and its BSE.
int PPT_Save_writeNewBlip(PPT_SaveContext *c, uint32_t i) {
  // The picture record goes to the picture stream first, because the entry in the document stream
  // needs its position and size.
  uint8_t *data = nullptr;
  size_t length = 0;
  int jpeg = 0;
  int err = encodeBlip(c, i, &data, &length, &jpeg);
  if (err == 0) err = ensurePictures(c);
  unsigned char uid[16];
  if (err == 0) Md5_calc(uid, data, (int)length);
  // The start of the record, header included; it goes into the entry below.
  uint32_t at = err == 0 ? Ole_stream_tell(c->targetPictures) : 0;
  // The 17 bytes are the 16-byte digest and the tag byte. For 1000 encoded bytes the body is 1017
  // long, and the entry states 1025 with the header.
  uint32_t bodyLength = 17 + (uint32_t)length;
  int type = jpeg ? 0xF01D : 0xF01E;
  int instance = jpeg ? 0x46A : 0x6E0;
  if (err == 0) {
    Escher_RecordHeader h = {0, (uint16_t)instance, type, bodyLength};
    unsigned char head[17];
    memcpy(head, uid, 16);
    head[16] = 0xFF;
    err = Escher_writeRecordHeader(c->targetPictures, &h);
    if (err == 0) err = Ole_stream_writeGeneric(c->targetPictures, head, 17);
    if (err == 0) err = Ole_stream_writeGeneric(c->targetPictures, data, (uint32_t)length);
  }
  // Freed before the error is looked at, so both ways out are covered.
  Pal_Mem_free(data);
  if (err != 0) return err;
  int blipType = jpeg ? 5 : 6;
  unsigned char bse[36];
  memset(bse, 0, sizeof bse);
  bse[0] = (unsigned char)blipType;
  bse[1] = (unsigned char)blipType;
  memcpy(bse + 2, uid, 16);
  bse[18] = 0xFF;
  // The size of the blip's record, its header included, as the picture
  // stream holds it.
  put32(bse + 20, bodyLength + 8);
  put32(bse + 24, 1);
  put32(bse + 28, at);
  err = writeHeader(c, 2, blipType, Escher_FBSE, 36);
  if (err == 0) err = PPT_Save_write(c, bse, 36);
  return err;
}

namespace {

int dggContainer_cb(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  PPT_SaveContext *c = (PPT_SaveContext *)data;
  if (h->type == Escher_BStoreContainer) return saveBstoreContainer(c, h);
  if (h->type == Escher_FDGG) {
    unsigned char *b = nullptr;
    int err = readBody(it->stream, h->length, &b);
    uint32_t length = h->length;
    // The call receives the block and its length by address and may change both, so the header is
    // written after it with the resulting length.
    if (err == 0) err = Edr_Drawing_updateDrawingGroup(c->doc, &b, &length);
    if (err == 0) err = writeHeader(c, h->version, h->instance, h->type, length);
    if (err == 0) err = PPT_Save_write(c, b, length);
    Pal_Mem_free(b);
    return err;
  }
  // Children of other types pass through unchanged.
  return PPT_Save_copyRecord(c, it->stream, c->targetDocument, h);
}

int dggContainer_endCb(PPT_SaveContext *c) {
  // For a source without a blip store: one is added before the container closes if the model has
  // pictures, and nothing when it has none or the store was written.
  if (c->blipStoreWritten || Edr_Drawing_getBlipCount(c->doc) == 0) return 0;
  Escher_RecordHeader h = {15, 0, Escher_BStoreContainer, 0};
  return saveBstoreContainer(c, &h);
}

int drawingGroup_cb(void *data, Escher_Iterator *, const Escher_RecordHeader *h) {
  PPT_SaveContext *c = (PPT_SaveContext *)data;
  // Just the drawing group container is carried over; the callbacks below decide about its
  // children.
  if (h->type != Escher_DggContainer) return 0;
  return saveContainerRecord(c, h, dggContainer_cb, dggContainer_endCb);
}

/* ---- the slide list ---- */

struct TextFind {
  // bodies[n] is the model group with the id "Phn", null when the slide has none.
  PPT_SaveContext *c;
  Edr_Obj bodies[PPT_SlideTexts];
};

int isTextType(const PPT_SaveContext *c, int32_t type) {
  // A text type that the document's dictionary lacks has identifier 0 in the table, so a group
  // without a type would match it.
  if (type == 0) return 0;
  for (int i = 0; i < PPT_TextTypes; i++)
    if (c->textTypeIds[i] == type) return 1;
  return 0;
}

// Visits the groups of one slide and notes those that hold its placeholder texts.
int textFindCb(Edr *doc, Edr_Obj obj, int *, int *skip, void *data) {
  TextFind *f = (TextFind *)data;
  if (!PPT_isGroupObject(obj)) return 0;
  int32_t id = 0, type = 0;
  int err = Edr_Obj_getGroupId(doc, obj, &id);
  if (err == 0 && id != 0) {
    char *text = nullptr;
    err = Edr_Obj_getGroupIdStringChar(doc, obj, &text);
    // Exactly "Ph0" to "Ph7" match; "Ph12" fails at the test for the end of the string.
    if (err == 0 && text != nullptr && text[0] == 'P' && text[1] == 'h' && text[2] >= '0' && text[2] <= '7' &&
        text[3] == 0) {
      int index = text[2] - '0';
      // The first group with an id wins; a later duplicate is not used.
      if (f->bodies[index] == nullptr) f->bodies[index] = obj;
    }
    // The id string is a copy that belongs to this call, so it is freed when it didn't match as
    // well.
    Pal_Mem_free(text);
  }
  if (err == 0) err = Edr_Obj_getGroupType(doc, obj, &type);
  // What lies below a text group is its paragraphs and spans, so the walk does not go down into
  // it.
  if (err == 0 && isTextType(f->c, type)) *skip = 1;
  return err;
}

// Writes one slide's persist atom and its text atoms. The texts follow the source's slots in
// number and order, and the contents come from the model where the placeholder still exists.
int writeSlideListEntry(PPT_SaveContext *c, Edr_Obj section) {
  PPT_SlidePrivData *record = nullptr;
  int err = slidePrivData(c, section, &record);
  if (err != 0) return err;
  if (record == nullptr) return 19;
  const PPT_SaveSlideRecord *source = slideRecordFor(c, (uint32_t)record->persistRef);
  // A copied slide finds the entry of its source here, because its record keeps the source's
  // persistRef.
  if (source == nullptr) return 19;
  // Holds the section until the function returns, on whichever path.
  PPT_Held held(c->doc, section);
  // Taken from the section's own id, since the record of a copy still names the source slide.
  int32_t slideId = PPT_getSlideIdForSection(c->doc, section);
  // Kept so that the text count in this atom can be filled in once it is known.
  uint32_t atom = PPT_Save_tell(c);
  unsigned char body[20];
  // Five 32-bit fields; the third, the number of texts, is 0 for now.
  pack(body, "5l", record->newPersistRef, (int)source->persist.flags, 0, slideId, 0);
  err = writeHeader(c, 0, 0, PPT_RT_SlidePersistAtom, 20);
  if (err == 0) err = PPT_Save_write(c, body, 20);
  TextFind find;
  memset(&find, 0, sizeof find);
  find.c = c;
  int stop = 0;
  if (err == 0) err = Edr_Internal_iterate(c->doc, textFindCb, nullptr, 1, 1, &find, &stop, section);
  int found = 0;
  for (int i = 0; i < PPT_SlideTexts; i++) found |= find.bodies[i] != nullptr;
  uint32_t written = 0;
  // A slide with no placeholder group left gets no text atoms, and its count stays 0.
  for (uint32_t j = 0; err == 0 && found && j < source->textCount; j++) {
    // A copy of the slot for its type and instance. Its pointers are cleared, or the finalise at
    // the end of the round would free the source's text and runs.
    PPT_TextSlot slot = source->texts[j];
    slot.text = nullptr;
    slot.paraRuns = nullptr;
    slot.charRuns = nullptr;
    // The source's text stays the source's: a copy is rebuilt or written.
    const PPT_TextSlot *from = &source->texts[j];
    unsigned char header[4];
    put32(header, slot.textType);
    err = writeHeader(c, 0, (int)j, PPT_RT_TextHeaderAtom, 4);
    if (err == 0) err = PPT_Save_write(c, header, 4);
    const PPT_TextSlot *out = from;
    // With a placeholder in the model the text is rebuilt into the local slot; otherwise the
    // source's text is written again.
    if (err == 0 && find.bodies[j] != nullptr) {
      err = PPT_Save_updateText(c, find.bodies[j], &slot);
      out = &slot;
    }
    if (err == 0 && out->text != nullptr) err = PPT_Save_writeTextData(c, out);
    if (err == 0 && out->text != nullptr) err = PPT_Save_writeStyleTextProp(c, out);
    if (err == 0 && source->specialInfo[j] != 0) err = copyRecordByOffset(c, source->specialInfo[j]);
    if (err == 0 && source->ruler[j] != 0) err = copyRecordByOffset(c, source->ruler[j]);
    PPT_slideText_finalise(&slot);
    written++;
  }
  // The count of texts written, back in the persist atom.
  if (err == 0 && written != 0) {
    uint32_t end = PPT_Save_tell(c);
    unsigned char n[4];
    put32(n, written);
    // The 8-byte header and two 4-byte fields come before the count: for an atom at 1000 it lies
    // at 1016.
    err = Ole_stream_seekX(c->targetDocument, atom + 8 + 8, 0);
    if (err == 0) err = PPT_Save_write(c, n, 4);
    // Back to the end, or the next record would overwrite what follows the count.
    if (err == 0) err = Ole_stream_seekX(c->targetDocument, end, 0);
  }
  return err;
}

int writeSlideList(PPT_SaveContext *c, const Escher_RecordHeader *h) {
  // The source's list is not walked here. The entries come from the model's sections in their
  // present order, so moved, copied and deleted slides come out right.
  int err = PPT_Save_pushContainer(c, h);
  for (Edr_Obj s = firstSection(c); err == 0 && s != nullptr; s = Edr_getNextObjectInGroup(s))
    if (PPT_isGroupObject(s)) err = writeSlideListEntry(c, s);
  if (err == 0) err = PPT_Save_popContainer(c);
  return err;
}

int doc_cb(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  PPT_SaveContext *c = (PPT_SaveContext *)data;
  // Only the list with instance 0 is rewritten; the master list and others take the plain copy
  // below.
  if (h->type == PPT_RT_SlideListWithText && h->instance == 0) return writeSlideList(c, h);
  if (h->type == PPT_RT_DrawingGroup) return saveContainerRecord(c, h, drawingGroup_cb, nullptr);
  return PPT_Save_copyRecord(c, it->stream, c->targetDocument, h);
}

/* ---- the persist objects ---- */

int writePersistObjects(PPT_SaveContext *c) {
  const PPT_UserEdit *edit = &c->file.edit;
  // Also keeps the subtraction below from wrapping round at zero.
  if (c->file.persistCount == 0) return PPT_Err_Damaged;
  // Every id with a record, also above a seed that is too small.
  uint32_t last = c->file.persistCount - 1;
  int err = 0;
  for (uint32_t j = 0; err == 0 && j <= last; j++) {
    // -1 marks an id without an object. The document is left for writeDocument, because its slide
    // list needs the newPersistRef values that are set here.
    if (c->file.persist[j] == -1 || j == edit->docPersistIdRef) continue;
    Escher_RecordHeader h;
    err = Escher_stream_seek(c->document, c->file.persist[j], 0);
    if (err == 0) err = Escher_readRecordHeader(c->document, &h);
    if (err != 0) break;
    // A listed slide that is no longer in the model is not written: its new offset stays -1 and
    // the directory leaves it out. Slide containers outside the list fall through to the plain
    // copy.
    if (h.type == PPT_RT_Slide && slideRecordFor(c, j) != nullptr) {
      Edr_Obj section = nullptr;
      PPT_SlidePrivData *record = nullptr;
      int index = 0;
      err = findSection(c, (int32_t)j, &section, &record);
      if (err == 0 && section != nullptr) {
        // The slide's place in the model, counted from 0, for PPT_SaveSlide_process.
        for (Edr_Obj s = firstSection(c); s != nullptr && s != section; s = Edr_getNextObjectInGroup(s)) index++;
        // An original slide keeps its persist id; only its offset changes.
        record->newPersistRef = (int32_t)j;
        err = PPT_SaveSlide_process(c, section, index);
      }
    } else if (h.type == PPT_RT_Notes) {
      // The reference to the slide is the third 4-byte field, so 12 bytes have to be there.
      if (h.length < 12) {
        err = PPT_Err_Damaged;
        break;
      }
      unsigned char b[12];
      err = Escher_stream_read(c->document, b, 12);
      if (err != 0) break;
      int32_t slideIdRef = (int32_t)le32(b + 8);
      // A negative reference has bit 31 set and names a master, so such notes are kept whatever
      // slides remain.
      int keep = slideIdRef < 0;
      if (!keep && anySectionHasSlideId(c, slideIdRef, &keep) != 0) keep = 0;
      // copyPsrObject seeks to the start of the record again, so the 12 bytes read here are not
      // lost to the copy.
      if (keep) err = copyPsrObject(c, j);
    } else {
      err = copyPsrObject(c, j);
    }
  }
  // Slides made in the model get new persist ids.
  int index = 0;
  for (Edr_Obj s = firstSection(c); err == 0 && s != nullptr; s = Edr_getNextObjectInGroup(s), index++) {
    PPT_SlidePrivData *record = nullptr;
    err = slidePrivData(c, s, &record);
    if (err != 0 || record == nullptr || record->isNew != 1) continue;
    // With a seed of 40, two new slides get 41 and 42. saveDocument left room in newOffsets for
    // one id per section.
    uint32_t id = c->seed + 1;
    if (id >= c->newOffsetCount || id >= PPT_MaxPersistIds) return 17;
    record->newPersistRef = (int32_t)id;
    // The raised seed goes into the user edit and sets how far writeEditAndUser builds the
    // directory.
    c->seed = id;
    err = PPT_SaveSlide_process(c, s, index);
  }
  return err;
}

int writeDocument(PPT_SaveContext *c) {
  uint32_t docId = c->file.edit.docPersistIdRef;
  if (docId >= c->newOffsetCount) return PPT_Err_Damaged;
  // The document's header was read by PPT_File_open, so the walk starts 8 bytes in, at the body.
  int err = Escher_stream_seek(c->document, (int64_t)c->file.documentOffset + 8, 0);
  if (err != 0) return err;
  // The directory has to point at the header, which saveContainerRecord is about to write here.
  c->newOffsets[docId] = (int32_t)PPT_Save_tell(c);
  return saveContainerRecord(c, &c->file.documentHeader, doc_cb, nullptr);
}

int writeEditAndUser(PPT_SaveContext *c) {
  uint32_t *words = nullptr, count = 0;
  // Ids run from 0 to the seed, so one more than the seed is needed, within the table's size.
  uint32_t limit = c->seed + 1 < c->newOffsetCount ? c->seed + 1 : c->newOffsetCount;
  int err = PPT_Save_buildPersistDirectory(c->newOffsets, limit, &words, &count);
  if (err != 0) return err;
  // The user edit below stores this position, and "Current User" stores that of the user edit; the
  // three have to be written in this order.
  uint32_t directory = PPT_Save_tell(c);
  err = writeHeader(c, 0, 0, PPT_RT_PersistDirectoryAtom, count * 4);
  for (uint32_t i = 0; err == 0 && i < count; i++) {
    unsigned char b[4];
    put32(b, words[i]);
    err = PPT_Save_write(c, b, 4);
  }
  Pal_Mem_free(words);
  const PPT_UserEdit *e = &c->file.edit;
  uint32_t userEdit = PPT_Save_tell(c);
  unsigned char edit[28];
  // The fields add up to the 28 bytes of the atom: one 32-bit, one 16-bit and two single bytes,
  // then four 32-bit and two 16-bit.
  pack(edit, "lscc4lss", (int)e->lastSlideIdRef, (int)e->version, (int)e->minorVersion, (int)e->majorVersion, 0,
       (int)directory, (int)e->docPersistIdRef, (int)c->seed, (int)e->lastView, (int)e->reserved);
  if (err == 0) err = writeHeader(c, 0, 0, PPT_RT_UserEditAtom, 28);
  if (err == 0) err = PPT_Save_write(c, edit, 28);

  const PPT_CurrentUser *u = c->file.user;
  Ole_stream *out = nullptr;
  // The stream is made anew rather than copied, since the source's would point at the position of
  // the old user edit.
  if (err == 0) err = Ole_stream_createByName(c->target, &out, 0, CurrentUserName);
  uint32_t length = 24 + (uint32_t)u->lenUserName + 4;
  unsigned char *b = err == 0 ? (unsigned char *)Pal_Mem_malloc(length) : nullptr;
  if (err == 0 && b == nullptr) err = Error_OutOfMemory;
  if (err == 0) {
    pack(b, "lllssccs*cl", (int)u->size, (int)u->headerToken, (int)userEdit, (int)u->lenUserName,
         (int)u->docFileVersion, (int)u->majorVersion, (int)u->minorVersion, (int)u->reserved, (int)u->lenUserName,
         (const void *)u->userName, (int)u->relVersion);
    Escher_RecordHeader h = {0, 0, PPT_RT_CurrentUserAtom, length};
    err = Escher_writeRecord(out, &h, b);
  }
  Pal_Mem_free(b);
  // The close may report a write that failed late; it counts when nothing failed before it.
  int closeErr = Ole_stream_close(&out);
  return err != 0 ? err : closeErr;
}

int saveDocument(PPT_SaveContext *c) {
  // Runs the save in passes: sort the root entries, open and gather the source, give out persist
  // ids, then write the slides and other objects, the document, and the directory with the edit.
  // Each pass uses what the earlier ones recorded.
  int err = PPT_getTextTypeRefs(c->textTypeIds, c->doc);
  if (err == 0) err = PPT_getTextLevelRefs(c->levelIds, c->doc);
  if (err == 0) {
    unsigned char classId[16];
    // A class id that can't be read is left out without failing the save; one that can't be
    // written does fail it.
    if (Ole_entry_readClassId(c->source, 0, classId) == 0) err = Ole_entry_writeClassId(c->target, 0, classId);
  }
  if (err == 0) err = walkRoot(c);
  if (err == 0 && !c->haveDocumentStream) err = PPT_Err_NoDocumentStream;
  if (err == 0) err = PPT_File_open(c->source, &c->file);
  if (err != 0) return err;
  c->document = &c->file.stream;
  // Records are read and copied as plain bytes, which makes sense for an unencrypted presentation
  // alone.
  if (c->file.user->headerToken != PPT_HeaderToken_Plain) return PPT_Err_Encrypted;
  err = Escher_stream_seek(c->document, (int64_t)c->file.documentOffset + 8, 0);
  uint32_t span = c->file.documentHeader.length < Escher_stream_remaining(c->document)
                      ? c->file.documentHeader.length
                      : Escher_stream_remaining(c->document);
  if (err == 0) err = Escher_iteratorStart(c->document, span, getDocumentDataCb, c);
  if (err != 0) return err;
  uint32_t sections = 0;
  for (Edr_Obj s = firstSection(c); s != nullptr; s = Edr_getNextObjectInGroup(s)) sections++;
  c->seed = c->file.edit.persistIdSeed;
  // The seed may be lower than the highest id in use. A seed of 10 with 21 table entries is raised
  // to 20, so the first new slide gets 21 and not the id of an existing object.
  if (c->file.persistCount != 0 && c->seed < c->file.persistCount - 1) c->seed = c->file.persistCount - 1;
  // Room for the old ids and one new id per section: a seed of 20, 21 entries and 3 sections give
  // 25. The sum is made in 64 bits so that it can't wrap before the limit is applied.
  uint64_t count = (uint64_t)(c->seed > c->file.persistCount ? c->seed : c->file.persistCount) + sections + 1;
  if (count > PPT_MaxPersistIds) count = PPT_MaxPersistIds;
  c->newOffsets = (int32_t *)Pal_Mem_malloc((size_t)count * sizeof(int32_t));
  if (c->newOffsets == nullptr) return Error_OutOfMemory;
  c->newOffsetCount = (uint32_t)count;
  // -1 stands for not written, because 0 is a possible offset.
  for (uint32_t i = 0; i < c->newOffsetCount; i++) c->newOffsets[i] = -1;
  // The objects come before the document, which names them by newPersistRef, and the directory
  // comes last, when all offsets are known.
  err = writePersistObjects(c);
  if (err == 0) err = writeDocument(c);
  if (err == 0) err = writeEditAndUser(c);
  return err;
}

// Frees what the context holds but not the context itself, nor the list of new shapes, which
// PPT_Save_callback takes out beforehand.
void freeContext(PPT_SaveContext *c) {
  Pal_Mem_free(c->buffer);
  Pal_Mem_free(c->fonts);
  Pal_Mem_free(c->newOffsets);
  freeSlides(c);
  while (c->blips != nullptr) {
    PPT_BlipRef *next = c->blips->next;
    Pal_Mem_free(c->blips);
    c->blips = next;
  }
  PPT_File_close(&c->file);
  (void)Ole_stream_close(&c->picturesOle); // frees it: fails only for a stream of another file
  (void)Ole_stream_close(&c->targetPictures); // frees it: fails only for a stream of another file
  (void)Ole_stream_close(&c->targetDocument); // frees it: fails only for a stream of another file
  // Closed after the streams above that were opened from it.
  if (c->source != nullptr) (void)Ole_docFile_close(&c->source); // read only: nothing to commit
}

// A new temporary file beside target.
int temporaryBeside(Kelda_Context *ctx, const Url *target, Url **temp) {
  // Next to the target, so that the final rename stays within one directory.
  static const uint16_t prefix[] = {'p', 'p', 't', 0};
  return File_getTempUrlBeside(ctx, target, prefix, temp);
}

} // namespace

PPT_Held::PPT_Held(Edr *d, Edr_Obj o) : doc(d), obj(nullptr) {
  // The object is stored only if the claim worked, so the destructor never releases a reference
  // that was not taken.
  if (o != nullptr && Edr_Object_claimReference(d, o) == 0) obj = o;
}

PPT_Held::~PPT_Held() {
  if (obj != nullptr) Edr_Object_releaseReference(doc, obj);
}

int PPT_isGroupObject(Edr_Obj obj) { return obj != nullptr && Edr_getObjectType(obj) == Edr_ObjectType_Group; }

/* ---- buffers and records ---- */

int PPT_Save_Test_injectFailure(Kelda_Context *ctx, int where) {
  // The block is made on first use and found again under the same key by PPT_Save_callback, which
  // clears the value once it has acted on it.
  Seams *seams = (Seams *)Kelda_Seams_make(ctx, &SeamsKey, sizeof(Seams));
  if (seams == nullptr) return Error_OutOfMemory;
  seams->injectedFailure = where;
  return 0;
}

int PPT_Save_getBuffer(PPT_SaveContext *context, uint32_t length) {
  if (context == nullptr) return Error_MissingArgument;
  // The buffer grows and never shrinks, and a length of 0 may leave it null.
  if (length == 0 || length <= context->capacity) return 0;
  // Growing may move the block, so pointers into the buffer are stale after this call. On failure
  // the old block stays in place and remains the context's.
  unsigned char *grown = (unsigned char *)Pal_Mem_realloc(context->buffer, length);
  if (grown == nullptr) return Error_OutOfMemory;
  context->buffer = grown;
  context->capacity = length;
  return 0;
}

int PPT_Save_write(PPT_SaveContext *context, const void *bytes, uint32_t length) {
  // Lets callers pass a null buffer for an empty body.
  if (length == 0) return 0;
  return Ole_stream_writeGeneric(context->targetDocument, bytes, length);
}

uint32_t PPT_Save_tell(PPT_SaveContext *context) { return Ole_stream_tell(context->targetDocument); }

int PPT_Save_pushContainer(PPT_SaveContext *context, const Escher_RecordHeader *header) {
  if (context == nullptr || header == nullptr) return Error_MissingArgument;
  if (context->stackDepth >= PPT_Save_MaxDepth) return 17;
  Escher_RecordHeader h = *header;
  // The length is unknown until the children are written; PPT_Save_popContainer fills it in.
  h.length = 0;
  int err = Escher_writeRecordHeader(context->targetDocument, &h);
  // What is stacked is the start of the body, behind the header. A push whose header could not be
  // written leaves the stack as it was.
  if (err == 0) context->stack[context->stackDepth++] = PPT_Save_tell(context);
  return err;
}

// Closes the container pushed last, so pushes and pops have to nest. A pop without a push is
// refused.
int PPT_Save_popContainer(PPT_SaveContext *context) {
  if (context == nullptr || context->stackDepth == 0) return Error_MissingArgument;
  uint32_t start = context->stack[--context->stackDepth];
  uint32_t end = PPT_Save_tell(context);
  unsigned char b[4];
  put32(b, end - start);
  // The length is the last 4 bytes of the header: with a body from 108 to 150, the value 42 is
  // written at 104.
  int err = Ole_stream_seekX(context->targetDocument, (int64_t)start - 4, 0);
  if (err == 0) err = Ole_stream_writeGeneric(context->targetDocument, b, 4);
  // Returns to the end, so that the next record is appended.
  if (err == 0) err = Ole_stream_seekX(context->targetDocument, end, 0);
  return err;
}

// The source has to stand right behind the header that is passed in. The body goes through the
// shared work buffer, so nothing needed later may be left there.
int PPT_Save_copyRecord(PPT_SaveContext *context, Escher_stream *source, Ole_stream *target,
                        const Escher_RecordHeader *header) {
  if (context == nullptr || source == nullptr || target == nullptr || header == nullptr) return Error_MissingArgument;
  // Tested before the header is written, so that a cut-off record leaves no half record in the
  // target.
  if (header->length > Escher_stream_remaining(source)) return PPT_Err_Damaged;
  int err = PPT_Save_getBuffer(context, PPT_Save_BlockSize);
  if (err == 0) err = Escher_writeRecordHeader(target, header);
  for (uint32_t done = 0; err == 0 && done < header->length;) {
    uint32_t n = header->length - done < PPT_Save_BlockSize ? header->length - done : (uint32_t)PPT_Save_BlockSize;
    err = Escher_stream_read(source, context->buffer, n);
    if (err == 0) err = Ole_stream_writeGeneric(target, context->buffer, n);
    done += n;
  }
  return err;
}

// Counts one more use of a blip. saveBstoreContainer adds the counts to those stored in the file,
// so a use must be noted before the document is written.
int PPT_Save_addToBlipInfo(PPT_SaveContext *context, uint32_t blipIndex) {
  if (context == nullptr) return Error_MissingArgument;
  for (PPT_BlipRef *r = context->blips; r != nullptr; r = r->next) {
    if (r->index == blipIndex) {
      r->count++;
      return 0;
    }
  }
  PPT_BlipRef *r = (PPT_BlipRef *)Pal_Mem_malloc(sizeof *r);
  if (r == nullptr) return Error_OutOfMemory;
  r->index = blipIndex;
  r->count = 1;
  r->next = context->blips;
  context->blips = r;
  return 0;
}

int PPT_Save_writeTextData(PPT_SaveContext *context, const PPT_TextSlot *slot) {
  if (context == nullptr || slot == nullptr) return Error_MissingArgument;
  int wide = 0;
  // One character of 128 or more makes the whole text two-byte. "abc" takes 3 bytes, but with one
  // such character added it takes 8.
  for (uint32_t i = 0; i < slot->length && slot->text != nullptr; i++) wide |= slot->text[i] >= 128;
  // Doubled in 64 bits, so that a long text can't wrap to a small length.
  uint64_t length = (uint64_t)slot->length * (wide ? 2 : 1);
  if (length > 0x7FFFFFFF) return 17;
  int err = PPT_Save_getBuffer(context, (uint32_t)length);
  // Reads slot->text without a test: a slot with a length has to have a text. The closing zero is
  // not written.
  for (uint32_t i = 0; err == 0 && i < slot->length; i++) {
    if (wide) {
      context->buffer[2 * i] = (unsigned char)slot->text[i];
      context->buffer[2 * i + 1] = (unsigned char)(slot->text[i] >> 8);
    } else {
      context->buffer[i] = (unsigned char)slot->text[i];
    }
  }
  if (err == 0)
    err = writeHeader(context, 0, 0, wide ? PPT_RT_TextCharsAtom : PPT_RT_TextBytesAtom, (uint32_t)length);
  if (err == 0) err = PPT_Save_write(context, context->buffer, (uint32_t)length);
  return err;
}

int PPT_Save_writeStyleTextProp(PPT_SaveContext *context, const PPT_TextSlot *slot) {
  if (context == nullptr || slot == nullptr) return Error_MissingArgument;
  // A style atom describes both paragraphs and characters, so without either list, or without a
  // text, none is written.
  if (slot->text == nullptr || slot->paraRuns == nullptr || slot->charRuns == nullptr) return 0;
  Escher_RecordHeader h = {0, 0, PPT_RT_StyleTextPropAtom, 0};
  // The two encoders gather their output in the shared buffer, context->length being how much is
  // there. It has to start at 0, or left-over bytes would be written too.
  context->length = 0;
  int err = PPT_encodeParaAttrs(context, &h, slot->paraRuns);
  // After the paragraph runs: the record holds these first and the character runs behind them.
  if (err == 0) err = PPT_encodeCharAttrs(context, &h, slot->charRuns);
  if (err == 0) err = Escher_writeRecordHeader(context->targetDocument, &h);
  if (err == 0) err = PPT_Save_write(context, context->buffer, context->length);
  context->length = 0;
  return err;
}

// Packs the offsets into groups: one word with the first id and the number of ids, then their
// offsets. Ids at -1 are left out and split the groups. The caller frees *out.
int PPT_Save_buildPersistDirectory(const int32_t *offsets, uint32_t count, uint32_t **out, uint32_t *words) {
  if (out == nullptr || words == nullptr || (offsets == nullptr && count != 0)) return Error_MissingArgument;
  *out = nullptr;
  *words = 0;
  // At most one entry word per id, and one offset per id.
  uint32_t *w = (uint32_t *)Pal_Mem_malloc(((size_t)count * 2 + 1) * sizeof(uint32_t));
  // One spare word is asked for even at count 0, so a null result can't mean an empty directory.
  if (w == nullptr) return Error_OutOfMemory;
  uint32_t n = 0;
  for (uint32_t id = 0; id < count;) {
    if (offsets[id] == -1) {
      id++;
      continue;
    }
    // A group ends at an unused id, at the end of the table or at 4095 ids, the most that its
    // 12-bit count can hold.
    uint32_t run = 0;
    while (id + run < count && offsets[id + run] != -1 && run < 0xFFF) run++;
    // The id takes the low 20 bits and the count the high 12. Offsets -1, 500, 900, -1, 1200 give
    // 0x00200001, 500, 900, 0x00100004, 1200.
    w[n++] = (id & 0xFFFFF) | run << 20;
    for (uint32_t k = 0; k < run; k++) w[n++] = (uint32_t)offsets[id + k];
    id += run;
  }
  *out = w;
  *words = n;
  return 0;
}

int PPT_Save_callback(Kelda_Context *ctx, Edr *doc, const Url *target) {
  if (ctx == nullptr || doc == nullptr || target == nullptr) return Error_MissingArgument;
  // Zeroed, so that the cleanup below works after a failure at any step.
  PPT_SaveContext *c = (PPT_SaveContext *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  c->doc = doc;
  c->engine = ctx;
  Escher_stream_none(&c->pictures);
  Url *source = nullptr;
  Url *temp = nullptr;
  // The source first, so that nothing is created when it cannot be read.
  int err = Edr_getSourceUrl(doc, &source);
  if (err == 0 && source == nullptr) err = Error_MissingArgument;
  // Written over its source, the file the records were read from is the one
  // just written: only then do the kept positions move to it.
  int overSource = err == 0 && Url_cmp(target, source, Url_Scheme | Url_Authority | Url_Path | Url_Query) == 0;
  if (err == 0) err = Ole_docFile_open(source, &c->source, ctx);
  if (err == 0) err = temporaryBeside(ctx, target, &temp);
  if (err == 0) err = Ole_docFile_create(temp, &c->target, ctx);
  if (err == 0) {
    // The sections are walked several times and have to stay the same between the passes, so the
    // lock covers all of saveDocument.
    Edr_readLockDocument(doc);
    err = saveDocument(c);
    Edr_readUnlockDocument(doc);
  }
  // The streams are closed here rather than in freeContext, because a failed write may show only
  // now and has to stop the rename.
  int closeErr = Ole_stream_close(&c->targetDocument);
  if (err == 0) err = closeErr;
  closeErr = Ole_stream_close(&c->targetPictures);
  if (err == 0) err = closeErr;
  // Everything has to be in the temporary file before that takes the target's place.
  if (err == 0) err = Ole_docFile_sync(c->target);
  if (c->target != nullptr) {
    closeErr = Ole_docFile_close(&c->target);
    if (err == 0) err = closeErr;
  }
  // Taken out of the context, since the list is needed after the context has been freed.
  PPT_NewShape *newShapes = c->newShapes;
  c->newShapes = nullptr;
  // Also closes the source, which has to happen before the rename when the target is that same
  // file.
  freeContext(c);
  Seams *seams = (Seams *)Kelda_Seams_find(ctx, &SeamsKey);
  // Cleared as it fires, so the save after this one is not affected.
  if (err == 0 && seams != nullptr && seams->injectedFailure == 1) {
    seams->injectedFailure = 0;
    err = 17;
  }
  // The target is touched here for the first time: a failure before this point leaves the old file
  // as it was.
  if (err == 0) err = File_rename(ctx, temp, target);
  if (err != 0 && temp != nullptr && File_delete(ctx, temp) == Error_OutOfMemory) Error_setIgnoreErrOom();
  Url_destroy(temp);
  Url_destroy(source);
  Pal_Mem_free(c);
  // Shapes written from the model now have records in the file: a later
  // save copies them like the others.
  for (PPT_NewShape *n = newShapes; err == 0 && overSource && n != nullptr; n = n->next) {
    PPT_ShapePrivData *record = nullptr;
    err = PPT_attachShapePrivData(doc, n->shape, &record);
    if (err == 0) {
      // A shape written from the model is no group, hence -1. Only the new offset is set here;
      // PPT_SaveSlide_updateIndexes runs once all records are attached.
      record->groupOffset = -1;
      record->newGroupOffset = -1;
      record->newShapeOffset = n->shapeOffset;
    }
  }
  // Runs on failure as well: each node holds a reference to its shape that has to be given back.
  while (newShapes != nullptr) {
    PPT_NewShape *next = newShapes->next;
    Edr_Object_releaseReference(doc, newShapes->shape);
    Pal_Mem_free(newShapes);
    newShapes = next;
  }
  if (err == 0 && overSource) err = PPT_SaveSlide_updateIndexes(doc);
  return err;
}
