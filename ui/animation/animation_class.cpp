// The common record and operations of animation objects, reading settings
// from UI-model definitions, and the animation engine component.
#include "ui/animation/animation_class.h"

#include "libraries/platform/alien_services.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/strings/text/ustring.h"
#include "ui/animation/animation_effects.h"
#include "ui/animation/animation_event.h"
#include "ui/animation/conductor.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/ierror.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_manager.h"

namespace {

// The cast is unchecked: the object must really have an animation's method table.
IAnimation_Methods *methodsOf(IUnknownBaseClass *a) { return (IAnimation_Methods *)a->methodTable; }

// Accepts null so that the calls below can report a missing object; the error then carries no
// context.
IErrorClass *badArgument(IUnknownBaseClass *a) {
  return IError_createError(a != nullptr ? a->context : nullptr, Error_BadArgument);
}

} // namespace

/* ---- calls through the slots ---------------------------------------------------------------- */

char *IAnimation_getName(IUnknownBaseClass *a) {
  // The calls in this group go through the object's own table, so a kind of animation can put its
  // own function in place of the common IAnimationClass one. Here a null object and an empty slot
  // both give null.
  return a != nullptr && methodsOf(a)->getName != nullptr ? methodsOf(a)->getName((IAnimationClass *)a)
                                                          : nullptr;
}
IErrorClass *IAnimation_setDuration(IUnknownBaseClass *a, uint32_t ms) {
  // A null object is an error, but an empty slot returns null, which means success: a kind without
  // a duration ignores the request. The other calls here that return an error follow the same
  // rule.
  if (a == nullptr) return badArgument(a);
  return methodsOf(a)->setDuration != nullptr ? methodsOf(a)->setDuration((IAnimationClass *)a, ms)
                                              : nullptr;
}
// There is no way to report an error here, so 0 stands for a null object, an empty slot or a real
// duration of 0.
uint32_t IAnimation_getDuration(IUnknownBaseClass *a) {
  return a != nullptr && methodsOf(a)->getDuration != nullptr
             ? methodsOf(a)->getDuration((IAnimationClass *)a)
             : 0;
}
IErrorClass *IAnimation_setMinFrameInterval(IUnknownBaseClass *a, int32_t ms) {
  if (a == nullptr) return badArgument(a);
  return methodsOf(a)->setMinFrameInterval != nullptr
             ? methodsOf(a)->setMinFrameInterval((IAnimationClass *)a, ms)
             : nullptr;
}
int32_t IAnimation_getMinFrameInterval(IUnknownBaseClass *a) {
  return a != nullptr && methodsOf(a)->getMinFrameInterval != nullptr
             ? methodsOf(a)->getMinFrameInterval((IAnimationClass *)a)
             : 0;
}
IErrorClass *IAnimation_addElement(IUnknownBaseClass *a, IUnknownBaseClass *element) {
  if (a == nullptr) return badArgument(a);
  return methodsOf(a)->addElement != nullptr ? methodsOf(a)->addElement((IAnimationClass *)a, element)
                                             : nullptr;
}
IErrorClass *IAnimation_start(IUnknownBaseClass *a) {
  if (a == nullptr) return badArgument(a);
  return methodsOf(a)->start != nullptr ? methodsOf(a)->start((IAnimationClass *)a) : nullptr;
}
IErrorClass *IAnimation_stop(IUnknownBaseClass *a) {
  if (a == nullptr) return badArgument(a);
  return methodsOf(a)->stop != nullptr ? methodsOf(a)->stop((IAnimationClass *)a) : nullptr;
}
IErrorClass *IAnimation_registerForEvents(IUnknownBaseClass *a, IUnknownBaseClass *sink, int on) {
  if (a == nullptr) return badArgument(a);
  return methodsOf(a)->registerForEvents != nullptr
             ? methodsOf(a)->registerForEvents((IAnimationClass *)a, sink, on)
             : nullptr;
}

/* ---- the common operations -------------------------------------------------------------------- */

char *IAnimationClass_getName(IAnimationClass *a) {
  if (a == nullptr || a->name == nullptr) return nullptr;
  // The caller gets a copy of its own to free; the record keeps its name.
  return Ustring_strdup(a->name);
}

IErrorClass *IAnimationClass_setDuration(IAnimationClass *a, uint32_t ms) {
  if (a == nullptr) return IError_createError(nullptr, Error_BadArgument);
  // The caller must already hold the component lock; this does not take it.
  Comp_mutexHeldAssert(a->base.context, 1);
  a->duration = ms;
  return nullptr;
}

uint32_t IAnimationClass_getDuration(IAnimationClass *a) { return a != nullptr ? a->duration : 0; }

IErrorClass *IAnimationClass_setMinFrameInterval(IAnimationClass *a, int32_t ms) {
  if (a == nullptr) return IError_createError(nullptr, Error_BadArgument);
  a->minFrameInterval = ms;
  return nullptr;
}

int32_t IAnimationClass_getMinFrameInterval(IAnimationClass *a) {
  return a != nullptr ? a->minFrameInterval : 0;
}

IErrorClass *IAnimationClass_addElement(IAnimationClass *a, IUnknownBaseClass *element) {
  // An animation takes one element, once: a second call is refused while the first element is
  // held.
  if (a == nullptr || element == nullptr || a->element != nullptr)
    return badArgument(a != nullptr ? &a->base : nullptr);
  Comp_mutexHeldAssert(a->base.context, 1);
  // The query returns a new reference, which either ends up in a->element or is released on the
  // failure path below.
  IUnknownBaseClass *facet = IUnknown_queryInterface(element, IAnimationElementClass_ID);
  if (facet == nullptr) return badArgument(&a->base);
  // An animatee that is already set is kept, and the element is then not asked for one.
  if (a->animatee == nullptr) {
    a->animatee = IAnimationElement_createAnimatee(facet, a->name);
    if (a->animatee == nullptr) {
      // a->element is still null at this point, so another element can be tried after this
      // failure.
      IUnknown_release(facet);
      return IError_createError(a->base.context, Error_NotFound);
    }
  }
  a->element = facet;
  return nullptr;
}

IErrorClass *IAnimationClass_registerForEvents(IAnimationClass *a, IUnknownBaseClass *sink, int on) {
  if (a == nullptr || sink == nullptr) return badArgument(a != nullptr ? &a->base : nullptr);
  if (on) {
    // Registering the same sink again succeeds without a second reference, so one deregistration
    // is enough to undo it.
    if (a->eventSink == sink) return nullptr;
    // The new sink is claimed and stored before the old one is released, so the record never
    // points at a sink it holds no reference to, even if the release runs other code.
    IUnknown_addRef(sink);
    IUnknownBaseClass *old = a->eventSink;
    a->eventSink = sink;
    IUnknown_release(old);
    return nullptr;
  }
  // Only the sink now registered can be removed; one that has since been replaced gets an error.
  if (a->eventSink != sink) return badArgument(&a->base);
  // Cleared before the release, which may destroy the sink.
  a->eventSink = nullptr;
  IUnknown_release(sink);
  return nullptr;
}

IErrorClass *IAnimationClass_initProperties(IAnimationClass *a) {
  if (a == nullptr) return IError_createError(nullptr, Error_BadArgument);
  // Sets the duration to the value it already has, but through the slot, so that a kind with its
  // own setDuration gets to act on the default or on a value read straight into the field by the
  // model handler.
  return IAnimation_setDuration(&a->base, a->duration);
}

// Takes one property of a definition at a time. The result is 0 even for a property it does not
// know, which is just logged, so an unfamiliar entry is not reported as a failure. A null value
// leaves the duration as it was.
int IAnimationClass_handleModelProperty(UiModel *, int32_t property, const UiModel_Value *value,
                                        void *animation) {
  IAnimationClass *a = (IAnimationClass *)animation;
  if (property == AnimationModel_Duration) {
    if (value != nullptr) a->duration = (uint32_t)value->number;
    return 0;
  }
  char line[80];
  usnprintfchar(line, sizeof line, "WARNING: IAnimationClass, Unhandled model property: %d!\n",
                (int)property);
  AlienDebug_output(line);
  return 0;
}

// Handles the two properties of profiled animations and leaves the rest to the common handler,
// which stores the duration or logs the property. The same pointer is read there as an
// IAnimationClass, so IProfiledAnimation has to begin with one.
int IProfiledAnimationClass_handleModelProperty(UiModel *model, int32_t property,
                                                const UiModel_Value *value, void *animation) {
  IProfiledAnimation *a = (IProfiledAnimation *)animation;
  if (property == AnimationModel_Profile) {
    // The model numbers the profiles differently from the form field: 0 becomes 1, 1 becomes 2 and
    // 2 becomes 0. Other numbers keep the present form, and the range test also protects the array
    // index.
    static const int32_t Forms[3] = {1, 2, 0};
    if (value != nullptr && value->number >= 0 && value->number <= 2) a->form = Forms[value->number];
    return 0;
  }
  if (property == AnimationModel_Transition) {
    // Transitions 0 to 12 become curve numbers in steps of four, so 3 gives 12 and 12 gives 48.
    // Anything outside that range keeps the present curve.
    if (value != nullptr && value->number >= 0 && value->number <= 12) a->curve = 4 * value->number;
    return 0;
  }
  return IAnimationClass_handleModelProperty(model, property, value, animation);
}

// Returns 1 when the record was set up and 0 for null. The name starts out null, which the getName
// functions accept.
int IAnimationClass_constructor(IAnimationClass *a) {
  if (a == nullptr) return 0;
  a->name = nullptr;
  // Milliseconds; holds until a definition or setDuration gives another value.
  a->duration = 200;
  a->minFrameInterval = IAnimationClass_DefaultFrameInterval;
  a->element = nullptr;
  a->animatee = nullptr;
  a->eventSink = nullptr;
  return 1;
}

void IAnimationClass_destructor(IAnimationClass *a) {
  if (a == nullptr) return;
  Pal_Mem_free(a->name);
  // The pointers are cleared once given up, so nothing that runs later in the teardown can reach
  // them.
  a->name = nullptr;
  IUnknown_release(a->eventSink);
  a->eventSink = nullptr;
}

IUnknownBaseClass *IAnimationClass_queryInterface(IUnknownBaseClass *a, InterfaceID id) {
  if (a == nullptr) return nullptr;
  // Answers to the general id, to the common animation id and to the id of the object's own kind.
  // The caller owns the reference added below and must release it.
  if (id != InterfaceID_Any && id != (InterfaceID)IAnimationClass_ID && id != a->interfaceId)
    return nullptr;
  IUnknownBaseClass_addRef(a);
  return a;
}

void IAnimationClass_report(IAnimationClass *a, int event) {
  // The sink may be unregistered by its owner from inside the call.
  IUnknownBaseClass *sink = a->eventSink;
  if (sink == nullptr) return;
  IUnknown_addRef(sink);
  IAnimationEvent_onAnimationStep(sink, event);
  IUnknown_release(sink);
}

/* ---- the engine component ------------------------------------------------------------------ */

namespace {

// Must agree with IAnimationEngine_Methods: fillEngine sets ten slots of the engine's own, and the
// rest belong to the unknown part. A new method needs a larger count here and a line in
// fillEngine.
const int EngineSlots = 13;

IUnknownBaseClass *queryEngine(IUnknownBaseClass *e, InterfaceID id) {
  if (e == nullptr) return nullptr;
  // The engine also answers to the component id, besides its own and the general one.
  if (id != InterfaceID_Any && id != (InterfaceID)IAnimationEngineClass_ID && id != IComponent_ID)
    return nullptr;
  IUnknownBaseClass_addRef(e);
  return e;
}

void fillEngine(void *table) {
  IAnimationEngine_Methods *t = (IAnimationEngine_Methods *)table;
  // The base functions go in first, so that the engine's own queryInterface, set next, is the one
  // that stays.
  IUnknownBaseClass_fillMethods(&t->unknown);
  t->unknown.queryInterface = queryEngine;
  t->getName = IAnimationEngineClass_getName;
  t->getID = IAnimationEngineClass_getID;
  t->initialise = IAnimationEngineClass_initialise;
  t->save = IAnimationEngineClass_save;
  t->restore = IAnimationEngineClass_restore;
  t->createAnimation = IAnimationEngineClass_createAnimation;
  t->composeSequential = IAnimationEngineClass_composeSequential;
  t->composeParallel = IAnimationEngineClass_composeParallel;
  t->createRepeat = IAnimationEngineClass_createRepeat;
  t->createDelay = IAnimationEngineClass_createDelay;
}

// Turns the result of a constructor into the error convention of the calls below. Any null counts
// as memory exhausted, including the one createAnimation passes for an id that matches no case.
// The callers have cleared *out already, so it stays null on error; on success the new object's
// reference goes to the caller.
IErrorClass *handOut(IAnimationEngineClass *engine, IAnimationClass *made, IUnknownBaseClass **out) {
  if (made == nullptr) return IError_createNoMemError(engine->base.context);
  *out = &made->base;
  return nullptr;
}

} // namespace

IAnimationEngineClass *IAnimationEngineClass_new(Kelda_Context *ctx) {
  IAnimationEngineClass *e = (IAnimationEngineClass *)IUnknownBaseClass_new(
      ctx, sizeof(IAnimationEngineClass), IAnimationEngineClass_ID, EngineSlots, fillEngine,
      IAnimationEngineClass_destructor);
  if (e == nullptr) return nullptr;
  e->name = Ustring_strdup("Animation Engine");
  if (e->name == nullptr) {
    // Gives up the only reference, so an engine without a name is never handed out.
    IUnknownBaseClass_release(&e->base);
    return nullptr;
  }
  return e;
}

int AnimationEngine_create(Kelda_Context *ctx, IAnimationEngineClass **out) {
  // Checked first, because the next statement writes through out.
  if (out == nullptr) return Error_BadArgument;
  *out = nullptr;
  IAnimationEngineClass *e = IAnimationEngineClass_new(ctx);
  if (e == nullptr) return Error_OutOfMemory;
  *out = e;
  return 0;
}

IErrorClass *IAnimationEngineClass_initialise(IUnknownBaseClass *engine, IComponentMgrClass *manager) {
  IAnimationEngineClass *e = (IAnimationEngineClass *)engine;
  // Started before anything is stored: if it fails, the engine still has no new manager.
  int err = Conductor_initialise(e->base.context);
  if (err != 0) return IError_createError(e->base.context, err);
  // The transitions are an optional part: without them a control shows no
  // transition, and the engine still starts.
  if (UnidispAnimation_initialise(e->base.context) != 0) Pal_Debug_puts("** Flux_initialise failed\n");
  // The new manager is claimed before the old one is released, so initialising again with the same
  // manager cannot drop its last reference in between.
  if (manager != nullptr) IUnknown_addRef(manager);
  IUnknown_release(e->componentManager);
  e->componentManager = manager;
  return nullptr;
}

InterfaceID IAnimationEngineClass_getID(IUnknownBaseClass *) { return IAnimationEngineClass_ID; }

char *IAnimationEngineClass_getName(IUnknownBaseClass *engine) {
  IAnimationEngineClass *e = (IAnimationEngineClass *)engine;
  return e != nullptr && e->name != nullptr ? Ustring_strdup(e->name) : nullptr;
}

// Save and restore do nothing, and their null result means success.
IErrorClass *IAnimationEngineClass_save(IUnknownBaseClass *) { return nullptr; }
IErrorClass *IAnimationEngineClass_restore(IUnknownBaseClass *) { return nullptr; }

IErrorClass *IAnimationEngineClass_createAnimation(IAnimationEngineClass *engine, InterfaceID type,
                                                   const char *definition, IUnknownBaseClass **out) {
  if (out == nullptr) return IError_createError(engine->base.context, Error_BadArgument);
  *out = nullptr;
  Kelda_Context *ctx = engine->base.context;
  Comp_mutexHeldAssert(ctx, 1);
  // The model is reached through the manager that initialise stored, so initialise has to come
  // before the first createAnimation.
  UiModel *model = UiModelMan_getSystemModel(ComponentManager_getUiModel(engine->componentManager));
  IAnimationClass *a = nullptr;
  switch (type) {
  case IFadeAnimationClass_ID: a = IFadeAnimationClass_new(ctx); break;
  case IMoveAnimationClass_ID: a = IMoveAnimationClass_new(ctx); break;
  case IPropertyAnimationClass_ID: a = IPropertyAnimationClass_new(ctx); break;
  case IZoomAnimationClass_ID: a = IZoomAnimationClass_new(ctx); break;
  // The morph animation gets the model and the definition while it is being made, whereas the
  // kinds above it are made with defaults first.
  case IMorphAnimationClass_ID: a = IMorphAnimationClass_create(ctx, model, definition); break;
  case IWarpAnimationClass_ID: a = IWarpAnimationClass_create(ctx); break;
  default: break; // the composites have their own calls
  }
  // Applies the definition to the kinds made with defaults. Morph has already received it, and
  // warp takes none.
  if (a != nullptr && type != IMorphAnimationClass_ID && type != IWarpAnimationClass_ID)
    IAnimationClass_readDefinition(a, model, definition);
  return handOut(engine, a, out);
}

IErrorClass *IAnimationEngineClass_composeSequential(IAnimationEngineClass *engine,
                                                     IUnknownBaseClass *first,
                                                     IUnknownBaseClass *second,
                                                     IUnknownBaseClass **out) {
  if (out == nullptr) return IError_createError(engine->base.context, Error_BadArgument);
  *out = nullptr;
  // The result is an animation object like its two parts, so compositions nest: A with B gives one
  // animation, which can be passed as first together with C.
  return handOut(engine, ISeqAnimationClass_create(engine->base.context, first, second), out);
}

IErrorClass *IAnimationEngineClass_composeParallel(IAnimationEngineClass *engine,
                                                   IUnknownBaseClass *first,
                                                   IUnknownBaseClass *second,
                                                   IUnknownBaseClass **out) {
  if (out == nullptr) return IError_createError(engine->base.context, Error_BadArgument);
  *out = nullptr;
  return handOut(engine, IParAnimationClass_create(engine->base.context, first, second), out);
}

IErrorClass *IAnimationEngineClass_createRepeat(IAnimationEngineClass *engine,
                                                IUnknownBaseClass *animation, uint32_t count,
                                                IUnknownBaseClass **out) {
  if (out == nullptr) return IError_createError(engine->base.context, Error_BadArgument);
  *out = nullptr;
  // The count is passed on as given, with no range check here; what 0 means is up to the repeat
  // animation.
  return handOut(engine, IRepeatAnimationClass_create(engine->base.context, animation, count), out);
}

IErrorClass *IAnimationEngineClass_createDelay(IAnimationEngineClass *engine, uint32_t ms,
                                               IUnknownBaseClass **out) {
  if (out == nullptr) return IError_createError(engine->base.context, Error_BadArgument);
  *out = nullptr;
  return handOut(engine, IDelayAnimationClass_create(engine->base.context, ms), out);
}

void IAnimationEngineClass_destructor(IUnknownBaseClass *engine) {
  IAnimationEngineClass *e = (IAnimationEngineClass *)engine;
  // The manager is stored only after the Conductor has started, so a non-null one shows that there
  // is something to shut down.
  if (e->componentManager != nullptr) {
    // Shut down in the reverse of the order in initialise, so the Conductor is still there while
    // the transitions end.
    UnidispAnimation_finalise(e->base.context);
    Conductor_finalise(e->base.context);
  }
  Pal_Mem_free(e->name);
  e->name = nullptr;
  // Released last, after the shutdown calls that its presence stands for.
  IUnknown_release(e->componentManager);
  e->componentManager = nullptr;
}

// The facet must come from a query for IAnimationElementClass_ID, since its table is cast
// unchecked. An element with an empty slot gives null, which IAnimationClass_addElement reports as
// Error_NotFound.
Animatee *IAnimationElement_createAnimatee(IUnknownBaseClass *facet, const char *animationName) {
  if (facet == nullptr) return nullptr;
  IAnimationElement_Methods *m = (IAnimationElement_Methods *)facet->methodTable;
  return m->createAnimatee != nullptr ? m->createAnimatee(facet, animationName) : nullptr;
}
