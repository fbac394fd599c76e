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
};
