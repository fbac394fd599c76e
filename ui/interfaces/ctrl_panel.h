// Panels, windows, border panels and control collections.
//
// A panel (0x1060011) holds other controls: it keeps its own list of child
// interface objects (one reference each; an entry may be empty, a place
// for a child made later from the panel's default resource) beside the
// implementation's container, and every child's parent word points at it.
// A window (0x1060019) is the same object marked as the root panel of a
// window. A border panel (0x106000E) pins children to five regions. A
// control collection (0x1060006) is a live view of one panel's children:
// every change through it goes to the list and to the container alike.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ui/interfaces/control_interfaces.h"
#include "ui/interfaces/ctrl_base.h"

struct Collection;
struct IEnumeratorClass;

// Each count covers the whole table, inherited slots included: the interactive part fills slots 0
// to 72, the panel adds 30 to reach 103 and the border panel one more for 104. A collection starts
// from the three unknown slots and adds 14, which makes 17. A new method has to raise the count of
// its own table and of the tables that embed it.
enum {
  IControlWindowClass_ID = 0x1060019,
  IControlBorderClass_ID = 0x106000E,
  IControlCollectionClass_ID = 0x1060006,
  IControlPanel_SlotCount = 103,
  IControlBorder_SlotCount = 104,
  IControlCollection_SlotCount = 17,
  IControlPanel_Cycle = 0x8E01 // a child that has a parent, or would make a cycle
};

// The list and the three default fields work together: an empty entry is filled from manager, name
// and value once its index comes into the visible range. Code that walks children therefore has to
// expect null entries.
typedef struct IControlPanelClass {
  // Has to stay the first member: the panel functions receive an IControlBaseClass pointer, and a
  // cast from it reaches the fields below only while the base object lies at the start of the
  // panel.
  IControlInteractiveClass interactive;
  struct Collection *children;         // interface objects (one reference each) or empty entries
  // Storing the pointer here does not keep the manager alive. Whoever sets it has to keep the
  // manager in existence for as long as the panel may still fill empty entries from it.
  IUnknownBaseClass *defaultManager;   // the control manager for lazy children (not counted)
  // Belongs to this panel, so a new name must free the one it replaces, and the last one goes with
  // the panel.
  char *defaultName;                   // owned, or null
  intptr_t defaultValue;
} IControlPanelClass;

typedef struct IControlBorderClass {
  IControlPanelClass panel;
  // The index is the region divided by two: regions 0 and 1 use shares[0], regions 2 and 3 use
  // shares[1], so region 3 gives 3 / 2 = 1. Region 4 has no share; dividing it would give 2, one
  // past the end of the array.
  uint16_t shares[2]; // edge shares of regions 0/1 and 2/3, 20 each
} IControlBorderClass;

// The number behind a method is its index in the whole table, inherited slots included. Moving or
// inserting a method shifts the later ones and the tables that embed this one. Methods that return
// an IErrorClass pointer give null on success; otherwise the caller holds an error object and has
// to release it.
typedef struct IControlPanel_Methods {
  IControlInteractive_Methods interactive;
  IErrorClass *(*show)(IControlObj *self);                                           // 73
  IErrorClass *(*hide)(IControlObj *self);                                           // 74
  // Classes built on the panel may put their own function here (the slider base declares an
  // addControl and a removeControl of this shape), so code that holds just a panel pointer should
  // go through the slot and not call the panel's function by name.
  IErrorClass *(*addControl)(IControlObj *self, IUnknownBaseClass *child);           // 75
  IErrorClass *(*removeControl)(IControlObj *self, IUnknownBaseClass *child);        // 76
  IErrorClass *(*enumerateControls)(IControlObj *self, struct IEnumeratorClass **out); // 77
  // This lookup takes the control's id and the next one its position in the list. Both have the
  // same signature, so a mix-up of the two compiles without a word.
  IErrorClass *(*getControlById)(IControlObj *self, int32_t id, IUnknownBaseClass **out); // 78
  IErrorClass *(*getControlByIndex)(IControlObj *self, int32_t index, IUnknownBaseClass **out); // 79
  IErrorClass *(*getControlCount)(IControlObj *self, int32_t *count);                // 80
  IErrorClass *(*setCaching)(IControlObj *self, int32_t caching);                    // 81
  // The value itself is the result, as with the other getters that return int32_t, so a failure
  // has no channel of its own.
  int32_t (*getCaching)(IControlObj *self);                                          // 82
  IErrorClass *(*update)(IControlObj *self);                                         // 83
  IErrorClass *(*setClipping)(IControlObj *self, int32_t clipping);                  // 84
  int32_t (*getClipping)(IControlObj *self);                                         // 85
  IErrorClass *(*setPassThroughWindowExtent)(IControlObj *self, int32_t extent);     // 86
  IErrorClass *(*setScrollOffset)(IControlObj *self, int32_t x, int32_t y);          // 87
  // Returns a plain int and no error object, unlike its neighbours; the result must not be
  // released.
  int (*getScrollOffset)(IControlObj *self, int32_t *x, int32_t *y);                 // 88
  IErrorClass *(*getCombinedChildExtent)(IControlObj *self, int32_t *x0, int32_t *y0, int32_t *x1,
                                         int32_t *y1); // 89
  IErrorClass *(*set3dMode)(IControlObj *self, int32_t mode);                        // 90
  int32_t (*get3dMode)(IControlObj *self);                                           // 91
  IErrorClass *(*setZBuffer)(IControlObj *self, int32_t on);                         // 92
  int32_t (*getZBuffer)(IControlObj *self);                                          // 93
  IErrorClass *(*get2dEquivCameraViewMatrix)(IControlObj *self, int32_t fov, int32_t unused,
                                             int32_t *matrix); // 94
  // The parameters up to userData are those of IControlBase_update in the same order, followed by
  // the container's values, with the flag word last. Nearly all are int32_t, so two swapped
  // arguments pass the compiler unnoticed; count positions when changing a call.
  IErrorClass *(*updatePanel)(IControlObj *self, const int32_t *values, const uint32_t *dirty,
                              int32_t originX, int32_t originY, int32_t visible, int32_t enabled,
                              intptr_t userData, int32_t caching, int32_t clipping, int32_t extent,
                              int32_t scrollX, int32_t scrollY, int32_t mode3d, int32_t zBuffer,
                              int32_t focusMode, uint32_t flags); // 95
  IErrorClass *(*setFocusMode)(IControlObj *self, int32_t mode);                     // 96
  int32_t (*getFocusMode)(IControlObj *self);                                        // 97
  IErrorClass *(*getControls)(IControlObj *self, IUnknownBaseClass **out);           // 98
  IErrorClass *(*updateControlStyles)(IControlObj *self, struct UiModel *model);     // 99
  IErrorClass *(*setDefaultFocus)(IControlObj *self, IUnknownBaseClass *child);      // 100
  IErrorClass *(*setDefaultControlResource)(IControlObj *self, IUnknownBaseClass *manager, const char *name,
                                            intptr_t value); // 101
  IErrorClass *(*setChildProperty)(IControlObj *self, int32_t index, intptr_t value); // 102
} IControlPanel_Methods;
// These lines pair single methods with the slot numbers written in the table. They are spread over
// the table, so a method put in or taken out changes the position of the next one named here.
ICONTROL_SLOT(IControlPanel_Methods, show, 73);
ICONTROL_SLOT(IControlPanel_Methods, addControl, 75);
ICONTROL_SLOT(IControlPanel_Methods, update, 83);
ICONTROL_SLOT(IControlPanel_Methods, set3dMode, 90);
ICONTROL_SLOT(IControlPanel_Methods, setFocusMode, 96);
ICONTROL_SLOT(IControlPanel_Methods, setChildProperty, 102);
// Checks the number of slots but not their order: two methods that trade places leave the size the
// same.
static_assert(sizeof(IControlPanel_Methods) == IControlPanel_SlotCount * sizeof(void *));

typedef struct IControlBorder_Methods {
  IControlPanel_Methods panel;
  // Has the first index after the panel's table, 103, which brings the count to 104.
  IErrorClass *(*addBorderConstraint)(IControlObj *self, IUnknownBaseClass *child, int32_t region); // 103
} IControlBorder_Methods;
static_assert(sizeof(IControlBorder_Methods) == IControlBorder_SlotCount * sizeof(void *));

/* ---- panels and windows ---------------------------------------------------------------- */

IUnknownBaseClass *IControlPanelClass_new(Kelda_Context *ctx);
// A window has no struct or method table type of its own; it uses the panel's and differs by its
// interface id and its query function.
IUnknownBaseClass *IControlWindowClass_new(Kelda_Context *ctx);
// The panel part of construction: data block, destructor, initialise, the
// children list and the implementation. 1, or 0 on failure.
int IControlBaseClass_baseConstructor(IControlBaseClass *object);
// The references held by the children list and the default name have to be given up with the
// panel. The default manager is not counted, so releasing it here would take away somebody else's
// reference.
void IControlPanelClass_destructor(IUnknownBaseClass *self);
IErrorClass *IControlPanelClass_initialise(IControlBaseClass *self, const char *name, intptr_t argument,
                                           struct UiModel *model);
IUnknownBaseClass *IControlPanelClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
IUnknownBaseClass *IControlWindowClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
// The two mask words together hold one set of 64 event bits: bits 0 to 31 lie in maskLow and bits
// 32 to 63 in maskHigh. Event bit 33, for example, is the value 2 in maskHigh with maskLow at 0.
IErrorClass *IControlPanelClass_registerEventHandler(IControlBaseClass *self, intptr_t ignored, uint32_t maskLow,
                                                     uint32_t maskHigh, IUnknownBaseClass *client);
IErrorClass *IControlPanelClass_deregisterEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                       uint32_t maskLow, uint32_t maskHigh,
                                                       IUnknownBaseClass *client);
// Has the shape of the slot that applyStyle and setStyle call through the method table, both with
// trigger 0, so a style set on a panel arrives here by way of the table.
IErrorClass *IControlPanelClass_loadUiModel(IControlBaseClass *self, struct UiModel *model, const char *name,
                                            int32_t trigger);
// Has the callback shape that UiModel_enumerateProperties takes; the panel travels through the
// void pointer, so the caller must pass the object itself there.
int IControlPanelClass_handlePanelProperty(struct UiModel *model, int32_t number,
                                           const struct UiModel_Value *value, void *self);
// This handler gets a record as its first argument and onEventInternal gets the panel itself. Both
// parameters are void pointers and the function types are equal, so the compiler cannot notice
// when a handler is registered with the wrong one.
uint32_t IControlPanelClass_onEventhandler(void *record, struct UIControl_Control *source,
                                           const struct UIControl_Event *event);
uint32_t IControlPanelClass_onEventInternal(void *self, struct UIControl_Control *source,
                                            const struct UIControl_Event *event);
// Fills the empty entries whose index lies in [first, end) (or, for end <
// first, the two wrapped ends) from the default resource.
void IControlPanelClass_onVisibleRangeChange(IControlBaseClass *self, int32_t first, int32_t end, intptr_t extra);

IErrorClass *IControlPanelClass_show(IControlBaseClass *self);
IErrorClass *IControlPanelClass_hide(IControlBaseClass *self);
// Null child: an empty entry. Error 8 for a window child; 0x8E01 for a
// child with a parent, the panel itself, one of its ancestors or a control
// already in its subtree.
IErrorClass *IControlPanelClass_addControl(IControlBaseClass *self, IUnknownBaseClass *child);
// A removed child must no longer name this panel as its parent; otherwise a later addControl, here
// or elsewhere, would refuse it with 0x8E01.
IErrorClass *IControlPanelClass_removeControl(IControlBaseClass *self, IUnknownBaseClass *child);
IErrorClass *IControlPanelClass_enumerateControls(IControlBaseClass *self, struct IEnumeratorClass **out);
IErrorClass *IControlPanelClass_getControlById(IControlBaseClass *self, int32_t id, IUnknownBaseClass **out);
IErrorClass *IControlPanelClass_getControlByIndex(IControlBaseClass *self, int32_t index, IUnknownBaseClass **out);
IErrorClass *IControlPanelClass_getControlCount(IControlBaseClass *self, int32_t *count);
IErrorClass *IControlPanelClass_setCaching(IControlBaseClass *self, int32_t caching);
int32_t IControlPanelClass_getCaching(IControlBaseClass *self);
IErrorClass *IControlPanelClass_update(IControlBaseClass *self);
IErrorClass *IControlPanelClass_setClipping(IControlBaseClass *self, int32_t clipping);
int32_t IControlPanelClass_getClipping(IControlBaseClass *self);
IErrorClass *IControlPanelClass_setPassThroughWindowExtent(IControlBaseClass *self, int32_t extent);
IErrorClass *IControlPanelClass_setScrollOffset(IControlBaseClass *self, int32_t x, int32_t y);
int IControlPanelClass_getScrollOffset(IControlBaseClass *self, int32_t *x, int32_t *y);
IErrorClass *IControlPanelClass_getCombinedChildExtent(IControlBaseClass *self, int32_t *x0, int32_t *y0,
                                                       int32_t *x1, int32_t *y1);
IErrorClass *IControlPanelClass_set3dMode(IControlBaseClass *self, int32_t mode);
int32_t IControlPanelClass_get3dMode(IControlBaseClass *self);
IErrorClass *IControlPanelClass_setZBuffer(IControlBaseClass *self, int32_t on);
int32_t IControlPanelClass_getZBuffer(IControlBaseClass *self);
IErrorClass *IControlPanelClass_get2dEquivCameraViewMatrix(IControlBaseClass *self, int32_t fov, int32_t unused,
                                                           int32_t *matrix);
IErrorClass *IControlPanelClass_updatePanel(IControlBaseClass *self, const int32_t *values, const uint32_t *dirty,
                                            int32_t originX, int32_t originY, int32_t visible, int32_t enabled,
                                            intptr_t userData, int32_t caching, int32_t clipping,
                                            int32_t extent, int32_t scrollX, int32_t scrollY, int32_t mode3d,
                                            int32_t zBuffer, int32_t focusMode, uint32_t flags);
IErrorClass *IControlPanelClass_setFocusMode(IControlBaseClass *self, int32_t mode);
int32_t IControlPanelClass_getFocusMode(IControlBaseClass *self);
IErrorClass *IControlPanelClass_getControls(IControlBaseClass *self, IUnknownBaseClass **out);
IErrorClass *IControlPanelClass_updateControlStyles(IControlBaseClass *self, struct UiModel *model);
IErrorClass *IControlPanelClass_setDefaultFocus(IControlBaseClass *self, IUnknownBaseClass *child);
// Supplies the three default fields that onVisibleRangeChange works from. In a panel of ten
// entries, a range with first 8 and end 2 wraps and covers the entries 8, 9, 0 and 1; those of
// them that are empty are then made from this resource.
IErrorClass *IControlPanelClass_setDefaultControlResource(IControlBaseClass *self, IUnknownBaseClass *manager,
                                                          const char *name, intptr_t value);
IErrorClass *IControlPanelClass_setChildProperty(IControlBaseClass *self, int32_t index, intptr_t value);

// Writes the panel slots every panel class starts from, answering queries
// with query (classes built on the panel then set their own slots).
void IControlPanel_fillTemplate(IControlPanel_Methods *table, IUnknown_QueryInterfaceFn query);

// The checks of addControl for child under panel: 0, 8 or 0x8E01.
int IControlPanel_checkChild(IControlBaseClass *panel, IUnknownBaseClass *child);

/* ---- border panels ------------------------------------------------------------------------ */

IUnknownBaseClass *IControlBorderClass_new(Kelda_Context *ctx);
IUnknownBaseClass *IControlBorderClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
IErrorClass *IControlBorderClass_registerEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                      uint32_t maskLow, uint32_t maskHigh,
                                                      IUnknownBaseClass *client);
IErrorClass *IControlBorderClass_initialise(IControlBaseClass *self, const char *name, intptr_t argument,
                                            struct UiModel *model);
// Regions 0 to 4 (layout properties 28, 29, 27, 26, 30); others give 8.
IErrorClass *IControlBorderClass_addBorderConstraint(IControlBaseClass *self, IUnknownBaseClass *child,
                                                     int32_t region);

/* ---- control collections ------------------------------------------------------------------ */

typedef struct IControlCollectionClass {
  IUnknownBaseClass base;
  // Borrowed, as is the container below; the two pointers stay usable because the reference on the
  // panel keeps their owner alive. That reference therefore has to be the last thing given up when
  // the view is destroyed.
  struct Collection *children;          // the panel's (not owned)
  struct UIControl_Control *container;  // the panel's implementation (not owned)
  IUnknownBaseClass *panel;             // one reference
} IControlCollectionClass;

// Short name for the signatures of the table below; it is the same type, so no cast is needed
// between the two names.
typedef IControlCollectionClass ICol;
// Starts from the unknown table and not from a control's: a collection is a plain interface object
// and cannot be passed to code that expects a control.
typedef struct IControlCollection_Methods {
  IUnknown_Methods unknown;
  int32_t (*getCount)(ICol *self);                                                    // 3
  IErrorClass *(*add)(ICol *self, IUnknownBaseClass *child);                          // 4
  IErrorClass *(*insertAt)(ICol *self, int32_t index, IUnknownBaseClass *child);      // 5
  // Slot 6, with insertAfter at 7. Both take the reference child first and the new child second,
  // two pointers of one type, so the order has to be watched at the call.
  IErrorClass *(*insertBefore)(ICol *self, IUnknownBaseClass *reference, IUnknownBaseClass *child);
  IErrorClass *(*insertAfter)(ICol *self, IUnknownBaseClass *reference, IUnknownBaseClass *child);
  int32_t (*getIndex)(ICol *self, IUnknownBaseClass *child);                          // 8
  // Hands back the interface pointer taken from the list, while remove below takes the child and
  // answers with an error object. The two results need different handling.
  IUnknownBaseClass *(*removeByIndex)(ICol *self, int32_t index);                     // 9
  IErrorClass *(*remove)(ICol *self, IUnknownBaseClass *child);                       // 10
  void (*removeAll)(ICol *self);                                                      // 11
  IUnknownBaseClass *(*getByIndex)(ICol *self, int32_t index);                        // 12
  int (*setByIndex)(ICol *self, int32_t index, IUnknownBaseClass *child);             // 13
  int (*swapByIndex)(ICol *self, int32_t a, int32_t b);                               // 14
  int (*contains)(ICol *self, IUnknownBaseClass *child);                              // 15
  IErrorClass *(*getEnumerator)(ICol *self, struct IEnumeratorClass **out);           // 16
} IControlCollection_Methods;
static_assert(sizeof(IControlCollection_Methods) == IControlCollection_SlotCount * sizeof(void *));

// Takes a context and nothing else, so it has no panel, list or container to give the view;
// internalCreate receives all three. The list and container passed there must belong to that same
// panel, since changes are made to both together.
IControlCollectionClass *IControlCollectionClass_new(Kelda_Context *ctx);
IControlCollectionClass *IControlCollectionClass_internalCreate(Kelda_Context *ctx, IUnknownBaseClass *panel,
                                                                struct Collection *children,
                                                                struct UIControl_Control *container);
void IControlCollectionClass_destructor(IUnknownBaseClass *self);
IUnknownBaseClass *IControlCollectionClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
int32_t IControlCollectionClass_getCount(ICol *self);
// Additions refuse a child already in the list (8) and apply addControl's
// checks (8 for a window, 0x8E01 for a parented child or a cycle).
IErrorClass *IControlCollectionClass_add(ICol *self, IUnknownBaseClass *child);
// Positions are those of the panel's own list, in which empty entries count as well, so an index
// found here fits the panel as long as nothing is inserted or removed in between.
IErrorClass *IControlCollectionClass_insertAt(ICol *self, int32_t index, IUnknownBaseClass *child);
IErrorClass *IControlCollectionClass_insertBefore(ICol *self, IUnknownBaseClass *reference, IUnknownBaseClass *child);
IErrorClass *IControlCollectionClass_insertAfter(ICol *self, IUnknownBaseClass *reference, IUnknownBaseClass *child);
int32_t IControlCollectionClass_getIndex(ICol *self, IUnknownBaseClass *child);
IUnknownBaseClass *IControlCollectionClass_removeByIndex(ICol *self, int32_t index);
IErrorClass *IControlCollectionClass_remove(ICol *self, IUnknownBaseClass *child);
void IControlCollectionClass_removeAll(ICol *self);
IUnknownBaseClass *IControlCollectionClass_getByIndex(ICol *self, int32_t index);
int IControlCollectionClass_setByIndex(ICol *self, int32_t index, IUnknownBaseClass *child);
// Exchanges two positions in the list and in the container; doing it in one of them would leave
// the same index naming different controls in the two.
int IControlCollectionClass_swapByIndex(ICol *self, int32_t a, int32_t b);
int IControlCollectionClass_contains(ICol *self, IUnknownBaseClass *child);
IErrorClass *IControlCollectionClass_getEnumerator(ICol *self, struct IEnumeratorClass **out);
// The per-entry step of removeAll.
int ControlCollectionClass_clear(void *child, void *collection);
