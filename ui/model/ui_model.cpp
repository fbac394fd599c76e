/*
 * Fills a model with control definitions read from files, merges models and answers property
 * queries. Loading sets the base URL first, since the parser is given it, then parses the model
 * files into the controls, copies the metadata out of them and lastly lets styled definitions
 * inherit from their types. A theme is a second model nested in the first and loaded the same way.
 * Names are compared as numbers from dictionaries held by the manager, so models can be merged by
 * number only when they share those dictionaries. Functions that return a code use 0 for success,
 * 16 for a missing argument and 19 for something not found.
 */
#include "ui/model/ui_model.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/list.h"
#include "libraries/strings/text/ustrdict.h"
#include "ui/model/ui_model_dict.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_parser.h"

namespace {

enum { SegmentPath = 4, SegmentsAll = 0x1F, ModeRead = 1, ModeList = 8 };

// The slots are cleared because the model may live on after a revert, and UiModel_loadModel takes
// the first null slot as the end of its file list.
void destroyUrls(Url **slots) {
  for (int i = 0; i < UiModel_MaxFiles; i++) {
    Url_destroy(slots[i]);
    slots[i] = nullptr;
  }
}

// The pointers are reset because UiModel_applyCategory destroys whatever a slot holds before it
// stores a new value there.
void destroyMetadata(UiModel *model) {
  UiModel_Value_destroy(model->name);
  UiModel_Value_destroy(model->version);
  UiModel_Value_destroy(model->author);
  UiModel_Value_destroy(model->description);
  model->name = model->version = model->author = model->description = nullptr;
}

// Takes ownership of url; null just drops the old base. The old one is destroyed first, so url
// must not be the pointer the model already holds.
void setBaseUrl(UiModel *model, Url *url) {
  Url_destroy(model->baseUrl);
  model->baseUrl = url;
}

// Parses one file into list, typed or not.
int readFile(Kelda_Context *context, UiModel *model, const Url *url, UiControlList *list, int typed) {
  char *base = model->baseUrl == nullptr ? nullptr : Url_toUtf8String(model->baseUrl, SegmentsAll);
  // Tells a failed conversion from a model that has no base URL. The latter is allowed and gives
  // the parser an empty text.
  if (model->baseUrl != nullptr && base == nullptr) return 1;
  File *file = nullptr;
  int err = File_open(url, ModeRead, &file, nullptr, context);
  // An open that reports success but yields no file is treated as error 8, so the code below can
  // count on a file.
  if (err == 0 && file == nullptr) err = 8;
  if (err != 0) {
    Pal_Mem_free(base);
    return err;
  }
  UiParser *parser = UiParser_create(file, list, typed, base == nullptr ? "" : base,
                                     UiModel_getPropertyDictionary(model));
  Pal_Mem_free(base);
  if (parser == nullptr) {
    err = 1;
  } else {
    err = UiParser_parse(model, parser);
    UiParser_destroy(parser);
  }
  int closed = File_close(file);
  // A failed close must not replace the parser's result, so running out of memory there is only
  // noted as ignored.
  if (closed == 1) Error_setIgnoreErrOom();
  return err;
}

// Copies every property of the type's own definition that a styled
// definition (type and category, no trigger) lacks into it.
int resolveInheritance(UiModel *model) {
  for (UiModel_Control *d = model->controls->first; d != nullptr; d = d->next) {
    // Only definitions with both a type and a category inherit. For instance "button.x" takes from
    // "button" whatever it does not declare itself.
    if (d->type == 0 || d->category == 0 || d->trigger != 0) continue;
    UiModel_Control *base = UiControlList_findName(model->controls, d->type);
    // Skipping the definition itself also means that the property list being walked is never the
    // one being added to.
    if (base == nullptr || base == d) continue;
    for (List_Item *it = List_getNext(base->properties, nullptr); it != nullptr;
         it = List_getNext(base->properties, it)) {
      UiModel_Property *p = (UiModel_Property *)List_getData(it);
      // A property of the styled definition wins even if its value was rejected and is null,
      // because only its presence is tested.
      if (UiModel_Property_find(d->properties, p->number) != nullptr) continue;
      UiModel_Property *copy = UiModel_Property_duplicate(p);
      if (copy == nullptr) return 1;
      int err = UiModel_Property_put(d->properties, copy);
      if (err != 0) return err;
    }
  }
  return 0;
}

// Merges source into destination; adding allows new definitions and
// properties.
int updateModel(const UiModel *source, UiModel *destination, int adding) {
  // A destination with a base URL of its own keeps it; otherwise it gets its own copy, so that
  // each model can destroy its base separately.
  if (destination->baseUrl == nullptr && source->baseUrl != nullptr) {
    destination->baseUrl = Url_copy(source->baseUrl);
    if (destination->baseUrl == nullptr) return 1;
  }
  for (UiModel_Control *s = source->controls->first; s != nullptr; s = s->next) {
    UiModel_Control *d = UiControlList_findName(destination->controls, s->name);
    if (d == nullptr) {
      // Without adding, the source can only change what the destination already has; this is how a
      // theme is kept from bringing in new controls.
      if (!adding) continue;
      UiModel_Control *copy = UiModel_Control_create(destination, s->name, s->properties, 1);
      if (copy == nullptr) return 1;
      UiControlList_add(destination->controls, copy);
      continue;
    }
    for (List_Item *it = List_getNext(s->properties, nullptr); it != nullptr;
         it = List_getNext(s->properties, it)) {
      UiModel_Property *sp = (UiModel_Property *)List_getData(it);
      UiModel_Property *dp = UiModel_Property_find(d->properties, sp->number);
      // An existing property takes the source's value in both modes. If source sets properties 3
      // and 100 and the destination has only 3, then 3 is overwritten, and 100 is copied only when
      // adding.
      if (dp != nullptr) {
        int err = UiModel_Property_setValueTheme(dp, &sp->value);
        if (err != 0) return err;
      } else if (adding) {
        UiModel_Property *copy = UiModel_Property_duplicate(sp);
        if (copy == nullptr) return 1;
        int err = UiModel_Property_put(d->properties, copy);
        if (err != 0) return err;
      }
    }
  }
  return 0;
}

// Carries the caller's arguments unchanged through the up to three definitions that one
// enumeration visits. Nothing in it is owned, and found may be null.
struct Enumeration {
  UiModel *model;
  UiModel_PropertyCallback callback;
  void *data;
  int *found;
};

// Accepts null so that lookup results can be passed in directly. A definition without properties
// still sets found.
void applyModel(const Enumeration &e, const UiModel_Control *d) {
  if (d == nullptr) return;
  if (e.found != nullptr) *e.found = 1;
  for (List_Item *it = List_getNext(d->properties, nullptr); it != nullptr;
       it = List_getNext(d->properties, it)) {
    UiModel_Property *p = (UiModel_Property *)List_getData(it);
    // The callback cannot stop the walk. Its result 1 is noted as an ignored lack of memory and
    // other results are dropped.
    if (e.callback(e.model, p->number, &p->value, e.data) == 1) Error_setIgnoreErrOom();
  }
}

// The number of a name text that is already in the type dictionary; 0 when
// absent.
int32_t findName(UiModel *model, const char *text) {
  Ustrdict *dictionary = UiModel_getStringDictionary(model);
  return dictionary == nullptr ? 0 : Ustrdict_findCharString(dictionary, text);
}

} // namespace

int UiModel_create(UiModelMan *manager, UiModel **model) {
  if (model == nullptr) return 16;
  *model = nullptr;
  // Checked after the output is cleared, so the caller finds null there on every failure that has
  // an output to clear.
  if (manager == nullptr) return 16;
  // The zeroed memory is relied on: the theme, the metadata, the base URL and the file slots must
  // all start as null.
  UiModel *m = (UiModel *)Pal_Mem_calloc(1, sizeof *m);
  if (m == nullptr) return 1;
  m->controls = UiControlList_create();
  m->permissions = UiControlList_create();
  if (m->controls == nullptr || m->permissions == nullptr) {
    UiControlList_destroy(m->controls);
    UiControlList_destroy(m->permissions);
    Pal_Mem_free(m);
    return 1;
  }
  // The manager is borrowed. UiModel_destroy does not release it, and it has to outlive the model
  // because the dictionaries are reached through it.
  m->manager = manager;
  *model = m;
  return 0;
}

void UiModel_destroy(UiModel *model) {
  if (model == nullptr) return;
  // The theme is a model too, so this recurses; the null test above ends the recursion.
  UiModel_destroy(model->theme);
  destroyMetadata(model);
  Url_destroy(model->baseUrl);
  destroyUrls(model->modelFiles);
  destroyUrls(model->permissionFiles);
  UiControlList_destroy(model->controls);
  UiControlList_destroy(model->permissions);
  Pal_Mem_free(model);
}

// Empties the model but keeps the object, its manager, its two lists and its theme, so pointers to
// those stay usable. The theme has its own revert function.
void UiModel_revertToCreated(UiModel *model) {
  if (model == nullptr) return;
  destroyMetadata(model);
  setBaseUrl(model, nullptr);
  destroyUrls(model->modelFiles);
  destroyUrls(model->permissionFiles);
  UiControlList_empty(model->controls);
  UiControlList_empty(model->permissions);
}

void UiModel_revertThemeToCreated(UiModel *model) {
  if (model != nullptr) UiModel_revertToCreated(model->theme);
}

UiModel_Control *UiModel_getControlByTypeCategoryTrigger(UiModel *model, int32_t type,
                                                         int32_t category, int32_t trigger) {
  if (model == nullptr) return nullptr;
  return UiControlList_findTypeCategoryTrigger(model->controls, type, category, trigger);
}

UiModel_Control *UiModel_getControlByTypeCategory(UiModel *model, int32_t type, int32_t category) {
  if (model == nullptr) return nullptr;
  return UiControlList_findTypeCategory(model->controls, type, category);
}

UiModel_Control *UiModel_getControlByName(UiModel *model, const char *name) {
  if (model == nullptr || name == nullptr) return nullptr;
  int32_t id = findName(model, name);
  // A text missing from the dictionary cannot name a definition, so the list is not searched for
  // it.
  return id == 0 ? nullptr : UiControlList_findName(model->controls, id);
}

// Takes ownership of list and destroys the old one, so it must not be given the list the model
// already has. Merging and inheritance read the list's first element without a test, which rules
// out null for a model that is used there.
int UiModel_setModelControls(UiModel *model, UiControlList *list) {
  if (model == nullptr) return 16;
  UiControlList_destroy(model->controls);
  model->controls = list;
  return 0;
}

int UiModel_loadModel(Kelda_Context *context, UiModel *model, const uint16_t *urlText) {
  if (context == nullptr || model == nullptr || urlText == nullptr) return 16;
  Url *url = Url_create(urlText);
  if (url == nullptr) return 1;
  // Only the first slot is replaced. The loop further down also reads files already held in the
  // slots that follow, up to the first empty one.
  Url_destroy(model->modelFiles[0]);
  model->modelFiles[0] = url;
  Url *base = Url_copy(url);
  if (base == nullptr) return 1;
  uint16_t *path = Url_toString(base, SegmentPath);
  if (path == nullptr) {
    Url_destroy(base);
    return 17;
  }
  // Cuts the path just after its last "/", leaving the folder. For "/m/a.model" the slashes are at
  // 0 and 2, so cut becomes 3 and the path "/m/". A path without a slash has no folder and gives
  // error 8.
  size_t cut = 0, n = 0;
  for (; path[n] != 0; n++)
    if (path[n] == '/') cut = n + 1;
  if (cut == 0) {
    Pal_Mem_free(path);
    Url_destroy(base);
    return 8;
  }
  path[cut] = 0;
  int altered = Url_alterSegment(base, SegmentPath, path);
  Pal_Mem_free(path);
  if (!altered) {
    Url_destroy(base);
    return 1;
  }
  // The model owns base from here on, so the later error returns do not destroy it. It must be set
  // before the loop, because readFile takes the base from the model.
  setBaseUrl(model, base);
  for (int i = 0; i < UiModel_MaxFiles && model->modelFiles[i] != nullptr; i++) {
    int err = readFile(context, model, model->modelFiles[i], model->controls, 1);
    if (err != 0) return err;
  }
  // Returns 19 if no file defined a metadata block, so such a block is required for a load to
  // succeed.
  int err = UiModel_applyCategory(model);
  if (err != 0) return err;
  // Runs after all files are in, because a styled definition may come before its type or stand in
  // another file.
  return resolveInheritance(model);
}

int UiModel_loadTheme(Kelda_Context *context, UiModel *model, const uint16_t *urlText) {
  if (context == nullptr || model == nullptr || urlText == nullptr) return 16;
  if (model->theme != nullptr) {
    // Reusing the theme object keeps pointers handed out by UiModel_getTheme valid across a
    // reload.
    UiModel_revertToCreated(model->theme);
  } else {
    // The theme gets the same manager, and so the same name numbers, which UiModel_addModel needs
    // to match its definitions.
    int err = UiModel_create(model->manager, &model->theme);
    if (err != 0) return err;
  }
  return UiModel_loadModel(context, model->theme, urlText);
}

static int loadDirectory(Kelda_Context *context, UiModel *model, const char *directoryName) {
  Url *folder = nullptr;
  int err = Url_fromFilename(directoryName, &folder, 1);
  if (err != 0) return err;
  if (folder == nullptr) return 1;
  // An absolute name is a path of the host's own file system (as the host's
  // configuration names the system model's folder), read from its root.
  static const uint16_t root[] = {'r', 'o', 'o', 't', 0};
  if (directoryName[0] == '/') {
    if (!Url_alterSegment(folder, Url_Authority, root)) {
      Url_destroy(folder);
      return 1;
    }
    Url_setPrivate(folder, 1);
  }
  // File names are appended directly to the folder's path below, so it has to end in a slash.
  if (Url_ensureTrailingSlash(folder) != 0) {
    Url_destroy(folder);
    return 1;
  }
  Url *base = Url_copy(folder);
  if (base == nullptr) {
    Url_destroy(folder);
    return 1;
  }
  setBaseUrl(model, base);
  uint16_t *folderPath = Url_toString(folder, SegmentPath);
  if (folderPath == nullptr) {
    Url_destroy(folder);
    return 17;
  }
  size_t folderLength = 0;
  while (folderPath[folderLength] != 0) folderLength++;
  File *listing = nullptr;
  err = File_open(folder, ModeList, &listing, nullptr, context);
  if (err == 0 && listing == nullptr) err = 8;
  int models = 0, permissions = 0;
  static const char *const suffixes[2] = {".model", ".permissions"};
  // The limit covers both kinds of file together, which keeps either index inside its array
  // whatever the mix.
  while (err == 0 && models + permissions < UiModel_MaxFiles) {
    const uint16_t *name = nullptr;
    err = File_enumerateDirectory(listing, &name);
    if (err != 0 || name == nullptr) break;
    size_t nameLength = 0;
    while (name[nameLength] != 0) nameLength++;
    // Both suffixes are tried for each name, so one that contains both, such as
    // "a.model.permissions", is entered in both arrays.
    for (int s = 0; s < 2 && err == 0 && models + permissions < UiModel_MaxFiles; s++) {
      size_t k = strlen(suffixes[s]);
      int found = 0;
      // The suffix may stand anywhere in the name, so "a.model.old" matches too. The bound is
      // written as a sum because the sizes are unsigned and nameLength - k would wrap for names
      // shorter than the suffix.
      for (size_t i = 0; !found && i + k <= nameLength; i++) {
        size_t j = 0;
        while (j < k && name[i + j] == (uint16_t)suffixes[s][j]) j++;
        found = j == k;
      }
      if (!found) continue;
      // Room for the folder, the name and one terminator, which the second memcpy brings along.
      // "/m/" and "a.model" need 3 + 7 + 1 = 11 units.
      uint16_t *path = (uint16_t *)Pal_Mem_malloc((folderLength + nameLength + 1) * sizeof(uint16_t));
      Url *file = path == nullptr ? nullptr : Url_copy(folder);
      if (file == nullptr) {
        Pal_Mem_free(path);
        err = 1;
        break;
      }
      memcpy(path, folderPath, folderLength * sizeof(uint16_t));
      memcpy(path + folderLength, name, (nameLength + 1) * sizeof(uint16_t));
      int altered = Url_alterSegment(file, SegmentPath, path);
      Pal_Mem_free(path);
      if (!altered) {
        Url_destroy(file);
        err = 1;
        break;
      }
      if (s == 0)
        model->modelFiles[models++] = file;
      else
        model->permissionFiles[permissions++] = file;
    }
  }
  Pal_Mem_free(folderPath);
  int closed = File_close(listing);
  if (closed == 1) Error_setIgnoreErrOom();
  Url_destroy(folder);
  if (err != 0) return err;
  // A folder without model files is a success with no definitions. It returns before the metadata
  // check, which would otherwise give 19, and leaves any permission files unread.
  if (models == 0) return 0;
  for (int i = 0; i < models; i++) {
    err = readFile(context, model, model->modelFiles[i], model->controls, 1);
    if (err != 0) return err;
  }
  err = UiModel_applyCategory(model);
  if (err != 0) return err;
  for (int i = 0; i < permissions; i++) {
    // Permission files go into their own list and are read untyped, so a word such as "t" stays
    // text there.
    err = readFile(context, model, model->permissionFiles[i], model->permissions, 0);
    if (err != 0) return err;
  }
  return resolveInheritance(model);
}

int UiModel_loadModelDir(Kelda_Context *context, UiModel *model, const char *directoryName) {
  if (context == nullptr || model == nullptr || directoryName == nullptr) return 16;
  int err = loadDirectory(context, model, directoryName);
  // A failed folder load never leaves part of the folder in the model.
  if (err != 0) UiModel_revertToCreated(model);
  return err;
}

// Copies the name, author, version and description from the definition that has the category
// "metadata" and no type into the model's own fields.
int UiModel_applyCategory(UiModel *model) {
  if (model == nullptr) return 16;
  int32_t metadata = findName(model, "metadata");
  UiModel_Control *block =
      metadata > 0 ? UiControlList_findTypeCategory(model->controls, 0, metadata) : nullptr;
  if (block == nullptr || block->properties == nullptr) return 19;
  // The two arrays run in parallel: a number and the slot at the same index belong together, so
  // they must be reordered together.
  static const int32_t numbers[4] = {UiProp_Name, UiProp_Author, UiProp_Version, UiProp_Description};
  UiModel_Value **slots[4] = {&model->name, &model->author, &model->version, &model->description};
  for (int i = 0; i < 4; i++) {
    UiModel_Property *p = UiModel_Property_find(block->properties, numbers[i]);
    if (p == nullptr) continue;
    // The copy is made before the old value is destroyed, so a failed copy leaves the slot as it
    // was. Being a copy, the value also survives a change of the controls.
    UiModel_Value *copy = UiModel_Value_dup(&p->value);
    if (copy == nullptr) return 1;
    UiModel_Value_destroy(*slots[i]);
    *slots[i] = copy;
  }
  return 0;
}

// The source's theme is applied second and so wins: if the source sets a property to 1 and its
// theme sets it to 2, the destination ends with 2. On failure, merges already made stay in the
// destination.
int UiModel_addModel(UiModel *source, UiModel *destination) {
  if (source == nullptr || destination == nullptr) return 16;
  int err = updateModel(source, destination, 1);
  if (err == 0 && source->theme != nullptr) err = updateModel(source->theme, destination, 0);
  return err;
}

int UiModel_enumerateProperties(UiModel *model, int32_t type, const char *styleName,
                                int32_t trigger, UiModel_PropertyCallback callback, void *data,
                                int *found) {
  if (model == nullptr || callback == nullptr) return 0;
  // If no definition has this trigger, the style name is not even looked at. The caller must clear
  // found beforehand, as it is only ever set to 1 here.
  if (UiControlList_findTrigger(model->controls, trigger) == nullptr) return 0;
  int32_t styleType = 0, style = 0;
  if (styleName != nullptr) {
    // "button.x" gives a type and a style, ".x" and "x" only a style, and "button." only a type,
    // which is then not used because there is no style.
    const char *dot = strchr(styleName, '.');
    if (dot != nullptr) {
      size_t head = (size_t)(dot - styleName);
      if (head > 0) {
        styleType = NameType_charndup(model, styleName, head);
        if (styleType == 0) return 1;
      }
      if (dot[1] != 0) {
        style = NameType_chardup(model, dot + 1);
        if (style == 0) return 1;
      }
    } else if (styleName[0] != 0) {
      style = NameType_chardup(model, styleName);
      if (style == 0) return 1;
    }
  }
  Enumeration e = {model, callback, data, found};
  // The order matters to callbacks that keep the first hit: the type's plain definition comes
  // first, then the style with a type, then the style without one.
  if (type != 0) applyModel(e, UiControlList_findTypeCategoryTrigger(model->controls, type, 0, trigger));
  if (style <= 0) return 0;
  // A type written in the style name takes precedence over the type argument.
  applyModel(e, UiControlList_findTypeCategoryTrigger(model->controls, styleType > 0 ? styleType : type,
                                                      style, trigger));
  applyModel(e, UiControlList_findTypeCategoryTrigger(model->controls, 0, style, trigger));
  return 0;
}

int UiModel_getProperty(UiModel *, int32_t propertyNumber, const UiModel_Value *value, void *data) {
  UiModel_PropertyQuery *query = (UiModel_PropertyQuery *)data;
  // Once a value is held, later ones are ignored, so the first definition visited decides. The
  // query owns its copy, and the caller has to destroy it.
  if (query == nullptr || query->value != nullptr || propertyNumber != query->number) return 0;
  query->value = UiModel_Value_dup(value);
  return query->value == nullptr ? 1 : 0;
}

static int queryProperty(UiModel *model, const char *styleName, const char *propertyName,
                         UiModel_PropertyQuery *query) {
  Ustrdict *properties = UiModel_getPropertyDictionary(model);
  query->number = properties == nullptr || propertyName == nullptr
                      ? 0
                      : Ustrdict_findCharString(properties, propertyName);
  query->value = nullptr;
  if (query->number <= 0) return 19;
  // With type 0, only the style name selects definitions. An error can arise here only before the
  // first callback, so there is no value to release on that path.
  int err = UiModel_enumerateProperties(model, 0, styleName, 0, UiModel_getProperty, query, nullptr);
  if (err != 0) return err;
  // A copy that failed in the callback ends up here as 19 as well, unless a later definition
  // supplied the property.
  return query->value == nullptr ? 19 : 0;
}

int UiModel_getPropertyString(UiModel *model, const char *styleName, const char *propertyName,
                              char **text) {
  if (text != nullptr) *text = nullptr;
  // A null model counts as success with a null text, so callers cannot conclude from 0 alone that
  // they got one.
  if (model == nullptr) return 0;
  if (text == nullptr) return 16;
  UiModel_PropertyQuery query;
  int err = queryProperty(model, styleName, propertyName, &query);
  if (err != 0) return err;
  int converted = UiModel_Value_toString(query.value, text);
  UiModel_Value_destroy(query.value);
  return converted && *text != nullptr ? 0 : 19;
}

int UiModel_getPropertyInt(UiModel *model, const char *styleName, const char *propertyName,
                           int32_t *number) {
  if (number != nullptr) *number = 0;
  // As with the text query, a null model gives success, here with the number 0.
  if (model == nullptr) return 0;
  if (number == nullptr) return 16;
  UiModel_PropertyQuery query;
  int err = queryProperty(model, styleName, propertyName, &query);
  if (err != 0) return err;
  int converted = UiModel_Value_toInt(query.value, number);
  UiModel_Value_destroy(query.value);
  return converted ? 0 : 19;
}

// These accessors accept a null model and return pointers the model keeps. A metadata value or
// base URL obtained here is gone after a revert or once a load replaces it.
UiModel *UiModel_getTheme(const UiModel *m) { return m == nullptr ? nullptr : m->theme; }
const UiModel_Value *UiModel_getModelName(const UiModel *m) { return m == nullptr ? nullptr : m->name; }
const UiModel_Value *UiModel_getModelVersion(const UiModel *m) { return m == nullptr ? nullptr : m->version; }
const UiModel_Value *UiModel_getModelAuthor(const UiModel *m) { return m == nullptr ? nullptr : m->author; }
const UiModel_Value *UiModel_getModelDesc(const UiModel *m) { return m == nullptr ? nullptr : m->description; }
UiControlList *UiModel_getModelControls(const UiModel *m) { return m == nullptr ? nullptr : m->controls; }
Url *UiModel_getModelRoot(const UiModel *m) { return m == nullptr ? nullptr : m->baseUrl; }
UiModelMan *UiModel_getModelManager(const UiModel *m) { return m == nullptr ? nullptr : m->manager; }
// Both dictionaries come from the manager, so all models of one manager number their names alike.
Ustrdict *UiModel_getPropertyDictionary(const UiModel *m) {
  return m == nullptr ? nullptr : UiModelMan_getPropertyDictionary(m->manager);
}
Ustrdict *UiModel_getStringDictionary(const UiModel *m) {
  return m == nullptr ? nullptr : UiModelMan_getStringDictionary(m->manager);
}
