/*
 * Keeps the system model, the application models and the merged models made from them, and hands
 * out the merged ones. Loads change a source model and then rebuild merged models that already
 * exist, while UiModelMan_getModel builds a missing one on request and stores it under the
 * application id. The themed, flattened and application dictionaries share that id, and each
 * destroys its models itself. The manager sits in the library's context slot from a successful
 * initialise until finalise, and the loads reach the context through its owner field.
 */
#include "ui/model/ui_model_manager.h"

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/collection.h"
#include "libraries/strings/containers/dictionary.h"
#include "libraries/strings/text/ustrdict.h"
#include "ui/model/ui_model_dict.h"
#include "ui/model/ui_model_slot.h"

namespace {

// Adapts UiModel_destroy to the dictionaries' untyped value callback, which is what makes them
// owners of their models.
void destroyModelValue(void *model) { UiModel_destroy((UiModel *)model); }

UiModel *modelOf(Dictionary *dictionary, int32_t id) {
  return (UiModel *)DictionaryInt_get(dictionary, id);
}

// Also serves a half-built manager: the record comes from calloc, so whatever initialise did not
// reach is still null. The record itself goes last because the lines before read their pointers
// from it.
void release(UiModelMan *m) {
  UiModel_destroy(m->systemModel);
  UiModel_destroy(m->flattenedSystemModel);
  DictionaryInt_release(m->applicationModels);
  DictionaryInt_release(m->themedModels);
  DictionaryInt_release(m->flattenedModels);
  Ustrdict_destroy(m->typeDictionary);
  Ustrdict_destroy(m->propertyDictionary);
  Pal_Mem_free(m);
}

// A new model of first merged with second (either may carry a theme), kept
// in dictionary under id; null when a step fails.
UiModel *createMerged(UiModel *first, UiModel *second, Dictionary *dictionary, int32_t id) {
  // The new model takes its manager from first, so first must exist. A null second means that
  // first, with its theme, is merged alone.
  if (first == nullptr) return nullptr;
  UiModel *merged = nullptr;
  int err = UiModel_create(first->manager, &merged);
  if (err == 0) err = UiModel_addModel(first, merged);
  if (err == 0 && second != nullptr) err = UiModel_addModel(second, merged);
  if (err == 0) err = DictionaryInt_add(dictionary, id, merged);
  if (err != 0) {
    // Until the add succeeds the merged model belongs to this function, so it is destroyed here.
    // Callers see only null, hence the out-of-memory signal before returning.
    UiModel_destroy(merged);
    Error_signalOomIfOom(err);
    return nullptr;
  }
  return merged;
}

// Rebuilds target in place from the given sources, in order.
int rebuild(UiModel *target, UiModel *first, UiModel *second) {
  // The revert empties the target but keeps the object, so pointers already handed out by
  // UiModelMan_getModel still point to it. The earlier content is gone even if a merge then fails.
  UiModel_revertToCreated(target);
  int err = UiModel_addModel(first, target);
  if (err == 0 && second != nullptr) err = UiModel_addModel(second, target);
  return err;
}

// Rebuilds the flattened models of applications that have a themed model
// over the (reloaded) flattened system model.
int remakeFlattenedDict(UiModelMan *m) {
  if (DictionaryInt_getCount(m->flattenedModels) == 0) return 0;
  Collection *keys = nullptr;
  // The ids are collected first and looked up again in both dictionaries. The first failed rebuild
  // ends the loop, and the collection is destroyed on that path too.
  int err = DictionaryInt_getKeys(m->flattenedModels, &keys);
  if (err != 0) return err;
  int count = Collection_getCount(keys);
  for (int i = 0; i < count && err == 0; i++) {
    const int32_t *key = (const int32_t *)Collection_get(keys, i);
    if (key == nullptr) continue;
    UiModel *themed = modelOf(m->themedModels, *key);
    UiModel *flattened = modelOf(m->flattenedModels, *key);
    if (themed != nullptr && flattened != nullptr)
      err = rebuild(flattened, m->flattenedSystemModel, themed);
  }
  Collection_destroy(keys);
  return err;
}

// After an application's model or theme changed: its merged models are
// rebuilt in place. Only the last merge's result is reported.
int refreshApplication(UiModelMan *m, int32_t id, UiModel *model) {
  // A merged model that was not yet requested is null here and is skipped; UiModelMan_getModel
  // will build it from the current sources.
  UiModel *themed = modelOf(m->themedModels, id);
  UiModel *flattened = modelOf(m->flattenedModels, id);
  int err = 0;
  if (themed != nullptr) {
    err = rebuild(themed, model, nullptr);
    // The next rebuild overwrites err, so an out-of-memory result of this one has to be signalled
    // now.
    if (flattened != nullptr) Error_signalOomIfOom(err);
  }
  if (flattened != nullptr) err = rebuild(flattened, m->flattenedSystemModel, model);
  return err;
}

} // namespace

int UiModelMan_initialise(Kelda_Context *context) {
  if (context == nullptr) return 8;
  UiModelMan *m = (UiModelMan *)Pal_Mem_calloc(1, sizeof *m);
  if (m == nullptr) return 1;
  m->owner = context;
  m->typeDictionary = UiModel_createTypeDictionary();
  m->propertyDictionary = UiModel_createPropertyDictionary();
  int err = m->typeDictionary == nullptr || m->propertyDictionary == nullptr ? 1 : 0;
  if (err == 0) err = UiModel_create(m, &m->systemModel);
  if (err == 0) err = UiModel_create(m, &m->flattenedSystemModel);
  if (err == 0) {
    m->applicationModels = DictionaryInt_create(destroyModelValue);
    m->themedModels = DictionaryInt_create(destroyModelValue);
    m->flattenedModels = DictionaryInt_create(destroyModelValue);
    if (m->applicationModels == nullptr || m->themedModels == nullptr || m->flattenedModels == nullptr)
      err = 1;
  }
  if (err != 0) {
    release(m);
    UiModel_slot(context)->uiModelMan = nullptr;
    return err;
  }
  // The slot is set only once every part exists, so a manager found there is complete.
  UiModel_slot(context)->uiModelMan = m;
  return 0;
}

void UiModelMan_finalise(Kelda_Context *context) {
  if (context == nullptr || UiModel_slot(context)->uiModelMan == nullptr) return;
  release(UiModel_slot(context)->uiModelMan);
  UiModel_slot(context)->uiModelMan = nullptr;
}

int UiModelMan_loadSystem(UiModelMan *manager, const char *directoryName) {
  if (manager == nullptr || directoryName == nullptr || manager->systemModel == nullptr) return 8;
  // The revert leaves the theme in place, so a system theme loaded earlier is merged again by the
  // rebuild below.
  UiModel_revertToCreated(manager->systemModel);
  int err = UiModel_loadModelDir(manager->owner, manager->systemModel, directoryName);
  if (err != 0) return err;
  // The flattened system model must be renewed first, because the applications' flattened models
  // are built on top of it.
  err = rebuild(manager->flattenedSystemModel, manager->systemModel, nullptr);
  if (err != 0) return err;
  return remakeFlattenedDict(manager);
}

int UiModelMan_loadSystemTheme(UiModelMan *manager, const uint16_t *themeUrl) {
  if (manager == nullptr || themeUrl == nullptr || manager->systemModel == nullptr) return 8;
  int err = UiModel_loadTheme(manager->owner, manager->systemModel, themeUrl);
  if (err != 0) {
    // Empties a theme that failed to load; the system model's own controls stay.
    UiModel_revertThemeToCreated(manager->systemModel);
    return err;
  }
  err = rebuild(manager->flattenedSystemModel, manager->systemModel, nullptr);
  if (err != 0) return err;
  return remakeFlattenedDict(manager);
}

int UiModelMan_loadModel(UiModelMan *manager, int32_t applicationId, const uint16_t *modelUrl) {
  if (manager == nullptr || modelUrl == nullptr) return 8;
  UiModel *model = modelOf(manager->applicationModels, applicationId);
  if (model != nullptr) {
    // A reload reuses the same model object and keeps its theme, so the theme need not be loaded
    // again.
    UiModel_revertToCreated(model);
    int err = UiModel_loadModel(manager->owner, model, modelUrl);
    if (err != 0) {
      UiModel_revertToCreated(model);
      return err;
    }
    return refreshApplication(manager, applicationId, model);
  }
  int err = UiModel_create(manager, &model);
  if (err != 0) return err;
  // The dictionary owns the model from here on, which is why a failed load below goes through
  // UiModelMan_finaliseModel and not UiModel_destroy.
  err = DictionaryInt_add(manager->applicationModels, applicationId, model);
  if (err != 0) {
    UiModel_destroy(model);
    return err;
  }
  err = UiModel_loadModel(manager->owner, model, modelUrl);
  // Removing the entry makes the application count as having no model: UiModelMan_loadTheme then
  // returns 8 and UiModelMan_getModel uses its fallback. After a successful first load no refresh
  // is needed, since merged models are built only for an id that has a model.
  if (err != 0) UiModelMan_finaliseModel(manager, applicationId);
  return err;
}

int UiModelMan_loadTheme(UiModelMan *manager, int32_t applicationId, const uint16_t *themeUrl) {
  if (manager == nullptr || themeUrl == nullptr) return 8;
  UiModel *model = modelOf(manager->applicationModels, applicationId);
  if (model == nullptr) return 8;
  int err = UiModel_loadTheme(manager->owner, model, themeUrl);
  if (err != 0) {
    UiModel_revertThemeToCreated(model);
    return err;
  }
  return refreshApplication(manager, applicationId, model);
}

UiModel *UiModelMan_getTheme(UiModelMan *manager, int32_t applicationId) {
  if (manager == nullptr) return nullptr;
  return UiModel_getTheme(modelOf(manager->applicationModels, applicationId));
}

UiModel *UiModelMan_getModel(UiModelMan *manager, int32_t applicationId, int flattened,
                             int fallBackToSystem) {
  if (manager == nullptr) return nullptr;
  UiModel *fallback = fallBackToSystem ? manager->flattenedSystemModel : nullptr;
  UiModel *model = modelOf(manager->applicationModels, applicationId);
  // Example: id 7 has a model with a theme and nothing merged yet. The first flattened request
  // stores a themed model and then a flattened one under 7; the second request returns the stored
  // flattened model at once. Without a model for 7 the result is the fallback.
  if (flattened) {
    UiModel *found = modelOf(manager->flattenedModels, applicationId);
    if (found != nullptr) return found;
    if (model == nullptr) return fallback;
    UiModel *over = model;
    if (model->theme != nullptr) {
      over = modelOf(manager->themedModels, applicationId);
      if (over == nullptr) over = createMerged(model, nullptr, manager->themedModels, applicationId);
      // A failed theme merge gives null, not the model without its theme.
      if (over == nullptr) return nullptr;
    }
    return createMerged(manager->flattenedSystemModel, over, manager->flattenedModels, applicationId);
  }
  UiModel *themed = modelOf(manager->themedModels, applicationId);
  if (themed != nullptr) return themed;
  // Even a model without a theme is copied into a merged one, so callers get the themed entry and
  // not the application model itself.
  if (model != nullptr) return createMerged(model, nullptr, manager->themedModels, applicationId);
  return fallback;
}

void UiModelMan_finaliseModel(UiModelMan *manager, int32_t applicationId) {
  if (manager == nullptr) return;
  // Removal from a dictionary destroys the model, so pointers handed out for this id end here. An
  // id may lack merged models, and results other than out of memory are dropped.
  Error_signalOomIfOom(DictionaryInt_remove(manager->applicationModels, applicationId));
  Error_signalOomIfOom(DictionaryInt_remove(manager->themedModels, applicationId));
  Error_signalOomIfOom(DictionaryInt_remove(manager->flattenedModels, applicationId));
}

UiModel *UiModelMan_getSystemModel(UiModelMan *manager) {
  // Returns the merged form, so the system theme is included.
  return manager == nullptr ? nullptr : manager->flattenedSystemModel;
}
Ustrdict *UiModelMan_getStringDictionary(UiModelMan *manager) {
  // The type dictionary doubles as the string dictionary, as it also interns the selector parts of
  // model files.
  return manager == nullptr ? nullptr : manager->typeDictionary;
}
Ustrdict *UiModelMan_getPropertyDictionary(UiModelMan *manager) {
  return manager == nullptr ? nullptr : manager->propertyDictionary;
}
