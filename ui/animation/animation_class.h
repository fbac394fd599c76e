// Animation objects as applications reach them: interface objects of the
// component framework made by the animation engine component.
//
// Every animation is an IAnimationClass: a common record and twelve common
// slots (name, duration, minimum frame interval, the element it drives,
// start, stop, event registration), followed by the slots of its kind.
// Simple kinds (move, zoom, fade, property) drive the animatee of one
// element through an interpolating animator; composites (sequence,
// parallel, repeat) combine other animations and hear of their ends
// through event sinks of their own; a delay runs nothing for a time.
//
// Events reach the registered IAnimationEventClass sink: 2 finished, 3
// stopped, other numbers are steps that composites pass on. A running
// animation holds a reference on itself, so it survives its owner's release
// until it ends. Every call expects the component lock held.
#pragma once

#include <stdint.h>

#include "libraries/display/animatee.h"
#include "ui/component/iunknown.h"

struct IErrorClass;
struct IComponentMgrClass;
struct UiModel;
struct UiModel_Value;

enum {
  IAnimationClass_ID = 0x20000, // the interface common to every kind
  IDelayAnimationClass_ID = 0x100000D,
  IFadeAnimationClass_ID = 0x100000F,
  IMorphAnimationClass_ID = 0x1000010,
  IMoveAnimationClass_ID = 0x1000011,
  IParAnimationClass_ID = 0x1000012,
  IPropertyAnimationClass_ID = 0x1000014,
  IRepeatAnimationClass_ID = 0x1000015,
  ISeqAnimationClass_ID = 0x1000016,
  IZoomAnimationClass_ID = 0x1000017,
  IWarpAnimationClass_ID = 0x1000018
};

// UI-model type and property numbers the kinds read.
enum {
  AnimationModel_TypeFade = 10,
  AnimationModel_TypeMorph = 19,
  AnimationModel_TypeMove = 20,
  AnimationModel_TypeProperty = 40,
  AnimationModel_TypeZoom = 51,
  AnimationModel_Alpha = 3,
  AnimationModel_AnchorType = 4,
  AnimationModel_Duration = 27,
  AnimationModel_Position = 64,
  AnimationModel_Profile = 65,
  AnimationModel_Transition = 94
};

enum { IAnimationClass_DefaultFrameInterval = 0x7FFFFFFE };

// The animation element facet of a control (ui/controls/base/animation_element.h
// makes it): what an animation asks the element it is given for, and
// through which it gets the element's animatee.
enum { IAnimationElementClass_ID = 0x100000E };

// Slots 0 to 3; an animation calls slot 3 with its own name.
struct IAnimationElement_Methods {
  IUnknown_Methods unknown;
  Animatee *(*createAnimatee)(IUnknownBaseClass *facet, const char *animationName);
};

// Calls slot 3 of any facet; null for a null facet.
Animatee *IAnimationElement_createAnimatee(IUnknownBaseClass *facet, const char *animationName);

typedef struct IAnimationClass IAnimationClass;

struct IAnimationClass {
  IUnknownBaseClass base;
  char *name;                   // owned
  uint32_t duration;            // ms
  int32_t minFrameInterval;     // ms; the default runs at every frame
  IUnknownBaseClass *element;   // the element's animation facet (one reference on the element)
  Animatee *animatee;           // borrowed: the element keeps it alive
  IUnknownBaseClass *eventSink; // one reference, or null
  int32_t ranNothing;           // the last start succeeded without running anything
};

// The twelve common slots.
struct IAnimation_Methods {
  IUnknown_Methods unknown;
  char *(*getName)(IAnimationClass *a);
  struct IErrorClass *(*setDuration)(IAnimationClass *a, uint32_t ms);
  uint32_t (*getDuration)(IAnimationClass *a);
  struct IErrorClass *(*setMinFrameInterval)(IAnimationClass *a, int32_t ms);
  int32_t (*getMinFrameInterval)(IAnimationClass *a);
  struct IErrorClass *(*addElement)(IAnimationClass *a, IUnknownBaseClass *element);
  struct IErrorClass *(*start)(IAnimationClass *a);
  struct IErrorClass *(*stop)(IAnimationClass *a);
  struct IErrorClass *(*registerForEvents)(IAnimationClass *a, IUnknownBaseClass *sink, int on);
};

// Calls through the common slots; a null animation gives error 8 (or 0 /
// null for the getters). An empty slot gives null.
char *IAnimation_getName(IUnknownBaseClass *a);
struct IErrorClass *IAnimation_setDuration(IUnknownBaseClass *a, uint32_t ms);
uint32_t IAnimation_getDuration(IUnknownBaseClass *a);
struct IErrorClass *IAnimation_setMinFrameInterval(IUnknownBaseClass *a, int32_t ms);
int32_t IAnimation_getMinFrameInterval(IUnknownBaseClass *a);
struct IErrorClass *IAnimation_addElement(IUnknownBaseClass *a, IUnknownBaseClass *element);
struct IErrorClass *IAnimation_start(IUnknownBaseClass *a);
struct IErrorClass *IAnimation_stop(IUnknownBaseClass *a);
struct IErrorClass *IAnimation_registerForEvents(IUnknownBaseClass *a, IUnknownBaseClass *sink,
                                                 int on);

/* ---- the common record and operations ----------------------------------------------------- */

// A new copy of the name (the caller frees it); null for none.
char *IAnimationClass_getName(IAnimationClass *a);
struct IErrorClass *IAnimationClass_setDuration(IAnimationClass *a, uint32_t ms);
uint32_t IAnimationClass_getDuration(IAnimationClass *a);
struct IErrorClass *IAnimationClass_setMinFrameInterval(IAnimationClass *a, int32_t ms);
int32_t IAnimationClass_getMinFrameInterval(IAnimationClass *a);
// Error 8 for a missing animation or element, an element already set, or
// one without an animation facet (0x100000E); error 19 when the facet gives
// no animatee (the facet is released). On success the element is kept.
struct IErrorClass *IAnimationClass_addElement(IAnimationClass *a, IUnknownBaseClass *element);
// On: keeps sink (one reference), releasing a different one held before.
// Off: releases sink when it is the one held, else error 8. Error 8 for a
// missing sink.
struct IErrorClass *IAnimationClass_registerForEvents(IAnimationClass *a, IUnknownBaseClass *sink,
                                                      int on);
// Calls the animation's own setDuration with its duration. Error 8 for null.
struct IErrorClass *IAnimationClass_initProperties(IAnimationClass *a);
// UI-model callback (data: the animation): "duration" sets the duration;
// anything else is reported on the debug output. 0.
int IAnimationClass_handleModelProperty(struct UiModel *model, int32_t property,
                                        const struct UiModel_Value *value, void *animation);
// Defaults of the common record: no name, 200 ms, every frame, no element,
// animatee or sink. 1 (0 for null).
int IAnimationClass_constructor(IAnimationClass *a);
// Frees the name and releases the sink.
void IAnimationClass_destructor(IAnimationClass *a);
// Answers 0, 0x20000 and the object's own id with a reference.
IUnknownBaseClass *IAnimationClass_queryInterface(IUnknownBaseClass *a, InterfaceID id);
// Passes event to the registered sink, if any.
void IAnimationClass_report(IAnimationClass *a, int event);

// "profile" sets the direction form (0 -> 1, 1 -> 2, 2 -> 0), "transition"
// the curve (n from 0 to 12 -> 4n); others go to the common handler. The
// animation's record must follow IAnimationClass with form and curve words
// (IProfiledAnimation). 0.
typedef struct IProfiledAnimation {
  IAnimationClass common;
  int32_t form;
  int32_t curve;
} IProfiledAnimation;
int IProfiledAnimationClass_handleModelProperty(struct UiModel *model, int32_t property,
                                                const struct UiModel_Value *value,
                                                void *animation);

/* ---- simple kinds -------------------------------------------------------------------------- */

// New animations with their defaults (null when memory fails).
IAnimationClass *IMoveAnimationClass_new(Kelda_Context *ctx);
IAnimationClass *IZoomAnimationClass_new(Kelda_Context *ctx);
IAnimationClass *IFadeAnimationClass_new(Kelda_Context *ctx);
IAnimationClass *IPropertyAnimationClass_new(Kelda_Context *ctx);

// Kind slots after the common twelve. Profiled kinds: setType (form,
// curve) and getType (either out may be null) in slots 12 and 13.
struct IProfiledAnimation_Methods {
  IAnimation_Methods common;
  struct IErrorClass *(*setType)(IAnimationClass *a, int32_t form, int32_t curve);
  struct IErrorClass *(*getType)(IAnimationClass *a, int32_t *form, int32_t *curve);
};
struct IMoveAnimation_Methods {
  IProfiledAnimation_Methods profiled;
  struct IErrorClass *(*addPosition)(IAnimationClass *a, int32_t x, int32_t y);
  struct IErrorClass *(*getPosition)(IAnimationClass *a, int32_t index, int32_t *x, int32_t *y);
};
struct IZoomAnimation_Methods {
  IProfiledAnimation_Methods profiled;
  struct IErrorClass *(*setPercent)(IAnimationClass *a, int32_t percent);
  struct IErrorClass *(*getPercent)(IAnimationClass *a, int32_t *percent);
  struct IErrorClass *(*setAnchor)(IAnimationClass *a, int32_t anchor);
  struct IErrorClass *(*getAnchor)(IAnimationClass *a, int32_t *anchor);
  struct IErrorClass *(*setPosition)(IAnimationClass *a, int32_t x, int32_t y, int32_t w, int32_t h);
  struct IErrorClass *(*getPosition)(IAnimationClass *a, int32_t *x, int32_t *y, int32_t *w, int32_t *h);
  struct IErrorClass *(*setAlpha)(IAnimationClass *a, int32_t alpha);
};
struct IFadeAnimation_Methods {
  IAnimation_Methods common;
  struct IErrorClass *(*setAlpha)(IAnimationClass *a, int32_t alpha);
  struct IErrorClass *(*getAlpha)(IAnimationClass *a, int32_t *alpha);
};
struct IPropertyAnimation_Methods {
  IProfiledAnimation_Methods profiled;
  struct IErrorClass *(*addProperty)(IAnimationClass *a, int32_t property, int32_t start, int32_t end);
  struct IErrorClass *(*addComplexProperty)(IAnimationClass *a, int32_t property, const void *start,
                                            const void *end, int32_t length);
  struct IErrorClass *(*removeProperty)(IAnimationClass *a, int32_t property);
  struct IErrorClass *(*getProperty)(IAnimationClass *a, int32_t property, int32_t *start, int32_t *end);
  struct IErrorClass *(*getComplexProperty)(IAnimationClass *a, int32_t property, void *start,
                                            void *end, int32_t length);
  struct IErrorClass *(*modifyProperty)(IAnimationClass *a, int32_t property, int32_t start, int32_t end);
};

struct IErrorClass *IProfiledAnimationClass_setType(IAnimationClass *a, int32_t form, int32_t curve);
struct IErrorClass *IProfiledAnimationClass_getType(IAnimationClass *a, int32_t *form, int32_t *curve);
struct IErrorClass *IMoveAnimationClass_addPosition(IAnimationClass *a, int32_t x, int32_t y);
// Clears both outs; error 19 for an index at or beyond the count.
struct IErrorClass *IMoveAnimationClass_getPosition(IAnimationClass *a, int32_t index, int32_t *x,
                                                    int32_t *y);
struct IErrorClass *IZoomAnimationClass_setPercent(IAnimationClass *a, int32_t percent);
struct IErrorClass *IZoomAnimationClass_getPercent(IAnimationClass *a, int32_t *percent);
struct IErrorClass *IZoomAnimationClass_setAnchor(IAnimationClass *a, int32_t anchor);
struct IErrorClass *IZoomAnimationClass_getAnchor(IAnimationClass *a, int32_t *anchor);
struct IErrorClass *IZoomAnimationClass_setPosition(IAnimationClass *a, int32_t x, int32_t y,
                                                    int32_t w, int32_t h);
struct IErrorClass *IZoomAnimationClass_getPosition(IAnimationClass *a, int32_t *x, int32_t *y,
                                                    int32_t *w, int32_t *h);
// Clamped to 0..255.
struct IErrorClass *IZoomAnimationClass_setAlpha(IAnimationClass *a, int32_t alpha);
// Stored unchecked.
struct IErrorClass *IFadeAnimationClass_setAlpha(IAnimationClass *a, int32_t alpha);
struct IErrorClass *IFadeAnimationClass_getAlpha(IAnimationClass *a, int32_t *alpha);
struct IErrorClass *IPropertyAnimationClass_addProperty(IAnimationClass *a, int32_t property,
                                                        int32_t start, int32_t end);
struct IErrorClass *IPropertyAnimationClass_addComplexProperty(IAnimationClass *a, int32_t property,
                                                               const void *start, const void *end,
                                                               int32_t length);
struct IErrorClass *IPropertyAnimationClass_removeProperty(IAnimationClass *a, int32_t property);
struct IErrorClass *IPropertyAnimationClass_getProperty(IAnimationClass *a, int32_t property,
                                                        int32_t *start, int32_t *end);
struct IErrorClass *IPropertyAnimationClass_getComplexProperty(IAnimationClass *a, int32_t property,
                                                               void *start, void *end,
                                                               int32_t length);
struct IErrorClass *IPropertyAnimationClass_modifyProperty(IAnimationClass *a, int32_t property,
                                                           int32_t start, int32_t end);

/* ---- morph and warp ------------------------------------------------------------------------ */

// The morph's start (value: an IMorphAnimation_Request) and stop (no value)
// messages to its container.
enum { IMorphAnimation_StartMessage = 95, IMorphAnimation_StopMessage = 96 };

// What a container is asked to run; it calls done(user, 0, 0) once when the
// transition has ended. Six pointer-sized words, in this order: the
// container hands them on as they stand (UIControl_AnimationNotice).
struct IMorphAnimation_Request {
  void *initialControl;
  intptr_t profile;  // form | curve
  intptr_t duration; // ms
  intptr_t delay;    // ms
  void (*done)(void *user, intptr_t, intptr_t);
  void *user;
};

// A morph reading its "profile", "transition" and "duration" from the
// definition (may be null) of model; null when memory fails.
IAnimationClass *IMorphAnimationClass_create(Kelda_Context *ctx, struct UiModel *model,
                                             const char *definition);
IAnimationClass *IWarpAnimationClass_create(Kelda_Context *ctx);

struct IMorphAnimation_Methods {
  IProfiledAnimation_Methods profiled;
  struct IErrorClass *(*setInitialControl)(IAnimationClass *a, void *control);
  struct IErrorClass *(*setDelay)(IAnimationClass *a, int32_t ms);
  int32_t (*getDelay)(IAnimationClass *a);
};
// Meshes begin with their column and row counts; neither is owned.
struct IWarpAnimation_Methods {
  IProfiledAnimation_Methods profiled;
  struct IErrorClass *(*setStartMesh)(IAnimationClass *a, const int32_t *mesh);
  struct IErrorClass *(*setEndMesh)(IAnimationClass *a, const int32_t *mesh);
};

// Error 8 for a missing control or one already set.
struct IErrorClass *IMorphAnimationClass_setInitialControl(IAnimationClass *a, void *control);
struct IErrorClass *IMorphAnimationClass_setDelay(IAnimationClass *a, int32_t ms);
int32_t IMorphAnimationClass_getDelay(IAnimationClass *a);
struct IErrorClass *IWarpAnimationClass_setStartMesh(IAnimationClass *a, const int32_t *mesh);
struct IErrorClass *IWarpAnimationClass_setEndMesh(IAnimationClass *a, const int32_t *mesh);

// Reads the kind's settings from the definition name (may be null) of
// model under the kind's type, then re-applies them. Nothing for a null
// model.
void IAnimationClass_readDefinition(IAnimationClass *a, struct UiModel *model, const char *name);

/* ---- composites and the delay ----------------------------------------------------------- */

// Null when memory fails (everything made so far released).
IAnimationClass *ISeqAnimationClass_create(Kelda_Context *ctx, IUnknownBaseClass *first,
                                           IUnknownBaseClass *second);
IAnimationClass *IParAnimationClass_create(Kelda_Context *ctx, IUnknownBaseClass *first,
                                           IUnknownBaseClass *second);
// count 0 repeats until stopped.
IAnimationClass *IRepeatAnimationClass_create(Kelda_Context *ctx, IUnknownBaseClass *animation,
                                              uint32_t count);
IAnimationClass *IDelayAnimationClass_create(Kelda_Context *ctx, uint32_t ms);

/* ---- the engine component ------------------------------------------------------------------- */

enum { IAnimationEngineClass_ID = 0x100000C };

typedef struct IAnimationEngineClass {
  IUnknownBaseClass base;
  char *name;                              // "Animation Engine"
  struct IComponentMgrClass *componentManager; // one reference, from initialise
} IAnimationEngineClass;

struct IAnimationEngine_Methods {
  IUnknown_Methods unknown;
  char *(*getName)(IUnknownBaseClass *engine);
  InterfaceID (*getID)(IUnknownBaseClass *engine);
  struct IErrorClass *(*initialise)(IUnknownBaseClass *engine, struct IComponentMgrClass *manager);
  struct IErrorClass *(*save)(IUnknownBaseClass *engine);
  struct IErrorClass *(*restore)(IUnknownBaseClass *engine);
  struct IErrorClass *(*createAnimation)(IAnimationEngineClass *engine, InterfaceID type,
                                         const char *definition, IUnknownBaseClass **out);
  struct IErrorClass *(*composeSequential)(IAnimationEngineClass *engine, IUnknownBaseClass *first,
                                           IUnknownBaseClass *second, IUnknownBaseClass **out);
  struct IErrorClass *(*composeParallel)(IAnimationEngineClass *engine, IUnknownBaseClass *first,
                                         IUnknownBaseClass *second, IUnknownBaseClass **out);
  struct IErrorClass *(*createRepeat)(IAnimationEngineClass *engine, IUnknownBaseClass *animation,
                                      uint32_t count, IUnknownBaseClass **out);
  struct IErrorClass *(*createDelay)(IAnimationEngineClass *engine, uint32_t ms,
                                     IUnknownBaseClass **out);
};

// Null when memory is exhausted.
IAnimationEngineClass *IAnimationEngineClass_new(Kelda_Context *ctx);
// Starts the context's Conductor (its error as an error object) and keeps
// the manager.
struct IErrorClass *IAnimationEngineClass_initialise(IUnknownBaseClass *engine,
                                                     struct IComponentMgrClass *manager);
InterfaceID IAnimationEngineClass_getID(IUnknownBaseClass *engine);
char *IAnimationEngineClass_getName(IUnknownBaseClass *engine);
struct IErrorClass *IAnimationEngineClass_save(IUnknownBaseClass *engine);
struct IErrorClass *IAnimationEngineClass_restore(IUnknownBaseClass *engine);
// Fade, morph, move, property, zoom or warp; the first five read the named
// definition of the system UI model. Error 8 for a null out; the no-memory
// error for another type or a failed creation.
struct IErrorClass *IAnimationEngineClass_createAnimation(IAnimationEngineClass *engine,
                                                          InterfaceID type, const char *definition,
                                                          IUnknownBaseClass **out);
struct IErrorClass *IAnimationEngineClass_composeSequential(IAnimationEngineClass *engine,
                                                            IUnknownBaseClass *first,
                                                            IUnknownBaseClass *second,
                                                            IUnknownBaseClass **out);
struct IErrorClass *IAnimationEngineClass_composeParallel(IAnimationEngineClass *engine,
                                                          IUnknownBaseClass *first,
                                                          IUnknownBaseClass *second,
                                                          IUnknownBaseClass **out);
struct IErrorClass *IAnimationEngineClass_createRepeat(IAnimationEngineClass *engine,
                                                       IUnknownBaseClass *animation, uint32_t count,
                                                       IUnknownBaseClass **out);
struct IErrorClass *IAnimationEngineClass_createDelay(IAnimationEngineClass *engine, uint32_t ms,
                                                      IUnknownBaseClass **out);
// Finalises the Conductor, frees the name, releases the manager.
void IAnimationEngineClass_destructor(IUnknownBaseClass *engine);
