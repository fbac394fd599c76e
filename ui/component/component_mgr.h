// Components and the component manager.
//
// A component is an interface object whose slots 3 to 7 are getName, getID,
// initialise, save and restore; the manager files each under the
// InterfaceID its getID reports, at most one per id, holds one reference on
// each, and tells registration sinks when one arrives (flag 1) or leaves
// (flag 0). Every method expects the caller to hold the component lock;
// ComponentManager_create and ComponentManager_destroy take it themselves.
#pragma once

#include <stdint.h>

#include "ui/component/iunknown.h"

struct IErrorClass;
struct IEnumeratorClass;
struct Dictionary;
struct Collection;
struct UiModelMan;
struct UIEvent;

typedef struct IComponentMgrClass IComponentMgrClass;

// Engine code of a second component filed under an id already taken.
enum { ComponentManager_AlreadyRegistered = 6 };

// Slots 3 to 7 of every component.
struct IComponent_Methods {
  IUnknown_Methods unknown;
  char *(*getName)(IUnknownBaseClass *component); // a new copy the caller frees
  InterfaceID (*getID)(IUnknownBaseClass *component);
  struct IErrorClass *(*initialise)(IUnknownBaseClass *component, IComponentMgrClass *manager);
  struct IErrorClass *(*save)(IUnknownBaseClass *component);
  struct IErrorClass *(*restore)(IUnknownBaseClass *component);
};

// Calls through a component's slots; a null component gives null or 0.
char *IComponent_getName(void *component);
InterfaceID IComponent_getID(void *component);

// Shared component slots for classes without state to save.
struct IErrorClass *IComponent_nothing(IUnknownBaseClass *component);
struct IErrorClass *IComponent_initialiseNothing(IUnknownBaseClass *component,
                                                 IComponentMgrClass *manager);

/* ---- the manager ----------------------------------------------------------------- */

// The control layer's entries for the control objects this layer holds
// without knowing their classes (an application's main panel): UI-event
// delivery and screenshots. The control manager fills them when it is
// filed with the manager and clears them when it lets go of it.
typedef struct ComponentManager_ControlHooks {
  int (*processUIEvent)(IUnknownBaseClass *control, const struct UIEvent *event);
  void (*takeScreenshot)(IUnknownBaseClass *control, const char *fileName);
} ComponentManager_ControlHooks;

struct IComponentMgrClass {
  IUnknownBaseClass base;
  struct Dictionary *components; // InterfaceID -> one-word cell holding the component
  struct Collection *sinks;      // registration sinks in order, or null; no references
  struct UiModelMan *uiModelManager;
  const ComponentManager_ControlHooks *controlHooks; // null while no control manager is filed
};

struct IComponentMgr_Methods {
  IUnknown_Methods unknown;
  IUnknownBaseClass *(*getComponent)(IComponentMgrClass *m, InterfaceID id);
  struct IErrorClass *(*enumerateComponents)(IComponentMgrClass *m, struct IEnumeratorClass **out);
  struct IErrorClass *(*registerComponent)(IComponentMgrClass *m, IUnknownBaseClass *component);
  void (*unregisterComponent)(IComponentMgrClass *m, IUnknownBaseClass *component);
  struct IErrorClass *(*save)(IComponentMgrClass *m);
  struct IErrorClass *(*restore)(IComponentMgrClass *m);
  struct IErrorClass *(*registerForEvents)(IComponentMgrClass *m, IUnknownBaseClass *sink, int flag);
  struct IErrorClass *(*loadUiModel)(IComponentMgrClass *m, const char *model,
                                     const uint16_t *theme);
};

// Creates the component lock, the manager, the UI model manager and the
// layout managers' context, and loads the system UI model named by "Quarel_uiModelDirectory" when set.
// reserved must be 0. 0; 8 for a null context or out, or a non-zero
// reserved word; otherwise the failing step's code (1 for memory), with
// every step undone.
int ComponentManager_create(Kelda_Context *ctx, int reserved, IComponentMgrClass **out);
// Releases the caller's reference under the lock, then finalises the
// layout managers' context, the UI model manager and the component lock.
// Null manager: nothing.
void ComponentManager_destroy(Kelda_Context *ctx, IComponentMgrClass *manager);
struct UiModelMan *ComponentManager_getUiModel(IComponentMgrClass *manager);

// Delivers a UI event to a control object (the answer: nonzero when it was
// taken) and saves a screenshot of one, through the control manager's
// hooks. Without them (no control manager filed, or a null manager) only
// objects with the extension slots take them (control_calls.h); others
// answer 0 and do nothing.
int ComponentManager_processUIEvent(IComponentMgrClass *manager, IUnknownBaseClass *control,
                                    const struct UIEvent *event);
void ComponentManager_takeScreenshot(IComponentMgrClass *manager, IUnknownBaseClass *control, const char *fileName);

// The methods. getComponent hands out one reference (null when not filed).
IUnknownBaseClass *ComponentManager_getComponent(IComponentMgrClass *m, InterfaceID id);
// A snapshot enumerator holding a reference on every component.
struct IErrorClass *ComponentManager_enumerateComponents(IComponentMgrClass *m,
                                                        struct IEnumeratorClass **out);
// Files the component (engine error 6 for an id already filed; the
// component's initialise error as it is). Sinks hear of it in order.
struct IErrorClass *ComponentManager_registerComponent(IComponentMgrClass *m,
                                                       IUnknownBaseClass *component);
// Unfiles the component; sinks hear of it whether or not it was filed.
void ComponentManager_unregisterComponent(IComponentMgrClass *m, IUnknownBaseClass *component);
// Flag non-zero adds the sink (once), zero removes it. No reference taken.
struct IErrorClass *ComponentManager_registerForEvents(IComponentMgrClass *m,
                                                       IUnknownBaseClass *sink, int flag);
// Loads the system model and, when theme is given, the system theme.
struct IErrorClass *ComponentManager_loadUiModel(IComponentMgrClass *m, const char *model,
                                                 const uint16_t *theme);

/* ---- registration sinks ------------------------------------------------------------ */

typedef struct IComponentRegistrationEventClass IComponentRegistrationEventClass;
typedef void (*IComponentRegistration_OnRegisterFn)(IComponentRegistrationEventClass *sink,
                                                   IUnknownBaseClass *component, int flag);

struct IComponentRegistrationEventClass {
  IUnknownSink sink;
};

struct IComponentRegistration_Methods {
  IUnknown_Methods unknown;
  IComponentRegistration_OnRegisterFn onComponentRegister; // the owner writes its own
};

// A new sink whose references are the owner's; its slot 3 does nothing
// until the owner fills it. Null when memory fails. Freed by the owner with
// IUnknownBaseClass_release.
IComponentRegistrationEventClass *IComponentRegistrationEventClass_create(Kelda_Context *ctx,
                                                                          InterfaceID ownerId,
                                                                          IUnknownBaseClass *owner);
// Slot 3 of a sink, through its table.
void IComponentRegistration_onComponentRegister(IComponentRegistrationEventClass *sink,
                                                IUnknownBaseClass *component, int flag);

// Releases every interface object held in collection, in order; the
// collection itself is unchanged. Null accepted.
void ReleaseCollectionIterfaces(struct Collection *collection);
