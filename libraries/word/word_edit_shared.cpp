// The editing logic the Word readers share: private-data forwarders, indent
// levels, the selectable and editable tests, hyperlink styling, deleting
// text objects with the ancestors they empty, the list slot wrappers and
// the list-members collection. See word_edit.h.
#include "libraries/word/word_edit.h"
#include "libraries/word/word_style.h"

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/tree/edr_clone.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/edr_edit_calls.h"
#include "libraries/word/word_edit_internal.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace word_edit {

// The -1 lets callers compare the result with a G_ value without first checking for null or for a
// text object, and lets deleteObject use type >= 0 as its test for a group.
int32_t groupType(Edr *doc, Edr_Obj obj) {
  int32_t type = -1;
  if (obj != nullptr && Edr_Obj_isGroup(doc, obj)) Edr_Obj_getGroupType(doc, obj, &type);
  return type;
}

Edr_Obj ancestor(Edr *doc, Edr_Obj obj, int32_t type) {
  Edr_Obj out = nullptr;
  // A failed lookup is not reported: the caller gets null, the same as when no such ancestor
  // exists.
  if (obj != nullptr) Edr_Obj_getAncestorOfType(doc, obj, type, &out);
  return out;
}

Edr_Obj selfOrAncestor(Edr *doc, Edr_Obj obj, int32_t type) {
  if (obj == nullptr) return nullptr;
  if (groupType(doc, obj) == type) {
    Edr_Obj out = nullptr;
    // A second claim is taken on obj itself, so the caller releases the result in the same way
    // whichever branch produced it.
    Edr_Obj_claimHandle(doc, obj, &out);
    return out;
  }
  return ancestor(doc, obj, type);
}

void release(Edr *doc, Edr_Obj obj) {
  if (obj != nullptr) Edr_Obj_releaseHandle(doc, obj);
}

// Looks up one property for the readers below. A group with a style name is answered from that
// style alone; otherwise a copy of its inline rule is searched. A *kind of 0 means not found, and
// for keyword kinds such as Inline just *kind is set on the inline path. The result is an error
// code, except for 0x7FFFFFFF, which means success with a column set the caller must destroy.
int styleValue(Edr *doc, Edr_Obj group, int32_t type, uint16_t *kind, uintptr_t *value) {
  *kind = 0;
  int32_t name = 0;
  Edr_Obj_getGroupStyleByIndex(doc, group, 0, &name);
  if (name != 0) return Word_Style_getStyleValue(doc, name, type, kind, value);
  Edr_StyleRule *rule = nullptr;
  int err = Edr_Obj_getGroupInlineStyleRule(doc, group, &rule);
  if (err != 0 || rule == nullptr) return err;
  const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, type);
  if (p != nullptr) {
    *kind = Edr_Style_getPropertyValue(p);
    // The cast through uint32_t keeps the bit pattern of a negative length: -0x8000 travels as
    // 0xFFFF8000 and length() casts it back to -0x8000.
    if (*kind == Edr_StyleV__Length) *value = (uintptr_t)(uint32_t)Edr_Style_getPropertyLength(p);
    else if (*kind == Edr_StyleV__Number) *value = (uintptr_t)(uint32_t)Edr_Style_getPropertyNumber(p);
    else if (*kind == Edr_StyleV__Columns) {
      // The rule is a copy: hand back a copy the caller may read after it.
      *kind = 0;
      Edr_Style_Columns *cols = Edr_Style_getPropertyColumns(p), *copy = nullptr;
      // If copying fails, *kind stays 0 and the property looks absent instead of raising an error.
      if (cols != nullptr && Edr_Style_Columns_copy(&copy, cols) == 0) {
        *kind = Edr_StyleV__Columns;
        *value = (uintptr_t)copy;
        // This return bypasses the destroy at the end of the function, so the rule has to be freed
        // here as well.
        Edr_StyleRule_destroy(rule);
        return 0x7FFFFFFF; // tells columnsValue the pointer is owned
      }
    }
  }
  Edr_StyleRule_destroy(rule);
  return 0;
}

int length(Edr *doc, Edr_Obj group, int32_t type, int32_t *out) {
  uint16_t kind = 0;
  uintptr_t value = 0;
  int err = styleValue(doc, group, type, &kind, &value);
  if (err == Error_OutOfMemory) {
    // The caller learns just yes or no, so the memory failure is marked as deliberately ignored
    // before it is dropped.
    Error_setIgnoreErrOom();
    err = 0;
  }
  if (err == 0 && kind == Edr_StyleV__Length) {
    *out = (int32_t)(uint32_t)value;
    return 1;
  }
  // *out is left untouched on this path; getTextIndent and lengthOr0 depend on that by setting 0
  // beforehand.
  return 0;
}

// A result of 0 stands both for a missing property and for a real zero length; use length() where
// the difference matters.
int32_t lengthOr0(Edr *doc, Edr_Obj group, int32_t type) {
  int32_t v = 0;
  return length(doc, group, type, &v) ? v : 0;
}

int32_t smallestColumn(Edr *doc, Edr_Obj group, int *found) {
  *found = 0;
  uint16_t kind = 0;
  uintptr_t value = 0;
  int err = styleValue(doc, group, Edr_StyleP_KeldaColumns, &kind, &value);
  // The ownership marker is not a failure, so it has to be told apart before err is tested.
  bool owned = err == 0x7FFFFFFF;
  if ((err != 0 && !owned) || kind != Edr_StyleV__Columns || value == 0) return 0;
  const Edr_Style_Columns *cols = (const Edr_Style_Columns *)value;
  int32_t count = 0, flags = 0, width = 0;
  Edr_Style_Columns_getParams(cols, &count, &flags, &width);
  int32_t least = 0;
  for (int32_t i = 0; i < count; i++) {
    Edr_Style_Column c = {};
    Edr_Style_Columns_getColumn(cols, i, &c);
    if (i == 0 || c.width < least) least = c.width;
  }
  // With equal spacing and a positive common width, that width replaces the minimum found in the
  // loop. Columns of 3, 2 and 4 inches give 2 inches without the flag; with it and a common width
  // of 2.5 inches the answer is 2.5.
  if (count > 0 && (flags & Edr_Style_Columns_EqualSpacing) && width > 0) least = width;
  // A column set that came from a named style was not copied by styleValue and must not be freed
  // here.
  if (owned) Edr_Style_Columns_destroy((Edr_Style_Columns *)value);
  *found = count > 0;
  return least;
}

int setOwnProperties(Edr *doc, Edr_Obj group, const Edr_Style_Property *properties, int count, int remove) {
  return Edr_Hooks_selUpdateGroupStyleProp(doc, properties, count, group, remove);
}

int paragraphMark(Edr *doc, Edr_Obj run) {
  // U+2029, the Unicode paragraph separator, fits one UTF-16 unit, hence the length of 1 below.
  // scanText skips the same character, so a paragraph holding just this mark counts as blank.
  static const uint16_t mark = 0x2029;
  return Edr_Primitive_text(doc, run, Edr_InsertPosition_LastChild, nullptr, &mark, 1);
}

int shallowCopy(Edr *doc, Edr_Obj source, Edr_Obj ref, int position, Edr_Obj *out) {
  *out = nullptr;
  Edr_Obj copy = nullptr;
  int err = Edr_Obj_cloneCreate(doc, source, 0, doc, &copy);
  if (err == 0) err = Edr_insertObject(doc, ref, (Edr_InsertPosition)position, copy, out);
  // The handle from cloning is dropped on success and failure alike; the one the caller keeps is
  // the handle that insertion stored in *out.
  release(doc, copy);
  return err;
}

int newRun(Edr *doc, Edr_Obj paragraph, Edr_Obj source, Edr_Obj *out) {
  // Either way the run arrives without children, so the caller has to add its text, as
  // deleteObject does with paragraphMark.
  if (source != nullptr) return shallowCopy(doc, source, paragraph, Edr_InsertPosition_LastChild, out);
  return Edr_Primitive_group(doc, paragraph, Edr_InsertPosition_LastChild, G_Run, out);
}

Edr_Obj selectionFirst(Edr *doc) {
  Edr_Sel *sel = nullptr;
  Edr_Obj first = nullptr;
  // A failure to read the selection gives null, which callers treat as no selection. The first
  // object is claimed before the selection is destroyed, so the handle stays valid after it.
  if (Edr_Hooks_selGet(doc, &sel) == 0 && sel != nullptr) Edr_Hooks_selFirstHandle(doc, sel, &first);
  Edr_Hooks_selDestroy(doc, sel);
  return first;
}

} // namespace word_edit

using namespace word_edit;

namespace {
// Word_EditText_deleteObject tests for this value as a literal 9, so the two must change together.
constexpr int WordEdit_NoCallback = 9; // the importer installed no list callback
}

/* ---- private-data forwarders -------------------------------------------------------------- */

int Word_Edit_updatePrivData(Word_Edit *context, Edr_Obj object, void *data, int kind) {
  if (context == nullptr || data == nullptr) return Error_MissingArgument;
  if (object == nullptr) return Error_BadArgument;
  // An empty slot counts as success here, unlike the list wrappers with WordEdit_NoCallback, so
  // edits such as setIndent also complete for a reader that installs no private-data callback.
  if (context->updatePrivData == nullptr) return 0;
  return context->updatePrivData(context->document, object, data, kind);
}

int Word_Edit_removePrivData(Word_Edit *context, Edr_Obj object, int kind) {
  if (context == nullptr) return Error_MissingArgument;
  if (context->removePrivData == nullptr) return 0;
  return context->removePrivData(context->document, object, kind);
}

int Word_Edit_removeFieldCodeProperties(Word_Edit *context, Edr_Obj object) {
  if (context == nullptr || object == nullptr) return Error_MissingArgument;
  if (context->removeFieldCodeProperties == nullptr) return 0;
  return context->removeFieldCodeProperties(context->document, object);
}

/* ---- indent levels ------------------------------------------------------------------------ */

int Word_Edit_getTextIndent(Word_Edit *context, Edr_Obj group, int32_t *out) {
  if (out != nullptr) *out = 0;
  if (context == nullptr || out == nullptr || context->document == nullptr) return Error_MissingArgument;
  if (group == nullptr) return Error_BadArgument;
  // The result can be ignored: *out is already 0, and length() writes to it just when the property
  // exists.
  length(context->document, group, Edr_StyleP_TextIndent, out);
  return 0;
}

namespace {

// Whether the paragraph is a list item: an empty slot or a failure counts
// as no.
int listItem(Word_Edit *context, Edr_Obj paragraph) {
  int flag = 0;
  // The slot is called directly, without the paragraph check made by Word_EditList_isList, so the
  // caller answers for the object being a paragraph.
  if (context->isList == nullptr || context->isList(context, paragraph, &flag) != 0) return 0;
  return flag;
}

} // namespace

int Word_Edit_getMarginLeft(Word_Edit *context, Edr_Obj paragraph, int withFirstLine, int32_t *out) {
  if (out != nullptr) *out = 0;
  if (context == nullptr || out == nullptr) return Error_MissingArgument;
  if (paragraph == nullptr) return Error_BadArgument;
  if (context->document == nullptr) return Error_MissingArgument;
  Edr *doc = context->document;
  int32_t left = 0;
  // Without a MarginLeft the answer is 0, even for a list item that has a TextIndent.
  if (!length(doc, paragraph, Edr_StyleP_MarginLeft, &left)) return 0;
  int32_t first = 0;
  // A hanging indent is negative and moves the first line left: a margin of 0x8000 (half an inch)
  // with a TextIndent of -0x4000 gives 0x4000.
  if (withFirstLine && listItem(context, paragraph) && length(doc, paragraph, Edr_StyleP_TextIndent, &first))
    left += first;
  *out = left;
  return 0;
}

// List items normally report the level kept by the importer, and other paragraphs a level measured
// from their margin. The first item of a list at its outermost level is measured too, because its
// margin shows how far the whole list is moved.
int Word_Edit_getIndentLevel(Word_Edit *context, Edr_Obj object, int32_t *level) {
  if (context == nullptr || level == nullptr) return Error_MissingArgument;
  if (object == nullptr || context->document == nullptr) return Error_BadArgument;
  Edr *doc = context->document;
  // The search starts at the parent, so object should be something inside the paragraph, such as a
  // run. With no paragraph above it the call succeeds and leaves *level as the caller set it.
  Edr_Obj paragraph = ancestor(doc, object, G_Paragraph);
  if (paragraph == nullptr) return 0;
  int err = 0;
  bool done = false;
  if (listItem(context, paragraph)) {
    int first = 0;
    err = Word_EditList_isFirstItem(context, paragraph, &first);
    int listLevel = err == 0 ? Word_EditList_getIndent(context, paragraph) : 0;
    // An importer level of 0 means unknown and is taken as 8, which is reported below as level 7.
    if (err == 0 && listLevel == 0) listLevel = 8;
    // The importer counts from 1 and the result from 0, so 3 becomes 2. A first item at 1 fails
    // this test and goes on to the margin calculation.
    if (err == 0 && (listLevel > 1 || !first)) {
      *level = listLevel - 1;
      done = true;
    }
  }
  if (err == 0 && !done) {
    int32_t left = 0;
    err = Word_Edit_getMarginLeft(context, paragraph, 1, &left);
    // One level is 0x8000, half an inch in 16.16 inches. Division truncates towards zero: 0xC000
    // gives 1, -0x4000 gives 0 and -0x8000 gives -1.
    if (err == 0) *level = left / 0x8000;
  }
  release(doc, paragraph);
  return err;
}

namespace {

// The width a paragraph has inside its container (0 when unknown).
int32_t availableWidth(Edr *doc, Edr_Obj paragraph) {
  Edr_Obj textBox = ancestor(doc, paragraph, G_TextBox);
  Edr_Obj cell = ancestor(doc, paragraph, G_Cell);
  int32_t width = 0;
  auto boxWidth = [&](Edr_Obj box) {
    // A text box or body 6 inches wide with 1 inch margins leaves 4 inches, 0x40000, which is room
    // for 8 levels. Cells are reduced by their padding instead.
    return lengthOr0(doc, box, Edr_StyleP_Width) - lengthOr0(doc, box, Edr_StyleP_MarginLeft) -
           lengthOr0(doc, box, Edr_StyleP_MarginRight);
  };
  auto cellWidth = [&](Edr_Obj c) {
    return lengthOr0(doc, c, Edr_StyleP_Width) - lengthOr0(doc, c, Edr_StyleP_PaddingLeft) -
           lengthOr0(doc, c, Edr_StyleP_PaddingRight);
  };
  // The nearest kind first: a text box, a cell, a section, the body; a
  // narrower cell inside a text box (or the other way round) wins.
  Edr_Obj nearest = nullptr;
  // Both are ancestors of the same paragraph, so one must contain the other, and the inner one is
  // the nearest.
  if (textBox != nullptr && cell != nullptr)
    nearest = Edr_Obj_isAncestor(doc, cell, textBox) ? cell : textBox;
  else
    nearest = textBox != nullptr ? textBox : cell;
  if (nearest != nullptr) {
    Edr_Obj other = nearest == textBox ? cell : textBox;
    int32_t w = lengthOr0(doc, nearest, Edr_StyleP_Width);
    Edr_Obj used = nearest;
    // Raw widths are compared, before margins or padding. A 3 inch cell inside a 2 inch text box
    // is limited by the box, so the box supplies the width.
    if (other != nullptr && lengthOr0(doc, other, Edr_StyleP_Width) < w) used = other;
    width = used == cell ? cellWidth(cell) : boxWidth(textBox);
  } else {
    Edr_Obj section = ancestor(doc, paragraph, G_Section);
    if (section != nullptr) {
      int found = 0;
      // The narrowest column is used so that the limit holds in whichever column the paragraph is
      // laid out. A section without column data gives 0 and the body is not consulted.
      int32_t least = smallestColumn(doc, section, &found);
      width = found ? least : 0;
      release(doc, section);
    } else {
      Edr_Obj body = ancestor(doc, paragraph, G_Body);
      if (body != nullptr) width = boxWidth(body);
      release(doc, body);
    }
  }
  release(doc, textBox);
  release(doc, cell);
  return width;
}

} // namespace

int Word_Edit_getMaxIndentLevel(Word_Edit *context, int32_t *maximum) {
  if (context == nullptr || maximum == nullptr || context->document == nullptr) return Error_MissingArgument;
  *maximum = 0;
  Edr *doc = context->document;
  // The paragraph comes from the current selection, not from an argument, so the answer follows
  // the selection even when the caller is working on another object.
  Edr_Obj first = selectionFirst(doc);
  if (first == nullptr) return 0;
  // The selected object may be the paragraph itself, so it is tested before its ancestors.
  Edr_Obj paragraph = selfOrAncestor(doc, first, G_Paragraph);
  release(doc, first);
  if (paragraph == nullptr) return 0;
  int err = 0;
  int32_t width = availableWidth(doc, paragraph);
  if (width != 0) {
    if (listItem(context, paragraph)) {
      int isFirst = 0;
      err = Word_EditList_isFirstItem(context, paragraph, &isFirst);
      // Items after the first take their limit from the importer, which may return 0 for unknown.
      if (err == 0 && !isFirst) {
        *maximum = Word_EditList_getMaxIndent(context, paragraph, width);
      } else if (err == 0) {
        int32_t with = 0, without = 0;
        err = Word_Edit_getMarginLeft(context, paragraph, 1, &with);
        if (err == 0) err = Word_Edit_getMarginLeft(context, paragraph, 0, &without);
        // The difference of the two margins is the TextIndent that getIndentLevel also counts for
        // a first item, so level and maximum use the same scale. A width of 0x40000 with an indent
        // of -0x4000 leaves 0x3C000, which is 7 levels instead of 8.
        if (err == 0) *maximum = (width + (with - without)) / 0x8000;
      }
    } else {
      *maximum = width / 0x8000;
    }
  }
  release(doc, paragraph);
  return err;
}

int Word_Edit_getIndent(Word_Edit *context, Edr_Obj object, int32_t *level, int32_t *maximum) {
  if (context == nullptr || level == nullptr || maximum == nullptr) return Error_MissingArgument;
  if (object == nullptr) return Error_BadArgument;
  *level = 0;
  int err = Word_Edit_getIndentLevel(context, object, level);
  if (err != 0) return err;
  // The level belongs to object but the maximum to the selection, so the pair fits together just
  // when object lies in the selected paragraph.
  err = Word_Edit_getMaxIndentLevel(context, maximum);
  // The range is shifted to start at 0 while keeping its size: level -2 with maximum 8 becomes
  // level 0 with maximum 10. setIndent undoes this shift.
  if (*level < 0) {
    *maximum -= *level;
    *level = 0;
  }
  return err;
}

// Takes a level on the scale that getIndent reports, checks it against the shifted maximum,
// converts it back to the real scale, and then either lets the importer move a list item or writes
// a new left margin.
int Word_Edit_setIndent(Word_Edit *context, Edr_Obj object, int32_t level) {
  if (context == nullptr) return Error_MissingArgument;
  if (object == nullptr || context->document == nullptr) return Error_BadArgument;
  Edr *doc = context->document;
  int32_t current = 0, maximum = 0;
  int err = Word_Edit_getIndent(context, object, &current, &maximum);
  if (err != 0) return err;
  if (level > maximum) return Error_BadArgument;
  int32_t raw = 0;
  // getIndent reports a negative level as 0, so the level is read again to recover the amount of
  // the shift.
  err = Word_Edit_getIndentLevel(context, object, &raw);
  if (err != 0) return err;
  // With a raw level of -2, a requested 3 becomes 1 and a requested 0 becomes -2. Levels that were
  // not negative pass unchanged.
  int32_t target = raw < 0 ? level + raw : level;
  Edr_Obj paragraph = ancestor(doc, object, G_Paragraph);
  if (paragraph == nullptr) return 0;
  if (listItem(context, paragraph)) {
    err = Word_EditList_setIndent(context, paragraph, raw, target);
  } else if (target < 0) {
    err = Error_BadArgument;
  } else {
    // Level 3 gives 0x18000, which is 1.5 inches. This replaces the whole margin, so a position
    // between two levels is lost.
    int32_t left = target * 0x8000;
    Edr_Style_Property p;
    Edr_Style_initialiseProperty(&p);
    Edr_Style_setPropertyLength(&p, Edr_StyleP_MarginLeft, left);
    err = setOwnProperties(doc, paragraph, &p, 1, 0);
    // The importer is told after the tree has accepted the margin, so a failed property update
    // leaves its private data alone. Kind Word_PrivData_Indent expects a pointer to an int32_t,
    // which left is.
    if (err == 0) err = Word_Edit_updatePrivData(context, paragraph, &left, Word_PrivData_Indent);
  }
  release(doc, paragraph);
  return err;
}

/* ---- tests of objects --------------------------------------------------------------------- */

int Word_Edit_isInTable(Edr *document, int *flag) {
  if (document == nullptr || flag == nullptr) return Error_MissingArgument;
  Edr_Obj first = selectionFirst(document);
  if (first == nullptr) return 0;
  // The search begins above the first selected object, so a table block that is itself selected
  // counts just when it is nested in another one.
  Edr_Obj block = ancestor(document, first, G_TableBlock);
  *flag = block != nullptr;
  release(document, block);
  release(document, first);
  return 0;
}

int Word_Edit_removeHyperlinkStyle(Edr *document, Edr_Obj object) {
  if (document == nullptr || object == nullptr) return Error_MissingArgument;
  Edr_Style_Property p[2];
  Edr_Style_initialiseProperty(&p[0]);
  Edr_Style_initialiseProperty(&p[1]);
  Edr_Style_setPropertyType(&p[0], Edr_StyleP_KeldaUnderlineType, Edr_StyleV_None);
  Edr_Style_setPropertyType(&p[1], Edr_StyleP_Color, Edr_StyleV_None);
  // The final 1 asks for removal, so the None values above are not written as new settings.
  return setOwnProperties(document, object, p, 2, 1);
}

namespace {

struct TextScan {
  int other; // a character other than a paragraph mark, space or form feed
};

// Traversal callback for isSelectable. Objects other than text are passed over, and one character
// that is not blank settles the answer, so the traversal is stopped there.
int scanText(Edr *doc, Edr_Obj obj, int *stop, int *, void *data) {
  if (Edr_getObjectType(obj) != Edr_ObjectType_Text) return 0;
  const Edr_Text *t = Edr_getTextData(obj);
  for (int32_t i = 0; t != nullptr && i < t->length; i++) {
    uint16_t c = Edr_Text_at(t, i);
    if (c != 0x2029 && c != 0x20 && c != 0x0C) {
      ((TextScan *)data)->other = 1;
      *stop = 1;
      return 0;
    }
  }
  (void)doc;
  return 0;
}

// Calls test on object and each ancestor while the flag stays 1.
int upward(Edr *doc, Edr_Obj object, int *flag, int (*one)(Edr *, Edr_Obj, int *, void *), void *data) {
  Edr_Obj at = nullptr;
  int err = Edr_Obj_claimHandle(doc, object, &at);
  // The caller must set *flag to 1 first, or no object is tested. One claim is held at a time: the
  // parent is claimed before the current object is released, and the release after the loop covers
  // each early exit.
  while (err == 0 && at != nullptr && *flag) {
    err = one(doc, at, flag, data);
    if (err != 0 || !*flag) break;
    Edr_Obj parent = nullptr;
    err = Edr_Obj_getParent(doc, at, &parent);
    release(doc, at);
    at = parent;
  }
  release(doc, at);
  return err;
}

// Adapts the importer's three-argument test to the callback shape of upward, with the function
// pointer travelling as the data argument.
int callTest(Edr *doc, Edr_Obj obj, int *flag, void *test) { return ((Word_Edit_TestFn)test)(doc, obj, flag); }

struct EditableData {
  Word_Edit_TestFn test;
  Edr_EditObjData *data;
};

// Judges one object on the way up. Images pass, text is left to the importer's test, and groups
// pass unless they are drawings. For a drawing the wrapping is recorded in data: kind 0 none, 1
// inline with the handle in second, 2 otherwise with the handle in third.
int editableOne(Edr *doc, Edr_Obj obj, int *flag, void *d) {
  EditableData *e = (EditableData *)d;
  if (Edr_Obj_isImage(doc, obj)) return 0;
  if (Edr_Obj_isText(doc, obj)) return e->test(doc, obj, flag);
  int32_t type = groupType(doc, obj);
  bool drawing = type == G_LockedCanvas || type == G_Chart || type == G_Diagram || type == G_Picture ||
                 type == G_Object13 || type == G_VmlPicture;
  if (!drawing || e->data == nullptr) return 0;
  Edr_Obj child = nullptr;
  // The wrapping is read from the drawing's first child, not from the drawing group, so a drawing
  // without children is reported as not editable.
  int err = Edr_Obj_getFirstChild(doc, obj, &child);
  if (err != 0 || child == nullptr) {
    *flag = 0;
    return err;
  }
  uint16_t kind = 0;
  uintptr_t value = 0;
  err = styleValue(doc, child, Edr_StyleP_KeldaTextWrapping, &kind, &value);
  release(doc, child);
  if (err != 0) {
    *flag = 0;
    return err;
  }
  if (kind == Edr_StyleV_None || kind == 0) {
    e->data->kind = 0;
    return 0;
  }
  Edr_Obj claimed = nullptr;
  // data outlives the walk, so it needs its own claim, which the caller releases later.
  err = Edr_Obj_claimHandle(doc, obj, &claimed);
  if (err != 0) return err;
  if (kind == Edr_StyleV_Inline) {
    e->data->kind = 1;
    // When drawings are nested the walk meets the inner one first, and an outer one with the same
    // wrapping replaces it. The old handle is released here, so the handle fields of data must be
    // null or valid when isEditable is called.
    release(doc, e->data->second);
    e->data->second = claimed;
  } else {
    e->data->kind = 2;
    release(doc, e->data->third);
    e->data->third = claimed;
  }
  return 0;
}

} // namespace

int Word_Edit_isSelectable(Edr *document, Edr_Obj object, Word_Edit_TestFn test, int *flag) {
  if (document == nullptr || flag == nullptr || object == nullptr || test == nullptr) return Error_MissingArgument;
  *flag = 1;
  int32_t type = groupType(document, object);
  // Just the object asked about is examined this way. A paragraph with visible text is refused,
  // but a run inside that paragraph goes straight to the importer's test.
  if (type == G_Paragraph) {
    TextScan scan = {0};
    // A paragraph holding nothing but marks, spaces and form feeds leaves scan.other at 0 and
    // still has to pass the test below.
    int err = Edr_traverseHandle(document, scanText, nullptr, &scan, 0, object);
    if (err != 0) return err;
    if (scan.other) {
      *flag = 0;
      return 0;
    }
  } else if (type == G_TableBlock) {
    *flag = 0;
    return 0;
  }
  return upward(document, object, flag, callTest, (void *)test);
}

int Word_Edit_isEditable(Edr *document, Edr_Obj object, Word_Edit_TestFn test, int *flag, Edr_EditObjData *data) {
  if (document == nullptr || flag == nullptr || object == nullptr || test == nullptr) return Error_MissingArgument;
  *flag = 1;
  EditableData e = {test, data};
  return upward(document, object, flag, editableOne, &e);
}

/* ---- deleting text ------------------------------------------------------------------------ */

namespace {

// Whether the group still holds an image or a text object the importer
// calls editable.
int holdsContent(Edr *doc, Edr_Obj group, int *holds) {
  *holds = 0;
  Edr_Obj child = nullptr;
  int err = Edr_Obj_getFirstChild(doc, group, &child);
  while (err == 0 && child != nullptr && !*holds) {
    if (Edr_Obj_isImage(doc, child)) {
      *holds = 1;
    } else if (Edr_Obj_isText(doc, child)) {
      // Text that is not editable does not count as content, so a group holding nothing else is
      // treated as empty and deleted along with it.
      int editable = 0;
      int e = Edr_Document_Edit_isObjEditable(doc, child, &editable, nullptr);
      if (e == Error_OutOfMemory) Error_setIgnoreErrOom();
      else if (e == 0 && editable) *holds = 1;
    } else if (Edr_Obj_isGroup(doc, child)) {
      err = holdsContent(doc, child, holds);
    }
    // The sibling is fetched while child is still claimed. After an error or a find, next stays
    // null and the loop ends.
    Edr_Obj next = nullptr;
    if (err == 0 && !*holds) err = Edr_Obj_getNextSibling(doc, child, &next);
    release(doc, child);
    child = next;
  }
  release(doc, child);
  return err;
}

} // namespace

// Destroys the object, then climbs as long as the parent holds no content. Deleting the sole text
// of a run removes the text, then the run, then the paragraph, and the climb stops there, so
// sections and the body are not removed. If the paragraph lies in a table cell, it is refilled
// instead of destroyed.
int Word_EditText_deleteObject(Word_Edit *context, Edr *document, Edr_Obj object) {
  if (context == nullptr || document == nullptr) return Error_MissingArgument;
  if (object == nullptr) return 0;
  Edr *doc = document;
  Edr_Obj current = nullptr, lastRun = nullptr;
  int err = Edr_Obj_claimHandle(doc, object, &current);
  while (err == 0 && current != nullptr) {
    Edr_Obj parent = nullptr;
    // The parent is claimed before current is destroyed, because afterwards it could no longer be
    // reached from current.
    err = Edr_Obj_getParent(doc, current, &parent);
    if (err != 0) break;
    int32_t type = groupType(doc, current);
    // Remembers the group directly under the paragraph. The claim keeps it available as a pattern
    // for the fresh run of a cell, even though the group itself has been destroyed by then.
    if (type >= 0 && groupType(doc, parent) == G_Paragraph) {
      release(doc, lastRun);
      Edr_Obj_claimHandle(doc, current, &lastRun);
    }
    if (type == G_Paragraph) {
      Edr_Obj cell = ancestor(doc, current, G_Cell);
      if (cell != nullptr) {
        release(doc, cell);
        // A cell keeps its paragraph: it gets a fresh paragraph mark.
        Edr_Obj run = nullptr;
        // lastRun is null when no group below the paragraph was passed on the way up; newRun then
        // makes an empty run.
        err = newRun(doc, current, lastRun, &run);
        if (err == 0) err = paragraphMark(doc, run);
        // The run may be a copy of one that belonged to a field, and the new paragraph mark must
        // not be taken as part of that field.
        if (err == 0) err = Word_Edit_removeFieldCodeProperties(context, run);
        release(doc, run);
        release(doc, parent);
        break;
      }
    }
    Edr_Obj doomed = nullptr;
    // Edr_Obj_destroy gets a claim of its own, while current keeps the claim that the list refresh
    // and the final release still need.
    err = Edr_Obj_claimHandle(doc, current, &doomed);
    if (err == 0) err = Edr_Obj_destroy(doc, doomed);
    if (err == 0 && type == G_Paragraph) {
      // The list it belonged to is numbered again from its other members.
      int e = Word_EditList_refresh(context, current);
      if (e != 0 && e != 9 && e != Error_BadArgument) err = e;
      release(doc, parent);
      break;
    }
    if (err != 0 || parent == nullptr) {
      release(doc, parent);
      break;
    }
    int holds = 0;
    // Checked after the child is gone, so the answer covers just what is left in the parent.
    err = holdsContent(doc, parent, &holds);
    if (err != 0 || holds) {
      release(doc, parent);
      break;
    }
    release(doc, current);
    current = parent;
  }
  release(doc, current);
  release(doc, lastRun);
  return err;
}

/* ---- searches ----------------------------------------------------------------------------- */

int Word_EditUtils_getNextTextSibling(Edr *document, Edr_Obj object, Edr_Obj *run) {
  if (document == nullptr || run == nullptr) return Error_MissingArgument;
  *run = nullptr;
  if (object == nullptr) return 0;
  Edr_Obj at = nullptr;
  int err = Edr_Obj_claimHandle(document, object, &at);
  while (err == 0 && at != nullptr) {
    int32_t type = groupType(document, at);
    Edr_Obj next = nullptr;
    // The walk moves on before it tests, so object itself is not returned even if it is a run. For
    // a bookmark or hyperlink it continues with the children: from a hyperlink whose first child
    // is a run, that run is the result.
    if (type == G_Bookmark || type == G_Hyperlink) err = Edr_Obj_getFirstChild(document, at, &next);
    else err = Edr_Obj_getNextSibling(document, at, &next);
    release(document, at);
    at = next;
    if (at != nullptr && groupType(document, at) == G_Run) {
      *run = at;
      return 0;
    }
  }
  release(document, at);
  return err;
}

namespace {

struct Successor {
  int32_t type;
  int skip;
  Edr_Obj found;
};

int findSuccessor(Edr *doc, Edr_Obj obj, int *stop, int *skip, void *data) {
  Successor *s = (Successor *)data;
  if (Edr_getObjectType(obj) != Edr_ObjectType_Group) return 0;
  int32_t type = Edr_getGroupData(obj)->type;
  // The type is compared before the skip rule, so a search for a picture group still finds one
  // when skipObjects is set; skipping just keeps the traversal out of its children.
  if (type == s->type) {
    // If the claim fails, the search stops with found null, and the caller sees the same outcome
    // as when nothing matched.
    if (Edr_Obj_claimHandle(doc, obj, &s->found) != 0) s->found = nullptr;
    *stop = 1;
    return 0;
  }
  if (s->skip && (type == G_Picture || type == G_Object13 || type == G_Object17 || type == G_VmlPicture)) *skip = 1;
  return 0;
}

} // namespace

int Word_EditUtils_getSuccessorOfType(Edr *document, Edr_Obj start, int32_t type, int skipObjects, Edr_Obj *out) {
  if (document == nullptr || out == nullptr) return Error_MissingArgument;
  if (start == nullptr) return Error_BadArgument;
  Successor s = {type, skipObjects, nullptr};
  int err = Edr_traverseHandle(document, findSuccessor, nullptr, &s, 1, start);
  if (s.found != nullptr) {
    // The claim passes to the caller just when the whole traversal succeeded; otherwise it is
    // released here and *out keeps its value.
    if (err == 0) *out = s.found;
    else release(document, s.found);
  }
  return err;
}

/* ---- list slots --------------------------------------------------------------------------- */

int Word_EditList_getListProp(Word_Edit *context, Edr_Obj object, ListProperty *property) {
  if (context == nullptr || property == nullptr) return Error_MissingArgument;
  if (context->getListProp == nullptr) return WordEdit_NoCallback;
  return context->getListProp(context, object, property);
}

int Word_EditList_setListProp(Word_Edit *context, Edr_Obj object, ListProperty *property) {
  if (context == nullptr || property == nullptr) return Error_MissingArgument;
  if (context->setListProp == nullptr) return WordEdit_NoCallback;
  return context->setListProp(context, object, property);
}

int Word_EditList_refresh(Word_Edit *context, Edr_Obj paragraph) {
  if (context == nullptr) return Error_MissingArgument;
  // Nothing checks here that the object is a paragraph in a list, because deleteObject calls this
  // with a paragraph that has already been destroyed.
  if (paragraph == nullptr) return Error_BadArgument;
  if (context->refresh == nullptr) return WordEdit_NoCallback;
  return context->refresh(context, paragraph);
}

int Word_EditList_isList(Word_Edit *context, Edr_Obj object, int *flag) {
  if (context == nullptr) return Error_MissingArgument;
  if (object == nullptr) return Error_BadArgument;
  int32_t type = -1;
  if (!Edr_Obj_isGroup(context->document, object)) return Error_BadArgument;
  int err = Edr_Obj_getGroupType(context->document, object, &type);
  if (err != 0) return err;
  // The type is checked before the slot, so an object that is not a paragraph gives
  // Error_BadArgument even when no callback is installed.
  if (type != G_Paragraph) return Error_BadArgument;
  if (context->isList == nullptr) return WordEdit_NoCallback;
  return context->isList(context, object, flag);
}

int Word_EditList_isFirstItem(Word_Edit *context, Edr_Obj paragraph, int *flag) {
  // Clearing the flag first makes every failure, and a paragraph outside a list, read as not the
  // first item.
  if (flag != nullptr) *flag = 0;
  if (context == nullptr || flag == nullptr) return Error_MissingArgument;
  if (paragraph == nullptr) return Error_BadArgument;
  if (context->isFirstItem == nullptr) return WordEdit_NoCallback;
  int list = 0;
  int err = Word_EditList_isList(context, paragraph, &list);
  if (err != 0 || !list) return err;
  return context->isFirstItem(context, paragraph, flag);
}

int Word_EditList_setIndent(Word_Edit *context, Edr_Obj paragraph, int current, int level) {
  if (context == nullptr) return Error_MissingArgument;
  if (paragraph == nullptr) return Error_BadArgument;
  if (context->setIndent == nullptr) return WordEdit_NoCallback;
  int list = 0;
  int err = Word_EditList_isList(context, paragraph, &list);
  // A paragraph outside a list gives success without effect, so the importer's callback is reached
  // for list items alone.
  if (err != 0 || !list) return err;
  return context->setIndent(context, paragraph, current, level);
}

int Word_EditList_getMaxIndent(Word_Edit *context, Edr_Obj paragraph, int32_t width) {
  if (context == nullptr || paragraph == nullptr || context->getMaxIndent == nullptr) return 0;
  int list = 0;
  int err = Word_EditList_isList(context, paragraph, &list);
  // The return value has no room for an error, so running out of memory is marked as ignored and
  // reported as 0, unknown.
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (err != 0 || !list) return 0;
  return context->getMaxIndent(context, paragraph, width);
}

int Word_EditList_getIndent(Word_Edit *context, Edr_Obj paragraph) {
  if (context == nullptr || paragraph == nullptr || context->getIndent == nullptr) return 0;
  // Just the group type is checked, not list membership. getIndentLevel calls this for list items
  // and turns an unknown 0 into 8.
  if (groupType(context->document, paragraph) != G_Paragraph) return 0;
  return context->getIndent(context, paragraph);
}

int Word_EditList_isEqual(const ListProperty *a, const ListProperty *b) {
  // A null record equals nothing, not even another null.
  if (a == nullptr || b == nullptr || a->kind != b->kind) return 0;
  switch (a->kind) {
  case 0: return 1;
  // Bulleted lists have no number to compare, so start is ignored. Marker size and colour are not
  // compared for either kind.
  case 1: return a->style == b->style;
  case 2: return a->style == b->style && a->startGiven == b->startGiven && a->start == b->start;
  // A kind outside 0 to 2 is unequal even to itself.
  default: return 0;
  }
}

void Word_EditList_ResetStyle(ListProperty *property) {
  if (property == nullptr) return;
  // The present style is not looked at, so a caller that wants to keep a chosen style must test
  // for Auto itself. Kind 0 is left as it is.
  if (property->kind == 1) property->style = Edr_StyleV_Disc;
  else if (property->kind == 2) property->style = Edr_StyleV_Decimal;
}

/* ---- list members ------------------------------------------------------------------------- */

void Word_ListMembers_initialise(Word_ListMembers *members) {
  if (members == nullptr) return;
  Edr_HandleArray_initialise(&members->handles);
  // A null array makes the first realloc in Word_ListMembers_add act as a plain allocation, so a
  // collection must be initialised before anything is added.
  members->types = nullptr;
}

int Word_ListMembers_add(Edr *document, Word_ListMembers *members, Edr_Obj object, int32_t type) {
  if (document == nullptr || members == nullptr) return Error_MissingArgument;
  if (object == nullptr) return Error_BadArgument;
  int err = Edr_HandleArray_addItem(document, &members->handles, object);
  if (err != 0) return err;
  // types runs parallel to handles and takes its length from the count that addItem has just
  // raised. For the third member it grows to 12 bytes and the type goes into types[2].
  int32_t *types = (int32_t *)Pal_Mem_realloc(members->types, (size_t)members->handles.count * sizeof *types);
  if (types == nullptr) return Error_OutOfMemory;
  members->types = types;
  types[members->handles.count - 1] = type;
  return 0;
}

void Word_ListMembers_finalise(Edr *document, Word_ListMembers *members) {
  if (document == nullptr || members == nullptr) return;
  Edr_HandleArray_finalise(document, &members->handles);
  Pal_Mem_free(members->types);
  // With types null again, getType answers 2 for each object instead of reading freed memory.
  members->types = nullptr;
}

int32_t Word_ListMembers_getType(const Word_ListMembers *members, Edr_Obj object) {
  if (members == nullptr || object == nullptr || members->types == nullptr) return 2;
  // Handles are compared by pointer from the front, so an object added twice reports the type of
  // its earlier entry.
  for (int i = 0; i < members->handles.count; i++)
    if (members->handles.items[i] == object) return members->types[i];
  return 2;
}
