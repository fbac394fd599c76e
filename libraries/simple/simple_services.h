// The framework's document services beyond viewing: saving, exporting and
// sending (simple_save.cpp), the document search (simple_search.cpp), the
// selection, clips and table edits (simple_selection.cpp), document
// information and stopping (simple_view.cpp), the pointer, the focusable
// rectangle, image animations and the history hooks (simple_pointer.cpp),
// link transitions (simple_transition.cpp), external downloads
// (simple_download.cpp) and the network layer's authentication and
// certificate questions (simple_auth.cpp).
//
// Unless said otherwise these run on the core thread under the component
// lock; the QuarelSearch_* entries and SimpleApp_restart/stopImageAnimations
// may be called from any thread and only queue work for the core thread.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct SimpleLib;
struct SimpleDocument;
struct Url;
struct Edr;
struct Event;
struct File;
struct Kelda_Context;
struct Quarel_Context;
struct QuarelUserRequest_Request;
struct Clipboard_Object;
struct Alien_Context;

/* ---- save, export, send ------------------------------------------------------------------- */

// The request a queued save carries (owned by the queued event, then by
// the save). fileName 8-bit, null for the document's own source.
typedef struct SimpleSave_Request {
  struct SimpleDocument *document;
  char *fileName;
  struct Url *target;
  struct Url *temporary;
  int send;
  int exportFlag;
  int exportOption;
  int32_t *pages;
  int pageCount;
  int targetCreated; // a send's attachment did not exist before: it is ours to delete
  int result;        // the engine's result, carried to the core thread
  uint32_t viewKey;  // the slot saved, looked up again when the save ends
  struct Quarel_Context *core;
} SimpleSave_Request;

// Queue a save (null name: over the source). 0, 1 or the queue's error.
int AppSimple_saveDocument(struct SimpleLib *lib, const char *fileName);
// Points the current document (its source and its slot) at fileName, as a
// save there would: 0, 1536 without a document, or the URL's error.
int AppSimple_setDocumentSource(struct SimpleLib *lib, const char *fileName);
int AppSimple_exportDocument(struct SimpleLib *lib, const char *fileName, int option, const int32_t *pages,
                             int count);
int exportDocument(struct SimpleLib *lib, const char *fileName, int option, int send, const int32_t *pages,
                   int count);
// The name is joined to the folder of "Quarel_settingsPath"; a name that is
// empty or holds "/", "\\" or ".." gives 8.
int AppSimple_exportAndSendDocument(struct SimpleLib *lib, const char *fileName);
int AppSimple_sendDocument(struct SimpleLib *lib, const char *fileName);
void AppSimple_sendEditResult(struct SimpleLib *lib, int value);
// The 8-bit target of a send: folder joined with name ("/" added unless
// the folder ends with one); null for a missing or unsafe name.
char *AppSimple_joinSendName(const char *folder, const char *name);
// The queued work and the engine's end of a save (public for tests).
void saveDocument(struct SimpleLib *lib, SimpleSave_Request *request);
void copyDocument(struct SimpleLib *lib, SimpleSave_Request *request);
void saveResultInfoHandler(void *request, int *result);
void SimpleSave_freeRequest(SimpleSave_Request *request);
// Copies an open source to an open target through the file loans: ends on
// an empty read loan only. 0 or the first error.
int SimpleSave_copyFile(struct File *from, struct File *to);
int sendDocumentUserRequest(struct Kelda_Context *engine, struct SimpleLib *lib, struct SimpleDocument *doc,
                            const struct Url *fileUrl, int isPdf, int deleteAfter);

/* ---- search --------------------------------------------------------------------------------- */

typedef struct SimpleSearch_Start {
  uint16_t *text; // owned
  int32_t matchCase;
  int32_t parameter1, parameter2;
  int32_t list;
  int32_t before, after;
  int32_t maximum;
} SimpleSearch_Start;

int QuarelSearch_start(struct Quarel_Context *core, const char *text, int matchCase, int32_t p1, int32_t p2);
int QuarelSearch_startList(struct Quarel_Context *core, const char *text, int matchCase, int32_t p1, int32_t p2,
                           int32_t maximum, int32_t before, int32_t after);
int QuarelSearch_forward(struct Quarel_Context *core);
int QuarelSearch_back(struct Quarel_Context *core);
int QuarelSearch_snapToResult(struct Quarel_Context *core);
int QuarelSearch_snapToResultId(struct Quarel_Context *core, int32_t result);
int QuarelSearch_fromPage(struct Quarel_Context *core, int32_t page);
int QuarelSearch_cancel(struct Quarel_Context *core);

// Slot 4 of the feature-access record, made by the first search start.
typedef struct SimpleSearch_Feature {
  void (*docClose)(struct SimpleDocument *doc);
  void (*finalise)(struct SimpleLib *lib);
} SimpleSearch_Feature;

// Takes the record over (frees it).
void AppSimple_searchStart(struct SimpleLib *lib, SimpleSearch_Start *start);
void AppSimple_searchForward(struct SimpleLib *lib);
void AppSimple_searchBack(struct SimpleLib *lib);
void AppSimple_searchSnapToResult(struct SimpleLib *lib);
void AppSimple_searchSnapToResultId(struct SimpleLib *lib, int32_t result);
void AppSimple_searchGotoPage(struct SimpleLib *lib, int32_t page);
void AppSimple_searchCancel(struct SimpleLib *lib);
void AppSimple_searchDocClose(struct SimpleDocument *doc);
void AppSimple_searchFinalise(struct SimpleLib *lib);
int AppSimple_searchInProgress(struct SimpleLib *lib);
int AppSimple_waitingForTranslation(struct SimpleLib *lib);
void AppSimple_reportOutOfMemory(struct Quarel_Context *core, void *unused);
struct Layout_SearchResultInfo;
// The search service's report of a step for the slot user (from its
// worker): copied and queued for the core thread.
void searchPostResult(void *user, int direction, const struct Layout_SearchResultInfo *info);
// The search service's parameter: a whole number times 65536, held to the
// 32-bit range.
int32_t AppSimple_searchParameter(int32_t value);

/* ---- selection, clips, tables ------------------------------------------------------------ */

void AppSimple_getSelectionRegion(struct SimpleLib *lib);
void AppSimple_getSelectionLimits(struct SimpleLib *lib, struct SimpleDocument *doc, Point *startPoint,
                                  Point *endPoint, BoundingBox *box, int *start, int *end, uint32_t *flags,
                                  int *page);
int AppSimple_moveSelection(struct SimpleLib *lib, int startStep, int endStep, int report);
int AppSimple_cancelSelection(struct SimpleLib *lib);
void AppSimple_setSelectionPoint(struct SimpleLib *lib, int kind, int x, int y);
int AppSimple_setSelectionDimensions(struct SimpleLib *lib, int width, int height);
int AppSimple_setSelectionPosition(struct SimpleLib *lib, int x, int y);
int AppSimple_getSelectionText(struct SimpleLib *lib, char **text);
int AppSimple_setSelectionText(struct SimpleLib *lib, const char *text);
int AppSimple_getSelectionStyle(struct SimpleLib *lib, char **name);
int AppSimple_setSelectionStyle(struct SimpleLib *lib, const char *declaration);
int AppSimple_getSelectionCellFormat(struct SimpleLib *lib, char **format);
int AppSimple_setSelectionCellFormat(struct SimpleLib *lib, const char *format);
int AppSimple_tableMergeSelectedCells(struct SimpleLib *lib);
int AppSimple_tableUnmergeSelectedCells(struct SimpleLib *lib);
int AppSimple_tableGetColumnSize(struct SimpleLib *lib, int32_t *size);
int AppSimple_tableSetColumnSize(struct SimpleLib *lib, const int32_t *size);
int AppSimple_tableGetRowSize(struct SimpleLib *lib, int32_t *size);
int AppSimple_tableSetRowSize(struct SimpleLib *lib, const int32_t *size);
int AppSimple_tableInsertRowColumn(struct SimpleLib *lib, int kind);
// Where a table insert of that kind goes for the selected range: rows or
// columns (*column), the first index and as many as are selected.
void AppSimple_tableInsertPlace(int kind, int32_t firstColumn, int32_t firstRow, int32_t lastColumn, int32_t lastRow,
                                int *column, int32_t *index, int32_t *count);
int AppSimple_tableDeleteRowColumn(struct SimpleLib *lib, int kind);
int AppSimple_editPage(struct SimpleLib *lib, int kind);
int AppSimple_copyClip(struct SimpleLib *lib, struct Clipboard_Object *clip, int option);
int AppSimple_pasteClip(struct SimpleLib *lib, struct Clipboard_Object *clip, int option, int x, int y,
                        int *result);
int AppSimple_setClipText(struct SimpleLib *lib, struct Clipboard_Object *clip, const char *text);
int AppSimple_setInsertionPoint(struct SimpleLib *lib, int x, int y);
int AppSimple_insertImage(struct SimpleLib *lib, const struct Url *image);
int AppSimple_removeDraggedSelection(struct SimpleLib *lib);

/* ---- document information and stopping ------------------------------------------------- */

struct Url *AppSimple_getUrl(struct SimpleLib *lib, void *view);
void AppSimple_setViewStateEvent(struct SimpleLib *lib, void *event);
void AppSimple_getViewStateEvent(struct SimpleLib *lib);

/* ---- pointer, focusable rectangle, image animations, history hooks -------------------- */

// Context item 2: the registrations' count and the function through which
// the engine moves the host's pointer (read by QevPointer_setPosition).
typedef struct SimpleApp_PointerItem {
  intptr_t useCount;
  void (*setPosition)(struct Alien_Context *host, int x, int y);
} SimpleApp_PointerItem;

typedef struct SimpleApp_PointerRecord {
  struct Edr *focusDocument;
  struct Edr_Object *focusObject;
  BoundingBox *box;
} SimpleApp_PointerRecord;

int CommonPointer_registerHandlers(struct Quarel_Context *core);
void CommonPointer_unregisterHandlers(struct Quarel_Context *core);
int SimpleApp_registerPointerCallbacks(struct SimpleLib *lib);
void SimpleApp_unregisterPointerCallbacks(struct SimpleLib *lib);
void SimpleApp_movePointerToFocus(struct SimpleLib *lib);
void movePointerToFocus(struct SimpleLib *lib, void *record);
// The point the pointer goes to for a focus box whose corners are screen
// points p0, p1 (y up) on a W x H screen; 0 when the box is off the screen.
int SimpleApp_pointerPoint(Point p0, Point p1, int W, int H, Point *out);
void SimpleApp_Focus_getFocusableRectangle(struct SimpleLib *lib, BoundingBox *rectangle);
int SimpleApp_Focus_setFocusableRectangle(struct SimpleLib *lib, const BoundingBox *rectangle);
int SimpleApp_restartImageAnimationsInternal(struct SimpleLib *lib, void *view);
int SimpleApp_stopImageAnimationsInternal(struct SimpleLib *lib, void *view);
int SimpleApp_restartImageAnimations(struct Quarel_Context *core, void *view);
int SimpleApp_stopImageAnimations(struct Quarel_Context *core, void *view);
int History_eventHandler(struct Quarel_Context *core, int code, void *data, intptr_t historyKey);
void History_addVBookmark_QEV(struct Quarel_Context *core, const uint16_t *fileName);
int History_UrlList_doRequestChangeTitleDialogue(struct Kelda_Context *engine, const char *currentTitle,
                                                 char **newTitle);

/* ---- link transitions -------------------------------------------------------------------- */

void SimpleApp_handleTransition(struct Kelda_Context *engine, struct Event *event, struct SimpleLib *lib);
// The transition type of a link's flags (first match: popup, new view,
// script, refresh, else normal).
int SimpleApp_transitionType(int flags);
// 1 for the schemes a link may open outside the engine: http, https, mailto.
int SimpleApp_mayOpenExternally(const struct Url *url);
int doTransitionRequest(struct SimpleLib *lib, struct SimpleDocument *doc, const struct Url *url, int type,
                        int frame, int *answer);

/* ---- external downloads ------------------------------------------------------------------ */

int CommonDownload_initialiseDownloadCallbacks(struct Kelda_Context *engine);
// 1 when mime matches an entry of the space-separated list (entries ending
// "*" match by prefix, "*" alone or leading "*" everything), case-insensitive.
int CommonDownload_mimeMatches(const char *list, const char *mime);
void CommonDownload_finaliseExternalDocument(void *record);
// Marks an external record's download as stopped by the user.
void CommonDownload_stopExternalDocument(void *record);
// Host entry: stops the download of that id (its view key) on the core thread.
int QuarelDownload_cancel(struct Quarel_Context *core, void *download);

/* ---- authentication and certificate questions ------------------------------------------ */

// The event carries {sub-kind, question}, the question being the network
// layer's HttpAuthRequest. The answer is written into the question from the
// user-request worker: the question lives (a reference is held) until one
// of its two functions has run.
int SimpleAuth_handleEvent(struct Kelda_Context *engine, struct Event *event, struct SimpleLib *lib);
