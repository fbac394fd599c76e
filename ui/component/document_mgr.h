// The document manager component ("Document Manager", 0x102000A): ties the
// document engine's modules to the component framework. Creating it brings
// up each module the documents need that is not already up (worker pool,
// document model, document engine, the document thumbnailer as the
// engine's plug-in, renderer core, layout, document tracker) and remembers
// which; its destruction takes down exactly those,
// in reverse. Modules the engine's start list brought up stay with it.
#pragma once

#include <stdint.h>

#include "libraries/platform/thread/pal_thread.h"
#include "ui/component/component_mgr.h"

enum {
  DocumentMgr_Workers = 1 << 0,
  DocumentMgr_Model = 1 << 1,
  DocumentMgr_Engine = 1 << 2,
  DocumentMgr_Renderer = 1 << 3,
  DocumentMgr_Layout = 1 << 4,
  DocumentMgr_Tracker = 1 << 5,
  DocumentMgr_Thumbnailer = 1 << 6 // the document thumbnailer as the engine's plug-in
};

typedef struct IDocumentMgrClass {
  IUnknownBaseClass base;
  uint32_t broughtUp; // DocumentMgr_* bits of the modules this component started
  int hasMutex;
  Pal_Thread_Mutex mutex;
} IDocumentMgrClass;

// 0, or 1 when the component or a module cannot be made (*out unchanged;
// every module it brought up is down again). 8 for a null context or out.
int DocumentMgr_create(Kelda_Context *ctx, IDocumentMgrClass **out);
