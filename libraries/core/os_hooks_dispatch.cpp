// The core thread's dispatch of queued events: custom calls, document loads,
// configuration values, and everything else through the product's handler
// table. Contracts are in os_hooks.h.
#include "libraries/core/core_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/core/os_hooks.h"
#include "libraries/files/file.h"
#include "libraries/files/file_memory.h"
#include "libraries/files/url.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/platform/ui_hooks.h"

static void callLocked(Quarel_Context *core, intptr_t fn, intptr_t arg, intptr_t lock) {
  if (fn == 0) return;
  Kelda_Context *ctx = core->keldaContext;
  // The component lock, when the UI toolkit has started it.
  if (lock && ctx != nullptr && ctx->compLockHooks != nullptr) ctx->compLockHooks->lock(ctx);
  ((OsHooks_CustomFn)fn)(core, (void *)arg);
  if (lock && ctx != nullptr && ctx->compLockHooks != nullptr) ctx->compLockHooks->unlock(ctx);
}

static void translationFailed(Quarel_Context *core, void *view, int err) {
  QuarelErrorData data;
  data.quarelView = (Quarel_View *)view;
  data.errorCause = QuarelErrorCause_OutOfMemory;
  data.engineError = err != 0 ? err : Error_OutOfMemory;
  OsHooks_sendErrorEvent(core, QuarelDocumentError_DocumentTranslationFailed, &data);
  Error_signalOomIfOom(err);
}

void OsHooks_loadDocument(Quarel_Context *core, void *view, const char *path, int flags) {
  if (core == nullptr || Core_hostSlot(core)->hooks == nullptr) return;
  OsHooks_Handler load = Core_hostSlot(core)->hooks->handlers.loadDocumentEvent;
  if (load == nullptr) return;
  Url *url = nullptr;
  if (path != nullptr) {
    int err = Url_fromFilename(path, &url, 1);
    if (err != 0 || url == nullptr) {
      translationFailed(core, view, err != 0 ? err : Error_OutOfMemory);
      return;
    }
  }
  load(core, (intptr_t)view, (intptr_t)url, flags, 0, 0);
  Url_destroy(url);
}

static void loadFromMemory(Quarel_Context *core, OsHooks_CoreEvent *e) {
  char *name = (char *)e->data[3];
  Url *url = nullptr;
  int err = FileFss_registerMemoryFile(core->keldaContext, (void *)e->data[1],
                                       (size_t)e->data[2], name, &url);
  if (err == 0 && url != nullptr) {
    if (Core_hostSlot(core)->hooks->handlers.loadDocumentEvent != nullptr)
      Core_hostSlot(core)->hooks->handlers.loadDocumentEvent(core, e->data[0], (intptr_t)url, e->data[4], 0, 0);
    Url_destroy(url);
  } else {
    Error_signalOomIfOom(err);
  }
  Pal_Mem_free(name);
  e->data[3] = 0;
}

// The character-set names of the integer values of "DefaultCharacterSet".
static const char *const CharacterSets[] = {
    "ISO-8859-1", "Big5", "GBK", "Shift_JIS", "ISO-2022-JP", "EUC-JP", "WINDOWS-949",
    "UTF-8", "WINDOWS-1251", "KOI8-U", "WINDOWS-866", "ISO-8859-5", "ISO-8859-7"};

// An 8-bit copy of a 16-bit key; null when a unit is not 8-bit or no memory.
static char *narrowKey(const uint16_t *key) {
  int n = ustrlen(key);
  char *out = (char *)Pal_Mem_malloc((size_t)n + 1);
  if (out == nullptr) return nullptr;
  for (int i = 0; i < n; i++) {
    if (key[i] > 0xFF) {
      Pal_Mem_free(out);
      return nullptr;
    }
    out[i] = (char)key[i];
  }
  out[n] = '\0';
  return out;
}

void OsHooks_configSet(OsHooks_CoreEvent *e) {
  if (e == nullptr || e->core == nullptr) return;
  Quarel_Context *core = e->core;
  Kelda_Context *ctx = core->keldaContext;
  uint16_t *key16 = (uint16_t *)e->data[0];
  int type = (int)e->data[1];
  intptr_t value = e->data[2];
  uint16_t *string = type == 1 ? (uint16_t *)value : nullptr;
  e->data[0] = 0;
  if (type == 1) e->data[2] = 0;

  if (Core_hostSlot(core)->hooks != nullptr && Core_hostSlot(core)->hooks->handlers.configSet != nullptr) {
    OsHooks_ConfigValue cv = {key16, type, value};
    int taken = Core_hostSlot(core)->hooks->handlers.configSet(core, (intptr_t)&cv, 0, 0, 0, 0);
    if (taken != 0) {
      Error_signalOomIfOom(taken);
      Pal_Mem_free(key16);
      Pal_Mem_free(string);
      return;
    }
  }
  char *key = key16 != nullptr ? narrowKey(key16) : nullptr;
  Pal_Mem_free(key16);
  if (key == nullptr) {
    Pal_Mem_free(string);
    return;
  }
  Pal_Properties *store = ctx != nullptr ? ctx->properties : nullptr;
  if (type == 0) {
    if (Pal_strcmp(key, "DefaultCharacterSet") == 0) {
      intptr_t index = value - 0x10000;
      if (index >= 0 && index < (intptr_t)(sizeof CharacterSets / sizeof CharacterSets[0])) {
        uint16_t *name = ustrdupchar(CharacterSets[index]);
        if (name == nullptr)
          Error_setIgnoreErrOom();
        else
          Pal_Properties_setString(ctx, store, key, name, 1);
        Pal_Mem_free(name);
      }
    } else if (Pal_strcmp(key, "FV_singlePageLoad") == 0) {
      Pal_Properties_setInt(ctx, store, "page.on.demand", (uint32_t)value, 1);
    } else if (Pal_strcmp(key, "Quarel_placeholderWidthHeight") == 0) {
      Pal_Properties_setInt(ctx, store, "DefaultImageWidth", (uint32_t)(value + 10), 1);
      Pal_Properties_setInt(ctx, store, "DefaultImageHeight", (uint32_t)(value + 10), 1);
    } else {
      Pal_Properties_setInt(ctx, store, key, (uint32_t)value, 1);
    }
  } else if (type == 1 && string != nullptr) {
    if (Pal_strcmp(key, "Quarel_settingsPath") == 0) {
      static const char *const Derived[] = {"Cookies",     "FormAutoCompleteCommonPath",
                                            "Persistent.dir", "File.cache",
                                            "History.dir", "Database.dir"};
      for (const char *name : Derived) Pal_Properties_setString(ctx, store, name, string, 1);
    }
    Pal_Properties_setString(ctx, store, key, string, 1);
  }
  Pal_Mem_free(key);
  Pal_Mem_free(string);
}

// The slot of an internal code handed to the product with the data words
// in order (count of them), or null when the core handles it itself.
static int callProduct(Quarel_Context *core, AppEvent *event) {
  const OsHooks_Handlers *t = &Core_hostSlot(core)->hooks->handlers;
  OsHooks_CoreEvent *e = &event->e;
  intptr_t *d = e->data;
  intptr_t record = (intptr_t)e;
  OsHooks_Handler fn = nullptr;
  intptr_t a = 0, b = 0, c = 0, dd = 0, ee = 0;
  switch (e->code) {
    case 6: fn = t->flowModeSet; a = d[0]; break;
    case 7: fn = t->flowModeGet; a = record; break;
    case 8: fn = t->flowModeSetTextSize; a = d[1]; break;
    case 9: fn = t->slot26; a = d[0]; b = d[1]; c = d[2]; dd = d[3]; break;
    case 11: fn = t->getFileInfo; a = d[0]; break;
    case 12: fn = t->stopDocument; a = d[0]; break;
    case 13: fn = t->deactivate; a = record; break;
    case 14: fn = t->activate; a = record; break;
    case 15: fn = t->setPan; a = d[0]; b = d[1]; break;
    case 16: fn = t->pan; a = d[0]; b = d[1]; c = d[2]; break;
    case 17: fn = t->panPosition; a = d[0]; b = d[1]; break;
    case 18: fn = t->getPan; a = record; break;
    case 19: fn = t->zoom; a = d[2]; b = d[0]; c = d[1]; dd = d[3]; break;
    case 20: fn = t->getZoom; a = record; break;
    case 21: fn = t->setZoom; a = d[2]; b = d[0]; c = d[1]; break;
    case 22: fn = t->pointerDown; a = d[0]; b = d[1]; c = d[2]; dd = d[3]; break;
    case 23: fn = t->pointerMove; a = d[0]; b = d[1]; c = d[2]; dd = d[3]; break;
    case 24: fn = t->pointerUp; a = d[0]; b = d[1]; c = d[2]; dd = d[3]; break;
    case 25: fn = t->resizeRotate; a = d[0]; b = d[1]; c = d[2]; dd = d[3]; ee = d[4]; break;
    case 26: fn = t->physicalRotation; a = d[0]; break;
    case 27: fn = t->redraw; a = record; break;
    case 28: fn = t->setActiveRectangle; a = d[0]; b = d[1]; c = d[2]; dd = d[3]; break;
    case 29: fn = t->capture; a = d[0]; b = d[1]; c = d[2]; break;
    case 30: fn = t->fitDocument; a = d[0]; break;
    case 31: fn = t->closeDocument; a = d[0]; break;
    case 32: fn = t->slot34; a = d[0]; break;
    case 33: fn = t->slot35; a = d[0]; break;
    case 34: fn = t->select; a = d[0]; break;
    case 35: fn = t->openLinkInNewView; a = d[0]; break;
    case 37: fn = t->slot38; a = record; break;
    case 38: fn = t->slot39; a = d[0]; break;
    case 39: fn = t->orientationChange; a = (intptr_t)&d[0]; break;
    case 40: fn = t->outOfMemory; a = record; break;
    case 42: fn = t->pageSummaryText; a = d[0]; b = d[1]; break;
    case 43:
    case 44: {
      // The core owns the text: it is freed whatever the product does.
      fn = e->code == 43 ? t->composingText : t->committedText;
      char *text = (char *)d[0];
      d[0] = 0;
      if (fn != nullptr) fn(core, (intptr_t)text, 0, 0, 0, 0);
      Pal_Mem_free(text);
      return 0;
    }
    case 45: fn = t->keyboardVisible; a = d[0]; b = d[1]; break;
    default: return 0; // 3, 10, 36, 41 and codes above 46 are ignored
  }
  if (fn != nullptr) fn(core, a, b, c, dd, ee);
  return 0;
}

int OsHooks_handleEvent(AppEvent *event) {
  if (event == nullptr || event->e.core == nullptr || Core_hostSlot(event->e.core)->hooks == nullptr) return 0;
  Quarel_Context *core = event->e.core;
  const OsHooks_Handlers *t = &Core_hostSlot(core)->hooks->handlers;
  OsHooks_CoreEvent *e = &event->e;
  if (event->kind == 0) {
    switch (e->code) {
      case AppEvent_Host_KeyPress:
        if (t->keyPress != nullptr) t->keyPress(core, e->data[0], e->data[1], 0, 0, 0);
        return 0;
      case AppEvent_Host_KeyRelease:
        if (t->keyRelease != nullptr) t->keyRelease(core, e->data[0], 0, 0, 0, 0);
        return 0;
      case AppEvent_Host_Expose:
        if (t->expose != nullptr) t->expose(core, 0, 0, 0, 0, 0);
        return 0;
      case AppEvent_Host_ShutDown:
        Error_signalOomIfOom(Pal_Thread_cancelShutdown(core->keldaContext));
        if (t->shutDownEvent != nullptr) t->shutDownEvent(core, 0, 0, 0, 0, 0);
        return 1;
      default:
        return 0;
    }
  }
  switch (e->code) {
    case AppEvent_Config:
      OsHooks_configSet(e);
      break;
    case AppEvent_LoadMemory:
      loadFromMemory(core, e);
      break;
    case AppEvent_LoadUrl:
      if (t->loadDocumentEvent != nullptr) t->loadDocumentEvent(core, e->data[0], e->data[1], e->data[2], 0, 0);
      Url_destroy((Url *)e->data[1]);
      e->data[1] = 0;
      break;
    case AppEvent_Custom:
      callLocked(core, e->data[0], e->data[1], e->data[2]);
      break;
    case AppEvent_HqUpdate:
      callLocked(core, e->data[0], e->data[1], e->data[3]);
      break;
    case AppEvent_GotoPage:
      if (e->data[1] != 0)
        ((void (*)(Quarel_Context *, void *))e->data[1])(core, (void *)e->data[0]);
      break;
    default:
      callProduct(core, event);
      break;
  }
  return 0;
}
