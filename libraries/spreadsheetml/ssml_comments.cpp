// Comments of a worksheet: the comments part gives each comment's cell,
// author and text (runs with their fonts); the sheet's VML drawing holds
// the note shapes, whose Excel anchors place them over the cells. A note
// the sheet shows takes its text from its cell's comment, and every
// commented cell gets a mark in its top right corner.
#include <string.h>

#include "libraries/drawingml/drawingml_vml.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/workbook.h"
#include "libraries/formula/ssheet_style.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/spreadsheetml/ssml_tags.h"
#include "libraries/strings/text/ustring.h"

// The sheet's comments by cell (open addressing; the records stay on the
// context's comment list, which owns them), and what the comments part's
// parse holds between its events.
struct Ssml_CommentIndex {
  // Null marks a free slot. Entries are not removed one by one, so a probe may stop at the first
  // null.
  Ssml_CommentData **slots;
  int32_t capacity, count; // capacity a power of two, or 0
  // Author names in the order of the part, so that a comment's authorId is a position in this
  // array. They live only while the part is read.
  uint16_t **authors;
  int32_t authorCount, authorCapacity;
  // Null between comments and also inside one that is left out, which makes the text handlers skip
  // its content.
  Ssml_CommentData *current; // the comment being read
  // The first three are flags for the element being read; phonetic counts the open rPh elements,
  // whose text does not belong to the comment.
  int inAuthor, inText, inT, phonetic;
};

namespace {

// Both are zero-based: the last row is 1048575 and the last column 16383.
const int32_t MaxLastRow = 0xFFFFF, MaxLastColumn = 0x3FFF;
// A comment keeps at most this many 16-bit units of text (an author as
// many); longer texts are cut there.
const int32_t MaxTextUnits = 32767;
// startRun adds no run beyond this many; the text that follows still goes to the comment.
const int32_t MaxRuns = 0xFFFF;

// The products wrap as unsigned numbers. The final shift brings high bits down, because the
// table's mask keeps only the low ones.
uint32_t cellHash(int32_t row, int32_t column) {
  uint32_t h = (uint32_t)row * 0x9E3779B1u ^ (uint32_t)column * 0x85EBCA77u;
  return h ^ (h >> 15);
}

// Probes from the cell's hash slot, wrapping at the end of the table. The loop ends because
// addToIndex keeps at least half of the slots null. A cell without a comment, or a missing or
// empty index, gives null.
Ssml_CommentData *findComment(const Ssml_CommentIndex *index, int32_t row, int32_t column) {
  if (index == nullptr || index->capacity == 0) return nullptr;
  uint32_t mask = (uint32_t)index->capacity - 1;
  for (uint32_t i = cellHash(row, column) & mask;; i = (i + 1) & mask) {
    Ssml_CommentData *d = index->slots[i];
    if (d == nullptr) return nullptr;
    if (d->row == row && d->column == column) return d;
  }
}

// Adds a record without looking for an equal cell, so the caller must have checked with
// findComment first. On failure the old table is left as it was and the record is not in it.
int addToIndex(Ssml_CommentIndex *index, Ssml_CommentData *d) {
  // The table grows before it would be more than half full: 16 slots take 8 comments, and the
  // ninth doubles them to 32.
  if ((int64_t)(index->count + 1) * 2 > index->capacity) {
    int64_t capacity = index->capacity == 0 ? 16 : (int64_t)index->capacity * 2;
    if (capacity > 0x40000000) return Error_OutOfMemory;
    auto **slots = (Ssml_CommentData **)Pal_Mem_calloc((size_t)capacity, sizeof(Ssml_CommentData *));
    if (slots == nullptr) return Error_OutOfMemory;
    uint32_t mask = (uint32_t)capacity - 1;
    for (int32_t i = 0; i < index->capacity; i++) {
      Ssml_CommentData *e = index->slots[i];
      if (e == nullptr) continue;
      // The slot depends on the capacity through the mask, so each entry must be placed anew and
      // the slots cannot just be copied.
      uint32_t k = cellHash(e->row, e->column) & mask;
      while (slots[k] != nullptr) k = (k + 1) & mask;
      slots[k] = e;
    }
    Pal_Mem_free(index->slots);
    index->slots = slots;
    index->capacity = (int32_t)capacity;
  }
  uint32_t mask = (uint32_t)index->capacity - 1;
  uint32_t k = cellHash(d->row, d->column) & mask;
  while (index->slots[k] != nullptr) k = (k + 1) & mask;
  index->slots[k] = d;
  index->count++;
  return 0;
}

void freeAuthors(Ssml_CommentIndex *index) {
  for (int32_t i = 0; i < index->authorCount; i++) Pal_Mem_free(index->authors[i]);
  Pal_Mem_free(index->authors);
  index->authors = nullptr;
  index->authorCount = index->authorCapacity = 0;
}

// Appends at the tail, so the list keeps the order of the comments in the part.
void queue(Ssml_AttachedList *list, Ssml_AttachedNode *node) {
  if (list->tail != nullptr) list->tail->next = node;
  else list->head = node;
  list->tail = node;
}

// The local name of an element of the SpreadsheetML main namespace, or
// null for one of another namespace.
const char *mainLocalName(Ssml_Context *c, const char *name) {
  const char *colon = strrchr(name, ':');
  // A name without a prefix belongs to the main namespace only if that namespace is declared as
  // the default one, which the prefix table holds as an empty prefix.
  if (colon == nullptr) {
    const char *def = c->prefixes[Ooxml_Slot_Spreadsheet];
    return def != nullptr && def[0] == 0 ? name : nullptr;
  }
  return Ooxml_getNsId(name, c->prefixes) == Ooxml_Slot_Spreadsheet ? colon + 1 : nullptr;
}

// The buffered text as 16-bit units, cut to at most room units (a pair
// is never split); the buffer is emptied. *out null for no text.
int takeText(Ssml_Context *c, int32_t room, uint16_t **out, size_t *length) {
  *out = nullptr;
  *length = 0;
  // No room is treated like no text: the buffer is still emptied, so that its content cannot run
  // into the next element's text.
  if (c->text.text == nullptr || c->text.length == 0 || room <= 0) {
    Ssml_Utils_freeTempBuffer(&c->text);
    return 0;
  }
  uint16_t *units = nullptr;
  int err = Ssml_Utils_toUnicode(c->text.text, c->text.length, &units);
  Ssml_Utils_freeTempBuffer(&c->text);
  if (err != 0) return err;
  size_t n = ustrlen(units);
  if (n > (size_t)room) {
    n = (size_t)room;
    // If the last unit kept is a high surrogate, its partner has been cut off, so it goes too.
    // With room 5 and a pair at units 4 and 5, four units stay.
    if (units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) n--;
    units[n] = 0;
  }
  *out = units;
  *length = n;
  return 0;
}

// Appends character data to the buffer, stopping at a character boundary
// once the buffer holds what room units can take in UTF-8.
int appendCapped(Ssml_Context *c, const char *text, int length) {
  // One UTF-16 unit needs at most three bytes of UTF-8, so 98301 bytes are enough to fill 32767
  // units. More would be cut by takeText anyway, and the limit keeps a huge text from growing the
  // buffer.
  const size_t limit = (size_t)MaxTextUnits * 3;
  if (c->text.length >= limit || length <= 0) return 0;
  size_t add = (size_t)length;
  if (add > limit - c->text.length) {
    // While the first byte left out is a continuation byte (10xxxxxx), the cut lies inside a
    // character and moves back. That byte can be read because add is less than length here.
    add = limit - c->text.length;
    while (add > 0 && ((uint8_t)text[add] & 0xC0) == 0x80) add--;
  }
  return add > 0 ? Ssml_Utils_createOrAppendChar(text, (int)add, &c->text) : 0;
}

// Makes the record for one comment and enters it in both the index and the context's list. The
// current comment is cleared first, so every early return leaves the text that follows without a
// target.
void startComment(Ssml_Context *c, Ssml_CommentIndex *index, const char **attributes) {
  index->current = nullptr;
  const char *ref = nullptr;
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0 && attributes[i + 1] != nullptr; i += 2)
    if (strcmp(attributes[i], "ref") == 0) {
      ref = attributes[i + 1];
      break;
    }
  if (ref == nullptr) return;
  int32_t column = 0, row = 0;
  // Only the first cell of the reference is asked for; for B3 that is column 1, row 2, counted
  // from zero.
  int err = Ssml_Utils_resolveRefs(ref, &column, &row, nullptr, nullptr, nullptr);
  if (err != 0) return Ssml_fail(c, err);
  // A cell outside the sheet, or one already commented: the comment is
  // left out.
  if (row < 0 || row > MaxLastRow || column < 0 || column > MaxLastColumn) return;
  if (findComment(index, row, column) != nullptr) return;
  auto *d = (Ssml_CommentData *)Pal_Mem_calloc(1, sizeof(Ssml_CommentData));
  auto *node = (Ssml_AttachedNode *)Pal_Mem_calloc(1, sizeof(Ssml_AttachedNode));
  if (d != nullptr) d->row = row, d->column = column;
  // Adding to the index comes last in this test. If any part fails, the index does not point to
  // the record, and both blocks can be freed here.
  if (d == nullptr || node == nullptr || addToIndex(index, d) != 0) {
    Pal_Mem_free(d);
    Pal_Mem_free(node);
    return Ssml_fail(c, Error_OutOfMemory);
  }
  const char *author = Ssml_Utils_attribute(attributes, "authorId");
  if (author != nullptr && author[0] >= '0' && author[0] <= '9') {
    long long id = 0;
    // Stops taking digits once the number reaches 0x7FFFFFFF, so a long digit string cannot
    // overflow the 64-bit value. With two authors, "1" names the second and "2" names none.
    for (const char *p = author; *p >= '0' && *p <= '9' && id < 0x7FFFFFFF; p++) id = id * 10 + (*p - '0');
    // An author past the part's list leaves the comment without one.
    if (id < index->authorCount && index->authors[id] != nullptr) {
      d->author = ustrdup(index->authors[id]);
      if (d->author == nullptr) Ssml_fail(c, Error_OutOfMemory);
    }
  }
  node->kind = Ssml_Obj_Comment;
  node->data = d;
  node->firstRow = node->lastRow = row;
  node->firstColumn = node->lastColumn = column;
  // The node is queued even if copying the author failed. The index already points to the record,
  // and the list is what owns it.
  queue(&c->comments, node);
  index->current = d;
}

// Stores the buffered name as the next entry of the author list, which grows from 4 entries by
// doubling.
void endAuthor(Ssml_Context *c, Ssml_CommentIndex *index) {
  index->inAuthor = 0;
  uint16_t *author = nullptr;
  size_t n = 0;
  int err = takeText(c, MaxTextUnits, &author, &n);
  if (err != 0) return Ssml_fail(c, err);
  if (index->authorCount == index->authorCapacity) {
    int64_t capacity = index->authorCapacity == 0 ? 4 : (int64_t)index->authorCapacity * 2;
    uint16_t **grown = capacity <= 0x10000000
                           ? (uint16_t **)Pal_Mem_realloc(index->authors, (size_t)capacity * sizeof(uint16_t *))
                           : nullptr;
    if (grown == nullptr) {
      Pal_Mem_free(author);
      return Ssml_fail(c, Error_OutOfMemory);
    }
    index->authors = grown;
    index->authorCapacity = (int32_t)capacity;
  }
  // An author without text still takes a place, as an empty string. Leaving it out would shift the
  // authors after it, and their ids would name the wrong ones.
  if (author == nullptr && (author = (uint16_t *)Pal_Mem_calloc(1, sizeof(uint16_t))) == nullptr)
    return Ssml_fail(c, Error_OutOfMemory);
  index->authors[index->authorCount++] = author;
}

int32_t textLength(const Ssml_CommentData *d) { return d->text != nullptr ? (int32_t)ustrlen(d->text) : 0; }

// Joins the text of one t element to the comment's text. A comment with several runs has several t
// elements, and all of them end up in one string, which the runs divide by their start positions.
void endT(Ssml_Context *c, Ssml_CommentIndex *index) {
  index->inT = 0;
  Ssml_CommentData *d = index->current;
  int32_t had = d != nullptr ? textLength(d) : 0;
  uint16_t *add = nullptr;
  size_t n = 0;
  // The room is what earlier elements left of the limit: after 32760 units only 7 more are taken.
  // Without a current comment it is 0, which just empties the buffer.
  int err = takeText(c, d != nullptr ? MaxTextUnits - had : 0, &add, &n);
  if (err != 0) return Ssml_fail(c, err);
  if (add == nullptr) return;
  // A non-null add implies that d is not null, because takeText returns no text for a room of 0.
  uint16_t *joined = (uint16_t *)Pal_Mem_realloc(d->text, ((size_t)had + n + 1) * sizeof(uint16_t));
  if (joined == nullptr) {
    Pal_Mem_free(add);
    return Ssml_fail(c, Error_OutOfMemory);
  }
  // The extra unit copied is the terminating zero, which textLength relies on.
  memcpy(joined + had, add, (n + 1) * sizeof(uint16_t));
  Pal_Mem_free(add);
  d->text = joined;
}

void startRun(Ssml_Context *c, Ssml_CommentData *d) {
  // Runs past the last one a comment keeps join the last run.
  if (d->runCount >= MaxRuns) return;
  auto *runs = (Ssml_CommentRun *)Pal_Mem_realloc(d->runs, (size_t)(d->runCount + 1) * sizeof(Ssml_CommentRun));
  if (runs == nullptr) return Ssml_fail(c, Error_OutOfMemory);
  // A run starts where the text stands now and reaches to the start of the next one. For runs
  // "Ann:" and " ok" the starts are 0 and 4 in a text of 7 units.
  runs[d->runCount].first = (uint32_t)textLength(d);
  runs[d->runCount].font = nullptr;
  // Stored at once because the old array may be gone after the realloc.
  d->runs = runs;
  d->runCount++;
}

// Opens a new font for the property elements that follow. It stays on the context until
// endRunProperties takes it; a font left open before is freed.
void startRunProperties(Ssml_Context *c) {
  Pal_Mem_free(c->runFont);
  c->runFont = Ssml_Font_create();
  if (c->runFont == nullptr) Ssml_fail(c, Error_OutOfMemory);
}

// Turns the collected font into the workbook model's form and gives it to the last run. Properties
// without a run to take them are dropped.
void endRunProperties(Ssml_Context *c, Ssml_CommentData *d) {
  Ssml_Font *font = c->runFont;
  c->runFont = nullptr;
  if (font == nullptr) return;
  if (d != nullptr && d->runCount > 0) {
    CompactTable_Font *model = Ssml_Font_toCompactTable(font);
    if (model == nullptr) Ssml_fail(c, Error_OutOfMemory);
    Ssml_CommentRun *run = &d->runs[d->runCount - 1];
    // A run with a second set of properties keeps the later one; the earlier font is freed first.
    Pal_Mem_free(run->font);
    run->font = model;
  }
  Pal_Mem_free(font);
}

// Does nothing outside run properties, where no font is open. The type number selects the property
// and must agree with what Ssml_Stylesheet_setFontProperty expects.
void fontProperty(Ssml_Context *c, const char **attributes, int type) {
  if (c->runFont != nullptr) Ssml_fail(c, Ssml_Stylesheet_setFontProperty(c, attributes, &c->runFont, type));
}

// Dispatches by state as well as by name: authors count anywhere in the part, text only with a
// current comment, and runs, fonts and t only inside that text.
void XMLCALL commentsStart(void *user, const char *name, const char **attributes) {
  Ssml_Context *c = (Ssml_Context *)user;
  if (c == nullptr || c->stop) return;
  OoxmlTagId id = Ssml_Utils_getStartTagId(c, name, attributes);
  Ssml_CommentIndex *index = c->commentIndex;
  // The stop flag is tested again after the tag lookup, which works on the same context.
  if (!c->rootSeen || index == nullptr || c->stop) return;
  if (id == S_comment) return startComment(c, index, attributes);
  const char *local = mainLocalName(c, name);
  if (local == nullptr) return;
  if (strcmp(local, "author") == 0) {
    // Starts from an empty buffer, since the same one serves authors, t elements and the VML
    // numbers.
    Ssml_Utils_freeTempBuffer(&c->text);
    index->inAuthor = 1;
    return;
  }
  Ssml_CommentData *d = index->current;
  if (strcmp(local, "text") == 0 && d != nullptr) {
    // The font readers take their properties inside a string.
    Ssml_Utils_pushElement(&c->stack, Ssml_El_Is);
    index->inText = 1;
    return;
  }
  if (!index->inText || d == nullptr) return;
  if (id == S_rPh) {
    index->phonetic++;
    return;
  }
  // Inside a phonetic run nothing is taken, neither text nor fonts. Otherwise its t elements would
  // be added to the comment's text.
  if (index->phonetic > 0) return;
  switch (id) {
  case S_t:
    Ssml_Utils_freeTempBuffer(&c->text);
    index->inT = 1;
    break;
  case S_r: startRun(c, d); break;
  case S_rPr: startRunProperties(c); break;
  case S_b: fontProperty(c, attributes, 0); break;
  case S_u: fontProperty(c, attributes, 1); break;
  case S_i: fontProperty(c, attributes, 2); break;
  case S_strike: fontProperty(c, attributes, 3); break;
  case S_outline: fontProperty(c, attributes, 4); break;
  case S_shadow: fontProperty(c, attributes, 5); break;
  case S_sz: fontProperty(c, attributes, 6); break;
  case S_rFont: fontProperty(c, attributes, 7); break;
  case S_color: fontProperty(c, attributes, 8); break;
  case S_vertAlign: fontProperty(c, attributes, 9); break;
  default: break;
  }
}

// Mirrors commentsStart. The phonetic count is lowered before it is tested, so the end of the
// outermost rPh switches reading on again.
void XMLCALL commentsEnd(void *user, const char *name) {
  Ssml_Context *c = (Ssml_Context *)user;
  if (c == nullptr || c->stop || !c->rootSeen || c->commentIndex == nullptr) return;
  Ssml_CommentIndex *index = c->commentIndex;
  OoxmlTagId id = Ssml_Utils_getEndTagId(c, name);
  if (id == S_comment) {
    index->current = nullptr;
    return;
  }
  if (id == S_rPh) {
    if (index->phonetic > 0) index->phonetic--;
    return;
  }
  if (index->phonetic > 0) return;
  if (id == S_t && index->inT) return endT(c, index);
  if (id == S_rPr) return endRunProperties(c, index->current);
  const char *local = mainLocalName(c, name);
  if (local == nullptr) return;
  if (strcmp(local, "author") == 0 && index->inAuthor) return endAuthor(c, index);
  if (strcmp(local, "text") == 0 && index->inText) {
    index->inText = 0;
    // Takes off the string element that the start of text put on the stack; inText makes sure that
    // the two are paired.
    Ssml_Utils_popElement(&c->stack);
  }
}

// Character data may come in several pieces, so it is only buffered here and used at the end of
// the element.
void XMLCALL commentsCharacters(void *user, const char *text, int length) {
  Ssml_Context *c = (Ssml_Context *)user;
  if (c == nullptr || c->stop || c->commentIndex == nullptr) return;
  const Ssml_CommentIndex *index = c->commentIndex;
  if (index->inAuthor || (index->inT && index->phonetic == 0)) Ssml_fail(c, appendCapped(c, text, length));
}

/* ---- the sheet's VML drawing ---- */

const int32_t PixelsPerInch = 96;
const int32_t CommentMarkPixels = 6; // the side of a comment's mark

// Pixels as 16.16 inches, held to what 32 bits hold.
int32_t pixelsToUnits(int32_t pixels) {
  int64_t units = (int64_t)pixels * 65536 / PixelsPerInch;
  return (int32_t)(units > 0x7FFFFFFF ? 0x7FFFFFFF : units < -0x7FFFFFFF ? -0x7FFFFFFF : units);
}

// An anchor's column or row, held to the sheet.
int32_t clampIndex(int32_t v, int32_t last) { return v < 0 ? 0 : v > last ? last : v; }

bool isAnchor(OoxmlTagId id) { return id == Ooxml_TagId_make(Ooxml_Slot_VmlExcel, 0); }

// Anchors, note cells and visible marks are read for sheets of kind 0 alone; for other sheets
// these elements go to the VML reader like the rest.
bool worksheetVml(Ssml_Context *c) { return c->sheet != nullptr && c->sheet->kind == 0; }

// The local name of an element of the Excel VML namespace, or null.
const char *excelLocalName(Ssml_Context *c, const char *name) {
  const char *colon = strrchr(name, ':');
  if (colon == nullptr || Ooxml_getNsId(name, c->prefixes) != Ooxml_Slot_VmlExcel) return nullptr;
  return colon + 1;
}

bool isVisibleMark(Ssml_Context *c, const char *name) {
  const char *local = excelLocalName(c, name);
  return local != nullptr && strcmp(local, "Visible") == 0;
}

// Ssml_El_NoteRow or Ssml_El_NoteColumn for a ClientData's Row or Column,
// else 0.
uint8_t noteCellCode(Ssml_Context *c, const char *name) {
  const char *local = excelLocalName(c, name);
  if (local == nullptr) return 0;
  if (strcmp(local, "Row") == 0) return Ssml_El_NoteRow;
  if (strcmp(local, "Column") == 0) return Ssml_El_NoteColumn;
  return 0;
}

Vml_Obj *currentObject(Ssml_Context *c) {
  return c->vml != nullptr ? Vml_StackObj_getLastData(&c->vml->objStack) : nullptr;
}

// Queues a note for the shape that is open now. Row and column start at -1, which matches no
// comment, because startComment rejects negative cells. The note only refers to the shape and does
// not own it.
void startNote(Ssml_Context *c, const char **attributes) {
  const char *type = Ssml_Utils_attribute(attributes, "ObjectType");
  Vml_Obj *object = currentObject(c);
  // A note is a shape: a ClientData of the drawing or of a group is none.
  if (type == nullptr || strcmp(type, "Note") != 0 || object == nullptr || Vml_Obj_isGroup(object)) return;
  auto *n = (Ssml_VmlNote *)Pal_Mem_calloc(1, sizeof(Ssml_VmlNote));
  if (n == nullptr) return Ssml_fail(c, Error_OutOfMemory);
  n->object = object;
  n->row = n->column = -1;
  if (c->vmlNotesTail != nullptr) c->vmlNotesTail->next = n;
  else c->vmlNotes = n;
  c->vmlNotesTail = n;
}

// A Row or Column of the current note: a decimal number within the sheet.
void endNoteCell(Ssml_Context *c, uint8_t code) {
  Ssml_Utils_popElement(&c->stack);
  int64_t value = -1;
  const char *p = c->text.text;
  if (p != nullptr) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') p++;
    if (*p >= '0' && *p <= '9') value = 0;
    // The loop ends as soon as the value passes the last row, so the number stays small however
    // many digits follow.
    for (; *p >= '0' && *p <= '9' && value <= MaxLastRow; p++) value = value * 10 + (*p - '0');
  }
  Ssml_Utils_freeTempBuffer(&c->text);
  Ssml_VmlNote *n = c->vmlNotesTail;
  // A Row or Column may also stand in a ClientData that is no note. The last note then belongs to
  // another shape and must not be changed.
  if (n == nullptr || n->object != currentObject(c)) return;
  if (code == Ssml_El_NoteRow) n->row = value >= 0 && value <= MaxLastRow ? (int32_t)value : -1;
  else n->column = value >= 0 && value <= MaxLastColumn ? (int32_t)value : -1;
}

bool buffersText(uint8_t code) {
  return code == Ssml_El_Anchor || code == Ssml_El_NoteRow || code == Ssml_El_NoteColumn;
}

// Where a column starts and a row ends on the sheet, in 16.16 inches; past
// the layout's last column or row the defaults continue.
int64_t columnLeft(const CompactTable_TableSizes *layout, int32_t column) {
  int64_t x = 0;
  for (int32_t col = 0; col < column && col < layout->columnCount; col++) x += layout->columnWidths[col];
  if (column > layout->columnCount) x += (int64_t)(column - layout->columnCount) * layout->defaultColumnWidth;
  return x;
}

// The top of a row is the bottom of the one above it. With 10 known rows, row 10 starts at the
// bottom of row 9, and row 12 at the total height plus two default heights.
int64_t rowTop(const CompactTable_TableSizes *layout, int32_t row) {
  if (row <= 0) return 0;
  int32_t above = row - 1;
  if (above < layout->rowCount) return CompactTable_rowBottom(layout, above);
  return layout->totalHeight + (int64_t)(above + 1 - layout->rowCount) * layout->defaultRowHeight;
}

// Reads the anchor's list of numbers. The first four place the shape's top left corner as column,
// offset, row, offset; the fifth and seventh are the column and row of its last cell.
void endAnchor(Ssml_Context *c) {
  Ssml_Utils_popElement(&c->stack);
  int32_t *values = nullptr, count = 0;
  int err = c->text.text != nullptr ? Vml_parseNumbersList(nullptr, c->text.text, nullptr, &values, &count) : 0;
  Ssml_Utils_freeTempBuffer(&c->text);
  if (err != 0) return Ssml_fail(c, err);
  Vml_Obj *object = c->vml != nullptr ? Vml_StackObj_getLastData(&c->vml->objStack) : nullptr;
  if (count > 0 && object != nullptr) {
    auto *a = (Ssml_VmlAnchor *)Pal_Mem_calloc(1, sizeof(Ssml_VmlAnchor));
    if (a == nullptr) {
      Pal_Mem_free(values);
      return Ssml_fail(c, Error_OutOfMemory);
    }
    a->object = object;
    // For an anchor "1, 15, 0, 2, 3, 31, 4, 1" the left edge is column 1 plus 10240 units (15
    // pixels), and the top is row 0 plus 1365 units. Numbers that are absent count as 0.
    a->leftColumn = clampIndex(values[0], MaxLastColumn);
    a->leftOffset = count > 1 ? pixelsToUnits(values[1]) : 0;
    a->topRow = count > 2 ? clampIndex(values[2], MaxLastRow) : 0;
    a->topOffset = count > 3 ? pixelsToUnits(values[3]) : 0;
    if (c->vmlAnchorsTail != nullptr) c->vmlAnchorsTail->next = a;
    else c->vmlAnchors = a;
    c->vmlAnchorsTail = a;
  }
  // The anchor's last cell is part of the sheet; an anchor of fewer than
  // eight numbers names none.
  if (count >= 8 && values[4] >= 0 && values[6] >= 0)
    Ssml_Worksheet_updateSheetSize(c, clampIndex(values[4], MaxLastColumn) + 1, clampIndex(values[6], MaxLastRow) + 1);
  Pal_Mem_free(values);
}

void XMLCALL vmlStart(void *user, const char *name, const char **attributes) {
  Ssml_Context *c = (Ssml_Context *)user;
  if (c == nullptr || c->stop) return;
  c->depth++;
  // The element's own namespace declarations must be in force before its name is looked up, since
  // its prefix may be declared on the element itself.
  if (!Ssml_Utils_declareXmlns(c, attributes)) return Ssml_fail(c, Error_OutOfMemory);
  OoxmlTagId id = Ooxml_getTagId(name, c->prefixes, c->ooxml->names);
  uint8_t cell = worksheetVml(c) ? noteCellCode(c, name) : 0;
  if ((isAnchor(id) && worksheetVml(c)) || cell != 0) {
    Ssml_Utils_freeTempBuffer(&c->text);
    // These elements are kept from the VML reader. Their code on the stack tells vmlCharacters to
    // buffer the text and vmlEndElement to keep the end from the reader as well.
    Ssml_Utils_pushElement(&c->stack, cell != 0 ? cell : (uint8_t)Ssml_El_Anchor);
    return;
  }
  // The reader handles the element first; the note and visibility steps then work on the object at
  // the top of its stack.
  Ssml_fail(c, Vml_startElement(c->vml, id, name, attributes));
  if (!c->stop && worksheetVml(c) && id == Vml_Tag_ClientData) startNote(c, attributes);
  // A note the sheet shows: its box is drawn, not only its mark.
  if (!c->stop && worksheetVml(c) && isVisibleMark(c, name)) {
    Vml_Obj *object = c->vml != nullptr ? Vml_StackObj_getLastData(&c->vml->objStack) : nullptr;
    if (object != nullptr) object->hidden = 0;
  }
}

// An end is taken here only if its start was, which the code on the stack shows. Everything else
// must reach Vml_endElement, or the reader's starts and ends would no longer match.
void vmlEndElement(Ssml_Context *c, const char *name) {
  OoxmlTagId id = Ooxml_getTagId(name, c->prefixes, c->ooxml->names);
  uint8_t top = Ssml_Utils_peekElement(&c->stack);
  if (isAnchor(id) && worksheetVml(c) && top == Ssml_El_Anchor) return endAnchor(c);
  if ((top == Ssml_El_NoteRow || top == Ssml_El_NoteColumn) && worksheetVml(c) && noteCellCode(c, name) == top)
    return endNoteCell(c, top);
  Ssml_fail(c, Vml_endElement(c->vml));
}

// The element's end read under its own declarations, which then end.
void XMLCALL vmlEnd(void *user, const char *name) {
  Ssml_Context *c = (Ssml_Context *)user;
  if (c == nullptr || c->stop) return;
  vmlEndElement(c, name);
  Ssml_Utils_leaveXmlns(c);
  if (c->depth > 0) c->depth--;
}

void XMLCALL vmlCharacters(void *user, const char *text, int length) {
  Ssml_Context *c = (Ssml_Context *)user;
  if (c == nullptr || c->stop) return;
  if (buffersText(Ssml_Utils_peekElement(&c->stack)))
    Ssml_fail(c, Ssml_Utils_createOrAppendChar(text, length, &c->text));
  else
    Ssml_fail(c, Vml_characterData(c->vml, text, length));
}

// One piece of a note's text in its run's font: line breaks become line
// ends of the note.
int emitPiece(Ssml_Context *c, Edr_Obj group, const uint16_t *text, int32_t length, const CompactTable_Font *font) {
  Edr *doc = c->vml->document;
  uint16_t *units = (uint16_t *)Pal_Mem_malloc((size_t)length * sizeof(uint16_t));
  if (units == nullptr) return Error_OutOfMemory;
  int32_t n = 0;
  for (int32_t i = 0; i < length; i++) {
    uint16_t u = text[i];
    // The return of a CR LF pair is dropped and its line feed is converted, so "a\r\nb" becomes
    // three units with one line end. A lone CR or LF gives one line end each.
    if (u == '\r' && i + 1 < length && text[i + 1] == '\n') continue;
    units[n++] = u == '\r' || u == '\n' ? 11 : u;
  }
  Edr_Obj run = nullptr;
  int err = 0;
  if (font != nullptr) {
    Edr_StyleRule *rule = nullptr;
    err = Edr_Primitive_group(doc, group, Edr_InsertPosition_LastChild, 0, &run);
    if (err == 0) err = Edr_StyleRule_create(&rule);
    if (err == 0) err = SSheet_Style_createFontRule(font, &c->workbook->palette[0][0], rule);
    if (err == 0) {
      err = Edr_Obj_setGroupInlineStyleRule(doc, run, rule);
      // The rule now belongs to the run's group, whether or not the call succeeded; cleared, it is
      // not destroyed again below.
      rule = nullptr;
    }
    Edr_StyleRule_destroy(rule);
  }
  if (err == 0) err = Edr_Primitive_text(doc, run != nullptr ? run : group, Edr_InsertPosition_LastChild, nullptr, units, n);
  if (run != nullptr) Edr_Obj_releaseHandle(doc, run);
  Pal_Mem_free(units);
  return err;
}

// The comment's text, run by run, becomes the note's text (in place of any
// the note's own text box held).
int setNoteText(Ssml_Context *c, Vml_Obj *o, const Ssml_CommentData *d) {
  int32_t length = textLength(d);
  if (length == 0 || c->workbook == nullptr) return 0;
  Edr *doc = c->vml->document;
  Edr_Obj group = nullptr;
  int err = Edr_Primitive_group(doc, nullptr, Edr_InsertPosition_Unattached, 0, &group);
  // The text before the first run (all of it without runs) is in the
  // note's own font.
  for (int32_t i = -1; err == 0 && i < d->runCount; i++) {
    uint32_t from = i < 0 ? 0 : d->runs[i].first;
    // With runs starting at 0 and 4 in 7 units, step -1 covers 0 to 0 and is skipped, step 0
    // covers 0 to 4 and step 1 covers 4 to 7. Without runs, step -1 covers everything.
    uint32_t to = i + 1 < d->runCount ? d->runs[i + 1].first : (uint32_t)length;
    if (to > (uint32_t)length) to = (uint32_t)length;
    if (from >= to) continue;
    err = emitPiece(c, group, d->text + from, (int32_t)(to - from), i < 0 ? nullptr : d->runs[i].font);
  }
  if (err != 0) {
    if (group != nullptr) Edr_Obj_releaseHandle(doc, group);
    return err;
  }
  // The old group's handle is released only now that its replacement is ready; the shape then
  // holds the new one.
  if (o->textGroup != nullptr) Edr_Obj_releaseHandle(doc, o->textGroup);
  o->textGroup = group;
  return 0;
}

} // namespace

void Ssml_Comments_setHandlers(XML_Parser parser) {
  XML_SetElementHandler(parser, commentsStart, commentsEnd);
  XML_SetCharacterDataHandler(parser, commentsCharacters);
}

// Reads one comments part into the context. The index outlives the call, because
// Ssml_Vml_addCommentMarks later looks up the notes' cells in it.
int Ssml_Comments_read(Ssml_Context *c, const uint16_t *partName) {
  if (c == nullptr || partName == nullptr) return Error_MissingArgument;
  if (c->commentIndex == nullptr &&
      (c->commentIndex = (Ssml_CommentIndex *)Pal_Mem_calloc(1, sizeof(Ssml_CommentIndex))) == nullptr)
    return Error_OutOfMemory;
  int err = Ssml_parsePart(c, partName, S_comments, Ssml_Comments_setHandlers);
  Ssml_CommentIndex *index = c->commentIndex;
  // Reached after a failed parse too. Comments have their own copies of the author names, so the
  // list can go; the flags and the open font are reset in case the parse stopped inside an
  // element.
  freeAuthors(index);
  index->current = nullptr;
  index->inAuthor = index->inText = index->inT = index->phonetic = 0;
  Pal_Mem_free(c->runFont);
  c->runFont = nullptr;
  return err;
}

// Frees the table but not the records in it, which belong to the context's comment list. After
// this, findComment finds nothing.
void Ssml_Comments_destroyIndex(Ssml_Context *c) {
  if (c == nullptr || c->commentIndex == nullptr) return;
  freeAuthors(c->commentIndex);
  Pal_Mem_free(c->commentIndex->slots);
  Pal_Mem_free(c->commentIndex);
  c->commentIndex = nullptr;
}

void Ssml_Vml_setHandlers(XML_Parser parser) {
  XML_SetElementHandler(parser, vmlStart, vmlEnd);
  XML_SetCharacterDataHandler(parser, vmlCharacters);
}

// Turns each anchor's cell and offset into a position on the sheet. This needs the final column
// widths and row heights, so it cannot be done while the drawing is parsed. The sums are 64-bit
// and are saturated to 32 bits at the end.
void Ssml_Vml_updateObjPositions(Ssml_VmlAnchor *anchors, const CompactTable_TableSizes *layout) {
  if (anchors == nullptr || layout == nullptr) return;
  for (Ssml_VmlAnchor *a = anchors; a != nullptr; a = a->next)
    Vml_updateObjPosition((Vml_Obj *)a->object,
                          Pal_saturate32Symmetric(a->leftOffset + columnLeft(layout, a->leftColumn)),
                          Pal_saturate32Symmetric(a->topOffset + rowTop(layout, a->topRow)));
}

// Finishes the drawing in three steps: remove hidden shapes, fill the remaining notes with their
// comments' text, then add a mark for each commented cell and move the marks to the front.
int Ssml_Vml_addCommentMarks(Ssml_Context *c, const CompactTable_TableSizes *layout) {
  if (c == nullptr || layout == nullptr) return 0;
  if (c->vml == nullptr && c->comments.head != nullptr) {
    // The marks go into a drawing of their own.
    int err = Vml_Info_create(c->ooxml->context, c->ooxml->document, c->prefixes, &c->vml);
    if (err == 0) err = Vml_startObject(c->vml);
    if (err != 0) return err;
  }
  if (c->vml == nullptr) return 0;
  // The bottom object of the drawing, whose group holds the shapes handled below.
  Vml_Obj *drawing = Vml_StackObj_getLastData(&c->vml->startStack);
  if (drawing == nullptr) return 0;
  // Hidden shapes (notes not shown) are not drawn.
  Vml_Group *shapes = &drawing->group;
  // Shapes that stay are moved down over the removed ones in the same array, keeping their order.
  int32_t kept = 0;
  for (int32_t i = 0; i < shapes->childCount; i++) {
    Vml_Obj *o = shapes->children[i];
    if (o == nullptr || !o->hidden) {
      shapes->children[kept++] = o;
      continue;
    }
    for (Ssml_VmlAnchor *a = c->vmlAnchors; a != nullptr; a = a->next)
      if (a->object == o) a->object = nullptr;
    for (Ssml_VmlNote *n = c->vmlNotes; n != nullptr; n = n->next)
      if (n->object == o) n->object = nullptr;
    Vml_Obj_cleanup(c->vml->document, o);
  }
  shapes->childCount = kept;
  for (Ssml_VmlNote *n = c->vmlNotes; n != nullptr; n = n->next) {
    // A note whose shape is gone, whose cell was not given or whose cell has no comment keeps the
    // text it has.
    const Ssml_CommentData *d = n->object != nullptr ? findComment(c->commentIndex, n->row, n->column) : nullptr;
    int err = d != nullptr ? setNoteText(c, (Vml_Obj *)n->object, d) : 0;
    if (err != 0) return err;
  }
  if (c->comments.head == nullptr) return 0;
  // The left edge of every column the layout knows, and of the one after.
  int32_t known = layout->columnCount > 0 ? layout->columnCount : 0;
  // Computed once for all comments, so each mark finds its column's edges without adding up widths
  // again. The extra entry is the right edge of the last known column.
  int64_t *lefts = (int64_t *)Pal_Mem_malloc(((size_t)known + 1) * sizeof(int64_t));
  if (lefts == nullptr) return Error_OutOfMemory;
  lefts[0] = 0;
  for (int32_t col = 0; col < known; col++) lefts[col + 1] = lefts[col] + layout->columnWidths[col];
  auto edge = [&](int32_t column) {
    return column <= known ? lefts[column] : lefts[known] + (int64_t)(column - known) * layout->defaultColumnWidth;
  };
  const int32_t size = pixelsToUnits(CommentMarkPixels);
  const int32_t shapeCount = shapes->childCount;
  int err = 0;
  for (Ssml_AttachedNode *n = c->comments.head; n != nullptr && err == 0; n = n->next) {
    const Ssml_CommentData *d = (const Ssml_CommentData *)n->data;
    if (d == nullptr || d->row < 0 || d->column < 0) continue;
    // A red triangle in the cell's top right corner.
    int64_t right = edge(d->column + 1), top = rowTop(layout, d->row);
    int64_t width = right - edge(d->column);
    // The mark is never wider than its column: a column 3000 units wide gets a side of 3000
    // instead of 4096. Row height does not limit it.
    int32_t side = width < size ? (int32_t)(width > 0 ? width : 0) : size;
    if (side <= 0) continue; // a hidden column
    Vml_Obj *mark = nullptr;
    err = Vml_Obj_create(Vml_Tag_polyline, &mark);
    if (err == 0 && (mark->points = (int32_t *)Pal_Mem_malloc(8 * sizeof(int32_t))) == nullptr)
      err = Error_OutOfMemory;
    if (err == 0) err = Vml_Group_addChild(&drawing->group, mark);
    if (err != 0) {
      // Adding to the group is the last step that can fail, so on any error here the mark is not
      // yet the group's and has to be cleaned up.
      Vml_Obj_cleanup(c->vml->document, mark);
      break;
    }
    // The corners are (0, 0), (side, 0) and (side, side), then back to the start, relative to the
    // mark's own position. The point count of 8 counts numbers, not pairs.
    const int32_t points[8] = {0, 0, side, 0, side, side, 0, 0};
    memcpy(mark->points, points, sizeof points);
    mark->pointCount = 8;
    mark->position = Edr_StyleV_Absolute;
    // The mark's right edge lies on the cell's right edge, so its left margin is one side less.
    mark->marginLeft = Pal_saturate32Symmetric(right - side);
    mark->marginTop = Pal_saturate32Symmetric(top);
    mark->width = mark->height = side;
    mark->zIndex = 1;
    mark->stroked = 0;
    mark->fillColor[0] = 255, mark->fillColor[1] = 0, mark->fillColor[2] = 0, mark->fillColor[3] = 255;
  }
  Pal_Mem_free(lefts);
  // The marks go under the notes: they come first in the drawing.
  int32_t marks = shapes->childCount - shapeCount;
  if (err == 0 && marks > 0 && shapeCount > 0) {
    // Rearranged through a second array, because the two blocks may overlap in place. Three notes
    // and two marks, n1 n2 n3 m1 m2, become m1 m2 n1 n2 n3.
    Vml_Obj **order = (Vml_Obj **)Pal_Mem_malloc((size_t)shapes->childCount * sizeof(Vml_Obj *));
    if (order == nullptr) return Error_OutOfMemory;
    memcpy(order, shapes->children + shapeCount, (size_t)marks * sizeof(Vml_Obj *));
    memcpy(order + marks, shapes->children, (size_t)shapeCount * sizeof(Vml_Obj *));
    memcpy(shapes->children, order, (size_t)shapes->childCount * sizeof(Vml_Obj *));
    Pal_Mem_free(order);
  }
  return err;
}

// Frees the entries of both lists but not the shapes they refer to. Heads and tails are cleared
// together, since appending goes by the tail and would otherwise write to a freed entry.
void Ssml_Vml_destroyObjList(Ssml_Context *c) {
  if (c == nullptr) return;
  for (Ssml_VmlAnchor *a = c->vmlAnchors; a != nullptr;) {
    Ssml_VmlAnchor *next = a->next;
    Pal_Mem_free(a);
    a = next;
  }
  c->vmlAnchors = c->vmlAnchorsTail = nullptr;
  for (Ssml_VmlNote *n = c->vmlNotes; n != nullptr;) {
    Ssml_VmlNote *next = n->next;
    Pal_Mem_free(n);
    n = next;
  }
  c->vmlNotes = c->vmlNotesTail = nullptr;
}
