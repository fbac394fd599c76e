// The edit hooks of a presentation: styles, deleting objects inside
// editable text, adding, duplicating, deleting and moving slides, indent
// levels, and whether an object may be edited. They know the model the
// reader builds: slides are sections typed "Slide" with "SlideID-"
// identifiers; paragraphs are groups typed by their "TxLevel-" identifier
// inside text bodies typed by their text type, and each text type permits
// some kinds of edit.
#include <stdio.h>
#include <string.h>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_clone.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/powerpoint/ppt_privdata.h"
#include "libraries/powerpoint/ppt_save.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// Implements the hooks through which the editor changes a presentation and installs them on a
// document. The text hooks climb from an object to the nearest group typed as a text level, or to
// the slide shape, and the type of the enclosing text body decides which edits are allowed. The
// slide hooks address sections by index from 0 and number a new slide one above the largest number
// in use. Nothing is kept between calls; what a hook needs is read from the document each time.
enum { NoSuchObject = 0x601, SlideType = 6, EditText = 1, EditIndent = 2 };

struct EditableSearch {
  int32_t levels[PPT_Levels];
  int result;
  Edr_EditObjData *selection; // the caller's record, or null
};

// The index found is also the indent level. Type 0 is refused up front because a level missing
// from the document is stored as 0 too: with 41 and 0 as the first entries, type 41 gives 0 and
// type 0 gives -1, not 1.
int levelIndex(const int32_t levels[PPT_Levels], int32_t type) {
  for (int i = 0; type != 0 && i < PPT_Levels; i++)
    if (levels[i] == type) return i;
  return -1;
}

// The permission belongs to the text body, so the paragraph's parent is looked up and its type
// turned into a mask of permitted edits. A mask of 1 allows EditText but not EditIndent, 3 allows
// both. Without a parent, available stays 0 and no error is raised.
int isEditFeatureAvailable(Edr *doc, Edr_Obj paragraph, uint32_t feature, int *available) {
  *available = 0;
  Edr_Obj body = nullptr;
  int err = Edr_Obj_getParent(doc, paragraph, &body);
  if (err != 0 || body == nullptr) return err;
  int32_t type = 0;
  err = Edr_Obj_getGroupType(doc, body, &type);
  Edr_Obj_releaseHandle(doc, body);
  uint32_t mask = 0;
  if (err == 0) err = PPT_getEditsPermitted(&mask, type, doc);
  if (err == 0) *available = (mask & feature) != 0;
  return err;
}

// Visits one object of the climb. Setting found ends the walk at this object, and a nonzero return
// ends it with that error. Objects that are not groups have no type to compare and are passed
// over.
int handleIsEditable(Edr *doc, Edr_Obj obj, int *found, void *data) {
  EditableSearch *s = (EditableSearch *)data;
  if (!Edr_Obj_isGroup(doc, obj)) return 0;
  int32_t type = 0;
  int err = Edr_Obj_getGroupType(doc, obj, &type);
  if (err != 0) return err;
  if (levelIndex(s->levels, type) >= 0) {
    int available = 0;
    err = isEditFeatureAvailable(doc, obj, EditText, &available);
    // A level group ends the search even when its body forbids text edits, so the answer is then 0
    // and no outer group is asked.
    s->result = available;
    *found = 1;
    return err;
  }
  int kind = 0;
  err = Edr_Object_isShape(doc, obj, &kind);
  if (err != 0) return err;
  // The slide shape ends the walk: a tap selects it.
  if (kind == 2) {
    s->result = 1;
    *found = 1;
  }
  Edr_Object_noteShapeForEdit(doc, s->selection, obj, kind);
  return 0;
}

// The editable ancestor of obj (itself included), claimed; 6151 when none.
// Shapes met on the way are noted in selection (may be null) as the
// presentation hooks note them.
int findEditable(Edr *doc, Edr_Obj obj, Edr_EditObjData *selection, Edr_Obj *ancestor, int *result) {
  *ancestor = nullptr;
  EditableSearch s;
  memset(&s, 0, sizeof s);
  s.selection = selection;
  int err = PPT_getTextLevelRefs(s.levels, doc);
  if (err == 0) err = Edr_iterateAncestors(doc, obj, &s, handleIsEditable, ancestor);
  // A walk that meets no match returns 0, so the miss is made an error here; callers can rely on a
  // claimed ancestor whenever they get 0.
  if (err == 0 && *ancestor == nullptr) err = PPT_Err_NotEditableText;
  if (result != nullptr) *result = s.result;
  return err;
}

// Takes the rule out of the caller's slot before using it, so the caller no longer owns it
// whatever the outcome, and a failure has to destroy it here. A null or empty slot sets a null
// rule on the group.
int setStyle(Edr *doc, void *group, void *ruleSlot, void *) {
  Edr_StyleRule **rule = (Edr_StyleRule **)ruleSlot;
  Edr_StyleRule *r = rule != nullptr ? *rule : nullptr;
  if (rule != nullptr) *rule = nullptr;
  int err = Edr_Obj_setGroupInlineStyleRule(doc, (Edr_Obj)group, r);
  if (err != 0) Edr_StyleRule_destroy(r);
  return err;
}

// Deletes obj, then each ancestor left without children, but never the parent of the editable
// group. When a run is the sole content of its paragraph, the run goes first and the paragraph
// next, while the text body stays even if it is now empty.
int deleteObject(Edr *doc, Edr_Obj obj) {
  Edr_Obj editable = nullptr;
  int err = findEditable(doc, obj, nullptr, &editable, nullptr);
  if (err != 0) return err;
  Edr_Obj keep = nullptr;
  err = Edr_Obj_getParent(doc, editable, &keep);
  Edr_Obj_releaseHandle(doc, editable);
  if (err != 0) return err;
  Edr_Obj target = nullptr;
  if (obj != keep) err = Edr_Obj_claimHandle(doc, obj, &target);
  // Emptied ancestors go with the object, up to the kept parent.
  while (err == 0 && target != nullptr) {
    Edr_Obj parent = nullptr;
    // The parent is fetched before the destroy, because the object cannot be asked for it
    // afterwards.
    err = Edr_Obj_getParent(doc, target, &parent);
    if (err == 0) err = Edr_Obj_destroy(doc, target);
    else Edr_Obj_releaseHandle(doc, target);
    target = nullptr;
    if (err == 0 && parent != nullptr && parent != keep && Edr_Obj_countChildren(doc, parent) == 0) {
      target = parent;
      parent = nullptr;
    }
    if (parent != nullptr) Edr_Obj_releaseHandle(doc, parent);
  }
  if (target != nullptr) Edr_Obj_releaseHandle(doc, target);
  if (keep != nullptr) Edr_Obj_releaseHandle(doc, keep);
  return err;
}

int pptMoveSection(Edr *doc, int n, int m) { return Edr_moveSection(doc, n, m); }

int pptDeleteSection(Edr *doc, int n) { return Edr_deleteSection(doc, n); }

int countSections(Edr *doc) {
  int count = 0;
  for (Edr_Obj s = nullptr; (s = Edr_getSectionGroup(doc, count)) != nullptr; count++) Edr_Obj_releaseHandle(doc, s);
  return count;
}

// The largest number after '-' in the identifiers of all sections.
int getMaxSlideId(Edr *doc, int32_t *largest) {
  *largest = 0;
  int err = 0;
  for (int n = 0; err == 0; n++) {
    Edr_Obj s = Edr_getSectionGroup(doc, n);
    if (s == nullptr) break;
    char *id = nullptr;
    err = Edr_Obj_getGroupIdStringChar(doc, s, &id);
    const char *dash = id != nullptr ? strchr(id, '-') : nullptr;
    if (err == 0 && dash != nullptr) {
      int64_t v = 0;
      // The value is gathered in 64 bits and the loop stops once it passes INT32_MAX, so a long
      // run of digits cannot overflow; such a number is then ignored. "SlideID-258" gives 258, and
      // no digits give 0.
      for (const char *p = dash + 1; *p >= '0' && *p <= '9' && v <= INT32_MAX; p++) v = v * 10 + (*p - '0');
      if (v <= INT32_MAX && v > *largest) *largest = (int32_t)v;
    }
    Pal_Mem_free(id);
    Edr_Obj_releaseHandle(doc, s);
  }
  return err;
}

// The text goes into the document's dictionary first, because the group stores the dictionary's
// number for it and not the string. Slide 259 becomes "SlideID-259".
int setSlideIdentity(Edr *doc, Edr_Obj section, int32_t slideId) {
  char text[32];
  snprintf(text, sizeof text, "SlideID-%d", (int)slideId);
  int32_t id = 0;
  int err = Edr_Obj_setGroupType(doc, section, SlideType);
  if (err == 0) err = Edr_Dict_addCharString(doc, text, &id);
  if (err == 0) err = Edr_Obj_setGroupId(doc, section, id);
  return err;
}

// The template is the slide before position n, or the first slide when n is 0, in which case the
// new slide comes second. For n = 3 the template is section 2 and the new slide becomes section 3.
// If no identifier holds a positive number, nothing is added and 0 is returned.
int pptAddSection(Edr *doc, int n) {
  int32_t largest = 0;
  int err = getMaxSlideId(doc, &largest);
  if (err != 0 || largest == 0) return err;
  Edr_Obj templ = Edr_getSectionGroup(doc, n == 0 ? 0 : n - 1);
  if (templ == nullptr) return NoSuchObject;
  int before = n == 0 ? 1 : n;
  int count = countSections(doc);
  int at = before < count ? before : count;
  err = Edr_addSection(doc, before);
  Edr_Obj section = err == 0 ? Edr_getSectionGroup(doc, at) : nullptr;
  if (err == 0 && section == nullptr) err = NoSuchObject;
  if (err == 0) err = Edr_Obj_copyGroupTypeAndStyles(doc, section, templ);
  if (err == 0) err = setSlideIdentity(doc, section, largest + 1);
  Edr_Obj drawing = nullptr, copy = nullptr;
  if (err == 0) err = Edr_Obj_getFirstChild(doc, templ, &drawing);
  if (err == 0 && drawing != nullptr) err = Edr_Obj_cloneCreate(doc, drawing, 0, doc, &copy);
  if (err == 0 && copy != nullptr) err = Edr_insertObject(doc, section, Edr_InsertPosition_LastChild, copy, nullptr);
  // The new drawing gets its own shape-id cluster; a template without one
  // leaves it to count from nothing.
  if (err == 0 && copy != nullptr && Edr_Drawing_duplicateDrawingInfo(doc, drawing, copy) == Error_OutOfMemory)
    err = Error_OutOfMemory;
  // Written as a new slide from the template's container.
  PPT_SlidePrivData *from = nullptr, *record = nullptr;
  Edr_PrivData_CopyFn kind = nullptr;
  if (err == 0) err = Edr_Obj_getPrivDataCallbacks(doc, templ, &kind, nullptr, nullptr);
  void *data = nullptr;
  // Private data is untyped, and its copy callback serves as the type tag: the cast below holds
  // only for data registered with slidePrivateDataCopier. Otherwise data stays null and the new
  // record gets -1 as its persistRef.
  if (err == 0 && kind == slidePrivateDataCopier) err = Edr_Obj_getPrivData(doc, templ, &data);
  from = (PPT_SlidePrivData *)data;
  if (err == 0) err = PPT_attachSlidePrivData(doc, section, &record);
  if (err == 0) {
    record->slideId = largest + 1;
    record->persistRef = from != nullptr ? from->persistRef : -1;
    record->isNew = 1;
  }
  if (copy != nullptr) Edr_Obj_releaseHandle(doc, copy);
  if (drawing != nullptr) Edr_Obj_releaseHandle(doc, drawing);
  if (section != nullptr) Edr_Obj_releaseHandle(doc, section);
  Edr_Obj_releaseHandle(doc, templ);
  return err;
}

int pptDuplicateSection(Edr *doc, int n, int m) {
  int32_t largest = 0;
  int err = getMaxSlideId(doc, &largest);
  if (err != 0 || largest == 0) return err;
  Edr_Obj source = Edr_getSectionGroup(doc, n);
  if (source == nullptr) return NoSuchObject;
  Edr_Obj ref = Edr_getSectionGroup(doc, m);
  Edr_InsertPosition position = Edr_InsertPosition_Before;
  // No section at m can mean that the copy goes to the end: with three slides, m = 3 places it
  // after section 2. For m = 5 there is no section 4 either, and the call fails.
  if (ref == nullptr) {
    ref = m > 0 ? Edr_getSectionGroup(doc, m - 1) : nullptr;
    position = Edr_InsertPosition_After;
  }
  if (ref == nullptr) {
    Edr_Obj_releaseHandle(doc, source);
    return NoSuchObject;
  }
  Edr_Obj copy = nullptr;
  err = Edr_Obj_cloneCreate(doc, source, 1, doc, &copy);
  if (err == 0) err = Edr_insertObject(doc, ref, position, copy, nullptr);
  if (err == 0) err = setSlideIdentity(doc, copy, largest + 1);
  Edr_Obj from = nullptr, to = nullptr;
  if (err == 0) err = Edr_Obj_getFirstChild(doc, source, &from);
  if (err == 0) err = Edr_Obj_getFirstChild(doc, copy, &to);
  if (err == 0 && from != nullptr && to != nullptr) err = Edr_Drawing_duplicateDrawingInfo(doc, from, to);
  if (from != nullptr) Edr_Obj_releaseHandle(doc, from);
  if (to != nullptr) Edr_Obj_releaseHandle(doc, to);
  // A copy that could not be placed leaves nothing behind.
  if (err != 0 && copy != nullptr) {
    Edr_Obj_destroy(doc, copy);
    copy = nullptr;
  }
  if (copy != nullptr) Edr_Obj_releaseHandle(doc, copy);
  Edr_Obj_releaseHandle(doc, ref);
  Edr_Obj_releaseHandle(doc, source);
  return err;
}

// The level is the index of the paragraph's type among the level types. Either output may be null,
// and neither is written on an error.
int pptGetIndent(Edr *doc, Edr_Obj obj, void *levelOut, void *highest) {
  Edr_Obj editable = nullptr;
  int err = findEditable(doc, obj, nullptr, &editable, nullptr);
  if (err != 0) return err;
  int available = 0;
  int32_t type = 0;
  int32_t levels[PPT_Levels];
  err = isEditFeatureAvailable(doc, editable, EditIndent, &available);
  if (err == 0 && !available) err = PPT_Err_NotEditableText;
  if (err == 0) err = Edr_Obj_getGroupType(doc, editable, &type);
  if (err == 0) err = PPT_getTextLevelRefs(levels, doc);
  int level = err == 0 ? levelIndex(levels, type) : -1;
  if (err == 0 && level < 0) err = PPT_Err_NotInDictionary;
  if (err == 0 && levelOut != nullptr) *(int *)levelOut = level;
  if (err == 0 && highest != nullptr) *(int *)highest = PPT_Levels - 1;
  Edr_Obj_releaseHandle(doc, editable);
  return err;
}

int pptSetIndent(Edr *doc, Edr_Obj obj, int level) {
  if (level < 0 || level >= PPT_Levels) return Error_BadArgument;
  Edr_Obj editable = nullptr;
  int err = findEditable(doc, obj, nullptr, &editable, nullptr);
  if (err != 0) return err;
  int available = 0;
  int32_t levels[PPT_Levels];
  err = isEditFeatureAvailable(doc, editable, EditIndent, &available);
  if (err == 0 && !available) err = PPT_Err_NotEditableText;
  if (err == 0) err = PPT_getTextLevelRefs(levels, doc);
  // An entry of 0 is a level the document does not name; as a type it would hide the paragraph
  // from later searches.
  if (err == 0 && levels[level] == 0) err = PPT_Err_NotInDictionary;
  if (err == 0) err = Edr_Obj_setGroupType(doc, editable, levels[level]);
  Edr_Obj_releaseHandle(doc, editable);
  return err;
}

// Not being editable is an answer here and not an error, so that code becomes 0 with editable left
// at 0. Running out of memory is answered the same way, after the error is marked as one to
// ignore; other errors go back to the caller.
int isObjEditable(Edr *doc, Edr_Obj obj, int *editable, void *selection) {
  if (editable == nullptr) return Error_MissingArgument;
  *editable = 0;
  Edr_Obj found = nullptr;
  int result = 0;
  int err = findEditable(doc, obj, (Edr_EditObjData *)selection, &found, &result);
  if (found != nullptr) Edr_Obj_releaseHandle(doc, found);
  if (err == PPT_Err_NotEditableText) return 0;
  if (err == Error_OutOfMemory) {
    Error_setIgnoreErrOom();
    return 0;
  }
  if (err == 0) *editable = result;
  return err;
}

int selectionDefaultUnit(int *unit) {
  if (unit != nullptr) *unit = 1;
  return 0;
}

} // namespace

int PPT_Edit_addDocumentCallbacks(Edr *doc) {
  Edr_DocumentEditCallbacks hooks;
  memset(&hooks, 0, sizeof hooks);
  hooks.editable = 1;
  hooks.setStyle = setStyle;
  hooks.deleteObject = deleteObject;
  hooks.moveSection = pptMoveSection;
  hooks.duplicateSection = pptDuplicateSection;
  hooks.deleteSection = pptDeleteSection;
  hooks.addSection = pptAddSection;
  hooks.getIndentLevel = pptGetIndent;
  hooks.setIndentLevel = pptSetIndent;
  hooks.isObjEditable = isObjEditable;
  hooks.selectionDefaultUnit = selectionDefaultUnit;
  return Edr_setDocumentEditCallback(doc, &hooks);
}
