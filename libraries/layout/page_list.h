// The page list: the laid-out pages of a document, kept in its visual data
// and sorted by (section, page). Each page owns a chain of layout
// containers; a container holds static objects (kind 0), shows a page of
// another document (kind 3) or holds a nested chain (kind 4).
//
// Everything outside layout reads pages through the page API below. A page
// is taken with Edr_Layout_getPage in one of four lock modes and given back
// with Edr_Layout_releasePage in the same mode; while it is held the
// document's layout timer is paused. Layout adds, replaces and prunes pages
// under the visual-data write lock; information events (1 page added, 2
// pages removed, 35 page cut) are sent after that lock is released.
#pragma once

#include <stdint.h>

#include "libraries/layout/static_object.h"

typedef struct Edr Edr;
struct Wasp_Bitmap;
struct PartialLayout;
struct TabularStructure;

enum {
  Layout_Container_Objects = 0,
  Layout_Container_View = 3,
  Layout_Container_Nested = 4
};

typedef struct Layout_Container {
  Edr *doc;
  int32_t section;
  int32_t page;
  BoundingBox box; // a root's top is y1 = 0, its bottom y0 negative
  intptr_t extra;  // copied from the template, not used here
  Layout_Colour background;
  struct Wasp_Bitmap *thumbnail;       // owned
  struct Wasp_Bitmap *thumbnailScaled; // owned
  void *aux;                           // owned block
  Edr_Layout_Clip *clips;              // owned
  int32_t kind;
  struct Wasp_Transform *transform; // owned
  struct PartialLayout *reflow;     // owned
  void *content; // kind 0: first static object; 3: the view object; 4: first nested container
  void (*lockDecorations)(Edr *doc);
  void (*unlockDecorations)(Edr *doc);
  void *decorations; // owned
  struct Layout_Container *next;
} Layout_Container;

// The five start-position words of a page (the first is the first document
// object laid out on the page).
typedef struct Edr_Layout_StartPosition {
  intptr_t words[5];
} Edr_Layout_StartPosition;

typedef struct Edr_Layout_Page {
  Layout_Container *root; // owned
  int32_t page;
  int32_t section;
  int32_t mode; // 0 paged, 1 flow, 2 reflow
  int32_t placeholder;
  int32_t outdated;
  int32_t marquee;
  int32_t blink;
  Edr_Layout_StartPosition start;
  struct Edr_Layout_Page *next;
  Edr *doc; // the document whose list holds the page
  // 1: the page's content was given back while memory ran short (its root
  // keeps the page's box); 2: its layout again has been asked for. Taking
  // the page asks for it to be laid out again from its start.
  int32_t evicted;
  uint64_t used;  // when the page was last taken or laid out, for choosing what to give back
  uint64_t shown; // when the page was last taken (drawn, hit, searched ...), 0 never
} Edr_Layout_Page;

typedef struct Edr_Layout_ContainerRef Edr_Layout_ContainerRef;

enum {
  Edr_Layout_Lock_Read = 0,          // read document, read visual data
  Edr_Layout_Lock_WriteDoc = 1,      // write document, read visual data
  Edr_Layout_Lock_WriteVisual = 2,   // read document, write visual data
  Edr_Layout_Lock_WriteBoth = 3      // write document, write visual data
};

/* ---- page access ------------------------------------------------------------------- */

// 0 with *page held in mode, or 0x1001 (no lock held) or a lock error.
int Edr_Layout_getPage(Edr_Layout_Page **page, Edr *doc, int32_t section, int32_t pageNumber,
                       int mode);
// By 0-based position; 0 or less gives the first page.
int Edr_Layout_getPageContainer(Edr_Layout_Page **page, Edr *doc, int32_t index, int mode);
void Edr_Layout_releasePage(Edr_Layout_Page *page, int mode);
int Edr_Layout_getPageRef(Edr_Layout_Page **page, Edr *doc, int32_t index);
void Edr_Layout_releasePageRef(Edr_Layout_Page **page);
int Edr_Layout_getSectionAndPage(int32_t *section, int32_t *pageNumber, Edr *doc, int32_t index);
int Edr_Layout_getDocumentPageNumber(int32_t *index, Edr *doc, int32_t section,
                                     int32_t pageNumber);
// 0x600 for a null doc, 8 for a null count.
int Edr_Layout_countPages(Edr *doc, int32_t *count);
int32_t Edr_Layout_countPagesToSectionStart(Edr *doc, int32_t section);
int Edr_Layout_isLaidOut(Edr *doc);
Edr_Layout_Page *Edr_Layout_firstPage(const Edr_Layout_Page *page);
Edr_Layout_Page *Edr_Layout_nextPage(const Edr_Layout_Page *page);
Layout_Container *Edr_Layout_getPageBase(const Edr_Layout_Page *page);
int Edr_Layout_Page_isPlaceHolder(const Edr_Layout_Page *page);
int Edr_Layout_getPageFlowModeNoLock(const Edr_Layout_Page *page);
int Edr_Layout_getPageFlowMode(Edr *doc, int32_t section, int32_t pageNumber);
int Edr_Layout_getPageBox(Edr *doc, int32_t section, int32_t pageNumber, BoundingBox *box);
// Height (inches) into the fourth argument, width into the fifth.
int Edr_Layout_getDocumentSize(Edr *doc, int32_t section, int32_t pageNumber, float *height,
                               float *width);
// *found = 1 and *used = the box of what the page's sheet holds on it
// (cells, merged areas, tables; in the page's coordinates, as its box),
// else *found = 0: no sheet on the page, or its rows there hold nothing.
// 0 or the page lookup's error.
int Edr_Layout_getSheetUsedBox(Edr *doc, int32_t section, int32_t pageNumber, BoundingBox *used, int *found);
// *title = the sheet name of the page at index (tabs as spaces, at most
// maxLength characters, 8-bit; the caller frees it) for spreadsheet
// documents; null for others. 0 or an error.
int Edr_Layout_getPageTitle(Edr *doc, int32_t index, int32_t maxLength, char **title);
// The pan position (x, y) restricted by the page's reflow view; without one
// the position is kept. 0 or the page lookup's error.
int Edr_Layout_restrictPan(Edr *doc, int32_t section, int32_t pageNumber, int32_t x, int32_t y,
                           int32_t *outX, int32_t *outY);
int Edr_Layout_isTessalined(const Layout_Container *container);
// Gives the container a reflow view over tabular, which the view owns from
// then on. 0 or 1 (tabular still the caller's).
int Edr_Layout_setTabularStructure(Layout_Container *container, TabularStructure *tabular);
const BoundingBox *Edr_Layout_docExtent(const Layout_Container *container);

/* ---- building the list -------------------------------------------------------------- */

// Inserts, replaces (root given) or removes (root null) the page (section,
// pageNumber). status is the status the page was finished with. 0 or an
// error; the new root is never destroyed on failure.
int Edr_Layout_addPage(Edr *doc, int32_t section, int32_t pageNumber, int mode,
                       Layout_Container *root, int status, int marquee, int blink,
                       int placeholder, const Edr_Layout_StartPosition *start);
int Edr_Layout_outdatePages(Edr *doc, int32_t section);
// Gives back the content of the pages least recently taken or laid out
// once more than twice keep (1 to 64) pages hold content, keeping the keep
// most recently taken or laid out and the keep most recently taken (the
// screen's pages are drawn again and again); a page given back keeps its
// box and is laid out again when it is next taken, from its start or from
// that of a page a few before it. Pages that such a layout cannot make
// again (no start near enough, flowing, animated, placeholders) are kept,
// and none is given back while a reader holds the pages. Adding a page
// calls this while the engine's memory runs short, and the load's end
// once. The number of pages given back.
int32_t Edr_Layout_evictPages(Edr *doc, int32_t keep);
// Lays out again, now and in the caller's thread, each page from index
// first to last (0-based; last -1: to the end) whose content was given
// back; one layout goes on from such a page to the last of the range in its
// section, remaking the pages between (given back or not), and on through
// the given-back pages just after the range that begin where its last
// page's layout begins. The caller holds neither lock of the document. 0, or 1 when a page
// could not be made again (it stays given back): its layout failed, or the
// pages are held (nothing can be given back meanwhile) and memory runs
// short.
int Edr_Layout_restorePages(Edr *doc, int32_t first, int32_t last);
// A reader of every page at once (a search over the whole document) holds
// the pages while it restores and reads them: meanwhile no page gives its
// content back. Holds nest; each hold is released once.
void Edr_Layout_holdPages(Edr *doc);
void Edr_Layout_releaseHeldPages(Edr *doc);
// As the document's load ends, and after each pass over the whole document
// from then on: the pages far from the screen give their content back (as
// Edr_Layout_evictPages, keeping a few, and after the first settle every
// page taken since the one before), whatever memory is left.
void Edr_Layout_settlePages(Edr *doc);
// Where a layout that makes the page (section, pageNumber) again begins:
// the page itself when it has a start, else the latest of the few pages
// before it in its section that has one (a page that begins with the rest
// of a split table row, or inside a table laid out whole, has none; one
// that begins at a row of a long table starts at that row's first cell).
// firstPage and start are set; Layout_Status_NoSuchPage when the page is
// unknown or no page near enough has a start.
int Edr_Layout_getRestart(Edr *doc, int32_t section, int32_t pageNumber, int32_t *firstPage,
                          Edr_Layout_StartPosition *start);
int Edr_Layout_prunePages(Edr *doc);
int Edr_Layout_pruneSections(Edr *doc, int32_t section);
void Edr_Layout_destroyPages(Edr_Layout_Page *page);
Layout_Container *Edr_Layout_destroyContainerList(Layout_Container *container);
// Destroys the whole page list of a document's visual data (no lock).
void Edr_Layout_destroyPageList(Edr *doc);
// A layout pass over the document: while one runs, placeholder pages join
// the list without a page-added event each; the pass's end sends one for
// them all (they are pages a long document lays out by the thousand, and
// each event sets its receivers to work). Passes nest; the end of the
// outermost sends. Begin gives 0 or the lock's error (then no pass is
// counted, and no end is due).
int Edr_Layout_beginPass(Edr *doc);
void Edr_Layout_endPass(Edr *doc);

/* ---- containers --------------------------------------------------------------------- */

int Layout_Container_create(Layout_Container **container, const Layout_Container *tmpl,
                            struct Edr_Object *view);
void Layout_Container_add(Layout_Container *chain, Layout_Container *container);
void Layout_Container_sort(Layout_Container *container);
int Layout_Container_hasObject(Layout_Container *chain, struct Edr_Object *object);
// 1 when a page first..last of section holding its layout shows object (or
// an object under it); 0 otherwise. The caller holds the document's lock
// (read or write); this takes the visual data's read lock. The pages are
// not marked as taken.
int Edr_Layout_pagesShowObject(Edr *doc, int32_t section, int32_t first, int32_t last, struct Edr_Object *object);

int Edr_Layout_ContainerRef_create(Kelda_Context *ctx, Layout_Container *chain,
                                   Edr_Layout_ContainerRef **ref);
void Edr_Layout_ContainerRef_addRef(Edr_Layout_ContainerRef *ref);
void Edr_Layout_ContainerRef_release(Edr_Layout_ContainerRef *ref);
Layout_Container *Edr_Layout_ContainerRef_chain(const Edr_Layout_ContainerRef *ref);

/* ---- render buffers ------------------------------------------------------------------ */

enum { Edr_Layout_RenderBufferCount = 6, Edr_Layout_RenderBufferSize = 0x28000 };

// 1 when the pool is claimed, 0 when it could not be allocated.
int Edr_Layout_claimRenderBuffer(Kelda_Context *ctx, int allowPartial);
void Edr_Layout_freeRenderBuffer(Kelda_Context *ctx);
void Edr_Layout_destroyRenderBuffer(Kelda_Context *ctx);

/* ---- thumbnails ----------------------------------------------------------------------- */

typedef struct Edr_Layout_ThumbnailSettings {
  int32_t minimum;    // 0: none
  int32_t maximum;    // 0: none
  int32_t resolution; // dots per inch
  int32_t scale;      // factor for scaled thumbnails
} Edr_Layout_ThumbnailSettings;

// Stores *bitmap as the page's thumbnail (the scaled one when scaled),
// resized to the page's thumbnail size keeping its top rows; *bitmap is
// cleared in every case (freed when not stored). An unscaled thumbnail
// raises a thumbnail event. 0, 0x1001 or an error.
int Edr_Visual_setPageThumbnail(Edr *doc, int32_t section, int32_t pageNumber, int scaled,
                                struct Wasp_Bitmap **bitmap);
// rect = {0, 0, w, h}; 1 when both sides are positive.
int Edr_Layout_calculateThumbnailSize(const Edr_Layout_ThumbnailSettings *settings,
                                      const Layout_Container *container, int scaled,
                                      BoundingBox *rect);
