// The reader's records in the document, their queries and the editing hooks.
#include "libraries/word/word_privdata.h"

#include <stdio.h>
#include <string.h>

#include "libraries/word/word_edit.h"
#include "libraries/word/word_style.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/word/export/word_export_save.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// Group type numbers compared with what typeOf returns. Its -1 for anything that isn't a group
// matches none of them, so a failed lookup falls through to the default case.
enum { Type_Bookmark = 1, Type_PageBreak = 14, Type_Paragraph = 16, Type_Frame = 17, Type_Section = 19, Type_Run = 25 };
// NoContext and BadArgument are results handed back to callers, while the Field_ values are field
// types. Field_None is also what a run without a field type reports.
enum { NoContext = 8, BadArgument = 16, Field_None = 1, Field_FormText = 70, Field_Hyperlink = 88, Field_Shape = 95 };

// Returns null both for a null name and for a failed allocation, so a caller has to look at the
// source pointer to tell them apart. Sizes are in bytes: a name of 3 units takes (3 + 1) * 2 = 8,
// terminator included.
uint16_t *dupName(const uint16_t *name) {
  if (name == nullptr) return nullptr;
  size_t n = ustrlen(name);
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc((n + 1) * 2);
  if (copy != nullptr) memcpy(copy, name, (n + 1) * 2);
  return copy;
}

void destroyParagraph(void *data, Edr_Obj, uint32_t) { Export_releaseParagraphPrivData(data); }

int copyParagraph(void *data, void **copy, Edr *, Edr_Obj) { return Export_copyParagraphPrivData(data, copy); }

int32_t typeOf(Edr *doc, Edr_Obj obj) {
  int32_t type = 0;
  if (!Edr_Obj_isGroup(doc, obj) || Edr_Obj_getGroupType(doc, obj, &type) != 0) return -1;
  return type;
}

} // namespace

// Makes a deep copy: the plain fields come over by struct assignment, then the two owned pointers,
// list and styleName, get copies of their own. The result is published only at the end, so on
// failure the caller sees null.
int Export_copyParagraphPrivData(void *data, void **copy) {
  *copy = nullptr;
  if (data == nullptr) return 0;
  const MSWord_ParagraphPrivData *p = (const MSWord_ParagraphPrivData *)data;
  MSWord_ParagraphPrivData *c = (MSWord_ParagraphPrivData *)Pal_Mem_malloc(sizeof *c);
  if (c == nullptr) return 1;
  *c = *p;
  // The struct assignment has just put the source's list pointer here. It must go before anything
  // can fail, or the release on the error path would destroy a list the source still owns.
  c->list = nullptr;
  c->styleName = dupName(p->styleName);
  // A null duplicate is an error only when there was a name to copy; a paragraph without a style
  // name copies successfully.
  int err = p->styleName != nullptr && c->styleName == nullptr ? 1 : 0;
  if (err == 0) err = Export_Lst_copy(p->list, &c->list);
  if (err != 0) {
    Export_releaseParagraphPrivData(c);
    return err;
  }
  *copy = c;
  return 0;
}

// Frees the record with the list and style name it owns. It also cleans up half-built copies, so
// either member may still be null here.
void Export_releaseParagraphPrivData(void *data) {
  if (data == nullptr) return;
  MSWord_ParagraphPrivData *p = (MSWord_ParagraphPrivData *)data;
  Export_Lst_destroy(p->list);
  Pal_Mem_free(p->styleName);
  Pal_Mem_free(p);
}

// Returns a newly allocated string that the caller must free, or null when there is no record or
// no memory.
char *Export_dumpParagraphPrivData(void *data) {
  if (data == nullptr) return nullptr;
  const MSWord_ParagraphPrivData *p = (const MSWord_ParagraphPrivData *)data;
  char name[40] = {0};
  // Stops after 39 characters, so the last byte of the zero-filled buffer stays as terminator.
  // Units of 0x80 and above become question marks.
  for (size_t i = 0; p->styleName != nullptr && p->styleName[i] != 0 && i + 1 < sizeof name; i++)
    name[i] = p->styleName[i] < 0x80 ? (char)p->styleName[i] : '?';
  char line[160];
  int n = snprintf(line, sizeof line, "\"%s\" h:%d, v:%d, x:%d, y:%d, outline level:%d", name, p->pcHorz, p->pcVert,
                   p->dxaAbs, p->dyaAbs, p->outlineGiven ? (int)p->outlineLevel : -1);
  // The negative case has to be tested first, since a negative n cast to size_t would look huge. A
  // result of 95 keeps 80 characters and allocates 81 bytes; a failed format gives an empty
  // string.
  size_t keep = n < 0 ? 0 : (size_t)n > 80 ? 80 : (size_t)n; // at most 80 characters
  char *out = (char *)Pal_Mem_malloc(keep + 1);
  if (out == nullptr) return nullptr;
  memcpy(out, line, keep);
  out[keep] = 0;
  return out;
}

char *Export_dumpPrivData(void *data) {
  if (data == nullptr) return nullptr;
  const Export_PrivData *d = (const Export_PrivData *)data;
  // The fixed part needs at most 55 characters with two 11-character integers, so 64 covers it.
  // Each named style adds its length plus 32, enough for the separator, "=", "/" and two integers
  // (26 at most). A 6-letter name therefore adds 38.
  size_t room = 64;
  for (int32_t i = 0; i < d->styleCount; i++)
    if (d->styles[i].name != nullptr) room += ustrlen(d->styles[i].name) + 32;
  char *out = (char *)Pal_Mem_malloc(room);
  if (out == nullptr) {
    Error_setIgnoreErrOom();
    return nullptr;
  }
  size_t n = (size_t)snprintf(out, room, "... %d fonts, %d level lists, styles:", d->fontCount, d->listCount);
  int first = 1;
  // snprintf returns the length it wanted to write, not what fitted, so n is checked against room
  // before room - n is used; the unsigned subtraction would otherwise wrap.
  for (int32_t i = 0; i < d->styleCount && n < room; i++) {
    const uint16_t *name = d->styles[i].name;
    if (name == nullptr) continue;
    n += (size_t)snprintf(out + n, room - n, "%s", first ? " " : ", ");
    for (size_t k = 0; name[k] != 0 && n + 1 < room; k++) out[n++] = name[k] < 0x80 ? (char)name[k] : '?';
    // The name was copied by hand without a terminator, so one is put back here before the next
    // snprintf or the return.
    out[n < room ? n : room - 1] = 0;
    if (n < room) n += (size_t)snprintf(out + n, room - n, "=%d/%d", d->styles[i].sti, d->styles[i].istd);
    // Cleared only after a style has been printed, so unnamed styles skipped at the start don't
    // leave a leading comma.
    first = 0;
  }
  return out;
}

// Frees the record and everything it owns. Names, lists and upx data go before the arrays that
// point to them, and the record itself goes last because its counts and pointers are read until
// then.
void Export_releasePrivData(void *data) {
  if (data == nullptr) return;
  Export_PrivData *d = (Export_PrivData *)data;
  for (int32_t i = 0; i < d->fontCount; i++) Pal_Mem_free(d->fonts[i].name);
  Pal_Mem_free(d->fonts);
  for (int32_t i = 0; i < d->listCount; i++) Export_Lst_destroy(d->lists[i]);
  Pal_Mem_free(d->lists);
  for (int32_t i = 0; i < d->styleCount; i++) {
    Pal_Mem_free(d->styles[i].name);
    Pal_Mem_free(d->styles[i].upx);
  }
  Pal_Mem_free(d->styles);
  Pal_Mem_free(d->lfoLsids);
  Pal_Mem_free(d->dop);
  if (d->sheet != nullptr) Edr_StyleSheet_destroy(d->sheet);
  Word_Edit_destroy(d->edit);
  Pal_Mem_free(d);
}

namespace {

// Besides freeing the record, this function's address marks a section record: sectionOf recognises
// its own data by it. Registering section data with another destroy callback would hide it from
// the getters.
void destroySection(void *data, Edr_Obj, uint32_t) {
  if (data == nullptr) return;
  Pal_Mem_free(((MSWord_SectionPrivData *)data)->sprms);
  Pal_Mem_free(data);
}

// Copies the sprm bytes, so the caller keeps its own buffer. With no bytes given, calloc leaves
// sprms null and sprmLength 0, and the length is set only once the bytes are in place.
MSWord_SectionPrivData *newSection(uint8_t bkc, const uint8_t *sprms, uint32_t length) {
  MSWord_SectionPrivData *d = (MSWord_SectionPrivData *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return nullptr;
  d->bkc = bkc;
  if (sprms != nullptr && length > 0) {
    d->sprms = (uint8_t *)Pal_Mem_malloc(length);
    if (d->sprms == nullptr) {
      Pal_Mem_free(d);
      return nullptr;
    }
    memcpy(d->sprms, sprms, length);
    d->sprmLength = length;
  }
  return d;
}

// A section without a record copies successfully to null; null with a non-zero result means memory
// ran out.
int copySection(void *data, void **copy, Edr *, Edr_Obj) {
  *copy = nullptr;
  if (data == nullptr) return 0;
  const MSWord_SectionPrivData *from = (const MSWord_SectionPrivData *)data;
  *copy = newSection(from->bkc, from->sprms, from->sprmLength);
  return *copy == nullptr ? 1 : 0;
}

// A null record prints as "bkc:-1 sprms:0". The longest output, "bkc:255 sprms:4294967295", is 24
// characters, well inside the 40 bytes.
char *dumpSection(void *data) {
  char *out = (char *)Pal_Mem_malloc(40);
  const MSWord_SectionPrivData *d = (const MSWord_SectionPrivData *)data;
  if (out != nullptr)
    snprintf(out, 40, "bkc:%d sprms:%u", d != nullptr ? d->bkc : -1, d != nullptr ? (unsigned)d->sprmLength : 0u);
  return out;
}

// Returns the section's record, still owned by the document, or null when there is none.
const MSWord_SectionPrivData *sectionOf(Edr *doc, Edr_Obj section) {
  Edr_PrivData_CopyFn copy = nullptr;
  Edr_PrivData_DumpFn dump = nullptr;
  Edr_PrivData_DestroyFn destroy = nullptr;
  void *data = nullptr;
  // The destroy callback is compared before the data is fetched, so private data attached by other
  // code is never cast to a section record.
  if (Edr_Obj_getPrivDataCallbacks(doc, section, &copy, &dump, &destroy) != 0 || destroy != destroySection ||
      Edr_Obj_getPrivData(doc, section, &data) != 0)
    return nullptr;
  return (const MSWord_SectionPrivData *)data;
}

} // namespace

int MSWord_Edr_Section_setPrivData(Edr *doc, Edr_Obj section, uint8_t bkc, const uint8_t *sprms, uint32_t sprmLength) {
  MSWord_SectionPrivData *d = newSection(bkc, sprms, sprmLength);
  if (d == nullptr) return 1;
  int err = Edr_Obj_setPrivData(doc, section, d, copySection, dumpSection, destroySection);
  // The document has not taken the record when the call fails, so it is freed here. After success
  // it belongs to the section and goes through the callback.
  if (err != 0) destroySection(d, nullptr, 0);
  return err;
}

uint8_t MSWord_Edr_Section_getBreakKind(Edr *doc, Edr_Obj section) {
  const MSWord_SectionPrivData *d = sectionOf(doc, section);
  // A section without a record of this kind reports break kind 2.
  return d != nullptr ? d->bkc : 2;
}

// Hands out a pointer into the section's record, not a copy, so it must not be freed or kept
// beyond the record's life. A null pointer always comes with length 0.
void MSWord_Edr_Section_getSourceSprms(Edr *doc, Edr_Obj section, const uint8_t **sprms, uint32_t *sprmLength) {
  const MSWord_SectionPrivData *d = sectionOf(doc, section);
  *sprms = d != nullptr ? d->sprms : nullptr;
  *sprmLength = d != nullptr && d->sprms != nullptr ? d->sprmLength : 0;
}

// Takes ownership of data whatever the outcome: the document holds it on success and it is
// released here on failure. The caller must not free or use it after an error.
int MSWord_Edr_Paragraph_setPrivData(Edr *doc, Edr_Obj paragraph, MSWord_ParagraphPrivData *data) {
  int err = Edr_Obj_setPrivData(doc, paragraph, data, copyParagraph, Export_dumpParagraphPrivData, destroyParagraph);
  if (err != 0) Export_releaseParagraphPrivData(data);
  return err;
}

// Null covers several cases: not a paragraph, a failed lookup, or a paragraph with no record. The
// pointer is borrowed from the document, so changes through it alter the stored record.
MSWord_ParagraphPrivData *MSWord_Edr_Paragraph_getPrivData(Edr *doc, Edr_Obj paragraph) {
  void *data = nullptr;
  if (typeOf(doc, paragraph) != Type_Paragraph || Edr_Obj_getPrivData(doc, paragraph, &data) != 0) return nullptr;
  return (MSWord_ParagraphPrivData *)data;
}

/* ---- queries ------------------------------------------------------------------------------ */

int EdrParser_TextGroup_getFieldType(Edr *doc, Edr_Obj run, int level, int32_t *type) {
  *type = Field_None;
  int32_t id = 0;
  // The type was set to Field_None before this check, so callers get a defined value on error
  // returns too. The type pointer itself must not be null.
  if (doc == nullptr || run == nullptr) return BadArgument;
  int err = Edr_Obj_getGroupStyleByIndex(doc, run, 0, &id);
  // A run with no style is not an error: it returns 0 and stays Field_None.
  if (err != 0 || id == 0) return err;
  uint16_t kind = 0;
  uintptr_t value = 0;
  err = Word_Style_getNthStyleValue(doc, id, level, Edr_StyleP_KeldaWordFieldType, &kind, &value);
  // A kind of 0 leaves the default in place, so value is used only when the style lookup supplied
  // one.
  if (err == 0 && kind != 0) *type = (int32_t)value;
  return err;
}

// A failed lookup counts as no field. Shape fields are also answered with 0, though getFieldType
// reports them.
int EdrParser_TextGroup_isField(Edr *doc, Edr_Obj run) {
  int32_t type = Field_None;
  if (EdrParser_TextGroup_getFieldType(doc, run, 0, &type) != 0) return 0;
  return type != Field_None && type != Field_Shape;
}

void EdrParser_Paragraph_getList(Edr *doc, Edr_Obj paragraph, Export_Lst **list) {
  *list = nullptr;
  // The list handed back still belongs to the paragraph's record; it is null for a paragraph
  // without a record or without a list.
  MSWord_ParagraphPrivData *p = MSWord_Edr_Paragraph_getPrivData(doc, paragraph);
  if (p != nullptr) *list = p->list;
}

namespace {

// The first run of a paragraph, through bookmark groups: 1 found (*run
// claimed), 0 a text or the end came first.
int firstRun(Edr *doc, Edr_Obj group, Edr_Obj *run) {
  // Holds one claimed handle at a time. Each path releases it except the one that finds a run,
  // where the claim passes to the caller.
  Edr_Obj child = nullptr;
  (void)Edr_Obj_getFirstChild(doc, group, &child); // null when there is none
  while (child != nullptr) {
    int32_t type = typeOf(doc, child);
    if (type == Type_Run) {
      *run = child;
      return 1;
    }
    // Leaves child set, so the release after the loop drops its handle.
    if (Edr_Obj_isText(doc, child)) break;
    // A bookmark that yields no run doesn't end the search, which goes on with the bookmark's next
    // sibling.
    if (type == Type_Bookmark && firstRun(doc, child, run)) {
      Edr_Obj_releaseHandle(doc, child);
      return 1;
    }
    // The sibling has to be fetched while child is still claimed; only then may the handle be let
    // go.
    Edr_Obj next = nullptr;
    (void)Edr_Obj_getNextSibling(doc, child, &next); // null when there is none
    Edr_Obj_releaseHandle(doc, child);
    child = next;
  }
  if (child != nullptr) Edr_Obj_releaseHandle(doc, child);
  return 0;
}

} // namespace

// Number text has no mark of its own. A run counts as such when its paragraph has a list whose
// first valid level produces something, and it is the first run firstRun finds.
int EdrParser_TextGroup_isNumberText(Edr *doc, Edr_Obj run) {
  Edr_Obj paragraph = nullptr;
  Edr_Obj_getAncestorOfType(doc, run, Type_Paragraph, &paragraph);
  if (paragraph == nullptr) return 0;
  Export_Lst *list = nullptr;
  EdrParser_Paragraph_getList(doc, paragraph, &list);
  int answer = 0;
  Export_Lvl *level = list != nullptr ? Export_Lst_getLvl(list, Export_Lst_findFirstValidLevel(list)) : nullptr;
  // Both conditions must hold for the level to produce no run: cch 0 with ixchFollow 0 still makes
  // the first run number text, while cch 0 with ixchFollow 2 does not.
  if (level != nullptr && !(level->cch == 0 && level->ixchFollow == 2)) {
    Edr_Obj first = nullptr;
    if (firstRun(doc, paragraph, &first)) {
      answer = first == run;
      Edr_Obj_releaseHandle(doc, first);
    }
  }
  Edr_Obj_releaseHandle(doc, paragraph);
  return answer;
}

// Looks only at the end of the paragraph, going down through last children. Paragraph, bookmark,
// page break answers 1; a page break followed by a run answers 0.
int EdrParser_Paragraph_containsPageBreak(Edr *doc, Edr_Obj paragraph) {
  Edr_Obj at = nullptr;
  // Takes a claim of its own on the paragraph, so the loop can release each object it leaves in
  // the same way without giving up the caller's handle.
  if (Edr_Obj_claimHandle(doc, paragraph, &at) != 0) return 0;
  int answer = 0;
  while (at != nullptr) {
    Edr_Obj last = nullptr;
    (void)Edr_Obj_getLastChild(doc, at, &last); // null when there is none
    Edr_Obj_releaseHandle(doc, at);
    at = last;
    if (at == nullptr) break;
    int32_t type = typeOf(doc, at);
    if (type == Type_PageBreak) {
      answer = 1;
      break;
    }
    if (type != Type_Bookmark) break;
  }
  if (at != nullptr) Edr_Obj_releaseHandle(doc, at);
  return answer;
}

int EdrParser_isSelectable(Edr *doc, Edr_Obj object, int *selectable) {
  if (doc == nullptr || object == nullptr || selectable == nullptr) return BadArgument;
  switch (typeOf(doc, object)) {
  case Type_PageBreak: *selectable = 1; break;
  case Type_Run: *selectable = !EdrParser_TextGroup_isNumberText(doc, object); break;
  case Type_Section: *selectable = Edr_Obj_hasParent(doc, object); break;
  case Type_Frame: *selectable = 0; break;
  // Other objects leave *selectable untouched, so the caller must set a starting value first, as
  // isObjEditable does with 1.
  default: break;
  }
  return 0;
}

int EdrParser_TextObj_isEditable(Edr *doc, Edr_Obj text, int *editable) {
  if (doc == nullptr || editable == nullptr) return BadArgument;
  if (text == nullptr || !Edr_Obj_isText(doc, text)) return NoContext;
  Edr_Obj parent = nullptr;
  (void)Edr_Obj_getParent(doc, text, &parent); // null when there is none
  if (parent == nullptr) return NoContext;
  // Plain runs, hyperlinks and text form fields fall through without writing *editable, so here
  // too the caller's starting value is the answer.
  int32_t type = typeOf(doc, parent);
  if (type == Type_PageBreak) {
    *editable = 1;
  } else if (type != Type_Run) {
    *editable = 0;
  } else if (EdrParser_TextGroup_isField(doc, parent)) {
    // A hyperlink's text and a text form field's result are typed into;
    // the results of other fields are what their codes work out.
    int32_t field = Field_None;
    EdrParser_TextGroup_getFieldType(doc, parent, 0, &field);
    if (field != Field_Hyperlink && field != Field_FormText) *editable = 0;
  }
  Edr_Obj_releaseHandle(doc, parent);
  return 0;
}

/* ---- editing hooks ------------------------------------------------------------------------ */

namespace {

// The root handle is released before returning, but the record stays with the document; callers
// borrow it and must not free it.
Export_PrivData *documentRecord(Edr *doc) {
  Edr_Obj root = nullptr;
  if (doc == nullptr || Edr_getRoot(doc, &root) != 0 || root == nullptr) return nullptr;
  void *data = nullptr;
  Edr_Obj_getPrivData(doc, root, &data);
  Edr_Obj_releaseHandle(doc, root);
  return (Export_PrivData *)data;
}

// The edit context of the root's record, or null.
Word_Edit *editContext(Edr *doc) {
  Export_PrivData *d = documentRecord(doc);
  return d != nullptr ? d->edit : nullptr;
}

// Common path of the hooks that need an edit context: runs fn with it and passes its result on, or
// returns NoContext without calling fn.
template <typename Fn> int withContext(Edr *doc, Fn fn) {
  Word_Edit *context = editContext(doc);
  return context != nullptr ? fn(context) : (int)NoContext;
}

// Here a is the group and b points to the caller's rule pointer. The rule is consumed on each
// path, error or not: it is destroyed and the caller's pointer set to null.
int setStyle(Edr *doc, void *a, void *b, void *) {
  Edr_Obj group = (Edr_Obj)a;
  Edr_StyleRule **rule = (Edr_StyleRule **)b;
  Export_PrivData *d = documentRecord(doc);
  if (d == nullptr || d->sheet == nullptr) {
    if (rule != nullptr) {
      Edr_StyleRule_destroy(*rule);
      *rule = nullptr;
    }
    return NoContext;
  }
  int err = 0;
  if (rule == nullptr || *rule == nullptr) {
    // Style id lists end in 0 and the count includes that 0, so this list of one clears the
    // group's styles, while a single style is passed as {name, 0} with count 2.
    static const int32_t none[1] = {0};
    err = Edr_Obj_setGroupStyles(doc, group, none, 1);
  } else {
    int32_t name = 0;
    int added = 0;
    err = Word_Style_addRuleUnique(doc, d->sheet, &d->styleCounter, nullptr, rule, &name, &added);
    int32_t ids[2] = {name, 0};
    if (err == 0) err = Edr_Obj_setGroupStyles(doc, group, ids, 2);
  }
  if (rule != nullptr) {
    Edr_StyleRule_destroy(*rule);
    *rule = nullptr;
  }
  return err;
}

int deleteObject(Edr *doc, Edr_Obj object) {
  return withContext(doc, [&](Word_Edit *c) { return Word_EditText_deleteObject(c, doc, object); });
}
// The void pointers carry plain numbers, not addresses: 3 rows arrive as the pointer value 3 and
// are cast back to int.
int insertNewTable(Edr *doc, void *rows, void *columns, void *position, int *done) {
  return withContext(doc, [&](Word_Edit *c) {
    return Word_EditTable_insertNew(c, (int)(intptr_t)rows, (int)(intptr_t)columns, (int)(intptr_t)position, done);
  });
}
int deleteTableElement(Edr *doc, void *kind, int *deleted, void *cleared) {
  // Unlike kind, cleared is a real pointer and may be null; dummy then gives the call somewhere to
  // write.
  int dummy = 0;
  return withContext(doc, [&](Word_Edit *c) {
    return Word_EditTable_deleteElement(c, (int)(intptr_t)kind, deleted, cleared != nullptr ? (int *)cleared : &dummy);
  });
}
int insertTableRow(Edr *doc, void *position, int *done) {
  return withContext(doc, [&](Word_Edit *c) { return Word_EditTable_insertRow(c, (int)(intptr_t)position, done); });
}
int insertTableColumn(Edr *doc, void *position, int *done) {
  return withContext(doc, [&](Word_Edit *c) { return Word_EditTable_insertColumn(c, (int)(intptr_t)position, done); });
}
int getIndentLevel(Edr *doc, Edr_Obj object, void *level, void *maximum) {
  return withContext(doc, [&](Word_Edit *c) { return Word_Edit_getIndent(c, object, (int32_t *)level, (int32_t *)maximum); });
}
int setIndentLevel(Edr *doc, Edr_Obj object, int level) {
  return withContext(doc, [&](Word_Edit *c) { return Word_Edit_setIndent(c, object, level); });
}
// The caller's integers are written directly as a ListProperty, so that struct has to stay laid
// out as the six int32_t values setListProperty reads, in the same order.
int getListProperty(Edr *doc, Edr_Obj object, int32_t *record) {
  return withContext(doc, [&](Word_Edit *c) { return Word_EditList_getListProp(c, object, (ListProperty *)record); });
}
int setListProperty(Edr *doc, Edr_Obj object, const int32_t *record) {
  ListProperty copy = {record[0], record[1], record[2], record[3], record[4], record[5]};
  return withContext(doc, [&](Word_Edit *c) { return Word_EditList_setListProp(c, object, &copy); });
}
int isInTable(Edr *doc, void *flag, void *) { return Word_Edit_isInTable(doc, (int *)flag); }

// Starts from editable and lets the two queries lower it. Text is not a group, so isSelectable
// leaves the 1 alone and the text query decides.
int isObjEditable(Edr *doc, Edr_Obj object, int *editable, void *) {
  if (editable == nullptr) return BadArgument;
  *editable = 1;
  int err = EdrParser_isSelectable(doc, object, editable);
  if (err == 0 && *editable && Edr_Obj_isText(doc, object)) err = EdrParser_TextObj_isEditable(doc, object, editable);
  // NoContext becomes success with *editable as it stands, so a text without a parent reports 1.
  // BadArgument still reaches the caller.
  return err == NoContext ? 0 : err;
}

int selectionDefaultUnit(int *unit) {
  if (unit != nullptr) *unit = 1;
  return 0;
}

int removePrivData(Edr *doc, Edr_Obj group, int flags) {
  if (doc == nullptr) return BadArgument;
  if (group == nullptr) return NoContext;
  // Only the bit of value 8 concerns the list data; without it the call succeeds and changes
  // nothing.
  if (!(flags & 8)) return 0;
  MSWord_ParagraphPrivData *p = MSWord_Edr_Paragraph_getPrivData(doc, group);
  // The getter gives null both for a non-paragraph and for a paragraph without a record. The type
  // is asked separately so the first returns NoContext and the second succeeds.
  if (typeOf(doc, group) != Type_Paragraph) return NoContext;
  if (p != nullptr) {
    Export_Lst_destroy(p->list);
    // The record and its style name stay in use, so the pointer must be cleared or a later release
    // would destroy the list again.
    p->list = nullptr;
    p->ilfo = 0;
  }
  return 0;
}

int removeFieldCodeProperties(Edr *doc, Edr_Obj run) {
  if (doc == nullptr) return BadArgument;
  // Runs keep no field properties of their own here: nothing to remove.
  (void)run;
  return 0;
}

} // namespace

Export_PrivData *MSWord_Edr_Document_getPrivData(Edr *doc) { return documentRecord(doc); }

// The context is borrowed from the document's record, and *context is null whenever NoContext is
// returned.
int MSWord_Edit_getEditContext(Edr *doc, Word_Edit **context) {
  *context = nullptr;
  Export_PrivData *d = documentRecord(doc);
  if (d == nullptr || d->edit == nullptr) return NoContext;
  *context = d->edit;
  return 0;
}

int MSWord_Edit_setDocumentCallbacks(Edr *doc) {
  // Static, so the address handed to the document stays valid after this function returns.
  // Operations left null have no handler here.
  static const Edr_DocumentEditCallbacks hooks = {
      .editable = 1,
      .setStyle = setStyle,
      .deleteObject = deleteObject,
      .insertNewTable = insertNewTable,
      .editHyperlink = nullptr,
      .moveSection = nullptr,
      .duplicateSection = nullptr,
      .deleteSection = nullptr,
      .addSection = nullptr,
      .deleteTableElement = deleteTableElement,
      .insertTableRow = insertTableRow,
      .insertTableColumn = insertTableColumn,
      .getIndentLevel = getIndentLevel,
      .setIndentLevel = setIndentLevel,
      .getListProperty = getListProperty,
      .setListProperty = setListProperty,
      .isInTable = isInTable,
      .isObjEditable = isObjEditable,
      .selectionDefaultUnit = selectionDefaultUnit,
  };
  int err = Edr_setDocumentEditCallback(doc, &hooks);
  // An editable document saves as a Word 97-2003 file.
  return err == 0 ? Edr_setSaveAsCallback(doc, Export_save) : err;
}

void MsWord_Edit_registerPrivDataHandler(Word_Edit *context) {
  // A null context is ignored. Otherwise only the removal hook is installed and the update hook is
  // explicitly cleared.
  if (context == nullptr) return;
  context->updatePrivData = nullptr;
  context->removePrivData = removePrivData;
}

void MsWord_Edit_registerFieldCodeHandler(Word_Edit *context) {
  if (context != nullptr) context->removeFieldCodeProperties = removeFieldCodeProperties;
}

// Gives one paragraph a deep copy of another's record. Only being a group is tested, while the
// data is read as a paragraph record, so callers must pass paragraphs.
int MSWord_Edit_copyParagraphPrivData(Edr *doc, Edr_Obj from, Edr_Obj to) {
  if (doc == nullptr) return BadArgument;
  if (!Edr_Obj_isGroup(doc, from) || !Edr_Obj_isGroup(doc, to)) return NoContext;
  void *data = nullptr;
  Edr_Obj_getPrivData(doc, from, &data);
  // A source without a record is a success, and the target keeps whatever record it had.
  if (data == nullptr) return 0;
  void *copy = nullptr;
  int err = Export_copyParagraphPrivData(data, &copy);
  // The copy needs no cleanup here, since the setter releases it when attaching fails.
  if (err == 0) err = MSWord_Edr_Paragraph_setPrivData(doc, to, (MSWord_ParagraphPrivData *)copy);
  return err;
}
