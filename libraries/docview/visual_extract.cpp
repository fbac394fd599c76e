/*
 * Reads the text of laid-out objects and maps laid-out runs and points back to offsets in the
 * document's text. An extraction record is started on an object, can be restarted on another, and
 * must be finished; it owns the compact-text reader and any copy of the text it had to make.
 * Offsets come from the run itself when it carries one, and otherwise from walking the text
 * object's runs from the first page on and matching them against its characters. The point lookup
 * builds on that offset and measures the run's text to find the character under the point.
 */
#include "libraries/docview/visual_extract.h"

#include "libraries/layout/visual_traverse.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/layout_hooks.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/static_object.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/compact_text.h"
#include "libraries/render/layout_objects.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/strings/text/ustring_text.h"

namespace {

int isWhite(uint16_t c) { return c <= 0x20 || c == 0x3000; }

// Gives null for a null object as well as for other kinds, so callers need test only the result.
Layout_TextPart *textOf(Edr_Layout_StaticObject *o) {
  return o != nullptr && o->kind == LayoutObject_Text
             ? (Layout_TextPart *)Edr_Layout_StaticObject_part(o)
             : nullptr;
}

// Text the record does not own is just forgotten. Clearing both fields makes a second call
// harmless.
void freeOwned(Layout_Extract *r) {
  if (r->ownsText) Pal_Mem_free(r->text);
  r->ownsText = 0;
  r->text = nullptr;
}

} // namespace

// The record must start zeroed, because Layout_extractRestart first releases whatever it finds in
// it. When the restart fails, the record holds no reader and no copy, so freeing the record itself
// is enough.
int Layout_extractStart(Layout_Extract **record, Edr_Layout_StaticObject *object) {
  *record = (Layout_Extract *)Pal_Mem_calloc(1, sizeof(Layout_Extract));
  if (*record == nullptr) return Error_OutOfMemory;
  if (Layout_extractRestart(*record, object) != 0) {
    Pal_Mem_free(*record);
    *record = nullptr;
    return Error_OutOfMemory;
  }
  return 0;
}

int Layout_extractRestart(Layout_Extract *r, Edr_Layout_StaticObject *object) {
  freeOwned(r);
  CompactText_finishExtract(r->compact);
  // The other methods tell compact text from other kinds by this pointer, so it must be null
  // unless a reader was started for the new object.
  r->compact = nullptr;
  r->object = object;
  r->length = 0;
  r->trailing = 0;
  if (object != nullptr && object->kind == LayoutObject_CompactText) {
    r->compact = CompactText_startExtract(object);
    if (r->compact == nullptr) return Error_OutOfMemory;
  }
  return 0;
}

void Layout_extractFinish(Layout_Extract *r) {
  if (r == nullptr) return;
  CompactText_finishExtract(r->compact);
  freeOwned(r);
  Pal_Mem_free(r);
}

int Layout_extractCountSubstrings(Edr_Layout_StaticObject *o) {
  if (o != nullptr && o->kind == LayoutObject_CompactText) return CompactText_countSubstrings(o);
  return 1;
}

int Layout_extractTextBox(Layout_Extract *r, BoundingBox *box) {
  Edr_Layout_StaticObject *o = r->object;
  if (r->compact != nullptr) {
    int err = CompactText_getInfo(r->compact, o, box, nullptr, nullptr, nullptr, 1);
    if (err == 0) return 0;
    *box = o->box;
    return err;
  }
  *box = BoundingBox{o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx, o->box.y1 + o->dy};
  return 0;
}

// Hands out the laid-out characters directly where it can and makes a copy only to convert glyph
// codes, to join white space from elsewhere, or to collapse white space. A copy belongs to the
// record and is freed on entry to the next call, so the caller must not free it.
int Layout_extractText(Layout_Extract *r, const uint16_t **text, int32_t *length,
                       const uint16_t *docText, int32_t docLength, int mode) {
  r->trailing = 0;
  freeOwned(r);
  if (r->compact != nullptr) {
    const uint16_t *piece = nullptr;
    int32_t len = 0;
    CompactText_extractText(r->compact, &piece, &len);
    if (mode == 1 && len > 0) {
      // Room for a terminator whatever the length, in whole 8-byte words.
      size_t bytes = ((size_t)len * 2 + 2 + 7) & ~(size_t)7;
      // Three characters need 3 * 2 + 2 = 8 bytes and get 8; four need 10 and get 16. The zeroed
      // memory supplies the terminator.
      uint16_t *copy = (uint16_t *)Pal_Mem_calloc(1, bytes);
      if (copy == nullptr) return Error_OutOfMemory;
      memcpy(copy, piece, (size_t)len * 2);
      const Layout_CompactTextPart *p =
          (const Layout_CompactTextPart *)Edr_Layout_StaticObject_part(r->object);
      // The codes are converted in place, in the copy, so the object's own text stays as it was.
      // Without a font the copy keeps the codes.
      if (p->attrs != nullptr && p->attrs->font != nullptr)
        Font_getUnicodeString(p->attrs->font, copy, len);
      r->text = copy;
      r->ownsText = 1;
      piece = copy;
    }
    r->length = len;
    *text = piece;
    *length = len;
    return 0;
  }
  Layout_TextPart *t = textOf(r->object);
  if (t == nullptr) {
    *text = nullptr;
    *length = 0;
    return 0;
  }
  const uint16_t *chars = t->text;
  // A negative length or missing characters count as an empty run.
  int32_t n = t->length < 0 || chars == nullptr ? 0 : t->length;
  const Edr_Text *source = r->object->source != nullptr && Edr_getObjectType(r->object->source) == Edr_ObjectType_Text
                               ? Edr_getTextData(r->object->source)
                               : nullptr;
  int32_t at = 0;
  // Here docText only switches the trailing white space on; the characters are read from the run's
  // own source text.
  if (docText != nullptr && chars != nullptr && (r->object->flags3 & Layout_Flag3_SourceCopy) &&
      Layout_TextPart_sourceOffset(r->object, source, &at)) {
    // A copy of a narrow text's characters: the white space after it in
    // the document joins a copy of its own.
    int32_t extra = 0;
    while ((int64_t)at + n + extra < source->length && isWhite(Edr_Text_at(source, at + n + extra))) extra++;
    if (extra > 0) {
      uint16_t *copy = (uint16_t *)Pal_Mem_malloc(sizeof(uint16_t) * ((size_t)n + (size_t)extra));
      if (copy == nullptr) return Error_OutOfMemory;
      memcpy(copy, chars, (size_t)n * sizeof(uint16_t));
      Edr_Text_copyChars(source, at + n, extra, copy + n);
      r->text = copy;
      r->ownsText = 1;
      chars = copy;
      n += extra;
      r->trailing = extra;
    }
  } else if (docText != nullptr && chars != nullptr && chars >= docText && chars <= docText + docLength) {
    // The run points into docText, so taking in the white space after it needs no copy, only a
    // greater length. In "ab  cd" the run "ab" has end = 2; n grows from 2 to 4 and trailing
    // becomes 2.
    int64_t end = (chars - docText) + (int64_t)n;
    while (end < docLength && isWhite(docText[end])) {
      end++;
      n++;
      r->trailing++;
    }
  }
  if (t->attrs != nullptr && (t->attrs->decoration & Layout_Text_Collapse) && n > 1) {
    int runs = 0;
    // A copy is worth making only if two white characters stand side by side; otherwise the text
    // is passed on unchanged.
    for (int32_t i = 1; i < n; i++)
      if (isWhite(chars[i]) && isWhite(chars[i - 1])) runs = 1;
    if (runs) {
      uint16_t *copy = (uint16_t *)Pal_Mem_malloc(sizeof(uint16_t) * (size_t)n);
      if (copy == nullptr) return Error_OutOfMemory;
      int32_t m = 0;
      for (int32_t i = 0; i < n; i++) {
        if (isWhite(chars[i])) {
          // The first white character of a run has become a space and the rest are dropped: "a",
          // tab, space, "b" shrinks from 4 units to the 3 of "a b". The result is never longer
          // than n, so the copy has room.
          if (m > 0 && copy[m - 1] == 0x20 && isWhite(chars[i - 1])) continue;
          copy[m++] = 0x20;
        } else {
          copy[m++] = chars[i];
        }
      }
      // chars may still point into the earlier copy, so that is freed only after the loop has read
      // it.
      if (r->ownsText) Pal_Mem_free(r->text);
      r->text = copy;
      r->ownsText = 1;
      chars = copy;
      n = m;
      if (r->trailing > 1) r->trailing = 1;
    }
  }
  r->length = n;
  *text = chars;
  *length = n;
  return 0;
}

// With a table, text and length are also inputs: the caller must keep the values of the last call,
// as they show whether the run still lies in the text already given. When the cursor ends, it is
// finished and *table set to null, so the caller must not finish it again.
int Layout_extractObjectFullText(Edr_Layout_StaticObject *o, const uint16_t **text, int32_t *length,
                                 Layout_CompactTable_Extract **table) {
  if (textOf(o) != nullptr && o->source != nullptr &&
      Edr_getObjectType(o->source) == Edr_ObjectType_Text) {
    Edr_Text *t = Edr_getTextData(o->source);
    // A narrow text has no 16-bit characters to point at: the run's own
    // copy stands for it (Layout_extractText reads the document's text
    // after such a run itself).
    *text = t->chars != nullptr ? t->chars : textOf(o)->text;
    *length = t->chars != nullptr ? t->length : textOf(o)->length;
    return 1;
  }
  if (table != nullptr && *table != nullptr) {
    Layout_TextPart *tp = textOf(o);
    // The run lies in the text the cursor gave last, so the cursor must not move on.
    if (tp != nullptr && *text != nullptr && tp->text >= *text && tp->text < *text + *length) return 1;
    // The run's own text places the cursor: 1 ends the table, 2 (the run
    // is none of the table's) ends the cursor.
    const Layout_Hooks *hooks = (*table)->hooks;
    int r = hooks != nullptr ? hooks->extractText(*table, text, length, nullptr, nullptr,
                                                  tp != nullptr ? tp->text : nullptr)
                             : 1;
    if (r == 0) return 1;
    if (hooks != nullptr) hooks->finishExtract(*table);
    *table = nullptr;
    if (r == 1) return 0;
  }
  *text = nullptr;
  *length = 0;
  return 1;
}

/* ---- offsets ------------------------------------------------------------------------------ */

namespace {

// State carried from run to run while the document's text is matched. c is the place in the text
// where the next run should begin. done is 0 while walking, 1 when the target was reached and
// result is set, and 2 when the runs stopped matching the text.
struct OffsetWalk {
  const uint16_t *doc;
  int32_t n;
  int32_t c;
  Edr_Layout_StaticObject *target;
  int done;
  int32_t result;
};

// Matches one document character against the run at *i; the run index
// moves past what matched.
int matchChar(const uint16_t *run, int32_t len, int32_t *i, uint16_t d) {
  // The caller must make sure that *i is below len, since this read comes before any check.
  uint16_t r = run[*i];
  if (r == d) {
    (*i)++;
    return 1;
  }
  // Layout may have changed the case of a letter, so characters that the table marks are compared
  // without case.
  if (d < 0x7F && r < 0x7F && (CTypeTab[d + 128] & 0x3) && utolower(r) == utolower(d)) {
    (*i)++;
    return 1;
  }
  // One document character may be shown as several units. They must all match; a partial match
  // leaves *i where it was.
  const uint16_t *rep = Ustring_replacementFormattingCharacter(d);
  if (rep != nullptr) {
    int32_t k = 0;
    while (rep[k] != 0 && *i + k < len && run[*i + k] == rep[k]) k++;
    if (k > 0 && rep[k] == 0) {
      *i += k;
      return 1;
    }
  }
  return 0;
}

// Called for each run in turn. A matched run moves c past its characters, so the next run is
// compared from there; an object without text leaves c alone.
int offsetCb(Edr_Layout_StaticObject *o, Point, void *data) {
  OffsetWalk *w = (OffsetWalk *)data;
  if (w->done) return 0;
  Layout_TextPart *t = textOf(o);
  const uint16_t *run = t == nullptr ? nullptr : t->text;
  int32_t len = t == nullptr || run == nullptr ? 0 : t->length;
  int32_t i = 0, j = w->c, skipped = 0;
  int first = 1;
  while (i < len && j < w->n) {
    if (matchChar(run, len, &i, w->doc[j])) {
      j++;
      first = 0;
      continue;
    }
    uint16_t d = w->doc[j];
    // At most one such character is passed over, and only before the run's first match. For the
    // text "ab", tab, "cd", the run "cd" starts with c = 2, skips the tab and, as the target, gets
    // offset 2 + 1 = 3.
    if (first && (d == 9 || (d < 0x7F && (CTypeTab[d + 128] & 0x40)))) {
      skipped++;
      j++;
      first = 0;
      if (len == 1) break;
      continue;
    }
    // Anything else: the layout no longer matches the text.
    w->done = 2;
    return 0;
  }
  // The target is tested only after its characters have matched, so a run that differs from the
  // text never yields an offset.
  if (o == w->target) {
    w->result = w->c + skipped;
    w->done = 1;
    return 0;
  }
  w->c = j;
  return 0;
}

} // namespace

// A run that cannot be matched is not an error: the result is 0 with *offset 0, and only *found
// tells this from a real offset of 0. firstPage must be no later than the page where the object's
// text begins, as the walk counts from the start of that text.
int Edr_Visual_getEdrTextOffset(Edr *doc, Edr_Obj textObj, Edr_Layout_StaticObject *run,
                                Edr_Layout_Page *firstPage, int32_t *offset, int *found) {
  (void)doc;
  *offset = 0;
  if (found != nullptr) *found = 0;
  if (textObj == nullptr || Edr_getObjectType(textObj) != Edr_ObjectType_Text) return 0;
  Edr_Text *text = Edr_getTextData(textObj);
  Layout_TextPart *t = textOf(run);
  int32_t at = 0;
  if (t != nullptr && Layout_TextPart_sourceOffset(run, text, &at)) {
    *offset = at;
    if (found != nullptr) *found = 1;
    return 0;
  }
  // A narrow text's runs all carry their offsets: a run not found above is
  // none of its.
  if (text->chars == nullptr) return 0;
  OffsetWalk w = {text->chars, text->length, 0, run, 0, 0};
  // The container walk goes on along the page's top-level containers.
  for (Edr_Layout_Page *p = firstPage; p != nullptr && !w.done; p = p->next) {
    int any = 0;
    int err = Edr_Layout_applyToContainerVisualRepresentation(p, p->root, textObj, offsetCb, &w, &any, 1);
    if (err != 0) return err;
  }
  if (w.done == 1) {
    *offset = w.result;
    if (found != nullptr) *found = 1;
  }
  return 0;
}

// Whether the character at offset of the text object ends its line (a
// paragraph mark or a line break): a point beyond the line's end then lies
// before it, still on the line, not after it on the next.
static int endsLine(Edr_Obj obj, int32_t offset) {
  if (obj == nullptr || Edr_getObjectType(obj) != Edr_ObjectType_Text) return 0;
  const Edr_Text *text = Edr_getTextData(obj);
  // An offset outside the text ends no line, so the caller need not check the range.
  if (text == nullptr || offset < 0 || offset >= text->length) return 0;
  uint16_t c = Edr_Text_at(text, offset);
  return c == 0x2029 || c == 0x2028 || c == 10 || c == 11 || c == 13;
}

int Edr_Visual_getTextOffsetAtObjPoint(Edr *doc, Edr_Layout_StaticObject *run,
                                       Edr_Layout_Page *firstPage, int32_t x, int32_t y,
                                       int32_t *offset, int *after) {
  *offset = 0;
  *after = 0;
  if (run == nullptr) return Error_MissingArgument;
  int32_t start = 0;
  // No found flag is asked for: for an unmatched run, start is 0 and the result counts from the
  // run's own beginning.
  int err = Edr_Visual_getEdrTextOffset(doc, run->source, run, firstPage, &start, nullptr);
  if (err != 0) return err;
  Point p = {x, y};
  // The widths below are those of the untransformed text, so the point is first taken back through
  // the run's transform.
  if (run->transform != nullptr) Wasp_Transform_transformPointInverse(&p, p, run->transform);
  Layout_TextPart *t = textOf(run);
  int32_t index = 0;
  int past = 0;
  if (t != nullptr && t->attrs != nullptr && t->text != nullptr && p.x > 0) {
    // The character under x: the first whose end lies beyond it.
    int32_t before = 0;
    for (index = 0; index < t->length; index++) {
      int32_t end = 0;
      // The whole beginning of the run is measured each time, not single characters added up, so
      // end is the true edge of the text so far.
      err = Layout_TextAttrs_measure(t->attrs, t->text, index + 1, &end);
      if (err != 0) return err;
      if (p.x < end) {
        // If the character reaches from 10 to 24, its middle is 17: x = 16 gives past = 0 and x =
        // 18 gives past = 1.
        past = p.x >= before + (end - before) / 2;
        break;
      }
      before = end;
    }
    // A point beyond the last character counts as lying after that character, which keeps the
    // index inside the run.
    if (index == t->length && t->length > 0) {
      index = t->length - 1;
      past = 1;
    }
    if (past && endsLine(run->source, start + index)) past = 0;
  }
  *offset = start + index;
  *after = past;
  return 0;
}
