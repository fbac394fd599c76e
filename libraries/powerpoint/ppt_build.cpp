// The document model of a presentation: dictionary and base styles, master
// style rules, master pages, slide sections, shapes and their texts.
#include <stdio.h>
#include <string.h>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/drawing/edr_transition.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/fonts/font.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher/escher_direct.h"
#include "libraries/powerpoint/ppt_privdata.h"
#include "libraries/powerpoint/ppt_reader.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/streams/ole/ole.h"

namespace {

// The enum below numbers these names from 1 in this order, and the numbers serve directly as
// dictionary ids for group types, styles and selectors. A name may therefore only be added at the
// end, together with its enum value.
const char PptSeedNames[] = "Block\0Drawing\0MasterBackground\0MasterObjects\0MasterScheme\0Slide\0";
enum { Ppt_Block = 1, Ppt_Drawing = 2, Ppt_MasterBackground = 3, Ppt_MasterObjects = 4, Ppt_MasterScheme = 5,
       Ppt_Slide = 6 };

// The index is the text type number as the file stores it. textTypeIds, the style sheet's entries
// and PptEditsPermitted use the same index, so the order must not change.
const char *const PptTextTypeNames[PPT_TextTypes] = {"TxTitle",      "TxBody",        "TxNotes",
                                                     "TxNotUsed",    "TxOther",       "TxCenterBody",
                                                     "TxCenterTitle", "TxHalfBody",   "TxQuarterBody"};
// Edit masks, one for each name above: a title (index 0) has 1, a body (index 1) has 3, notes
// (index 2) have 0.
const uint32_t PptEditsPermitted[PPT_TextTypes] = {1, 3, 0, 0, 1, 3, 1, 3, 3};
const char *const PptLevelNames[PPT_Levels] = {"TxLevel-1", "TxLevel-2", "TxLevel-3", "TxLevel-4", "TxLevel-5"};

// Master units (576 per inch) to 16.16 inches.
int32_t masterToLength(int64_t v) { return (int32_t)((v * 65536 + 288) / 576); }

// These put file numbers together byte by byte, low byte first, so neither the host's byte order
// nor the alignment of p matters: the bytes 34 12 give 0x1234.
uint16_t pptLe16(const unsigned char *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t pptLe32(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Destroys the property whether or not the rule took it. Callers hand over what they put in p and
// may only fill p anew afterwards, as anchorCb does.
int addProp(Edr_StyleRule *rule, Edr_Style_Property *p) {
  int err = Edr_StyleRule_addProperty(rule, p);
  Edr_Style_destroyProperty(p);
  return err;
}

int addKeywordProp(Edr_StyleRule *rule, int32_t type, uint16_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyType(&p, type, value);
  return addProp(rule, &p);
}

int addLengthProp(Edr_StyleRule *rule, int32_t type, int32_t length) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLength(&p, type, length);
  return addProp(rule, &p);
}

// text needs no terminator: length units are copied and a zero is put after them. The copy goes
// into the property and is released through it by addProp, so there is no free here.
int addStringProp(Edr_StyleRule *rule, int32_t type, const uint16_t *text, int32_t length) {
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc(((size_t)length + 1) * sizeof(uint16_t));
  if (copy == nullptr) return Error_OutOfMemory;
  memcpy(copy, text, (size_t)length * sizeof(uint16_t));
  copy[length] = 0;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyString(&p, type, copy, length);
  return addProp(rule, &p);
}

// A line-height value: negative file values are absolute master units,
// others percentages.
int addLineHeightProp(Edr_StyleRule *rule, int32_t type, int16_t v) {
  Edr_Style_LineHeight *lh = nullptr;
  // The sign picks the kind. A value of 90 becomes a relative height of 90 << 16, which is 90
  // percent in 16.16; a negative value is converted to inches and its sign turned round.
  int err = v < 0 ? Edr_Style_LineHeight_create(&lh, Edr_Style_LineHeight_Absolute, -masterToLength(v), 100 << 16)
                  : Edr_Style_LineHeight_create(&lh, Edr_Style_LineHeight_Relative, (int32_t)v << 16, 100 << 16);
  if (err != 0) return err;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLineHeight(&p, type, lh);
  return addProp(rule, &p);
}

// Stops at max even without a terminator, so a name that fills its whole field is still measured
// within bounds.
size_t textLength16(const uint16_t *t, size_t max) {
  size_t n = 0;
  while (n < max && t[n] != 0) n++;
  return n;
}

// The face name of a font entity, when there is one.
const PPT_FontEntity *fontOf(const PPT_ReaderContext *rc, uint32_t index) {
  // An index past the table and an entity with an empty name both answer null. Callers then leave
  // the font property out and carry on, so a bad font reference does not fail the text.
  if (index >= rc->fontCount || rc->fonts[index].name[0] == 0) return nullptr;
  return &rc->fonts[index];
}

int addFontProp(Edr_StyleRule *rule, const PPT_FontEntity *font) {
  return addStringProp(rule, Edr_StyleP_FontFamily, font->name, (int32_t)textLength16(font->name, 32));
}

// Widens name to 16-bit units, cut at 31 characters. A null value is stored as the empty string,
// which is how a header or footer without text comes out.
int setW3C(Edr *doc, Edr_Obj group, const char *name, const uint16_t *value) {
  uint16_t wide[32];
  size_t i = 0;
  for (; name[i] != 0 && i < 31; i++) wide[i] = (unsigned char)name[i];
  wide[i] = 0;
  static const uint16_t empty[1] = {0};
  return Edr_Obj_setW3CPropertyString(doc, group, wide, value != nullptr ? value : empty);
}

// Widens value unit by unit, cut at 63 characters, so it suits plain ASCII constants only.
int setW3CChar(Edr *doc, Edr_Obj group, const char *name, const char *value) {
  uint16_t wide[64];
  size_t i = 0;
  for (; value[i] != 0 && i < 63; i++) wide[i] = (unsigned char)value[i];
  wide[i] = 0;
  return setW3C(doc, group, name, wide);
}

// Adds a group as the last child of parent; type 0 leaves it untyped. If setting the type fails,
// *out already holds a handle, so callers must release it whenever it is not null, after an error
// too.
int newGroup(Edr *doc, Edr_Obj parent, int32_t type, Edr_Obj *out) {
  int err = Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, 0, out);
  if (err == 0 && type != 0) err = Edr_Obj_setGroupType(doc, *out, type);
  return err;
}

int internId(Edr *doc, const char *text, int32_t *id) { return Edr_Dict_addCharString(doc, text, id); }

// Gives a finished sheet to the document, or drops it after an error.
int installSheet(Edr *doc, Edr_StyleSheet *sheet, int err) {
  if (err == 0) return Edr_addStyleSheetOnly(doc, sheet);
  Edr_StyleSheet_destroy(sheet);
  return err;
}

/* ---- records for the drawing reader ---- */

int lend(PPT_ReaderContext *rc, Escher_stream *stream, unsigned char **buffer, uint32_t count, int seekToSkip) {
  // A null buffer asks for the bytes to be passed over, not read. Nothing is lent then, so no
  // doneCb must follow.
  if (buffer == nullptr) {
    if (seekToSkip) return Escher_stream_seek(stream, count, 1);
    return Escher_stream_skip(stream, count);
  }
  *buffer = nullptr;
  // Checked before any allocation, so a damaged length larger than the rest of the stream cannot
  // ask for a huge block.
  if (count > Escher_stream_remaining(stream)) return Ole_Err_SeekBeyondEnd;
  unsigned char *b;
  // The scratch buffer has one borrower at a time. A read made while it is out, or one larger than
  // PPT_ScratchSize, gets a heap block; doneCb tells the two apart by address.
  if (count <= PPT_ScratchSize && !rc->scratchInUse) {
    b = rc->scratch;
    rc->scratchInUse = 1;
  } else {
    // A count of 0 still allocates one byte, so that a null result can only mean that memory ran
    // out.
    b = (unsigned char *)Pal_Mem_malloc(count != 0 ? count : 1);
    if (b == nullptr) return Error_OutOfMemory;
  }
  int err = Escher_stream_read(stream, b, count);
  if (err != 0) {
    // After a failed read the buffer goes back here and *buffer stays null, so callers call doneCb
    // only after success.
    doneCb(rc, b);
    return err;
  }
  *buffer = b;
  return 0;
}

/* ---- text ---- */

struct TextField {
  int32_t position; // -1 for none
  int32_t kind;     // record type of the meta character
};

// A run with no flags covering everything: for texts without runs, and
// where a run list ends before its text.
struct DefaultRuns {
  PPT_ParaRun para;
  PPT_CharRun character;
};

// Zeroing leaves no style flags, level 0, no raw bytes and no next run; only the counts are set.
void initDefaultRuns(DefaultRuns *d, int32_t count) {
  memset(d, 0, sizeof *d);
  d->para.count = count;
  d->character.count = count;
}

int makeSpan(PPT_ReaderContext *rc, const PPT_CharRun *run, Edr_Obj paragraph, uint16_t *chars, int32_t count,
             Edr_Obj *out);

// Gives the paragraph an inline rule with what its run sets itself; the rest comes from the sheet
// rules for its text type and level. Two copies of the style are used: own is what gets written,
// completed is filled up from the sheet entry and serves only to decide about the bullet.
int buildParagraphRule(PPT_ReaderContext *rc, uint32_t textType, const PPT_ParaRun *run, Edr_Obj paragraph) {
  uint32_t level = PPT_styleLevel(run->level);
  const PPT_StyleEntry *entry = &rc->style.styleSheet.entries[textType][level];
  PPT_ParaStyle own = run->style;
  PPT_ParaStyle completed = run->style;
  PPT_completeParaStyle(&completed, &entry->paragraph);
  const uint16_t bulletValues = PPT_Para_BulletFont | PPT_Para_BulletColour | PPT_Para_BulletSize | PPT_Para_BulletChar;
  // PPT_addParaStyle writes no bullet without BulletFlags. A run that changes, say, only the
  // bullet character takes the flags of the completed style, or 0 if there are none, so that its
  // change is not lost.
  if ((own.flags & bulletValues) != 0 && (own.flags & PPT_Para_BulletFlags) == 0) {
    own.bulletFlags = (completed.flags & PPT_Para_BulletFlags) ? completed.bulletFlags : 0;
    own.flags |= PPT_Para_BulletFlags;
  }
  // Bit 1 of bulletFlags says that the bullet is shown. The display value is written for every
  // paragraph, so one that switches its bullet off becomes a plain block even if its level has
  // bullets.
  int hasBullet = (completed.flags & PPT_Para_BulletFlags) && (completed.bulletFlags & 1);
  own.display = hasBullet ? Edr_StyleV_ListItem : Edr_StyleV_Block;
  // The bullet is written as one nested rule under a single property. A paragraph that sets only
  // part of it therefore needs the entry's other bullet values in its own rule as well.
  if ((completed.flags & PPT_Para_BulletFlags) && (completed.flags & bulletValues))
    PPT_completeBulletStyle(&own, &entry->paragraph);
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err == 0) err = PPT_addParaStyle(rc, &own, rule);
  if (err == 0) {
    // The call takes the rule over whatever it answers; clearing the pointer keeps the destroy
    // below from releasing it a second time. The same pattern recurs wherever a rule is attached
    // to a group.
    err = Edr_Obj_setGroupInlineStyleRule(rc->doc, paragraph, rule);
    rule = nullptr;
  }
  Edr_StyleRule_destroy(rule);
  // The run's raw bytes stay with the paragraph as private data, next to the rule made from them.
  if (err == 0) err = attachPrivData(rc->doc, paragraph, run->rawLength, run->raw);
  return err;
}

// The paragraphs and spans of one text into body.
int buildText(PPT_ReaderContext *rc, Edr_Obj body, uint32_t textType, uint16_t *text, int32_t length,
              const PPT_ParaRun *paraRuns, const PPT_CharRun *charRuns, const TextField *field) {
  DefaultRuns defaults;
  // One more than the text, because the last paragraph gets a separator that has no carriage
  // return in the text: a text of 2 units needs runs for 3.
  initDefaultRuns(&defaults, length + 1);
  if (paraRuns == nullptr) {
    paraRuns = &defaults.para;
    if (charRuns == nullptr) charRuns = &defaults.character;
  }
  if (charRuns == nullptr) charRuns = &defaults.character;
  const PPT_ParaRun *para = paraRuns;
  const PPT_CharRun *chars = charRuns;
  // The remaining counts are 64-bit and may fall below zero when a carriage return is charged to a
  // run that is already used up.
  int64_t paraLeft = para->count, charLeft = chars->count;
  // Moves to the next run once the current one is used up. What a carriage
  // return took past the end of a run (an empty paragraph after a run that
  // ended with the previous one) is taken from the next run, so that every
  // later run still starts at its own character.
  auto advanceChars = [&] {
    while (charLeft <= 0) {
      // Past the end of the list the default run takes over and is refilled to INT32_MAX each
      // time, so this loop ends however short or empty the runs are.
      chars = chars->next != nullptr ? chars->next : &defaults.character;
      charLeft = chars == &defaults.character ? INT32_MAX : charLeft + chars->count;
    }
  };
  auto advancePara = [&] {
    // For the text "ab" and a carriage return with a first run of 2, the span leaves 0 and the
    // carriage return leaves -1. A next run of 5 then starts with 4 left, which keeps it in step
    // with the text.
    while (paraLeft <= 0) {
      para = para->next != nullptr ? para->next : &defaults.para;
      paraLeft = para == &defaults.para ? INT32_MAX : paraLeft + para->count;
    }
  };
  int32_t pos = 0;
  int err = 0;
  // Each pass builds one paragraph and eats its carriage return. "a", carriage return, "b" gives
  // two paragraphs; a text that ends in a carriage return gets no empty one after it, and an empty
  // text gets none at all.
  while (err == 0 && pos < length) {
    advancePara();
    Edr_Obj paragraph = nullptr;
    // The level's id becomes the group type; PPT_StyleSheet_flush puts the same id in its
    // selectors, which ties the paragraph to its sheet rule.
    err = newGroup(rc->doc, body, rc->levelIds[PPT_styleLevel(para->level)], &paragraph);
    // The paragraph takes its style from the run in force at its first character. Runs that start
    // further inside it do not change this rule.
    if (err == 0) err = buildParagraphRule(rc, textType, para, paragraph);
    // Spans up to the carriage return, cut where a run ends and around a field.
    while (err == 0 && pos < length && text[pos] != 0x0D) {
      advanceChars();
      // A paragraph run ending inside the paragraph only cuts a span.
      advancePara();
      // The span ends at the nearest of the carriage return, the end of either run and the field.
      // With the return at 10, 4 characters left in the run and a field at 2, the spans are 0-2,
      // 2-3 (the field) and 3-4. Both counts are above zero here, so a span holds at least one
      // character and the loop moves on.
      int32_t end = pos;
      while (end < length && text[end] != 0x0D) end++;
      if (paraLeft < end - pos) end = pos + (int32_t)paraLeft;
      if (charLeft < end - pos) end = pos + (int32_t)charLeft;
      // The field's character gets a span to itself, so that the field's rule covers nothing else.
      int isField = field->position >= 0 && field->position == pos;
      if (isField)
        end = pos + 1;
      else if (field->position > pos && field->position < end)
        end = field->position;
      Edr_Obj span = nullptr;
      err = makeSpan(rc, chars, paragraph, text + pos, end - pos, &span);
      if (err == 0 && isField) {
        Edr_StyleRule *rule = nullptr;
        // A slide number becomes an inserted page number; a date or footer becomes a placeholder.
        // The rule goes in as the attribute rule because makeSpan may already have put the run's
        // character style in the inline rule.
        err = Edr_StyleRule_create(&rule);
        if (err == 0)
          err = field->kind == PPT_RT_SlideNumberMetaCharAtom
                    ? addKeywordProp(rule, Edr_StyleP_KeldaInsertPageNumber, Edr_StyleV_Decimal)
                    : addKeywordProp(rule, Edr_StyleP_Display, Edr_StyleV_DrawingPlaceholder);
        if (err == 0) {
          err = Edr_Obj_setGroupAttrStyleRule(rc->doc, span, rule);
          rule = nullptr;
        }
        Edr_StyleRule_destroy(rule);
      }
      // makeSpan can hand back a span together with an error, so the release depends on the handle
      // and not on err.
      if (span != nullptr) Edr_Obj_releaseHandle(rc->doc, span);
      paraLeft -= end - pos;
      charLeft -= end - pos;
      pos = end;
    }
    if (err == 0) {
      // The separator takes the run of the carriage return it stands for.
      advanceChars();
      // U+2029 closes each paragraph, the last one included, in a span of its own with its own
      // character style.
      uint16_t separator[1] = {0x2029};
      Edr_Obj span = nullptr;
      err = makeSpan(rc, chars, paragraph, separator, 1, &span);
      if (span != nullptr) Edr_Obj_releaseHandle(rc->doc, span);
    }
    // Nothing is charged to the runs at the end of the text, where no carriage return stands.
    if (pos < length) { // the carriage return
      pos++;
      paraLeft--;
      charLeft--;
    }
    if (paragraph != nullptr) Edr_Obj_releaseHandle(rc->doc, paragraph);
  }
  return err;
}

// Makes a group for the run, styles it, turns symbol characters into Unicode and adds the text.
// chars is changed in place. Only a failure to make the group leaves *out null; after any later
// error the caller still gets the span and must release it.
int makeSpan(PPT_ReaderContext *rc, const PPT_CharRun *run, Edr_Obj paragraph, uint16_t *chars, int32_t count,
             Edr_Obj *out) {
  *out = nullptr;
  Edr_Obj span = nullptr;
  int err = Edr_Primitive_group(rc->doc, paragraph, Edr_InsertPosition_LastChild, 0, &span);
  if (err != 0) return err;
  const PPT_CharStyle *style = &run->style;
  // A run without flags gets neither a rule nor private data and takes its look from the sheet
  // alone.
  if (style->flags != 0) {
    Edr_StyleRule *rule = nullptr;
    err = Edr_StyleRule_create(&rule);
    if (err == 0) err = PPT_addCharStyle(rc, style, rule);
    if (err == 0) {
      err = Edr_Obj_setGroupInlineStyleRule(rc->doc, span, rule);
      rule = nullptr;
    }
    Edr_StyleRule_destroy(rule);
    if (err == 0) err = attachPrivData(rc->doc, span, run->rawLength, run->raw);
  }
  // Symbol and Wingdings text in the private-use area shows as what it draws:
  // through the run's font when that is a symbol font, else through its
  // symbol font (the font such characters are drawn in when the run's own
  // font is a text font).
  const PPT_FontEntity *font = (style->flags & PPT_Char_Font) ? fontOf(rc, style->font) : nullptr;
  // 1 stands for Symbol, 2 for Wingdings and 0 for any other font; the number picks the filter
  // below.
  int symbolic = font != nullptr ? filterForSymbolic(font->name) : 0;
  const PPT_FontEntity *symbolFont = (style->flags & PPT_Char_SymbolFont) ? fontOf(rc, style->symbolFont) : nullptr;
  if (symbolic == 0 && symbolFont != nullptr) symbolic = filterForSymbolic(symbolFont->name);
  // The text keeps the characters the file holds, for the saver to write
  // back: a save must not turn them into what they draw.
  uint16_t *source = nullptr;
  for (int32_t i = 0; err == 0 && symbolic != 0 && i < count; i++) {
    // Only U+F000 to U+F0FF are symbol characters. The low byte is the code within the font, so
    // 0xF0B7 is looked up as 0xB7.
    if ((chars[i] & 0xFF00) != 0xF000) continue;
    unsigned char byte = (unsigned char)chars[i];
    uint16_t mapped[2] = {chars[i], 0};
    size_t consumed = 0, produced = 0;
    Uconv_FilterState state = {0, 0};
    int e = (symbolic == 1 ? Uconv_filterSymbolToUnicode : Uconv_filterWingdingsToUnicode)(
        &byte, 1, mapped, sizeof mapped, &consumed, &produced, &state, rc->engine);
    // Only running out of memory ends the span. Any other failure leaves this one character as it
    // is.
    if (e == Error_OutOfMemory) err = e;
    // produced counts bytes, so 2 means exactly one 16-bit unit. A longer result is not used,
    // since the text must keep its length for the run counts and the field position to stay right.
    if (err != 0 || e != 0 || produced != 2 || mapped[0] == chars[i]) continue;
    // The copy is made at the first character that changes, before it is overwritten, so it still
    // holds the whole text as read. Text without such characters costs no allocation.
    if (source == nullptr) {
      source = (uint16_t *)Pal_Mem_malloc((size_t)count * sizeof(uint16_t));
      if (source == nullptr) {
        err = Error_OutOfMemory;
        break;
      }
      memcpy(source, chars, (size_t)count * sizeof(uint16_t));
    }
    chars[i] = mapped[0];
  }
  Edr_Obj text = nullptr;
  if (err == 0 && count > 0)
    err = Edr_Primitive_text(rc->doc, span, Edr_InsertPosition_LastChild, source != nullptr ? &text : nullptr,
                             chars, count);
  // A text handle is asked for only when a source copy exists, so this runs only for text that was
  // really changed.
  if (err == 0 && text != nullptr) err = PPT_attachSourceTextPrivData(rc->doc, text, source, chars, (uint32_t)count);
  if (text != nullptr) Edr_Obj_releaseHandle(rc->doc, text);
  Pal_Mem_free(source);
  *out = span;
  return err;
}

} // namespace

/* ---- dictionary and base styles ---- */

int PPT_Document_initialise(PPT_ReaderContext *rc) {
  // Must run before any text or sheet is built, since it fills textTypeIds and levelIds. The seed
  // names have to be in the dictionary first, to get the ids the enum counts on.
  Ustrdict *dictionary = Ustrdict_create(PptSeedNames);
  if (dictionary == nullptr) return Error_OutOfMemory;
  int err = Edr_setStringDictionary(rc->doc, dictionary);
  if (err != 0) {
    // The document takes the dictionary over only on success, so a failure has to release it here.
    Ustrdict_destroy(dictionary);
    return err;
  }
  for (int i = 0; err == 0 && i < PPT_TextTypes; i++) err = internId(rc->doc, PptTextTypeNames[i], &rc->textTypeIds[i]);
  for (int i = 0; err == 0 && i < PPT_Levels; i++) err = internId(rc->doc, PptLevelNames[i], &rc->levelIds[i]);
  Edr_StyleSheet *sheet = nullptr;
  if (err == 0) err = Edr_StyleSheet_create(rc->engine, 2, &sheet);
  const PPT_DocumentAtom *a = &rc->documentAtom;
  // Makes one base rule each for slide, block and drawing. The slide's rule carries the page size:
  // a width of 5760 master units is 10 inches, stored as 655360.
  for (int32_t type = 1; err == 0 && type <= 3; type++) {
    int32_t selector = type == 1 ? Ppt_Slide : type == 2 ? Ppt_Block : Ppt_Drawing;
    Edr_StyleRule *rule = nullptr;
    err = Edr_StyleRule_create(&rule);
    if (err == 0 && selector == Ppt_Slide) {
      err = addLengthProp(rule, Edr_StyleP_Width, masterToLength(a->slideWidth));
      if (err == 0) err = addLengthProp(rule, Edr_StyleP_Height, masterToLength(a->slideHeight));
      if (err == 0) {
        Edr_Style_Property p;
        Edr_Style_clearProperty(&p);
        Edr_Style_setPropertyNumber(&p, Edr_StyleP_KeldaPageNumberStart, (uint16_t)a->firstSlideNumber);
        err = addProp(rule, &p);
      }
      if (err == 0) err = addKeywordProp(rule, Edr_StyleP_Display, Edr_StyleV_Block);
      if (err == 0) err = addKeywordProp(rule, Edr_StyleP_WhiteSpace, Edr_StyleV_Wrap);
    } else if (err == 0) {
      err = addKeywordProp(rule, Edr_StyleP_Display, selector == Ppt_Block ? Edr_StyleV_Block : Edr_StyleV_Drawing);
    }
    if (err == 0) err = Edr_StyleRule_setTypeSelector(rule, selector);
    if (err == 0) err = Edr_StyleSheet_addRule(sheet, &rule);
    Edr_StyleRule_destroy(rule);
  }
  return installSheet(rc->doc, sheet, err);
}

namespace {
// Only looks names up and adds none. Each id is set to 0 before its lookup; the first error ends
// the loop and leaves the later entries untouched.
int lookUpNames(Edr *doc, const char *const *names, int count, int32_t *ids) {
  if (doc == nullptr || ids == nullptr) return Error_BadArgument;
  for (int i = 0; i < count; i++) {
    ids[i] = 0;
    int err = Edr_Dict_findCharString(doc, names[i], &ids[i]);
    if (err != 0) return err;
  }
  return 0;
}
} // namespace

// The ids come back indexed by text type number, in the order of PptTextTypeNames.
int PPT_getTextTypeRefs(int32_t ids[PPT_TextTypes], Edr *doc) {
  return lookUpNames(doc, PptTextTypeNames, PPT_TextTypes, ids);
}

int PPT_getTextLevelRefs(int32_t ids[PPT_Levels], Edr *doc) {
  return lookUpNames(doc, PptLevelNames, PPT_Levels, ids);
}

// Bit 31 marks a master: 0x80000003 gives "MasterID-3", 256 gives "SlideID-256". The prefix keeps
// a master and a slide with the same number apart in the dictionary.
int PPT_getEdrSlideId(PPT_ReaderContext *rc, uint32_t slideId, int32_t *id) {
  char text[32];
  if (slideId & 0x80000000u)
    snprintf(text, sizeof text, "MasterID-%u", (unsigned)(slideId & 0x7FFFFFFFu));
  else
    snprintf(text, sizeof text, "SlideID-%u", (unsigned)slideId);
  return internId(rc->doc, text, id);
}

// Reads the number back out of the id that PPT_makeSlideGroup gave the section: "SlideID-256"
// gives 256. The prefix is not looked at. Without an id, a dash or digits, or with a number above
// INT32_MAX, the answer is -1.
int32_t PPT_getSlideIdForSection(Edr *doc, Edr_Obj section) {
  char *text = nullptr;
  if (Edr_Obj_getGroupIdStringChar(doc, section, &text) != 0 || text == nullptr) return -1;
  const char *dash = strchr(text, '-');
  int32_t id = -1;
  if (dash != nullptr) {
    int64_t v = 0;
    const char *p = dash + 1;
    // The test on v stops the loop at the first value over INT32_MAX, long before the 64-bit sum
    // could overflow.
    for (; *p >= '0' && *p <= '9' && v <= INT32_MAX; p++) v = v * 10 + (*p - '0');
    if (p != dash + 1 && v <= INT32_MAX) id = (int32_t)v;
  }
  Pal_Mem_free(text);
  return id;
}

// Goes from the dictionary id to its name and from there to the mask. A name that is not a text
// type leaves the mask 0 and is no error; an id without a string is one.
int PPT_getEditsPermitted(uint32_t *mask, int32_t textType, Edr *doc) {
  if (mask == nullptr || doc == nullptr) return Error_BadArgument;
  *mask = 0;
  char *name = nullptr;
  int err = Edr_Dict_getCharString(doc, textType, &name);
  if (err != 0) return err;
  if (name == nullptr) return PPT_Err_NotInDictionary;
  for (int i = 0; i < PPT_TextTypes; i++)
    if (strcmp(name, PptTextTypeNames[i]) == 0) *mask = PptEditsPermitted[i];
  Pal_Mem_free(name);
  return 0;
}

/* ---- styles to rules ---- */

int addColorProperty(PPT_ReaderContext *, Edr_StyleRule *rule, uint32_t colour) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  // A top byte of 0 to 7 names an entry of the colour scheme, so the colour follows the palette
  // set by setColorScheme. Any other top byte means plain RGB with red lowest: 0xFE0000FF gives
  // 255, 0, 0, opaque.
  uint32_t index = colour >> 24;
  if (index < 8) {
    Edr_Style_setPropertyColorIndex(&p, Edr_StyleP_Color, (uint16_t)index, 255);
  } else {
    uint8_t rgba[4] = {(uint8_t)colour, (uint8_t)(colour >> 8), (uint8_t)(colour >> 16), 255};
    Edr_Style_setPropertyColor(&p, Edr_StyleP_Color, rgba);
  }
  return addProp(rule, &p);
}

// Writes only what the flags say is set, which lets it serve both the complete sheet entries and
// the few values a paragraph changes. The first error stops all later steps.
int PPT_addParaStyle(PPT_ReaderContext *rc, const PPT_ParaStyle *s, Edr_StyleRule *rule) {
  if (rc == nullptr || s == nullptr || rule == nullptr) return Error_MissingArgument;
  int err = 0;
  if (s->display != 0) err = addKeywordProp(rule, Edr_StyleP_Display, (uint16_t)s->display);
  if (err == 0 && (s->flags & PPT_Para_Indent)) err = addLengthProp(rule, Edr_StyleP_ListStylePosition, masterToLength(s->indent));
  const uint16_t bulletValues = PPT_Para_BulletFont | PPT_Para_BulletColour | PPT_Para_BulletSize | PPT_Para_BulletChar;
  // A bullet rule needs the flags, the shown bit and at least one value; otherwise no bullet
  // property is written.
  if (err == 0 && (s->flags & PPT_Para_BulletFlags) && (s->bulletFlags & 1) && (s->flags & bulletValues)) {
    Edr_StyleRule *bullet = nullptr;
    err = Edr_StyleRule_create(&bullet);
    if (err == 0 && (s->flags & PPT_Para_BulletChar)) {
      uint16_t c = s->bulletChar;
      err = addStringProp(bullet, Edr_StyleP_Content, &c, 1);
    }
    // Bits 2, 4 and 8 say whether the bullet uses its own font, colour and size. A value whose bit
    // is off is left out even when the style holds one.
    if (err == 0 && (s->bulletFlags & 2) && (s->flags & PPT_Para_BulletFont)) {
      const PPT_FontEntity *font = fontOf(rc, s->bulletFont);
      if (font != nullptr) err = addFontProp(bullet, font);
    }
    if (err == 0 && (s->bulletFlags & 4) && (s->flags & PPT_Para_BulletColour))
      err = addColorProperty(rc, bullet, s->bulletColour);
    if (err == 0 && (s->bulletFlags & 8) && (s->flags & PPT_Para_BulletSize)) {
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      // The size is a percentage in 16.16: 75 becomes 75 << 16.
      Edr_Style_setPropertyRelLen(&p, Edr_StyleP_FontSize, Edr_StyleV__Percent, (int32_t)s->bulletSize << 16);
      err = addProp(bullet, &p);
    }
    // These four are set outright so that bold, italic or underlined text does not pass its look
    // on to the bullet.
    if (err == 0) err = addKeywordProp(bullet, Edr_StyleP_FontWeight, Edr_StyleV_Normal);
    if (err == 0) err = addKeywordProp(bullet, Edr_StyleP_FontStyle, Edr_StyleV_Normal);
    if (err == 0) err = addKeywordProp(bullet, Edr_StyleP_KeldaUnderlineType, Edr_StyleV_None);
    if (err == 0) err = addKeywordProp(bullet, Edr_StyleP_TextDecoration, Edr_StyleV_None);
    if (err == 0) {
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyRule(&p, Edr_StyleP_ListStyleType, bullet);
      // The nested rule now belongs to the property, and addProp destroys that, so the pointer is
      // cleared before the destroy below.
      bullet = nullptr;
      err = addProp(rule, &p);
    }
    Edr_StyleRule_destroy(bullet);
  }
  // Alignment values from 4 up have no entry in the table and are ignored rather than read past
  // its end.
  if (err == 0 && (s->flags & PPT_Para_Alignment) && s->alignment < 4) {
    static const uint16_t align[4] = {Edr_StyleV_Left, Edr_StyleV_Center, Edr_StyleV_Right, Edr_StyleV_Justify};
    err = addKeywordProp(rule, Edr_StyleP_TextAlign, align[s->alignment]);
  }
  if (err == 0 && (s->flags & PPT_Para_LeftMargin) && s->leftMargin != 0)
    err = addLengthProp(rule, Edr_StyleP_MarginLeft, masterToLength(s->leftMargin));
  if (err == 0 && (s->flags & PPT_Para_DefaultTab))
    err = addLengthProp(rule, Edr_StyleP_KeldaTabstopWidth, masterToLength(s->defaultTab));
  if (err == 0 && (s->flags & PPT_Para_SpaceBefore)) err = addLineHeightProp(rule, Edr_StyleP_MarginTop, s->spaceBefore);
  if (err == 0 && (s->flags & PPT_Para_SpaceAfter)) err = addLineHeightProp(rule, Edr_StyleP_MarginBottom, s->spaceAfter);
  if (err == 0 && (s->flags & PPT_Para_LineSpacing))
    err = addLineHeightProp(rule, Edr_StyleP_KeldaLineHeight, s->lineSpacing);
  return err;
}

// The counterpart of PPT_addParaStyle for characters, used for runs as well as for sheet entries.
int PPT_addCharStyle(PPT_ReaderContext *rc, const PPT_CharStyle *s, Edr_StyleRule *rule) {
  if (rc == nullptr || s == nullptr || rule == nullptr) return Error_MissingArgument;
  int err = 0;
  if (s->flags & PPT_Char_Font) {
    const PPT_FontEntity *font = fontOf(rc, s->font);
    if (font != nullptr) err = addFontProp(rule, font);
  }
  if (err == 0 && (s->flags & PPT_Char_Colour)) err = addColorProperty(rc, rule, s->colour);
  // Only the sign of the position counts: above zero is superscript, below is subscript. The
  // distance is not kept.
  if (err == 0 && (s->flags & PPT_Char_Position))
    err = addKeywordProp(rule, Edr_StyleP_VerticalAlign,
                         s->position == 0 ? Edr_StyleV_Baseline : s->position > 0 ? Edr_StyleV_Super : Edr_StyleV_Sub);
  // Points to 16.16 inches: 18 points give (18 << 16) / 72 = 16384, a quarter of an inch. The
  // shift is done in 64 bits so that large sizes do not overflow.
  if (err == 0 && (s->flags & PPT_Char_Size))
    err = addLengthProp(rule, Edr_StyleP_FontSize, (int32_t)(((int64_t)s->size << 16) / 72));
  // Bits 1 and 2 are bold and italic. Both are written in either state, so a run can switch off
  // what its sheet entry switches on.
  if (err == 0 && (s->flags & PPT_Char_FontStyle)) {
    err = addKeywordProp(rule, Edr_StyleP_FontWeight, (s->fontStyle & 1) ? Edr_StyleV_Bold : Edr_StyleV_Normal);
    if (err == 0)
      err = addKeywordProp(rule, Edr_StyleP_FontStyle, (s->fontStyle & 2) ? Edr_StyleV_Italic : Edr_StyleV_Normal);
    if (err == 0 && (s->fontStyle & 4))
      err = addKeywordProp(rule, Edr_StyleP_KeldaUnderlineType, Edr_StyleV_Underline);
    if (err == 0 && (s->fontStyle & 16)) {
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      // Half-transparent black; the fourth byte is the opacity.
      const uint8_t shadow[4] = {0, 0, 0, 128};
      Edr_Style_setPropertyColor(&p, Edr_StyleP_TextShadow, shadow);
      err = addProp(rule, &p);
    }
  }
  return err;
}

// Writes one rule for every pair of text type and level, each selected by both ids. With a master
// id the rule also asks for that master; with 0 it is not tied to one. The ids must have been
// interned by PPT_Document_initialise.
int PPT_StyleSheet_flush(PPT_ReaderContext *rc, int32_t masterId) {
  Edr_StyleSheet *sheet = nullptr;
  int err = Edr_StyleSheet_create(rc->engine, 2, &sheet);
  for (int type = 0; err == 0 && type < PPT_TextTypes; type++) {
    for (int level = 0; err == 0 && level < PPT_Levels; level++) {
      const PPT_StyleEntry *e = &rc->style.styleSheet.entries[type][level];
      Edr_StyleRule *rule = nullptr;
      err = Edr_StyleRule_create(&rule);
      if (err == 0 && masterId != 0) err = Edr_StyleRule_addSelector(rule, masterId, 0, 1);
      if (err == 0) err = Edr_StyleRule_addSelector(rule, rc->textTypeIds[type], 0, 1);
      if (err == 0) err = Edr_StyleRule_addSelector(rule, rc->levelIds[level], 0, 1);
      if (err == 0) err = PPT_addParaStyle(rc, &e->paragraph, rule);
      if (err == 0) err = PPT_addCharStyle(rc, &e->character, rule);
      if (err == 0) err = Edr_StyleSheet_addRule(sheet, &rule);
      Edr_StyleRule_destroy(rule);
    }
  }
  return installSheet(rc->doc, sheet, err);
}

int filterForSymbolic(const uint16_t *name) {
  if (name == nullptr) return 0;
  // The font library is asked first, its families 2 and 4 becoming 1 and 2. Only if it knows
  // neither is the name itself compared.
  const uint32_t family = Font_symbolFamilyOfWide(name);
  if (family == 2 || family == 4) return family == 2 ? 1 : 2;
  static const char *const names[2] = {"symbol", "wingdings"};
  for (int k = 0; k < 2; k++) {
    const char *n = names[k];
    size_t i = 0;
    for (; n[i] != 0; i++) {
      uint16_t c = name[i];
      if (c >= 'A' && c <= 'Z') c = (uint16_t)(c + 32);
      // A name that ends early differs here at its terminator, so the loop never reads past its
      // end.
      if (c != (unsigned char)n[i]) break;
    }
    // The whole name has to match, apart from ASCII case: "SYMBOL" gives 1, while "Wingdings 2"
    // fails this comparison because more characters follow.
    if (n[i] == 0 && name[i] == 0) return k + 1;
  }
  return 0;
}

// makeSpan for callers that do not need the span. Symbol characters in chars are replaced in place
// here too.
int PPT_create_text(PPT_ReaderContext *rc, const PPT_CharRun *run, Edr_Obj paragraph, uint16_t *chars, int32_t count) {
  Edr_Obj span = nullptr;
  int err = makeSpan(rc, run, paragraph, chars, count, &span);
  if (span != nullptr) Edr_Obj_releaseHandle(rc->doc, span);
  return err;
}

// Turns eight 4-byte entries into a palette and sets it as the group's inline rule. Entry 1 takes
// red, green and blue from bytes 4 to 6; the fourth byte of an entry is skipped and each colour is
// opaque. The last parameter is not used.
int setColorScheme(Edr *doc, Edr_Obj group, const unsigned char colours[32], Edr_Style_Property *) {
  Edr_Style_Palette *palette = nullptr;
  int err = Edr_Style_Palette_create(&palette, 8);
  if (err != 0) return err;
  for (int i = 0; i < 8; i++) {
    Edr_Style_Color c = {colours[i * 4], colours[i * 4 + 1], colours[i * 4 + 2], 255};
    Edr_Style_Palette_fill(palette, i, &c);
  }
  Edr_StyleRule *rule = nullptr;
  err = Edr_StyleRule_create(&rule);
  if (err != 0) {
    // The palette belongs to nobody else yet, so it is released here. Once it is in the property,
    // addProp takes care of it.
    Edr_Style_Palette_destroy(palette);
    return err;
  }
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyPalette(&p, palette);
  err = addProp(rule, &p);
  if (err == 0) {
    err = Edr_Obj_setGroupInlineStyleRule(doc, group, rule);
    rule = nullptr;
  }
  Edr_StyleRule_destroy(rule);
  return err;
}

/* ---- the drawing reader's callbacks ---- */

int readCb(void *user, unsigned char **buffer, uint32_t count) {
  PPT_ReaderContext *rc = (PPT_ReaderContext *)user;
  // Reads from wherever the document stream stands; readDrawingAt sets that position for slide and
  // master drawings.
  return lend(rc, rc->style.stream, buffer, count, 0);
}

// Pictures have a stream of their own, so fetching one in the middle of a drawing does not move
// the document stream.
int pictureReadCb(void *user, unsigned char **buffer, uint32_t count) {
  PPT_ReaderContext *rc = (PPT_ReaderContext *)user;
  return lend(rc, &rc->pictures, buffer, count, 1);
}

// Ends a loan from lend. Each buffer must come back exactly once: a kept scratch buffer sends all
// later reads to the heap, and a heap block returned twice is freed twice.
void doneCb(void *user, unsigned char *buffer) {
  PPT_ReaderContext *rc = (PPT_ReaderContext *)user;
  if (buffer == rc->scratch)
    rc->scratchInUse = 0;
  else
    Pal_Mem_free(buffer);
}

int pictureSeekCb(void *user, uint32_t offset) {
  PPT_ReaderContext *rc = (PPT_ReaderContext *)user;
  return Escher_stream_seek(&rc->pictures, offset, 0);
}

int anchorCb(void *user, uint32_t length, Edr_StyleRule *rule) {
  PPT_ReaderContext *rc = (PPT_ReaderContext *)user;
  unsigned char *b = nullptr;
  int err = readCb(rc, &b, length);
  if (err != 0) return err;
  int32_t top, left, right, bottom;
  // The short form holds four signed 16-bit values in the order top, left, right, bottom, so left
  // is not the first.
  if (length == 8) {
    top = (int16_t)pptLe16(b);
    left = (int16_t)pptLe16(b + 2);
    right = (int16_t)pptLe16(b + 4);
    bottom = (int16_t)pptLe16(b + 6);
  } else if (length == 16) { // the wide form of the same rectangle
    top = (int32_t)pptLe32(b);
    left = (int32_t)pptLe32(b + 4);
    right = (int32_t)pptLe32(b + 8);
    bottom = (int32_t)pptLe32(b + 12);
  } else {
    // The buffer has to go back on this path as well, or the scratch buffer would stay taken for
    // the rest of the reading.
    doneCb(rc, b);
    return PPT_Err_Damaged;
  }
  doneCb(rc, b);
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyPosition(&p, Edr_StyleP_Drawing_ClientAnchorPos, Edr_StyleV__PositionedOrigins,
                                masterToLength(left), masterToLength(top));
  err = addProp(rule, &p);
  if (err == 0) {
    // Stored as a size, not as the far corner: left 288 and right 1440 give 1152 units, 2 inches.
    // The subtraction is done in 64 bits because the wide form can hold values whose difference
    // does not fit in 32.
    Edr_Style_setPropertyPosition(&p, Edr_StyleP_Drawing_ClientAnchorSize, Edr_StyleV__PositionedOrigins,
                                  masterToLength((int64_t)right - left), masterToLength((int64_t)bottom - top));
    err = addProp(rule, &p);
  }
  return err;
}

int dataCb(void *user, uint32_t length, Edr_Obj shape) {
  PPT_ReaderContext *rc = (PPT_ReaderContext *)user;
  unsigned char *b = nullptr;
  int err = readCb(rc, &b, length);
  if (err != 0) return err;
  // at never passes length, since each record is checked against what remains before it is stepped
  // over. The unsigned subtraction therefore cannot wrap.
  for (uint32_t at = 0; err == 0 && length - at >= 8;) {
    Escher_RecordHeader h;
    Escher_translateRecordHeader(b + at, &h);
    // A record that claims more than is left ends the walk without an error, and the shape keeps
    // what was found so far. textCb treats the same case as damage.
    if (h.length > length - at - 8) break;
    // The placeholder's kind is the fifth byte of the record's body; its name is stored on the
    // shape.
    if (h.type == PPT_RT_PlaceholderAtom && h.length == 8)
      err = setW3CChar(rc->doc, shape, "PlaceholderID", PPT_placeholderIDName(b[at + 8 + 4]));
    at += 8 + h.length;
  }
  doneCb(rc, b);
  return err;
}

// Builds the text of one shape. The text either belongs to the slide, and the first record gives
// its slot number, or it stands here as a row of records. Both ways end in the same buildText
// call; only who owns the text and the runs differs.
int textCb(void *user, uint32_t length, Edr_Obj shape) {
  PPT_ReaderContext *rc = (PPT_ReaderContext *)user;
  unsigned char *b = nullptr;
  int err = readCb(rc, &b, length);
  if (err != 0) return err;
  Edr_Obj body = nullptr;
  err = newGroup(rc->doc, shape, 0, &body);
  uint32_t textType = PPT_TxOther;
  uint16_t *text = nullptr;
  int32_t textLength = 0;
  PPT_ParaRun *paraRuns = nullptr;
  PPT_CharRun *charRuns = nullptr;
  // Cleared when the text and runs are borrowed from a slide slot, which goes on owning them; the
  // clean-up at the end frees only what was made here.
  int owned = 1;
  TextField field = {-1, 0};
  if (err == 0 && length < 8) err = PPT_Err_Damaged;
  Escher_RecordHeader h;
  if (err == 0) Escher_translateRecordHeader(b, &h);
  if (err == 0 && h.type == PPT_RT_OutlineTextRefAtom) {
    // A record too short for an index gets 0xFFFFFFFF, which fails the bounds test below and so
    // gives the shape no text.
    uint32_t index = h.length >= 4 && length >= 12 ? pptLe32(b + 8) : 0xFFFFFFFFu;
    // An index without a text slot gives the shape no text.
    if (index < rc->slide.textCount && index < PPT_SlideTexts) {
      PPT_TextSlot *slot = &rc->slide.texts[index];
      textType = slot->textType < PPT_TextTypes ? slot->textType : (uint32_t)PPT_TxOther;
      text = slot->text;
      textLength = (int32_t)slot->length;
      paraRuns = slot->paraRuns;
      charRuns = slot->charRuns;
      owned = 0;
      char id[24];
      // Names the body after its slot, "Ph0" for the first, so the shape's text can be matched to
      // that slot again.
      snprintf(id, sizeof id, "Ph%u", (unsigned)index);
      int32_t key = 0;
      err = internId(rc->doc, id, &key);
      if (err == 0) err = Edr_Obj_setGroupId(rc->doc, body, key);
    }
  } else if (err == 0) {
    // The order of the records matters: style runs are read only once the text and its length are
    // known, and a ruler is applied only to runs already read.
    for (uint32_t at = 0; err == 0 && length - at >= 8;) {
      Escher_translateRecordHeader(b + at, &h);
      if (h.length > length - at - 8) {
        err = PPT_Err_Damaged;
        break;
      }
      const unsigned char *p = b + at + 8;
      switch (h.type) {
      case PPT_RT_TextHeaderAtom:
        // An unknown type becomes PPT_TxOther, because the value indexes textTypeIds and the
        // sheet's entries.
        if (h.length >= 4) textType = pptLe32(p) < PPT_TextTypes ? pptLe32(p) : (uint32_t)PPT_TxOther;
        break;
      case PPT_RT_TextCharsAtom:
      case PPT_RT_TextBytesAtom: {
        // TextChars holds 16-bit units, TextBytes one byte for each character. Ten bytes are 5
        // units in the first and 10 in the second, where every byte is widened to the same code.
        uint32_t units = h.type == PPT_RT_TextCharsAtom ? h.length / 2 : h.length;
        uint16_t *t = (uint16_t *)Pal_Mem_malloc(((size_t)units + 1) * sizeof(uint16_t));
        if (t == nullptr) {
          err = Error_OutOfMemory;
          break;
        }
        for (uint32_t i = 0; i < units; i++) t[i] = h.type == PPT_RT_TextCharsAtom ? pptLe16(p + 2 * i) : p[i];
        t[units] = 0;
        // A later text record replaces an earlier one, which would otherwise leak.
        Pal_Mem_free(text);
        text = t;
        textLength = (int32_t)units;
        break;
      }
      case PPT_RT_StyleTextPropAtom:
        if (text != nullptr) {
          PPT_ParaRun_destroyList(paraRuns);
          PPT_CharRun_destroyList(charRuns);
          err = PPT_translateStyleTextPropAtom(p, h.length, (uint32_t)textLength, &paraRuns, &charRuns);
        }
        break;
      case PPT_RT_TextRulerAtom:
        if (paraRuns != nullptr) err = PPT_applyTextRuler(p, h.length, paraRuns);
        break;
      case PPT_RT_SlideNumberMetaCharAtom:
      case PPT_RT_GenericDateMetaCharAtom:
      case PPT_RT_FooterMetaCharAtom:
        // Compared as 64-bit, so a position of 2^31 or more counts as beyond the text and not as
        // negative. The text must come first, since its length starts at 0. One field is kept, the
        // last valid one.
        if (h.length >= 4 && (int64_t)pptLe32(p) < textLength) {
          field.position = (int32_t)pptLe32(p);
          field.kind = h.type;
        }
        break;
      default:
        break;
      }
      at += 8 + h.length;
    }
  }
  // Set only now because the header that names the type is one of the records just read.
  if (err == 0) err = Edr_Obj_setGroupType(rc->doc, body, rc->textTypeIds[textType]);
  if (err == 0 && text != nullptr) err = buildText(rc, body, textType, text, textLength, paraRuns, charRuns, &field);
  if (owned) {
    Pal_Mem_free(text);
    PPT_ParaRun_destroyList(paraRuns);
    PPT_CharRun_destroyList(charRuns);
  }
  if (body != nullptr) Edr_Obj_releaseHandle(rc->doc, body);
  doneCb(rc, b);
  return err;
}

// Notes on each shape which slide it came from and the two offsets the reader passes.
// readDrawingAt hands this callback over for slides only, so master shapes get no such record.
int slideShapeCb(void *user, Edr *doc, Edr_Obj shape, int32_t groupOffset, int32_t shapeOffset) {
  PPT_ReaderContext *rc = (PPT_ReaderContext *)user;
  PPT_ShapePrivData *record = nullptr;
  int err = PPT_attachShapePrivData(doc, shape, &record);
  if (err != 0) return err;
  record->slideId = (int32_t)rc->slide.slidePersist.slideId;
  record->groupOffset = groupOffset;
  record->shapeOffset = shapeOffset;
  return 0;
}

// Reads the group's records from the document stream and its pictures from the picture stream;
// buffers from both come back through the same doneCb.
int PPT_readDgg(PPT_ReaderContext *rc) {
  return Escher_readDrawingGroup(readCb, doneCb, pictureReadCb, doneCb, pictureSeekCb, rc, rc->doc);
}

/* ---- masters and slides ---- */

namespace {

// Reads a drawing body at offset into group and comes back.
int readDrawingAt(PPT_ReaderContext *rc, uint32_t offset, Edr_Obj group, int slide) {
  Escher_stream *s = rc->style.stream;
  uint32_t back = Escher_stream_tell(s);
  int err = Escher_stream_seek(s, offset, 0);
  if (err == 0)
    err = Escher_readDrawingToEdr(readCb, doneCb, anchorCb, dataCb, textCb, slide ? slideShapeCb : nullptr, rc,
                                  rc->doc, group);
  // The stream goes back to where it stood even if the drawing failed, so the caller can go on
  // with its own records. The drawing's error outranks one from this seek.
  int seek = Escher_stream_seek(s, back, 0);
  return err != 0 ? err : seek;
}

// Each flag that is set adds one of the seeded style names to the group, for what it takes over
// from its master: background, objects or colour scheme.
int addMasterStyles(PPT_ReaderContext *rc, Edr_Obj group, const PPT_SlideAtom *atom) {
  int err = 0;
  if (atom->fMasterBackground) err = Edr_Obj_setGroupStyle(rc->doc, group, Ppt_MasterBackground);
  if (err == 0 && atom->fMasterObjects) err = Edr_Obj_setGroupStyle(rc->doc, group, Ppt_MasterObjects);
  if (err == 0 && atom->fMasterScheme) err = Edr_Obj_setGroupStyle(rc->doc, group, Ppt_MasterScheme);
  return err;
}

} // namespace

// The page is found by the master's id without bit 31, the same key that addMasterChain uses.
int PPT_createMasterSlide(PPT_ReaderContext *rc, PPT_MasterRecord *master) {
  Edr_Obj page = nullptr, slide = nullptr, drawing = nullptr;
  int err = Edr_getMasterPageGroup(rc->doc, (int32_t)(master->slideId & 0x7FFFFFFFu), 2, &page);
  if (err == 0 && master->titleMaster) {
    err = addMasterStyles(rc, page, &master->slideAtom);
    int32_t mainId = 0;
    if (err == 0 && master->slideAtom.masterIdRef != 0) err = PPT_getEdrSlideId(rc, master->slideAtom.masterIdRef, &mainId);
    // A title master carries the id of its main master as a style. addMasterChain searches a
    // page's styles for such a name to get from one master to the next.
    if (err == 0 && mainId != 0) err = Edr_Obj_setGroupStyle(rc->doc, page, mainId);
  }
  if (err == 0) err = newGroup(rc->doc, page, Ppt_Slide, &slide);
  if (err == 0) err = newGroup(rc->doc, slide, Ppt_Drawing, &drawing);
  if (err == 0) err = setColorScheme(rc->doc, drawing, master->colourScheme, &rc->property);
  // Offset 0 means that the master has no drawing. Any failure to read one is returned, unlike for
  // a slide.
  if (err == 0 && master->drawingOffset != 0) err = readDrawingAt(rc, master->drawingOffset, drawing, 0);
  if (drawing != nullptr) Edr_Obj_releaseHandle(rc->doc, drawing);
  if (slide != nullptr) Edr_Obj_releaseHandle(rc->doc, slide);
  if (page != nullptr) Edr_Obj_releaseHandle(rc->doc, page);
  return err;
}

// Makes the section for the current slide and gives it its id. That id must be in place before
// PPT_getSlideIdForSection is asked about the section.
int PPT_makeSlideGroup(PPT_ReaderContext *rc, Edr_Obj *section) {
  int err = Edr_Primitive_group(rc->doc, rc->root, Edr_InsertPosition_LastChild, 0, section);
  if (err != 0) return err;
  if (Edr_getOnDemandLoading(rc->doc)) {
    // The index counts from zero: with first number 1 and the counter at 3 it is 2. The state is
    // true for each slide after the first and false for the first itself.
    int32_t first = rc->documentAtom.firstSlideNumber;
    err = Edr_setPlaceHolderState(rc->doc, rc->slideCounter - first, first < rc->slideCounter);
  }
  if (err == 0) err = Edr_Obj_setGroupType(rc->doc, *section, Ppt_Slide);
  int32_t id = 0;
  if (err == 0) err = PPT_getEdrSlideId(rc, rc->slide.slidePersist.slideId, &id);
  if (err == 0) err = Edr_Obj_setGroupId(rc->doc, *section, id);
  return err;
}

namespace {

// Writes the digits and their terminator, up to 11 units, and answers the count without the
// terminator.
int decimalText(uint32_t v, uint16_t *out) {
  char digits[16];
  int n = snprintf(digits, sizeof digits, "%u", (unsigned)v);
  for (int i = 0; i <= n; i++) out[i] = (unsigned char)digits[i];
  return n;
}

int setHeadersFooters(PPT_ReaderContext *rc, Edr_Obj drawing) {
  // The slide's own settings win; the document's stand in when the slide has none that were read.
  const PPT_HeadersFooters *hf = rc->slide.headersFooters.unread ? &rc->headersFooters : &rc->slide.headersFooters;
  int err = 0;
  if (hf->fHasDate) {
    uint16_t *value = nullptr;
    size_t n = hf->fHasUserDate && hf->userDate != nullptr ? textLength16(hf->userDate, 0xFFFF) : 0;
    // Room for either form: '#', n units and a terminator, or the at most 11 units of a format
    // number.
    value = (uint16_t *)Pal_Mem_malloc((n + 17) * sizeof(uint16_t));
    if (value == nullptr) return Error_OutOfMemory;
    if (hf->fHasUserDate) {
      // The '#' tells fixed text from a format number: a typed date "May" is stored as "#May",
      // format 4 as "4".
      value[0] = '#';
      if (n != 0) memcpy(value + 1, hf->userDate, n * sizeof(uint16_t));
      value[n + 1] = 0;
    } else {
      decimalText(hf->formatId, value);
    }
    err = setW3C(rc->doc, drawing, "Date", value);
    Pal_Mem_free(value);
  }
  if (err == 0 && hf->fHasSlideNumber) err = setW3CChar(rc->doc, drawing, "SlideNumber", "t");
  if (err == 0 && hf->fHasHeader) err = setW3C(rc->doc, drawing, "Header", hf->header);
  if (err == 0 && hf->fHasFooter) err = setW3C(rc->doc, drawing, "Footer", hf->footer);
  return err;
}

// Follows the masters a slide's drawing inherits from, stopping at a master
// already seen.
int addMasterChain(PPT_ReaderContext *rc, Edr_Obj drawing) {
  uint32_t visited[16];
  int count = 0;
  uint32_t master = rc->slide.slideAtom.masterIdRef;
  int err = 0;
  while (err == 0 && master != 0 && count < 16) {
    for (int i = 0; i < count; i++)
      if (visited[i] == master) return 0;
    visited[count++] = master;
    int32_t id = 0;
    // Bit 31 is forced on so that the id takes the "MasterID-" form whichever way the reference
    // was written.
    err = PPT_getEdrSlideId(rc, master | 0x80000000u, &id);
    if (err != 0) break;
    // The slide's direct master goes on the drawing as a style; a master further up is set as the
    // drawing's id.
    err = count == 1 ? Edr_Obj_setGroupStyle(rc->doc, drawing, id) : Edr_Obj_setGroupId(rc->doc, drawing, id);
    Edr_Obj page = nullptr;
    if (err == 0) err = Edr_getMasterPageGroup(rc->doc, (int32_t)(master & 0x7FFFFFFFu), 2, &page);
    uint16_t *styles = nullptr;
    if (err == 0) err = Edr_Obj_getGroupStyleString(rc->doc, page, &styles);
    if (page != nullptr) Edr_Obj_releaseHandle(rc->doc, page);
    // Cleared so that the loop ends here unless the page's styles name another master.
    master = 0;
    if (err == 0 && styles != nullptr) {
      static const char key[] = "MasterID-";
      for (size_t i = 0; styles[i] != 0 && master == 0; i++) {
        size_t k = 0;
        while (key[k] != 0 && styles[i + k] == (unsigned char)key[k]) k++;
        if (key[k] != 0) continue;
        uint64_t v = 0;
        size_t j = i + k;
        while (styles[j] >= '0' && styles[j] <= '9' && v <= 0x7FFFFFFF) v = v * 10 + (styles[j++] - '0');
        // "MasterID-2" in the styles gives 0x80000002 as the next master. A name without digits,
        // or with a number that does not fit in 31 bits, ends the chain.
        if (j > i + k && v <= 0x7FFFFFFF) master = (uint32_t)v | 0x80000000u;
        break;
      }
    }
    Pal_Mem_free(styles);
  }
  return err;
}

} // namespace

// Fills a slide's section in a fixed order: the drawing group and its master links first, then
// private data, headers, shapes, colours and transition. A null section is made here; one that is
// passed in stays the caller's to release.
int PPT_createEdrSlide(PPT_ReaderContext *rc, Edr_Obj section) {
  Edr_Obj drawing = nullptr;
  int made = section == nullptr;
  int err = made ? PPT_makeSlideGroup(rc, &section) : 0;
  if (err == 0) err = newGroup(rc->doc, section, Ppt_Drawing, &drawing);
  if (err == 0) err = addMasterStyles(rc, drawing, &rc->slide.slideAtom);
  if (err == 0) err = addMasterChain(rc, drawing);
  if (err == 0) {
    PPT_SlidePrivData *record = nullptr;
    err = PPT_attachSlidePrivData(rc->doc, section, &record);
    if (err == 0) {
      // Read back from the section's id, so the section must have got its id before this, also
      // when the caller made it.
      record->slideId = PPT_getSlideIdForSection(rc->doc, section);
      record->persistRef = (int32_t)rc->slide.slidePersist.persistIdRef;
    }
  }
  // Headers and footers are left out only when the document says to omit them on title slides and
  // this slide's geom is 0.
  if (err == 0 && !(rc->documentAtom.fOmitTitlePlace && rc->slide.slideAtom.geom == 0))
    err = setHeadersFooters(rc, drawing);
  if (err == 0 && rc->slide.drawingOffset != 0) {
    int drawn = readDrawingAt(rc, rc->slide.drawingOffset, drawing, 1);
    // Only these two results stop the slide. Any other failure is noted in drawingFailed and the
    // slide keeps the shapes read so far, so one damaged drawing does not lose the presentation.
    if (drawn == Error_OutOfMemory || drawn == 51)
      err = drawn;
    else if (drawn != 0)
      rc->drawingFailed = 1;
  }
  if (err == 0) err = setColorScheme(rc->doc, section, rc->slide.colourScheme, &rc->property);
  if (err == 0)
    err = Edr_Section_setTransition(rc->doc, section, (int)rc->slide.transition.kind,
                                    (int)rc->slide.transition.variant, (int)rc->slide.transition.speed);
  if (drawing != nullptr) Edr_Obj_releaseHandle(rc->doc, drawing);
  if (made && section != nullptr) Edr_Obj_releaseHandle(rc->doc, section);
  // Counted after an error too, so that the index PPT_makeSlideGroup derives from it stays in step
  // with the slides.
  rc->slideCounter++;
  return err;
}
