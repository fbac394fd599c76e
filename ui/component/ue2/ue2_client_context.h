// The UE2 client context every client handle leads to: the engine it runs
// on, its cache of system components, the application's data, its
// preallocated out-of-memory error, its applications and the feature table
// through which generic UE2 code reaches the code of each control type.
#pragma once

#include <stdint.h>

#include "ui/component/iunknown.h"

typedef struct UE2Error UE2Error;
typedef struct UE2ClientContext UE2ClientContext;
struct UE2ComponentManager;
struct Collection;

// The feature table: generic UE2 code asks it for the handle of an
// interface object of a given type, and to open and close a control
// handle's property cache.
typedef struct UE2Client_Features {
  void *(*fromInterface)(void *application, IUnknownBaseClass *object, InterfaceID id);
  UE2Error *(*beginPropertyCache)(void *handle, InterfaceID id);
  UE2Error *(*endPropertyCache)(void *handle, InterfaceID id);
  // The interface object of a control handle (no reference added), or null.
  IUnknownBaseClass *(*handleInterface)(void *handle);
} UE2Client_Features;

// The operations on control handles that the event sinks (event_classes.h)
// use on the handles they carry and hand to handlers. The handles are the
// UE2 control layer's; every one begins with its client context.
typedef struct UE2Client_HandleOps {
  // The handle among handles whose interface object is object, or null; no
  // reference added.
  void *(*findInCollection)(struct Collection *handles, IUnknownBaseClass *object);
  // The application's handle of object, made through the feature table when
  // it has none; null when none.
  void *(*fromInterface)(void *application, IUnknownBaseClass *object);
  void (*addRef)(void *handle);  // null accepted
  void (*destroy)(void *handle); // drops one reference; null accepted
  // Marks a handle as made to deliver one queued call; whether it is.
  void (*markMadeForEvent)(void *handle);
  int (*madeForEvent)(void *handle);
  struct Collection *(*children)(void *container); // a container handle's child handles
  struct Collection *(*dragTargets)(void *handle); // the handles a control drags onto
} UE2Client_HandleOps;

struct UE2ClientContext {
  Kelda_Context *engine;
  struct UE2ComponentManager *componentCache;
  void *appData;
  void (*finaliseHook)(UE2ClientContext *client); // run first when finalised; may be null
  UE2Error *noMemError;        // preallocated by UE2Error_initialise
  void *currentApplication;    // the application in the foreground, or null
  struct Collection *applications; // every application handle of this client
  UE2Client_Features features;
  int32_t closing;             // 1 once finalising started
  // Set by the control layer when it gives a handle its event sink; null
  // before.
  const UE2Client_HandleOps *controlHandles;
};
