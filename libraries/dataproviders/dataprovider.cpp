#include "libraries/dataproviders/dataprovider.h"

#include <stdarg.h>

#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/containers/collection.h"
#include "libraries/strings/text/ustring.h"

namespace {

const char *baseGetType(DataProvider_Base *) { return "unknown"; }
void baseNotifyChildDestroy(DataProvider_Base *, DataProvider_Base *) {}
void baseDestroy(DataProvider_Base *) {}
int baseInit(DataProvider_Base *) { return 0; }

void freeRecord(DataProvider_Base *object) { Pal_Mem_free(object); }

DataProvider_Property *findProperty(DataProvider_Base *object, const char *name) {
  for (DataProvider_Property *p = object->properties; p != nullptr; p = p->next)
    if (Pal_strcmp(p->name, name) == 0) return p;
  return nullptr;
}

// Stores each trailing (name, default) pair whose name is not yet set.
int applyDefaults(DataProvider_Base *object, va_list args) {
  for (;;) {
    const char *name = va_arg(args, const char *);
    if (name == nullptr) return 0;
    const char *value = va_arg(args, const char *);
    if (findProperty(object, name) != nullptr) continue;
    int err = DataProvider_Base_Internal_setValue(object, name, value);
    if (err != 0) return err;
  }
}

int parseInto(DataProvider_Base *object, const char *queryString) {
  if (queryString == nullptr || *queryString == '\0') return 0;
  Url_QString *qs = nullptr;
  Url_QString_create(queryString, Pal_strlen(queryString), &qs);
  if (qs == nullptr) return Error_OutOfMemory;
  DataProvider_Property *list = Url_QString_decode(qs);
  Url_QString_destroy(qs);
  if (list == nullptr) return 0;
  if (object->properties == nullptr) {
    object->properties = list;
    return 0;
  }
  int err = 0;
  for (DataProvider_Property *p = list; p != nullptr; p = p->next) {
    int e = DataProvider_Base_Internal_setValue(object, p->name, p->value);
    if (err == 0) err = e;
  }
  Url_QString_NameValue_destroy(list);
  return err;
}

} // namespace

/* ---- objects ------------------------------------------------------------------------- */

void DataProvider_Base_Internal_create(DataProviderContext *context, DataProvider_Base *object) {
  object->context = context;
  object->parent = nullptr;
  object->weak = 0;
  object->strong = 1;
}

int DataProvider_Base_init(void) { return 0; }

void DataProvider_Base_Class_initVtable(DataProviderContext *, DataProvider_Base *object) {
  DataProvider_BaseVtable *t = DataProvider_vtable(DataProvider_BaseVtable, object);
  t->getType = baseGetType;
  t->notifyChildDestroy = baseNotifyChildDestroy;
  t->destroy = baseDestroy;
  t->init = baseInit;
}

int DataProvider_Base_Class_setVtable(DataProvider_Base *object, DataProviderContext *context, int index,
                                      int slotCount, DataProvider_InitVtableFn initFunction) {
  void *previous = object->vtable;
  object->vtable = DataProviderContext_getVtable(context, index);
  if (object->vtable != nullptr) return 0;
  void *table = nullptr;
  int err = DataProviderContext_addVtable(context, index, (size_t)slotCount * sizeof(void (*)(void)), &table);
  if (err != 0) {
    object->vtable = previous;
    return err;
  }
  object->vtable = table;
  if (initFunction != nullptr) initFunction(context, object);
  return 0;
}

DataProvider_Base *DataProvider_Base_addRef(DataProvider_Base *object) {
  if (object != nullptr) object->strong++;
  return object;
}

void DataProvider_Base_destroy(DataProvider_Base *object) {
  if (object == nullptr) return;
  if (--object->strong > 0) return;
  if (object->parent != nullptr) {
    object->weak++;
    DataProvider_vtable(DataProvider_BaseVtable, object->parent)->notifyChildDestroy(object->parent, object);
    object->weak--;
  }
  DataProvider_vtable(DataProvider_BaseVtable, object)->destroy(object);
  while (object->targets != nullptr) {
    DataProvider_EventsTargetItem *item = object->targets;
    object->targets = item->next;
    item->callback = nullptr;
    DataProvider_EventsTargetItem_releaseRef(item);
  }
  object->eventMask = 0;
  DataProvider_Base_Internal_freeProperties(object);
  Pal_Mem_free(object->text);
  object->text = nullptr;
  object->textCapacity = 0;
  if (object->weak == 0) freeRecord(object);
}

DataProvider_Base *DataProvider_Base_createWeakRef(DataProvider_Base *object) {
  if (object != nullptr) object->weak++;
  return object;
}

DataProvider_Base *DataProvider_Base_fromWeakRef(DataProvider_Base *weak) {
  if (weak == nullptr || weak->strong <= 0) return nullptr;
  weak->strong++;
  return weak;
}

void DataProvider_Base_destroyWeakRef(DataProvider_Base *weak) {
  if (weak == nullptr) return;
  if (--weak->weak == 0 && weak->strong <= 0) freeRecord(weak);
}

int DataProvider_Base_compareWeakRef(DataProvider_Base *a, DataProvider_Base *b) { return a == b ? 1 : 0; }

void DataProvider_Base_setParent(DataProvider_Base *object, DataProvider_Base *parent) {
  if (object != nullptr) object->parent = parent;
}

void DataProvider_Base_getParent(DataProvider_Base *object, DataProvider_Base **parent) {
  if (parent != nullptr) *parent = object != nullptr ? object->parent : nullptr;
}

const char *DataProvider_Base_Internal_getValue(DataProvider_Base *object, const char *name) {
  if (object == nullptr || name == nullptr) return nullptr;
  DataProvider_Property *p = findProperty(object, name);
  return p != nullptr ? p->value : nullptr;
}

int DataProvider_Base_Internal_setValue(DataProvider_Base *object, const char *name, const char *value) {
  if (object == nullptr || name == nullptr) return Error_BadArgument;
  DataProvider_Property *p = findProperty(object, name);
  if (p != nullptr) {
    char *copy = Ustring_strdup(value != nullptr ? value : "");
    if (copy == nullptr) return Error_OutOfMemory;
    Pal_Mem_free(p->value);
    p->value = copy;
    return 0;
  }
  DataProvider_Property *node = Url_QString_NameValue_createConst(name, value != nullptr ? value : "");
  if (node == nullptr) return Error_OutOfMemory;
  node->next = object->properties;
  object->properties = node;
  return 0;
}

void DataProvider_Base_Internal_freeProperties(DataProvider_Base *object) {
  if (object == nullptr) return;
  Url_QString_NameValue_destroy(object->properties);
  object->properties = nullptr;
}

int DataProvider_Base_Internal_parseParams(DataProvider_Base *object, const char *queryString, ...) {
  if (object == nullptr) return Error_BadArgument;
  int err = parseInto(object, queryString);
  va_list args;
  va_start(args, queryString);
  int e = applyDefaults(object, args);
  va_end(args);
  return err != 0 ? err : e;
}

int DataProvider_Base_Internal_copyParams(DataProvider_Base *destination, DataProvider_Base *source,
                                          DataProvider_ParseParamsFn parse, const char *mainName,
                                          const char *targetName, ...) {
  if (mainName == nullptr || targetName == nullptr) return 0;
  if (destination == nullptr || source == nullptr) return Error_BadArgument;
  const char *value = DataProvider_Base_Internal_getValue(source, mainName);
  int err = 0;
  if (value != nullptr) {
    const char *q = Pal_strchr(value, '?');
    if (q != nullptr) {
      char *head = Ustring_strndup(value, (size_t)(q - value));
      if (head == nullptr) return Error_OutOfMemory;
      err = DataProvider_Base_Internal_setValue(destination, mainName, head);
      Pal_Mem_free(head);
      if (err == 0 && parse != nullptr) err = parse(destination, q + 1, (const char *)nullptr);
    } else {
      err = DataProvider_Base_Internal_setValue(destination, targetName, value);
    }
  }
  va_list args;
  va_start(args, targetName);
  while (err == 0) {
    const char *name = va_arg(args, const char *);
    if (name == nullptr) break;
    const char *v = DataProvider_Base_Internal_getValue(source, name);
    if (v != nullptr) err = DataProvider_Base_Internal_setValue(destination, name, v);
  }
  va_end(args);
  return err;
}

char *DataProvider_Base_Internal_printf(DataProvider_Base *object, int *position, const char *format, ...) {
  int at = position != nullptr ? *position : 0;
  if (object == nullptr || format == nullptr || at < 0) {
    if (position != nullptr) *position = -1;
    return nullptr;
  }
  if (object->text == nullptr) {
    object->text = (char *)Pal_Mem_malloc(1024);
    if (object->text == nullptr) {
      if (position != nullptr) *position = -1;
      return nullptr;
    }
    object->textCapacity = 1024;
  }
  if ((size_t)at >= object->textCapacity) at = (int)object->textCapacity - 1;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int needed = uvsnprintfchar(nullptr, 0x7FFFFFFF, format, args);
  va_end(args);
  if (needed < 0) {
    va_end(again);
    if (position != nullptr) *position = -1;
    return nullptr;
  }
  size_t want = (size_t)at + (size_t)needed + 1;
  if (want > object->textCapacity) {
    char *grown = (char *)Pal_Mem_realloc(object->text, want);
    if (grown == nullptr) {
      va_end(again);
      if (position != nullptr) *position = -1;
      return nullptr;
    }
    object->text = grown;
    object->textCapacity = want;
  }
  uvsnprintfchar(object->text + at, object->textCapacity - (size_t)at, format, again);
  va_end(again);
  if (position != nullptr) *position = at + needed;
  return object->text;
}

int DataProvider_Base_Internal_convertToInt(const char *text) {
  if (text == nullptr) return 0;
  static const char *const False[] = {"no", "off", "false"};
  static const char *const True[] = {"yes", "on", "true"};
  for (const char *f : False)
    if (Pal_strcasecmp(text, f) == 0) return 0;
  for (const char *t : True)
    if (Pal_strcasecmp(text, t) == 0) return 1;
  return Pal_atoi(text);
}

int DataProvider_Base_setEventTarget(DataProvider_Base *object, const DataProvider_EventTarget *target,
                                     int add) {
  if (object == nullptr || target == nullptr) return Error_BadArgument;
  DataProvider_EventsTargetItem **link = &object->targets;
  DataProvider_EventsTargetItem *found = nullptr;
  for (; *link != nullptr; link = &(*link)->next) {
    DataProvider_EventsTargetItem *i = *link;
    if (i->target == target->target && (target->callback == nullptr || i->callback == target->callback)) {
      found = i;
      break;
    }
  }
  if (add) {
    if (found != nullptr) {
      found->callback = target->callback;
      found->mask |= target->mask;
    } else {
      DataProvider_EventsTargetItem *item =
          (DataProvider_EventsTargetItem *)Pal_Mem_calloc(1, sizeof *item);
      if (item == nullptr) return Error_OutOfMemory;
      item->references = 1;
      item->target = target->target;
      item->data = target->data;
      item->mask = target->mask;
      item->callback = target->callback;
      *link = item; // link points at the list's end
    }
    object->eventMask |= target->mask;
    return 0;
  }
  if (found == nullptr) return 0;
  if (target->mask == DataProvider_Event_All) {
    *link = found->next;
    found->callback = nullptr; // a fire that holds it passes it by
    DataProvider_EventsTargetItem_releaseRef(found);
  } else {
    found->mask &= ~target->mask;
  }
  object->eventMask = 0;
  for (DataProvider_EventsTargetItem *i = object->targets; i != nullptr; i = i->next)
    object->eventMask |= i->mask;
  return 0;
}

/* ---- events ----------------------------------------------------------------------------- */

int DataProvider_Events_fireEvent(DataProvider_Base *object, DataProvider_Event *event) {
  if (event == nullptr) return 0;
  if (object == nullptr || object->targets == nullptr) return 1;
  int result = 0;
  DataProvider_EventsTargetItem *item = object->targets;
  DataProvider_EventsTargetItem_addRef(item);
  while (item != nullptr) {
    // The next item is held too: a callback may unlink it.
    DataProvider_EventsTargetItem *next = item->next;
    if (next != nullptr) DataProvider_EventsTargetItem_addRef(next);
    if (item->callback != nullptr) result |= item->callback(item->target, object, event);
    DataProvider_EventsTargetItem_releaseRef(item);
    item = next;
  }
  return result;
}

int DataProvider_Events_handlesEvent(DataProvider_Base *object, DataProvider_Event *event) {
  if (object == nullptr || event == nullptr) return 0;
  for (DataProvider_EventsTargetItem *i = object->targets; i != nullptr; i = i->next)
    if (i->callback != nullptr) return 1;
  return 0;
}

void DataProvider_EventsTargetItem_addRef(DataProvider_EventsTargetItem *item) {
  if (item != nullptr) item->references++;
}

void DataProvider_EventsTargetItem_releaseRef(DataProvider_EventsTargetItem *item) {
  if (item != nullptr && --item->references == 0) Pal_Mem_free(item);
}

/* ---- context ------------------------------------------------------------------------ */

int DataProviderContext_initialise(Kelda_Context *engine, DataProviderContext **context) {
  if (engine == nullptr || context == nullptr) return Error_BadArgument;
  *context = nullptr;
  DataProviderContext *c = (DataProviderContext *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  c->engine = engine;
  c->providers = Collection_create(engine);
  if (c->providers == nullptr) {
    DataProviderContext_finalise(c);
    return Error_OutOfMemory;
  }
  DataProviders_slot(engine)->dataProviders = c;
  *context = c;
  return 0;
}

void DataProviderContext_finalise(DataProviderContext *context) {
  if (context == nullptr) return;
  while (context->drivers != nullptr) {
    DataProvider_DriverEntry *e = context->drivers;
    context->drivers = e->next;
    Pal_Mem_free(e->name);
    Pal_Mem_free(e);
  }
  for (void *&t : context->tables) {
    Pal_Mem_free(t);
    t = nullptr;
  }
  if (context->providers != nullptr) Collection_destroy(context->providers);
  if (context->engine != nullptr && DataProviders_slot(context->engine)->dataProviders == context)
    DataProviders_slot(context->engine)->dataProviders = nullptr;
  Pal_Mem_free(context);
}

DataProviderContext *DataProviderContext_getContext(Kelda_Context *engine) {
  return engine != nullptr ? DataProviders_slot(engine)->dataProviders : nullptr;
}

void *DataProviderContext_getVtable(DataProviderContext *context, int index) {
  if (context == nullptr || index < 0 || index >= DataProvider_ClassCount) return nullptr;
  return context->tables[index];
}

int DataProviderContext_addVtable(DataProviderContext *context, int index, size_t byteLength, void **table) {
  if (context == nullptr || table == nullptr || index < 0 || index >= DataProvider_ClassCount)
    return Error_MissingArgument;
  void *t = Pal_Mem_calloc(1, byteLength);
  if (t == nullptr) return Error_OutOfMemory;
  Pal_Mem_free(context->tables[index]);
  context->tables[index] = t;
  *table = t;
  return 0;
}

int DataProviderContext_addDataProvider(DataProviderContext *context, void *provider) {
  if (context == nullptr || provider == nullptr) return Error_MissingArgument;
  return Collection_add(context->providers, provider);
}

void DataProviderContext_removeDataProvider(DataProviderContext *context, void *provider) {
  if (context != nullptr && provider != nullptr) Collection_remove(context->providers, provider);
}

int DataProviderRunTimeContext_initialise(Kelda_Context *engine, void *owner,
                                          DataProviderRunTimeContext **runTimeContext) {
  if (engine == nullptr || runTimeContext == nullptr) return Error_BadArgument;
  *runTimeContext = (DataProviderRunTimeContext *)Pal_Mem_calloc(1, sizeof **runTimeContext);
  if (*runTimeContext == nullptr) return Error_OutOfMemory;
  (*runTimeContext)->owner = owner;
  return 0;
}

void DataProviderRunTimeContext_finalise(DataProviderRunTimeContext *runTimeContext) {
  if (runTimeContext == nullptr) return;
  for (void *b : runTimeContext->buffers) Pal_Mem_free(b);
  Pal_Mem_free(runTimeContext);
}

const DataProvider_ControlHooks *DataProvider_controlHooks(DataProviderContext *context) {
  if (context == nullptr || context->engine == nullptr) return nullptr;
  return DataProviders_slot(context->engine)->dataProviderControls;
}
