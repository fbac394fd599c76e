// The document engine's state, one record per engine context: the list of
// documents and the count of documents still being destroyed on workers,
// settings kept equal to the property store, the handlers for documents the
// application shows itself, the navigation mode, the page-on-demand window
// and the display-callback registry. Start-up makes it; shut-down waits for
// pending destructions and frees it.
#pragma once

#include "libraries/edr/tree/edr_document.h"
#include "libraries/platform/alien_types.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/styles/edr_style_ids.h"

struct Edr_Display_Registry;
struct Edr_Style_Property;

// External-document handlers installed by the application.
typedef int (*Cde_CanHandleFn)(Kelda_Context *ctx, void *a, const void *url);
typedef int (*Cde_LoadHookFn)(Kelda_Context *ctx, void *a, void *b);
typedef int (*Cde_CreateExternalFn)(Kelda_Context *ctx, void *a, void *b, void *c);
typedef void (*Cde_DestroyExternalFn)(Kelda_Context *ctx, void *doc);

enum { Cde_Error_NoExternalHandler = 21252 };
enum { Cde_Flag_OwnEventThread = 1 };

typedef struct Cde {
  Edr_DocList docs; // list mutex, pendingDestroy and destroyDone included
  int32_t flowMode;
  int32_t flowModeParameter;
  int32_t flowFontSize; // 0x80000 at start
  int reflowRejectWidth;
  int reflowRejectHeight;
  // Kept equal to their properties while the state lives.
  int thumbMinSize;
  int thumbMaxSize;
  int thumbResolution;
  int thumbHqMultiplier;
  int incrementalLayout;
  Pal_Properties_IntMapEntry settings[6]; // the bindings of the five above
  int flags;
  int navigationMode;
  Cde_CanHandleFn canHandle;
  Cde_LoadHookFn loadHook;
  Cde_CreateExternalFn create;
  Cde_DestroyExternalFn destroy;
  int extendedRenderBuffer;
  int32_t renderBufferUse;
  Pal_Thread_Mutex renderBufferMutex; // made only when the buffer is enabled
  void **renderBuffers; // the six claimed buffers, or null
  int32_t onDemandBefore;
  int32_t onDemandAfter;
  struct Edr_Display_Registry *display;
  void *edrPlugin; // plug-in factory (Edr_PluginFactory), or null
  // The engine's default style properties, one per cascading identifier,
  // shared by every document's style data.
  struct Edr_Style_Property *defaultStyles[Edr_Style_CascadedCount];
} Cde;

// The default style properties of the engine; null without a state.
struct Edr_Style_Property **Cde_getDefaultStyles(Kelda_Context *ctx);

// Plug-in factory: may store a record in *plugin; nonzero fails the creation.
typedef int (*Edr_PluginFactory)(Kelda_Context *ctx, Edr *doc, void **plugin);

// 0, 16 without a context, 1 out of memory, or a step's error (then nothing
// is left in the context). The second argument is not read.
int Cde_initialise(Kelda_Context *ctx, void *unused, int flags);
// Waits until no document is being destroyed on a worker, then frees the
// state. Nothing without a context or state.
void Cde_finalise(Kelda_Context *ctx);
void CDE_registerEdrPlugin(Kelda_Context *ctx, Edr_PluginFactory factory);

void Cde_setExternalDocHandlers(Kelda_Context *ctx, Cde_CanHandleFn canHandle, Cde_LoadHookFn loadHook,
                                Cde_CreateExternalFn create, Cde_DestroyExternalFn destroy);
// canHandle's answer; 0 without a context, state, url or handler.
int Cde_canUrlBeHandledExternally(Kelda_Context *ctx, void *a, const void *url);
// create's result; 21252 without a handler.
int Cde_createExternalDocument(Kelda_Context *ctx, void *a, void *b, void *c);
void Cde_destroyExternalDocument(Kelda_Context *ctx, void *doc);
void Cde_setNavigationMode(Kelda_Context *ctx, int mode);
int Cde_getNavigationMode(Kelda_Context *ctx);
int Cde_extendedRenderBufferInUse(Kelda_Context *ctx);
// The thumbnail resolution setting; 8 without a context or state.
int Cde_getThumbResolution(Kelda_Context *ctx);
// Document types whose agents place "page-N" anchors themselves.
enum { Cde_DocType_Doc = 301, Cde_DocType_Pdf = 304, Cde_DocType_Docx = 309 };

// The box (x0, y0, x1, y1) and page of the anchor name (16-bit) in doc.
// In paged documents (.doc, PDF, .docx) "page-N" with N at least 1 names
// page N - 1, and the format's agent gives the box when it can; otherwise
// the document's own anchor lookup answers. box starts as zeros and *page
// as -1. 0 or an error; 16 for a null document, name or output.
int Cde_getAnchorBboxAndPage(Edr *doc, const uint16_t *name, int32_t box[4], int32_t *page);
