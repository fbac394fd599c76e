// The document thumbnailer: a document plug-in owning one tiling container
// with a thumbnail per page. Its render handler draws a page thumbnail on
// the tiling thread, first asking the document engine for the page when the
// document is loaded on demand; document updates keep the number of
// thumbnails equal to the number of pages and mark a changed page's
// thumbnail for drawing again.
#pragma once

#include "libraries/edr/loading/cde_ondemand.h"
#include "libraries/edr/edr.h"

struct Kelda_Context;
struct Tiling_Container;

struct EdrThumbnailer;

// One outstanding page request of the thumbnailer.
struct EdrThumbnailer_Request {
  EdrThumbnailer *thumbnailer;
  int32_t page;
  CdeOnDemandRequest *handle; // null once ended
  int loaded;
  EdrThumbnailer_Request *next;
};

struct EdrThumbnailer {
  // First word: the plug-in's destroy function (how a document's plug-in is
  // recognised as a thumbnailer).
  void (*destroy)(void *thumbnailer);
  Kelda_Context *kelda;
  Edr *document;
  Tiling_Container *container; // null without a tiling context
  int renderOnDemand;
  EdrThumbnailer_Request *requests;
};

// Makes every document created from now on carry a thumbnailer.
void EdrThumbnailer_register(Kelda_Context *kelda);
// The plug-in constructor. 0, 1 (out of memory) or the container's or the
// update registration's error.
int EdrThumbnailer_create(Kelda_Context *kelda, Edr *document, void **thumbnailer);
// Null accepted.
void EdrThumbnailer_destroy(EdrThumbnailer *thumbnailer);
// The document's thumbnailer, or null.
EdrThumbnailer *EdrThumbnailer_fromEdr(Edr *document);
Tiling_Container *EdrThumbnailer_getTilingContainer(EdrThumbnailer *thumbnailer);
