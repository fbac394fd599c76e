/*
 * Holds a document's highlight colours and its focus, and turns focus changes into drawn outlines
 * and events. Setting a focus removes the old one, sends the gain events, focuses the enclosing
 * frames in parent documents and then calls Layout_Focus_addHighlight, which collects the object's
 * boxes into one outline. Queries work on a claimed copy of the focus and follow it through frames
 * into nested documents. Locks are taken in the order document, visual data, focus mutex, and
 * focus events are sent after they are released.
 */
#include "libraries/docview/edr_visual.h"

#include "libraries/docview/visual_search.h"
#include "libraries/layout/visual_traverse.h"
#include "libraries/docview/visual_update.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/loading/cde_event.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/loading/edr_services.h"
#include "libraries/files/url.h"
#include "libraries/layout/boxlist.h"
#include "libraries/layout/layout_utils.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/path.h"
#include "libraries/render/layout_objects.h"

namespace {

// The observed keys, in the order they are read; the last one is read but
// not observed.
const char *const keys[] = {
    "Quarel_FocusBorderColour",         "Quarel_FocusFillColour",
    "Quarel_ActiveBorderColour",        "Quarel_ActiveFillColour",
    "Quarel_SearchFillColour",          "Quarel_SearchBorderColour",
    "Quarel_SearchBorderWidth",         "Quarel_SearchListFillColour",
    "Quarel_SearchListBorderColour",    "Quarel_SelectionFillColour",
    "Quarel_SelectionFieldFillColour",  "Quarel_SelectionBorderColour",
    "Quarel_SelectionBorderWidth",      "Quarel_InsertionCaretColour",
    "Quarel_InsertionCaretWidthDivisor", "Quarel_enableThumbnails",
    "Quarel_thumbnailsMax",             "Quarel_SearchListBorderWidth"};
// Covers entries 0 to 16. The register and unregister loops both use it and readProperties
// addresses the keys by index, so adding a key means changing this number and those indexes
// together.
const int observedKeys = 17;

// Red is in the top byte and alpha in the lowest: opaque green (0, 255, 0, 255) is 0x00FF00FF.
// This is the form in which colours are stored as properties.
uint32_t pack(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return (uint32_t)r << 24 | (uint32_t)g << 16 | (uint32_t)b << 8 | a;
}

Edr_Visual_Colour unpack(uint32_t v) {
  return Edr_Visual_Colour{(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v};
}

// Halves the colour channels and sets alpha to 64 whatever it was: opaque green becomes (0, 127,
// 0, 64).
uint32_t half(uint32_t v) {
  Edr_Visual_Colour c = unpack(v);
  return pack(c.r >> 1, c.g >> 1, c.b >> 1, 64);
}

// Each of R, G and B becomes the low byte of 4c/3; A is kept.
uint32_t derivedSelection(uint32_t activeFill) {
  Edr_Visual_Colour c = unpack(activeFill);
  // The default active fill (0, 127, 127, 64) gives (0, 169, 169, 64). Channels of 192 and above
  // wrap instead of stopping at 255: 192 gives 256, stored as 0, and 255 gives 340, stored as 84.
  return pack((uint8_t)(4 * c.r / 3), (uint8_t)(4 * c.g / 3), (uint8_t)(4 * c.b / 3), c.a);
}

// Without a context all values are the defaults. Several defaults come from a value read earlier,
// so the order of the reads matters.
void readProperties(Kelda_Context *ctx, Edr_VisualData *vd) {
  Pal_Properties *store = ctx == nullptr ? nullptr : ctx->properties;
  auto get = [&](int i, uint32_t def) {
    return ctx == nullptr ? def : Pal_Properties_getInt(ctx, store, keys[i], def);
  };
  const uint32_t green = pack(0, 255, 0, 255), cyan = pack(0, 255, 255, 255);
  uint32_t v = get(0, green);
  vd->focusBorder = unpack(v);
  vd->focusFill = unpack(get(1, half(green)));
  vd->activeBorder = unpack(get(2, cyan));
  // Kept packed because the selection colours are derived from the value actually set, not from
  // its default.
  uint32_t activeFill = get(3, half(cyan));
  vd->activeFill = unpack(activeFill);
  uint32_t searchFill = get(4, pack(0, 169, 169, 64));
  vd->searchFill = unpack(searchFill);
  vd->searchBorder = unpack(get(5, searchFill));
  vd->searchBorderWidth = (int32_t)get(6, 0);
  uint32_t listFill = get(7, pack(128, 128, 128, 64));
  vd->searchListFill = unpack(listFill);
  vd->searchListBorder = unpack(get(8, listFill));
  uint32_t selection = derivedSelection(activeFill);
  vd->selectionFill = unpack(get(9, selection));
  vd->selectionFieldFill = unpack(get(10, selection));
  // The caret colour falls back to this, so setting only the selection border colour changes the
  // caret as well.
  uint32_t border = get(11, selection);
  vd->selectionBorder = unpack(border);
  vd->selectionBorderWidth = (int32_t)get(12, 683);
  vd->caretColour = unpack(get(13, border));
  vd->caretWidthDivisor = (int32_t)get(14, 5);
  vd->thumbnailsEnabled = get(15, 0) != 0;
  vd->thumbnailsMax = (int32_t)get(16, 0);
  vd->searchListBorderWidth = (int32_t)get(17, 0);
}

void lockFocus(Edr_VisualData *vd) {
  // lockReady is set once the mutex has been initialised; before that there is nothing to lock.
  if (vd->lockReady) Pal_Thread_doMutexLock(&vd->focusLock);
}
void unlockFocus(Edr_VisualData *vd) {
  if (vd->lockReady) Pal_Thread_doMutexUnlock(&vd->focusLock);
}

} // namespace

// Reads all the properties again whichever key changed, so it can ignore the key and value.
// Edr_createVisualData also calls it directly for the first read, when there are no pages and no
// highlight to restore.
int selectionHighlightPropertiesCallback(Kelda_Context *ctx, void *data, const char *, int) {
  Edr_VisualData *vd = (Edr_VisualData *)data;
  lockFocus(vd);
  readProperties(ctx, vd);
  vd->thumbnailFirst = vd->thumbnailLast = vd->lastViewedPage = -1;
  vd->updateId = 0;
  // Document and pages are looked at under the lock, but the selection highlight is restored after
  // it is released, because the hook runs code outside this object.
  Edr *doc = vd->doc;
  int hasPages = vd->pages != nullptr;
  unlockFocus(vd);
  if (hasPages && doc != nullptr) {
    const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
    int err = hooks != nullptr ? hooks->selRestoreHighlight(doc, -1) : 0;
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
  return 0;
}

int Edr_createVisualData(Kelda_Context *ctx, Edr_VisualData **out) {
  *out = nullptr;
  Edr_VisualData *vd = (Edr_VisualData *)Pal_Mem_calloc(1, sizeof(Edr_VisualData));
  if (vd == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(ctx, &vd->focusLock);
  if (err != 0) {
    Pal_Mem_free(vd);
    return err;
  }
  vd->lockReady = 1;
  vd->context = ctx;
  vd->focusPage = -1;
  // Registered before the first read below, so a change made in between still arrives. Without a
  // context nothing is observed and the defaults stay.
  if (ctx != nullptr)
    for (int i = 0; i < observedKeys; i++)
      Pal_Properties_registerCallback(ctx, keys[i], selectionHighlightPropertiesCallback, vd, 0);
  selectionHighlightPropertiesCallback(ctx, vd, nullptr, 0);
  *out = vd;
  return 0;
}

void Edr_destroyVisualData(Kelda_Context *ctx, Edr_VisualData *vd) {
  if (vd == nullptr) return;
  // The timer and the property callbacks go first, as the callbacks hold vd and lock its mutex.
  if (ctx != nullptr && ctx->events != nullptr && vd->animationTimer != 0)
    Event_deregisterTimerById(ctx->events, &vd->animationTimer);
  if (ctx != nullptr)
    for (int i = 0; i < observedKeys; i++)
      (void)Pal_Properties_unregisterCallback(ctx, keys[i], selectionHighlightPropertiesCallback, vd); // none left to remove is fine
  if (vd->lockReady) Pal_Thread_doMutexDestroy(&vd->focusLock);
  Edr_Layout_destroyPages(vd->pages);
  Layout_searchFreeSession(vd->searchSession);
  Pal_Mem_free(vd->searchText);
  Pal_Mem_free(vd);
}

void Edr_Visual_incrementUpdateId(Edr *doc) {
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd != nullptr) vd->updateId++;
}

uint32_t Edr_Visual_getUpdateId(Edr *doc) {
  Edr_VisualData *vd = doc == nullptr ? nullptr : Edr_Internal_getVisualData(doc);
  // A document without visual data gives 0, the same value as one whose properties were just read.
  return vd == nullptr ? 0 : vd->updateId;
}

// Releases only the object reference, which Edr_destroyVisualData does not do. Area, page, box and
// strength keep their values, and the focus mutex is not taken here.
void Edr_Visual_internal_clearFocus(Edr *doc, Edr_VisualData *vd) {
  if (vd == nullptr || vd->focus == nullptr) return;
  Edr_Object_releaseReference(doc, vd->focus);
  vd->focus = nullptr;
}

/* ---- highlights ------------------------------------------------------------------------------ */

namespace {

// Inside out, with the low edges at the maximum and the high edges at the minimum, so that joining
// it with a box gives that box.
const BoundingBox emptyBox = {0x7FFFFFFF, 0x7FFFFFFF, (int32_t)0x80000000, (int32_t)0x80000000};

// What one walk over an object's layout gathers for Layout_Focus_addHighlight, which owns boxes
// and path and frees them.
struct Collect {
  Edr *doc;
  // Nonzero for a trial run: focus marks are not set.
  int check;
  // Navigation mode 1, in which path objects are treated by their boxes like other objects.
  int imagesMode;
  BoxList *boxes;
  Wasp_Path *path;
  // The page of the first object that contributed; the highlight is drawn there.
  Edr_Layout_Page *page;
  // The callback's error is kept here because the caller does not look at the walk's own result.
  int err;
};

int collectCb(void *data, Edr_Layout_StaticObject *o, Edr_Layout_Page *page, Layout_Container *,
              Point offset) {
  Collect *c = (Collect *)data;
  // Focusability is worked out on first need, in a trial run too.
  if ((o->flags1 & Layout_Flag1_FocusMask) == Layout_Flag1_FocusCreated)
    Layout_Utils_setFocusability(c->doc, o);
  int32_t dx = o->dx + offset.x, dy = o->dy + offset.y;
  if (o->kind == LayoutObject_Path && !c->imagesMode) {
    // Only the first path found is copied. It serves as the outline when no boxes turn up, and is
    // moved to its place on the page since the copy is in the object's own coordinates.
    if (c->path == nullptr) {
      Layout_PathPart *part = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
      if (part->path != nullptr) {
        c->path = Wasp_Path_copy(part->path);
        if (c->path == nullptr) {
          c->err = Error_OutOfMemory;
          return c->err;
        }
        Wasp_Path_translate(c->path, dx, dy);
        if (c->page == nullptr) c->page = page;
      }
    }
    if (!c->check) o->flags1 |= Layout_Flag1_FocusMask;
    return 0;
  }
  BoundingBox b = {o->box.x0 + dx - Edr_Visual_FocusMargin, o->box.y0 + dy - Edr_Visual_FocusMargin,
                   o->box.x1 + dx + Edr_Visual_FocusMargin, o->box.y1 + dy + Edr_Visual_FocusMargin};
  // The object's own box is tested as well as the grown one: an empty box with x0 equal to x1
  // would look two margins wide after growing.
  if (b.x0 >= b.x1 || b.y0 >= b.y1 || o->box.x0 >= o->box.x1 || o->box.y0 >= o->box.y1) return 0;
  // The object is stored as the box's owner, which is how markCb later finds the flags to set.
  int err = BoxList_addBox(c->boxes, o, b.x0, b.y0, b.x1, b.y1);
  if (err != 0) {
    c->err = err;
    return err;
  }
  if (c->page == nullptr) c->page = page;
  return 0;
}

int markCb(const BoundingBox *, void *owner, void *) {
  ((Edr_Layout_StaticObject *)owner)->flags1 |= Layout_Flag1_FocusMask;
  return 0;
}

int unmarkCb(void *data, Edr_Layout_StaticObject *o, Edr_Layout_Page *, Layout_Container *, Point) {
  (void)data;
  // Only fully marked objects go back to the link state; others keep their flags.
  if ((o->flags1 & Layout_Flag1_FocusMask) == Layout_Flag1_FocusMask)
    o->flags1 = (uint8_t)((o->flags1 & ~Layout_Flag1_FocusMask) | Layout_Flag1_FocusLink);
  return 0;
}

void removeFocusDecorations(Edr_VisualData *vd) {
  for (Edr_Layout_Page *p = vd->pages; p != nullptr; p = p->next)
    if (p->root != nullptr) Layout_removeFocus(p->root, 1);
}

} // namespace

// Replaces the highlight of vd, or with check set only finds out whether obj has an outline,
// storing and drawing nothing. Returns 0, Edr_Visual_NothingToDraw or an error. The caller holds
// the document and visual data read locks but not the focus mutex, which is taken here.
int Layout_Focus_addHighlight(Edr *doc, Edr_VisualData *vd, Edr_Obj obj, void *area, int strength,
                              BoundingBox *outBox, int check) {
  if (vd == nullptr) return 0;
  if (!check) {
    lockFocus(vd);
    // The old focus is moved out under the mutex, and its reference is released only after its
    // decorations and marks are gone, because finding the marked objects needs it.
    Edr_Obj old = vd->focus;
    vd->focus = nullptr;
    vd->focusArea = nullptr;
    vd->strength = 0;
    vd->focusPage = -1;
    vd->focusBox = BoundingBox{0, 0, 0, 0};
    unlockFocus(vd);
    if (old != nullptr) {
      removeFocusDecorations(vd);
      Layout_findChildren(old, vd->pages, unmarkCb, nullptr);
      Edr_Object_releaseReference(doc, old);
    }
  }
  // A null obj ends here with the old focus removed, which is what Edr_Focus_remove relies on.
  if (vd->pages == nullptr || obj == nullptr) return 0;
  Collect c = {doc, check, Cde_getNavigationMode(Edr_getContext(doc)) == 1, nullptr, nullptr, nullptr, 0};
  int err = BoxList_createList(&c.boxes);
  if (err != 0) return err;
  Layout_findChildren(obj, vd->pages, collectCb, &c);
  Wasp_Path *outline = nullptr;
  BoundingBox box = emptyBox;
  if (c.err != 0) {
    err = c.err;
    goto done;
  }
  // Boxes win over a path: once there is one box, the copied path is dropped and the outline is
  // the perimeter of all boxes.
  if (c.boxes->used) {
    Wasp_Path_destroy(c.path);
    c.path = nullptr;
    if (area != nullptr) BoxList_ensureConnected(&c.boxes, area);
    if (!check) BoxList_iterate(c.boxes, markCb, nullptr);
    err = BoxList_findPerimeter(c.boxes, &outline);
    if (err != 0) goto done;
    if (outline == nullptr) {
      err = Edr_Visual_NothingToDraw;
      goto done;
    }
    BoxList_getBounds(c.boxes, &box);
  } else {
    // Ownership moves to outline and c.path is cleared, so the cleanup at the end destroys the
    // path once.
    outline = c.path;
    c.path = nullptr;
    if (outline == nullptr) {
      err = Edr_Visual_NothingToDraw;
      goto done;
    }
    Wasp_Path_getRawBoundingBox(nullptr, outline, &box);
  }
  if (outBox != nullptr) *outBox = box;
  if (check) goto done;
  {
    // Turns the page into its position in the list, counted from 0: the third page gives 2.
    int32_t index = 0;
    Edr_Layout_Page *page = vd->pages;
    while (page != nullptr && page != c.page) {
      page = page->next;
      index++;
    }
    // With no laid-out page to draw on, nothing is focused and the result is 0.
    if (page == nullptr || page->root == nullptr) goto done;
    // Objects found by walking may have no reference yet: a first one is
    // taken under the read lock the caller holds.
    Edr_Obj held = obj;
    err = Edr_Object_claimReference(doc, obj);
    if (err != 0) goto done;
    lockFocus(vd);
    vd->focus = held;
    vd->focusArea = area;
    vd->focusPage = index;
    vd->strength = strength;
    unlockFocus(vd);
    // Any nonzero strength uses the active colours; only 0 uses the plain focus colours.
    Edr_Visual_Colour border = strength != 0 ? vd->activeBorder : vd->focusBorder;
    Edr_Visual_Colour fill = strength != 0 ? vd->activeFill : vd->focusFill;
    const uint8_t bc[4] = {border.r, border.g, border.b, border.a};
    const uint8_t fc[4] = {fill.r, fill.g, fill.b, fill.a};
    Edr_Display_FrameRef update = {doc, page->section, page->page, {0, 0, 0, 0}};
    BoundingBox drawn;
    err = Layout_updateDecorations(Edr_getContext(doc), &update, page->root, Point{0, 0}, outline,
                                   &drawn, Edr_Visual_FocusMargin, bc, 1, fc, 1);
    // The outline is given up with the call, also when it fails, so it must not be destroyed again
    // below.
    outline = nullptr;
    // If drawing failed, the focus set above stays, with the empty box it was given at the start.
    if (err == 0) {
      lockFocus(vd);
      vd->focusBox = drawn;
      unlockFocus(vd);
    }
  }
// Reached on success and on errors after the list exists. Either path may be null by now.
done:
  Wasp_Path_destroy(outline);
  Wasp_Path_destroy(c.path);
  BoxList_destroyList(&c.boxes);
  return err;
}

/* ---- focus ----------------------------------------------------------------------------------- */

namespace {

// The document a frame object (a view, or a group holding one) shows; no
// reference.
Edr *framedDoc(Edr_Obj obj) {
  // A group answers with its first direct child that is a view; deeper groups are not searched. A
  // caller that goes on using the document takes its own reference.
  if (obj == nullptr) return nullptr;
  if (Edr_getObjectType(obj) == Edr_ObjectType_View) return Edr_getViewData(obj)->document;
  if (Edr_getObjectType(obj) != Edr_ObjectType_Group) return nullptr;
  for (Edr_Obj c = Edr_getFirstObjectInGroup(obj); c != nullptr; c = Edr_getNextObjectInGroup(c))
    if (Edr_getObjectType(c) == Edr_ObjectType_View) return Edr_getViewData(c)->document;
  return nullptr;
}

// Sends an event with the given class and type and zeros in its other words.
int activate(Edr *doc, Edr_Obj obj, int cls, int type) {
  intptr_t ev[Edr_ObjEvent_Words] = {};
  ev[0] = cls;
  ev[1] = type;
  return Edr_Obj_activate(doc, obj, ev);
}

int onFocusStrengthChange(Edr *doc, Edr_Obj obj, int oldStrength, int newStrength) {
  if (oldStrength == newStrength || obj == nullptr) return 0;
  // Leaving strength 2 sends 0x1D, any other change 0x1C: 0 to 2 sends 0x1C, 2 to 0 sends 0x1D,
  // and 0 to 1 also sends 0x1C.
  return activate(doc, obj, 4, oldStrength == 2 ? 0x1D : 0x1C);
}

int setFocus(Edr *doc, Edr_Obj obj, void *area, int strength, int reapply) {
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  int r = 0;
  Edr_Obj prev = nullptr;
  if (vd != nullptr) {
    lockFocus(vd);
    // Read before Layout_Focus_addHighlight clears it, to tell a new focus from the same one drawn
    // again.
    prev = vd->focus;
    unlockFocus(vd);
    r = Layout_Focus_addHighlight(doc, vd, obj, area, strength, nullptr, 0);
  }
  Edr_readUnlockVisualData(doc);
  Edr_readUnlockDocument(doc);
  // The strength event goes out only for a newly focused object at strength 2 that was really
  // highlighted, and after the locks are released, since handling an event may need them.
  if (strength == 2 && r == 0 && obj != nullptr && obj != prev && !reapply) {
    int err = onFocusStrengthChange(doc, obj, 0, 2);
    if (err != 0) return err;
  }
  return r;
}

// Records obj as focused with no highlight: a frame whose view has nothing
// of its own to draw. Its focus box is the view's box.
int focusWithoutHighlight(Edr *doc, Edr_Obj obj, void *area, int strength) {
  Edr_Obj held = obj;
  Edr_readLockDocument(doc);
  // Claimed before anything changes, so a failure leaves the previous focus in place.
  int err = Edr_Object_claimReference(doc, obj);
  Edr_readUnlockDocument(doc);
  if (err != 0) return err;
  Edr_readLockVisualData(doc);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd == nullptr) {
    Edr_readUnlockVisualData(doc);
    Edr_Obj_releaseHandle(doc, held);
    return 0;
  }
  BoundingBox box = {0, 0, 0, 0};
  int32_t index = -1;
  Edr_Obj view = obj;
  if (Edr_getObjectType(obj) == Edr_ObjectType_Group)
    for (Edr_Obj c = Edr_getFirstObjectInGroup(obj); c != nullptr; c = Edr_getNextObjectInGroup(c))
      if (Edr_getObjectType(c) == Edr_ObjectType_View) view = c;
  Layout_getBoundsBoxView(vd->pages, view, &box, &index);
  // A view found on no page keeps page -1 and gets an empty box.
  if (index < 0) box = BoundingBox{0, 0, 0, 0};
  lockFocus(vd);
  Edr_Obj old = vd->focus;
  vd->focus = held;
  vd->focusArea = area;
  vd->strength = strength;
  vd->focusBox = box;
  vd->focusPage = index;
  unlockFocus(vd);
  Edr_readUnlockVisualData(doc);
  // Released after both locks, as the old object is no longer reachable through vd.
  if (old != nullptr) Edr_Object_releaseReference(doc, old);
  return 0;
}

// A snapshot of the focus that can be used without locks. Its obj must be given back with
// Edr_Obj_releaseHandle.
struct FocusCopy {
  Edr_Obj obj; // claimed
  void *area;
  int strength;
  BoundingBox box;
  int32_t page;
};

void copyFocus(Edr *doc, FocusCopy *f) {
  *f = FocusCopy{nullptr, nullptr, 0, {0, 0, 0, 0}, -1};
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd != nullptr) {
    lockFocus(vd);
    Edr_Obj o = vd->focus;
    f->area = vd->focusArea;
    f->strength = vd->strength;
    f->box = vd->focusBox;
    f->page = vd->focusPage;
    unlockFocus(vd);
    // The document and visual data locks are still held here, so the object cannot go away before
    // it is claimed. If the claim fails only obj becomes null; the other members keep what was
    // read.
    if (o != nullptr && Edr_Obj_claimHandle(doc, o, &f->obj) != 0) {
      Error_setIgnoreErrOom();
      f->obj = nullptr;
    }
  }
  Edr_readUnlockVisualData(doc);
  Edr_readUnlockDocument(doc);
}

// Follows the focus through frames to the innermost document, so page, object, area and strength
// belong to that document, while the box is moved into doc's coordinates. The caller owns one
// reference to *focusDoc and the handle *obj.
int getEdr(Edr *doc, int32_t *pageIndex, BoundingBox *box, Edr **focusDoc, Edr_Obj *obj,
           void **area, int *strength, int noHighlight) {
  if (focusDoc != nullptr) *focusDoc = nullptr;
  if (obj != nullptr) *obj = nullptr;
  FocusCopy f;
  copyFocus(doc, &f);
  // Takes off the margin that collectCb added around the highlighted boxes.
  if (noHighlight) {
    f.box.x0 += Edr_Visual_FocusMargin;
    f.box.y0 += Edr_Visual_FocusMargin;
    f.box.x1 -= Edr_Visual_FocusMargin;
    f.box.y1 -= Edr_Visual_FocusMargin;
  }
  Edr *nested = framedDoc(f.obj);
  if (nested != nullptr) {
    BoundingBox outer = f.box;
    BoundingBox inner = {0, 0, 0, 0};
    // The nested document is held before the frame's handle is released, since that handle may be
    // what keeps the view alive.
    Edr_createReference(nested);
    Edr_Obj_releaseHandle(doc, f.obj);
    getEdr(nested, pageIndex, &inner, focusDoc, obj, area, strength, noHighlight);
    Edr_destroy(nested);
    if (box != nullptr) {
      // A frame's box was stored without a margin by focusWithoutHighlight, so the one taken off
      // above is added back. The inner box is relative to the frame's left and top edges: with x0
      // 100 and y1 500, an inner {10, -60, 50, -20} becomes {110, 440, 150, 480}.
      int32_t dx = noHighlight ? outer.x0 - Edr_Visual_FocusMargin : outer.x0;
      int32_t dy = noHighlight ? outer.y1 + Edr_Visual_FocusMargin : outer.y1;
      *box = BoundingBox{inner.x0 + dx, inner.y0 + dy, inner.x1 + dx, inner.y1 + dy};
    }
    return 0;
  }
  if (pageIndex != nullptr) *pageIndex = f.page;
  if (box != nullptr) *box = f.box;
  if (area != nullptr) *area = f.area;
  if (strength != nullptr) *strength = f.strength;
  // Set even when nothing is focused, so callers must destroy it whether or not they got an
  // object.
  if (focusDoc != nullptr) {
    Edr_createReference(doc);
    *focusDoc = doc;
  }
  if (obj != nullptr)
    *obj = f.obj;
  else
    Edr_Obj_releaseHandle(doc, f.obj);
  return 0;
}

} // namespace

// Gives the document's own focus and does not look into frames: for a focused frame the frame
// object is returned. The caller releases *obj.
int Edr_Focus_get(Edr *doc, Edr_Obj *obj, void **area, int *strength) {
  if (obj != nullptr) *obj = nullptr;
  if (doc == nullptr) return 0;
  FocusCopy f;
  copyFocus(doc, &f);
  if (obj != nullptr)
    *obj = f.obj;
  else
    Edr_Obj_releaseHandle(doc, f.obj);
  if (area != nullptr) *area = f.area;
  if (strength != nullptr) *strength = f.strength;
  return 0;
}

int Edr_Focus_getEdr(Edr *doc, int32_t *pageIndex, BoundingBox *box, Edr **focusDoc, Edr_Obj *obj,
                     void **area, int *strength) {
  // A null document returns before the out arguments are touched, so callers set them beforehand.
  if (doc == nullptr) return 0;
  return getEdr(doc, pageIndex, box, focusDoc, obj, area, strength, 0);
}

int Edr_Focus_getEdrNoHighlight(Edr *doc, int32_t *pageIndex, BoundingBox *box, Edr **focusDoc,
                                Edr_Obj *obj, void **area, int *strength) {
  if (doc == nullptr) return 0;
  return getEdr(doc, pageIndex, box, focusDoc, obj, area, strength, 1);
}

void Edr_Focus_currentBoundingBox(Edr *doc, Edr **focusDoc, int32_t *pageIndex, BoundingBox *box) {
  // The caller gets a reference to *focusDoc and has to destroy it.
  if (doc == nullptr || focusDoc == nullptr || box == nullptr) return;
  (void)Edr_Focus_getEdr(doc, pageIndex, box, focusDoc, nullptr, nullptr, nullptr); // cannot fail: the outs stay null without a focus
}

int Edr_Focus_getStrength(Edr *doc) {
  int strength = 0;
  if (doc != nullptr) (void)Edr_Focus_getEdr(doc, nullptr, nullptr, nullptr, nullptr, nullptr, &strength); // cannot fail: the outs stay null without a focus
  return strength;
}

int Edr_Focus_anyActive(Edr *doc) {
  if (doc == nullptr) return 0;
  Edr *fdoc = nullptr;
  Edr_Obj obj = nullptr;
  (void)Edr_Focus_getEdr(doc, nullptr, nullptr, &fdoc, &obj, nullptr, nullptr); // cannot fail: the outs stay null without a focus
  int any = obj != nullptr;
  if (fdoc != nullptr) {
    Edr_Obj_releaseHandle(fdoc, obj);
    Edr_destroy(fdoc);
  }
  return any;
}

// Clears the highlight, then tells the old object that it lost the focus. Focus in a nested
// document is removed before the frame's own events are sent.
int Edr_Focus_remove(Edr *doc) {
  if (doc == nullptr) return 0;
  Edr_Obj old = nullptr;
  int oldStrength = 0;
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  int r = 0;
  if (vd != nullptr) {
    lockFocus(vd);
    oldStrength = vd->strength;
    // A handle of its own is needed because Layout_Focus_addHighlight drops the reference in vd,
    // while the events below still need the object.
    if (vd->focus != nullptr && Edr_Obj_claimHandle(doc, vd->focus, &old) != 0) old = nullptr;
    unlockFocus(vd);
    r = Layout_Focus_addHighlight(doc, vd, nullptr, nullptr, 0, nullptr, 0);
  }
  Edr_readUnlockVisualData(doc);
  Edr_readUnlockDocument(doc);
  int loss = old != nullptr && (r == 0 || r == Edr_Visual_NothingToDraw);
  if (r != 0 && r != Edr_Visual_NothingToDraw) {
    Edr_Obj_releaseHandle(doc, old);
    return r;
  }
  Edr *nested = framedDoc(old);
  if (loss && nested != nullptr) {
    Edr_createReference(nested);
    // The frame gets its loss events only if the nested removal succeeded.
    loss = Edr_Focus_remove(nested) == 0;
    Edr_destroy(nested);
  }
  int err = 0;
  if (loss) {
    // The order is mouse out, focus loss, strength change; the first error keeps the later ones
    // from being sent.
    err = CDE_Event_sendMouseEvent(doc, old, Cde_Event_MouseOut, nullptr, nullptr);
    if (err == 0) err = activate(doc, old, 4, 9);
    if (err == 0) err = onFocusStrengthChange(doc, old, oldStrength, 0);
  }
  Edr_Obj_releaseHandle(doc, old);
  return err;
}

int Edr_Focus_set(Edr *doc, Edr_Obj obj, void *area, int strength) {
  if (doc == nullptr) return Error_MissingArgument;
  if (Edr_Internal_isRootDocument(doc)) return 0;
  // Setting the same object again at the same strength does nothing and sends no events. With an
  // area given, the focus is always set anew.
  if (area == nullptr) {
    FocusCopy f;
    copyFocus(doc, &f);
    int same = f.obj == obj && f.area == nullptr && f.strength == strength;
    Edr_Obj_releaseHandle(doc, f.obj);
    if (same) return 0;
  }
  // The old object gets its loss events before the new one hears of the focus. If a later step
  // fails, the document is left without the old focus.
  int err = Edr_Focus_remove(doc);
  if (err != 0) return err;
  if (obj != nullptr) {
    err = CDE_Event_sendMouseEvent(doc, obj, Cde_Event_MouseOver, nullptr, nullptr);
    if (err == 0) err = activate(doc, obj, 4, 8);
    if (err != 0) return err;
    // Focus inside a frame also focuses the frame in the parent.
    Edr *parent = nullptr;
    // The parent comes before the highlight below. Removing the parent's old focus also removes
    // the focus of a document nested in it, which would take away the new one if it were already
    // set.
    Edr_getParent(doc, &parent);
    if (parent != nullptr) {
      Edr_Obj view = nullptr;
      Edr_getParentView(doc, &view);
      if (view != nullptr) {
        // The group around the view is preferred, and the view itself is used if it has no parent
        // object; framedDoc understands both. The call repeats up through all enclosing documents.
        Edr_Obj holder = Edr_getParentObject(view);
        err = Edr_Focus_set(parent, holder != nullptr ? holder : view, nullptr, strength);
        Edr_Obj_releaseHandle(parent, view);
      }
      Edr_destroy(parent);
      if (err != 0) return err;
    }
  }
  int r = setFocus(doc, obj, area, strength, 0);
  // An object with no outline falls back: a frame is recorded without a highlight, and for other
  // objects the next one in the group is tried once, at strength 0 and without an area.
  if (r == Edr_Visual_NothingToDraw && obj != nullptr) {
    if (framedDoc(obj) != nullptr) return focusWithoutHighlight(doc, obj, area, strength);
    Edr_readLockDocument(doc);
    Edr_Obj next = Edr_getNextObjectInGroup(obj);
    Edr_readUnlockDocument(doc);
    r = next == nullptr ? Edr_Visual_NothingToDraw : setFocus(doc, next, nullptr, 0, 0);
  }
  // Having nothing to draw is no error for the caller.
  return r == Edr_Visual_NothingToDraw ? 0 : r;
}

int Edr_Focus_reapply(Edr *doc) {
  if (doc == nullptr) return 0;
  FocusCopy f;
  copyFocus(doc, &f);
  if (f.obj == nullptr) return 0;
  // The reapply flag keeps the strength event from being sent a second time. A frame has no
  // highlight of its own to draw again.
  int r = framedDoc(f.obj) != nullptr ? 0 : setFocus(doc, f.obj, f.area, f.strength, 1);
  Edr_Obj_releaseHandle(doc, f.obj);
  return r == Edr_Visual_NothingToDraw ? 0 : r;
}

// A trial run that changes no focus: 0 means the highlight could be drawn,
// Edr_Visual_NothingToDraw that there is no outline. A document without pages also gives 0.
int canSetFocus(Edr *doc, Edr_Obj obj, void *area) {
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
  int r = Layout_Focus_addHighlight(doc, Edr_Internal_getVisualData(doc), obj, area, 0, nullptr, 1);
  Edr_readUnlockVisualData(doc);
  Edr_readUnlockDocument(doc);
  return r;
}

int Edr_Focus_sendEvent(Edr *doc, const int32_t event[14]) {
  if (doc == nullptr || event == nullptr) return 0;
  intptr_t words[Edr_ObjEvent_Words];
  // Widens the 32-bit words, keeping their sign, to the pointer-sized words that an object event
  // has.
  for (int i = 0; i < Edr_ObjEvent_Words; i++) words[i] = event[i];
  return Edr_Focus_sendEventWords(doc, words);
}

int Edr_Focus_sendEventWords(Edr *doc, const intptr_t event[14]) {
  if (doc == nullptr || event == nullptr) return 0;
  Edr *fdoc = nullptr;
  Edr_Obj obj = nullptr;
  (void)Edr_Focus_getEdr(doc, nullptr, nullptr, &fdoc, &obj, nullptr, nullptr); // cannot fail: the outs stay null without a focus
  int err = 0;
  if (obj != nullptr) {
    intptr_t ev[Edr_ObjEvent_Words];
    for (int i = 0; i < Edr_ObjEvent_Words; i++) ev[i] = event[i];
    // Word 2 is cleared for the receiving object, in a copy because the caller's event is const.
    ev[2] = 0;
    err = Edr_Obj_activate(fdoc, obj, ev);
  }
  if (fdoc != nullptr) {
    Edr_Obj_releaseHandle(fdoc, obj);
    Edr_destroy(fdoc);
  }
  return err;
}

// Works on the innermost focus. An object that can be strongly focused has its new strength stored
// and drawn; for another one a nonzero strength is not stored but sent on as events.
int Edr_Focus_setStrength(Edr *doc, int strength) {
  if (doc == nullptr) return 0;
  Edr *fdoc = nullptr;
  Edr_Obj obj = nullptr;
  int old = 0;
  (void)Edr_Focus_getEdr(doc, nullptr, nullptr, &fdoc, &obj, nullptr, &old); // cannot fail: the outs stay null without a focus
  if (obj == nullptr) {
    if (fdoc != nullptr) Edr_destroy(fdoc);
    return 0;
  }
  int err = 0;
  if (!Edr_Object_canHaveStrongFocus(obj) && strength != 0) {
    err = onFocusStrengthChange(fdoc, obj, 0, strength);
    if (err == Error_OutOfMemory) err = 0;
    static const int keyTypes[] = {12, 13, 14};
    // All three types are sent even if one fails. The first error other than out of memory is
    // returned.
    for (int type : keyTypes) {
      int32_t ev[14] = {1, type, 0, 0, 9};
      int e = Edr_Focus_sendEvent(fdoc, ev);
      if (e != 0 && e != Error_OutOfMemory && err == 0) err = e;
    }
  } else {
    Edr_readLockVisualData(fdoc);
    Edr_VisualData *vd = Edr_Internal_getVisualData(fdoc);
    // Without pages there is no highlight and the strength is not stored, but the event below is
    // still sent if it differs from the old one.
    if (vd != nullptr && vd->pages != nullptr) {
      // The highlight knows only plain and active, so strengths 1 and 2 look alike.
      Layout_FocusBox_setStrength(vd, strength != 0);
      lockFocus(vd);
      vd->strength = strength;
      unlockFocus(vd);
    }
    Edr_readUnlockVisualData(fdoc);
    if (old != strength) {
      err = onFocusStrengthChange(fdoc, obj, old, strength);
      if (err == Error_OutOfMemory) err = 0;
    }
  }
  Edr_Obj_releaseHandle(fdoc, obj);
  Edr_destroy(fdoc);
  return err;
}

int Edr_Focus_isFocus(Edr *doc, Edr_Obj obj, void *area) {
  if (doc == nullptr) return 0;
  FocusCopy f;
  copyFocus(doc, &f);
  int is = f.obj != nullptr && f.obj == obj;
  // The same object may be laid out in several areas. Another area than the stored one counts as
  // focused if it carries the focus mark; without the mark it counts only for a widget.
  if (area != nullptr && is && f.area != nullptr && f.area != area &&
      (((Edr_Layout_StaticObject *)area)->flags1 & Layout_Flag1_FocusMask) != Layout_Flag1_FocusMask)
    is = Edr_Object_isWidget(f.obj);
  Edr_Obj_releaseHandle(doc, f.obj);
  return is;
}

int Edr_Layout_getObjBox(Edr *doc, Edr_Obj obj, BoundingBox *box, int32_t *pageIndex) {
  if (doc == nullptr || obj == nullptr || box == nullptr) return Error_MissingArgument;
  *box = BoundingBox{0, 0, 0, 0};
  int32_t index = -1;
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  int err = 0;
  if (vd != nullptr && vd->pages != nullptr) {
    BoundingBox b;
    // Outside reflow a frame is measured by its view's box rather than by the boxes of its
    // content.
    if (framedDoc(obj) != nullptr && !Edr_Visual_isReflow(vd->pages)) {
      Edr_Obj view = obj;
      if (Edr_getObjectType(obj) == Edr_ObjectType_Group)
        for (Edr_Obj c = Edr_getFirstObjectInGroup(obj); c != nullptr; c = Edr_getNextObjectInGroup(c))
          if (Edr_getObjectType(c) == Edr_ObjectType_View) view = c;
      Layout_getBoundsBoxView(vd->pages, view, &b, &index);
    } else {
      err = Layout_getBoundsBox(vd->pages, obj, &b, &index);
    }
    // An object found on no page leaves *box empty and the page index at -1, with b never read.
    if (index >= 0) *box = b;
  }
  Edr_readUnlockVisualData(doc);
  Edr_readUnlockDocument(doc);
  if (pageIndex != nullptr) *pageIndex = index;
  return err;
}

void Edr_Focus_focusById(Edr *doc, int32_t id) {
  if (doc == nullptr || id < 0) return;
  Edr_Obj held = nullptr;
  Edr_readLockDocument(doc);
  Edr_Obj found = Edr_Obj_findObjectById(doc, id);
  // The found object is claimed while the document is locked. Edr_Focus_set takes the locks
  // itself, so it is called only after the unlock.
  if (found != nullptr && Edr_Object_claimReference(doc, found) == 0) held = found;
  Edr_readUnlockDocument(doc);
  if (held == nullptr) return;
  Edr_Focus_set(doc, held, nullptr, 0);
  Edr_Obj_releaseHandle(doc, held);
}

// Without a focus or a link *link stays null; otherwise the caller owns the Url.
int Edr_Focus_getUrl(Edr *doc, struct Url **link) {
  if (link == nullptr) return Error_MissingArgument;
  *link = nullptr;
  if (doc == nullptr) return 0;
  Edr *fdoc = nullptr;
  Edr_Obj obj = nullptr;
  (void)Edr_Focus_getEdr(doc, nullptr, nullptr, &fdoc, &obj, nullptr, nullptr); // cannot fail: the outs stay null without a focus
  int err = 0;
  if (obj != nullptr) err = Edr_Obj_getActiveLink(fdoc, obj, link);
  if (fdoc != nullptr) {
    Edr_Obj_releaseHandle(fdoc, obj);
    Edr_destroy(fdoc);
  }
  return err;
}

int Edr_Layout_getItemInfo(Edr *doc, Edr_Obj obj, int32_t *kind, struct Url **link,
                           int32_t *focusIndex, int32_t *managerType) {
  if (kind != nullptr) *kind = Edr_Item_Other;
  if (link != nullptr) *link = nullptr;
  if (doc == nullptr || obj == nullptr) return Error_Edr_DeadHandle;
  Url *own = nullptr;
  int err = Edr_Obj_getInfo(doc, obj, &own, managerType, focusIndex);
  if (err != 0) return err;
  if (kind != nullptr) {
    // A link comes first; only an object without one is checked for a focusable group, starting at
    // the object itself if it is a group and at its parent if not.
    if (own != nullptr) {
      *kind = Edr_Item_Link;
    } else {
      Edr_readLockDocument(doc);
      Edr_Obj group =
          Edr_getObjectType(obj) == Edr_ObjectType_Group ? obj : Edr_getParentObject(obj);
      if (Edr_findFocusableGroup(doc, group) != nullptr) *kind = Edr_Item_Focusable;
      Edr_readUnlockDocument(doc);
    }
  }
  // The Url passes to the caller, or is destroyed here when nobody asked for it.
  if (link != nullptr)
    *link = own;
  else
    Url_destroy(own);
  return 0;
}

int Edr_Focus_getInfo(Edr *doc, int32_t *kind, struct Url **link, int32_t *focusIndex,
                      uint32_t *flags) {
  if (focusIndex != nullptr) *focusIndex = -1;
  if (kind != nullptr) *kind = Edr_Item_Other;
  if (link != nullptr) *link = nullptr;
  if (flags != nullptr) *flags = 0;
  if (doc == nullptr) return 0;
  Edr *fdoc = nullptr;
  Edr_Obj obj = nullptr;
  int strength = 0;
  (void)Edr_Focus_getEdr(doc, nullptr, nullptr, &fdoc, &obj, nullptr, &strength); // cannot fail: the outs stay null without a focus
  int err = 0;
  if (obj != nullptr) {
    err = Edr_Layout_getItemInfo(fdoc, obj, kind, link, focusIndex, nullptr);
    // Bit 0 reports strong focus and is set for strength 2 only; strength 1 leaves the flags at 0.
    if (err == 0 && flags != nullptr && strength == 2) *flags |= 1;
  }
  if (fdoc != nullptr) {
    Edr_Obj_releaseHandle(fdoc, obj);
    Edr_destroy(fdoc);
  }
  return err;
}
