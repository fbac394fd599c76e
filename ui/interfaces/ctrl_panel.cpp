// The panel and window interface classes: child lists kept beside the
// implementation's container, additions checked for cycles, children made
// lazily from a default resource as a visible range moves, children taken
// over from another panel keeping their place on screen, and the panel's
// client and UI-model events.
#include "ui/interfaces/ctrl_panel.h"

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/collection.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/comp_lock.h"
#include "ui/component/enumerator.h"
#include "ui/component/event_classes.h"
#include "ui/component/resource.h"
#include "ui/controls/base/control_layout.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/panels/panel.h"
#include "ui/controls/panels/panel_takeover.h"
#include "ui/model/ctrl_runtime.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"

namespace {

// Keeps a list of child interface objects beside the implementation's container, with matching
// indexes and null for an empty entry. Methods that change children must change both and undo the
// first if the second fails; the list holds one reference for each child, and the child's parent
// points back to the panel. Panel, window and border classes share one table builder, constructor
// and destructor. Events arrive by two ways: onEventhandler serves clients, while onEventInternal
// serves the panel itself, with take-overs, show and hide triggers and model events for the
// children. Calls from clients return null or a new error object.
typedef IControlPanelClass P;

P *panelOf(IControlBaseClass *o) { return (P *)o; }
IControlBaseClass *C(IUnknownBaseClass *o) { return (IControlBaseClass *)o; }
UIControl_Panel *implOf(IControlBaseClass *o) { return (UIControl_Panel *)GetControlImpl(o); }
Kelda_Context *contextOf(IControlBaseClass *o) { return o != nullptr ? o->base.context : nullptr; }
// Code 0 gives null, so a control call can be wrapped directly in a return. A null object is
// allowed and gives an error without a context.
IErrorClass *err(IControlBaseClass *o, int code) { return code == 0 ? nullptr : IError_createError(contextOf(o), code); }
void locked(IControlBaseClass *o) {
  if (o != nullptr) Comp_mutexHeldAssert(o->base.context, 1);
}

// Whether object answers the panel interface (every panel-based class
// begins with the panel record).
bool isPanel(IUnknownBaseClass *object) {
  IUnknownBaseClass *p = IUnknown_queryInterface(object, IControlPanelClass_ID);
  if (p == nullptr) return false;
  IUnknown_release(p);
  return true;
}

// Declared ahead because searchChild and inSubtree call each other, one level deeper each time.
bool inSubtree(IControlBaseClass *panel, IUnknownBaseClass *child, int depth);

// What one level of the search passes through Collection_foreach: the child looked for, the depth
// of the panel being walked, and the answer.
struct SubtreeSearch {
  IUnknownBaseClass *child;
  int depth;
  bool found;
};

// Collection_foreach step of inSubtree: 0 (stop) once the child is found.
int searchChild(void *item, void *data) {
  SubtreeSearch *s = (SubtreeSearch *)data;
  IUnknownBaseClass *c = (IUnknownBaseClass *)item;
  // Empty entries are skipped; 1 keeps the walk going.
  if (c == nullptr) return 1;
  // Compares the item first, and goes down into it only if it is a panel, since other controls
  // have no child list in their record.
  if (c == s->child || (isPanel(c) && inSubtree(C(c), s->child, s->depth + 1))) s->found = true;
  return s->found ? 0 : 1;
}

// Whether child sits anywhere in panel's subtree. The child lists are
// linked lists: they are walked item by item, never read by index, so one
// search costs the subtree's size.
bool inSubtree(IControlBaseClass *panel, IUnknownBaseClass *child, int depth) {
  Collection *children = panelOf(panel)->children;
  // The depth limit ends the recursion in very deep nesting, at the price that a child lying below
  // it is reported as not found.
  if (children == nullptr || depth > 1000) return false;
  SubtreeSearch s = {child, depth, false};
  Collection_foreach(children, searchChild, &s);
  return s.found;
}

// Attaches a child entry that the list now holds: parent word and
// suggested properties.
void attach(IControlBaseClass *panel, IUnknownBaseClass *child) {
  // Both the list and the container must hold the child by now, as the container is asked for
  // suggested properties. If the first step runs out of memory the second is skipped; the child
  // stays attached either way.
  IControlBaseClass_setParent(C(child), &panel->base);
  UIControl_Control *container = GetControlImpl(panel), *c = GetControlImpl(C(child));
  if (UIControl_Container_suggestProperties(container, c) == Error_OutOfMemory ||
      UIControl_Control_adjustSuggestedProperties(c) == Error_OutOfMemory)
    Error_setIgnoreErrOom();
}

void releaseChild(IUnknownBaseClass *child) {
  // Empty entries reach this from the destructor's loop and need no work.
  if (child == nullptr) return;
  // The parent must be cleared first: the release may drop the last reference, after which the
  // child can no longer be touched. A child kept alive by someone else can then join another
  // panel, which checkChild refuses while a parent is set.
  IControlBaseClass_setParent(C(child), nullptr);
  IUnknown_release(child);
}

// Maps an event bit to the model trigger number. Show and hide are the panel's own; other bits,
// and combinations such as low 0 with high 3, are left to the interactive class.
int32_t getTrigger(uint32_t low, uint32_t high) {
  if (low == 0 && high == 1) return 37; // "onShow"
  if (low == 0 && high == 2) return 26; // "onHide"
  return IControlInteractiveClass_getTrigger(low, high);
}

// Does no work when called. The empty entries are filled by
// IControlPanelClass_onVisibleRangeChange, which IControlSelector_deliver calls.
uint32_t dummyVisibleRangeChangeHandler(void *, UIControl_Control *, const UIControl_Event *) { return 0; }

// Adds the target for event 0x1000 when add is 1 and removes it when 0. Both calls build the same
// target, so a removal names what was added. setDefaultControlResource keeps it in step with the
// default name.
int setRangeTarget(IControlBaseClass *self, int add) {
  UIControl_EventTarget t = {self, 5, 0, 0x1000, dummyVisibleRangeChangeHandler};
  return UIControl_Control_setEventTarget(GetControlImpl(self), &t, add);
}

/* ---- the take-over of another panel's children ---- */

// The completion callback of a take-over is called with its data and two
// words it ignores (a morph's done).
typedef void (*AdoptionDone)(void *data, intptr_t, intptr_t);

// Everything needed to finish a take-over later: the panel, held by a reference, and the
// requester's callback with its data. It is freed by adoptChildrenCb, or by takeOver if the move
// fails.
struct Adoption {
  IControlBaseClass *panel;
  AdoptionDone callback;
  void *data;
};

// Ends a take-over, at once or when the animation is done. It gives back the reference takeOver
// took on the panel, tells the requester if there is a callback, and frees the record, so it must
// run once for a record.
void adoptChildrenCb(void *record) {
  Adoption *a = (Adoption *)record;
  IUnknown_release(a->panel);
  if (a->callback != nullptr) a->callback(a->data, 0, 0);
  Pal_Mem_free(a);
}

// A 16.16 product rounded, clamped to 32 bits.
int32_t scaled(int32_t value, int64_t ratio) {
  // The product is taken in 64 bits and 0x8000 adds a half before the shift. 3 times 0x8000 (0.5)
  // gives 1.5 and rounds to 2; -3 gives -1, as halves round upwards.
  int64_t v = ((int64_t)value * ratio + 0x8000) >> 16;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return (int32_t)v;
}

// Source scale divided by own scale, in 16.16. The source is widened before the shift so it keeps
// its high bits, and an own scale of 0 counts as 1.0 to avoid dividing by zero. 0x20000 over
// 0x10000 gives 0x20000.
int64_t ratioOf(int32_t source, int32_t own) {
  int64_t r = ((int64_t)source << 16) / (own != 0 ? own : 0x10000);
  return r;
}

// Moves every entry of source into self; 1 when handled.
uint32_t takeOver(IControlBaseClass *self, const UIControl_Event *event) {
  IControlBaseClass *source = C((IUnknownBaseClass *)event->data[0]);
  UIControl_Control *own = GetControlImpl(self), *from = GetControlImpl(source);
  // Nothing can be moved, but the event still counts as handled.
  if (source == nullptr || own == nullptr || from == nullptr) return 1;
  // Allocated before any child moves, so running out of memory here leaves both panels as they
  // were.
  Adoption *record = (Adoption *)Pal_Mem_malloc(sizeof(Adoption));
  if (record == nullptr) {
    IUnknown_release(IError_createError(contextOf(self), Error_OutOfMemory));
    return 0;
  }
  record->panel = self;
  // The event's data holds the source panel in entry 0, the duration in 2, the callback and its
  // data in 4 and 5; entries 1 and 3 are passed on to the animation.
  record->callback = (AdoptionDone)event->data[4];
  record->data = (void *)event->data[5];
  int32_t ax = 0, ay = 0, bx = 0, by = 0;
  UIControl_Control_Internal_getAbsolutePosition(own, &ax, &ay);
  UIControl_Control_Internal_getAbsolutePosition(from, &bx, &by);
  // Distance from the source's origin to this panel's, taken in 64 bits so that the subtraction
  // cannot overflow.
  int64_t offsetX = (int64_t)ax - bx, offsetY = (int64_t)ay - by;
  int64_t rx = ratioOf(from->scaleX, own->scaleX), ry = ratioOf(from->scaleY, own->scaleY);
  Collection *list = panelOf(source)->children;
  // With a duration the children glide from their old places on the screen
  // to their own places in this panel.
  uint32_t duration = (uint32_t)event->data[2];
  PanelTakeOver *animation = nullptr;
  if (duration != 0 && list != nullptr && Collection_getCount(list) > 0) {
    // Made for the full number of entries before the loop starts, so a failure here too returns
    // before any child has moved.
    animation = PanelTakeOver_create(contextOf(self), (int)Collection_getCount(list));
    if (animation == nullptr) {
      Pal_Mem_free(record);
      IUnknown_release(IError_createError(contextOf(self), Error_OutOfMemory));
      return 0;
    }
  }
  int failure = 0;
  // Entry 0 is taken each time because removing it moves the rest down. Each round shortens the
  // source list or leaves the loop, and children arrive in their old order after those already
  // here.
  while (list != nullptr && Collection_getCount(list) > 0) {
    IUnknownBaseClass *child = (IUnknownBaseClass *)Collection_removeByIndex(list, 0);
    UIControl_Control *c = GetControlImpl(C(child));
    int code = 0;
    // An empty entry is moved as an empty entry, so the children after it keep their spacing. It
    // is removed from the container by index, as there is no control to name, which relies on list
    // and container matching.
    if (child == nullptr) {
      UIControl_Container_removeByIndex(from, 0);
      code = Collection_add(panelOf(self)->children, nullptr);
      if (code == 0 && (code = UIControl_Container_add(own, nullptr)) != 0)
        Collection_remove(panelOf(self)->children, nullptr);
      // Only the first failure is kept, since one error is reported at the end.
      if (code != 0 && failure == 0) failure = code;
      continue;
    }
    UIControl_Container_remove(from, c);
    // The child's old local position and scale. They are read before the new values are set,
    // because both the conversion and the animation need them.
    int32_t x = 0, y = 0, sx = 0x10000, sy = 0x10000;
    UIControl_Control_getPosition(c, &x, &y);
    UIControl_Control_getScale(c, &sx, &sy);
    code = Collection_add(panelOf(self)->children, child);
    // The container is tried only when the list took the child, and its failure takes the list
    // entry back, so both hold the child or neither does.
    if (code == 0 && (code = UIControl_Container_add(own, c)) != 0)
      Collection_remove(panelOf(self)->children, child);
    if (code != 0) {
      // The child goes back where it came from.
      if (Collection_insertByIndex(list, 0, child) == 0 && UIControl_Container_insertByIndex(from, 0, c) == 0) {
        IControlBaseClass_setParent(C(child), &source->base);
      } else {
        // Putting it back failed, perhaps halfway, so the list entry is removed if it is there. No
        // panel holds the child any more, and the reference the source list had is given up.
        Collection_remove(list, child);
        releaseChild(child);
      }
      if (failure == 0) failure = code;
      break;
    }
    // No reference is added: the one the source's list held passes to this panel's list.
    IControlBaseClass_setParent(C(child), &self->base);
    // The position is rescaled and then shifted by the distance between the origins. With the
    // source at scale 2.0 and x origin 10, and this panel at 1.0 and 50, x = 100 becomes 200 - 40
    // = 160; on the screen both are 210.
    int64_t nx = (int64_t)scaled(x, rx) - offsetX, ny = (int64_t)scaled(y, ry) - offsetY;
    // The subtraction may leave the 32-bit range, so the result is clamped and not cut off.
    int32_t px = (int32_t)(nx > INT32_MAX ? INT32_MAX : nx < INT32_MIN ? INT32_MIN : nx);
    int32_t py = (int32_t)(ny > INT32_MAX ? INT32_MAX : ny < INT32_MIN ? INT32_MIN : ny);
    UIControl_Control_setPosition(c, px, py);
    UIControl_Control_setScale(c, scaled(sx, rx), scaled(sy, ry));
    if (animation != nullptr) {
      // Carries the new position and scale first and the old local ones after them, so the
      // animation knows both ends of the movement.
      PanelTakeOver_Move move = {child, c, px, py, scaled(sx, rx), scaled(sy, ry), x, y, sx, sy};
      PanelTakeOver_add(animation, &move);
    }
  }
  // On a failure the record is freed here and the requester's callback is not called. Children
  // moved before the failure stay in this panel, already placed.
  if (failure != 0) {
    PanelTakeOver_destroy(animation);
    Pal_Mem_free(record);
    IUnknown_release(IError_createError(contextOf(self), failure));
    return 0;
  }
  // Keeps the panel alive until the move is over; adoptChildrenCb gives this reference back. It
  // must come before the start, and is taken only once failures of the loop are ruled out.
  IUnknown_addRef(self);
  if (animation != nullptr) {
    int err = PanelTakeOver_start(animation, (int32_t)event->data[1], duration, (int32_t)event->data[3], record,
                                  adoptChildrenCb);
    // The animation was given the record and adoptChildrenCb, so the record must not be freed
    // here.
    if (err == 0) return 1;
    PanelTakeOver_destroy(animation);
    // The move is over at once whether the animation could not start or
    // no Conductor runs here: the requester still hears of its end.
    adoptChildrenCb(record);
    // A bad-argument code from the start is the accepted case: the children are in place and the
    // event was handled. Other codes are also reported as an error.
    if (err != Error_BadArgument) {
      IUnknown_release(IError_createError(contextOf(self), err));
      return 0;
    }
    return 1;
  }
  // Without a duration, or with no children to move, the take-over ends before this call returns.
  adoptChildrenCb(record);
  return 1;
}

/* ---- the table ---- */

IErrorClass *loadSlot(IControlObj *o, UiModel *m, const char *n, int32_t t) { return IControlPanelClass_loadUiModel(o, m, n, t); }

// Common to the panel, window and border classes and, through IControlPanel_fillTemplate, to other
// panel-based classes. They differ in the query function passed in and in the slots they replace
// afterwards.
IControlPanel_Methods makePanelTemplate(IUnknown_QueryInterfaceFn query) {
  IControlPanel_Methods t = {};
  // Copies the whole interactive table, so the replacements of its slots must come after it.
  t.interactive = IControlInteractive_Template;
  t.interactive.common.unknown.queryInterface = query;
  t.interactive.common.registerEventHandler = IControlPanelClass_registerEventHandler;
  t.interactive.common.deregisterEventHandler = IControlPanelClass_deregisterEventHandler;
  t.interactive.common.loadUiModel = loadSlot;
  t.show = IControlPanelClass_show;
  t.hide = IControlPanelClass_hide;
  t.addControl = IControlPanelClass_addControl;
  t.removeControl = IControlPanelClass_removeControl;
  t.enumerateControls = IControlPanelClass_enumerateControls;
  t.getControlById = IControlPanelClass_getControlById;
  t.getControlByIndex = IControlPanelClass_getControlByIndex;
  t.getControlCount = IControlPanelClass_getControlCount;
  t.setCaching = IControlPanelClass_setCaching;
  t.getCaching = IControlPanelClass_getCaching;
  t.update = IControlPanelClass_update;
  t.setClipping = IControlPanelClass_setClipping;
  t.getClipping = IControlPanelClass_getClipping;
  t.setPassThroughWindowExtent = IControlPanelClass_setPassThroughWindowExtent;
  t.setScrollOffset = IControlPanelClass_setScrollOffset;
  t.getScrollOffset = IControlPanelClass_getScrollOffset;
  t.getCombinedChildExtent = IControlPanelClass_getCombinedChildExtent;
  t.set3dMode = IControlPanelClass_set3dMode;
  t.get3dMode = IControlPanelClass_get3dMode;
  t.setZBuffer = IControlPanelClass_setZBuffer;
  t.getZBuffer = IControlPanelClass_getZBuffer;
  t.get2dEquivCameraViewMatrix = IControlPanelClass_get2dEquivCameraViewMatrix;
  t.updatePanel = IControlPanelClass_updatePanel;
  t.setFocusMode = IControlPanelClass_setFocusMode;
  t.getFocusMode = IControlPanelClass_getFocusMode;
  t.getControls = IControlPanelClass_getControls;
  t.updateControlStyles = IControlPanelClass_updateControlStyles;
  t.setDefaultFocus = IControlPanelClass_setDefaultFocus;
  t.setDefaultControlResource = IControlPanelClass_setDefaultControlResource;
  t.setChildProperty = IControlPanelClass_setChildProperty;
  return t;
}


// A panel table with the border's own query and register functions, and one slot added behind it.
// Deregistering stays the panel's.
IControlBorder_Methods makeBorderTemplate() {
  IControlBorder_Methods t = {};
  t.panel = makePanelTemplate(IControlBorderClass_queryInterface);
  t.panel.interactive.common.registerEventHandler = IControlBorderClass_registerEventHandler;
  t.addBorderConstraint = IControlBorderClass_addBorderConstraint;
  return t;
}

// The tables are built when a class is constructed: they copy the
// interactive template, which another file initialises.
void fillPanel(void *table) { *(IControlPanel_Methods *)table = makePanelTemplate(IControlPanelClass_queryInterface); }
// Differs from the panel's table only in the query function.
void fillWindow(void *table) { *(IControlPanel_Methods *)table = makePanelTemplate(IControlWindowClass_queryInterface); }
void fillBorder(void *table) { *(IControlBorder_Methods *)table = makeBorderTemplate(); }

// Writes *out in either case: null if the creation left p alone.
int createPanel(UIControlContext *context, UIControl_Control **out) {
  UIControl_Panel *p = nullptr;
  int code = UIControl_Panel_create(context, &p);
  *out = (UIControl_Control *)p;
  return code;
}
int createBorderPanel(UIControlContext *context, UIControl_Control **out) {
  UIControl_Panel *p = nullptr;
  int code = UIControl_Panel_Border_create(context, &p);
  *out = (UIControl_Control *)p;
  return code;
}

// Shared by the three classes here. After the generic construction it must create the child list;
// if that fails the half-built object is released and null returned, so callers can treat any
// non-null result as complete.
IUnknownBaseClass *construct(Kelda_Context *ctx, InterfaceID id, int slots, size_t tableSize, size_t size,
                             void (*fill)(void *), int (*make)(UIControlContext *, UIControl_Control **),
                             IControlBase_ClassInitialiseFn initialise, int32_t type) {
  IControlBase_ClassInfo info = {id, slots, tableSize, size, fill, type, IControlPanelClass_destructor,
                                 initialise, make};
  IControlBaseClass *o = IControlBaseClass_construct(ctx, &info);
  if (o == nullptr) return nullptr;
  if (!IControlBaseClass_baseConstructor(o)) {
    IUnknownBaseClass_release(&o->base);
    return nullptr;
  }
  return &o->base;
}

} // namespace

/* ---- construction ------------------------------------------------------------------------ */

void IControlPanel_fillTemplate(IControlPanel_Methods *table, IUnknown_QueryInterfaceFn query) {
  *table = makePanelTemplate(query);
}

// Treats the object as a panel record, so it may only be used for classes that begin with one.
// Returns 1 on success and 0 for null or no memory, which it also records.
int IControlBaseClass_baseConstructor(IControlBaseClass *object) {
  if (object == nullptr) return 0;
  panelOf(object)->children = Collection_create(object->base.context);
  if (panelOf(object)->children == nullptr) {
    Error_setIgnoreErrOom();
    return 0;
  }
  return 1;
}

IUnknownBaseClass *IControlPanelClass_new(Kelda_Context *ctx) {
  // The number 50 is also the class number that loadUiModel enumerates properties with.
  return construct(ctx, IControlPanelClass_ID, IControlPanel_SlotCount, sizeof(IControlPanel_Methods), sizeof(P),
                   fillPanel, createPanel, IControlPanelClass_initialise, 50);
}

IUnknownBaseClass *IControlWindowClass_new(Kelda_Context *ctx) {
  // A window has the panel's record, table size and implementation; it differs in its id, its
  // query function and the root mark set below. checkChild uses the id to keep a window from
  // becoming a child.
  IUnknownBaseClass *w = construct(ctx, IControlWindowClass_ID, IControlPanel_SlotCount,
                                   sizeof(IControlPanel_Methods), sizeof(P), fillWindow, createPanel,
                                   IControlPanelClass_initialise, 50);
  if (w != nullptr) UIControl_Panel_setRoot(implOf(C(w)));
  return w;
}

IUnknownBaseClass *IControlBorderClass_new(Kelda_Context *ctx) {
  IUnknownBaseClass *b = construct(ctx, IControlBorderClass_ID, IControlBorder_SlotCount,
                                   sizeof(IControlBorder_Methods), sizeof(IControlBorderClass), fillBorder,
                                   createBorderPanel, IControlBorderClass_initialise, 0);
  // Default percentages that addBorderConstraint reads: the first for regions 0 and 1, the second
  // for regions 2 and 3. This runs after construction, so they apply unless changed later.
  if (b != nullptr) ((IControlBorderClass *)b)->shares[0] = ((IControlBorderClass *)b)->shares[1] = 20;
  return b;
}

void IControlPanelClass_destructor(IUnknownBaseClass *base) {
  IControlBaseClass *self = C(base);
  if (self == nullptr) return;
  locked(self);
  IControlInteractiveClass_finalise(self);
  // The implementation pointer is saved now and used to the end, so destroying the control does
  // not depend on what the base destructor leaves in the object.
  UIControl_Control *impl = GetControlImpl(self);
  if (impl != nullptr) {
    // The internal handler gets self as its data, so it is taken off before the object is torn
    // down; an event arriving later would reach a dying panel.
    UIControl_EventTarget t = {self, 5, 0x7FFFFF, 0, IControlPanelClass_onEventInternal};
    if (UIControl_Control_setEventTarget(impl, &t, 0) == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
  IControlBaseClass_destructor(base);
  P *p = panelOf(self);
  if (p->children != nullptr) {
    // Gives back the list's reference for each child and clears its parent, so a child that lives
    // on does not point at a destroyed panel. Empty entries are skipped by releaseChild.
    for (int i = 0; i < Collection_getCount(p->children); i++)
      releaseChild((IUnknownBaseClass *)Collection_get(p->children, i));
    Collection_destroy(p->children);
    p->children = nullptr;
  }
  // Comes after the children have been let go. The pointer in the object is cleared next so that
  // no one uses the destroyed control.
  if (impl != nullptr) UIControl_Object_destroy(&impl->object);
  self->data.implementation = nullptr;
  Pal_Mem_free(p->defaultName);
  p->defaultName = nullptr;
}

IErrorClass *IControlPanelClass_initialise(IControlBaseClass *self, const char *, intptr_t, UiModel *model) {
  if (self == nullptr) return err(nullptr, Error_BadArgument);
  // A failure ends here, before the internal event target is registered.
  int code = IControlInteractiveClass_initialise(self, model);
  if (code != 0) return err(self, code);
  uint32_t mask[2] = {0, 0};
  // Collects the event bits for model triggers. 0xDB97 and 3 are the same sets that
  // onEventInternal tests events against, so the two places must agree.
  IControlBase_setUIModelEventFlag(self, getTrigger, mask, 0, 0xDB97, 3);
  // Adds event 0x4, the request to take over another panel's children, which no model trigger
  // stands for.
  mask[1] |= 0x4;
  UIControl_EventTarget t = {self, 5, mask[0], mask[1], IControlPanelClass_onEventInternal};
  // Running out of memory is recorded but does not fail the initialisation.
  if (UIControl_Control_setEventTarget(GetControlImpl(self), &t, 1) == Error_OutOfMemory) Error_setIgnoreErrOom();
  return nullptr;
}

IErrorClass *IControlBorderClass_initialise(IControlBaseClass *self, const char *, intptr_t, UiModel *) {
  // Only checks for null. The interactive initialisation and the internal event target, which a
  // plain panel gets in its initialise, are not set up here.
  return self == nullptr ? err(nullptr, Error_BadArgument) : nullptr;
}

IUnknownBaseClass *IControlPanelClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  // Both ids are listed for a plain panel as well as for a window, so a query does not tell the
  // two apart; code that must know compares interfaceId.
  static const InterfaceID ids[] = {IControlPanelClass_ID, IControlWindowClass_ID};
  return IControlBaseClass_queryClass(self, id, ids, 2);
}
IUnknownBaseClass *IControlWindowClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  return IControlPanelClass_queryInterface(self, id);
}
IUnknownBaseClass *IControlBorderClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  return self != nullptr ? IControlPanelClass_queryInterface(self, id) : nullptr;
}

/* ---- events ---------------------------------------------------------------------------------- */

IErrorClass *IControlPanelClass_registerEventHandler(IControlBaseClass *self, intptr_t, uint32_t maskLow,
                                                     uint32_t maskHigh, IUnknownBaseClass *client) {
  // Event class 5 is the number the internal targets also use. This path is for clients and calls
  // onEventhandler with the client's record.
  return IControlBaseClass_registerEventHandlerCommon(self, 5, maskLow, maskHigh, client,
                                                      IControlPanelClass_onEventhandler);
}
IErrorClass *IControlPanelClass_deregisterEventHandler(IControlBaseClass *self, intptr_t, uint32_t maskLow,
                                                       uint32_t maskHigh, IUnknownBaseClass *client) {
  return IControlBaseClass_deregisterEventHandlerCommon(self, 5, maskLow, maskHigh, client);
}
IErrorClass *IControlBorderClass_registerEventHandler(IControlBaseClass *, intptr_t, uint32_t, uint32_t,
                                                      IUnknownBaseClass *) {
  // Accepts the registration and does nothing with it, so the client gets no events by this slot
  // and sees no error either.
  return nullptr;
}

uint32_t IControlPanelClass_onEventhandler(void *recordData, UIControl_Control *source, const UIControl_Event *event) {
  IControlBase_EventHandler *r = (IControlBase_EventHandler *)recordData;
  if (r == nullptr || r->handler == nullptr || event == nullptr) return 0;
  IControlBaseClass *self = r->control;
  // The control is asked through its own table, so a class that replaces getEnabled decides here.
  if (!IControlBase_methods(self)->getEnabled(self)) return 0;
  IControlEventClass *client = (IControlEventClass *)r->handler;
  const IControlEvent_PanelMethods *m = (const IControlEvent_PanelMethods *)r->handler->methodTable;
  uint32_t high = event->sub;
  if (event->type == 0) {
    // Entry 0 is an index for the drag events. The show and hide cases do not use the child looked
    // up.
    IUnknownBaseClass *child = (IUnknownBaseClass *)Collection_get(panelOf(self)->children, (int)event->data[0]);
    switch (high) {
    case 0x1: if (m->onShow) m->onShow(client); return 1;
    case 0x2: if (m->onHide) m->onHide(client); return 1;
    case 0x8: case 0x10: case 0x20: case 0x200: {
      // Turns the event bit into the client's stage: 0x8, 0x10, 0x20 and 0x200 become 1, 2, 4 and
      // 8.
      int32_t stage = high == 0x8 ? 1 : high == 0x10 ? 2 : high == 0x20 ? 4 : 8;
      if (m->onDragChild) m->onDragChild(client, stage, child, (int32_t)event->data[0]);
      return 1;
    }
    case 0x40: case 0x80: case 0x100: {
      UIControl_Control *dragged = UIControlContext_getDragControl(GetControlImpl(self)->context);
      // These events make sense only while something is being dragged; without it the event counts
      // as not handled.
      if (dragged == nullptr) return 0;
      if (m->onDragOverChild)
        m->onDragOverChild(client, high == 0x40 ? 1 : high == 0x80 ? 2 : 4, child, (int32_t)event->data[0], nullptr);
      return 1;
    }
    default: break;
    }
  }
  // Reached by other types and by type 0 events not listed above.
  return IControlInteractiveClass_onEventhandler(recordData, source, event);
}

uint32_t IControlPanelClass_onEventInternal(void *selfData, UIControl_Control *source, const UIControl_Event *event) {
  IControlBaseClass *self = (IControlBaseClass *)selfData;
  if (self == nullptr || event == nullptr || !IControlBase_methods(self)->getEnabled(self)) return 0;
  // Tested first, and by exact value: 0x4 is not a trigger and must not reach the model code
  // below.
  if (event->type == 0 && event->sub == 0x4) return takeOver(self, event);
  // Accepts sub values made of bits 0x1 and 0x2 only, that is show and hide.
  if (event->type == 0 && event->sub != 0 && (event->sub & ~0x3u) == 0) {
    int32_t trigger = getTrigger(0, event->sub);
    if (trigger != 0) {
      UiModel *model = nullptr;
      UiModelMan *man = UiModel_slot(self->base.context)->uiModelMan;
      // Without a run-time context the model stays null, and loading from a null model changes
      // nothing in the panel's own loader.
      if (self->data.runTimeContext != nullptr)
        model = UiModelMan_getModel(man, (int32_t)self->data.runTimeContext->applicationId, 1, 1);
      // Called through the table, so a math path loads by its own property handler. The returned
      // error object has no one to go to and is released.
      IUnknown_release(IControlBase_methods(self)->loadUiModel(self, model, self->data.styleName, trigger));
    }
    return 0;
  }
  // Holds only if every bit of type lies in 0xDB97; one bit outside it drops the event. The panel
  // passes such an event to each child so the child can apply its own styles.
  if (event->sub == 0 && event->type != 0 && (event->type & ~0xDB97u) == 0) {
    Collection *children = panelOf(self)->children;
    for (int i = 0; children != nullptr && i < Collection_getCount(children); i++) {
      IUnknownBaseClass *c = (IUnknownBaseClass *)Collection_get(children, i);
      if (c != nullptr) IControlInteractiveClass_uiModelEventHandler(c, source, event);
    }
  }
  return 0;
}

IErrorClass *IControlPanelClass_loadUiModel(IControlBaseClass *self, UiModel *model, const char *name,
                                            int32_t trigger) {
  // A missing model is no error: the panel keeps its properties.
  if (self == nullptr || model == nullptr) return nullptr;
  int code = UiModel_enumerateProperties(model, 50, name, trigger, IControlPanelClass_handlePanelProperty, self,
                                         nullptr);
  return err(self, code);
}

int IControlPanelClass_handlePanelProperty(UiModel *model, int32_t number, const UiModel_Value *value, void *self) {
  if (IControlInteractiveClass_handleModelProperty(model, number, value, self) == Error_OutOfMemory)
    Error_setIgnoreErrOom();
  return 0;
}

void IControlPanelClass_onVisibleRangeChange(IControlBaseClass *self, int32_t first, int32_t end, intptr_t) {
  P *p = panelOf(self);
  // Nothing to do unless a default resource was set, since only that can make children.
  if (self == nullptr || p->defaultName == nullptr || p->children == nullptr) return;
  Resource *resource = nullptr;
  for (int i = 0; i < Collection_getCount(p->children); i++) {
    // Only empty entries are filled, so an entry gets its default child once and later range
    // changes leave it alone.
    if (Collection_get(p->children, i) != nullptr) continue;
    // The range runs from first up to but not including end, and wraps when end is smaller. In a
    // list of 10, first 8 and end 2 cover 8, 9, 0 and 1; equal ends cover nothing.
    bool visible = end >= first ? (i >= first && i < end) : (i < end || i >= first);
    if (!visible) continue;
    // Made on the first empty visible entry and reused for the rest, so a range that is already
    // filled allocates nothing.
    if (resource == nullptr && (resource = Resource_create(self->base.context)) == nullptr) {
      Error_setIgnoreErrOom();
      return;
    }
    IUnknownBaseClass *child = nullptr;
    int code = Resource_getControl(resource, p->defaultManager, self->data.runTimeContext, p->defaultName,
                                   (int32_t)p->defaultValue, &child);
    if (code != 0 || child == nullptr) {
      if (code == Error_OutOfMemory) Error_setIgnoreErrOom();
      // The entry stays empty and is tried again when a later range covers it; the other entries
      // are still filled.
      continue;
    }
    // The new child takes the empty entry's place in the list and in the
    // container, and is attached as addControl attaches.
    UIControl_Control *c = GetControlImpl(C(child));
    if (!UIControl_Container_replace(GetControlImpl(self), i, c)) {
      // The container refused the control, so the new child is dropped before the list has seen it
      // and both still show an empty entry.
      IUnknown_release(child);
      continue;
    }
    // No reference is added, unlike in addControl: the one received with the new child becomes the
    // list's.
    Collection_set(p->children, i, child);
    attach(self, child);
  }
  if (resource != nullptr) {
    // Finalised before its memory is freed; the children made from it are held by the list.
    Resource_finalise(resource);
    Pal_Mem_free(resource);
  }
}

/* ---- children --------------------------------------------------------------------------------- */

int IControlPanel_checkChild(IControlBaseClass *self, IUnknownBaseClass *child) {
  // A null child is allowed: it adds an empty entry that can be filled later from the default
  // resource.
  if (child == nullptr) return 0;
  // Compares the id directly, because the class query lists the window id for plain panels too and
  // would refuse them all.
  if (child->interfaceId == IControlWindowClass_ID) return Error_BadArgument;
  // A child that already has a parent gets the same code as a real cycle. It must be removed from
  // its old panel before it can be added, including when that panel is this one.
  if (IControlBaseClass_getParent(C(child)) != nullptr) return IControlPanel_Cycle;
  // Walks up from this panel to the root, starting with the panel itself, so adding a panel to
  // itself or to one of its descendants is refused.
  for (IUnknownBaseClass *p = &self->base; p != nullptr; p = IControlBaseClass_getParent(C(p)))
    if (p == child) return IControlPanel_Cycle;
  // The downward search comes last because it costs the most, and finds a child held below this
  // panel although it has no parent set.
  if (inSubtree(self, child, 0)) return IControlPanel_Cycle;
  return 0;
}

IErrorClass *IControlPanelClass_addControl(IControlBaseClass *self, IUnknownBaseClass *child) {
  locked(self);
  UIControl_Control *impl = GetControlImpl(self);
  if (impl == nullptr) return err(self, Error_BadArgument);
  // All checks come before the first change, so a refused child leaves the panel untouched.
  int code = IControlPanel_checkChild(self, child);
  if (code != 0) return err(self, code);
  P *p = panelOf(self);
  if ((code = Collection_add(p->children, child)) != 0) return err(self, code);
  if ((code = UIControl_Container_add(impl, GetControlImpl(C(child)))) != 0) {
    // Undoes the add by position, as the entry is known to be last. Removing by value could hit an
    // earlier entry when the child is null and the list already has empty ones.
    Collection_removeByIndex(p->children, Collection_getCount(p->children) - 1);
    return err(self, code);
  }
  if (child != nullptr) {
    // Taken only when both list and container hold the child, so the failure paths above have no
    // reference to give back.
    IUnknown_addRef(child);
    attach(self, child);
  }
  return nullptr;
}

IErrorClass *IControlPanelClass_removeControl(IControlBaseClass *self, IUnknownBaseClass *child) {
  locked(self);
  UIControl_Control *impl = GetControlImpl(self);
  if (impl == nullptr || child == nullptr) return err(self, Error_BadArgument);
  // A child that is not in the list is ignored and the call still succeeds. The container is
  // changed before releaseChild, which may destroy the child.
  if (Collection_remove(panelOf(self)->children, child)) {
    UIControl_Container_remove(impl, GetControlImpl(C(child)));
    releaseChild(child);
  }
  return nullptr;
}

IErrorClass *IControlPanelClass_enumerateControls(IControlBaseClass *self, IEnumeratorClass **out) {
  if (out == nullptr) return err(self, Error_BadArgument);
  *out = nullptr;
  if (self == nullptr) return err(nullptr, Error_BadArgument);
  Enumerator *e = nullptr;
  int code = Collection_getEnumerator(panelOf(self)->children, &e);
  if (code != 0) return err(self, code);
  *out = IEnumerator_create(self->base.context, e, 1);
  // The enumerator over the list is closed here if no interface object could be made to hold it.
  if (*out == nullptr) {
    Enumerator_close(e);
    return err(self, Error_OutOfMemory);
  }
  return nullptr;
}

IErrorClass *IControlPanelClass_getControlById(IControlBaseClass *self, int32_t id, IUnknownBaseClass **out) {
  if (self == nullptr || out == nullptr) return err(self, Error_BadArgument);
  *out = nullptr;
  Collection *children = panelOf(self)->children;
  for (int i = 0; i < Collection_getCount(children); i++) {
    IUnknownBaseClass *c = (IUnknownBaseClass *)Collection_get(children, i);
    // Looks only at direct children and takes the first match, so of two children with one id the
    // earlier is found. No match is a success with a null result; a found child comes with a
    // reference the caller must release.
    if (c != nullptr && C(c)->data.controlId == id) {
      IUnknown_addRef(c);
      *out = c;
      break;
    }
  }
  return nullptr;
}

IErrorClass *IControlPanelClass_getControlByIndex(IControlBaseClass *self, int32_t index, IUnknownBaseClass **out) {
  // Cleared before the checks, so a bad index leaves the caller with null and not an old pointer.
  if (out != nullptr) *out = nullptr;
  if (self == nullptr || out == nullptr || index < 0 || index >= Collection_getCount(panelOf(self)->children))
    return err(self, Error_BadArgument);
  IUnknownBaseClass *c = (IUnknownBaseClass *)Collection_get(panelOf(self)->children, index);
  IUnknown_addRef(c);
  *out = c;
  return nullptr;
}

IErrorClass *IControlPanelClass_getControlCount(IControlBaseClass *self, int32_t *count) {
  if (self == nullptr || count == nullptr || implOf(self) == nullptr) return err(self, Error_BadArgument);
  *count = Collection_getCount(panelOf(self)->children);
  return nullptr;
}

IErrorClass *IControlPanelClass_getControls(IControlBaseClass *self, IUnknownBaseClass **out) {
  if (out != nullptr) *out = nullptr;
  if (self == nullptr || out == nullptr || GetControlImpl(self) == nullptr) return err(self, Error_BadArgument);
  // The collection object gets this panel, its child list and its control, so it works on the
  // panel's own children.
  IControlCollectionClass *c = IControlCollectionClass_internalCreate(self->base.context, &self->base,
                                                                      panelOf(self)->children, GetControlImpl(self));
  if (c == nullptr) return err(self, Error_OutOfMemory);
  *out = &c->base;
  return nullptr;
}

IErrorClass *IControlPanelClass_updateControlStyles(IControlBaseClass *self, UiModel *model) {
  if (self == nullptr) return err(nullptr, 16);
  Collection *children = panelOf(self)->children;
  if (children == nullptr) return err(self, Error_BadArgument);
  // Each child reloads its own style with trigger 0, and a child that is a panel then does the
  // same for its children, parent before child. The first error ends the whole walk, leaving later
  // children as they were.
  for (int i = 0; i < Collection_getCount(children); i++) {
    IControlBaseClass *c = C((IUnknownBaseClass *)Collection_get(children, i));
    if (c == nullptr) continue;
    const IControlBase_Methods *m = IControlBase_methods(c);
    IErrorClass *e = m->loadUiModel(c, model, m->getStyle(c), 0);
    if (e != nullptr) return e;
    IUnknownBaseClass *sub = IUnknown_queryInterface(c, IControlPanelClass_ID);
    if (sub != nullptr) {
      e = IControlPanelClass_updateControlStyles(C(sub), model);
      // Released before the error is looked at, so the early return does not keep the reference.
      IUnknown_release(sub);
      if (e != nullptr) return e;
    }
  }
  return nullptr;
}

IErrorClass *IControlPanelClass_setDefaultControlResource(IControlBaseClass *self, IUnknownBaseClass *manager,
                                                          const char *name, intptr_t value) {
  if (GetControlImpl(self) == nullptr) return err(self, Error_BadArgument);
  P *p = panelOf(self);
  // A stored name means the range target is registered, so the two are dropped together. This runs
  // for every call, so setting a new resource never leaves the old name behind.
  if (p->defaultName != nullptr) {
    if (setRangeTarget(self, 0) == Error_OutOfMemory) Error_setIgnoreErrOom();
    Pal_Mem_free(p->defaultName);
    p->defaultName = nullptr;
  }
  p->defaultManager = manager;
  p->defaultValue = value;
  // A null or empty name switches the default off: the old one is already gone and no target is
  // added, so empty entries stay empty.
  if (name == nullptr || name[0] == 0) return nullptr;
  if (setRangeTarget(self, 1) == Error_OutOfMemory) Error_setIgnoreErrOom();
  // Copied, so the caller may free its string. The manager above is kept as a bare pointer with no
  // reference taken here.
  p->defaultName = Ustring_strdup(name);
  return p->defaultName == nullptr ? err(self, Error_OutOfMemory) : nullptr;
}

/* ---- forwarders --------------------------------------------------------------------------------- */

IErrorClass *IControlPanelClass_show(IControlBaseClass *self) {
  locked(self);
  // Show and hide are one control function with 1 or 0; its code becomes the error returned.
  return implOf(self) == nullptr ? err(self, Error_BadArgument) : err(self, UIControl_Panel_show(implOf(self), 1));
}
IErrorClass *IControlPanelClass_hide(IControlBaseClass *self) {
  locked(self);
  return implOf(self) == nullptr ? err(self, Error_BadArgument) : err(self, UIControl_Panel_show(implOf(self), 0));
}
IErrorClass *IControlPanelClass_setCaching(IControlBaseClass *self, int32_t caching) {
  if (implOf(self) == nullptr) return err(self, Error_BadArgument);
  UIControl_Panel_Internal_setCaching(implOf(self), caching);
  return nullptr;
}
int32_t IControlPanelClass_getCaching(IControlBaseClass *self) {
  return implOf(self) != nullptr ? UIControl_Panel_Internal_getCaching(GetControlImpl(self)) : 0;
}
IErrorClass *IControlPanelClass_update(IControlBaseClass *self) {
  return implOf(self) == nullptr ? err(self, Error_BadArgument) : err(self, UIControl_Panel_update(implOf(self)));
}
IErrorClass *IControlPanelClass_setClipping(IControlBaseClass *self, int32_t clipping) {
  if (implOf(self) == nullptr) return err(self, Error_BadArgument);
  UIControl_Panel_Internal_setClipping(implOf(self), clipping);
  return nullptr;
}
int32_t IControlPanelClass_getClipping(IControlBaseClass *self) {
  return implOf(self) != nullptr ? UIControl_Panel_Internal_getClipping(implOf(self)) : 0;
}
IErrorClass *IControlPanelClass_setPassThroughWindowExtent(IControlBaseClass *self, int32_t extent) {
  if (implOf(self) == nullptr) return err(self, Error_BadArgument);
  UIControl_Panel_setPassThroughWindowExtent(implOf(self), extent);
  return nullptr;
}
IErrorClass *IControlPanelClass_setScrollOffset(IControlBaseClass *self, int32_t x, int32_t y) {
  return implOf(self) == nullptr ? err(self, Error_BadArgument)
                                 : err(self, UIControl_Panel_Internal_setScrollOffset(implOf(self), x, y));
}
int IControlPanelClass_getScrollOffset(IControlBaseClass *self, int32_t *x, int32_t *y) {
  // Returns 0 with or without a control; without one the outputs are not written, so the caller
  // should preset them.
  if (implOf(self) == nullptr) return 0;
  UIControl_Panel_Internal_getScrollOffset(implOf(self), x, y);
  return 0;
}
IErrorClass *IControlPanelClass_getCombinedChildExtent(IControlBaseClass *self, int32_t *x0, int32_t *y0,
                                                       int32_t *x1, int32_t *y1) {
  // All four corners are required, and nothing is written if one pointer is null.
  if (implOf(self) == nullptr || !x0 || !y0 || !x1 || !y1) return err(self, Error_BadArgument);
  UIControl_Panel_Internal_getCombinedChildExtent(implOf(self), x0, y0, x1, y1);
  return nullptr;
}
IErrorClass *IControlPanelClass_set3dMode(IControlBaseClass *self, int32_t mode) {
  return implOf(self) == nullptr ? err(self, Error_BadArgument)
                                 : err(self, UIControl_Panel_Internal_set3dMode(implOf(self), mode));
}
int32_t IControlPanelClass_get3dMode(IControlBaseClass *self) {
  return implOf(self) != nullptr ? UIControl_Panel_Internal_get3dMode(implOf(self)) : 0;
}
IErrorClass *IControlPanelClass_setZBuffer(IControlBaseClass *self, int32_t on) {
  return implOf(self) == nullptr ? err(self, Error_BadArgument)
                                 : err(self, UIControl_Panel_Internal_setZBuffer(implOf(self), on));
}
int32_t IControlPanelClass_getZBuffer(IControlBaseClass *self) {
  return implOf(self) != nullptr ? UIControl_Panel_Internal_getZBuffer(implOf(self)) : 0;
}
IErrorClass *IControlPanelClass_get2dEquivCameraViewMatrix(IControlBaseClass *self, int32_t fov, int32_t,
                                                           int32_t *matrix) {
  if (implOf(self) == nullptr || matrix == nullptr) return err(self, Error_BadArgument);
  // The height comes from the control at the time of the call, so a matrix obtained earlier does
  // not follow a later change of height.
  UIControl_Panel_Internal_get2dEquivCameraViewMatrix(implOf(self), fov, GetControlImpl(self)->height, matrix);
  return nullptr;
}
IErrorClass *IControlPanelClass_setFocusMode(IControlBaseClass *self, int32_t mode) {
  return implOf(self) == nullptr ? err(self, Error_BadArgument)
                                 : err(self, UIControl_Panel_setFocusMode(implOf(self), (uint32_t)mode));
}
int32_t IControlPanelClass_getFocusMode(IControlBaseClass *self) {
  return implOf(self) != nullptr ? (int32_t)UIControl_Panel_getFocusMode(implOf(self)) : 0;
}
IErrorClass *IControlPanelClass_setDefaultFocus(IControlBaseClass *self, IUnknownBaseClass *child) {
  UIControl_Control *c = GetControlImpl(C(child));
  // Both the panel and the child need a control. Whether the child belongs to this panel is not
  // tested here.
  if (implOf(self) == nullptr || c == nullptr) return err(self, Error_BadArgument);
  return err(self, UIControl_Panel_setDefaultFocus(implOf(self), c));
}
IErrorClass *IControlPanelClass_setChildProperty(IControlBaseClass *self, int32_t index, intptr_t value) {
  return implOf(self) == nullptr ? err(self, Error_BadArgument)
                                 : err(self, UIControl_Panel_setChildProperty(implOf(self), index, value));
}

IErrorClass *IControlPanelClass_updatePanel(IControlBaseClass *self, const int32_t *values, const uint32_t *dirty,
                                            int32_t originX, int32_t originY, int32_t visible, int32_t enabled,
                                            intptr_t userData, int32_t caching, int32_t clipping, int32_t extent,
                                            int32_t scrollX, int32_t scrollY, int32_t mode3d, int32_t zBuffer,
                                            int32_t focusMode, uint32_t flags) {
  // Applies a set of properties in a fixed order. Each bit of flags enables one argument, and
  // 0x180 sets caching and then clipping. The first error stops the rest, while earlier changes
  // stay.
  if (self == nullptr) return err(nullptr, Error_BadArgument);
  // The base part gets the same flags word and picks out its own bits, so the bits tested below
  // must not be reused for base properties.
  IErrorClass *e = IControlBase_update(self, values, dirty, originX, originY, visible, enabled, userData, flags);
  // These steps call the panel's functions directly and not through the table, so a class that
  // replaces such a slot does not change what happens here.
  if (e == nullptr && (flags & 0x80)) e = IControlPanelClass_setCaching(self, caching);
  if (e == nullptr && (flags & 0x100)) e = IControlPanelClass_setClipping(self, clipping);
  if (e == nullptr && (flags & 0x400)) e = IControlPanelClass_setPassThroughWindowExtent(self, extent);
  if (e == nullptr && (flags & 0x200)) e = IControlPanelClass_setScrollOffset(self, scrollX, scrollY);
  if (e == nullptr && (flags & 0x1000)) e = IControlPanelClass_set3dMode(self, mode3d);
  if (e == nullptr && (flags & 0x2000)) e = IControlPanelClass_setZBuffer(self, zBuffer);
  if (e == nullptr && (flags & 0x800)) e = IControlPanelClass_setFocusMode(self, focusMode);
  return e;
}

/* ---- border panels ------------------------------------------------------------------------------ */

IErrorClass *IControlBorderClass_addBorderConstraint(IControlBaseClass *self, IUnknownBaseClass *child,
                                                     int32_t region) {
  UIControl_Control *c = GetControlImpl(C(child));
  if (GetControlImpl(self) == nullptr || c == nullptr) return err(self, Error_BadArgument);
  static const int32_t properties[5] = {28, 29, 27, 26, 30};
  // Checked before region is used as an index into the five entries.
  if (region < 0 || region > 4) return err(self, Error_BadArgument);
  // Each region gets one plain constraint; regions 0 to 3 also get a percentage. Region 2 gives
  // property 27 and then property 16 with shares[1], 20 by default; region 4 gives property 30
  // alone.
  int code = UIControl_Control_addConstraint(c, properties[region], 0);
  if (code != 0) return err(self, code);
  IControlBorderClass *b = (IControlBorderClass *)self;
  if (region <= 1) code = UIControl_Control_addPercentageConstraint(c, 13, b->shares[0]);
  else if (region <= 3) code = UIControl_Control_addPercentageConstraint(c, 16, b->shares[1]);
  // If the percentage constraint fails, its code is returned while the first constraint stays on
  // the child.
  return err(self, code);
}
