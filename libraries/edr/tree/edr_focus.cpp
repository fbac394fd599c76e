/*
 * Works out which group takes the focus for an object, moves the focus in tab order, and turns
 * activation and update calls into DOM events. focusability gives a three-way answer that
 * Edr_Object_mayReceiveFocus settles by walking the descendants; the upward search, the focus test
 * and tab movement build on that. Focus changes follow one path: the object is claimed under the
 * document's read lock, the lock is dropped, and a request event carrying the claim is dispatched.
 * Update requests share a pending flag on the object, guarded by the document mutex, and go out
 * through Edr_Obj_activate. The rest marks and runs table recalculation and reads document state.
 */
#include "libraries/edr/tree/edr_focus.h"

#include "libraries/edr/loading/cde.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/events/edr_handler.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/edr_internal.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

enum { DocType_Html = 302 };
enum { Event_MouseDown = 15, Event_MouseOver = 16, Event_MouseMove = 17, Event_Click = 20, Event_DblClick = 21 };
enum { Event_CategoryUpdate = 5, Event_TypeModification = 26 };
enum { Class_OnDemand = 4 };

int navigationMode(Edr *doc) { return Cde_getNavigationMode(doc->context); }

bool isGroup(Edr_Obj obj) { return obj != nullptr && Edr_getObjectType(obj) == Edr_ObjectType_Group; }

// The group data is read without a type check, so callers must have established isGroup first. A
// group without an optional record simply has no link.
bool hasHyperlink(Edr_Obj group) {
  Edr_GroupOptional *o = Edr_getGroupData(group)->optional;
  return o != nullptr && o->hyperlink != nullptr;
}

bool hasHandlers(Edr_Obj group) {
  Edr_GroupOptional *o = Edr_getGroupData(group)->optional;
  return o != nullptr && o->eventHandlers != nullptr;
}

bool firstChildIsImage(Edr_Obj obj) {
  if (!isGroup(obj)) return false;
  Edr_Obj first = Edr_getGroupData(obj)->first;
  return first != nullptr && Edr_getObjectType(first) == Edr_ObjectType_Image;
}

// 0 never, 1 only when no descendant can take the focus, 2 always.
int focusability(Edr *doc, Edr_Obj obj) {
  // The mode tests add candidates and do not replace the later rules: in mode 1 a group that is
  // not an image group still falls through to the link and handler tests.
  if (!isGroup(obj) || obj == doc->root) return 0;
  int mode = navigationMode(doc);
  if (mode == 1 && Edr_Object_isImageGroup(obj)) return 2;
  if (mode == 2 && Edr_Object_isAnnotation(obj)) return 2;
  if (doc->docType == DocType_Html) {
    int32_t type = Edr_getGroupData(obj)->type;
    // These types are refused before links and handlers are looked at, so a group of type 24 with
    // a hyperlink still gives 0.
    if (type == 24 || type == 43 || type == 58) return 0;
    if (type == 16) return 2;
    // Press and click handlers make a group a target in its own right. Hover handlers give only
    // the conditional answer 1, so a container that merely tracks the mouse gives way to a
    // focusable group inside it.
    static const int strong[] = {Event_MouseDown, Event_Click, Event_DblClick};
    static const int weak[] = {Event_MouseOver, Event_MouseMove};
    if (hasHyperlink(obj) || Edr_Object_hasEventHandlerOfType(obj, strong, 3)) return 2;
    if (Edr_Object_hasEventHandlerOfType(obj, weak, 2)) return 1;
    return 0;
  }
  return hasHyperlink(obj) ? 2 : 0;
}

struct DescendantWalk {
  Edr_Obj top;
  bool found;
};

int descendantFocusable(Edr *doc, Edr_Obj obj, int *stop, int *skip, void *data) {
  (void)skip;
  DescendantWalk *w = (DescendantWalk *)data;
  // The top group is left out because its own answer is what is being settled. A descendant whose
  // answer is only 1 counts too, so of two nested hover-only groups the outer one gives way.
  if (obj != w->top && focusability(doc, obj) != 0) {
    w->found = true;
    *stop = 1;
  }
  return 0;
}

Edr_Obj parentOf(Edr_Obj obj) { return obj->parent; }

// Sends focus request kind 3 for an object the caller has claimed; the
// event owns the claim from then on.
int sendFocus(Edr *doc, Edr_Obj claimed) {
  Edr_RequestEvent request = {};
  request.kind = Edr_Request_Focus;
  request.weak = doc;
  request.obj = claimed;
  int err = Edr_Event_dispatchRequest(doc->context, &request, doc);
  // A failed dispatch leaves the claim here, so it is given back. Callers must not release it
  // themselves, whatever the result.
  if (err != 0 && claimed != nullptr) Edr_Obj_releaseHandle(doc, claimed);
  return err;
}

// The items are plain pointers without claims, so they may be used only while the read lock that
// covered the walk is held. An allocation failure is kept in err, since the callback itself
// returns 0.
struct TabList {
  Edr_Obj *items;
  int count;
  int capacity;
  int err;
};

int tabindexCallback(Edr *doc, Edr_Obj obj, int *stop, void *data) {
  TabList *list = (TabList *)data;
  if (!Edr_isFocusableObject(doc, obj)) return 0;
  if (list->count == list->capacity) {
    int capacity = list->capacity == 0 ? 16 : list->capacity * 2;
    Edr_Obj *items = (Edr_Obj *)Pal_Mem_realloc(list->items, (size_t)capacity * sizeof *items);
    // The old block is still held by the list when growing fails, and tabDirection frees it on
    // every path after the walk.
    if (items == nullptr) {
      list->err = Error_OutOfMemory;
      *stop = 1;
      return 0;
    }
    list->items = items;
    list->capacity = capacity;
  }
  list->items[list->count++] = obj;
  return 0;
}

int tabDirection(Edr *doc, Edr_Obj current, bool forwards) {
  if (doc == nullptr || current == nullptr) return Error_MissingArgument;
  TabList list = {nullptr, 0, 0, 0};
  Edr_Obj candidate = nullptr;
  int err = 0;
  Edr_readLockDocument(doc);
  err = Edr_traverse(doc, nullptr, tabindexCallback, &list, 1, doc->root);
  if (err == 0) err = list.err;
  int at = -1;
  for (int i = 0; err == 0 && i < list.count; i++)
    if (list.items[i] == current) at = i;
  // Getting past this test also means the list holds at least current, so the modulo below never
  // divides by zero.
  if (err == 0 && at < 0) err = Error_Edr_OutOfRange;
  if (err == 0) {
    int s = Edr_Focus_getTabIndex(current);
    int best = -1;
    for (int step = 1; step < list.count; step++) {
      // Visits every other entry once, starting beside current and wrapping. Adding count keeps
      // the backward index from going negative: at 0, step 1, count 4 gives 3.
      int i = forwards ? (at + step) % list.count : (at - step + list.count) % list.count;
      int t = Edr_Focus_getTabIndex(list.items[i]);
      int d = forwards ? t - s : s - t;
      // Keeps the smallest tab index distance in the direction of travel; the strict comparison
      // leaves a tie with the entry met first. Going forwards from index 0 past entries with 2 and
      // then 1, best goes from 2 to 1 and the second entry is chosen.
      if (d >= 0 && (best < 0 || d < best)) {
        best = d;
        candidate = list.items[i];
      }
    }
    // The candidate is claimed before the lock is dropped, because the list does not keep it alive
    // and sendFocus runs without the lock.
    if (candidate == nullptr)
      err = Error_Edr_OutOfRange;
    else
      err = Edr_Object_claimReference(doc, candidate);
  }
  Edr_readUnlockDocument(doc);
  Pal_Mem_free(list.items);
  if (err != 0) return err;
  return sendFocus(doc, candidate);
}

} // namespace

/* ---- focus ---------------------------------------------------------------------------------- */

int Edr_Object_mayReceiveFocus(Edr *doc, Edr_Obj obj) {
  if (doc == nullptr) return 0;
  int f = focusability(doc, obj);
  if (f == 2) return 1;
  if (f != 1) return 0;
  // Only the conditional answer needs a walk. In an HTML document, a group with just a mouse-over
  // handler gives 0 when it contains a link and 1 when it contains nothing focusable.
  DescendantWalk walk = {obj, false};
  Error_signalOomIfOom(Edr_traverse(doc, descendantFocusable, nullptr, &walk, 1, obj));
  return walk.found ? 0 : 1;
}

int Edr_Focus_mayReceiveFocus(Edr *doc, Edr_Obj obj) {
  if (doc == nullptr) return 0;
  Edr_readLockDocument(doc);
  int r = Edr_Object_mayReceiveFocus(doc, obj);
  Edr_readUnlockDocument(doc);
  return r;
}

Edr_Obj Edr_findFocusableGroup(Edr *doc, Edr_Obj obj) {
  if (doc == nullptr || obj == nullptr) return nullptr;
  int mode = navigationMode(doc);
  if (Edr_Object_isWidget(obj)) {
    if (mode != 0) return nullptr;
    // Climbs through directly nested widgets and stops at the first parent that is not a widget or
    // may not take the focus, so a part of a compound widget resolves to its outermost focusable
    // one. The starting widget is not tested here.
    Edr_Obj top = obj;
    for (Edr_Obj p = parentOf(top); p != nullptr && Edr_Object_isWidget(p) && Edr_Object_mayReceiveFocus(doc, p);
         p = parentOf(p))
      top = p;
    return top;
  }
  // An object that is not a group starts at its parent, so content inside a link finds the link's
  // group. The nearest match wins.
  for (Edr_Obj g = isGroup(obj) ? obj : parentOf(obj); g != nullptr; g = parentOf(g)) {
    if (mode == 1 && firstChildIsImage(g)) return g;
    if (mode == 0 && Edr_Object_mayReceiveFocus(doc, g)) return g;
    if (mode != 0 && mode != 1) return nullptr;
  }
  return nullptr;
}

int Edr_isFocusableObject(Edr *doc, Edr_Obj obj) {
  Edr_Obj found = Edr_findFocusableGroup(doc, obj);
  if (found == nullptr) return 0;
  // Here found may be an ancestor. That is enough for an object that is not a group, but a group
  // must also have a reason of its own below, or every plain group inside a link would count.
  if (!isGroup(obj)) return 1;
  if (hasHyperlink(obj) || hasHandlers(obj)) return 1;
  if (found == obj && Edr_Object_isWidget(obj) && Edr_Object_mayReceiveFocus(doc, obj)) return 1;
  if (navigationMode(doc) == 1 && firstChildIsImage(obj)) return 1;
  return 0;
}

int Edr_Obj_findFocusableGroup(Edr *doc, Edr_Obj obj, Edr_Obj *group) {
  if (doc == nullptr || group == nullptr) return Error_MissingArgument;
  Edr_readLockDocument(doc);
  Edr_Obj found = Edr_findFocusableGroup(doc, obj);
  // Claiming under the same lock as the search keeps the group from being removed in between. A
  // null obj finds nothing, so it stores null and succeeds.
  int err = found == nullptr ? 0 : Edr_Object_claimReference(doc, found);
  if (err == 0) *group = found;
  Edr_readUnlockDocument(doc);
  return err;
}

int Edr_Focus_setTabIndex(Edr *doc, Edr_Obj group, int index) {
  (void)doc;
  if (!isGroup(group)) return Error_Edr_NotGroup;
  // The tab index lives in the optional record, which may not exist yet; until it does,
  // Edr_Focus_getTabIndex reports 0.
  int err = Edr_Object_createGroupOptional(group);
  if (err != 0) return err;
  // The field has 16 bits, so a value outside -0x8000 to 0x7FFF is stored as 0 instead of being
  // cut down: 40000 would otherwise turn into -25536.
  Edr_getGroupData(group)->optional->tabIndex = (int16_t)(index < 0x8000 && index >= -0x8000 ? index : 0);
  return 0;
}

int Edr_Focus_getTabIndex(Edr_Obj group) {
  if (!isGroup(group)) return 0;
  Edr_GroupOptional *o = Edr_getGroupData(group)->optional;
  return o == nullptr ? 0 : o->tabIndex;
}

int Edr_Focus_on(Edr *doc, Edr_Obj obj) {
  if (doc == nullptr) return Error_MissingArgument;
  // A null obj needs no claim and is sent on as a request with no object.
  if (obj != nullptr) {
    Edr_readLockDocument(doc);
    int err = Edr_Object_claimReference(doc, obj);
    Edr_readUnlockDocument(doc);
    if (err != 0) return err;
  }
  return sendFocus(doc, obj);
}

int Edr_Focus_blur(Edr *doc) {
  if (doc == nullptr) return Error_MissingArgument;
  Edr_RequestEvent request = {};
  request.kind = Edr_Request_Blur;
  request.weak = doc;
  return Edr_Event_dispatchRequest(doc->context, &request, doc);
}

int Edr_Focus_tabForward(Edr *doc, Edr_Obj current) { return tabDirection(doc, current, true); }
int Edr_Focus_tabBack(Edr *doc, Edr_Obj current) { return tabDirection(doc, current, false); }

/* ---- object events -------------------------------------------------------------------------- */

int Edr_Obj_activate(Edr *doc, Edr_Obj obj, const intptr_t event[Edr_ObjEvent_Words]) {
  if (doc == nullptr || obj == nullptr || event == nullptr) return Error_MissingArgument;
  if (doc->dying) return Error_Edr_Closing;
  Edr_DomEvent record = {};
  for (int i = 0; i < Edr_ObjEvent_Words; i++) record.word[i] = event[i];
  // The caller's words fill only the first fourteen; the target goes in word 16 and the remaining
  // words stay zero.
  record.word[16] = (intptr_t)obj;
  bool referenced = false;
  // Word 2 tells whether the event already carries a reference. If the caller set it, none is
  // taken here, and none is given back when the dispatch fails.
  if (record.word[2] == 0) {
    if (obj->flags & Edr_Flag_Finalised) return Error_Edr_DeadHandle;
    int err = Edr_Internal_incRefcount(doc, obj);
    if (err != 0) return err;
    referenced = true;
    record.word[2] = 1;
  }
  int err = Edr_Event_dispatchDocument(doc, &record);
  if (err != 0 && referenced) Edr_Internal_decRefcount(doc, obj);
  return err;
}

int Edr_activate(Edr *doc, const intptr_t event[Edr_ObjEvent_Words]) {
  if (doc == nullptr || event == nullptr) return Error_MissingArgument;
  Edr_Obj content = Edr_getContentObject(doc);
  if (content == nullptr) return Error_Edr_DeadHandle;
  int err = Edr_Obj_activate(doc, content, event);
  // The content object arrives claimed, and that claim is released whatever the dispatch returned;
  // the event relies on its own reference.
  Edr_Obj_releaseHandle(doc, content);
  return err;
}

int Edr_Obj_update(Edr *doc, Edr_Obj obj, const intptr_t request[3]) {
  if (doc == nullptr || obj == nullptr || request == nullptr) return Error_MissingArgument;
  // The flag is tested and set in one locked step, so of two simultaneous requests without a
  // target only one sends an event. The mutex is released before dispatching.
  Pal_Thread_doMutexLock(&doc->mutex);
  bool pending = (obj->flags & Edr_Flag_UpdateRequested) != 0;
  if (!(request[0] == 0 && pending)) obj->flags |= Edr_Flag_UpdateRequested;
  Pal_Thread_doMutexUnlock(&doc->mutex);
  if (request[0] == 0 && pending) return 0;
  // Word 2 stays 0, which makes Edr_Obj_activate take the reference that keeps obj alive for the
  // event.
  intptr_t event[Edr_ObjEvent_Words] = {};
  event[0] = Event_CategoryUpdate;
  event[1] = Event_TypeModification;
  event[3] = request[0];
  event[4] = request[1];
  event[5] = request[2];
  int err = Edr_Obj_activate(doc, obj, event);
  // Only the call that raised the flag may lower it. If it was already pending, an earlier request
  // still accounts for it.
  if (err != 0 && !pending) {
    // No event will clear the request: let the next one through.
    Pal_Thread_doMutexLock(&doc->mutex);
    obj->flags &= ~(uint32_t)Edr_Flag_UpdateRequested;
    Pal_Thread_doMutexUnlock(&doc->mutex);
  }
  return err;
}

// Shares the pending flag with Edr_Obj_update, so an untargeted layout request is dropped while an
// ordinary update is pending.
int Edr_Obj_updateLayout(Edr *doc, Edr_Obj obj, const intptr_t request[3]) { return Edr_Obj_update(doc, obj, request); }

/* ---- recalculation -------------------------------------------------------------------------- */

void Edr_recalculateNeeded(Edr *doc) {
  if (doc != nullptr) doc->recalculate = 1;
}

namespace {
int recalculateOne(Edr *doc, Edr_Obj obj, int *stop, int *skip, void *data) {
  (void)stop;
  (void)skip;
  (void)data;
  if (Edr_getObjectType(obj) != Edr_ObjectType_CompactTable) return 0;
  // Rebuilding is done through the context's hooks; without hooks the table is skipped and the
  // walk goes on.
  const Edr_Hooks *hooks = Edr_hooksOf(Edr_getContext(doc));
  return hooks != nullptr ? hooks->compactTableRecalculate(*Edr_getCompactTableData(obj)) : 0;
}
} // namespace

int Edr_recalculate(Edr *doc) {
  if (doc == nullptr || !doc->recalculate) return 0;
  return Edr_traverse(doc, recalculateOne, nullptr, nullptr, 0, doc->root);
}

/* ---- accessors ------------------------------------------------------------------------------ */

struct Ustrdict *Edr_Internal_getStringDictionary(Edr *doc) { return doc->dictionary; }
struct Edr_StyleData *Edr_getDocStyleData(Edr *doc) { return doc->styleData; }

struct Edr_VisualData *Edr_getVisualData(Edr *doc, struct Edr_VisualData **data) {
  // The visual record may be absent, in which case null is both returned and stored through data.
  struct Edr_VisualData *v = doc->visualRecord == nullptr ? nullptr : doc->visualRecord->visualData;
  if (data != nullptr) *data = v;
  return v;
}

struct Layout_Context *Edr_getLayoutContext(Edr *doc) {
  return doc->visualRecord == nullptr ? nullptr : doc->visualRecord->layout;
}

int32_t Edr_Internal_docType(Edr *doc) { return doc->docType; }
int Edr_Internal_isRootDocument(Edr *doc) { return doc->isRoot; }
int Edr_Internal_isAutoDisplay(Edr *doc) { return doc->autoDisplay; }
int Edr_isCompliantLayout(Edr *doc) { return doc->layoutPolicy == 1 ? 0 : 1; }

int Edr_Internal_getOnDemandLoading(Edr *doc) {
  return doc != nullptr && Edr_Internal_Class_test(doc, Class_OnDemand) && doc->pageOnDemand ? 1 : 0;
}

void Edr_setDispmanRunning(Edr *doc, int flag) { doc->displayBusy = flag; }

int Edr_requiresDisplayList(Edr *doc) {
  if (doc->isRoot || doc->forThumbnail) return 1;
  // The display sets are read under their own mutex, and only whether there are any is carried out
  // of it. Root and thumbnail documents are answered earlier without locking.
  Pal_Thread_doMutexLock(&doc->displayMutex);
  bool callbacks = doc->displaySets != nullptr;
  Pal_Thread_doMutexUnlock(&doc->displayMutex);
  if (callbacks) return 1;
  if (doc->parentView == nullptr) return 0;
  return doc->temporary ? 0 : 1;
}

int Edr_notifyParentLayout(Edr *doc) {
  Edr *parent = doc->parent;
  // A parent that is being torn down is not asked to lay out again, and the call still counts as a
  // success.
  if (parent == nullptr || parent->dying) return 0;
  return Edr_notifyDocManager(parent);
}
