// The objects of the control implementations and their control context.
//
// Every object (control, panel, shape, ...) is a plain record that begins
// with a UIControl_Object header: its type's operation table, its parent
// (not counted), a strong and a weak reference count. The operation table
// is one UIControl_Vtable per type, owned by the UIControlContext, made
// zeroed on the first creation of an object of the type; it is a record of
// nested branches (common, graphic, control, interactive, container/panel,
// slider base, label/button), each level of the type hierarchy filling its
// own entries, base level first, so that a derived level's entries replace
// the base's. Container operations are only reached after isContainer.
//
// The context (one per control manager) owns the tables, the display engine,
// the focus, the key-down and drag bookkeeping, the list of live controls
// and the component-lock hooks that drive the display manager.
//
// All calls run with the component lock held; counts are plain integers.
// Sizes and coordinates of controls stay below 32,768 pixels.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Kelda_Context;
struct UnidispClient;
struct DispEng;
struct DispTree_Context;
struct Collection;
struct Animatee;
struct Locking_Base;
struct BoundingBox;

struct UIControl_Object;
struct UIControl_Control;
struct UIControl_Panel;
struct UIControl_UIEvent;
struct UIControl_Event;
struct UIControl_Text;
struct UIControlContext;
struct Enumerator;

// Type numbers: the context slot that holds the type's table.
enum UIControl_Type {
  UIControl_Type_Shape = 1,
  UIControl_Type_Font = 2,
  UIControl_Type_FontEntry = 3,
  UIControl_Type_Bitmap = 4,
  UIControl_Type_Text = 5,
  UIControl_Type_Label = 6,
  UIControl_Type_Image = 7,
  UIControl_Type_Button = 8,
  UIControl_Type_CheckBox = 9,
  UIControl_Type_RadioButton = 10,
  UIControl_Type_TextField = 11,
  UIControl_Type_Panel = 13,
  UIControl_Type_GridPanel = 14,
  UIControl_Type_MathPathPanel = 15,
  UIControl_Type_BorderPanel = 17,
  UIControl_Type_Canvas = 18,
  UIControl_Type_Canvas2D = 19,
  UIControl_Type_List = 20,
  UIControl_Type_Mesh = 21,
  UIControl_Type_Scrollbar = 22,
  UIControl_Type_Slider = 23,
  UIControl_Type_SliderBase = 24,
  UIControl_Type_FileViewer = 25,
  UIControl_Type_Page = 26,
  UIControl_Type_Ruler = 27,
  UIControl_Type_InputRequest = 28,
  UIControl_Type_TransitionList = 29,
  UIControl_Type_ControlLayout = 30,
  UIControl_Type_PanelLayout = 31,
  UIControl_Type_DataBlob = 32,
  UIControl_Type_Count = 33
};

/* ---- the operation table ------------------------------------------------------------- */

// Shapes and texts.
struct UIControl_GraphicOps {
  int (*isRenderReady)(UIControl_Object *object);
  void (*onParentDimensionChange)(UIControl_Object *shape, int32_t width, int32_t height);
};

// The animatee message handler of a control (the animatee's own signature).
typedef int (*UIControl_MessageFn)(Animatee *animatee, uint32_t message, intptr_t value,
                                   int32_t size);

struct UIControl_ControlOps {
  int (*unidispCreate)(UIControl_Control *control);
  int (*layoutCreate)(UIControl_Control *control);
  void (*layoutDestroy)(void *layoutProperties);
  int (*init)(UIControl_Control *control, UIControlContext *context);
  UIControl_MessageFn onMessage;
  int (*setPosition)(UIControl_Control *control, int32_t x, int32_t y);
  int (*setDimensions)(UIControl_Control *control, int32_t width, int32_t height);
  int (*setExtent)(UIControl_Control *control, int32_t x, int32_t y, int32_t width,
                   int32_t height);
  void (*setScale)(UIControl_Control *control, int32_t x, int32_t y);
  void (*getScale)(UIControl_Control *control, int32_t *x, int32_t *y);
  void (*calculateIsDisplayed)(UIControl_Control *control);
  void (*calculateDerived)(UIControl_Control *control, uint32_t mask);
  int (*setVisible)(UIControl_Control *control, int flag);
  void (*setEnabled)(UIControl_Control *control, int flag);
  int (*getEnabled)(UIControl_Control *control);
  int (*updatePosition)(UIControl_Control *control, int above, UIControl_Control *sibling);
  int (*setFocus)(UIControl_Control *control, int flag, int propagate);
  void (*setRotation)(UIControl_Control *control, uint32_t degrees);
  void (*getRotation)(UIControl_Control *control, uint32_t *degrees);
  void (*setOrigin)(UIControl_Control *control, int32_t x, int32_t y);
  void (*getOrigin)(UIControl_Control *control, int32_t *x, int32_t *y);
  int (*setShape)(UIControl_Control *control, UIControl_Object *shape);
  void (*setZ)(UIControl_Control *control, int32_t z);
  void (*setAcceleratorKey)(UIControl_Control *control, int32_t key);
  void (*setHighlightStyle)(UIControl_Control *control, int32_t style, void *data);
  void (*applyEffect)(UIControl_Control *control, const int32_t *effect);
  void (*setThumbnailPolicy)(UIControl_Control *control, int32_t policy);
  void (*setSubsampleMode)(UIControl_Control *control, int32_t mode, int32_t first,
                           int32_t second);
  void (*setFocusIndex)(UIControl_Control *control, int32_t index);
  int (*adjustSuggestedProperties)(UIControl_Control *control);
  int (*processUIEvent)(UIControl_Control *control, const UIControl_UIEvent *event, int phase);
  uint32_t (*onEventhandler)(UIControl_Control *control, UIControl_Control *source,
                             const UIControl_Event *event);
  int (*isContainer)(UIControl_Control *control);
  int (*isRadioButton)(UIControl_Control *control);
  int (*hitTest)(UIControl_Control *control, int32_t x, int32_t y, int alpha);
};

struct UIControl_InteractiveOps {
  void (*setInteractionStyle)(UIControl_Control *control, uint32_t style);
  uint32_t (*getInteractionStyle)(UIControl_Control *control);
};

// Containers and panels (grids and lists add the last two).
struct UIControl_ContainerOps {
  int (*add)(UIControl_Control *container, UIControl_Control *child);
  int (*remove)(UIControl_Control *container, UIControl_Control *child);
  uint16_t (*getCount)(UIControl_Control *container);
  UIControl_Control *(*get)(UIControl_Control *container, int index);
  int (*getEnumerator)(UIControl_Control *container, Enumerator **out);
  int (*update)(UIControl_Control *container);
  int (*insertByIndex)(UIControl_Control *container, int index, UIControl_Control *child);
  int (*removeByIndex)(UIControl_Control *container, int index);
  int (*replace)(UIControl_Control *container, int index, UIControl_Control *child);
  int (*swapByIndex)(UIControl_Control *container, int a, int b);
  int (*allowDragChildStart)(UIControl_Control *container, int flag);
  int (*suggestProperties)(UIControl_Control *container, UIControl_Control *child);
  int (*updateChild)(UIControl_Control *container, UIControl_Control *child);
  void (*onChange)(UIControl_Control *container, int change);
  int (*setDefaultFocus)(UIControl_Control *panel, UIControl_Control *child);
  int (*onLayout)(UIControl_Control *panel);
  int (*changeHighlighted)(UIControl_Control *panel, int index);
  int (*select)(UIControl_Control *panel, int index);
};

// The slider base (the scrollbar and the slider add the last two).
struct UIControl_SliderOps {
  int (*setMin)(UIControl_Control *slider, int32_t value);
  int (*setMax)(UIControl_Control *slider, int32_t value);
  int (*setValue)(UIControl_Control *slider, int32_t value);
  int (*setSliderExtent)(UIControl_Control *slider, int32_t value);
  int (*setStep)(UIControl_Control *slider, int32_t value);
  int (*setProfileType)(UIControl_Control *slider, int32_t value);
  int (*setProfileOption)(UIControl_Control *slider, int32_t option, int32_t value);
  int (*addPoint)(UIControl_Control *slider, int32_t x, int32_t y);
  int (*insertPoint)(UIControl_Control *slider, int index, int32_t x, int32_t y);
  int (*removePoints)(UIControl_Control *slider);
  int (*moveThumb)(UIControl_Control *slider, int32_t x, int32_t y);
  int (*setPageStep)(UIControl_Control *slider, int32_t value);
  int (*setSnap)(UIControl_Control *slider, int flag);
};

// Labels and buttons (state buttons add toggle).
struct UIControl_LabelOps {
  int (*setText)(UIControl_Control *label, UIControl_Text *text);
  int (*repositionText)(UIControl_Control *label);
  int (*toggle)(UIControl_Control *button);
};

struct UIControl_Vtable {
  const char *(*getType)(UIControl_Object *object);
  void (*notifyChildDestroy)(UIControl_Object *object, UIControl_Object *child);
  void (*destroy)(UIControl_Object *object);
  UIControl_GraphicOps graphic;
  UIControl_ControlOps control;
  UIControl_InteractiveOps interactive;
  UIControl_ContainerOps container;
  UIControl_SliderOps slider;
  UIControl_LabelOps label;
};

// The number of entries of a full table (the length argument's upper bound).
enum { UIControl_Vtable_Entries = sizeof(UIControl_Vtable) / sizeof(void (*)(void)) };

/* ---- objects --------------------------------------------------------------------------- */

struct UIControl_Object {
  UIControl_Vtable *vtable;  // shared, owned by the context
  UIControl_Object *parent;  // not counted
  int32_t refCount;          // 1 after creation
  int32_t weakCount;         // 0 after creation
};

// Binds the context's table of the type (made on first use) to the object.
// length counts the entries the type uses (at most UIControl_Vtable_Entries).
// 0; 16 for a null object or context or a number above 32; 8 for a bad
// length; 1 when memory is exhausted.
int UIControl_Object_Internal_setVtable(UIControl_Object *object, UIControlContext *context,
                                        int type, int length);
// The first step of making any object: allocates a zeroed record of size
// bytes (starting with its object header) and binds the context's table of
// the type to it, as UIControl_Object_Internal_setVtable does. 0 with *out
// the record, ready for its type's create step; on failure *out is null,
// nothing stays allocated and the error is returned (1 when memory is
// exhausted, the binding's error otherwise).
int UIControl_Object_Internal_make(UIControlContext *context, size_t size, int type, int length,
                                   UIControl_Object **out);
// Counts 1 and 0, no parent; getType "unknown", notifyChildDestroy nothing.
void UIControl_Object_Internal_create(UIControlContext *context, UIControl_Object *object);
void UIControl_Object_Internal_destroy(UIControl_Object *object);
// Null is ignored by all of these.
void UIControl_Object_addRef(UIControl_Object *object);
// Drops a strong reference; at 0 the parent is told, the type's destroy
// runs and the block is freed unless weak references remain.
void UIControl_Object_destroy(UIControl_Object *object);
void UIControl_Object_setParent(UIControl_Object *object, UIControl_Object *parent);
void UIControl_Object_getParent(UIControl_Object *object, UIControl_Object **parent);
// A weak reference is the object's address; it keeps the block alive.
void UIControl_Object_createWeakRef(UIControl_Object *object);
// The object with a strong reference added (release it with
// UIControl_Object_destroy), or null when gone or null.
UIControl_Object *UIControl_Object_fromWeakRef(UIControl_Object *weak);
int UIControl_Object_compareWeakRef(UIControl_Object *weak, UIControl_Object *object);
// Frees the block when this was the last weak reference of a destroyed object.
void UIControl_Object_destroyWeakRef(UIControl_Object *weak);
// "unknown".
const char *UIControl_Object_getType(UIControl_Object *object);

/* ---- the feature table ------------------------------------------------------------------ */

// Given by the control manager; layout, panel and constraint code is only
// reached through it. Any entry may be null.
struct UIControlContext_Features {
  int (*dispEngInitialise)(Kelda_Context *engine, DispEng **out);
  int (*panelLayoutSetDimensions)(UIControl_Control *panel, int32_t width, int32_t height);
  int (*elementCreate)(void *manager, int kind, void **out);
  int (*controlCreate)(void *manager, int kind, void **out);
  int (*fontInitialise)(UIControlContext *context);
  void (*fontFinalise)(UIControlContext *context);
  int (*controlLayoutCreate)(UIControl_Control *control);
  void (*controlLayoutDestroy)(void *layoutProperties);
  int (*disableConstraints)(UIControl_Control *control, int kind);
  int (*enableConstraints)(UIControl_Control *control, int kind);
  int (*addConstraint)(UIControl_Control *control, int kind, int32_t value);
  int (*addPercentageConstraint)(UIControl_Control *control, int kind, int32_t percent);
  int (*removeConstraints)(UIControl_Control *control, int kind);
  int (*queryConstraints)(UIControl_Control *control, int kind);
  int (*panelLayoutCreate)(UIControl_Control *panel);
  void (*panelLayoutDestroy)(void *layoutProperties);
  int (*panelAdjustSuggestedProperties)(UIControl_Control *panel);
  int (*panelAllowDragChildStart)(UIControl_Control *panel, int flag);
  int (*panelDoDragChild)(UIControl_Panel *panel, int index, intptr_t x, intptr_t y,
                          uint32_t type, uint32_t sub);
  int (*panelDoDragOverChild)(UIControl_Panel *panel, int index, intptr_t x, intptr_t y,
                              uint32_t type, uint32_t sub);
  int (*panelUpdateDraggedControlIndex)(UIControl_Panel *panel);
  int (*panelUpdateChild)(UIControl_Control *panel, UIControl_Control *child);
};

/* ---- the context ------------------------------------------------------------------------ */

struct UIControlContext_KeyDown {
  int32_t key;
  UIControl_Object *control; // weak reference
};

struct UIControlContext {
  Kelda_Context *engine;
  DispEng *dispEng;
  DispTree_Context *dispTreeContext;
  UnidispClient *displayManager;
  Locking_Base *lockingBase;
  UnidispClient *nullClient;
  UIControl_Object *focus;             // weak reference or null
  const UIControl_UIEvent *hitTestEvent;
  int opaqueHit;
  UnidispClient *claimedClient;
  Collection *controls;                // every initialised control
  void *animationEngine;               // held interface, released at finalise
  void (*releaseAnimationEngine)(void *animationEngine);
  UIControl_Control *dragControl;
  Collection *keyDowns;                // UIControlContext_KeyDown entries
  UIControl_Vtable *vtables[UIControl_Type_Count];
  void *defaultFont;
  void *fontList;
  UIControlContext_Features features;
  int32_t resolution;
  int refreshRequested;
  int atomicUpdate;
};

// 0; 8 when engine, display manager or out is missing; 1 for memory; else
// the error of the failing step (everything done is undone).
int UIControlContext_initialise(Kelda_Context *engine, UnidispClient *displayManager,
                                const UIControlContext_Features *features, int atomicUpdate,
                                UIControlContext **out);
// Destroys every control still alive first, then the context. Null accepted.
void UIControlContext_finalise(UIControlContext *context);
UIControlContext *UIControlContext_getContext(Kelda_Context *engine);
// Null for a null context or a number of 33 or more.
UIControl_Vtable *UIControlContext_getVtable(UIControlContext *context, int type);
// 0; 16 for a null context or object or a number above 32; 1 for memory.
int UIControlContext_addVtable(UIControlContext *context, int type, int length,
                               UIControl_Object *object);
UIControlContext_Features *UIControlContext_getFeatureVTable(UIControlContext *context);
int UIControlContext_addControl(UIControlContext *context, UIControl_Control *control);
void UIControlContext_removeControl(UIControlContext *context, UIControl_Control *control);
void UIControlContext_setFocus(UIControlContext *context, UIControl_Control *control);
void UIControlContext_updateFocus(UIControlContext *context, UIControl_Control *control);
// The focused control with a strong reference added, or null.
UIControl_Control *UIControlContext_getFocus(UIControlContext *context);
void UIControlContext_setKeyDownControl(UIControlContext *context, int32_t key,
                                        UIControl_Control *control);
// With a strong reference added, or null.
UIControl_Control *UIControlContext_getKeyDownControl(UIControlContext *context, int32_t key);
void UIControlContext_setDragControl(UIControlContext *context, UIControl_Control *control);
UIControl_Control *UIControlContext_getDragControl(UIControlContext *context);
int UIControlContext_dragging(UIControlContext *context);
void UIControlContext_setLockingBase(UIControlContext *context, Locking_Base *base);
// Holds one reference of the animation engine's interface until finalise,
// which calls release with it.
void UIControlContext_setAnimationEngine(UIControlContext *context, void *engine,
                                         void (*release)(void *engine));

// The component-lock hooks (registered by initialise).
void UIControlContext_onLock(Kelda_Context *engine, void *context);
void UIControlContext_onUnlock(Kelda_Context *engine, void *context);
