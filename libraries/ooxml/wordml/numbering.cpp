// The numbering part and list counters; see numbering.h.
#include "libraries/ooxml/wordml/numbering.h"

#include <string.h>

#include "libraries/layout/number.h"
#include "libraries/ooxml/ooxml_values.h"
#include "libraries/ooxml/wordml/styles.h"
#include "libraries/ooxml/wordml/wordml_tags.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_ids.h"

/* ---- levels ---- */

int Numbering_Lvl_create(Edr *document, Numbering_Lvl **out) {
  // On success the caller owns the record and releases it with Numbering_Lvl_destroy; when memory
  // runs out *out is left null.
  if (out == nullptr) return Error_MissingArgument;
  Numbering_Lvl *l = (Numbering_Lvl *)Pal_Mem_calloc(1, sizeof *l);
  *out = l;
  if (l == nullptr) return Error_OutOfMemory;
  ParagraphPr_initialise(document, &l->pPr);
  RunPr_initialise(&l->rPr);
  // These values stand for elements the level may lack. calloc has already zeroed the rest, so a
  // level with no start element starts at 0. A restart of -1 means the level restarts after an
  // item at any shallower level.
  l->jc = 4;
  l->restart = -1;
  l->format = 2;
  l->suffix = 0;
  return 0;
}

void Numbering_Lvl_destroy(Numbering_Lvl *l) {
  // Null is accepted, so error paths can pass a level that was never made, and empty slots of a
  // level table need no test.
  if (l == nullptr) return;
  ParagraphPr_finalise(&l->pPr);
  RunPr_finalise(&l->rPr);
  Pal_Mem_free(l->tplc);
  Pal_Mem_free(l->lvlText);
  Pal_Mem_free(l->pStyle);
  Pal_Mem_free(l);
}

int Numbering_Lvl_copy(const Numbering_Lvl *s, Numbering_Lvl *t) {
  // The steps that can fail run first. On an error the plain fields of the target are untouched,
  // but some strings or properties may already have changed, so a failed target should be
  // discarded, as Numbering_Lvl_copyNew does.
  if (s == nullptr || t == nullptr) return Error_MissingArgument;
  int err = Wordml_setString(&t->tplc, s->tplc);
  if (err == 0) err = Wordml_setString(&t->lvlText, s->lvlText);
  if (err == 0) err = Wordml_setString(&t->pStyle, s->pStyle);
  if (err == 0) err = ParagraphPr_applyTo(&s->pPr, &t->pPr);
  if (err == 0) err = RunPr_applyTo(&s->rPr, &t->rPr);
  if (err != 0) return err;
  t->jc = s->jc;
  t->restart = s->restart;
  t->legacyIndent = s->legacyIndent;
  t->legacySpace = s->legacySpace;
  t->start = s->start;
  t->flags = s->flags;
  t->format = s->format;
  t->suffix = s->suffix;
  return 0;
}

int Numbering_Lvl_copyNew(Edr *document, const Numbering_Lvl *s, Numbering_Lvl **copy) {
  if (copy == nullptr) return Error_MissingArgument;
  *copy = nullptr;
  if (s == nullptr) return Error_MissingArgument;
  Numbering_Lvl *l = nullptr;
  int err = Numbering_Lvl_create(document, &l);
  if (err == 0) err = Numbering_Lvl_copy(s, l);
  if (err != 0) {
    // If creation itself failed, l is still null here; if the copy failed, this frees the
    // half-filled level. Either way *copy stays null.
    Numbering_Lvl_destroy(l);
    return err;
  }
  *copy = l;
  return 0;
}

int Numbering_Lvl_setLvlText(Numbering_Lvl *l, const char *text) {
  if (l == nullptr) return Error_MissingArgument;
  return Wordml_setString(&l->lvlText, text);
}

/* ---- inline records ---- */

void Numbering_AbstractNum_initialise(Numbering_AbstractNum *a) {
  // The memset overwrites pointers without freeing them, so this is for raw storage or a record
  // already finalised. Slots gained by growing the array hold arbitrary bytes until this runs.
  if (a == nullptr) return;
  memset(a, 0, sizeof *a);
  a->multiLevelType = 2;
  // -1 records that the attribute was not given, as distinct from a parsed on or off value.
  a->restartAfterBreak = -1;
}

void Numbering_AbstractNum_finalise(Numbering_AbstractNum *a) {
  // Frees what the record owns but not the record, which lives inside the model's array. Each
  // pointer is nulled, so finalising twice does no harm.
  if (a == nullptr) return;
  for (Numbering_Lvl *&l : a->levels) {
    Numbering_Lvl_destroy(l);
    l = nullptr;
  }
  char **strings[] = {&a->abstractId, &a->name, &a->nsid, &a->numStyleLink, &a->styleLink, &a->tmpl};
  for (char **s : strings) {
    Pal_Mem_free(*s);
    *s = nullptr;
  }
}

void Numbering_LvlOverride_initialise(Numbering_LvlOverride *o) {
  if (o != nullptr) memset(o, 0, sizeof *o);
}

void Numbering_LvlOverride_finalise(Numbering_LvlOverride *o) {
  // With the flags cleared, a leftover start number is ignored, because readers test bit 1 before
  // using it.
  if (o == nullptr) return;
  Numbering_Lvl_destroy(o->level);
  o->level = nullptr;
  o->flags = 0;
}

void Numbering_Instance_initialise(Numbering_Instance *i) {
  if (i == nullptr) return;
  memset(i, 0, sizeof *i);
  // -1 cannot match a lookup, since Numbering_getInstance rejects negative ids. A currentOverride
  // of -1 means that no level override is open in the parser.
  i->numId = -1;
  i->currentOverride = -1;
}

void Numbering_Instance_finalise(Numbering_Instance *i) {
  // The abstract pointer is left alone: it is borrowed from the model's abstracts array, which
  // clearAll finalises separately.
  if (i == nullptr) return;
  for (Numbering_LvlOverride &o : i->overrides) Numbering_LvlOverride_finalise(&o);
  Pal_Mem_free(i->abstractId);
  i->abstractId = nullptr;
}

/* ---- the model ---- */

int Numbering_create(Numbering **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = (Numbering *)Pal_Mem_calloc(1, sizeof(Numbering));
  return *out == nullptr ? Error_OutOfMemory : 0;
}

static void clearAll(Numbering *n) {
  // Only the contents go; both arrays keep their storage and capacity, so a model emptied at the
  // start of parsing can be filled again without allocating anew.
  for (int32_t i = 0; i < n->abstractCount; i++) Numbering_AbstractNum_finalise(&n->abstracts[i]);
  for (int32_t i = 0; i < n->instanceCount; i++) Numbering_Instance_finalise(&n->instances[i]);
  n->abstractCount = n->instanceCount = 0;
}

void Numbering_destroy(Numbering *n) {
  if (n == nullptr) return;
  clearAll(n);
  Pal_Mem_free(n->abstracts);
  Pal_Mem_free(n->instances);
  Pal_Mem_free(n);
}

// A level copied into a new record (null stays null).
static int copyLevel(const Numbering_Lvl *s, Numbering_Lvl **out) {
  *out = nullptr;
  // The new level is bound to the same document as the source, taken from the owner held in its
  // paragraph properties.
  return s == nullptr ? 0 : Numbering_Lvl_copyNew(s->pPr.owner, s, out);
}

int Numbering_copy(const Numbering *s, Numbering **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  // A null source is not an error: the result is success with a null copy.
  if (s == nullptr) return 0;
  Numbering *n = nullptr;
  int err = Numbering_create(&n);
  if (err != 0) return err;
  n->document = s->document;
  if (s->abstractCount > 0) {
    // The array is sized to the exact count, so the first later insertion grows it.
    n->abstracts = (Numbering_AbstractNum *)Pal_Mem_calloc((size_t)s->abstractCount, sizeof *n->abstracts);
    if (n->abstracts == nullptr) err = Error_OutOfMemory;
    else n->abstractCapacity = s->abstractCount;
  }
  for (int32_t i = 0; err == 0 && i < s->abstractCount; i++) {
    const Numbering_AbstractNum *a = &s->abstracts[i];
    Numbering_AbstractNum *b = &n->abstracts[i];
    Numbering_AbstractNum_initialise(b);
    n->abstractCount++; // finalised with the rest on failure
    for (int k = 0; k < 9 && err == 0; k++) {
      err = copyLevel(a->levels[k], &b->levels[k]);
      // The running counters are copied with the definitions, so the copy continues numbering from
      // where the source stands.
      b->values[k] = a->values[k];
      b->used[k] = a->used[k];
    }
    const char *from[] = {a->abstractId, a->name, a->nsid, a->numStyleLink, a->styleLink, a->tmpl};
    char **to[] = {&b->abstractId, &b->name, &b->nsid, &b->numStyleLink, &b->styleLink, &b->tmpl};
    for (int k = 0; k < 6 && err == 0; k++) err = Wordml_setString(to[k], from[k]);
    b->multiLevelType = a->multiLevelType;
    b->restartAfterBreak = a->restartAfterBreak;
  }
  if (err == 0 && s->instanceCount > 0) {
    n->instances = (Numbering_Instance *)Pal_Mem_calloc((size_t)s->instanceCount, sizeof *n->instances);
    if (n->instances == nullptr) err = Error_OutOfMemory;
    else n->instanceCapacity = s->instanceCount;
  }
  for (int32_t i = 0; err == 0 && i < s->instanceCount; i++) {
    const Numbering_Instance *a = &s->instances[i];
    Numbering_Instance *b = &n->instances[i];
    Numbering_Instance_initialise(b);
    // Counted before its contents are filled, so that Numbering_destroy also releases a partly
    // copied instance if a later step fails.
    n->instanceCount++;
    for (int k = 0; k < 9 && err == 0; k++) {
      err = copyLevel(a->overrides[k].level, &b->overrides[k].level);
      b->overrides[k].start = a->overrides[k].start;
      b->overrides[k].flags = a->overrides[k].flags;
      b->started[k] = a->started[k];
    }
    if (err == 0) err = Wordml_setString(&b->abstractId, a->abstractId);
    // The owner must be the new model. The abstract link is not copied either, because it would
    // point into the source's array.
    b->owner = n;
    b->numId = a->numId;
    b->currentOverride = a->currentOverride;
  }
  if (err != 0) {
    Numbering_destroy(n);
    return err;
  }
  // Links are rebuilt by matching id strings, which gives every copied instance a pointer into the
  // copy's own array. This has to wait until both arrays are filled.
  Numbering_refreshInstanceLink(n);
  *out = n;
  return 0;
}

int Numbering_insertAbstractNum(Numbering *n, const char *abstractId) {
  if (n == nullptr) return Error_MissingArgument;
  // The array grows by eight slots at a time, so capacity goes 0, 8, 16. Growth may move it, which
  // invalidates pointers to abstract records held by callers.
  if (n->abstractCount == n->abstractCapacity) {
    int32_t next = n->abstractCapacity + 8;
    Numbering_AbstractNum *bigger =
        (Numbering_AbstractNum *)Pal_Mem_realloc(n->abstracts, (size_t)next * sizeof *bigger);
    if (bigger == nullptr) return Error_OutOfMemory;
    n->abstracts = bigger;
    n->abstractCapacity = next;
  }
  Numbering_AbstractNum *a = &n->abstracts[n->abstractCount];
  Numbering_AbstractNum_initialise(a);
  int err = Wordml_setString(&a->abstractId, abstractId);
  if (err != 0) return err;
  // The record is counted only once its id is stored, so a failed insertion does not leave a
  // definition without an id in the model.
  n->abstractCount++;
  // The array may have moved: every instance is linked again.
  Numbering_refreshInstanceLink(n);
  return 0;
}

int Numbering_insertInstance(Numbering *n, int32_t numId, Numbering_Instance **instance) {
  // The returned pointer lies inside the instances array and is good only until an insertion that
  // grows it. The new instance has no abstract yet: give it an id with
  // Numbering_Instance_setAbstractNumId, then call Numbering_refreshInstanceLink. Duplicate numIds
  // are not rejected here.
  if (instance != nullptr) *instance = nullptr;
  if (n == nullptr) return Error_MissingArgument;
  if (numId < 0) return Error_BadArgument;
  if (n->instanceCount == n->instanceCapacity) {
    int32_t next = n->instanceCapacity + 8;
    Numbering_Instance *bigger = (Numbering_Instance *)Pal_Mem_realloc(n->instances, (size_t)next * sizeof *bigger);
    if (bigger == nullptr) return Error_OutOfMemory;
    n->instances = bigger;
    n->instanceCapacity = next;
  }
  Numbering_Instance *i = &n->instances[n->instanceCount++];
  Numbering_Instance_initialise(i);
  i->owner = n;
  i->numId = numId;
  if (instance != nullptr) *instance = i;
  return 0;
}

Numbering_Instance *Numbering_getInstance(Numbering *n, int32_t numId) {
  // A linear search in insertion order, so when two instances share a numId the earlier one is
  // found.
  if (n == nullptr || numId < 0) return nullptr;
  for (int32_t i = 0; i < n->instanceCount; i++)
    if (n->instances[i].numId == numId) return &n->instances[i];
  return nullptr;
}

int32_t Numbering_getFreeInstId(Numbering *n) {
  // Gives the lowest unused id from 1 to 65534, or -1 if there is none; with 1, 2 and 4 taken it
  // returns 3. Zero is not offered, though Numbering_insertInstance accepts it. The id is not
  // reserved, so a second call before an insertion returns the same one.
  if (n == nullptr) return -1;
  for (int32_t id = 1; id <= 65534; id++)
    if (Numbering_getInstance(n, id) == nullptr) return id;
  return -1;
}

char *Numbering_getFreeAbstractNumId(Numbering *n) {
  // Ids are compared as numbers although they are stored as strings, so an existing "07" makes 7
  // count as taken. The result is a newly allocated string for the caller to free; null means no
  // model, no free id or no memory.
  if (n == nullptr) return nullptr;
  for (int32_t v = 0; v <= 65534; v++) {
    bool used = false;
    for (int32_t i = 0; i < n->abstractCount && !used; i++)
      used = n->abstracts[i].abstractId != nullptr && Pal_atoi(n->abstracts[i].abstractId) == v;
    if (!used) {
      char digits[34];
      Pal_itoa(v, digits, 10);
      return Wordml_strdup(digits, nullptr);
    }
  }
  return nullptr;
}

void Numbering_refreshInstanceLink(Numbering *n) {
  // Instances point straight into the abstracts array, so this must run after that array moves or
  // an instance's id changes. Matching is by exact string, unlike the numeric test for free ids:
  // "07" does not link to "7". The first matching definition wins, and an instance with no match
  // gets a null link.
  if (n == nullptr || n->abstractCount == 0) return;
  for (int32_t i = 0; i < n->instanceCount; i++) {
    Numbering_Instance *inst = &n->instances[i];
    inst->abstract = nullptr;
    if (inst->abstractId == nullptr) continue;
    for (int32_t k = 0; k < n->abstractCount; k++) {
      const char *id = n->abstracts[k].abstractId;
      if (id != nullptr && strcmp(id, inst->abstractId) == 0) {
        inst->abstract = &n->abstracts[k];
        break;
      }
    }
  }
}

int Numbering_Instance_setAbstractNumId(Numbering_Instance *i, const char *id) {
  // Only the id string changes here. The abstract pointer keeps its former target until
  // Numbering_refreshInstanceLink is called.
  if (i == nullptr) return Error_MissingArgument;
  return Wordml_setString(&i->abstractId, id);
}

Numbering_Lvl *Numbering_Instance_getLvl(Numbering_Instance *i, int32_t level) {
  // The lookup the other level accessors rest on. An override carrying its own level (bit 2)
  // replaces the abstract level as a whole; the two are not merged. Null comes back for a null
  // instance, a level outside 0 to 8, or a level nobody defined, and callers rely on that instead
  // of checking the range themselves.
  if (i == nullptr || level < 0 || level > 8) return nullptr;
  if (i->overrides[level].flags & 2) return i->overrides[level].level;
  return i->abstract != nullptr ? i->abstract->levels[level] : nullptr;
}

int32_t Numbering_Instance_getStartAt(Numbering_Instance *i, int32_t level) {
  if (i == nullptr || level < 0 || level > 8) return 0;
  // A start override (bit 1) wins even over the start inside an override's own level. With an
  // abstract start of 1 and an override start of 5 the answer is 5; without the override it is 1.
  if (i->overrides[level].flags & 1) return i->overrides[level].start;
  Numbering_Lvl *l = Numbering_Instance_getLvl(i, level);
  return l != nullptr ? l->start : 0;
}

int32_t Numbering_Instance_getLevelSuffix(Numbering_Instance *i, int32_t level) {
  Numbering_Lvl *l = Numbering_Instance_getLvl(i, level);
  // 3 is the answer when there is no such level; a level that exists but had no suffix element
  // gives 0.
  return l != nullptr ? l->suffix : 3;
}

ParagraphPr *Numbering_Instance_getParagraphPr(Numbering_Instance *i, int32_t level) {
  Numbering_Lvl *l = Numbering_Instance_getLvl(i, level);
  // The pointer reaches into the level itself, so a change made through it affects each instance
  // sharing the abstract level, and it dies with the level.
  return l != nullptr ? &l->pPr : nullptr;
}

RunPr *Numbering_Instance_getRunPr(Numbering_Instance *i, int32_t level) {
  Numbering_Lvl *l = Numbering_Instance_getLvl(i, level);
  return l != nullptr ? &l->rPr : nullptr;
}

const char *Numbering_Instance_getPStyle(Numbering_Instance *i, int32_t level) {
  Numbering_Lvl *l = Numbering_Instance_getLvl(i, level);
  return l != nullptr ? l->pStyle : nullptr;
}

void Numbering_Instance_resetValue(Numbering_Instance *i) {
  // The counters belong to the abstract definition, so resetting through one instance also resets
  // the others that share it. The started marks are left as they are.
  if (i == nullptr || i->abstract == nullptr) return;
  for (int32_t l = 0; l < 9; l++) {
    i->abstract->values[l] = Numbering_Instance_getStartAt(i, l);
    i->abstract->used[l] = 0;
  }
}

void Numbering_Instance_updateValue(Numbering_Instance *i, int32_t level) {
  // First of three steps for a list item: this settles the number,
  // Numbering_Instance_getNumberedText prints it, and Numbering_Instance_useDone marks it used.
  // The counter lives in the abstract definition, so instances sharing one continue each other's
  // count.
  if (Numbering_Instance_getLvl(i, level) == nullptr || i->abstract == nullptr) return;
  Numbering_AbstractNum *a = i->abstract;
  // A start override takes effect once per instance, at its first item on that level; started then
  // blocks it. With an override of 5 the items read 5, 6, 7, even if another instance had already
  // counted the shared value to 3.
  if ((i->overrides[level].flags & 1) && !i->started[level]) {
    a->values[level] = i->overrides[level].start;
    i->started[level] = 1;
    a->used[level] = 0;
  } else if (a->used[level]) {
    // The value moves on only if it has been used. From a start of 1, the first item finds used at
    // 0 and stays 1; useDone sets the mark, so the second item becomes 2. Calling this twice with
    // no useDone between does not skip a number.
    a->values[level]++;
    a->used[level] = 0;
  } else {
    a->used[level] = 0;
  }
}

void Numbering_Instance_useDone(Numbering_Instance *i, int32_t level) {
  if (Numbering_Instance_getLvl(i, level) == nullptr || i->abstract == nullptr) return;
  Numbering_AbstractNum *a = i->abstract;
  // Deeper levels begin again after this item. With restart at -1 that happens after any shallower
  // level; otherwise restart is a one-based level number that must equal this one. A level 2 with
  // restart 1 goes back after an item on level 0 but not after one on level 1, and restart 0
  // matches nothing, so that level keeps counting.
  for (int32_t m = level + 1; m < 9; m++) {
    Numbering_Lvl *l = Numbering_Instance_getLvl(i, m);
    if (l == nullptr || (l->restart != -1 && l->restart != level + 1)) continue;
    a->values[m] = l->start;
    a->used[m] = 0;
  }
  // Shallower levels are marked used too, even if they had no item of their own. If a list opens
  // on level 1, level 0 still holds its start of 1 but counts as used, so its first item becomes
  // 2.
  for (int32_t m = 0; m <= level; m++) a->used[m] = 1;
}

static int32_t styleOfFormat(int32_t format) {
  // Formats not listed, including the default of 2 set by Numbering_Lvl_create, are written as
  // decimal.
  switch (format) {
  case 4: return Edr_StyleV_LowerRoman;
  case 5: return Edr_StyleV_UpperRoman;
  case 6: return Edr_StyleV_UpperAlpha;
  case 7: return Edr_StyleV_LowerAlpha;
  default: return Edr_StyleV_Decimal;
  }
}

int Numbering_Instance_getNumberedText(Numbering_Instance *i, int32_t level, uint16_t **text) {
  if (i == nullptr || text == nullptr) return Error_MissingArgument;
  *text = nullptr;
  // Expands the level's text pattern into a new UTF-16 string, which the caller frees. It reads
  // the counters without changing them, so it may be repeated. An undefined level gives success
  // with null text.
  if (level < 0 || level > 8) return Error_BadArgument;
  Numbering_Lvl *l = Numbering_Instance_getLvl(i, level);
  if (l == nullptr) return 0;
  const char *t = l->lvlText != nullptr ? l->lvlText : "";
  // Each placeholder becomes at most 64 characters; the rest is copied.
  size_t length = strlen(t);
  // One unit per UTF-8 byte is enough for copied text, since a four-byte character becomes two
  // units and shorter ones become one. For "%1.%2" that makes 5 + 1 + 2 * 64 = 134 units. A final
  // '%' has no digit after it and needs no extra room.
  size_t room = length + 1;
  for (size_t k = 0; k + 1 < length; k++)
    if (t[k] == '%') room += 64;
  uint16_t *out = (uint16_t *)Pal_Mem_malloc(room * sizeof(uint16_t));
  if (out == nullptr) return Error_OutOfMemory;
  size_t n = 0;
  const char *p = t;
  while (*p != '\0') {
    if (p[0] == '%' && p[1] >= '0' && p[1] <= '9') {
      // The digit is a one-based level, so "%1" reads counter 0. "%0" and levels deeper than the
      // item's own produce nothing, but their two characters are still consumed.
      int32_t k = p[1] - '1';
      if (p[1] == '0') k = -1;
      if (k >= 0 && k <= level) {
        int32_t style = Edr_StyleV_Decimal;
        // With the legal flag, numbers of other levels are written as decimal while the item's own
        // level keeps its format. With values 3 and 4, level 0 in upper roman and level 1 decimal,
        // "%1.%2" on level 1 gives "III.4", or "3.4" when the flag is set.
        if (!((l->flags & Numbering_Lvl_Legal) && k != level)) {
          Numbering_Lvl *kl = Numbering_Instance_getLvl(i, k);
          if (kl != nullptr) style = styleOfFormat(kl->format);
        }
        int32_t value = i->abstract != nullptr ? i->abstract->values[k] : 0;
        n += (size_t)Number_num2string(value, style, out + n);
      }
      p += 2;
      continue;
    }
    uint32_t cp = 0;
    const char *next = Ustring_getUtf32FromUtf8(p, &cp);
    // If no character can be decoded, the single byte is taken as a code point. Moving on by one
    // keeps the loop from stalling.
    if (next == nullptr || next == p) next = p + 1, cp = (uint8_t)*p;
    if (cp >= 0x10000) {
      // Characters above U+FFFF need a surrogate pair. U+1F600 leaves 0xF600, whose upper bits
      // 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
      cp -= 0x10000;
      out[n++] = (uint16_t)(0xD800 + (cp >> 10));
      out[n++] = (uint16_t)(0xDC00 + (cp & 0x3FF));
    } else {
      out[n++] = (uint16_t)cp;
    }
    p = next;
  }
  out[n] = 0;
  *text = out;
  return 0;
}

/* ---- parsing ---- */

namespace {

// State shared by the start and end callbacks, reached through the reader's data pointer. The
// level and both targets are borrowed from the model being built; the two parsers are made and
// destroyed by Numbering_createFromPart.
struct NumberingRead {
  Wordml_Reader reader;
  Wordml_Context *context;
  Numbering *numbering;
  Numbering_Lvl *level;
  // Set while the reader is inside a level's pPr, and likewise rPrTarget inside its rPr. Besides
  // being the destination, a non-null target tells numberingStart to hand child elements to the
  // property parsers.
  ParagraphPr *pPrTarget;
  RunPr *rPrTarget;
  ParagraphPr_Ml *pPrParser;
  RunPr_Ml *rPrParser;
};

const char *att(Wordml_Reader *r, OoxmlTagId tag, const char **a) { return Wordml_Reader_attribute(r, tag, a); }

// The last record is the one being read, since insertions append. Fetch it afresh after an
// insertion, as the array may have moved.
Numbering_AbstractNum *lastAbstract(Numbering *n) { return n->abstractCount > 0 ? &n->abstracts[n->abstractCount - 1] : nullptr; }
Numbering_Instance *lastInstance(Numbering *n) { return n->instanceCount > 0 ? &n->instances[n->instanceCount - 1] : nullptr; }

int levelChild(NumberingRead *nr, OoxmlTagId tag, const char **a) {
  Wordml_Reader *r = &nr->reader;
  Numbering_Lvl *l = nr->level;
  // The parent test matters because nr->level stays set after a level ends, until its abstractNum
  // or lvlOverride closes.
  if (Wordml_Reader_parent(r, 0) != W_lvl || l == nullptr) return Wordml_Error_Misplaced;
  const char *val = att(r, W_val, a);
  switch (tag) {
  case W_start:
    if (val == nullptr) return Wordml_Error_Misplaced;
    l->start = Pal_strtol(val, nullptr, 0);
    return 0;
  case W_numFmt:
    if (val == nullptr) return Wordml_Error_Misplaced;
    l->format = Schema_ParseSt_numberFormat(val);
    return 0;
  case W_lvlRestart: {
    if (val == nullptr) return Wordml_Error_Misplaced;
    int32_t v = Pal_strtol(val, nullptr, 0);
    // A restart outside 0 to 8 falls back to -1, the default behaviour; 0 is kept and means no
    // restart.
    l->restart = v > 8 || v < 0 ? -1 : v;
    return 0;
  }
  case W_lvlText: return Wordml_setString(&l->lvlText, val);
  case W_lvlJc: l->jc = val != nullptr ? Schema_ParseSt_jc(val) : 1; return 0;
  case W_isLgl:
    if (Schema_ParseSt_onOff(val)) l->flags |= Numbering_Lvl_Legal;
    else l->flags &= ~(uint32_t)Numbering_Lvl_Legal;
    return 0;
  case W_suff:
    if (val == nullptr) return Wordml_Error_Misplaced;
    l->suffix = Schema_ParseSt_levelSuffix(val);
    return 0;
  default: return 0;
  }
}

int abstractString(NumberingRead *nr, OoxmlTagId tag, const char **a) {
  Numbering_AbstractNum *an = lastAbstract(nr->numbering);
  if (Wordml_Reader_parent(&nr->reader, 0) != W_abstractNum || an == nullptr) return Wordml_Error_Misplaced;
  const char *val = att(&nr->reader, W_val, a);
  // Every element handled here must carry a value; without one the whole read fails.
  if (val == nullptr) return Wordml_Error_Misplaced;
  switch (tag) {
  case W_nsid: return Wordml_setString(&an->nsid, val);
  case W_name: return Wordml_setString(&an->name, val);
  case W_numStyleLink: return Wordml_setString(&an->numStyleLink, val);
  case W_styleLink: return Wordml_setString(&an->styleLink, val);
  case W_tmpl: return Wordml_setString(&an->tmpl, val);
  default: an->multiLevelType = Schema_ParseSt_multiLevelType(val); return 0;
  }
}

int numberingStart(Wordml_Reader *r, OoxmlTagId tag, const char *name, const char **a, int *skip) {
  NumberingRead *nr = (NumberingRead *)r->data;
  Numbering *n = nr->numbering;
  OoxmlTagId parent = Wordml_Reader_parent(r, 0);
  switch (tag) {
  case W_numbering:
    if (Wordml_Reader_level(r) != 1) return Wordml_Error_Misplaced;
    // The numbering element must be the root. Starting it empties the model and forgets borrowed
    // pointers, which would otherwise refer to finalised records.
    clearAll(n);
    nr->level = nullptr;
    nr->pPrTarget = nullptr;
    nr->rPrTarget = nullptr;
    return 0;
  case W_abstractNum: {
    if (parent != W_numbering) return Wordml_Error_Misplaced;
    const char *id = att(r, W_abstractNumId, a);
    if (id == nullptr) return Wordml_Error_Misplaced;
    int err = Numbering_insertAbstractNum(n, id);
    // Whether the list restarts after a section break (a later version's
    // attribute, named with any prefix) is kept for saving.
    for (int i = 0; err == 0 && a != nullptr && a[i] != nullptr; i += 2) {
      const char *colon = strchr(a[i], ':');
      if (colon != nullptr && strcmp(colon + 1, "restartNumberingAfterBreak") == 0 && a[i + 1] != nullptr)
        lastAbstract(n)->restartAfterBreak = Schema_ParseSt_onOff(a[i + 1]);
    }
    return err;
  }
  case W_nsid: case W_name: case W_multiLevelType: case W_numStyleLink: case W_styleLink: case W_tmpl:
    // Inside paragraph or run properties these names belong to the property parsers, so they break
    // out to the shared code after the switch.
    if (nr->pPrTarget == nullptr && nr->rPrTarget == nullptr) return abstractString(nr, tag, a);
    break;
  case W_lvl: {
    const char *ilvl = att(r, W_ilvl, a);
    if (ilvl == nullptr) return Wordml_Error_Misplaced;
    int32_t k = Pal_strtol(ilvl, nullptr, 0);
    if (k < 0 || k > 8) return Wordml_Error_Misplaced;
    Numbering_Lvl *l = nullptr;
    if (parent == W_abstractNum) {
      Numbering_AbstractNum *an = lastAbstract(n);
      if (an == nullptr) return Wordml_Error_Misplaced;
      int err = Numbering_Lvl_create(n->document, &l);
      if (err != 0) return err;
      // A repeated level in one definition replaces the earlier one. The new level is made first,
      // so running out of memory leaves the old one in place.
      Numbering_Lvl_destroy(an->levels[k]);
      an->levels[k] = l;
    } else if (parent == W_lvlOverride) {
      Numbering_Instance *inst = lastInstance(n);
      // Unlike in an abstract definition, a second level for the same override is refused, so the
      // pointer stored below does not overwrite one that is owned.
      if (inst == nullptr || (inst->overrides[k].flags & 2)) return Wordml_Error_Misplaced;
      int err = Numbering_Lvl_create(n->document, &l);
      if (err != 0) return err;
      inst->overrides[k].level = l;
      inst->overrides[k].flags |= 2;
    } else {
      return Wordml_Error_Misplaced;
    }
    // The level already belongs to the model at this point, so if storing a string fails it is
    // freed with everything else.
    nr->level = l;
    int err = Wordml_setString(&l->tplc, att(r, W_tplc, a));
    if (const char *tentative = att(r, W_tentative, a); tentative != nullptr && Schema_ParseSt_onOff(tentative))
      l->flags |= Numbering_Lvl_Tentative;
    return err;
  }
  case W_start: case W_numFmt: case W_lvlRestart: case W_lvlText: case W_lvlJc: case W_isLgl: case W_suff:
    if (nr->pPrTarget == nullptr && nr->rPrTarget == nullptr) return levelChild(nr, tag, a);
    break;
  case W_legacy: {
    if (parent != W_lvl || nr->level == nullptr) return Wordml_Error_Misplaced;
    Numbering_Lvl *l = nr->level;
    // w:legacy="0" (or false, off) turns the old numbering off again.
    const char *on = att(r, W_legacy, a);
    // A missing attribute counts as on. Turning it off also clears the indent and space flags, so
    // earlier legacy measures no longer apply.
    if (on != nullptr && (strcmp(on, "0") == 0 || strcmp(on, "false") == 0 || strcmp(on, "off") == 0)) {
      l->flags &= ~(uint32_t)(Numbering_Lvl_Legacy | Numbering_Lvl_LegacyIndent | Numbering_Lvl_LegacySpace);
      return 0;
    }
    l->flags |= Numbering_Lvl_Legacy;
    if (const char *v = att(r, W_legacyIndent, a)) l->legacyIndent = Pal_strtol(v, nullptr, 10), l->flags |= Numbering_Lvl_LegacyIndent;
    if (const char *v = att(r, W_legacySpace, a)) l->legacySpace = Pal_strtol(v, nullptr, 10), l->flags |= Numbering_Lvl_LegacySpace;
    return 0;
  }
  case W_pPr:
  case W_rPr:
    if (parent != W_lvl || nr->level == nullptr) return Wordml_Error_Misplaced;
    if (tag == W_pPr) nr->pPrTarget = &nr->level->pPr;
    else nr->rPrTarget = &nr->level->rPr;
    return 0;
  case W_pStyle:
    // Directly under a level this names the style tied to that level; inside pPr it is an ordinary
    // paragraph property and goes to the paragraph parser.
    if (nr->pPrTarget == nullptr) {
      if (parent != W_lvl || nr->level == nullptr) return Wordml_Error_Misplaced;
      const char *val = att(r, W_val, a);
      if (val == nullptr) return Wordml_Error_Misplaced;
      return Wordml_setString(&nr->level->pStyle, val);
    }
    break;
  case W_num: {
    if (parent != W_numbering) return Wordml_Error_Misplaced;
    const char *id = att(r, W_numId, a);
    if (id == nullptr) return Wordml_Error_Misplaced;
    int32_t numId = Pal_strtol(id, nullptr, 0);
    if (numId < 0) return Wordml_Error_Misplaced;
    return Numbering_insertInstance(n, numId, nullptr);
  }
  case W_abstractNumId: {
    Numbering_Instance *inst = lastInstance(n);
    if (parent != W_num || inst == nullptr) return Wordml_Error_Misplaced;
    const char *val = att(r, W_val, a);
    if (val == nullptr) return Wordml_Error_Misplaced;
    int err = Numbering_Instance_setAbstractNumId(inst, val);
    if (err != 0) return err;
    Numbering_refreshInstanceLink(n);
    // The abstract definition must already have been read. An id that matches none is an error,
    // which makes document order matter: abstractNum before the num that refers to it.
    return inst->abstract != nullptr ? 0 : Wordml_Error_Misplaced;
  }
  case W_lvlOverride: {
    Numbering_Instance *inst = lastInstance(n);
    const char *ilvl = att(r, W_ilvl, a);
    if (parent != W_num || inst == nullptr || ilvl == nullptr) return Wordml_Error_Misplaced;
    int32_t k = Pal_strtol(ilvl, nullptr, 0);
    if (k < 0 || k > 8) return Wordml_Error_Misplaced;
    // Remembers which slot a following startOverride fills; numberingEnd puts it back to -1 when
    // the override closes.
    inst->currentOverride = k;
    return 0;
  }
  case W_startOverride: {
    Numbering_Instance *inst = lastInstance(n);
    const char *val = att(r, W_val, a);
    if (parent != W_lvlOverride || inst == nullptr || inst->currentOverride < 0 || val == nullptr)
      return Wordml_Error_Misplaced;
    inst->overrides[inst->currentOverride].start = Pal_strtol(val, nullptr, 0);
    inst->overrides[inst->currentOverride].flags |= 1;
    return 0;
  }
  default: break;
  }
  // What arrives here is an element with no case of its own or one that left the switch by break.
  // Inside run or paragraph properties it goes to the matching parser; elsewhere it is skipped.
  Wordml_Element element = {name, a, tag, r->prefixes, r->names};
  if (nr->rPrTarget != nullptr) return RunPr_Ml_parseElement(nr->rPrParser, &element, nr->rPrTarget);
  if (nr->pPrTarget != nullptr) return ParagraphPr_Ml_parseElement(nr->pPrParser, &element, nr->pPrTarget);
  *skip = 1;
  return 0;
}

// Abstract definitions that take their levels from a numbering style get
// them from the instance the style names.
int linkNumberingStyles(NumberingRead *nr) {
  Numbering *n = nr->numbering;
  Styles *styles = nr->context->styles;
  // Without a style sheet the links cannot be followed, and the definitions keep whatever levels
  // they had.
  if (styles == nullptr) return 0;
  for (int32_t k = 0; k < n->abstractCount; k++) {
    if (n->abstracts[k].numStyleLink == nullptr) continue;
    for (int32_t level = 0; level < 9; level++) {
      // The array does not move in here: only levels are replaced.
      Numbering_AbstractNum *an = &n->abstracts[k];
      StyleDefinition *def = Styles_findStyleDefinition(styles, an->numStyleLink);
      if (def == nullptr) continue;
      ParagraphPr pPr;
      ParagraphPr_initialise(n->document, &pPr);
      int err = StyleDefinition_applyNumberingStyleProperties(def, &pPr);
      // The style gives a numId, and that instance supplies the level, overrides included. A
      // failure other than lack of memory just leaves the instance null, so the level is passed
      // over.
      Numbering_Instance *inst = err == 0 && (pPr.mask & ParagraphPr_NumId) ? Numbering_getInstance(n, pPr.numId) : nullptr;
      ParagraphPr_finalise(&pPr);
      if (err == Error_OutOfMemory) return err;
      Numbering_Lvl *source = Numbering_Instance_getLvl(inst, level);
      // Also passes over a style whose instance leads back to this same definition, as there is
      // nothing to take from itself.
      if (source == nullptr || (inst != nullptr && inst->abstract == an)) continue;
      Numbering_Lvl *copy = nullptr;
      if ((err = Numbering_Lvl_copyNew(n->document, source, &copy)) != 0) return err;
      // The copy is complete before the old level is destroyed, so a failed copy leaves the
      // definition intact. The counter is then set to the new start, because the closing
      // abstractNum ran before these levels existed.
      Numbering_Lvl_destroy(an->levels[level]);
      an->levels[level] = copy;
      an->values[level] = copy->start;
    }
  }
  return 0;
}

int numberingEnd(Wordml_Reader *r, OoxmlTagId tag) {
  NumberingRead *nr = (NumberingRead *)r->data;
  Numbering *n = nr->numbering;
  switch (tag) {
  case W_abstractNum: {
    Numbering_AbstractNum *an = lastAbstract(n);
    if (an != nullptr)
      for (int32_t l = 0; l < 9; l++)
        if (an->levels[l] != nullptr) an->values[l] = an->levels[l]->start;
    nr->level = nullptr;
    return 0;
  }
  case W_lvlOverride:
    if (Numbering_Instance *inst = lastInstance(n)) inst->currentOverride = -1;
    nr->level = nullptr;
    return 0;
  case W_pPr: nr->pPrTarget = nullptr; return 0;
  case W_rPr: nr->rPrTarget = nullptr; return 0;
  // Numbering styles are resolved at the very end because they lead to instances, which are read
  // after the abstract definitions they refer to.
  case W_numbering: return linkNumberingStyles(nr);
  default: return 0;
  }
}

} // namespace

int Numbering_createFromPart(Wordml_Context *context, Opc_Part *part, Numbering **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (context == nullptr || part == nullptr) return Error_MissingArgument;
  if (context->ooxml == nullptr) return Error_BadArgument;
  Numbering *n = nullptr;
  int err = Numbering_create(&n);
  if (err != 0) return err;
  n->document = context->document;
  // Zeroed, so both parser pointers are null if creating the first one fails and the cleanup below
  // is reached early.
  NumberingRead nr = {};
  nr.reader.names = context->ooxml->names;
  nr.reader.skipUnknown = 1;
  nr.reader.start = numberingStart;
  nr.reader.end = numberingEnd;
  nr.reader.data = &nr;
  nr.context = context;
  nr.numbering = n;
  err = RunPr_Ml_create(context, nr.reader.prefixes, &nr.rPrParser);
  if (err == 0) err = ParagraphPr_Ml_create(context, nr.reader.prefixes, &nr.pPrParser);
  if (err == 0) err = Wordml_Reader_readPart(&nr.reader, part, 512);
  RunPr_Ml_destroy(nr.rPrParser);
  ParagraphPr_Ml_destroy(nr.pPrParser);
  // Any error discards the whole model: the caller gets either a complete one to destroy later or
  // null in *out.
  if (err != 0) {
    Numbering_destroy(n);
    return err;
  }
  *out = n;
  return 0;
}
