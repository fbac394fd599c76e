// The control interface object: construction, queries, identity and
// destruction, and the common method table.
#include "ui/interfaces/ctrl_base.h"

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/collection.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/comp_lock.h"
#include "ui/controls/base/animation_element.h"
#include "ui/controls/base/control.h"
#include "ui/interfaces/elements.h"
#include "ui/interfaces/mesh_element.h"
#include "ui/model/ctrl_runtime.h"

// Builds control interface objects, answers queries on them, serves their simple identity words
// and takes them apart again, and holds the table of common slots. A class hands
// IControlBaseClass_construct its description and gets an object whose implementation already
// exists but is not initialised; IControlBase_setRunTimeContext must then store a context before
// IControlBaseClass_initialise will succeed. The data block is the shared state: most accessors go
// through GetControlImpl, so a missing implementation makes them answer 0 or null. On the last
// release the destructor detaches the object from its implementation before the implementation is
// destroyed. The table is filled by position, so its entries must stay in the member order of
// IControlBase_Methods.
const IControlBase_Methods IControlBase_Template = {
    {IControlBaseClass_queryInterface, IUnknownBaseClass_addRef, IUnknownBaseClass_release},
    IControlBaseClass_getInterfaceID,
    IControlBaseClass_getID,
    IControlBaseClass_getParent,
    IControlBaseClass_setName,
    IControlBaseClass_getName,
    IControlBaseClass_getProperty,
    IControlBaseClass_setProperty,
    IControlBaseClass_getComplexProperty,
    IControlBaseClass_setComplexProperty,
    IControlBaseClass_setPosition,
    IControlBaseClass_getPosition,
    IControlBaseClass_setDimensions,
    IControlBaseClass_getDimensions,
    IControlBaseClass_setVisible,
    IControlBaseClass_getVisible,
    IControlBaseClass_getDisplayed,
    IControlBaseClass_setEnabled,
    IControlBaseClass_getEnabled,
    IControlBaseClass_setScale,
    IControlBaseClass_getScale,
    IControlBaseClass_setFocus,
    IControlBaseClass_getFocus,
    IControlBaseClass_setRotation,
    IControlBaseClass_getRotation,
    IControlBaseClass_setOrigin,
    IControlBaseClass_getOrigin,
    IControlBaseClass_setFlags,
    IControlBaseClass_getFlags,
    IControlBaseClass_setBorder,
    IControlBaseClass_getBorder,
    IControlBaseClass_setBackground,
    IControlBaseClass_getBackground,
    IControlBaseClass_setMesh,
    IControlBaseClass_getMesh,
    IControlBaseClass_getAlpha,
    IControlBaseClass_setAlpha,
    IControlBaseClass_positionBelow,
    IControlBaseClass_positionAbove,
    IControlBaseClass_getData,
    IControlBaseClass_setData,
    IControlBaseClass_getAcceleratorKey,
    IControlBaseClass_setAcceleratorKey,
    IControlBaseClass_getFocusIndex,
    IControlBaseClass_setFocusIndex,
    IControlBaseClass_applyEffect,
    IControlBaseClass_applyStyle,
    IControlBaseClass_setStyle,
    IControlBaseClass_getStyle,
    IControlBaseClass_registerEventHandler,
    IControlBaseClass_deregisterEventHandler,
    IControlBaseClass_getRenderBounds,
    IControlBaseClass_loadUiModel,
    IControlBaseClass_addConstraint,
    IControlBaseClass_addPercentageConstraint,
    IControlBaseClass_removeConstraints,
    IControlBaseClass_enableConstraints,
    IControlBaseClass_disableConstraints,
    IControlBaseClass_queryConstraints,
    IControlBaseClass_getImageSnapshot,
    IControlBaseClass_updateBackground,
    IControlBaseClass_updateBorder,
    IControlBaseClass_hitTest,
};

namespace {

// The same text for every control: the object keeps no name, since setName discards what it is
// given.
const char NameText[] = "Not available outwith KELDA_DEBUG builds";

} // namespace

/* ---- construction -------------------------------------------------------------------------- */

int IControlBaseClass_initialiseData(IControlBaseClass *object, IControlBase_Data *data) {
  if (object == nullptr || data == nullptr) return 0;
  object->base.destructor = IControlBaseClass_destructor;
  data->animationFacet = nullptr;
  data->implementation = nullptr;
  data->initialise = nullptr;
  data->styleName = nullptr;
  data->uiModelType = 0;
  data->userData = 0;
  data->uiControlContext = UIControlContext_getContext(object->base.context);
  return 1;
}

IControlBaseClass *IControlBaseClass_construct(Kelda_Context *ctx, const IControlBase_ClassInfo *info) {
  // The table must hold at least slotCount pointers, because the fill function writes that many
  // slots. With 65 slots and 8-byte pointers, tableSize must be 520 or more.
  if (ctx == nullptr || info == nullptr || info->objectSize < sizeof(IControlBaseClass) ||
      info->tableSize < (size_t)info->slotCount * sizeof(void *))
    return nullptr;
  // Allocation, the shared table (registered and written), the engine
  // context and the mutex; the destructor word stays empty until the data
  // block is set so that a failure there frees only the block.
  IControlBaseClass *object = (IControlBaseClass *)IUnknownBaseClass_new(
      ctx, info->objectSize, info->id, info->slotCount, info->fill, nullptr);
  if (object == nullptr) return nullptr;
  IControlBaseClass_initialiseData(object, &object->data);
  object->data.uiModelType = info->uiModelType;
  object->data.eventHandlers = nullptr;
  // Replaces the base destructor set by initialiseData, which leaves the implementation alive. A
  // class that names no destructor gets destroyAll, which destroys it as well.
  object->base.destructor = info->destructor != nullptr ? info->destructor : IControlBaseClass_destroyAll;
  object->data.initialise = info->initialise;
  UIControl_Control *impl = nullptr;
  // A class without a create function takes the same failure path as one whose create function
  // returns a code.
  int err = info->createImplementation != nullptr
                ? info->createImplementation(object->data.uiControlContext, &impl)
                : Error_BadArgument;
  if (err != 0 || impl == nullptr) {
    // The caller only sees null, so the out-of-memory code ends here and is marked as ignorable.
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    if (err == 0 && impl != nullptr) UIControl_Object_destroy(&impl->object);
    // The implementation word is still null at this point, so the shared destructors skip the
    // event target and the implementation and only clear up the data block.
    IUnknownBaseClass_release(&object->base);
    return nullptr;
  }
  object->data.implementation = impl;
  return object;
}

IErrorClass *IControlBaseClass_initialise(IControlBaseClass *object, UIControlContext *uiControlContext,
                                          UiModel *model) {
  if (object == nullptr || object->data.implementation == nullptr || uiControlContext == nullptr ||
      object->data.runTimeContext == nullptr)
    return IError_createError(object != nullptr ? object->base.context : nullptr, Error_BadArgument);
  // The implementation comes first: if it fails, its code goes back as an error object and neither
  // border nor background is made.
  int err = UIControl_Control_init(object->data.implementation, uiControlContext);
  if (err != 0) return IError_createError(object->base.context, err);
  // A null value selects the model's defaults for the control's type. Both calls return nothing,
  // so trouble in them does not turn into an error here.
  initialiseBorderParams(object, model, nullptr);
  initialiseBackgroundParams(object, model, nullptr);
  return nullptr;
}

/* ---- destruction --------------------------------------------------------------------------- */

void IControlBaseClass_destructor(IUnknownBaseClass *base) {
  IControlBaseClass *object = (IControlBaseClass *)base;
  if (object == nullptr) return;
  if (object->data.animationFacet != nullptr) {
    IAnimationElementClass *facet = object->data.animationFacet;
    // Cleared before the release so that the object no longer refers to the facet while it is
    // being dropped.
    object->data.animationFacet = nullptr;
    // The facet's own slots act on this object's count: drop the facet's
    // record through the generic release.
    IUnknownBaseClass_release(&facet->base);
  }
  if (object->data.implementation != nullptr) {
    UIControl_EventTarget target = {object, 1, 0x7FFFFF, 0, nullptr};
    // A destructor cannot report a failure: out of memory is marked as ignorable and other codes
    // are dropped.
    if (UIControl_Control_setEventTarget(object->data.implementation, &target, 0) == Error_OutOfMemory)
      Error_setIgnoreErrOom();
  }
  Pal_Mem_free(object->data.styleName);
  object->data.styleName = nullptr;
  if (object->data.eventHandlers != nullptr) removeEventHandlers(object);
}

void IControlBaseClass_destroyAll(IUnknownBaseClass *base) {
  IControlBaseClass *object = (IControlBaseClass *)base;
  if (object == nullptr) return;
  // Must come before the implementation is destroyed, since the base part still calls
  // UIControl_Control_setEventTarget on it.
  IControlBaseClass_destructor(base);
  if (object->data.implementation != nullptr) {
    UIControl_Object_destroy(&object->data.implementation->object);
    object->data.implementation = nullptr;
  }
}

/* ---- queries ------------------------------------------------------------------------------- */

IUnknownBaseClass *IControlBaseClass_queryInterface(IUnknownBaseClass *object, InterfaceID id) {
  // The animation facet is not offered here; a class that wants it answered routes its queries
  // through queryClass.
  if (object == nullptr || (id != InterfaceID_Any && id != IControlBaseClass_ID)) return nullptr;
  object->methodTable->addRef(object);
  return object;
}

// The facet is made once and kept in the data block, so later queries return the same one. The
// reference is added to the control, not the facet, because the facet's own addRef and release act
// on the control's count. If creation fails, no reference is added and the next query tries again.
IUnknownBaseClass *IControlBaseClass_queryAnimationFacet(IControlBaseClass *object) {
  if (object == nullptr) return nullptr;
  if (object->data.animationFacet == nullptr) {
    object->data.animationFacet = IAnimationElementClass_create(
        object->base.context, &object->base, (IAnimationElement_ControlData *)&object->data);
    if (object->data.animationFacet == nullptr) return nullptr;
  }
  object->base.methodTable->addRef(&object->base);
  return &object->data.animationFacet->base;
}
// The facet is given the data block cast to its own control data type, so both must keep the
// implementation at the same offset.
static_assert(offsetof(IControlBase_Data, implementation) == offsetof(IAnimationElement_ControlData, control));

IUnknownBaseClass *IControlBaseClass_queryClass(IUnknownBaseClass *object, InterfaceID id,
                                                const InterfaceID *ids, int count) {
  if (object == nullptr) return nullptr;
  // Tested before the class's list, so the facet id always leads to the facet even if ids contains
  // it.
  if (id == IAnimationElementClass_ID) return IControlBaseClass_queryAnimationFacet((IControlBaseClass *)object);
  bool answered = id == InterfaceID_Any || id == IControlBaseClass_ID;
  // Stops at the first match. With ids holding only 0x1060008 and count 1, a query for 0x1060008
  // matches at i = 0; with count 0 only the two general ids are answered.
  for (int i = 0; !answered && i < count; i++) answered = ids[i] == id;
  if (!answered) return nullptr;
  object->methodTable->addRef(object);
  return object;
}

/* ---- identity ------------------------------------------------------------------------------ */

UIControl_Control *GetControlImpl(IControlBaseClass *object) {
  return object != nullptr ? object->data.implementation : nullptr;
}

// Gives the id of the object's own class from its header, not the common 0x1060000.
InterfaceID IControlBaseClass_getInterfaceID(IControlBaseClass *object) {
  return GetControlImpl(object) != nullptr ? object->base.interfaceId : 0;
}

int32_t IControlBaseClass_getID(IControlBaseClass *object) {
  return GetControlImpl(object) != nullptr ? object->data.controlId : 0;
}

// No reference is added for the caller, and the answer does not depend on an implementation.
IUnknownBaseClass *IControlBaseClass_getParent(IControlBaseClass *object) {
  return object != nullptr ? object->data.parent : nullptr;
}

// The word is not counted, so whoever sets it must replace or clear it before the parent goes
// away.
void IControlBaseClass_setParent(IControlBaseClass *object, IUnknownBaseClass *parent) {
  if (object != nullptr) object->data.parent = parent;
}

// Reports success without looking at either argument.
IErrorClass *IControlBaseClass_setName(IControlBaseClass *, const char *) { return nullptr; }

char *IControlBaseClass_getName(IControlBaseClass *) { return Ustring_strdup(NameText); }

void IControlBaseClass_setControlId(IControlBaseClass *object, int32_t id) {
  if (object != nullptr) object->data.controlId = id;
}

// Without an implementation nothing is stored, and the null result tells the caller so.
UIControl_Control *IControlBase_setRunTimeContext(IControlBaseClass *object, CtrlRunTimeContext *context) {
  UIControl_Control *impl = GetControlImpl(object);
  if (impl != nullptr) object->data.runTimeContext = context;
  return impl;
}

intptr_t IControlBaseClass_getData(IControlBaseClass *object) {
  return object != nullptr ? object->data.userData : 0;
}

// Needs no implementation. The value is kept as a plain word, and the destructors here never free
// what it may point to.
IErrorClass *IControlBaseClass_setData(IControlBaseClass *object, intptr_t data) {
  if (object == nullptr) return IError_createError(nullptr, Error_BadArgument);
  object->data.userData = data;
  return nullptr;
}
