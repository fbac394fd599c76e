// A UI model: the control definitions of one or more model files, the
// model's metadata, the folder its files came from and an optional theme
// (itself a model). Models are made, loaded and merged by the model manager
// (ui_model_manager.h) and read by control, element, effect and animation
// classes through UiModel_enumerateProperties.
//
// Results are error codes: 0 success, 1 out of memory, 16 null argument, 17
// a URL without a path, 8 a path without "/", 19 not found, and the
// parser's codes (ui_parser.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ui/model/ui_model_value.h"

struct Kelda_Context;
struct Url;
struct Ustrdict;
struct UiModelMan;

enum { UiModel_MaxFiles = 20 };

typedef struct UiModel {
  struct Url *baseUrl; // the folder of the model files, ending in "/"
  struct Url *modelFiles[UiModel_MaxFiles];
  struct Url *permissionFiles[UiModel_MaxFiles];
  UiModel_Value *name;
  UiModel_Value *version;
  UiModel_Value *author;
  UiModel_Value *description;
  UiControlList *controls;
  UiControlList *permissions; // kept, never applied
  struct UiModelMan *manager; // not owned
  struct UiModel *theme;      // owned, or null
} UiModel;

// Called for each property that applies; a result of 1 is recorded as a
// dropped out-of-memory result, other results are ignored.
typedef int (*UiModel_PropertyCallback)(UiModel *model, int32_t propertyNumber,
                                        const UiModel_Value *value, void *data);

int UiModel_create(struct UiModelMan *manager, UiModel **model);
void UiModel_destroy(UiModel *model);
// Empties the model (metadata, URLs, both lists), keeping its manager, its
// theme and its list objects.
void UiModel_revertToCreated(UiModel *model);
void UiModel_revertThemeToCreated(UiModel *model);

UiModel_Control *UiModel_getControlByTypeCategoryTrigger(UiModel *model, int32_t type,
                                                         int32_t category, int32_t trigger);
UiModel_Control *UiModel_getControlByTypeCategory(UiModel *model, int32_t type, int32_t category);
UiModel_Control *UiModel_getControlByName(UiModel *model, const char *name);
// Installs list (which the model then owns) in place of the control list.
int UiModel_setModelControls(UiModel *model, UiControlList *list);

// One model file (16-bit URL text) into the model; the caller reverts first
// when it reloads.
int UiModel_loadModel(struct Kelda_Context *context, UiModel *model, const uint16_t *urlText);
// One file as the model's theme (reverting an existing theme first).
int UiModel_loadTheme(struct Kelda_Context *context, UiModel *model, const uint16_t *urlText);
// Every ".model" and ".permissions" file of a folder (UTF-8 file name or
// URL; an absolute name is a path of the host's file system), at most 20,
// in the order of the listing. On failure the model is left reverted.
int UiModel_loadModelDir(struct Kelda_Context *context, UiModel *model, const char *directoryName);
// Copies name, author, version and description out of the metadata block
// ("#metadata"); 19 without one.
int UiModel_applyCategory(UiModel *model);
// Merges source (with adding) and then its theme (without adding) into
// destination.
int UiModel_addModel(UiModel *source, UiModel *destination);

// Calls callback for the type's defaults, then the styled type, then the
// bare style name (styleName "type.style" or "style"), with the trigger (0
// none). 0, or 1 when interning the style name fails. found may be null.
int UiModel_enumerateProperties(UiModel *model, int32_t type, const char *styleName,
                                int32_t trigger, UiModel_PropertyCallback callback, void *data,
                                int *found);
// The callback of the two getters below: keeps a copy of the first value of
// the wanted number (data is a UiModel_PropertyQuery).
typedef struct UiModel_PropertyQuery {
  int32_t number;
  UiModel_Value *value; // null until found
} UiModel_PropertyQuery;
int UiModel_getProperty(UiModel *model, int32_t propertyNumber, const UiModel_Value *value,
                        void *data);
// One property of a style as a new 8-bit string (caller frees) or an int.
// 0 when found and convertible, 19 otherwise; 0 for a null model.
int UiModel_getPropertyString(UiModel *model, const char *styleName, const char *propertyName,
                              char **text);
int UiModel_getPropertyInt(UiModel *model, const char *styleName, const char *propertyName,
                           int32_t *number);

// ---- Getters (null for a null model).
UiModel *UiModel_getTheme(const UiModel *model);
const UiModel_Value *UiModel_getModelName(const UiModel *model);
const UiModel_Value *UiModel_getModelVersion(const UiModel *model);
const UiModel_Value *UiModel_getModelAuthor(const UiModel *model);
const UiModel_Value *UiModel_getModelDesc(const UiModel *model);
UiControlList *UiModel_getModelControls(const UiModel *model);
struct Url *UiModel_getModelRoot(const UiModel *model);
struct UiModelMan *UiModel_getModelManager(const UiModel *model);
struct Ustrdict *UiModel_getPropertyDictionary(const UiModel *model);
struct Ustrdict *UiModel_getStringDictionary(const UiModel *model);
