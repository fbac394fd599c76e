// The list writer: the list definitions and overrides the document's
// paragraphs use, the two modifiers that name them, and their tables.
#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/word/export/word_export_internal.h"

// Collects the list definitions and overrides of one save, numbers them from 1 and writes them as
// tables. An Export_List owns the definitions and overrides added to it; an override owns up to
// nine level overrides, and each of those may own a replacement level. The source's override
// indexes are mapped to written ones so that a repeated list is met only once.
// Export_List_writeRgLst has to run before Export_List_writeHpllfo, because it fills in the
// missing definition levels that the second one copies into partly filled overrides.
struct Export_LfoLvl {
  int32_t iStartAt;
  uint8_t flags; // iLvl:4 fStartAt fFormatting
  uint8_t spare[3];
  Export_Lvl *lvl;
};

// One override of a list. A slot of levels holds the override for level slot + 1 and belongs to
// this struct; clfolvl counts the filled slots and is kept by Export_Lfo_addLfoLvl.
struct Export_Lfo {
  uint8_t clfolvl;
  uint8_t reserved[3];
  int32_t lsid;
  uint32_t reserved2[2];
  Export_LfoLvl *levels[9];
};

// Bits above the four-bit level number in flags: a start value of its own, or a whole replacement
// level.
enum { LfoLvl_fStartAt = 0x10, LfoLvl_fFormatting = 0x20 };

// ---- level overrides.

int Export_LfoLvl_create(Export_LfoLvl **out) {
  *out = (Export_LfoLvl *)Pal_Mem_calloc(1, sizeof(Export_LfoLvl));
  return *out == nullptr ? 1 : 0;
}

void Export_LfoLvl_destroy(Export_LfoLvl *l) {
  if (l == nullptr) return;
  Export_Lvl_destroy(l->lvl);
  Pal_Mem_free(l);
}

// Deep copy. On failure *copy is null again, so the caller has nothing to free.
int Export_LfoLvl_copy(const Export_LfoLvl *l, Export_LfoLvl **copy) {
  *copy = nullptr;
  if (l == nullptr) return 16;
  int err = Export_LfoLvl_create(copy);
  if (err != 0) return err;
  (*copy)->iStartAt = l->iStartAt;
  (*copy)->flags = l->flags;
  memcpy((*copy)->spare, l->spare, 3);
  // The level is copied only when the flag says it counts; otherwise the copy keeps the null from
  // calloc.
  if ((l->flags & LfoLvl_fFormatting) != 0) err = Export_Lvl_copy(l->lvl, &(*copy)->lvl);
  if (err != 0) {
    Export_LfoLvl_destroy(*copy);
    *copy = nullptr;
  }
  return err;
}

// The level is stored from 0, so level 3 on a fresh override gives flags 0x12. A formatting flag
// set before stays set.
void Export_LfoLvl_setIStartAt(Export_LfoLvl *l, int level, int32_t value) {
  l->flags = (uint8_t)((l->flags & ~0x0F) | ((level - 1) & 0x0F) | LfoLvl_fStartAt);
  l->iStartAt = value;
}

// Takes ownership of value. The previous level is freed unless it is the same pointer, which would
// otherwise be stored after being freed.
void Export_LfoLvl_setLvl(Export_LfoLvl *l, int level, Export_Lvl *value) {
  if (l->lvl != value) Export_Lvl_destroy(l->lvl);
  l->lvl = value;
  // The start flag is cleared because the replacement level carries its own start number; level 3
  // on a fresh override gives 0x22.
  l->flags = (uint8_t)((l->flags & ~(0x0F | LfoLvl_fStartAt)) | ((level - 1) & 0x0F) | LfoLvl_fFormatting);
  l->iStartAt = 0;
}

Export_Lvl *Export_LfoLvl_getLvl(const Export_LfoLvl *l) { return l != nullptr ? l->lvl : nullptr; }
// Undoes the storage from 0: flags 0x22 give level 3.
int Export_LfoLvl_getILvl(const Export_LfoLvl *l) { return (l->flags & 0x0F) + 1; }
int Export_LfoLvl_isfFormatting(const Export_LfoLvl *l) { return (l->flags & LfoLvl_fFormatting) != 0; }
int Export_LfoLvl_isfStartAt(const Export_LfoLvl *l) { return (l->flags & LfoLvl_fStartAt) != 0; }
int32_t Export_LfoLvl_getIStartAt(const Export_LfoLvl *l) { return l->iStartAt; }

// Eight bytes: start value, flags, three spare bytes. The replacement level is not among them;
// Export_List_writeHpllfo writes it right after. The caller frees *bytes.
int Export_LfoLvl_pack(const Export_LfoLvl *l, uint8_t **bytes, uint32_t *length) {
  *length = 0;
  *bytes = (uint8_t *)Pal_Mem_malloc(8);
  if (*bytes == nullptr) return 1;
  Export_put32(*bytes, (uint32_t)l->iStartAt);
  (*bytes)[4] = (uint8_t)(l->flags & ~0x40);
  memcpy(*bytes + 5, l->spare, 3);
  *length = 8;
  return 0;
}

// ---- overrides.

int Export_Lfo_create(Export_Lfo **out) {
  *out = (Export_Lfo *)Pal_Mem_calloc(1, sizeof(Export_Lfo));
  return *out == nullptr ? 1 : 0;
}

void Export_Lfo_destroy(Export_Lfo *o) {
  if (o == nullptr) return;
  for (Export_LfoLvl *l : o->levels) Export_LfoLvl_destroy(l);
  Pal_Mem_free(o);
}

void Export_Lfo_setLsid(Export_Lfo *o, int32_t lsid) { o->lsid = lsid; }
int32_t Export_Lfo_getLsid(const Export_Lfo *o) { return o->lsid; }

// Takes ownership of l even when it fails: a level outside 1 to 9 destroys it and returns 8, so
// callers must not free it again.
int Export_Lfo_addLfoLvl(Export_Lfo *o, int level, Export_LfoLvl *l) {
  if (level < 1 || level > 9) {
    Export_LfoLvl_destroy(l);
    return 8;
  }
  // Replacing a level leaves the count alone; only filling an empty slot raises it.
  if (o->levels[level - 1] == nullptr) o->clfolvl++;
  else Export_LfoLvl_destroy(o->levels[level - 1]);
  o->levels[level - 1] = l;
  return 0;
}

// Takes a level from 1 to 9, while Export_Lfo_getNthLfoLvl takes a slot from 0 to 8; both give
// null outside their range.
Export_LfoLvl *Export_Lfo_getLfoLvl(const Export_Lfo *o, int level) {
  return level >= 1 && level <= 9 ? o->levels[level - 1] : nullptr;
}
Export_LfoLvl *Export_Lfo_getNthLfoLvl(const Export_Lfo *o, int index) {
  return index >= 0 && index < 9 ? o->levels[index] : nullptr;
}
uint8_t Export_Lfo_getClfolvl(const Export_Lfo *o) { return o->clfolvl; }

// Sixteen bytes: list id, two reserved words, the count of level overrides at byte 12, three
// reserved bytes. The caller frees *bytes.
int Export_Lfo_pack(const Export_Lfo *o, uint8_t **bytes, uint32_t *length) {
  *length = 0;
  *bytes = (uint8_t *)Pal_Mem_malloc(16);
  if (*bytes == nullptr) return 1;
  Export_put32(*bytes, (uint32_t)o->lsid);
  Export_put32(*bytes + 4, o->reserved2[0]);
  Export_put32(*bytes + 8, o->reserved2[1]);
  (*bytes)[12] = o->clfolvl;
  memcpy(*bytes + 13, o->reserved, 3);
  *length = 16;
  return 0;
}

void Export_Lfo_dump(const Export_Lfo *o) {
  uint8_t *b = nullptr;
  uint32_t n = 0;
  if (Export_Lfo_pack(o, &b, &n) != 0) return;
  // Breaks the line after every eighth byte and after the last, so the 16 bytes print as two
  // lines.
  for (uint32_t i = 0; i < n; i++) Debug_printf((i % 8 == 7 || i + 1 == n) ? "[%#02x]\n" : "[%#02x]", b[i]);
  Pal_Mem_free(b);
}

// ---- the list writer.

struct Export_List {
  // Borrowed: Export_List_destroy leaves it alone.
  MSWord_ExportContext *context;
  Export_Lst **lists;
  int32_t listCount;
  Export_Lfo **lfos;
  int32_t lfoCount;
  // The source's overrides met so far: by source index, the written index
  // (0 none) and the levels decided on it; and per written override
  // whether a source override has it.
  int32_t *sourceIndex;
  uint16_t *sourceLevels;
  // The length of both sourceIndex and sourceLevels, which are subscripted by source index with
  // slot 0 unused.
  int32_t sourceCapacity;
  // One byte for each entry of lfos, so it has to grow together with that array.
  uint8_t *claimed;
};

int Export_List_create(MSWord_ExportContext *context, void *tables, Export_List **out) {
  (void)tables;
  *out = (Export_List *)Pal_Mem_calloc(1, sizeof(Export_List));
  if (*out == nullptr) return 1;
  (*out)->context = context;
  return 0;
}

void Export_List_destroy(Export_List *w) {
  if (w == nullptr) return;
  for (int32_t i = 0; i < w->listCount; i++) Export_Lst_destroy(w->lists[i]);
  for (int32_t i = 0; i < w->lfoCount; i++) Export_Lfo_destroy(w->lfos[i]);
  Pal_Mem_free(w->lists);
  Pal_Mem_free(w->lfos);
  Pal_Mem_free(w->sourceIndex);
  Pal_Mem_free(w->sourceLevels);
  Pal_Mem_free(w->claimed);
  Pal_Mem_free(w);
}

// Takes ownership of definition in every outcome; when the array cannot grow the definition is
// destroyed and 1 returned.
int Export_List_addLst(Export_List *w, Export_Lst *definition) {
  Export_Lst **grown = (Export_Lst **)Pal_Mem_realloc(w->lists, sizeof(Export_Lst *) * ((size_t)w->listCount + 1));
  if (grown == nullptr) {
    Export_Lst_destroy(definition);
    return 1;
  }
  w->lists = grown;
  // The source's list id stays findable once the lsid becomes the position.
  if (Export_Lst_getId(definition) == 0) Export_Lst_setId(definition, Export_Lst_getLsid(definition));
  w->lists[w->listCount++] = definition;
  // The count was just raised, so the first list gets lsid 1 and the second 2. Overrides added for
  // a list must use this new number.
  Export_Lst_setLsid(definition, w->listCount);
  return 0;
}

// Takes ownership of override like Export_List_addLst, and destroys it when either array cannot
// grow.
int Export_List_addLfo(Export_List *w, Export_Lfo *override) {
  Export_Lfo **grown = (Export_Lfo **)Pal_Mem_realloc(w->lfos, sizeof(Export_Lfo *) * ((size_t)w->lfoCount + 1));
  if (grown == nullptr) {
    Export_Lfo_destroy(override);
    return 1;
  }
  // Stored before the second allocation, since the old array may have moved. If that allocation
  // fails, lfos has a spare slot and lfoCount is unchanged.
  w->lfos = grown;
  uint8_t *claimed = (uint8_t *)Pal_Mem_realloc(w->claimed, (size_t)w->lfoCount + 1);
  if (claimed == nullptr) {
    Export_Lfo_destroy(override);
    return 1;
  }
  w->claimed = claimed;
  w->claimed[w->lfoCount] = 0;
  w->lfos[w->lfoCount++] = override;
  return 0;
}

int32_t Export_List_getSourceLfo(const Export_List *w, int32_t ilfo, uint16_t *levels) {
  *levels = 0;
  // An index never recorded reads as 0, whether it lies past the arrays or in a zeroed slot.
  if (ilfo < 1 || ilfo >= w->sourceCapacity) return 0;
  *levels = w->sourceLevels[ilfo];
  return w->sourceIndex[ilfo];
}

// Records that source override ilfo is written as override index. The index must name an override
// already added, because its claimed byte is set here.
int Export_List_setSourceLfo(Export_List *w, int32_t ilfo, int32_t index, uint16_t levels) {
  if (ilfo < 1 || ilfo > 0xFFFF || index < 1 || index > w->lfoCount) return Error_BadArgument;
  if (ilfo >= w->sourceCapacity) {
    // Leaves room for some more: ilfo 5 gives a capacity of 21, so slots 0 to 20.
    int32_t capacity = ilfo + 16;
    int32_t *indexes = (int32_t *)Pal_Mem_realloc(w->sourceIndex, sizeof(int32_t) * (size_t)capacity);
    if (indexes == nullptr) return 1;
    w->sourceIndex = indexes;
    uint16_t *masks = (uint16_t *)Pal_Mem_realloc(w->sourceLevels, sizeof(uint16_t) * (size_t)capacity);
    if (masks == nullptr) return 1;
    w->sourceLevels = masks;
    // New slots are zeroed because 0 is what Export_List_getSourceLfo reports for an override not
    // met yet.
    for (int32_t i = w->sourceCapacity; i < capacity; i++) {
      indexes[i] = 0;
      masks[i] = 0;
    }
    // Raised only once both arrays have grown. After a failure between the two, the old capacity
    // still holds for each of them.
    w->sourceCapacity = capacity;
  }
  w->sourceIndex[ilfo] = index;
  w->sourceLevels[ilfo] = levels;
  w->claimed[index - 1] = 1;
  return 0;
}

int Export_List_isLfoClaimed(const Export_List *w, int32_t index) {
  return index >= 1 && index <= w->lfoCount && w->claimed[index - 1];
}

// Searches by the source's list id, from the end, so that of two definitions with the same id the
// one added last is found.
Export_Lst *Export_List_findLstById(const Export_List *w, int32_t id) {
  for (int32_t i = w->listCount; i-- > 0;)
    if (Export_Lst_getId(w->lists[i]) == id) return w->lists[i];
  return nullptr;
}

// Searches by the written list id, which Export_List_addLst sets to the list's position.
Export_Lst *Export_List_findLstByLsid(const Export_List *w, int32_t lsid) {
  for (int32_t i = w->listCount; i-- > 0;)
    if (Export_Lst_getLsid(w->lists[i]) == lsid) return w->lists[i];
  return nullptr;
}

// Compares pointers, not contents; two equal overrides keep their own indexes. The result counts
// from 1 and 0 means not found.
int32_t Export_List_findLfoIndex(const Export_List *w, const Export_Lfo *override) {
  for (int32_t i = 0; i < w->lfoCount; i++)
    if (w->lfos[i] == override) return i + 1;
  return 0;
}

int32_t Export_List_getNoOfLfo(const Export_List *w) { return w->lfoCount; }
Export_Lfo *Export_List_getLfoByIndex(const Export_List *w, int32_t index) {
  return index >= 1 && index <= w->lfoCount ? w->lfos[index - 1] : nullptr;
}

// Builds one modifier: a two-byte opcode and an operand of one or two bytes, both low byte first.
// The caller frees *bytes.
static int modifier3or4(uint16_t opcode, uint32_t operand, uint32_t operandSize, uint8_t **bytes, uint32_t *length) {
  *length = 0;
  *bytes = (uint8_t *)Pal_Mem_malloc(2 + operandSize);
  if (*bytes == nullptr) return 1;
  Export_put16(*bytes, opcode);
  if (operandSize == 1) (*bytes)[2] = (uint8_t)operand;
  else Export_put16(*bytes + 2, operand);
  *length = 2 + operandSize;
  return 0;
}

// Override 5 gives the bytes 0B 46 05 00.
int Export_List_getSprmPIlfo(const Export_List *, uint16_t ilfo, uint8_t **bytes, uint32_t *length) {
  return modifier3or4(0x460B, ilfo, 2, bytes, length);
}

// The operand counts levels from 0, so level 3 gives 0A 26 02.
int Export_List_getSprmPIlvl(const Export_List *, int level, uint8_t **bytes, uint32_t *length) {
  return modifier3or4(0x260A, (uint32_t)(level - 1), 1, bytes, length);
}

void Export_List_initialiseDefaultLst(const Export_List *, Export_Lst *definition) {
  Export_Lst_setFSimpleList(definition, 0);
}

// Nothing to set: Export_Lfo_create already hands out a zeroed override.
void Export_List_initialiseDefaultLfo(const Export_List *, Export_Lfo *) {}

// Sets the numbering fields only; the level's number text and its two modifier lists stay as they
// are.
void Export_List_initialiseDefaultLvl(const Export_List *, Export_Lvl *level) {
  Export_Lvl_setIStartAt(level, 1);
  Export_Lvl_setNfc(level, 0);
  Export_Lvl_setJc(level, 0);
  Export_Lvl_setFLegal(level, 0);
  Export_Lvl_setFNoRestart(level, 0);
  Export_Lvl_setFPrev(level, 0);
  Export_Lvl_setFPrevSpace(level, 0);
  Export_Lvl_setFWord6(level, 0);
  Export_Lvl_setIxchFollow(level, 0);
  Export_Lvl_setDxaSpace(level, 360);
  Export_Lvl_setDxaIndent(level, 0);
}

// Copies a level read from the source into a level to be written. A failure can leave level partly
// changed, so the caller has to discard it.
int Export_List_convertLvlfToLvl(const Export_Lvl *source, Export_Lvl *level) {
  if (source == nullptr || level == nullptr) return 16;
  // Both lists are emptied first, so a source level without modifiers does not leave older ones
  // behind.
  int err = Export_Lvl_setGrpprlChpx(level, nullptr, 0);
  if (err == 0) err = Export_Lvl_setGrpprlPapx(level, nullptr, 0);
  if (err == 0 && source->cbGrpprlChpx != 0) err = Export_Lvl_setGrpprlChpx(level, source->grpprlChpx, source->cbGrpprlChpx);
  if (err == 0 && source->cbGrpprlPapx != 0) err = Export_Lvl_setGrpprlPapx(level, source->grpprlPapx, source->cbGrpprlPapx);
  if (err == 0 && source->cch != 0) err = Export_Lvl_setXst(level, source->xst, source->cch);
  if (err != 0) return err;
  // Copies the positions up to and including the first 0, which ends them: 1, 3, 0 makes three
  // stores.
  for (int i = 1; i <= 9; i++) {
    uint8_t v = Export_Lvl_getRgbxchNums(source, i);
    Export_Lvl_setRgbxchNums(level, i, v);
    if (v == 0) break;
  }
  Export_Lvl_setIStartAt(level, source->iStartAt);
  Export_Lvl_setNfc(level, source->nfc);
  // The mask drops the top bit of the source's flags.
  level->flags = source->flags & 0x7F; // jc, fLegal, fNoRestart, fPrev, fPrevSpace, fWord6
  Export_Lvl_setIxchFollow(level, source->ixchFollow);
  Export_Lvl_setDxaSpace(level, source->dxaSpace);
  Export_Lvl_setDxaIndent(level, source->dxaIndent);
  return 0;
}

namespace {

// The source document's list of that lsid, kept by the reader.
const Export_Lst *sourceList(const Export_List *w, int32_t lsid) {
  // Searches by lsid as read, so callers pass the id that Export_List_addLst saved, not the new
  // lsid.
  const Export_PrivData *d = w->context != nullptr ? w->context->privData : nullptr;
  for (int32_t i = 0; d != nullptr && i < d->listCount; i++)
    if (d->lists[i] != nullptr && Export_Lst_getLsid(d->lists[i]) == lsid) return d->lists[i];
  return nullptr;
}

// Packs an object with pack and writes the bytes.
template <typename T>
int writePacked(Ole_stream *stream, int (*pack)(const T *, uint8_t **, uint32_t *), const T *object, uint32_t *total) {
  uint8_t *bytes = nullptr;
  uint32_t length = 0;
  int err = pack(object, &bytes, &length);
  if (err == 0 && length > 0) err = Ole_stream_writeGeneric(stream, bytes, length);
  if (err == 0) *total += length;
  Pal_Mem_free(bytes);
  return err;
}

} // namespace

// Writes the list count and the packed definitions, then nine levels for each definition in the
// same order.
int Export_List_writeRgLst(Export_List *w, Ole_stream *stream, uint32_t *fc, uint32_t *lcb) {
  *fc = Ole_stream_tell(stream);
  *lcb = 0;
  uint8_t count[2];
  Export_put16(count, (uint32_t)w->listCount);
  uint32_t total = 2;
  int err = Ole_stream_writeGeneric(stream, count, 2);
  for (int32_t i = 0; i < w->listCount && err == 0; i++) {
    err = writePacked(stream, Export_Lst_pack, w->lists[i], &total);
  }
  if (err != 0) return err;
  *lcb = total;
  // The levels follow the table directly but are not counted in its length: *lcb is set by now,
  // and what total gains from here on is not reported.
  for (int32_t i = 0; i < w->listCount && err == 0; i++) {
    Export_Lst *def = w->lists[i];
    for (int level = 1; level <= 9 && err == 0; level++) {
      // A level nobody set comes from the source's list when there is one, else from the defaults.
      if (Export_Lst_getLvl(def, level) == nullptr) {
        const Export_Lst *source = sourceList(w, Export_Lst_getId(def));
        const Export_Lvl *from = source != nullptr ? Export_Lst_getLvl(source, level) : nullptr;
        Export_Lvl *made = nullptr;
        err = Export_Lvl_create(&made);
        if (err == 0) {
          if (from != nullptr) err = Export_List_convertLvlfToLvl(from, made);
          else Export_List_initialiseDefaultLvl(w, made);
        }
        if (err != 0) {
          Export_Lvl_destroy(made);
          break;
        }
        // The level now belongs to def and stays there, so that Export_List_writeHpllfo finds it.
        Export_Lst_setLvl(def, level, made);
      }
      err = writePacked(stream, Export_Lvl_pack, (const Export_Lvl *)Export_Lst_getLvl(def, level), &total);
    }
  }
  return err;
}

// Writes the override count, the fixed part of each override, then the level overrides of each in
// the same order.
int Export_List_writeHpllfo(Export_List *w, Ole_stream *stream, uint32_t *fc, uint32_t *lcb) {
  *fc = Ole_stream_tell(stream);
  *lcb = 0;
  uint8_t word[4];
  Export_put32(word, (uint32_t)w->lfoCount);
  uint32_t total = 4;
  int err = Ole_stream_writeGeneric(stream, word, 4);
  for (int32_t i = 0; i < w->lfoCount && err == 0; i++) {
    Export_Lfo *o = w->lfos[i];
    // An override with some levels is filled up to nine with copies from its list: a count of 2
    // gains seven. One with none stays at 0.
    if (o->clfolvl != 0 && o->clfolvl != 9) {
      const Export_Lst *def = Export_List_findLstByLsid(w, o->lsid);
      if (def == nullptr) return 8;
      for (int level = 1; level <= 9 && err == 0; level++) {
        if (o->levels[level - 1] != nullptr) continue;
        Export_LfoLvl *l = nullptr;
        Export_Lvl *copy = nullptr;
        err = Export_LfoLvl_create(&l);
        if (err == 0) err = Export_Lvl_copy(Export_Lst_getLvl(def, level), &copy);
        if (err == 0) {
          // The copy passes to l here and l to the override in the next call, which frees it on
          // failure; only the else branch has anything to clean up.
          Export_LfoLvl_setLvl(l, level, copy);
          err = Export_Lfo_addLfoLvl(o, level, l);
        } else {
          Export_Lvl_destroy(copy);
          Export_LfoLvl_destroy(l);
        }
      }
    }
    if (o->clfolvl != 0) {
      // The second loop reads all nine slots without a null check, so a gap or a formatting flag
      // without its level stops the write here.
      for (int level = 1; level <= 9; level++) {
        const Export_LfoLvl *l = o->levels[level - 1];
        if (l == nullptr || (Export_LfoLvl_isfFormatting(l) && l->lvl == nullptr)) return 8;
      }
    }
    if (err == 0) err = writePacked(stream, Export_Lfo_pack, (const Export_Lfo *)o, &total);
  }
  for (int32_t i = 0; i < w->lfoCount && err == 0; i++) {
    Export_Lfo *o = w->lfos[i];
    // Each override's level data opens with this word, even when it has no levels.
    Export_put32(word, 0xFFFFFFFFu);
    err = Ole_stream_writeGeneric(stream, word, 4);
    total += 4;
    for (int level = 1; level <= 9 && err == 0 && o->clfolvl > 0; level++) {
      const Export_LfoLvl *l = o->levels[level - 1];
      err = writePacked(stream, Export_LfoLvl_pack, l, &total);
      if (err == 0 && l->lvl != nullptr && Export_LfoLvl_isfFormatting(l))
        err = writePacked(stream, Export_Lvl_pack, (const Export_Lvl *)l->lvl, &total);
    }
  }
  // Unlike in Export_List_writeRgLst, the length covers everything: one override without levels
  // takes 4 + 16 + 4 = 24 bytes.
  if (err == 0) *lcb = total;
  return err;
}

// A string table with an empty name for each list: a marker, the count, a zero word, then a zero
// length per list. Three lists take 12 bytes.
int Export_List_writeSttbListNames(Export_List *w, Ole_stream *stream, uint32_t *fc, uint32_t *lcb) {
  size_t size = 6 + 2 * (size_t)w->listCount;
  uint8_t *b = (uint8_t *)Pal_Mem_calloc(1, size);
  if (b == nullptr) return 1;
  Export_put16(b, 0xFFFF);
  Export_put16(b + 2, (uint32_t)w->listCount);
  int err = Export_writeTable(stream, b, (uint32_t)size, fc, lcb);
  Pal_Mem_free(b);
  return err;
}
