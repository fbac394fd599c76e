// Selection records, the document's current and dragged selections, the
// highlight walk, and the public selection operations.

#include "libraries/editing/edr_selection.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/docview/edr_visual.h"
#include "libraries/docview/visual_extract.h"
#include "libraries/docview/visual_search.h"
#include "libraries/docview/visual_select.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/layout/visual_traverse.h"
#include "libraries/docview/visual_update.h"
#include "libraries/drawing/edr_picture.h"
#include "libraries/edr/style/edr_dom_style.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/loading/edr_services.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/excel/cell_fills.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/editing/edr_changeset.h"
#include "libraries/editing/edr_sel_cell.h"
#include "libraries/editing/edr_sel_shape.h"
#include "libraries/editing/edr_sel_text.h"
#include "libraries/editing/edr_snippet.h"
#include "libraries/layout/boxlist.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/static_object.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/path.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/css.h"
#include "libraries/styles/css_tables.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// The address of one of the document's selection slots: 0 holds the current selection, 1 the
// dragged one. A null document or one without a visual record has no slots, so the public
// operations test the result for null before they lock anything.
Edr_Sel **slot(Edr *doc, int which) {
  if (doc == nullptr || doc->visualRecord == nullptr) return nullptr;
  return (Edr_Sel **)&doc->visualRecord->selections[which];
}

// The pointer is borrowed: the slot keeps ownership, and Edr_Sel_set may destroy the record once
// the lock is given up. Code that needs the selection for longer takes a copy with Edr_Sel_get.
Edr_Sel *current(Edr *doc) {
  Edr_Sel **s = slot(doc, 0);
  return s == nullptr ? nullptr : *s;
}

// The document lock is taken before the visual data lock, and readUnlockBoth releases them in
// reverse. The other places here that need both keep the same order; mixing orders could deadlock
// two threads.
void readLockBoth(Edr *doc) {
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
}

void readUnlockBoth(Edr *doc) {
  Edr_readUnlockVisualData(doc);
  Edr_readUnlockDocument(doc);
}

// Running out of memory here is signalled and then reported as 0, because the edit itself has
// already been made. Other errors are returned.
int markEdited(Edr *doc) {
  int err = Edr_setEditedFlag(doc, 1);
  Error_signalOomIfOom(err);
  return err == Error_OutOfMemory ? 0 : err;
}

} // namespace

/* ---- records ---------------------------------------------------------------------------- */

int Edr_Sel_createVT(Edr *doc, Edr_Sel_VTable *vt, Edr_Sel **out) {
  *out = nullptr;
  // The zeroed record starts unchained (next null, chainMode 0) and not hidden.
  Edr_Sel *sel = (Edr_Sel *)Pal_Mem_calloc(1, sizeof(Edr_Sel));
  if (sel == nullptr) {
    // The kind block belongs to this call even when it fails, so the caller must not destroy vt
    // after an error.
    if (vt != nullptr && vt->destroy != nullptr) vt->destroy(doc, vt);
    return Error_OutOfMemory;
  }
  sel->vt = vt;
  *out = sel;
  return 0;
}

// Copies the kind block and nothing else: next, chainMode and hidden of the copy stay zero. A copy
// is therefore a single record even when the original heads a chain, and install carries the chain
// over when the copy is set. A null sel gives a null copy and no error.
int Edr_Sel_copy(Edr *doc, Edr_Sel *sel, Edr_Sel **out) {
  *out = nullptr;
  if (sel == nullptr) return 0;
  Edr_Sel *copy = (Edr_Sel *)Pal_Mem_calloc(1, sizeof(Edr_Sel));
  if (copy == nullptr) return Error_OutOfMemory;
  if (sel->vt != nullptr) {
    // A kind that has no copy function can't be handed out by Edr_Sel_get, so the operations built
    // on it fail with this error for such a selection.
    int err = sel->vt->copy != nullptr ? sel->vt->copy(doc, sel->vt, &copy->vt) : (int)Error_Edit_NotSupported;
    if (err != 0) {
      Pal_Mem_free(copy);
      return err;
    }
  }
  *out = copy;
  return 0;
}

// Frees sel and the records chained behind it through next. Whoever wants to keep the rest of a
// chain must first clear next, as install does. Null is accepted, which lets error paths call this
// without a test.
void Edr_Sel_destroy(Edr *doc, Edr_Sel *sel) {
  while (sel != nullptr) {
    Edr_Sel *next = sel->next;
    if (sel->vt != nullptr && sel->vt->destroy != nullptr) sel->vt->destroy(doc, sel->vt);
    Pal_Mem_free(sel);
    sel = next;
  }
}

// Gives the caller a copy of its own, to be destroyed or handed to Edr_Sel_set. Operations change
// this copy without holding the locks, and the document sees nothing until it is set. With no
// selection the result is 0 and *out stays null, so callers must test both.
int Edr_Sel_get(Edr *doc, Edr_Sel **out) {
  *out = nullptr;
  if (doc == nullptr) return Error_MissingArgument;
  readLockBoth(doc);
  int err = Edr_Sel_copy(doc, current(doc), out);
  readUnlockBoth(doc);
  return err;
}

namespace {

// Stores sel as current; returns what must be destroyed after unlocking.
Edr_Sel *install(Edr *doc, Edr_Sel *sel) {
  // The slot is dereferenced unchecked: both callers have already made sure that it exists.
  Edr_Sel **s = slot(doc, 0);
  Edr_Sel *old = *s;
  *s = sel;
  // Outside chain mode the old record is simply replaced, and goes back to the caller to be
  // destroyed with whatever hangs behind it.
  if (old == nullptr || old->chainMode != 1) return old;
  if (sel == nullptr) return nullptr;
  sel->chainMode = 1;
  // In chain mode the new record takes over the kept one, so a chain built here holds two records
  // at most. With A current and B behind it, setting C gives C then B, and A is returned alone.
  // With A current and nothing behind it, setting C gives C then A, and nothing is left to
  // destroy.
  if (old->next != nullptr) {
    sel->next = old->next;
    old->next = nullptr;
    return old;
  }
  sel->next = old;
  return nullptr;
}

} // namespace

// Sets the current selection without taking a lock and without telling the change set, so undo
// does not learn of it. sel is consumed in every case; without a slot it is destroyed at once.
void Edr_Sel_Internal_set(Edr *doc, Edr_Sel *sel) {
  if (slot(doc, 0) == nullptr) {
    Edr_Sel_destroy(doc, sel);
    return;
  }
  Edr_Sel *old = current(doc);
  // In chain mode a null selection does not end the current one. Edr_Sel_set has the same rule.
  if (old != nullptr && old->chainMode == 1 && sel == nullptr) return;
  Edr_Sel_destroy(doc, install(doc, sel));
}

// Sets the current selection as a recorded change. On success the document owns sel; on any error
// the caller still does and must destroy it. That is why callers write sel = nullptr after a 0 and
// then destroy sel on every path.
int Edr_Sel_set(Edr *doc, Edr_Sel *sel) {
  if (slot(doc, 0) == nullptr) return Error_MissingArgument;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  Edr_Sel *old = current(doc);
  if (old != nullptr && old->chainMode == 1 && sel == nullptr) {
    Edr_writeUnlockDocument(doc);
    return 0;
  }
  // Recorded before the slot changes, while old is still whole. If recording fails, the current
  // selection is left as it was.
  err = Edr_ChangeSet_Selection_set(doc, sel, old);
  if (err != 0) {
    Edr_writeUnlockDocument(doc);
    return err;
  }
  Edr_Sel *dead = install(doc, sel);
  Edr_writeUnlockDocument(doc);
  // The old record is destroyed after unlocking, so the kind's destroy function does not run under
  // the document's write lock.
  Edr_Sel_destroy(doc, dead);
  return 0;
}

int Edr_Sel_exists(Edr *doc) {
  if (slot(doc, 0) == nullptr) return 0;
  readLockBoth(doc);
  int exists = current(doc) != nullptr;
  readUnlockBoth(doc);
  return exists;
}

// Takes no locks, so the caller must hold them; Edr_Sel_isCaret is the locking form. No selection,
// or a kind without isEmpty, counts as not being a caret.
int Edr_Sel_Internal_isCaret(Edr *doc) {
  Edr_Sel *sel = current(doc);
  return sel != nullptr && sel->vt != nullptr && sel->vt->isEmpty != nullptr && sel->vt->isEmpty(doc, sel->vt);
}

int Edr_Sel_isCaret(Edr *doc) {
  if (slot(doc, 0) == nullptr) return 0;
  readLockBoth(doc);
  int caret = Edr_Sel_Internal_isCaret(doc);
  readUnlockBoth(doc);
  return caret;
}

// The object returned is not claimed. Use it under the document lock, or take Edr_Sel_firstHandle,
// which claims it.
Edr_Obj Edr_Sel_firstObject(Edr *doc, Edr_Sel *sel) {
  if (sel == nullptr || sel->vt == nullptr || sel->vt->firstObject == nullptr) return nullptr;
  return sel->vt->firstObject(doc, sel->vt);
}

Edr_Obj Edr_Sel_lastObject(Edr *doc, Edr_Sel *sel) {
  if (sel == nullptr || sel->vt == nullptr || sel->vt->lastObject == nullptr) return nullptr;
  return sel->vt->lastObject(doc, sel->vt);
}

// Finds and claims the first object under one read lock, so that it can't disappear in between. A
// selection without a first object gives 0 and a null *out; otherwise the caller releases the
// reference.
int Edr_Sel_firstHandle(Edr *doc, Edr_Sel *sel, Edr_Obj *out) {
  *out = nullptr;
  Edr_readLockDocument(doc);
  Edr_Obj first = Edr_Sel_firstObject(doc, sel);
  int err = first != nullptr ? Edr_Object_claimReference(doc, first) : 0;
  Edr_readUnlockDocument(doc);
  if (err == 0) *out = first;
  return err;
}

// A missing selection or a kind without foreach counts as an empty walk: fn is not called and the
// result is 0.
int Edr_Sel_foreachObject(Edr *doc, Edr_Sel *sel, Edr_Sel_ObjFn fn, void *data) {
  if (sel == nullptr || sel->vt == nullptr || sel->vt->foreach == nullptr) return 0;
  return sel->vt->foreach(doc, sel->vt, fn, data);
}

int Edr_Sel_equal(Edr *doc, Edr_Sel *a, Edr_Sel *b) {
  if (a == b) return 1;
  if (a == nullptr || b == nullptr || a->vt == nullptr || b->vt == nullptr) return 0;
  // The function pointer serves as the kind's identity: blocks that share equals are of one kind,
  // and only then may one kind's function read both. Kinds without equals never compare equal,
  // except for a record with itself.
  if (a->vt->equals != b->vt->equals || a->vt->equals == nullptr) return 0;
  // Comparing the end objects first settles most differences before the kind has to compare its
  // own data.
  if (Edr_Sel_firstObject(doc, a) != Edr_Sel_firstObject(doc, b)) return 0;
  if (Edr_Sel_lastObject(doc, a) != Edr_Sel_lastObject(doc, b)) return 0;
  return a->vt->equals(a->vt, b->vt) != 0;
}

// Selections of different kinds are reported as not overlapping, with *flag 0 and no error.
// Edr_Sel_pasteClip uses this to refuse a drop of dragged content onto itself.
int Edr_Sel_intersects(Edr *doc, Edr_Sel *a, Edr_Sel *b, int *flag) {
  *flag = 0;
  if (a == nullptr || b == nullptr || a->vt == nullptr || b->vt == nullptr) return 0;
  if (a->vt->intersects == nullptr || a->vt->intersects != b->vt->intersects) return 0;
  return a->vt->intersects(doc, a->vt, b->vt, flag);
}

int Edr_Sel_pasteRequiresPosition(Edr_Sel *sel) {
  return sel != nullptr && sel->vt != nullptr && sel->vt->pasteFromSnippetAtPosition != nullptr;
}

// The block is cleared first and the object stored only once it is claimed, so
// Edr_EditObjData_finalise can follow either outcome and releases just what is held.
int Edr_EditObjData_initialise(Edr *doc, Edr_Obj obj, Edr_EditObjData *data) {
  memset(data, 0, sizeof *data);
  if (obj == nullptr) return 0;
  int err = Edr_Object_claimReference(doc, obj);
  if (err == 0) data->object = obj;
  return err;
}

void Edr_EditObjData_finalise(Edr *doc, Edr_EditObjData *data) {
  if (data->object != nullptr) Edr_Object_releaseReference(doc, data->object);
  // The kind tells which fields hold references: kinds 1 to 3 use second, and kinds 2 and 3 use
  // third as well. For other kinds those fields are left alone. The final clearing makes a second
  // call do nothing.
  if (data->kind >= 1 && data->kind <= 3 && data->second != nullptr) Edr_Object_releaseReference(doc, data->second);
  if ((data->kind == 2 || data->kind == 3) && data->third != nullptr) Edr_Object_releaseReference(doc, data->third);
  memset(data, 0, sizeof *data);
}

// Claims obj into data and asks the editing hooks about it. The caller must finalise data on
// errors too, since obj may be claimed by the time the missing callbacks are noticed.
int isValidForEditOperation(Edr *doc, Edr_Obj obj, Edr_EditObjData *data, int *valid) {
  *valid = 0;
  int err = Edr_EditObjData_initialise(doc, obj, data);
  if (err != 0) return err;
  if (doc->editCallbacks.isObjEditable == nullptr) return Error_Edit_NoCallbacks;
  return Edr_Document_Edit_isObjEditable(doc, obj, valid, data);
}

/* ---- the show walk ------------------------------------------------------------------------- */

struct Edr_Sel_PageBoxes {
  Edr_Layout_Page *page;
  // The key of the record: boxes are gathered per container, and a page with several containers
  // gets several records.
  Layout_Container *container;
  // Owned by the record and destroyed in Edr_Sel_finaliseSelectionShowData; page and container are
  // borrowed from the layout.
  BoxList *boxes;
  int ends; // Edr_Sel_HoldsStart, Edr_Sel_HoldsEnd: the boxes hold the selection's start, end
};

struct Edr_Sel_ShowData {
  Edr *doc;
  // Borrowed from the selection, which must therefore outlive this block.
  Edr_Sel_VTable *vt;
  Edr_VisualData *visualData;
  int pageRequest;
  Edr_Obj *objects; // the selected objects, sorted by address
  int objectCount;
  Edr_Sel_PageBoxes *records;
  int recordCount;
  int recordCapacity;
  int caret;
};

namespace {

// Appends obj without claiming it, so the list is good only while the caller holds the document
// lock. The old array stays in place when growing fails, and the finaliser then frees it.
int collectObject(Edr *, Edr_Obj obj, int *, void *data) {
  Edr_Sel_ShowData *s = (Edr_Sel_ShowData *)data;
  Edr_Obj *grown = (Edr_Obj *)Pal_Mem_realloc(s->objects, ((size_t)s->objectCount + 1) * sizeof(Edr_Obj));
  if (grown == nullptr) return Error_OutOfMemory;
  s->objects = grown;
  s->objects[s->objectCount++] = obj;
  return 0;
}

int compareObjects(const void *a, const void *b) {
  // Addresses are compared rather than subtracted, since their difference need not fit the int
  // that qsort expects.
  uintptr_t x = (uintptr_t) * (const Edr_Obj *)a, y = (uintptr_t) * (const Edr_Obj *)b;
  return x < y ? -1 : x > y ? 1 : 0;
}

// A binary search, asked for every laid-out object of the walk. It depends on the list being
// sorted by compareObjects before the walk begins.
bool selected(const Edr_Sel_ShowData *s, Edr_Obj obj) {
  int lo = 0, hi = s->objectCount - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (s->objects[mid] == obj) return true;
    if ((uintptr_t)s->objects[mid] < (uintptr_t)obj)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return false;
}

int addBox(Edr_Sel_ShowData *s, Edr_Layout_Page *page, Layout_Container *c, const BoundingBox &b, int ends) {
  Edr_Sel_PageBoxes *r = nullptr;
  // Looks for the container's record, so that fragments in one container share a box list and get
  // one outline.
  for (int i = 0; i < s->recordCount; i++)
    if (s->records[i].container == c) r = &s->records[i];
  if (r == nullptr) {
    if (s->recordCount == s->recordCapacity) {
      // The room doubles from 4: 4, 8, 16. The record's address is taken after this, because
      // growing may move the array.
      int cap = s->recordCapacity ? s->recordCapacity * 2 : 4;
      Edr_Sel_PageBoxes *grown =
          (Edr_Sel_PageBoxes *)Pal_Mem_realloc(s->records, (size_t)cap * sizeof(Edr_Sel_PageBoxes));
      if (grown == nullptr) return Error_OutOfMemory;
      s->records = grown;
      s->recordCapacity = cap;
    }
    r = &s->records[s->recordCount];
    *r = Edr_Sel_PageBoxes{page, c, nullptr, 0};
    int err = BoxList_createList(&r->boxes);
    if (err != 0) return err;
    // Counted only once its box list exists: the finaliser destroys the list of each counted
    // record.
    s->recordCount++;
  }
  r->ends |= ends;
  return BoxList_addBox(r->boxes, nullptr, b.x0, b.y0, b.x1, b.y1);
}

// Called for each laid-out object of the page walk. Those whose source is selected become a box in
// page space in their container's record; the rest are passed over with 0, which lets the walk go
// on.
int showObjectCb(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *page, Layout_Container *c, Point offset,
                 int *) {
  Edr_Sel_ShowData *s = (Edr_Sel_ShowData *)data;
  if (o->source == nullptr || !selected(s, o->source)) return 0;
  int mode = 0;
  Point a = {0, 0}, b = {0, 0};
  if (s->vt->populateBoxList != nullptr) {
    int err = s->vt->populateBoxList(s->doc, s->vt, o, &a, &b, &mode);
    if (err != 0) return err;
  }
  // The kind packs two things into mode: the shape (0 whole box, 1 the two points, 2 nothing) and
  // the flags for the selection's ends. The flags must be taken off before mode is compared with
  // those values.
  int ends = mode & (Edr_Sel_HoldsStart | Edr_Sel_HoldsEnd);
  mode &= ~ends;
  if (mode == 2) return 0;
  BoundingBox box;
  if (mode == 1) {
    // The points lie in the object's own space, before its transform.
    box = BoundingBox{a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y};
    if (o->transform != nullptr) BoundingBox_transform(&box, o->transform);
  } else {
    // The laid-out box is where the object is drawn: its transform (a
    // picture's scaling, say) is already in it.
    box = o->box;
  }
  // Moves the box by the object's own displacement and by the offset the walk passes in.
  box = BoundingBox{box.x0 + o->dx + offset.x, box.y0 + o->dy + offset.y, box.x1 + o->dx + offset.x,
                    box.y1 + o->dy + offset.y};
  // Integer division: a box 240 units high gives a caret 24 wide, and one under 10 units high
  // gives a caret of no width.
  if (s->caret) {
    // A caret is drawn at its left edge, a tenth of its height wide.
    box.x1 = box.x0 + (box.y1 - box.y0) / 10;
  }
  return addBox(s, page, c, box, ends);
}

} // namespace

// Builds the list of boxes to highlight, in three steps: collect the selected objects, sort them,
// then walk the laid-out pages for fragments that come from them. The caller holds the document
// and visual data locks, passes the result to Edr_Sel_enumerateSelectionShowData, and ends with
// the finaliser. No selection gives 0 and a null *out.
int Edr_Sel_initialiseSelectionShowData(Edr *doc, Edr_Sel *sel, int pageRequest, Edr_Sel_ShowData **out) {
  *out = nullptr;
  if (sel == nullptr || sel->vt == nullptr) return 0;
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  // Nothing is laid out yet. Callers that only redraw turn this error into success.
  if (vd == nullptr || vd->pages == nullptr) return Error_NotFound;
  Edr_Sel_ShowData *s = (Edr_Sel_ShowData *)Pal_Mem_calloc(1, sizeof(Edr_Sel_ShowData));
  if (s == nullptr) return Error_OutOfMemory;
  s->doc = doc;
  s->vt = sel->vt;
  s->visualData = vd;
  s->pageRequest = pageRequest;
  s->caret = sel->vt->isEmpty != nullptr && sel->vt->isEmpty(doc, sel->vt);
  int err = 0;
  // A caret covers no range to walk, so its first object is taken directly.
  if (s->caret) {
    Edr_Obj first = Edr_Sel_firstObject(doc, sel);
    if (first != nullptr) err = collectObject(doc, first, nullptr, s);
  } else {
    err = Edr_Sel_foreachObject(doc, sel, collectObject, s);
  }
  if (err == 0 && s->objectCount > 1) qsort(s->objects, (size_t)s->objectCount, sizeof(Edr_Obj), compareObjects);
  // With no object collected the walk is skipped. The result is then a block without records, for
  // which the enumeration calls nothing.
  if (err == 0 && s->objectCount > 0) {
    int stop = 0;
    Edr_Layout_Page *pages = vd->pages;
    if (pageRequest > 0) {
      for (int i = 0; i < pageRequest && pages != nullptr; i++) pages = pages->next;
      if (pages != nullptr) {
        Edr_Layout_Page *only = pages;
        Edr_Layout_Page *saved = only->next;
        only->next = nullptr;
        err = Edr_Visual_traverseStaticObjsInPageList(only, showObjectCb, s, &stop);
        only->next = saved;
      }
    } else {
      err = Edr_Visual_traverseStaticObjsInPageList(pages, showObjectCb, s, &stop);
    }
  }
  if (err != 0) {
    // The finaliser copes with a block filled only in part, whichever step failed.
    Edr_Sel_finaliseSelectionShowData(s);
    return err;
  }
  *out = s;
  return 0;
}

// Calls fn once for each record, in the order the walk first met the containers, and stops at the
// first error.
int Edr_Sel_enumerateSelectionShowData(Edr_Sel_ShowData *s, Edr_Sel_PageFn fn, void *data) {
  if (s == nullptr) return 0;
  // The records holding the selection's start and end, where the kind says:
  // a header's or footer's text repeats on every page, and each page's copy
  // then has both. Otherwise the first record starts it and the last ends it.
  int ends = 0;
  for (int i = 0; i < s->recordCount; i++) ends |= s->records[i].ends;
  for (int i = 0; i < s->recordCount; i++) {
    int r = s->records[i].ends;
    // If any record holds the start, the flag decides; otherwise position does. With three records
    // and no flags, record 0 is first and record 2 is last. If only record 1 has the start flag,
    // record 1 alone is first.
    int first = ends & Edr_Sel_HoldsStart ? (r & Edr_Sel_HoldsStart) != 0 : i == 0;
    int last = ends & Edr_Sel_HoldsEnd ? (r & Edr_Sel_HoldsEnd) != 0 : i == s->recordCount - 1;
    int err = fn(s->doc, s->records[i].page, s->records[i].boxes, s->visualData, s->caret, first, last, data);
    if (err != 0) return err;
  }
  return 0;
}

void Edr_Sel_finaliseSelectionShowData(Edr_Sel_ShowData *s) {
  if (s == nullptr) return;
  for (int i = 0; i < s->recordCount; i++) BoxList_destroyList(&s->records[i].boxes);
  Pal_Mem_free(s->records);
  Pal_Mem_free(s->objects);
  Pal_Mem_free(s);
}

namespace {

struct Decorate {
  Edr_Sel_ShowData *show;
  // The page callback is not given the container, so this index finds it: it must advance once per
  // call, in step with the enumeration.
  int index;
};

// Draws one record: the outline of its boxes becomes the container's decoration, and the handle
// points, attach point and bounds are stored with it. Edr_Sel_getLimits later reads these limits
// back through Edr_Visual_getDecorationLimits.
int decoratePage(Edr *doc, Edr_Layout_Page *, BoxList *boxes, Edr_VisualData *vd, int caret, int first, int last,
                 void *data) {
  Decorate *d = (Decorate *)data;
  // The index moves on before any return, so that a record without boxes does not shift the
  // containers of those after it.
  Layout_Container *c = d->show->records[d->index++].container;
  if (boxes == nullptr) return 0;
  Wasp_Path *path = nullptr;
  int err = BoxList_findPerimeter(boxes, &path);
  if (err != 0 || path == nullptr) return err;
  // A caret is drawn as a solid bar: it uses the caret colour for its fill too and has no border
  // width.
  Edr_Visual_Colour border = caret ? vd->caretColour : vd->selectionBorder;
  Edr_Visual_Colour fill = vd->selectionFill;
  const uint8_t borderBytes[4] = {border.r, border.g, border.b, border.a};
  const uint8_t fillBytes[4] = {fill.r, fill.g, fill.b, fill.a};
  BoundingBox bounds;
  BoxList_getBounds(boxes, &bounds);
  Edr_Display_FrameRef update = {doc, c->section, c->page, {0, 0, 0, 0}};
  err = Layout_updateDecorations(Edr_getContext(doc), &update, c, Point{0, 0}, path, nullptr,
                                 caret ? 0 : vd->selectionBorderWidth, borderBytes, caret ? 1 : 1,
                                 caret ? borderBytes : fillBytes, 2);
  if (err != 0) return err;
  // The smallest 32-bit value marks a point that this container does not have. Edr_Sel_getLimits
  // uses the same mark.
  const Point unset = {(int32_t)0x80000000, (int32_t)0x80000000};
  BoundingBox firstBox, lastBox;
  BoxList_getFirstBox(boxes, &firstBox);
  BoxList_getLastBox(boxes, &lastBox);
  // Boxes grow upwards (y1 is a box's top). The start handle stands on the
  // top-left corner of the first box and the end handle on the bottom-right
  // corner of the last, so that handles drawn above the start and below the
  // end leave the selected text in view.
  Point start = first ? Point{firstBox.x0, firstBox.y1} : unset;
  Point end = last ? Point{lastBox.x1, lastBox.y0} : unset;
  Edr_Layout_setDecorationLimits(c, 0, start, end);
  Point attach = unset;
  if (last) {
    // Under the selection: the lowest bottom of the boxes that span the
    // midpoint, else the bottom-left corner of the last box.
    int32_t x = bounds.x0 + (int32_t)(((uint32_t)lastBox.x1 - (uint32_t)bounds.x0) / 2);
    // The fallback for when no box spans the midpoint, which can happen if the boxes leave a gap
    // there.
    attach = Point{lastBox.x0, lastBox.y0};
    bool found = false;
    for (const BoxList *n = boxes; n != nullptr; n = n->next) {
      if (!n->used || x < n->x0 || x > n->x1) continue;
      // The first box that spans x replaces the fallback even if it lies higher; after that only a
      // lower bottom does. With x at 50 and two boxes from 0 to 100 whose bottoms are 40 and 20,
      // the attach point is (50, 20). A box whose edge is exactly x counts as spanning it.
      if (!found || n->y0 < attach.y) attach = Point{x, n->y0};
      found = true;
    }
  }
  Edr_Layout_setDecorationAttachPoint(c, attach);
  Edr_Layout_setDecorationBounds(c, &bounds);
  return 0;
}

// Computes and draws the highlight of one selection record. The caller holds both read locks. The
// show data is freed whether or not drawing succeeded.
int drawSelection(Edr *doc, Edr_Sel *sel, int pageRequest) {
  Edr_Sel_ShowData *show = nullptr;
  int err = Edr_Sel_initialiseSelectionShowData(doc, sel, pageRequest, &show);
  if (err != 0 || show == nullptr) return err;
  Decorate d = {show, 0};
  err = Edr_Sel_enumerateSelectionShowData(show, decoratePage, &d);
  Edr_Sel_finaliseSelectionShowData(show);
  return err;
}

} // namespace

// Shows or hides the current selection's highlight without changing what is selected. The hidden
// mark is remembered in the record, and Edr_Sel_restoreHighlight obeys it. Having no slot or no
// selection is not an error.
int Edr_Sel_show(Edr *doc, int show) {
  if (doc == nullptr) return Error_MissingArgument;
  if (slot(doc, 0) == nullptr) return 0;
  readLockBoth(doc);
  Edr_Sel *sel = current(doc);
  int err = 0;
  if (sel != nullptr) {
    if (!show) {
      Layout_deselectAll(doc);
      sel->hidden = 1;
    } else {
      // In chain mode the kept record is drawn first. Its errors are dropped, so the result tells
      // about the current record alone.
      if (sel->chainMode == 1 && sel->next != nullptr) {
        (void)drawSelection(doc, sel->next, -1);
        sel->next->hidden = 0;
      }
      // Cleared before drawing, so that a selection shown before any layout exists is still drawn
      // by a later Edr_Sel_restoreHighlight.
      sel->hidden = 0;
      err = drawSelection(doc, sel, -1);
    }
  }
  readUnlockBoth(doc);
  return err;
}

// Redraws the highlight after the pages have changed, unless it was hidden on purpose. The
// selection itself is not touched.
int Edr_Sel_restoreHighlight(Edr *doc, int pageRequest) {
  if (doc == nullptr) return Error_MissingArgument;
  if (slot(doc, 0) == nullptr) return 0;
  readLockBoth(doc);
  Edr_Sel *sel = current(doc);
  int err = sel != nullptr && !sel->hidden ? drawSelection(doc, sel, pageRequest) : 0;
  readUnlockBoth(doc);
  // Nothing laid out yet is not an error for a redraw.
  return err == Error_NotFound ? 0 : err;
}

// Hiding comes first, because Edr_Sel_show works on the current selection and would find none
// afterwards. The selection is dropped even if hiding failed, and the first error is the one
// returned. In chain mode the selection stays, only hidden.
int Edr_Sel_clear(Edr *doc) {
  int err = Edr_Sel_show(doc, 0);
  int err2 = Edr_Sel_set(doc, nullptr);
  return err != 0 ? err : err2;
}

int Edr_Sel_getCapabilities(Edr *doc, uint32_t *bits) {
  *bits = 0;
  if (doc == nullptr) return Error_MissingArgument;
  readLockBoth(doc);
  Edr_Sel *sel = current(doc);
  int err = 0;
  if (sel != nullptr && sel->vt != nullptr && sel->vt->getCapabilities != nullptr)
    err = sel->vt->getCapabilities(doc, sel->vt, bits);
  readUnlockBoth(doc);
  if (err != 0) return err;
  // The same document types as isPresentation tests. These bits are added whatever the kind
  // answered, and even when nothing is selected.
  if (doc->docType == 305 || doc->docType == 311) *bits |= 0x1800;
  return 0;
}

// Reports where the highlight's ends lie on one page. Each output may be null. Flag 4 says that
// the selection is chained, flag 2 that it is a caret with both ends on this page.
int Edr_Sel_getLimits(Edr *doc, int32_t section, int32_t page, int *hasStart, int *hasEnd, Point *start, Point *end,
                      Point *attach, BoundingBox *bounds, uint32_t *flags) {
  if (flags != nullptr) *flags = 0;
  if (hasStart != nullptr) *hasStart = 0;
  if (hasEnd != nullptr) *hasEnd = 0;
  Edr_readLockDocument(doc);
  Edr_Sel *sel = current(doc);
  int err = 0;
  if (sel == nullptr) {
    Point unset = {(int32_t)0x80000000, (int32_t)0x80000000};
    Point *points[3] = {start, end, attach};
    for (Point *p : points)
      if (p != nullptr) *p = unset;
    // With no selection the bounds are inside out, the low corner at the largest value and the
    // high corner at the smallest, so they can't be taken for a real box.
    if (bounds != nullptr) *bounds = BoundingBox{0x7FFFFFFF, 0x7FFFFFFF, (int32_t)0x80000000, (int32_t)0x80000000};
  } else {
    if (flags != nullptr && sel->chainMode != 0) *flags |= 4;
    int a = 0, b = 0;
    // The query fills locals, which are copied out afterwards, so it gets valid pointers even when
    // the caller leaves outputs out.
    Point p1 = {0, 0}, p2 = {0, 0}, p3 = {0, 0};
    BoundingBox box = {0, 0, 0, 0};
    err = Edr_Visual_getDecorationLimits(doc, section, page, 0, &a, &b, &p1, &p2, &p3, &box);
    if (hasStart != nullptr) *hasStart = a;
    if (hasEnd != nullptr) *hasEnd = b;
    if (start != nullptr) *start = p1;
    if (end != nullptr) *end = p2;
    if (attach != nullptr) *attach = p3;
    if (bounds != nullptr) *bounds = box;
    if (flags != nullptr && a && b && sel->vt != nullptr && sel->vt->isEmpty != nullptr &&
        sel->vt->isEmpty(doc, sel->vt))
      *flags |= 2;
  }
  Edr_readUnlockDocument(doc);
  return err;
}

/* ---- text kind helpers living here ---------------------------------------------------------- */

int Edr_Sel_textPopulateBoxList(Edr *doc, Edr_Sel_VTable *vt, Edr_Layout_StaticObject *o, Point *start, Point *end,
                                int *mode) {
  *mode = 0;
  // Works out which part of one laid-out run is selected. A text object may be laid out as several
  // runs, so the selection's offsets, which count from the object's start, are first made relative
  // to this run. *mode stays 0, the whole box, until something narrower is known.
  Edr_Sel_TextData *d = (Edr_Sel_TextData *)vt->data;
  if (d->first == nullptr || d->last == nullptr) return Error_MissingArgument;
  Edr_Obj src = o->source;
  // An object strictly between the first and last is selected as a whole, as is one that isn't
  // text, so mode 0 stands.
  if ((src != d->first && src != d->last) || Edr_getObjectType(src) != Edr_ObjectType_Text) return 0;
  if (o->kind != LayoutObject_Text) return 0;
  int32_t endOffset = (int32_t)d->end;
  // A caret is measured as if it covered the character after it. The box found this way gives the
  // left edge and height, and showObjectCb then narrows it.
  if (d->first == d->last && d->start == d->end) endOffset = (int32_t)d->start + 1;
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  int32_t runOffset = 0;
  int found = 0;
  int err = Edr_Visual_getEdrTextOffset(doc, src, o, vd != nullptr ? vd->pages : nullptr, &runOffset, &found);
  if (err != 0) return err;
  // Without the run's offset its selected part can't be worked out, and the whole box is used.
  if (!found) return 0;
  const Layout_TextPart *part = (const Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  int32_t length = part->length;
  int32_t from = 0, to = length;
  int ends = 0;
  if (src == d->first) {
    // The start relative to this run. A run that begins at offset 10 and has 5 characters, with
    // the selection starting at 12, gives k 2, so the first two characters are left out.
    int32_t k = (int32_t)d->start - runOffset;
    // The selection starts after this run, so nothing here is selected. The exception lets a caret
    // after the run's last character through to the case of no width below.
    if (k >= length && !(d->first == d->last && k == length)) {
      *mode = 2;
      return 0;
    }
    if (k > 0) from = k;
    // A negative k means that the start lies in an earlier run: this one is selected from its
    // first character but does not hold the start.
    if (k >= 0) ends |= Edr_Sel_HoldsStart;
  }
  if (src == d->last) {
    // The end relative to this run, exclusive. With the run at 10 and the selection ending at 14,
    // k is 4 and characters 0 to 3 are kept. At k 0 or less the selection ended before this run.
    int32_t k = endOffset - runOffset;
    if (k <= 0) {
      *mode = 2;
      return 0;
    }
    if (k < length) to = k;
    if (k <= length) ends |= Edr_Sel_HoldsEnd;
  }
  // For a caret after the last of 5 characters the end was moved to 6, beyond the run, and the
  // test above did not count it. Both ends of a caret are at one place, so the start flag brings
  // the end flag with it.
  if (d->first == d->last && d->start == d->end && (ends & Edr_Sel_HoldsStart)) ends |= Edr_Sel_HoldsEnd; // a caret
  if (from >= to) {
    // A caret after the run's last character: a box of no width at its end.
    *start = Point{o->box.x1, o->box.y0};
    *end = Point{o->box.x1, o->box.y1};
    *mode = 1 | ends;
    return 0;
  }
  Layout_Extract *record = nullptr;
  err = Layout_extractStart(&record, o);
  const uint16_t *text = nullptr;
  int32_t textLength = 0;
  if (err == 0) err = Layout_extractText(record, &text, &textLength, nullptr, 0, 0);
  BoundingBox box = o->box;
  if (err == 0 && textLength > 0) {
    // The extracted text may be shorter than the run's length, so the range is cut to it. If
    // nothing is left, the whole box is kept.
    if (to > textLength) to = textLength;
    // The last index is inclusive here, hence to - 1: a range from 2 to 4 asks for characters 2
    // and 3.
    if (from < to) err = Layout_getSubstringBox(record, text, textLength, from, to - 1, &box);
  }
  Layout_extractFinish(record);
  if (err != 0) return err;
  // Layout_getSubstringBox answers in the container's space: back to the run's.
  box = BoundingBox{box.x0 - o->dx, box.y0 - o->dy, box.x1 - o->dx, box.y1 - o->dy};
  // showObjectCb applies the transform to the two points again, so it has to be taken out here or
  // it would count twice.
  if (o->transform != nullptr) BoundingBox_transformInverse(&box, o->transform);
  *start = Point{box.x0, box.y0};
  *end = Point{box.x1, box.y1};
  *mode = 1 | ends;
  return 0;
}

// The CSS parser is reached through a table of functions in the engine's slot. An engine without
// one gives Error_NotFound and leaves rule unchanged.
int Edr_Sel_mergeCss(Edr *doc, Edr_StyleRule *rule, const uint16_t *css) {
  Kelda_Context *ctx = Edr_getContext(doc);
  Dom_Style_CssParserFuncs *f = ctx != nullptr ? Edr_slot(ctx)->cssParserFuncs : nullptr;
  if (f == nullptr || f->setRule == nullptr) return Error_NotFound;
  return f->setRule(ctx, rule, 2, css);
}

int Edr_Sel_resizePicture(Edr *doc, Edr_Obj obj, int32_t width, int32_t height) {
  Edr_Obj child = nullptr;
  // The picture is the first child of obj. An object without children is left alone and gives 0.
  int err = Edr_Obj_getFirstChild(doc, obj, &child);
  if (err != 0 || child == nullptr) return err;
  // A negative width or height is not given: that side keeps its size.
  int32_t oldWidth = 0, oldHeight = 0;
  // The old size is read only if a side is missing. With a picture of 300 by 100, a width of -1
  // and a height of 200 give 300 by 200.
  if (width < 0 || height < 0) err = Edr_Obj_getPictureSize(doc, child, &oldWidth, &oldHeight);
  if (err == 0) err = Edr_Obj_setPictureSize(doc, child, width < 0 ? oldWidth : width, height < 0 ? oldHeight : height);
  Edr_Obj_releaseHandle(doc, child);
  return err;
}

/* ---- selecting -------------------------------------------------------------------------------- */

namespace {

// Replaces the current selection by sel (consumed) and shows it.
int makeCurrent(Edr *doc, Edr_Sel *sel, bool show) {
  Edr_Layout_searchStop(doc);
  // The old highlight has to go while its selection is still current. Before any layout there is
  // nothing to hide, so Error_NotFound is let through.
  int err = Edr_Sel_show(doc, 0);
  if (err != 0 && err != Error_NotFound) {
    Edr_Sel_destroy(doc, sel);
    return err;
  }
  err = Edr_Sel_set(doc, sel);
  if (err != 0) {
    // Until Edr_Sel_set succeeds sel is still owned here. After it the document owns sel, so a
    // failure to show must not destroy it.
    Edr_Sel_destroy(doc, sel);
    return err;
  }
  if (!show) return 0;
  err = Edr_Sel_show(doc, 1);
  return err == Error_NotFound ? 0 : err;
}

} // namespace

// Selects at a place in obj. Modes 5 to 8 adjust the current selection through its kind's reset.
// The others make a new one: 0 a character, 1 a word, 2 a caret, 3 an automatic choice, 4 the
// document's default unit. For carets and resets end is no range end: when it differs from start,
// the position is after the character. What is selected changes only through makeCurrent or
// Edr_Sel_clear, so a failure to build the new selection leaves the current one in place.
int Edr_Sel_select(Edr *doc, Edr_Obj obj, int32_t start, int32_t end, const Point *point, int show, int mode) {
  if (doc == nullptr || obj == nullptr) return Error_BadArgument;
  if (mode >= 5 && mode <= 8) {
    Edr_Sel *cur = nullptr;
    int err = Edr_Sel_get(doc, &cur);
    if (err != 0) return err;
    if (cur == nullptr) return Error_BadArgument;
    Edr_Sel *made = nullptr;
    // A kind without reset makes nothing, and the call ends with 0 and the selection unchanged.
    if (cur->vt != nullptr && cur->vt->reset != nullptr)
      err = cur->vt->reset(doc, cur->vt, obj, start, end != start, point, mode, &made);
    bool same = made != nullptr && Edr_Sel_equal(doc, made, cur);
    Edr_Sel_destroy(doc, cur);
    if (err != 0 || made == nullptr) {
      Edr_Sel_destroy(doc, made);
      return err;
    }
    // An unchanged result is dropped, so a drag that stays within one position neither redraws nor
    // records a change.
    if (same) {
      Edr_Sel_destroy(doc, made);
      return 0;
    }
    return makeCurrent(doc, made, true);
  }
  Edr_EditObjData ed;
  int valid = 0;
  int err = isValidForEditOperation(doc, obj, &ed, &valid);
  if (err != 0) {
    Edr_EditObjData_finalise(doc, &ed);
    return err;
  }
  // Selecting something that may not be edited ends the current selection as well as failing.
  if (!valid) {
    Edr_EditObjData_finalise(doc, &ed);
    Error_signalOomIfOom(Edr_Sel_clear(doc));
    return Error_Edit_NotEditable;
  }
  Edr_Sel *made = nullptr;
  Edr_ObjectType type = Edr_getObjectType(obj);
  // Kinds 2 and 3 of the edit data lead to the shape selection, whatever type obj has; this is
  // tested before the other cases.
  bool shapeTap = ed.kind == 2 || ed.kind == 3;
  if (shapeTap) {
    Edr_Sel *cur = nullptr;
    err = Edr_Sel_get(doc, &cur);
    if (err == 0) err = Edr_Sel_Internal_Autoshape_createSelection(doc, &ed, cur != nullptr ? cur->vt : nullptr, &made);
    Edr_Sel_destroy(doc, cur);
  } else if (ed.kind == 0 && type == Edr_ObjectType_Group) {
    err = Edr_Sel_Internal_Text_createGroupSelection(doc, obj, &made);
  } else if (type == Edr_ObjectType_CompactTable) {
    err = Edr_Internal_createCompactTableSelection(doc, obj, point, start, mode, &made);
  } else {
    // For kind 1 the hooks have named another object to edit, and the selection is made there
    // instead of in obj.
    Edr_Obj target = ed.kind == 1 && ed.second != nullptr ? ed.second : obj;
    if (mode == 4) {
      int unit = 0;
      err = Edr_Document_Edit_getSelectionDefaultUnit(doc, &unit);
      // If the default unit can't be found, a character is selected and the error is dropped.
      mode = err == 0 ? unit : 0;
      err = 0;
    }
    if (Edr_getObjectType(target) == Edr_ObjectType_Text) {
      switch (mode) {
      case 0: err = Edr_Sel_Internal_createCharacterSelection(doc, target, start, &made); break;
      case 1: err = Edr_Sel_Internal_createWordSelection(doc, target, start, &made); break;
      case 2: err = Edr_Sel_Internal_createCaretSelection(doc, target, start, end != start, &made); break;
      case 3: err = Edr_Sel_Internal_createAutoSelection(doc, target, &made); break;
      default: break;
      }
    } else if (mode == 0 || mode == 1 || mode == 3) {
      err = Edr_Sel_Internal_createCharacterSelection(doc, target, 0, &made);
    } else if (mode == 2) {
      err = Edr_Sel_Internal_createCaretSelection(doc, target, 0, end != start, &made);
    }
  }
  // Released only now, because target may be the object whose reference ed holds.
  Edr_EditObjData_finalise(doc, &ed);
  // A tap on a shape that makes no selection ends the current one.
  if (err == 0 && made == nullptr && shapeTap) return Edr_Sel_clear(doc);
  if (err != 0 || made == nullptr) {
    Edr_Sel_destroy(doc, made);
    return err;
  }
  Edr_Sel *cur = nullptr;
  err = Edr_Sel_get(doc, &cur);
  // Selecting what is already selected changes nothing: without this test each repeated tap would
  // record another selection change.
  bool same = err == 0 && Edr_Sel_equal(doc, made, cur);
  Edr_Sel_destroy(doc, cur);
  if (err != 0 || same) {
    Edr_Sel_destroy(doc, made);
    return err;
  }
  return makeCurrent(doc, made, show != 0);
}

// Moves the ends of the current selection by way of its kind. The move is made on a copy, so a
// failed move leaves the document's selection as it was.
int Edr_Sel_adjustSelection(Edr *doc, int a, int b, int c, int show) {
  Edr_Sel *sel = nullptr;
  int err = Edr_Sel_get(doc, &sel);
  if (err != 0 || sel == nullptr) return err;
  if (sel->vt == nullptr || sel->vt->move == nullptr) {
    Edr_Sel_destroy(doc, sel);
    return 0;
  }
  err = sel->vt->move(doc, sel->vt, a, b, c);
  if (err != 0) {
    Edr_Sel_destroy(doc, sel);
    return err;
  }
  if (show) {
    // Hidden before the moved copy is set, while the old highlight's selection is still current.
    err = Edr_Sel_show(doc, 0);
    if (err == Error_NotFound) err = 0;
  }
  if (err == 0) err = Edr_Sel_set(doc, sel);
  if (err != 0) {
    Edr_Sel_destroy(doc, sel);
    return err;
  }
  if (show) {
    err = Edr_Sel_show(doc, 1);
    if (err == Error_NotFound) err = 0;
  }
  return err;
}

// Brings the current selection into its kind's normal form and sets the result. A kind that has no
// such form is left alone with 0.
int Edr_Sel_normalise(Edr *doc) {
  Edr_Sel *sel = nullptr;
  int err = Edr_Sel_get(doc, &sel);
  if (err != 0 || sel == nullptr) return err;
  if (sel->vt == nullptr || sel->vt->normalise == nullptr) {
    Edr_Sel_destroy(doc, sel);
    return 0;
  }
  err = sel->vt->normalise(doc, sel->vt);
  if (err == 0) err = Edr_Sel_set(doc, sel);
  if (err != 0) Edr_Sel_destroy(doc, sel);
  return err;
}

namespace {

struct EditableWalk {
  int editable;
};

// Stops the walk at the first object that may not be edited; one is enough to refuse the whole
// selection.
int editableCb(Edr *doc, Edr_Obj obj, int *stop, void *data) {
  EditableWalk *w = (EditableWalk *)data;
  int ok = 0;
  int err = Edr_Document_Edit_isObjEditable(doc, obj, &ok, nullptr);
  if (err == 0 && !ok) {
    w->editable = 0;
    *stop = 1;
  }
  return err;
}

} // namespace

// With nothing selected the answer is 1, so callers must find out separately whether there is a
// selection at all.
int Edr_Sel_isEditable(Edr *doc, int *editable) {
  *editable = 1;
  Edr_Sel *sel = nullptr;
  int err = Edr_Sel_get(doc, &sel);
  if (err != 0) {
    Error_signalOomIfOom(err);
    return 0;
  }
  if (sel == nullptr) return 0;
  EditableWalk w = {1};
  err = Edr_Sel_foreachObject(doc, sel, editableCb, &w);
  Edr_Sel_destroy(doc, sel);
  *editable = w.editable;
  return err;
}

// Erases the selected content under the edit lock but starts no transaction of its own.
// Edr_Sel_copySelection and Edr_Sel_pasteClip call it inside theirs, with the edit lock already
// held.
int Edr_Sel_deleteSelection(Edr *doc) {
  if (doc == nullptr) return Error_MissingArgument;
  Edr_ChangeSet_lockEdits(doc);
  int editable = 0;
  int err = Edr_Sel_isEditable(doc, &editable);
  if (err == 0 && !editable) err = Error_Edit_NotEditable;
  Edr_Sel *sel = nullptr;
  if (err == 0) err = Edr_Sel_get(doc, &sel);
  if (err == 0 && sel != nullptr) {
    if (sel->vt == nullptr || sel->vt->erase == nullptr) {
      err = Error_Edit_NotSupported;
    } else {
      // The kind gets the address of its block, because erasing may leave another block or none. A
      // block left behind becomes the new selection; a null one means that nothing is selected any
      // more.
      err = sel->vt->erase(doc, &sel->vt);
    }
    if (err == 0) {
      if (sel->vt != nullptr) {
        err = Edr_Sel_set(doc, sel);
        if (err == 0) sel = nullptr;
      } else {
        err = Edr_Sel_set(doc, nullptr);
      }
    }
  }
  Edr_Sel_destroy(doc, sel);
  Edr_ChangeSet_unlockEdits(doc);
  return err;
}

namespace {

// Empties the dragged slot and gives its record to the caller, who must destroy it, set it or put
// it back. Null means that there was none or that the lock failed.
Edr_Sel *takeDragged(Edr *doc) {
  Edr_Sel *dragged = nullptr;
  if (Edr_writeLockDocument(doc) != 0) return nullptr;
  Edr_Sel **s = slot(doc, 1);
  if (s != nullptr) {
    dragged = *s;
    *s = nullptr;
  }
  Edr_writeUnlockDocument(doc);
  return dragged;
}

} // namespace

// Copies the selected content into a new snippet document. Flag 1 cuts, deleting the source
// afterwards; flag 2 remembers the selection as the dragged one for a later paste. A transaction
// is opened only for a cut, since a plain copy changes no content. On failure *snippet is null and
// a cut is undone.
int Edr_Sel_copySelection(Edr *doc, Edr **snippet, int flags) {
  *snippet = nullptr;
  if (doc == nullptr) return Error_MissingArgument;
  Edr_ChangeSet_lockEdits(doc);
  int err = 0;
  bool cut = (flags & 1) != 0;
  if (cut) err = Edr_ChangeSet_startTransaction(doc);
  if (err != 0) {
    Edr_ChangeSet_unlockEdits(doc);
    return err;
  }
  // A new copy ends any earlier drag, whether or not flag 2 is given.
  Edr_Sel_destroy(doc, takeDragged(doc));
  // The selection is copied as it stands: the source is not split (that
  // would be a change outside the undo history); the copy cuts its ends.
  Edr_Sel *sel = nullptr;
  err = Edr_Sel_get(doc, &sel);
  if (err == 0 && sel == nullptr) err = Error_NotFound;
  if (err == 0 && (sel->vt == nullptr || sel->vt->copyToSnippet == nullptr)) err = Error_Edit_NotSupported;
  Edr *made = nullptr;
  Edr_Obj section = nullptr;
  if (err == 0) err = createSnippet(doc, sel->vt, sel->vt->createVTable, &made, &section);
  if (err == 0) err = sel->vt->copyToSnippet(doc, sel->vt, made, section);
  if (err == 0 && (flags & 2)) {
    err = Edr_writeLockDocument(doc);
    if (err == 0) {
      Edr_Sel **s = slot(doc, 1);
      Edr_Sel_destroy(doc, *s);
      *s = sel;
      // The slot now owns the record, so the clean-up below must not destroy it.
      sel = nullptr;
      Edr_writeUnlockDocument(doc);
    }
  }
  if (err == 0 && cut) {
    // Deleted only after the copy is complete, so a failed copy leaves the source in place.
    err = Edr_Sel_deleteSelection(doc);
    if (err == 0) markEdited(doc);
  }
  // Released before the snippet may be destroyed below, because the handle belongs to that
  // document.
  if (section != nullptr) Edr_Obj_releaseHandle(made, section);
  if (err != 0) {
    Edr_destroy(made);
    made = nullptr;
  }
  Edr_Sel_destroy(doc, sel);
  if (cut) {
    if (err == 0)
      Edr_ChangeSet_stopTransaction(doc);
    else
      Edr_ChangeSet_cancelTransaction(doc);
  }
  Edr_ChangeSet_unlockEdits(doc);
  *snippet = made;
  return err;
}

namespace {

// Ends an edit begun with its own transaction and the edit lock: kept when
// err is 0, undone otherwise; err is the result.
int endEdit(Edr *doc, int err) {
  if (err == 0)
    Edr_ChangeSet_stopTransaction(doc);
  else
    Edr_ChangeSet_cancelTransaction(doc);
  Edr_ChangeSet_unlockEdits(doc);
  return err;
}

} // namespace

// Pastes in one of two ways, chosen by the kind of the snippet's own selection: into the current
// selection when it is of the same kind, or at the given page position. A dragged selection is
// then dealt with: deleted for a move, or made current again if nothing was pasted. *pasted
// becomes 1 only once the kind's paste has succeeded.
int Edr_Sel_pasteClip(Edr *doc, Edr *snippet, int flags, int32_t page, int32_t x, int32_t y, int *pasted) {
  if (pasted != nullptr) *pasted = 0;
  if (snippet == nullptr) return 0;
  if (doc == nullptr) return Error_MissingArgument;
  Edr_ChangeSet_lockEdits(doc);
  int err = Edr_ChangeSet_startTransaction(doc);
  if (err != 0) {
    Edr_ChangeSet_cancelTransaction(doc);
    Edr_ChangeSet_unlockEdits(doc);
    return err;
  }
  Edr_readLockDocument(snippet);
  Edr_Obj section = Edr_Sel_getSnippetSection(snippet);
  // Claimed under the snippet's read lock. A failed claim is treated like a snippet without
  // content: the empty transaction is closed and the result is 0 with *pasted 0.
  if (section != nullptr && Edr_Object_claimReference(snippet, section) != 0) section = nullptr;
  Edr_readUnlockDocument(snippet);
  if (section == nullptr) {
    Edr_ChangeSet_stopTransaction(doc);
    Edr_ChangeSet_unlockEdits(doc);
    return 0;
  }
  // From here the dragged record is owned by this function: each path must set it, hand it over or
  // destroy it.
  Edr_Sel *dragged = takeDragged(doc);
  Edr_Sel *snippetSel = nullptr, *cur = nullptr;
  bool didPaste = false, taken = false;
  err = Edr_Sel_get(snippet, &snippetSel);
  if (err == 0 && snippetSel != nullptr && snippetSel->vt != nullptr) {
    if (snippetSel->vt->pasteFromSnippet != nullptr) {
      err = Edr_Sel_get(doc, &cur);
      if (err == 0 && (cur == nullptr || cur->vt == nullptr || cur->vt->pasteFromSnippet == nullptr))
        err = Error_MissingArgument;
      // Content goes only into a selection of the same kind, recognised by the shared paste
      // function. A different kind pastes nothing and gives no error.
      if (err == 0 && cur->vt->pasteFromSnippet == snippetSel->vt->pasteFromSnippet) {
        int overlap = 0;
        if (dragged != nullptr) err = Edr_Sel_intersects(doc, cur, dragged, &overlap);
        // Content dropped onto the place it was dragged from is not pasted; the block below then
        // gives the dragged selection back.
        if (err == 0 && !overlap) {
          err = cur->vt->pasteFromSnippet(doc, &cur, cur->vt, snippet, section, flags);
          didPaste = err == 0;
        }
      }
    } else if (snippetSel->vt->pasteFromSnippetAtPosition != nullptr) {
      int t = 0;
      err = snippetSel->vt->pasteFromSnippetAtPosition(doc, &snippetSel, snippetSel->vt, snippet, section, page, 1,
                                                       x, y, dragged, &t);
      // A nonzero t means that the kind has taken over the dragged record, so it is neither
      // deleted from nor destroyed here.
      taken = t != 0;
      didPaste = err == 0;
    }
  }
  if (err == 0 && didPaste && pasted != nullptr) *pasted = 1;
  if (err == 0 && dragged != nullptr && !taken) {
    // Nothing was pasted, so the dragged selection becomes current again. This path does its own
    // clean-up because it cancels the transaction even when err is 0, which endEdit would not do.
    if (!didPaste) {
      Error_signalOomIfOom(Edr_Sel_show(doc, 0));
      err = Edr_Sel_set(doc, dragged);
      if (err == 0) {
        dragged = nullptr;
        err = Edr_Sel_show(doc, 1);
        if (err == Error_NotFound) err = 0;
      }
      Edr_ChangeSet_cancelTransaction(doc);
      Edr_Sel_destroy(doc, snippetSel);
      Edr_Sel_destroy(doc, cur);
      Edr_Sel_destroy(doc, dragged);
      Edr_Object_releaseReference(snippet, section);
      Edr_ChangeSet_unlockEdits(doc);
      return err;
    }
    // A move: the source is deleted after the paste. Deleting works on the current selection, so
    // the one left by the paste is remembered, the dragged one is set and deleted, and the
    // remembered one is put back.
    if (flags & 1) {
      Edr_Sel *remembered = nullptr;
      err = Edr_Sel_get(doc, &remembered);
      if (err == 0) err = Edr_Sel_set(doc, dragged);
      if (err == 0) {
        dragged = nullptr;
        err = Edr_Sel_deleteSelection(doc);
      }
      if (err == 0) {
        err = Edr_Sel_set(doc, remembered);
        if (err == 0) remembered = nullptr;
      }
      Edr_Sel_destroy(doc, remembered);
    }
  }
  if (taken) dragged = nullptr;
  Edr_Sel_destroy(doc, snippetSel);
  Edr_Sel_destroy(doc, cur);
  Edr_Sel_destroy(doc, dragged);
  Edr_Object_releaseReference(snippet, section);
  return endEdit(doc, err);
}

int Edr_Sel_insertPicture(Edr *doc, Edr_Obj picture) {
  if (doc == nullptr) return 0;
  Edr_ChangeSet_lockEdits(doc);
  int err = Edr_ChangeSet_startTransaction(doc);
  if (err != 0) {
    Edr_ChangeSet_unlockEdits(doc);
    return err;
  }
  Edr_Sel *a = nullptr, *b = nullptr;
  if (picture != nullptr) err = Edr_Sel_get(doc, &a);
  // Without a selection the picture has no place: the caller keeps it.
  if (err == 0 && picture != nullptr && a == nullptr) err = Error_NotFound;
  if (err == 0 && picture != nullptr && a != nullptr && a->vt != nullptr && a->vt->pasteFromSnippet != nullptr) {
    err = Edr_Sel_get(doc, &b);
    if (err == 0 && (b == nullptr || b->vt == nullptr || b->vt->pasteFromSnippet == nullptr)) err = Error_MissingArgument;
    // Reuses the paste of the selection's kind: the document acts as its own snippet and the
    // picture as the content to paste.
    if (err == 0 && a->vt->pasteFromSnippet == b->vt->pasteFromSnippet)
      err = b->vt->pasteFromSnippet(doc, &b, b->vt, doc, picture, 0);
  }
  Edr_Sel_destroy(doc, a);
  Edr_Sel_destroy(doc, b);
  return endEdit(doc, err);
}

namespace {

bool isPresentation(Edr *doc) { return doc->docType == 305 || doc->docType == 311; }

// Runs change under the edit lock in a transaction of its own, closed on
// success and cancelled on failure.
template <typename Change> int inTransaction(Edr *doc, Change change) {
  Edr_ChangeSet_lockEdits(doc);
  int err = Edr_ChangeSet_startTransaction(doc);
  if (err == 0) {
    err = change();
    if (err == 0) Edr_ChangeSet_stopTransaction(doc);
    else Edr_ChangeSet_cancelTransaction(doc);
  }
  Edr_ChangeSet_unlockEdits(doc);
  return err;
}

} // namespace

// Height comes before width here, the reverse of Edr_Sel_setDimensions.
int Edr_Sel_addImageToSlideFromUrl(Edr *doc, const Url *url, int32_t height, int32_t width, int32_t slide) {
  if (doc == nullptr || url == nullptr) return Error_MissingArgument;
  if (!isPresentation(doc)) return Error_Edit_NotSupported;
  return inTransaction(doc, [&] { return Edr_Sel_autoshapeAddImageToSlideFromUrl(doc, url, height, width, slide); });
}

/* ---- operations on the selected content -------------------------------------------------------- */

int Edr_Sel_getAsText(Edr *doc, uint16_t **text) {
  *text = nullptr;
  // No selection gives 0 and a null text, while a kind that can't be read as text gives an error.
  if (doc == nullptr) return Error_MissingArgument;
  Edr_Sel *sel = nullptr;
  int err = Edr_Sel_get(doc, &sel);
  if (err != 0 || sel == nullptr) return err;
  err = sel->vt != nullptr && sel->vt->getAsText != nullptr ? sel->vt->getAsText(doc, sel->vt, text)
                                                            : (int)Error_Edit_NotSupported;
  Edr_Sel_destroy(doc, sel);
  return err;
}

int Edr_Sel_getStyleRule(Edr *doc, Edr_Obj obj, Edr_StyleRule **rule) {
  *rule = nullptr;
  Edr_Sel *sel = nullptr;
  int err = Edr_Sel_get(doc, &sel);
  if (err != 0 || sel == nullptr) return err;
  if (sel->vt != nullptr && sel->vt->getStyleRule != nullptr) err = sel->vt->getStyleRule(doc, sel->vt, obj, rule);
  Edr_Sel_destroy(doc, sel);
  return err;
}

namespace {

// Runs change on sel's kind in a transaction of its own; on success sel
// becomes the current selection (*sel cleared) and the transaction closes,
// else it is cancelled.
template <typename Change> int changeAndSet(Edr *doc, Edr_Sel **sel, Change change) {
  int err = Edr_ChangeSet_startTransaction(doc);
  if (err != 0) return err;
  err = change();
  // The changed copy is set inside the same transaction, so content and selection are undone
  // together. On failure *sel stays with the caller.
  if (err == 0) err = Edr_Sel_set(doc, *sel);
  if (err == 0) {
    *sel = nullptr;
    Edr_ChangeSet_stopTransaction(doc);
  } else {
    Edr_ChangeSet_cancelTransaction(doc);
  }
  return err;
}

} // namespace

// Replaces the selected content by text. A selection of another kind is first turned into a text
// selection by its own kind, and the typing happens there.
int Edr_Sel_setText(Edr *doc, const uint16_t *text) {
  if (doc == nullptr || text == nullptr) return Error_MissingArgument;
  Edr_ChangeSet_lockEdits(doc);
  Edr_Sel *sel = nullptr;
  int err = Edr_Sel_get(doc, &sel);
  // Text typed with no caret and no selection goes nowhere: say so.
  if (err == 0 && sel == nullptr) err = Error_NotFound;
  if (err != 0) {
    Edr_ChangeSet_unlockEdits(doc);
    return err;
  }
  Edr_Sel *textSel = nullptr;
  if (sel->vt == nullptr || sel->vt->generateTextSelection == nullptr)
    err = Error_Edit_NotSupported;
  else
    err = sel->vt->generateTextSelection(doc, sel->vt, sel, &textSel);
  // The kind may return sel itself or a new record. A new one replaces sel; on failure textSel is
  // null, so sel is destroyed here and is null afterwards.
  if (textSel != sel) {
    Edr_Sel_destroy(doc, sel);
    sel = textSel;
  }
  if (err == 0 && sel != nullptr && sel->vt != nullptr && sel->vt->setText != nullptr) {
    Edr_Sel_VTable *vt = sel->vt;
    err = changeAndSet(doc, &sel, [&] { return vt->setText(doc, vt, text); });
  }
  Edr_Sel_destroy(doc, sel);
  Edr_ChangeSet_unlockEdits(doc);
  return err;
}

namespace {

// The selection's own declarations of Edr_Sel_setStyle: they name no style
// property and are consumed while the text is read.
enum { ExtWidth = 775, ExtHeight = 776, ExtIndentCurrent = 777 };

const Css_ExtraProperty SelectionProperties[] = {
    {"-kelda-width", ExtWidth},
    {"-kelda-height", ExtHeight},
    {"-kelda-indent-current", ExtIndentCurrent},
    {nullptr, 0},
};

struct SelectionDeclarations {
  Edr *doc;
  int32_t width, height; // 16.16 inches, -1 when not given
};

// A plain number is pixels at 96 to the inch (a number reaches here in
// 16.16); a length is taken as it is; anything else is no size.
int32_t selectionLength(const Css_Value *value) {
  // The 16.16 scale is kept by the division: 192 pixels arrive as 12582912, and divided by 96 give
  // 131072, which is 2 inches.
  if (value->kind == Edr_StyleV__Number) return (int32_t)((int64_t)(int32_t)value->value / 96);
  if (value->kind == Edr_StyleV__Length) return (int32_t)value->value;
  return -1;
}

// Called by the parser for each declaration it passes on. Clearing *keep holds the selection's own
// declarations back from the rule; others are left to the parser.
int selectionDeclaration(int property, const Css_Value *value, intptr_t, void *data, int *keep) {
  auto *d = (SelectionDeclarations *)data;
  if (property == ExtWidth || property == ExtHeight) {
    *keep = 0;
    (property == ExtWidth ? d->width : d->height) = selectionLength(value);
    return 0;
  }
  if (property == ExtIndentCurrent) {
    *keep = 0;
    if (value->kind != Edr_StyleV__Number) return 0;
    // From 16.16 to a whole level: 131072 gives 2. A fraction is cut off. The level is set during
    // parsing, so an error from it comes back through the parser.
    return Edr_Sel_setIndentationLevel(d->doc, (int)((int32_t)value->value / 65536));
  }
  return 0;
}

// Reads the selection's own declarations out of css and applies them: the
// indentation level at once, a new width or height after the text is read.
int applySelectionDeclarations(Edr *doc, Kelda_Context *ctx, const uint16_t *css) {
  Dom_Style_CssParserFuncs *f = Edr_slot(ctx)->cssParserFuncs;
  if (f->parselineEx == nullptr) return 0;
  SelectionDeclarations d = {doc, -1, -1};
  Css_ParselineExtra extra = {selectionDeclaration, SelectionProperties, 3, &d};
  // The parser needs a rule to fill, but this one is thrown away: the ordinary properties are read
  // again by the kind's setStyle.
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err == 0) err = f->parselineEx(ctx, css, -1, &extra, rule);
  Edr_StyleRule_destroy(rule);
  // -1 means not given, and Edr_Sel_setDimensions passes it on as such. A kind without dimensions
  // returns an error here, and Edr_Sel_setStyle then undoes the whole style change.
  if (err == 0 && (d.width != -1 || d.height != -1)) err = Edr_Sel_setDimensions(doc, d.width, d.height);
  return err;
}

} // namespace

// Applies CSS text to the selection in one transaction: first the selection's own declarations,
// then the ordinary properties through the kind. A failure in either undoes both.
int Edr_Sel_setStyle(Edr *doc, const uint16_t *css) {
  if (doc == nullptr || css == nullptr) return Error_MissingArgument;
  Kelda_Context *ctx = Edr_getContext(doc);
  if (ctx == nullptr || Edr_slot(ctx)->cssParserFuncs == nullptr) return Error_NotFound;
  Edr_ChangeSet_lockEdits(doc);
  int err = Edr_ChangeSet_startTransaction(doc);
  if (err == 0) err = applySelectionDeclarations(doc, ctx, css);
  // Normalising sets a new current selection, so the copy to be styled is taken only after it. A
  // caret has no range to normalise.
  if (err == 0 && !Edr_Sel_isCaret(doc)) err = Edr_Sel_normalise(doc);
  Edr_Sel *sel = nullptr;
  if (err == 0) err = Edr_Sel_get(doc, &sel);
  if (err == 0 && sel != nullptr && sel->vt != nullptr && sel->vt->setStyle != nullptr) {
    err = sel->vt->setStyle(doc, sel->vt, css);
    // A caret keeps the rule it now holds.
    if (err == 0 && sel->vt->isEmpty != nullptr && sel->vt->isEmpty(doc, sel->vt)) {
      err = Edr_Sel_set(doc, sel);
      if (err == 0) sel = nullptr;
    }
  }
  Edr_Sel_destroy(doc, sel);
  return endEdit(doc, err);
}

namespace {

// The shared body of the three setters below: which is 0 for bounds, 1 for position and 2 for
// dimensions. Position and dimensions use only a and b.
int geometry(Edr *doc, int which, int32_t a, int32_t b, int32_t c, int32_t d) {
  if (doc == nullptr) return Error_MissingArgument;
  Edr_ChangeSet_lockEdits(doc);
  Edr_Sel *sel = nullptr;
  int err = Edr_Sel_get(doc, &sel);
  if (err == 0 && sel != nullptr && sel->vt != nullptr) {
    Edr_Sel_VTable *vt = sel->vt;
    bool has = which == 0 ? vt->setBounds != nullptr : which == 1 ? vt->setPosition != nullptr : vt->setDimensions != nullptr;
    if (!has) {
      // A kind that can't be moved ignores bounds and position quietly, but refuses new dimensions
      // with an error.
      err = which == 2 ? (int)Error_Edit_NotSupported : 0;
    } else if ((err = Edr_ChangeSet_startTransaction(doc)) == 0) {
      err = which == 0 ? vt->setBounds(doc, vt, a, b, c, d)
            : which == 1 ? vt->setPosition(doc, vt, a, b)
                         : vt->setDimensions(doc, vt, a, b);
      if (err == 0) {
        markEdited(doc);
        Error_signalOomIfOom(Edr_notifyDocManager(doc));
        Edr_ChangeSet_stopTransaction(doc);
      } else {
        Edr_ChangeSet_cancelTransaction(doc);
      }
    }
  }
  Edr_Sel_destroy(doc, sel);
  Edr_ChangeSet_unlockEdits(doc);
  return err;
}

} // namespace

int Edr_Sel_setBounds(Edr *doc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return geometry(doc, 0, x0, y0, x1, y1); }
int Edr_Sel_setPosition(Edr *doc, int32_t x, int32_t y) { return geometry(doc, 1, x, y, 0, 0); }
int Edr_Sel_setDimensions(Edr *doc, int32_t width, int32_t height) { return geometry(doc, 2, width, height, 0, 0); }

// Applies a rule to the group that holds obj or, without obj, keeps it in the selection for the
// text typed next. The rule is consumed: *rule is null on return, whether or not the call
// succeeded.
int Edr_Sel_Internal_setStyleRule(Edr *doc, Edr_Obj obj, Edr_StyleRule **rule) {
  if (rule == nullptr) return Error_MissingArgument;
  int err = 0;
  // Editing knows two weights: 700 to 900 are bold, anything else but bold
  // is normal.
  const Edr_Style_Property *weight = *rule != nullptr ? Edr_StyleRule_getProperty(*rule, Edr_StyleP_FontWeight) : nullptr;
  if (weight != nullptr) {
    // A copy is changed, since the property found is read-only. A weight of 800 becomes bold and
    // one of 300 normal; the rule is written to only if the value differs.
    Edr_Style_Property w = *weight;
    uint16_t v = w.valueCode;
    w.valueCode = v == Edr_StyleV_W700 || v == Edr_StyleV_W800 || v == Edr_StyleV_W900 || v == Edr_StyleV_Bold
                      ? (uint16_t)Edr_StyleV_Bold
                      : (uint16_t)Edr_StyleV_Normal;
    int added = 0;
    if (w.valueCode != v) err = Edr_StyleRule_addPropertyUnique(*rule, &w, &added);
  }
  if (err == 0 && obj != nullptr) {
    Edr_Obj target = obj;
    Edr_readLockDocument(doc);
    // Rules belong to groups, so any other object passes the rule to its parent. The target is
    // claimed under the lock and stays valid after it is released.
    if (Edr_getObjectType(obj) != Edr_ObjectType_Group) target = obj->parent;
    if (target != nullptr && Edr_Object_claimReference(doc, target) != 0) target = nullptr;
    Edr_readUnlockDocument(doc);
    if (target == nullptr) {
      err = Error_Edit_NoParent;
    } else {
      if (Edr_writeLockDocument(doc) == 0) {
        // Recorded for undo before the style is changed.
        Error_signalOomIfOom(Edr_ChangeSet_Tree_setStyle(doc, target, *rule));
        Edr_writeUnlockDocument(doc);
      }
      err = Edr_Document_Edit_setStyle(doc, target, rule, nullptr);
      if (err == 0) markEdited(doc);
      Edr_Object_releaseReference(doc, target);
    }
  } else if (err == 0) {
    readLockBoth(doc);
    Edr_Sel *sel = current(doc);
    if (sel != nullptr && sel->vt != nullptr && sel->vt->setHoldingRule != nullptr) {
      // The selection takes the rule even when this fails, so it is cleared here and not destroyed
      // below.
      err = sel->vt->setHoldingRule(doc, sel->vt, *rule);
      *rule = nullptr;
    } else {
      err = Error_Edit_NotSupported;
    }
    readUnlockBoth(doc);
  }
  Edr_StyleRule_destroy(*rule);
  *rule = nullptr;
  return err;
}

/* ---- further queries and changes of the selected content ----------------------------------------- */

namespace {

// The current selection's kind block through fn, with the copy destroyed
// after; missing is returned when there is no selection.
template <typename Fn> int withSelection(Edr *doc, int missing, Fn fn) {
  Edr_Sel *sel = nullptr;
  int err = Edr_Sel_get(doc, &sel);
  if (err != 0) return err;
  // Past this test fn may use sel->vt unchecked. fn works on a copy: what it changes in the block
  // itself is lost unless it sets the selection.
  if (sel == nullptr || sel->vt == nullptr) {
    Edr_Sel_destroy(doc, sel);
    return missing;
  }
  err = fn(sel);
  Edr_Sel_destroy(doc, sel);
  return err;
}

// Compares the first n characters, folding ASCII capitals in q, so name must be given in lower
// case. A short q ends the loop at its terminator, which matches no character of a name. This is a
// prefix test: callers that want the whole word also check q[n].
bool queryIs(const uint16_t *q, const char *name, size_t n) {
  for (size_t i = 0; i < n; i++) {
    uint16_t c = q[i];
    if (c >= 'A' && c <= 'Z') c = (uint16_t)(c + 32);
    if (c != (uint16_t)name[i]) return false;
  }
  return true;
}

// Widens a plain string with its terminator. The result comes from Pal_Mem, as it must, because
// Edr_Sel_getStyle releases such strings with Pal_Mem_free. Null means out of memory.
uint16_t *wide(const char *s) {
  size_t n = strlen(s);
  uint16_t *w = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
  if (w == nullptr) return nullptr;
  for (size_t i = 0; i <= n; i++) w[i] = (uint16_t)(unsigned char)s[i];
  return w;
}

} // namespace

int Edr_Sel_getTableColumnRow(Edr *doc, Edr_Obj *table, int32_t *firstColumn, int32_t *firstRow, int32_t *lastColumn,
                              int32_t *lastRow) {
  if (doc == nullptr) return Error_MissingArgument;
  if (table != nullptr) *table = nullptr;
  int32_t *outs[4] = {firstColumn, firstRow, lastColumn, lastRow};
  // Cleared before the kind is asked, so a selection without cells answers with zeros and no
  // error.
  for (int32_t *o : outs)
    if (o != nullptr) *o = 0;
  return withSelection(doc, 0, [&](Edr_Sel *sel) {
    if (sel->vt->getTableColumnRow == nullptr) return 0;
    return sel->vt->getTableColumnRow(doc, sel->vt, table, firstColumn, firstRow, lastColumn, lastRow);
  });
}

int Edr_Sel_getFormat(Edr *doc, void *format) {
  if (doc == nullptr || format == nullptr) return Error_MissingArgument;
  return withSelection(doc, 0, [&](Edr_Sel *sel) {
    return sel->vt->getCellFormat != nullptr ? sel->vt->getCellFormat(doc, sel->vt, format) : (int)Error_BadArgument;
  });
}

// The transaction is opened only once the kind is known to support formats, so an unsupported call
// leaves the change set alone.
int Edr_Sel_setFormat(Edr *doc, void *format) {
  if (doc == nullptr || format == nullptr) return Error_MissingArgument;
  return withSelection(doc, 0, [&](Edr_Sel *sel) {
    if (sel->vt->setCellFormat == nullptr) return (int)Error_BadArgument;
    int err = Edr_ChangeSet_startTransaction(doc);
    if (err != 0) return err;
    err = sel->vt->setCellFormat(doc, sel->vt, format);
    if (err == 0)
      Edr_ChangeSet_stopTransaction(doc);
    else
      Edr_ChangeSet_cancelTransaction(doc);
    return err;
  });
}

// The level is that of the selection's first object, even if the range runs over paragraphs with
// other levels. Without a selection the outputs are not written.
int Edr_Sel_getIndentationLevel(Edr *doc, int32_t *current, int32_t *maximum) {
  return withSelection(doc, 0, [&](Edr_Sel *sel) {
    Edr_Obj first = nullptr;
    int err = Edr_Sel_firstHandle(doc, sel, &first);
    if (err == 0) err = Edr_Document_Edit_getIndentLevel(doc, first, current, maximum);
    if (first != nullptr) Edr_Object_releaseReference(doc, first);
    return err;
  });
}

// Hands the level to the editing hooks for the selection's first object. Unlike most changes here
// it takes no edit lock and opens no transaction itself.
int Edr_Sel_setIndentationLevel(Edr *doc, int level) {
  return withSelection(doc, 0, [&](Edr_Sel *sel) {
    Edr_Obj first = nullptr;
    int err = Edr_Sel_firstHandle(doc, sel, &first);
    if (err == 0) err = Edr_Document_Edit_setIndentLevel(doc, first, level);
    if (first != nullptr) Edr_Object_releaseReference(doc, first);
    return err;
  });
}

// Writes text into the cell named by address, which need not be the selected one; the selection
// supplies the kind. The copy is set afterwards, in the same transaction.
int Edr_Sel_setCellText(Edr *doc, const intptr_t address[2], const uint16_t *text) {
  if (doc == nullptr || address == nullptr || text == nullptr) return Error_MissingArgument;
  Edr_ChangeSet_lockEdits(doc);
  Edr_Sel *sel = nullptr;
  int err = Edr_Sel_get(doc, &sel);
  if (err == 0 && (sel == nullptr || sel->vt == nullptr || sel->vt->setCellText == nullptr))
    err = Error_Edit_NotSupported;
  if (err == 0) {
    Edr_Sel_VTable *vt = sel->vt;
    err = changeAndSet(doc, &sel, [&] { return vt->setCellText(doc, vt, address[0], address[1], text); });
  }
  Edr_Sel_destroy(doc, sel);
  Edr_ChangeSet_unlockEdits(doc);
  return err;
}

int Edr_Sel_setTableColumnRow(Edr *doc, Edr_Obj table, const void *start, const void *end) {
  Edr_Sel *sel = nullptr;
  int err = Edr_Sel_Internal_createTableSelection(doc, table, (const CompactTable_CellAddress *)start,
                                                  (const CompactTable_CellAddress *)end, &sel);
  if (err == 0) err = Edr_Sel_set(doc, sel);
  if (err != 0) {
    Edr_Sel_destroy(doc, sel);
    return err;
  }
  err = Edr_Sel_show(doc, 1);
  return err == Error_NotFound ? 0 : err;
}

// Adds properties to the style rule of the group obj, or removes them when remove is set. Other
// object types are refused. The rule is held here and given to the editing hooks only if something
// really changed.
int Edr_Sel_updateGroupStyleProp(Edr *doc, const Edr_Style_Property *properties, int count, Edr_Obj obj, int remove) {
  if (doc == nullptr || obj == nullptr || (properties == nullptr && count > 0)) return Error_MissingArgument;
  Edr_StyleRule *rule = nullptr;
  Edr_readLockDocument(doc);
  int err = Edr_getObjectType(obj) == Edr_ObjectType_Group ? Edr_Obj_Internal_getStyleRule(doc, obj, &rule)
                                                            : (int)Error_Edr_NotGroup;
  Edr_readUnlockDocument(doc);
  if (err == 0 && rule == nullptr) err = Edr_StyleRule_create(&rule);
  bool changed = false;
  for (int i = 0; err == 0 && i < count; i++) {
    // An entry of type 0 is empty and is passed over.
    if (properties[i].type == 0) continue;
    int did = 0;
    if (remove)
      Edr_StyleRule_removeProperty(rule, properties[i].type, &did);
    else
      err = Edr_StyleRule_addPropertyUnique(rule, &properties[i], &did);
    if (did) changed = true;
  }
  // Without this test a call that changes nothing would still leave an undo step.
  if (err == 0 && changed) {
    Edr_Object_claimReference(doc, obj);
    // Recorded as the selection's own style changes are, so that undo
    // gives the rule back.
    if (Edr_writeLockDocument(doc) == 0) {
      Error_signalOomIfOom(Edr_ChangeSet_Tree_setStyle(doc, obj, rule));
      Edr_writeUnlockDocument(doc);
    }
    err = Edr_Document_Edit_setStyle(doc, obj, &rule, nullptr);
    Edr_Object_releaseReference(doc, obj);
  }
  Edr_StyleRule_destroy(rule);
  return err;
}

namespace {

// The colours offered for cell backgrounds when the selected table has
// none: red, green, blue, alpha.
const uint8_t DefaultBackgrounds[15][4] = {
    {0xFF, 0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF, 0xFF}, {0xFF, 0x00, 0xFF, 0xFF},
    {0x00, 0x00, 0xFF, 0xFF}, {0xFF, 0x00, 0x00, 0xFF}, {0x00, 0x00, 0x80, 0xFF}, {0x00, 0x80, 0x80, 0xFF},
    {0x00, 0x80, 0x00, 0xFF}, {0x80, 0x00, 0x80, 0xFF}, {0x80, 0x00, 0x00, 0xFF}, {0x80, 0x80, 0x00, 0xFF},
    {0x80, 0x80, 0x80, 0xFF}, {0xC0, 0xC0, 0xC0, 0xFF}, {0x00, 0x00, 0x00, 0xFF},
};

// The selected cells' table (claimed, or null when the kind has no cells)
// and their block, under both read locks. missing when there is no
// selection.
int selectedCells(Edr *doc, Edr_Obj *table, CompactTable_CellAddress *start, CompactTable_CellAddress *end) {
  *table = nullptr;
  return withSelection(doc, Error_NotFound, [&](Edr_Sel *sel) {
    // A kind without cells is no error: *table stays null, and callers must test it before using
    // the addresses.
    if (sel->vt->getCells == nullptr) return 0;
    Edr_readLockDocument(doc);
    Edr_readLockVisualData(doc);
    int err = sel->vt->getCells(doc, sel->vt, table, start, end);
    Edr_readUnlockVisualData(doc);
    Edr_readUnlockDocument(doc);
    return err;
  });
}

// Returns the table's own data, not a copy, so it may be used only while the document lock is
// held.
CompactTable *compactTableOf(Edr_Obj table) {
  if (table == nullptr || Edr_getObjectType(table) != Edr_ObjectType_CompactTable) return nullptr;
  CompactTable **slot = Edr_getCompactTableData(table);
  return slot != nullptr ? *slot : nullptr;
}

// "-kelda-bg-colors:" and "#rrggbb " for each fill colour of the selected
// table, or for the default colours.
int backgroundColours(Edr *doc, uint16_t **style) {
  Edr_Obj table = nullptr;
  CompactTable_CellAddress start = {}, end = {};
  int err = selectedCells(doc, &table, &start, &end);
  if (err != 0) return err;
  uint32_t *colours = nullptr;
  int count = 0;
  if (table != nullptr) {
    Edr_readLockDocument(doc);
    CompactTable *t = compactTableOf(table);
    // At most 18 colours are asked for, which also bounds the length of the answer.
    err = t != nullptr ? CompactTable_getFillColours(t, &colours, 18, &count) : 0;
    Edr_readUnlockDocument(doc);
    Edr_Object_releaseReference(doc, table);
    if (err != 0) return err;
  }
  int shown = count > 0 ? count : 15;
  // Room for the 17 characters of the prefix, 8 for each colour and the terminator: the 15 default
  // colours need 17 + 120 + 1 = 138. A longer prefix or colour form needs a new sum here.
  char *text = (char *)Pal_Mem_malloc(17 + 8 * (size_t)shown + 1);
  if (text == nullptr) {
    Pal_Mem_free(colours);
    return 0; // the query stays in place
  }
  size_t at = (size_t)snprintf(text, 18, "-kelda-bg-colors:");
  for (int i = 0; i < shown; i++) {
    uint8_t rgb[3];
    if (count > 0) {
      // The lowest byte of a fill colour is red: 0x00336699 gives 99, 66, 33 and is written as
      // "#996633 ".
      for (int k = 0; k < 3; k++) rgb[k] = (uint8_t)(colours[i] >> (8 * k));
    } else {
      for (int k = 0; k < 3; k++) rgb[k] = DefaultBackgrounds[i][k];
    }
    at += (size_t)snprintf(text + at, 9, "#%02x%02x%02x ", rgb[0], rgb[1], rgb[2]);
  }
  Pal_Mem_free(colours);
  uint16_t *answer = wide(text);
  Pal_Mem_free(text);
  if (answer == nullptr) return Error_OutOfMemory;
  // The query is freed only when the answer is ready, so a failure leaves the caller's string in
  // place.
  Pal_Mem_free(*style);
  *style = answer;
  return 0;
}

// "-kelda-cell-merged:merged" when a cell of the selected block is merged,
// else "-kelda-cell-merged:unmerged"; null when the selection has no cells.
int cellMerged(Edr *doc, uint16_t **style) {
  // The query is released first, so after any error *style is null.
  Pal_Mem_free(*style);
  *style = nullptr;
  Edr_Obj table = nullptr;
  CompactTable_CellAddress start = {}, end = {};
  int err = selectedCells(doc, &table, &start, &end);
  if (err != 0 || table == nullptr) return err;
  bool merged = false;
  Edr_readLockDocument(doc);
  CompactTable *t = compactTableOf(table);
  // The block may have been selected backwards, so its corners are put in order first.
  int32_t r0 = start.row < end.row ? start.row : end.row, r1 = start.row < end.row ? end.row : start.row;
  int32_t c0 = start.column < end.column ? start.column : end.column;
  int32_t c1 = start.column < end.column ? end.column : start.column;
  // A cell of the block is merged when a merge area overlaps the block:
  // its first cell within the block is one (the areas are few, the block's
  // cells may be millions).
  for (int i = 0; t != nullptr && t->store != nullptr && !merged && i < t->store->mergeCount; i++) {
    const CompactTable_MergeArea &m = t->store->merges[i];
    // The first cell common to both, if there is one. For a block of rows 2 to 5 and columns 1 to
    // 3 and a merge area of rows 4 to 8 and columns 0 to 2, it is row 4, column 1. If it falls
    // outside either rectangle, the two do not overlap.
    CompactTable_CellAddress a = {m.firstRow > r0 ? m.firstRow : r0, m.firstColumn > c0 ? m.firstColumn : c0};
    if (a.row <= r1 && a.row <= m.lastRow && a.column <= c1 && a.column <= m.lastColumn)
      merged = CompactTable_isMergedCell(t, &a) != 0;
  }
  Edr_readUnlockDocument(doc);
  Edr_Object_releaseReference(doc, table);
  *style = wide(merged ? "-kelda-cell-merged:merged" : "-kelda-cell-merged:unmerged");
  return *style == nullptr ? (int)Error_OutOfMemory : 0;
}

} // namespace

int Edr_Sel_getParticularStyles(Edr *doc, const int32_t *ids, int count, Edr_StyleRule **rule) {
  if (doc == nullptr || ids == nullptr || rule == nullptr) return Error_MissingArgument;
  *rule = nullptr;
  // The upper limit equals the size of the id list in Edr_Sel_getStyle; the two must change
  // together.
  if (count < 1 || count > 173) return Error_BadArgument;
  return withSelection(doc, 0, [&](Edr_Sel *sel) {
    Edr_readLockDocument(doc);
    Edr_readLockVisualData(doc);
    // The style sheet lock comes last, after the document and visual data locks, and is released
    // first.
    Edr_StyleSheets_lock(doc, nullptr);
    // The values in force at the first selected object: its parent's
    // computed style, narrowed to the first cell's own rule in a sheet.
    Edr_Obj first = Edr_Sel_firstObject(doc, sel);
    Edr_Style_Context *context = nullptr;
    Edr_StyleRule *cellRule = nullptr;
    int err = first == nullptr ? (int)Error_BadArgument : Edr_Obj_getComputedStyle(doc, first->parent, nullptr, &context);
    if (err == 0 && context != nullptr && Edr_getObjectType(first) == Edr_ObjectType_CompactTable &&
        sel->vt->getCells != nullptr) {
      CompactTable_CellAddress start = {}, end = {};
      err = sel->vt->getCells(doc, sel->vt, nullptr, &start, &end);
      CompactTable *t = compactTableOf(first);
      // Only the first cell of the block counts, even when the other cells are styled differently.
      if (err == 0 && t != nullptr) err = CompactTable_getCellAttributes(t, &start, &cellRule, 1);
      if (err == 0 && cellRule != nullptr) Edr_Style_Context_useSingleRule(context, cellRule);
    }
    if (err == 0 && context != nullptr) err = Edr_Style_getProperties(context, ids, count, rule);
    // None of the properties being set gives an empty rule, not a null one. A null rule with
    // result 0 therefore means that there is no selection.
    if (err == 0 && *rule == nullptr) err = Edr_StyleRule_create(rule);
    Edr_Style_Context_destroy(context);
    Edr_StyleRule_destroy(cellRule);
    Edr_StyleSheets_unlock(doc);
    Edr_readUnlockVisualData(doc);
    Edr_readUnlockDocument(doc);
    if (err != 0) {
      Edr_StyleRule_destroy(*rule);
      *rule = nullptr;
    }
    return err;
  });
}

// *style is both question and answer. Null asks for the selection's whole rule as CSS text;
// otherwise it holds a query allocated with Pal_Mem, which is freed and replaced by the answer.
// The special queries are tried first, and what remains is read as a list of property names. A
// failure may leave the query in place or null, depending on the query, so the caller should look
// at *style again after an error.
int Edr_Sel_getStyle(Edr *doc, uint16_t **style) {
  if (doc == nullptr || style == nullptr) return Error_MissingArgument;
  Kelda_Context *ctx = Edr_getContext(doc);
  Dom_Style_CssParserFuncs *f = ctx != nullptr ? Edr_slot(ctx)->cssParserFuncs : nullptr;
  if (f == nullptr || f->getRule == nullptr || f->propToEdrStyle == nullptr) return Error_NotFound;
  uint16_t *q = *style;
  if (q == nullptr) {
    // The selection's own rule as CSS text.
    return withSelection(doc, 0, [&](Edr_Sel *sel) {
      Edr_StyleRule *rule = nullptr;
      int err = sel->vt->getStyleRule != nullptr ? sel->vt->getStyleRule(doc, sel->vt, nullptr, &rule) : 0;
      if (err == 0 && rule != nullptr) {
        *style = f->getRule(rule, 1);
        if (*style == nullptr) err = Error_OutOfMemory;
      }
      Edr_StyleRule_destroy(rule);
      return err;
    });
  }
  if (queryIs(q, "list-style-type", 15) && q[15] == 0) {
    return withSelection(doc, 0, [&](Edr_Sel *sel) {
      Edr_Obj first = nullptr;
      int32_t record[6] = {0, 0, 0, 0, 0, 0};
      int err = Edr_Sel_firstHandle(doc, sel, &first);
      if (err == 0) err = Edr_Document_Edit_getListProperty(doc, first, record);
      if (first != nullptr) Edr_Object_releaseReference(doc, first);
      if (err != 0) return err;
      // Just two pairs of values have a name here; any other list is reported as unknown.
      const char *answer = record[0] == 0                       ? "list-style-type:none"
                           : record[0] == 1 && record[1] == 66 ? "list-style-type:disc"
                           : record[0] == 2 && record[1] == 63 ? "list-style-type:decimal"
                                                                : "list-style-type:unknown";
      uint16_t *w = wide(answer);
      if (w == nullptr) return (int)Error_OutOfMemory;
      Pal_Mem_free(*style);
      *style = w;
      return 0;
    });
  }
  // Both names share one answer path. *style is cleared first and the query freed at the end, so
  // an error leaves null. With no selection both values are 0 and the answer still has its usual
  // form.
  if (queryIs(q, "-kelda-indent-current", 21) || queryIs(q, "-kelda-indent-max", 17)) {
    bool currentWanted = queryIs(q, "-kelda-indent-current", 21);
    *style = nullptr;
    int32_t current = 0, maximum = 0;
    int err = Edr_Sel_getIndentationLevel(doc, &current, &maximum);
    char text[48];
    snprintf(text, sizeof text, "%s:%d", currentWanted ? "-kelda-indent-current" : "-kelda-indent-max",
             (int)(currentWanted ? current : maximum));
    if (err == 0) *style = wide(text);
    if (err == 0 && *style == nullptr) err = Error_OutOfMemory;
    Pal_Mem_free(q);
    return err;
  }
  if (queryIs(q, "-kelda-font-families", 20)) {
    uint16_t *list = nullptr;
    int err = Edr_getFontList(doc, &list);
    if (err != 0) return err;
    Pal_Mem_free(*style);
    *style = list;
    return 0;
  }
  if (queryIs(q, "-kelda-bg-colors", 16) && q[16] == 0) return backgroundColours(doc, style);
  if (queryIs(q, "-kelda-cell-merged", 18) && q[18] == 0) return cellMerged(doc, style);
  // Shape queries belong to the shape kind.
  if (queryIs(q, "fill-", 5) || queryIs(q, "line-", 5) || queryIs(q, "shape-", 6)) {
    return withSelection(doc, Error_NotFound, [&](Edr_Sel *sel) {
      if (sel->vt->getShapeStyle == nullptr) return (int)Error_Edit_NotSupported;
      return sel->vt->getShapeStyle(doc, sel->vt, style);
    });
  }
  // A comma-separated list of property names: their values for the
  // selection as CSS text, or an empty string.
  int32_t ids[173];
  int count = 0;
  // Cuts the query up in place, its commas becoming terminators. Names the parser doesn't know are
  // skipped: of three names with one unknown, two ids are kept. Reading stops when the id list is
  // full.
  for (uint16_t *p = q; *p != 0 && count < 173;) {
    uint16_t *end = p;
    while (*end != 0 && *end != ',') end++;
    // Must be noted before the terminator is written, after which a comma and the end of the
    // string look alike.
    bool last = *end == 0;
    *end = 0;
    int id = f->propToEdrStyle(p);
    if (id > 0) ids[count++] = id;
    if (last) break;
    p = end + 1;
  }
  // Not one name was known, so the query is refused.
  if (count == 0) return Error_BadArgument;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_Sel_getParticularStyles(doc, ids, count, &rule);
  if (err != 0) return err;
  uint16_t *answer = rule != nullptr && !Edr_StyleRule_isEmpty(rule) ? f->getRule(rule, 1) : wide("");
  Edr_StyleRule_destroy(rule);
  if (answer == nullptr) return Error_OutOfMemory;
  // The caller's string is released only once the new text exists.
  Pal_Mem_free(*style);
  *style = answer;
  return 0;
}
