#include "tests/test_product.h"

#include "app/fileviewer/startup/dispman_app.h"
#include "app/fileviewer/document/fileviewer_events.h"

#include "app/fileviewer/startup/fileviewer_runtime.h"

#include <stdint.h>

#include "libraries/files/file_service.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/start/kelda_start.h"
#include "libraries/core/os_hooks.h"
#include "libraries/core/user_request.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_memory.h"
#include "libraries/start/file_registrars.h"
#include "libraries/streams/file_zip.h"
#include "libraries/fonts/font.h"
#include "libraries/images/image_formats.h"
#include "libraries/platform/alien_config.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/thread/pal_thread.h"

namespace {

const FileViewer_Glue *glue = nullptr;

// Which of a handler's words its trace line shows: bit i the word i as a
// number; Text shows word 0 as 8-bit text. Pointers and times are left out
// so that a run's trace does not depend on addresses or the clock.
enum { Text = 0x100 };

struct SlotTrace {
  const char *name;
  int shown;
};

const SlotTrace Slots[51] = {
    {"keyPress", 0x3},       {"keyRelease", 0x1},     {"hide", 0},
    {"expose", 0},           {"shutDownEvent", 0},    {"configSet", 0},
    {"loadDocumentEvent", 0x4}, {"panPosition", 0x3}, {"pointerDown", 0xE},
    {"pointerMove", 0xE},    {"pointerUp", 0xE},      {"zoom", 0xF},
    {"getZoom", 0},          {"setZoom", 0x7},        {"pan", 0x7},
    {"getPan", 0},           {"setPan", 0x3},         {"resizeRotate", 0x1F},
    {"physicalRotation", 0x1}, {"redraw", 0},         {"capture", 0x7},
    {"setActiveRectangle", 0xF}, {"fitDocument", 0},  {"flowModeSet", 0x1},
    {"flowModeGet", 0},      {"flowModeSetTextSize", 0x1}, {"slot26", 0xF},
    {"slot27", 0},           {"userRequestNotify", 0x2}, {"getFileInfo", 0},
    {"slot30", 0},           {"slot31", 0},           {"stopDocument", 0},
    {"closeDocument", 0},    {"slot34", 0},           {"slot35", 0},
    {"select", 0},           {"openLinkInNewView", 0}, {"slot38", 0},
    {"slot39", 0x1},         {"orientationChange", 0}, {"outOfMemory", 0},
    {"slot42", 0},           {"pageSummaryText", 0x3}, {"composingText", Text},
    {"committedText", Text}, {"keyboardVisible", 0x3}, {"deactivate", 0},
    {"activate", 0},         {"slot49", 0},           {"shutdownPermission", 0},
};

void trace(const char *text) { AlienDebug_output(text); }

int traceSlot(int slot, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e) {
  char line[256];
  int n = usnprintfchar(line, sizeof line, "FileViewer: %s", Slots[slot].name);
  const intptr_t words[5] = {a, b, c, d, e};
  if (Slots[slot].shown & Text) {
    n += usnprintfchar(line + n, sizeof line - (size_t)n, " %s", a != 0 ? (const char *)a : "");
  } else {
    for (int i = 0; i < 5; i++)
      if (Slots[slot].shown & (1 << i) && n < (int)sizeof line)
        n += usnprintfchar(line + n, sizeof line - (size_t)n, " %ld", (long)words[i]);
  }
  if (n < (int)sizeof line - 1) {
    line[n++] = '\n';
    line[n] = '\0';
  }
  trace(line);
  // The product always allows shut-down; every other answer is "not taken".
  return slot == 50 ? 1 : 0;
}

// Keys, pointer events and committed text go on to the UI runtime's
// UI-event sinks.
void feedRuntime(int slot, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e) {
  FileViewer_Runtime *rt = FileViewer_Runtime_get();
  if (rt == nullptr) return;
  switch (slot) {
  case 0: FileViewer_Runtime_key(rt, (int)a, 1); break;
  case 1: FileViewer_Runtime_key(rt, (int)a, 0); break;
  case 8:
  case 9:
  case 10: FileViewer_Runtime_pointerAt(rt, slot - 8, (int)b, (int)c, (int)d, (uint32_t)a); break;
  case 45: FileViewer_Runtime_text(rt, (const char *)a); break;
  // The screen's notifications go to every application: a resize (stage 2,
  // after it), the active rectangle, the on-screen keyboard, deactivation
  // and activation.
  case 17: FileViewer_Runtime_notify(rt, FileViewer_Notify_Resize, 2, (int)a, (int)b, (int)c, (int)d, (int)e); break;
  case 21: FileViewer_Runtime_notify(rt, FileViewer_Notify_ActiveRectangle, (int)a, (int)b, (int)c, (int)d, 0, 0); break;
  case 46: FileViewer_Runtime_notify(rt, FileViewer_Notify_KeyboardVisible, (int)a, (int)b, 0, 0, 0, 0); break;
  case 47: FileViewer_Runtime_notify(rt, FileViewer_Notify_Deactivate, 0, 0, 0, 0, 0, 0); break;
  case 48: FileViewer_Runtime_notify(rt, FileViewer_Notify_Activate, 0, 0, 0, 0, 0, 0); break;
  default: break;
  }
}

template <int Slot>
int handler(Quarel_Context *core, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e) {
  int result = traceSlot(Slot, a, b, c, d, e);
  feedRuntime(Slot, a, b, c, d, e);
  if (glue != nullptr && glue->handle != nullptr) glue->handle(core, Slot, a, b, c, d, e);
  return result;
}

// The host's answers to user requests (the image-pick dialog) go on to the
// broker, which hands them to their requester.
int userRequestNotify(Quarel_Context *core, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e) {
  traceSlot(28, a, b, c, d, e);
  return CommonUserRequest_hostNotify(core, a, b, c, d, e);
}

// Every slot traces; the table is the product's whole behaviour.
const OsHooks_Handlers Handlers = {
    .keyPress = handler<0>,
    .keyRelease = handler<1>,
    .hide = handler<2>,
    .expose = handler<3>,
    .shutDownEvent = handler<4>,
    .configSet = handler<5>,
    .loadDocumentEvent = handler<6>,
    .panPosition = handler<7>,
    .pointerDown = handler<8>,
    .pointerMove = handler<9>,
    .pointerUp = handler<10>,
    .zoom = handler<11>,
    .getZoom = handler<12>,
    .setZoom = handler<13>,
    .pan = handler<14>,
    .getPan = handler<15>,
    .setPan = handler<16>,
    .resizeRotate = handler<17>,
    .physicalRotation = handler<18>,
    .redraw = handler<19>,
    .capture = handler<20>,
    .setActiveRectangle = handler<21>,
    .fitDocument = handler<22>,
    .flowModeSet = handler<23>,
    .flowModeGet = handler<24>,
    .flowModeSetTextSize = handler<25>,
    .slot26 = handler<26>,
    .slot27 = handler<27>,
    .userRequestNotify = userRequestNotify,
    .getFileInfo = handler<29>,
    .slot30 = handler<30>,
    .slot31 = handler<31>,
    .stopDocument = handler<32>,
    .closeDocument = handler<33>,
    .slot34 = handler<34>,
    .slot35 = handler<35>,
    .select = handler<36>,
    .openLinkInNewView = handler<37>,
    .slot38 = handler<38>,
    .slot39 = handler<39>,
    .orientationChange = handler<40>,
    .outOfMemory = handler<41>,
    .slot42 = handler<42>,
    .pageSummaryText = handler<43>,
    .composingText = handler<44>,
    .committedText = handler<45>,
    .keyboardVisible = handler<46>,
    .deactivate = handler<47>,
    .activate = handler<48>,
    .slot49 = handler<49>,
    .shutdownPermission = handler<50>,
};

struct Product {
  Quarel_Context *core;
  Pal_Thread *thread;
  FileViewer_Runtime runtime;
};

const uint16_t PropertySetName[] = {'p', 'r', 'o', 'p', 'e', 'r', 't', 'y', 0};
const uint16_t FontRoot[] = {'f', 'i', 'l', 'e', ':', '/', '/', '/', 'u', 's', 'r', '/',
                             's', 'h', 'a', 'r', 'e', '/', 'f', 'o', 'n', 't', 's', '/', 0};
const uint16_t CurrentDirectory[] = {'.', 0};

// The engine path of the application thread, then its core event loop.
void applicationThread(void *data) {
  Product *product = (Product *)data;
  Quarel_Context *core = product->core;
  Kelda_Context *ctx = core->keldaContext;
  Alien_Context *host = core->alienContext;
  int started = 0;
  // The application's own set of file-system services: the legacy set
  // lacks the cloud services, whose URLs the cloud folder driver opens.
  int err = Kelda_initialise_pre_properties(ctx, fsRegister, nullptr);
  if (err == 0) {
    ctx->properties = Pal_Properties_initialise(ctx, PropertySetName);
    err = ctx->properties != nullptr ? Pal_Properties_initialiseCbHandlers(ctx) : Error_OutOfMemory;
  }
  // The host's configuration and the modules set many persistent values as
  // they start: the store is written once, when the start has ended.
  Pal_Properties_holdSaves(ctx->properties);
  if (err == 0) {
    AlienConfig_ready(host);
    uint16_t *resources = Pal_Properties_getString(ctx, ctx->properties, "Quarel_resourcePath",
                                                   CurrentDirectory);
    err = Kelda_initialise_post_propertiesCommon(
        ctx, nullptr, FontRoot, resources != nullptr ? resources : CurrentDirectory,
        Image_Formats_initialise, nullptr, nullptr);
    Pal_Mem_free(resources);
  }
  // The host's fonts ("Quarel_fontsDirectory"), read when the first font
  // is opened; never a reason to stop.
  if (err == 0) HostFonts_arm(ctx);
  if (err == 0) {
    AlienConfig_initialiseAgents(core, host);
    CommonUserRequest_initialise(core);
    err = FileViewer_Runtime_start(&product->runtime, ctx);
  }
  if (err == 0) FileViewer_installUe2Hooks(ctx);
  Pal_Properties_releaseSaves(ctx->properties);
  if (err == 0) {
    started = 1;
    trace("FileViewer: started\n");
    if (glue != nullptr && glue->started != nullptr) glue->started(core);
  } else {
    trace("** Kelda_initialise failed\n");
  }
  // The loop runs even after a failed start, so that shut-down is heard.
  OsHooks_processEvents(ctx);
  if (started && glue != nullptr && glue->stopping != nullptr) glue->stopping(core);
  FileViewer_removeUe2Hooks(ctx);
  if (started) FileViewer_Runtime_stop(&product->runtime);
  CommonUserRequest_finalise(core);
  // A start that failed after the property store was made undoes it too.
  if (started || ctx->properties != nullptr) Kelda_finalise(ctx, fsRegister);
  else Kelda_finalise_pre_properties(ctx, fsRegister);
  OsHooks_removeContextItem(core, OsHooks_ContextItem_FileViewer);
  Pal_Mem_free(product);
  trace("FileViewer: finished\n");
}

int productEntry(Quarel_Context *core, void *) {
  OsHooks_registerHandlers(core, &Handlers);
  Product *product = (Product *)Pal_Mem_calloc(1, sizeof *product);
  if (product == nullptr) return 0;
  product->core = core;
  if (glue != nullptr && glue->starting != nullptr) glue->starting(core);
  if (OsHooks_addContextItem(core, OsHooks_ContextItem_FileViewer, product) != 0) {
    Pal_Mem_free(product);
    return 0;
  }
  if (Pal_Thread_create(core->keldaContext, &product->thread, 4, applicationThread, product,
                        "dispManAppThread", 0) != 0) {
    OsHooks_removeContextItem(core, OsHooks_ContextItem_FileViewer);
    Pal_Mem_free(product);
    return 0;
  }
  Pal_Thread_detach(product->thread);
  return 1;
}

} // namespace

Quarel_ProductEntry FileViewerTest_entry(void) { return productEntry; }

void FileViewer_setGlue(const FileViewer_Glue *g) { glue = g; }
