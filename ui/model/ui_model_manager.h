// The UI model manager: the engine's one keeper of UI models, kept in the
// engine context. It holds the system model (loaded from a folder of model
// files) with its theme and the flattened system model (the two merged),
// each application's model with its theme, and two merged models per
// application built on first request: the themed model (the application
// model over its theme) and the flattened model (the flattened system model
// with the application model and theme over it). Merged models are rebuilt
// in place when their sources are reloaded, so pointers handed out stay
// valid until the application's entries are finalised.
//
// It also owns the two name dictionaries of the UI layer (ui_model_dict.h).
// The manager has no lock: callers hold the component lock.
#pragma once

#include <stdint.h>

#include "ui/model/ui_model.h"

struct Dictionary;
struct Kelda_Context;

typedef struct UiModelMan {
  struct Kelda_Context *owner;
  UiModel *systemModel;
  UiModel *flattenedSystemModel;
  struct Dictionary *applicationModels; // id to UiModel (owned)
  struct Dictionary *themedModels;      // id to UiModel (owned)
  struct Dictionary *flattenedModels;   // id to UiModel (owned)
  struct Ustrdict *typeDictionary;
  struct Ustrdict *propertyDictionary;
} UiModelMan;

// Makes the manager and keeps it in the context. 0; 8 for a null context; 1
// (or UiModel_create's error) when memory fails, with nothing kept.
int UiModelMan_initialise(struct Kelda_Context *context);
// Destroys the manager of the context and every model; null or none accepted.
void UiModelMan_finalise(struct Kelda_Context *context);
// Loads the system model from every model file of a folder (UTF-8 name).
// 8 for a null manager or name.
int UiModelMan_loadSystem(UiModelMan *manager, const char *directoryName);
// Loads the system theme from a 16-bit URL. 8 for a null manager or URL.
int UiModelMan_loadSystemTheme(UiModelMan *manager, const uint16_t *themeUrl);
// Loads or reloads an application's model from one file. 8 for a null
// manager or URL.
int UiModelMan_loadModel(UiModelMan *manager, int32_t applicationId, const uint16_t *modelUrl);
// Loads or reloads an application's theme. 8 for a null manager or URL, or
// when the application has no model.
int UiModelMan_loadTheme(UiModelMan *manager, int32_t applicationId, const uint16_t *themeUrl);
// The theme of the application's model, or null.
UiModel *UiModelMan_getTheme(UiModelMan *manager, int32_t applicationId);
// The model that applies to an application: flattened (over the system
// model) or only themed; for an application without a model, the flattened
// system model when fallBackToSystem is set, else null. Owned by the
// manager; null when a merge fails.
UiModel *UiModelMan_getModel(UiModelMan *manager, int32_t applicationId, int flattened,
                             int fallBackToSystem);
// Forgets the application: its model, theme and merged models.
void UiModelMan_finaliseModel(UiModelMan *manager, int32_t applicationId);

// The flattened system model; null for a null manager.
UiModel *UiModelMan_getSystemModel(UiModelMan *manager);
struct Ustrdict *UiModelMan_getStringDictionary(UiModelMan *manager);
struct Ustrdict *UiModelMan_getPropertyDictionary(UiModelMan *manager);
