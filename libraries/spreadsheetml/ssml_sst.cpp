// The shared-strings part: one entry per si, plain or rich text (runs with
// fonts interned in the workbook's font list), phonetic text left out (its
// settings are kept). The same steps build a cell's inline string.
#include <string.h>

#include "libraries/excel/workbook.h"
#include "libraries/formula/ssheet_style.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/spreadsheetml/ssml_tags.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Expat handlers build an array of strings in the import context, the newest entry being the one
// that text, runs and fonts go to. A stack of element codes decides what counts: text is taken
// only directly inside a string, so a phonetic run's code on top shuts its text out. Text pieces
// gather in a temporary buffer and are joined to the entry at the end of their element. A run
// records where it starts and, once its properties end, which font it uses. At the end of the part
// the array goes to the workbook.
const int32_t FirstAllocationCap = 65536; // entries a uniqueCount may reserve at once
// runCount has to hold this number, and Ssml_Sst_addRichText adds no run beyond it.
const uint16_t MaxRuns = 0xFFFF;

// True only directly within a string: Ssml_El_T or Ssml_El_Phonetic on top makes it false, which
// is how text inside rPh is passed over.
bool inString(Ssml_Context *c) {
  uint8_t t = Ssml_Utils_peekElement(&c->stack);
  return t == Ssml_El_Si || t == Ssml_El_Is;
}

CompactTable_SharedString *lastEntry(Ssml_Context *c) {
  return c->sstCount > 0 ? &c->sst[c->sstCount - 1] : nullptr;
}

// Zeroing the entry leaves no pointer behind that a second call could free again.
void freeEntry(CompactTable_SharedString *e) {
  Pal_Mem_free(e->text);
  Pal_Mem_free(e->runs);
  memset(e, 0, sizeof *e);
}

// Appends a fresh entry, growing the array geometrically.
int addRichTextEntry(Ssml_Context *c) {
  if (c->sstCount == c->sstCapacity) {
    int64_t next = c->sstCapacity == 0 ? 1 : (int64_t)c->sstCapacity * 2;
    // Guards both the 32-bit count and the byte size before the allocation is asked for.
    if (next > 0x7FFFFFFF || (uint64_t)next * sizeof(CompactTable_SharedString) > SIZE_MAX / 2)
      return Error_OutOfMemory;
    CompactTable_SharedString *grown =
        (CompactTable_SharedString *)Pal_Mem_realloc(c->sst, (size_t)next * sizeof(CompactTable_SharedString));
    if (grown == nullptr) return Error_OutOfMemory;
    memset(grown + c->sstCapacity, 0, (size_t)(next - c->sstCapacity) * sizeof(CompactTable_SharedString));
    c->sst = grown;
    c->sstCapacity = (int32_t)next;
  }
  // Cleared although new blocks are zeroed, because Ssml_Sst_initialiseRichText reuses the first
  // slot. The text length and capacity describe the newest entry alone, so they restart with it.
  memset(&c->sst[c->sstCount++], 0, sizeof(CompactTable_SharedString));
  c->sstTextLength = c->sstTextCapacity = 0;
  return 0;
}

// The string's phonetic settings, kept for saving (the phonetic runs are
// not read). Values outside their types are left out.
void phoneticPr(Ssml_Context *c, const char *name, const char **attributes) {
  const char *colon = strrchr(name, ':');
  // This element reaches here as an unknown tag, so it is recognised by its local name whatever
  // the prefix.
  if (strcmp(colon != nullptr ? colon + 1 : name, "phoneticPr") != 0) return;
  CompactTable_SharedString *e = lastEntry(c);
  if (e == nullptr || Ssml_Utils_peekElement(&c->stack) != Ssml_El_Si) return;
  uint32_t v = CompactTable_Phonetic_Given;
  const char *font = Ssml_Utils_attribute(attributes, "fontId");
  // At most five digits are converted, and the range is tested as well because "65536" has five
  // digits yet does not fit the low 16 bits.
  if (font != nullptr && font[0] != 0 && strlen(font) < 6 && strspn(font, "0123456789") == strlen(font) &&
      Pal_strtol(font, nullptr, 10) <= 0xFFFF)
    v |= CompactTable_Phonetic_FontGiven | (uint32_t)Pal_strtol(font, nullptr, 10);
  static const char *const types[] = {"halfwidthKatakana", "fullwidthKatakana", "Hiragana", "noConversion"};
  static const char *const alignments[] = {"noControl", "left", "center", "distributed"};
  const char *type = Ssml_Utils_attribute(attributes, "type"), *alignment = Ssml_Utils_attribute(attributes, "alignment");
  for (uint32_t i = 0; i < 4; i++) {
    // Stored one above the position so that 0 means not given: "fullwidthKatakana" is at position
    // 1 and is stored as 2.
    if (type != nullptr && strcmp(type, types[i]) == 0) v |= (i + 1) << CompactTable_Phonetic_TypeShift;
    if (alignment != nullptr && strcmp(alignment, alignments[i]) == 0) v |= (i + 1) << CompactTable_Phonetic_AlignmentShift;
  }
  e->phonetic = v;
}

void startSst(Ssml_Context *c, const char **attributes) {
  const char *unique = Ssml_Utils_attribute(attributes, "uniqueCount");
  long long n = unique != nullptr ? strtoll(unique, nullptr, 10) : 0;
  if (n <= 0) return;
  // The count is the file's word: reserve at most a bounded first block.
  if (n > FirstAllocationCap) n = FirstAllocationCap;
  // Only capacity is reserved; sstCount still grows one string at a time, so a wrong count does no
  // more than waste or save a reallocation.
  if (c->sstCapacity >= n) return;
  CompactTable_SharedString *grown =
      (CompactTable_SharedString *)Pal_Mem_realloc(c->sst, (size_t)n * sizeof(CompactTable_SharedString));
  if (grown == nullptr) return Ssml_fail(c, Error_OutOfMemory);
  memset(grown + c->sstCapacity, 0, (size_t)(n - c->sstCapacity) * sizeof(CompactTable_SharedString));
  c->sst = grown;
  c->sstCapacity = (int32_t)n;
}

void endSst(Ssml_Context *c) {
  if (c->sstCount < c->sstCapacity && c->sstCount > 0) {
    CompactTable_SharedString *shrunk =
        (CompactTable_SharedString *)Pal_Mem_realloc(c->sst, (size_t)c->sstCount * sizeof(CompactTable_SharedString));
    // If shrinking fails the larger block is still valid and is handed over as it is.
    if (shrunk != nullptr) c->sst = shrunk, c->sstCapacity = c->sstCount;
  }
  if (c->sstCount == 0) {
    Pal_Mem_free(c->sst);
    c->sst = nullptr;
  }
  CompactTable_Workbook_setSst(c->workbook, c->sst, c->sstCount);
  // Forgotten once handed over, so that Ssml_Sst_destroy does not free the strings the workbook
  // now has.
  c->sst = nullptr;
  c->sstCount = c->sstCapacity = 0;
}

void XMLCALL startElement(void *user, const char *name, const char **attributes) {
  Ssml_Context *c = (Ssml_Context *)user;
  switch (Ssml_Utils_getStartTagId(c, name, attributes)) {
  case S_sst: startSst(c, attributes); break;
  case S_si: {
    // A shutdown request is looked at once per string, which lets a long table be abandoned part
    // way.
    int err = Pal_Thread_testShutdown(c->ooxml->context);
    if (err == 0) err = addRichTextEntry(c);
    // Nothing is pushed after a failure, so the stack does not claim a string that has no entry.
    if (err != 0) return Ssml_fail(c, err);
    Ssml_Utils_pushElement(&c->stack, Ssml_El_Si);
    break;
  }
  case S_t: Ssml_Sst_addText(c); break;
  case S_r: Ssml_Sst_addRichText(c); break;
  case S_rPr: Ssml_Sst_setRichTextProp(c); break;
  case S_b: Ssml_Sst_setFontFace(c, attributes); break;
  case S_i: Ssml_Sst_setFontItalic(c, attributes); break;
  case S_u: Ssml_Sst_setFontUnderline(c, attributes); break;
  case S_strike: Ssml_Sst_setFontStrike(c, attributes); break;
  case S_outline: Ssml_Sst_setFontOutline(c, attributes); break;
  case S_shadow: Ssml_Sst_setFontShadow(c, attributes); break;
  case S_sz: Ssml_Sst_setFontSize(c, attributes); break;
  case S_rFont: Ssml_Sst_setFontName(c, attributes); break;
  case S_color: Ssml_Sst_setFontColour(c, attributes); break;
  case S_vertAlign: Ssml_Sst_setFontSupSub(c, attributes); break;
  // With this code on top Ssml_Sst_addText refuses the t elements inside, and the end of rPh takes
  // it off again.
  case S_rPh: Ssml_Utils_pushElement(&c->stack, Ssml_El_Phonetic); break;
  case Ooxml_TagId_Unknown: phoneticPr(c, name, attributes); break;
  default: break;
  }
}

void XMLCALL endElement(void *user, const char *name) {
  Ssml_Context *c = (Ssml_Context *)user;
  switch (Ssml_Utils_getEndTagId(c, name)) {
  case S_t: Ssml_Sst_endText(c); break;
  case S_rPr: Ssml_Sst_endRichTextProp(c); break;
  case S_r: Ssml_Sst_endRichText(c); break;
  case S_si:
    Ssml_Sst_fitText(c);
    Ssml_Utils_popElement(&c->stack);
    break;
  case S_rPh: Ssml_Utils_popElement(&c->stack); break;
  case S_sst: endSst(c); break;
  default: break;
  }
}

void XMLCALL characters(void *user, const char *text, int length) {
  Ssml_Context *c = (Ssml_Context *)user;
  if (c->stop || Ssml_Utils_peekElement(&c->stack) != Ssml_El_T) return;
  // Expat may split one text over several calls, so the bytes are collected and converted only at
  // the end element. Converting piece by piece could cut a multi-byte character.
  Ssml_fail(c, Ssml_Utils_createOrAppendChar(text, length, &c->text));
}

void runFontProperty(Ssml_Context *c, const char **attributes, int type) {
  if (c == nullptr || c->runFont == nullptr) return;
  // The font is passed by the address of its pointer because storing a name may move the block.
  // Outside rPr runFont is null and the property is ignored.
  Ssml_fail(c, Ssml_Stylesheet_setFontProperty(c, attributes, &c->runFont, type));
}

} // namespace

void Ssml_Sst_setHandlers(XML_Parser parser) {
  XML_SetElementHandler(parser, startElement, endElement);
  XML_SetCharacterDataHandler(parser, characters);
}

int Ssml_Sst_initialiseRichText(Ssml_Context *c) {
  if (c == nullptr) return Error_MissingArgument;
  // Earlier entries are forgotten, not freed, so their text and runs must have been taken over
  // before an inline string is started.
  c->sstCount = 0;
  return addRichTextEntry(c);
}

void Ssml_Sst_addText(Ssml_Context *c) {
  if (c == nullptr || c->stop || !inString(c)) return;
  Ssml_Utils_freeTempBuffer(&c->text);
  Ssml_Utils_pushElement(&c->stack, Ssml_El_T);
}

void Ssml_Sst_endText(Ssml_Context *c) {
  if (c == nullptr || c->stop || Ssml_Utils_peekElement(&c->stack) != Ssml_El_T) return;
  // Popped before the empty test, so that an empty t still leaves the stack as it found it.
  Ssml_Utils_popElement(&c->stack);
  CompactTable_SharedString *e = lastEntry(c);
  if (c->text.text == nullptr || c->text.length == 0 || e == nullptr) {
    Ssml_Utils_freeTempBuffer(&c->text);
    return;
  }
  uint16_t *add = nullptr;
  int err = Ssml_Utils_toUnicode(c->text.text, c->text.length, &add);
  Ssml_Utils_freeTempBuffer(&c->text);
  if (err != 0) return Ssml_fail(c, err);
  // The first text is adopted without copying, with a capacity of just its length and terminator.
  size_t n = ustrlen(add);
  // A string's first text (most strings have one) is its text.
  if (e->text == nullptr) {
    e->text = add;
    c->sstTextLength = n;
    c->sstTextCapacity = n + 1;
    return;
  }
  // The texts of further runs join it in a block grown geometrically, so
  // that a string of many runs costs its length, not its runs times it.
  size_t had = c->sstTextLength, need = had + n + 1;
  if (need > c->sstTextCapacity) {
    // With 5 units held in a block of 6, a text of 3 needs 9; twice 6 is more, so the block
    // becomes 12 and the length 8. One longer than twice the block gets what it needs.
    size_t capacity = need > c->sstTextCapacity * 2 ? need : c->sstTextCapacity * 2;
    uint16_t *joined = capacity <= SIZE_MAX / sizeof(uint16_t)
                           ? (uint16_t *)Pal_Mem_realloc(e->text, capacity * sizeof(uint16_t))
                           : nullptr;
    // The entry keeps its old text, as a failed realloc leaves that block alone; the new piece is
    // freed here.
    if (joined == nullptr) {
      Pal_Mem_free(add);
      return Ssml_fail(c, Error_OutOfMemory);
    }
    e->text = joined;
    c->sstTextCapacity = capacity;
  }
  // The copy includes the terminator, so the joined text stays terminated.
  memcpy(e->text + had, add, (n + 1) * sizeof(uint16_t));
  c->sstTextLength = had + n;
  Pal_Mem_free(add);
}

void Ssml_Sst_fitText(Ssml_Context *c) {
  CompactTable_SharedString *e = c != nullptr ? lastEntry(c) : nullptr;
  if (e == nullptr || e->text == nullptr || c->sstTextCapacity <= c->sstTextLength + 1) return;
  auto *fit = (uint16_t *)Pal_Mem_realloc(e->text, (c->sstTextLength + 1) * sizeof(uint16_t));
  if (fit == nullptr) return; // benign: the text keeps its larger block
  e->text = fit;
  c->sstTextCapacity = c->sstTextLength + 1;
}

void Ssml_Sst_addRichText(Ssml_Context *c) {
  if (c == nullptr || c->stop || !inString(c)) return;
  CompactTable_SharedString *e = lastEntry(c);
  if (e == nullptr) return;
  // Runs past the last one a string can count join the last run.
  if (e->runCount == MaxRuns) return;
  // The array grows in powers of two: a count that is one is full.
  uint32_t count = e->runCount;
  CompactTable_Run *runs = e->runs;
  // Counts 0, 1, 2 and 4 pass this test and give blocks of 1, 2, 4 and 8; at 3 the block of 4 has
  // room.
  if ((count & (count - 1)) == 0) {
    size_t capacity = count == 0 ? 1 : (size_t)count * 2;
    runs = (CompactTable_Run *)Pal_Mem_realloc(e->runs, capacity * sizeof *runs);
    if (runs == nullptr) return Ssml_fail(c, Error_OutOfMemory);
  }
  // A run starts where the text so far ends: after "Hello " the next run's first is 6. Its font
  // stays 0, meaning none of its own, until rPr ends.
  size_t length = e->text != nullptr ? c->sstTextLength : 0;
  runs[e->runCount].first = (uint32_t)length;
  runs[e->runCount].font = 0;
  e->runs = runs;
  e->runCount++;
}

void Ssml_Sst_endRichText(Ssml_Context *) {
  // A run's extent is kept by where it starts: the next run's start (or
  // the end of the text) closes it.
}

void Ssml_Sst_setRichTextProp(Ssml_Context *c) {
  if (c == nullptr || c->stop || !inString(c)) return;
  // Replaces a font whose rPr did not end.
  Pal_Mem_free(c->runFont);
  c->runFont = Ssml_Font_create();
  if (c->runFont == nullptr) return Ssml_fail(c, Error_OutOfMemory);
  const uint8_t *black = SSheet_Palette_getDefaultColour(0);
  if (black != nullptr) memcpy(c->runFont->colour, black, 4);
}

void Ssml_Sst_endRichTextProp(Ssml_Context *c) {
  if (c == nullptr || c->stop || !inString(c) || c->runFont == nullptr) return;
  Ssml_Font *font = c->runFont;
  // Detached first because Ssml_Stylesheet_getFontIndex takes the font over on success and failure
  // alike; keeping the pointer would free it twice.
  c->runFont = nullptr;
  CompactTable_SharedString *e = lastEntry(c);
  if (e == nullptr || e->runCount == 0) {
    Pal_Mem_free(font);
    return;
  }
  int32_t index = 0;
  int err = Ssml_Stylesheet_getFontIndex(c, font, &index);
  if (err != 0) return Ssml_fail(c, err);
  // One above the list index, since 0 already stands for a run without a font.
  e->runs[e->runCount - 1].font = (uint32_t)index + 1;
}

// The numbers in these calls are the property types switched on by the stylesheet code, where 7
// (name) and 8 (colour) are handled in Ssml_Stylesheet_setFontProperty and the others in
// Ssml_Stylesheet_setFontGrbit. Type 0 sets the weight.
void Ssml_Sst_setFontFace(Ssml_Context *c, const char **a) { runFontProperty(c, a, 0); }
void Ssml_Sst_setFontUnderline(Ssml_Context *c, const char **a) { runFontProperty(c, a, 1); }
void Ssml_Sst_setFontItalic(Ssml_Context *c, const char **a) { runFontProperty(c, a, 2); }
void Ssml_Sst_setFontStrike(Ssml_Context *c, const char **a) { runFontProperty(c, a, 3); }
void Ssml_Sst_setFontOutline(Ssml_Context *c, const char **a) { runFontProperty(c, a, 4); }
void Ssml_Sst_setFontShadow(Ssml_Context *c, const char **a) { runFontProperty(c, a, 5); }
void Ssml_Sst_setFontSize(Ssml_Context *c, const char **a) { runFontProperty(c, a, 6); }
void Ssml_Sst_setFontName(Ssml_Context *c, const char **a) { runFontProperty(c, a, 7); }
void Ssml_Sst_setFontColour(Ssml_Context *c, const char **a) { runFontProperty(c, a, 8); }
void Ssml_Sst_setFontSupSub(Ssml_Context *c, const char **a) { runFontProperty(c, a, 9); }

void Ssml_Sst_destroy(Ssml_Context *c) {
  if (c == nullptr) return;
  // Finds nothing to free after a completed table, which has been handed to the workbook;
  // otherwise it releases the strings read so far.
  for (int32_t i = 0; i < c->sstCount; i++) freeEntry(&c->sst[i]);
  Pal_Mem_free(c->sst);
  c->sst = nullptr;
  c->sstCount = c->sstCapacity = 0;
  Pal_Mem_free(c->runFont);
  c->runFont = nullptr;
}
