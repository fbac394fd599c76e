// Paragraphs and their text: the paragraph group with its style and list
// label, and the text cut into spans at control blocks, character-shape
// runs and highlight ranges, each span becoming a styled text group or the
// table, drawing, section or column control behind it.
#include <string.h>

#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/hwp/hwp_internal.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"

namespace {



// A list ends in one empty span that carries no text. Loops stop at it, and because it follows the
// last real span, splitSpan can use span->next without a test.
bool isSentinel(const Hangul_Span *s) { return s->next == nullptr; }

// Splits span at position at: the span keeps [start, at), a new span holds
// [at, end) with the given shape and control number. 1 when memory runs out.
int splitSpan(Hangul_Span *span, uint32_t at, uint32_t shape, uint32_t control, Hangul_Span **out) {
  Hangul_Span *n = (Hangul_Span *)Pal_Mem_calloc(1, sizeof *n);
  if (n == nullptr) return 1;
  // Needs a real span and a position within it. Splitting start 0, length 10 at 4 leaves 0 to 4
  // and adds 4 to 10. The new span starts without a highlight, and shape and control come from the
  // arguments, so a caller who wants to keep them must pass them.
  uint32_t end = span->start + span->length;
  n->start = at;
  n->length = end - at;
  n->charShape = shape;
  n->control = control;
  span->length = at - span->start;
  n->previous = span;
  n->next = span->next;
  span->next->previous = n;
  span->next = n;
  if (out != nullptr) *out = n;
  return 0;
}

// The record at offset of content, which must carry tag id and level byte.
int contentRecord(const Hangul_Content *c, size_t offset, uint8_t tag, uint8_t level, Hangul_Record *r) {
  if (offset >= c->length) return Hangul_Err_Malformed;
  // The reader gets the paragraph's end as its bound, not the end of the whole stream.
  int err = Hangul_Record_read(c->records + offset, c->records + c->length, r);
  if (err != 0) return err;
  if (HANGUL_TAG(r->tag) != tag || HANGUL_LEVEL(r->tag) != level) return Hangul_Err_Malformed;
  return 0;
}

// The style id of the paragraph's first character-shape run.
int firstRunStyle(const Hangul_Content *c, uint8_t level, const Hangul_DocInfo *info, int32_t *styleId) {
  *styleId = 0;
  // Offset 0 is the paragraph header, so it means that no shape record was found.
  if (c->charShape == 0) return Hangul_Err_Malformed;
  Hangul_Record r;
  if (c->charShape >= c->length) return Hangul_Err_Malformed;
  int err = Hangul_Record_read(c->records + c->charShape, c->records + c->length, &r);
  if (err != 0) return err;
  if (HANGUL_TAG(r.tag) != 68 && HANGUL_LEVEL(r.tag) != level) return Hangul_Err_Malformed;
  if (r.size < 8) return Hangul_Err_Malformed;
  // A run is a start position followed by a shape index, four bytes apiece. Only the first run is
  // looked at, and its index is checked before the array is used.
  uint32_t shape = Hangul_get32(r.data + 4);
  if (shape >= info->charShapeCount) return Hangul_Err_Malformed;
  *styleId = info->charShapes[shape].styleId;
  return 0;
}

int addLineHeight(Edr_StyleRule *rule, int32_t kind, int32_t value) {
  Edr_Style_LineHeight *lh = nullptr;
  int err = Edr_Style_LineHeight_create(&lh, kind, value, 0x640000);
  if (err != 0) return err;
  Edr_Style_Property p = {};
  Edr_Style_setPropertyLineHeight(&p, Edr_StyleP_KeldaLineHeight, lh);
  err = Edr_StyleRule_addProperty(rule, &p);
  // The line height belongs to the property by now, so destroying the property is the only
  // clean-up needed.
  Edr_Style_destroyProperty(&p);
  return err;
}

// Builds a paragraph's rule from the sheet's base rule plus the shape's own values. *out is set
// only on success; after an error the partial rule is destroyed here and the caller sees null.
int paragraphRule(const Hangul_ParaShape *s, Hangul_DocInfo *info, Edr_StyleRule **out) {
  *out = nullptr;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err != 0) return err;
  // The sheet stays locked while its rules are walked and the base rule is added. The loop leaves
  // by break, so the unlock below is reached on errors too.
  Edr_StyleSheet_lock(info->sheet);
  for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(info->sheet); r != nullptr;
       r = Edr_StyleSheet_nextRule(info->sheet, r))
    if (Edr_StyleRule_getSimpleSelector(r) == Hangul_BaseStyleId) {
      err = Edr_StyleRule_addRule(rule, r);
      break;
    }
  Edr_StyleSheet_unlock(info->sheet);
  Edr_Style_Property p = {};
  uint32_t p1 = s->property1;
  if (err == 0) err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_WhiteSpace, Edr_StyleV_Wrap);
  if (err == 0) err = Hangul_Edr_addPropertyMargin(rule, &p, Edr_StyleP_MarginLeft, s->leftMargin / 2);
  if (err == 0) err = Hangul_Edr_addPropertyMargin(rule, &p, Edr_StyleP_MarginRight, s->rightMargin / 2);
  if (err == 0) err = Hangul_Edr_addPropertyLength(rule, &p, Edr_StyleP_MarginTop, s->spaceBefore >> 1);
  if (err == 0) err = Hangul_Edr_addPropertyLength(rule, &p, Edr_StyleP_MarginBottom, s->spaceAfter >> 1);
  // Only a positive indent is written; zero and negative values leave the text indent as it is.
  if (err == 0 && s->indent > 0) {
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyLength(&p, Edr_StyleP_TextIndent, Hangul_lengthFromHwp((uint32_t)(s->indent / 2)));
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  // Six bits from bit 2 select the alignment: 0x0C gives 3, Center. Values not listed here give 0.
  uint32_t align = (p1 >> 2) & 0x3F;
  uint16_t alignKw = align == 1    ? (uint16_t)Edr_StyleV_Left
                     : align == 2  ? (uint16_t)Edr_StyleV_Right
                     : align == 3  ? (uint16_t)Edr_StyleV_Center
                     : align == 32 ? (uint16_t)Edr_StyleV_Justify
                                   : 0;
  if (err == 0) err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_TextAlign, alignKw);
  static const uint16_t vertical[4] = {Edr_StyleV_Auto, Edr_StyleV_Top, Edr_StyleV_Middle, Edr_StyleV_Bottom};
  if (err == 0) err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_VerticalAlign, vertical[(p1 >> 20) & 3]);
  uint32_t v = s->lineSpacing;
  uint64_t S = (v & 1) ? 5ull * v : v;
  // The low two bits say how lineSpacing is meant. Relative takes off a tenth: 160 becomes 144,
  // shifted left by 16. Absolute adds a tenth and halves: 1000 becomes 1100, then 550, converted
  // to a length. Spacing just halves, and kind 3 adds no line height.
  switch (p1 & 3) {
  case 0:
    if (err == 0) err = addLineHeight(rule, Edr_Style_LineHeight_Relative, (int32_t)((uint64_t)(v - v / 10) << 16));
    break;
  case 1:
    S += S / 10;
    if (err == 0)
      err = addLineHeight(rule, Edr_Style_LineHeight_Absolute, Hangul_lengthFromHwp((uint32_t)(S / 2)));
    break;
  case 2:
    if (err == 0)
      err = addLineHeight(rule, Edr_Style_LineHeight_Spacing, Hangul_lengthFromHwp((uint32_t)(S / 2)));
    break;
  default: break;
  }
  if (err == 0 && s->borderFillId != 0) {
    if (s->borderFillId > info->borderFillCount) err = Hangul_Err_Malformed;
    else err = Hangul_Edr_addBorderStyle(rule, &info->borderFills[s->borderFillId - 1], nullptr, nullptr);
  }
  if (err != 0) {
    Edr_StyleRule_destroy(rule);
    return err;
  }
  *out = rule;
  return 0;
}

// The counters and label of a numbered, outlined or bulleted paragraph;
// failures only leave the label out.
void addLabel(Edr_Obj paragraph, Hangul_Content *content, uint8_t level, Hangul_DocInfo *info,
              const Hangul_ParaShape *shape) {
  uint32_t p1 = shape->property1;
  int heading = (int)((p1 >> 23) & 3);
  // Recorded before the early returns, so it reflects this paragraph even when no label is made.
  info->headingType = heading;
  if (heading == 0) return;
  uint16_t u = shape->numberingId;
  int depth = (int)((p1 >> 25) & 7);
  uint16_t *label = nullptr;
  int length = 0;
  if (heading == 1 || heading == 2) {
    // Numbering ids count from 1, and 0 falls back to the first numbering, so both 0 and 1 select
    // index 0.
    uint32_t index = u == 0 ? 0 : (uint32_t)u - 1;
    if (info->numberings == nullptr || index >= info->numberingCount) return;
    if (depth > 6) return; // no level of that depth: no counter, no label
    Hangul_Numbering *n = &info->numberings[index];
    // Going back to a shallower level restarts the deeper ones. From zero counters, depths 0, 1,
    // 1, 0, 1 bring the counter at their depth to 1, 1, 2, 2, 1: the second visit to depth 0
    // clears the counter at depth 1.
    if (n->lastId == u && n->lastLevel > depth)
      for (int l = depth + 1; l < 7; l++) n->counters[l] = 0;
    n->counters[depth]++;
    n->lastLevel = (uint16_t)depth;
    n->lastId = u;
    label = Hangul_TabStop_getString(n, n->counters, depth, &length);
  } else {
    // Unlike numberings, bullets have no fallback: id 0 gives no label.
    if (info->bullets == nullptr || u < 1 || u > info->bulletCount) return;
    label = (uint16_t *)Pal_Mem_malloc(2);
    if (label == nullptr) {
      Error_setIgnoreErrOom();
      return;
    }
    label[0] = info->bullets[u - 1];
    length = 1;
  }
  if (label == nullptr) return;
  int32_t styleId = 0;
  // The label takes the look of the paragraph's first characters. Shape records lie one level
  // below the paragraph, hence level + 4.
  int err = firstRunStyle(content, (uint8_t)(level + 4), info, &styleId);
  Edr_Obj group = nullptr;
  if (err == 0) err = Hangul_Edr_createGroup(info->doc, paragraph, &group, Hangul_Type_TextGroup, styleId);
  if (err == 0) err = Edr_Primitive_text(info->doc, group, Edr_InsertPosition_LastChild, nullptr, label, length);
  static const uint16_t space[1] = {' '};
  if (err == 0) err = Edr_Primitive_text(info->doc, group, Edr_InsertPosition_LastChild, nullptr, space, 1);
  if (group != nullptr) Edr_Obj_releaseHandle(info->doc, group);
  // Freed here whether it came from the numbering or the bullet branch, and also when its group
  // could not be made.
  Pal_Mem_free(label);
  Hangul_dropOom(err);
}

} // namespace

/* ---- text units ----------------------------------------------------------------------------- */

int Hangul_Util_isControlBlock(uint16_t u) {
  switch (u) {
  case 2: case 3: case 4: case 8: case 9: case 11: case 16: case 17: case 18: case 21: case 22: case 23: return 1;
  default: return 0;
  }
}

// Tells which blocks use up an entry of content->controls. Blocks of 4, 8 and 9 do not; counting
// them would pair later blocks with the wrong control record.
int Hangul_Util_isControlBlockHasProperty(uint16_t u) {
  return Hangul_Util_isControlBlock(u) && u != 4 && u != 8 && u != 9;
}

int Hangul_Util_isSingleControlChar(uint16_t u) { return u == 30 || u == 31; }

void Hangul_Util_setMatchingText(uint16_t *text, uint32_t count) {
  if (text == nullptr || count == 0) return;
  // The start of the buffer counts as a line start. Only the first unit of a line can become 0xA0:
  // two leading spaces turn into 0xA0 and 32. A 31 is made a space first, so it is covered by the
  // same rule.
  int lineStart = 1;
  for (uint32_t i = 0; i < count; i++) {
    uint16_t u = text[i];
    if (u == 31) u = 32;
    if (u == 32 && lineStart) u = 0xA0;
    if (u == 0x2024 || u == 0x2219) u = 0xB7;
    text[i] = u;
    if (u == 10 || u == 13) lineStart = 1;
    else lineStart = 0;
  }
}

// Sorts a span by its first unit: 0 is skipped, 1 text, 2 tab, 3 table, 4 drawing, 5 section and 6
// columns. Hangul_Text_Std_convertSpanToEdr switches on these numbers. An empty span gives 0.
int Hangul_Text_Std_checkBufferType(const uint16_t *first, const uint16_t *end) {
  if (first == nullptr || end <= first) return 0;
  uint16_t u = first[0];
  if (!Hangul_Util_isControlBlock(u)) return 1;
  if (u == 9) return 2;
  if ((u == 11 || u == 2) && end - first >= 3) {
    // The id follows the code as two units, low half first: 0x6C20 and 0x7462 make up the table
    // id.
    uint32_t id = (uint32_t)first[1] | (uint32_t)first[2] << 16;
    if (u == 11 && id == 0x74626C20) return 3;
    if (u == 11 && id == 0x67736F20) return 4;
    if (u == 2 && id == 0x73656364) return 5;
    if (u == 2 && id == 0x636F6C64) return 6;
  }
  return 0;
}

/* ---- span lists ----------------------------------------------------------------------------- */

int Hangul_Span_initialise(Hangul_Span **list) {
  // Refuses a list that already exists, which would otherwise be lost. The zeroed span it creates
  // is the empty end span.
  if (list == nullptr || *list != nullptr) return Hangul_Err_Missing;
  *list = (Hangul_Span *)Pal_Mem_calloc(1, sizeof **list);
  return *list == nullptr ? 1 : 0;
}

void Hangul_Span_finalise(Hangul_Span **list) {
  if (list == nullptr || *list == nullptr) return;
  // Any span of the list will do as the argument, because freeing starts from the head.
  Hangul_Span *s = Hangul_Span_getHead(*list);
  while (s != nullptr) {
    Hangul_Span *next = s->next;
    Pal_Mem_free(s);
    s = next;
  }
  *list = nullptr;
}

Hangul_Span *Hangul_Span_getHead(Hangul_Span *span) {
  if (span == nullptr) return nullptr;
  while (span->previous != nullptr) span = span->previous;
  return span;
}

// Links span in front of before without touching any caller's pointer. A pointer to the end span
// therefore stays valid while the list grows ahead of it, and readers go back with
// Hangul_Span_getHead.
int Hangul_Span_insert(Hangul_Span *before, Hangul_Span *span) {
  if (before == nullptr || span == nullptr) return Hangul_Err_Missing;
  span->previous = before->previous;
  span->next = before;
  if (before->previous != nullptr) before->previous->next = span;
  before->previous = span;
  return 0;
}

int Hangul_Span_pushBack(Hangul_Span *any, Hangul_Span *span) {
  if (any == nullptr || span == nullptr) return Hangul_Err_Missing;
  // The last span is the empty end span, and inserting in front of it keeps it last and the text
  // in order.
  Hangul_Span *s = any;
  while (s->next != nullptr) s = s->next;
  return Hangul_Span_insert(s, span);
}

int Hangul_Span_pushBackSimple(Hangul_Span *list, uint32_t start, uint32_t length, uint32_t control) {
  if (list == nullptr) return Hangul_Err_Missing;
  Hangul_Span *s = (Hangul_Span *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return 1;
  s->start = start;
  s->length = length;
  s->control = control;
  return Hangul_Span_pushBack(list, s);
}

/* ---- choppers ------------------------------------------------------------------------------- */

int Hangul_Chopper_controlBlock(Hangul_Span *spans, const uint16_t *first, const uint16_t *end) {
  if (spans == nullptr || first == nullptr || end == nullptr) return Hangul_Err_Missing;
  uint32_t n = end > first ? (uint32_t)(end - first) : 0;
  uint32_t pending = 0, openStart = 0, control = 0;
  int open = 0;
  uint16_t code = 0;
  int err = 0;
  // Cuts the units into plain text, single control characters and blocks. For two letters, a block
  // opened by 11 at index 2 and closed at 9, and a letter at 10, the spans are (0, 2), (2, 8) and
  // (10, 1).
  for (uint32_t i = 0; i < n && err == 0; i++) {
    uint16_t u = first[i];
    if (open) {
      // Within a block only the closing code is looked for; its other units are payload and are
      // not taken for controls.
      if (u == code) {
        err = Hangul_Span_pushBackSimple(spans, openStart, i - openStart + 1, control);
        // control is the index into content->controls, so it goes up only for blocks that have a
        // record there. The span just added keeps the number before the increase.
        if (Hangul_Util_isControlBlockHasProperty(code)) control++;
        open = 0;
        pending = i + 1;
      }
    } else if (Hangul_Util_isSingleControlChar(u)) {
      // pending marks the start of text not yet in a span; it is written out first so that the
      // spans stay in text order.
      if (i > pending) err = Hangul_Span_pushBackSimple(spans, pending, i - pending, 0);
      if (err == 0) err = Hangul_Span_pushBackSimple(spans, i, 1, 0);
      pending = i + 1;
    } else if (Hangul_Util_isControlBlock(u)) {
      if (i > pending) err = Hangul_Span_pushBackSimple(spans, pending, i - pending, 0);
      open = 1;
      code = u;
      openStart = i;
    }
  }
  if (err != 0) return err;
  // A block still open at the end takes the remaining units, code included.
  if (open) return Hangul_Span_pushBackSimple(spans, openStart, n - openStart, control);
  if (n > pending) return Hangul_Span_pushBackSimple(spans, pending, n - pending, 0);
  return 0;
}

int Hangul_Chopper_fontStyle(Hangul_Span *spans, const unsigned char *first, const unsigned char *end) {
  if (spans == nullptr || first == nullptr || end == nullptr) return Hangul_Err_Missing;
  size_t bytes = end > first ? (size_t)(end - first) : 0;
  if (bytes % 8 != 0) return Hangul_Err_Malformed;
  size_t runs = bytes / 8;
  // The position is kept from run to run and moves only forward, so the runs are expected in
  // ascending order.
  Hangul_Span *cur = Hangul_Span_getHead(spans);
  for (size_t k = 0; k < runs; k++) {
    uint32_t s = Hangul_get32(first + 8 * k), c = Hangul_get32(first + 8 * k + 4);
    // A run lasts until the next one starts. The last has no successor, and its end is set beyond
    // any text so that it covers the rest.
    uint32_t n = k + 1 < runs ? Hangul_get32(first + 8 * (k + 1)) : 0xFFFFFFFFu;
    while (!isSentinel(cur)) {
      uint32_t start = cur->start, stop = cur->start + cur->length;
      bool split = false;
      if (start >= s) {
        // The span lies wholly inside the run. One that ends exactly at n goes on to the split
        // instead, which leaves an empty span behind it; that one is skipped later as kind 0.
        if (stop < n) {
          cur->charShape = c;
          cur = cur->next;
          continue;
        }
        split = true;
      } else {
        if (!(s < stop) || stop < n) {
          cur = cur->next;
          continue;
        }
        split = true;
      }
      if (split) {
        // A run that ends before this span begins (runs out of order) has
        // nothing left to give.
        if (n > start) {
          cur->charShape = c;
          // For a span 0 to 10 and runs at 0 and 4, the first run keeps 0 to 4 and splits off 4 to
          // 10. The next run steps over the finished part and gives its shape to the new one.
          if (splitSpan(cur, n, 0, 0, nullptr) != 0) return 0;
        }
        break;
      }
    }
  }
  return 0;
}

int Hangul_Chopper_highlightStyle(Hangul_Span *spans, const unsigned char *first, const unsigned char *end) {
  if (spans == nullptr || first == nullptr || end == nullptr) return Hangul_Err_Missing;
  size_t bytes = end > first ? (size_t)(end - first) : 0;
  if (bytes % 12 != 0) return Hangul_Err_Malformed;
  Hangul_Span *cur = Hangul_Span_getHead(spans);
  for (size_t k = 0; k < bytes / 12; k++) {
    const unsigned char *t = first + 12 * k;
    uint32_t a = Hangul_get32(t), b = Hangul_get32(t + 4), word = Hangul_get32(t + 8);
    if ((word >> 24) == 1) continue;
    // The colour is taken from the low byte upwards, with the fourth byte set to 255.
    uint8_t colour[4] = {(uint8_t)word, (uint8_t)(word >> 8), (uint8_t)(word >> 16), 255};
    while (!isSentinel(cur)) {
      uint32_t start = cur->start, stop = cur->start + cur->length;
      if (stop <= a && cur->length > 0) {
        cur = cur->next;
        continue;
      }
      if (start >= b) break;
      if (start < a) {
        Hangul_Span *n = nullptr;
        // Cuts off the part before the range and goes on with the rest. The character shape is
        // passed along because this step runs after the shapes were assigned.
        if (splitSpan(cur, a, cur->charShape, 0, &n) != 0) return 0;
        cur = n;
        continue;
      }
      cur->highlighted = 1;
      memcpy(cur->highlight, colour, 4);
      // A span reaching past the range is cut at b, and the rest stays unmarked for the next
      // range. For a span 0 to 10 and a range 3 to 6, the result is 0 to 3, 3 to 6 marked, and 6
      // to 10.
      if (stop > b) {
        Hangul_Span *n = nullptr;
        if (splitSpan(cur, b, cur->charShape, 0, &n) != 0) return 0;
        cur = n;
        break;
      }
      cur = cur->next;
    }
  }
  return 0;
}

int Hangul_Text_Std_chopControlBlock(Hangul_Span *spans, void *, const uint16_t *text, uint32_t count) {
  if (count == 0) return Hangul_Err_Malformed;
  return Hangul_Chopper_controlBlock(spans, text, text + count);
}

int Hangul_Text_Std_chopStyle(Hangul_Span *spans, Hangul_Content *content, uint8_t level) {
  Hangul_Record r;
  int err = contentRecord(content, content->charShape, 68, level, &r);
  if (err != 0) return err;
  return Hangul_Chopper_fontStyle(spans, r.data, r.data + r.size);
}

int Hangul_Text_Std_chopHighlight(Hangul_Span *spans, Hangul_Content *content, uint8_t level) {
  Hangul_Record r;
  int err = contentRecord(content, content->rangeTag, 70, level, &r);
  if (err != 0) return err;
  return Hangul_Chopper_highlightStyle(spans, r.data, r.data + r.size);
}

int Hangul_Text_Std_chopText(Hangul_Span *spans, uint8_t level, uint16_t *text, uint32_t count,
                             Hangul_Content *content, int formatLevel) {
  // The order matters: control blocks create the spans, shapes are then assigned to them, and
  // highlights split them while passing on the shapes. Ranges are read only for format levels 3 to
  // 5 and when the paragraph has a range record.
  int err = Hangul_Text_Std_chopControlBlock(spans, nullptr, text, count);
  if (err == 0) err = Hangul_Text_Std_chopStyle(spans, content, level);
  if (err == 0 && formatLevel >= 3 && formatLevel <= 5 && content->rangeTag != 0)
    err = Hangul_Text_Std_chopHighlight(spans, content, level);
  return err;
}

/* ---- spans to the document ------------------------------------------------------------------ */

int Hangul_Text_Std_addText(Hangul_ParseContext *c, Hangul_Span *span, uint16_t *text) {
  Hangul_DocInfo *info = c->info;
  Edr_Obj group = nullptr;
  // The group is created without type or style; both are set once its contents are in place.
  int err = Hangul_Edr_createGroup(info->doc, c->group, &group, 0, 0);
  if (err != 0) return err;
  if (span->highlighted) {
    Edr_Style_Property p = {};
    Edr_Style_setPropertyColor(&p, Edr_StyleP_BackgroundColor, span->highlight);
    err = Edr_Primitive_style(info->doc, group, Edr_InsertPosition_LastChild, nullptr, &p);
  }
  uint16_t *units = text + span->start;
  // Changes the units in the shared buffer, but only those of this span.
  Hangul_Util_setMatchingText(units, span->length);
  if (err == 0)
    err = Edr_Primitive_text(info->doc, group, Edr_InsertPosition_LastChild, nullptr, units, (int)span->length);
  // The shape index comes from the file and has to be checked before the array access below.
  if (err == 0 && span->charShape >= info->charShapeCount) err = Hangul_Err_Malformed;
  if (err == 0) err = Edr_Obj_setGroupStyle(info->doc, group, info->charShapes[span->charShape].styleId);
  if (err == 0) err = Edr_Obj_setGroupType(info->doc, group, Hangul_Type_TextGroup);
  Edr_Obj_releaseHandle(info->doc, group);
  return err;
}

int Hangul_Text_Std_convertSpanToEdr(Hangul_ParseContext *c, Hangul_Span *spans, uint16_t *text, uint32_t count) {
  if (count == 0) return Hangul_Err_Malformed;
  if (c == nullptr || spans == nullptr) return Hangul_Err_Missing;
  Hangul_Content *content = c->content;
  const unsigned char *end = content->records + content->length;
  int err = 0;
  for (Hangul_Span *s = Hangul_Span_getHead(spans); !isSentinel(s); s = s->next) {
    // Added in 64 bits so that a large start plus length cannot wrap and slip under count.
    if ((uint64_t)s->start + s->length > count) return Hangul_Err_Malformed;
    int kind = Hangul_Text_Std_checkBufferType(text + s->start, text + s->start + s->length);
    switch (kind) {
    case 0: break;
    case 2: {
      // Works on a copy cut to one unit, so only the tab itself is written and the rest of its
      // block is left out.
      Hangul_Span tab = *s;
      tab.length = 1;
      err = Hangul_Text_Std_addText(c, &tab, text);
      if (err != 0) return err;
      break;
    }
    case 1:
      err = Hangul_Text_Std_addText(c, s, text);
      if (err != 0) return err;
      break;
    default: {
      // Both the control's number and its offset are checked before a pointer into the records is
      // formed.
      if (s->control >= content->controlCount || content->controls[s->control] >= content->length)
        return Hangul_Err_Malformed;
      const unsigned char *header = content->records + content->controls[s->control];
      // An error in a table or drawing ends the paragraph's text. Errors from page and column
      // definitions are set back to 0, so the text after them is still converted.
      if (kind == 3) err = Hangul_Table_parse(c->group, header, end, c->level, c->info);
      else if (kind == 4) err = Hangul_Image_parse(c->group, header, end, c->level, c->info);
      else if (kind == 5) err = Hangul_Page_parse(header, end, c->info), err = 0;
      else err = Hangul_MulCol_parse(header, end, c->info), err = 0;
      if (err != 0) return err;
      break;
    }
    }
  }
  return err;
}

int Hangul_Text_Std_parse(Edr_Obj group, Hangul_Content *content, uint8_t level, Hangul_DocInfo *info,
                          Hangul_ChopFn chop, Hangul_ConvertFn convert) {
  if (content == nullptr || content->records == nullptr || info == nullptr || chop == nullptr ||
      convert == nullptr)
    return Hangul_Err_Missing;
  // Offset 0 is the paragraph header, so 0 here means that the shape record is absent.
  if (content->header != 0 || content->charShape == 0) return Hangul_Err_Malformed;
  if (content->text == 0) return Hangul_Err_Missing;
  Hangul_Span *spans = nullptr;
  int err = Hangul_Span_initialise(&spans);
  if (err != 0) return err;
  Hangul_Record r;
  err = contentRecord(content, content->text, 67, level, &r);
  uint16_t *text = nullptr;
  uint32_t count = r.size / 2;
  if (err == 0) {
    // Asks for at least two bytes, so that an empty text record does not turn into a request for
    // nothing. The units are copied because Hangul_Util_setMatchingText rewrites them in place.
    text = (uint16_t *)Pal_Mem_malloc(count > 0 ? (size_t)count * 2 : 2);
    if (text == nullptr) err = 1;
  }
  if (err == 0) {
    for (uint32_t i = 0; i < count; i++) text[i] = Hangul_get16(r.data + 2 * i);
    // Both steps are passed in, so this function owns the buffer and the span list while chop and
    // convert only work on them. Both are released below whichever step fails.
    err = chop(spans, level, text, count, content, info->formatLevel);
  }
  if (err == 0) {
    Hangul_ParseContext c = {group, level, info, content};
    err = convert(&c, spans, text, count);
  }
  Pal_Mem_free(text);
  Hangul_Span_finalise(&spans);
  return err;
}

/* ---- paragraphs ----------------------------------------------------------------------------- */

int Hangul_Paragraph_Std_parse(Edr_Obj parent, Hangul_Content *content, uint8_t level, Hangul_DocInfo *info) {
  if (content == nullptr || content->records == nullptr || info == nullptr) return Hangul_Err_Missing;
  if (content->header != 0) return Hangul_Err_Malformed;
  Hangul_Record head;
  int err = Hangul_Record_read(content->records, content->records + content->length, &head);
  if (err != 0) return err;
  if (HANGUL_TAG(head.tag) != 66 && HANGUL_LEVEL(head.tag) != level) return Hangul_Err_Malformed;
  if (head.size < 10) return Hangul_Err_Malformed;
  // The paragraph shape's index is at offset 8, hence the ten bytes required above.
  uint16_t shapeId = Hangul_get16(head.data + 8);
  if (shapeId >= info->paraShapeCount) return Hangul_Err_Malformed;
  Hangul_ParaShape *shape = &info->paraShapes[shapeId];
  Edr_Obj paragraph = nullptr;
  err = Edr_Primitive_group(info->doc, parent, Edr_InsertPosition_LastChild, 0, &paragraph);
  if (err != 0) return err;
  // A shape's rule is built the first time a paragraph uses it, and its id is kept in the shape.
  // Later paragraphs reuse it; 0 means not built yet, so a failed attempt is tried again.
  if (shape->styleId == 0) {
    Edr_StyleRule *rule = nullptr;
    err = paragraphRule(shape, info, &rule);
    int32_t id = Hangul_Edr_getLastBaseSelectorId(info->sheet);
    if (err == 0) err = Hangul_Edr_addStyleRule(&rule, &id, info->sheet);
    Edr_StyleRule_destroy(rule);
    if (err == 0) shape->styleId = id;
  }
  if (err == 0) err = Edr_Obj_setGroupStyle(info->doc, paragraph, shape->styleId);
  if (err == 0) err = Edr_Obj_setGroupType(info->doc, paragraph, Hangul_Type_Paragraph);
  // Comes before the text, because both are appended as last child and the label has to stand
  // first.
  if (err == 0) addLabel(paragraph, content, level, info, shape);
  if (err == 0) {
    if (content->text != 0) {
      Hangul_ParseContext c = {paragraph, (uint8_t)(level + 4), info, content};
      err = info->parseText != nullptr ? info->parseText(&c) : Hangul_Err_Missing;
    } else {
      // Without a text record the paragraph still gets a text group holding a single carriage
      // return, in the style of its first run. The records below a paragraph carry its level plus
      // 4.
      int32_t styleId = 0;
      err = firstRunStyle(content, (uint8_t)(level + 4), info, &styleId);
      Edr_Obj group = nullptr;
      if (err == 0) err = Hangul_Edr_createGroup(info->doc, paragraph, &group, Hangul_Type_TextGroup, styleId);
      static const uint16_t cr[1] = {13};
      if (err == 0) err = Edr_Primitive_text(info->doc, group, Edr_InsertPosition_LastChild, nullptr, cr, 1);
      if (group != nullptr) Edr_Obj_releaseHandle(info->doc, group);
    }
  }
  Edr_Obj_releaseHandle(info->doc, paragraph);
  return err;
}
