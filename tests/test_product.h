// The test product: a fixture of the test builds of the viewer (tests/)
// that brings the engine up and reports what it is asked.
//
// Its entry installs a handler table in which every slot writes one trace
// line on the host's debug output ("FileViewer: <slot> <arguments>\n"),
// registers itself as context item 1 and starts the soft thread
// "dispManAppThread", which runs the engine path (engine start with the
// application's set of file-system services, fsRegister; the property
// store, the host's settings, the rest of the engine, the document
// agents), then the core event loop until shut-down, then finalises the
// engine.
#pragma once

#include "libraries/core/quarel_api.h"

// The product's entry for QuarelApp_start; the test builds compile the
// host's entry with it in place of the file viewer's.
Quarel_ProductEntry FileViewerTest_entry(void);

// Glue a test-only build of the viewer links in to drive the engine from
// the product's thread: started runs once the engine has started, handle
// after each handler's trace line (slot numbers as in the trace), stopping
// before the engine is finalised; starting (null: none) runs once the
// engine's context exists, before anything of it starts, to set its seams.
// Install it before QuarelApp_start.
typedef struct FileViewer_Glue {
  void (*started)(Quarel_Context *core);
  void (*handle)(Quarel_Context *core, int slot, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                 intptr_t e);
  void (*stopping)(Quarel_Context *core);
  void (*starting)(Quarel_Context *core);
} FileViewer_Glue;
void FileViewer_setGlue(const FileViewer_Glue *glue);
