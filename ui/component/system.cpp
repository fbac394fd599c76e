/*
 * Builds the component object that calls itself "system" and fills its method table with the
 * System_ functions below. The property methods all work on the property store of the object's
 * context, turning UTF-8 text into 16-bit text on the way in and back again on the way out.
 * Getters answer a bad argument with a default or null, while setters answer it with an error
 * object. Clipboard text takes a longer path: it is copied into a heap cell, queued to the core,
 * sent from there as an information event and then freed.
 */
#include "ui/component/system.h"

#include "libraries/core/app_event.h"
#include "libraries/core/os_hooks.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_device_info.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/component/component_util.h"
#include "ui/component/ierror.h"

namespace {

// Slot count handed to IUnknownBaseClass_new together with fill. It has to cover the last entry
// fill writes, so a method added to ISystem_Methods needs this number raised as well.
const int SystemSlots = 18;

// Each call makes a new copy, which the caller has to free.
char *getName(IUnknownBaseClass *) { return Component_strdup("system"); }
InterfaceID getID(IUnknownBaseClass *) { return ISystemClass_ID; }

// Runs as the table filler for SystemClass_create. The object has no state of its own to set up or
// save, so initialise, save and restore point at shared functions.
void fill(void *table) {
  ISystem_Methods *t = (ISystem_Methods *)table;
  IUnknownBaseClass_fillMethods(&t->component.unknown);
  t->component.getName = getName;
  t->component.getID = getID;
  t->component.initialise = IComponent_initialiseNothing;
  t->component.save = IComponent_nothing;
  t->component.restore = IComponent_nothing;
  t->getHeapStats = System_getHeapStats;
  t->getStringProperty = System_getStringProperty;
  t->getIntegerProperty = System_getIntegerProperty;
  t->getDataProperty = System_getDataProperty;
  t->setStringProperty = System_setStringProperty;
  t->setIntegerProperty = System_setIntegerProperty;
  t->setDataProperty = System_setDataProperty;
  t->setClipboardText = System_setClipboardText;
  t->execute = System_execute;
  t->getDeviceInfo = System_getDeviceInfo;
}

// A null object gives a null context, so the error paths can pass ctxOf(s) on without first
// finding out which argument was bad.
Kelda_Context *ctxOf(ISystemClass *s) { return s != nullptr ? s->base.context : nullptr; }

// The clipboard hand-over: a cell holding the copied text.
void clipboardFree(void *cell) {
  char **c = (char **)cell;
  // The text goes first, because its only pointer lives in the cell.
  Pal_Mem_free(*c);
  Pal_Mem_free(c);
}

// The event was dropped instead of run: its argument is the cell.
void clipboardDrop(OsHooks_CoreEvent *record) { clipboardFree((void *)record->data[1]); }

// The text is freed as soon as the event call returns, so a receiver that wants to keep it has to
// copy it.
void clipboardRun(Quarel_Context *core, void *cell) {
  OsHooks_sendInfoEvent(core, System_ClipboardEvent, *(char **)cell);
  clipboardFree(cell);
}

} // namespace

int SystemClass_create(Kelda_Context *ctx, ISystemClass **out) {
  // Cleared before the arguments are checked, so a caller that ignores the error code still finds
  // null.
  if (out != nullptr) *out = nullptr;
  if (ctx == nullptr || out == nullptr) return Error_BadArgument;
  ISystemClass *s = (ISystemClass *)IUnknownBaseClass_new(ctx, sizeof(ISystemClass), ISystemClass_ID,
                                                          SystemSlots, fill, nullptr);
  if (s == nullptr) return Error_OutOfMemory;
  *out = s;
  return 0;
}

IErrorClass *System_getHeapStats(ISystemClass *, uint32_t *used, uint32_t *freeBytes,
                                 uint32_t *largest) {
  Heap_Stats stats = {};
  Heap_getStats(&stats);
  // The heap's own bookkeeping record and its 4-byte end marker count as used.
  if (used != nullptr) *used = stats.totalAllocated + (uint32_t)sizeof(Heap_Stats) + 4;
  if (freeBytes != nullptr) *freeBytes = stats.totalFree;
  if (largest != nullptr) *largest = stats.biggestFree;
  return nullptr;
}

int System_getIntegerProperty(ISystemClass *s, const char *key, int def) {
  if (s == nullptr || key == nullptr) return def;
  Kelda_Context *ctx = ctxOf(s);
  // The casts keep negative numbers intact: a default of -1 travels as 0xFFFFFFFF and comes back
  // as -1.
  return (int)Pal_Properties_getInt(ctx, ctx->properties, key, (uint32_t)def);
}

char *System_getStringProperty(ISystemClass *s, const char *key, const char *def) {
  // A null def also ends here, without the store being asked.
  if (s == nullptr || key == nullptr || def == nullptr) return Component_strdup(def);
  Kelda_Context *ctx = ctxOf(s);
  uint16_t *wide = Component_unicodeFromUtf8(def);
  if (wide == nullptr) {
    Error_setIgnoreErrOom();
    return nullptr;
  }
  // The store takes the default as 16-bit text too; both that text and the value it returns are
  // freed here.
  uint16_t *value = Pal_Properties_getString(ctx, ctx->properties, key, wide);
  Pal_Mem_free(wide);
  // The store keeps an empty value as no value and answers null for it; a
  // copy that failed has already raised the out-of-memory flag there.
  if (value == nullptr) {
    // The caller gets an empty string it can free like any other result, which leaves null to mean
    // that memory ran out.
    char *empty = Component_strdup("");
    if (empty == nullptr) Error_setIgnoreErrOom();
    return empty;
  }
  char *out = Component_utf8FromUnicode(value);
  Pal_Mem_free(value);
  if (out == nullptr) Error_setIgnoreErrOom();
  return out;
}

// The return value and *data are the same block, not two copies.
unsigned char *System_getDataProperty(ISystemClass *s, const char *key, unsigned char **data,
                                      int *length) {
  if (data != nullptr) *data = nullptr;
  if (s == nullptr || key == nullptr) return nullptr;
  Kelda_Context *ctx = ctxOf(s);
  int n = 0;
  unsigned char *bytes = Pal_Properties_getData(ctx, ctx->properties, key, &n);
  if (data != nullptr) *data = bytes;
  // A null result reports length 0, whatever was left in n.
  if (length != nullptr) *length = bytes != nullptr ? n : 0;
  return bytes;
}

IErrorClass *System_setIntegerProperty(ISystemClass *s, const char *key, int value, int store) {
  if (s == nullptr || key == nullptr) return IError_createError(ctxOf(s), Error_BadArgument);
  Kelda_Context *ctx = ctxOf(s);
  Pal_Properties_setInt(ctx, ctx->properties, key, (uint32_t)value, store);
  return nullptr;
}

IErrorClass *System_setStringProperty(ISystemClass *s, const char *key, const char *value,
                                      int store) {
  if (s == nullptr || key == nullptr) return IError_createError(ctxOf(s), Error_BadArgument);
  Kelda_Context *ctx = ctxOf(s);
  // A null value is stored just as "" is.
  uint16_t *wide = Component_unicodeFromUtf8(value != nullptr ? value : "");
  if (wide == nullptr) return IError_createError(ctx, Error_OutOfMemory);
  Pal_Properties_setString(ctx, ctx->properties, key, wide, store);
  Pal_Mem_free(wide);
  return nullptr;
}

IErrorClass *System_setDataProperty(ISystemClass *s, const char *key, const unsigned char *data,
                                    int length, int store) {
  if (s == nullptr || key == nullptr) return IError_createError(ctxOf(s), Error_BadArgument);
  Kelda_Context *ctx = ctxOf(s);
  Pal_Properties_setData(ctx, ctx->properties, key, data, length, store);
  return nullptr;
}

IErrorClass *System_setClipboardText(ISystemClass *s, const char *text) {
  // Tested before the object, so null text succeeds even when s is null.
  if (text == nullptr) return nullptr;
  if (s == nullptr) return IError_createError(nullptr, Error_BadArgument);
  Kelda_Context *ctx = ctxOf(s);
  char **cell = (char **)Pal_Mem_malloc(sizeof *cell);
  char *copy = Component_strdup(text);
  // Both allocations are tried before this test, so one branch cleans up whichever of them
  // succeeded.
  if (cell == nullptr || copy == nullptr) {
    Pal_Mem_free(cell);
    Pal_Mem_free(copy);
    return IError_createError(ctx, Error_OutOfMemory);
  }
  *cell = copy;
  // Once queued, the cell belongs to the event: clipboardRun frees it after sending, or
  // clipboardDrop does if the event is dropped. It must not be touched here after a success.
  int err = OsHooks_queueCustomEventCompLock(ctx->core, clipboardRun, cell, clipboardDrop);
  if (err != 0) {
    // A failed queue call leaves the cell with this function.
    clipboardFree(cell);
    return IError_createError(ctx, err);
  }
  return nullptr;
}

IErrorClass *System_execute(ISystemClass *s, int task, const char *parameters) {
  if (s == nullptr) return nullptr;
  Kelda_Context *ctx = ctxOf(s);
  AlienSystem_Task t = task == 0 ? AlienSystem_Task_UrlLauncher : AlienSystem_Task_None;
  // The host context is reached through the core, so without a core the task is skipped and the
  // call still returns null.
  if (ctx->core != nullptr) AlienSystem_execute(ctx->core->alienContext, t, parameters);
  return nullptr;
}

IErrorClass *System_getDeviceInfo(ISystemClass *s, char *buffer, int *size) {
  if (s == nullptr || size == nullptr) return IError_createError(ctxOf(s), Error_BadArgument);
  // Only size is required here; a null buffer is passed on for Pal_getDeviceInfo to judge.
  int err = Pal_getDeviceInfo(ctxOf(s), buffer, size);
  return err != 0 ? IError_createError(ctxOf(s), err) : nullptr;
}
