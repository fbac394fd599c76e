// The history service: the engine's browsing history, its bookmarks and one
// back-and-forward session per document view.
//
// History (the engine context's history field) holds sessions, each a
// HistoryList with a current position: the global history (key -1, file
// "history.dat"), the bookmarks (key -2, "bookmarks.dat") and a temporary
// session per view (keys 1, 2 ...). The application's history hook tells it
// which document a view shows (History_fileInfo) and what its thumbnail
// looks like (History_thumbnail); the two are paired by a document id. The
// service also answers the document model's link-visited question (through
// libraries/core/history_db.h) from the global history.
#pragma once

#include <stdint.h>

struct Url;
struct Wasp_Bitmap;
struct Kelda_Context;
struct HistoryList;
struct UrlListItem;

typedef void (*History_ReloadFn)(struct Kelda_Context *ctx, int key, void *data, const char *urlUtf8);
struct History_Session;
struct History;
typedef int (*History_NavigationFn)(void *data, struct History_Session *session, struct History *history);
typedef void (*History_SessionEventFn)(int navigationCode, void *data);

struct History_Session {
  struct HistoryList *list;
  int current;
  int key;
  struct Wasp_Bitmap *pendingThumbnail;
  struct UrlListItem *awaitingEntry;
  int documentId;
  History_Session *next;
  History_SessionEventFn eventFn;
  void *eventData;
  int thumbnailWriteOnce;
};

struct History {
  History_Session *sessions;
  int nextKey;
  void (*finalise)(struct Kelda_Context *ctx, int unregister);
  void (*sessionFinaliseHook)(struct Kelda_Context *ctx, int unregister);
  History_ReloadFn reloadFn;
  void *reloadData;
  History_NavigationFn navigationFn;
  void *navigationData;
  uint16_t *folder;   // thumbnails and list files; null: none kept
  uint16_t *listFile; // the global history's file name in folder
};

enum {
  History_Key_Global = -1,
  History_Key_Bookmarks = -2,
  History_Nav_First = 1,
  History_Nav_Middle = 2,
  History_Nav_Last = 3,
  History_Nav_Only = 4
};

// Service.
int History_initialise(struct Kelda_Context *ctx);
int History_finalise(struct Kelda_Context *ctx);
int History_finaliseQuick(struct Kelda_Context *ctx);
void History_registerReloadFn(struct Kelda_Context *ctx, History_ReloadFn fn, void *data);
void History_registerNavigationFn(struct Kelda_Context *ctx, History_NavigationFn fn, void *data);
History_Session *History_getSessionFromKey(struct Kelda_Context *ctx, int key);
// The link-visited answer of the global history: visited = 1 when url is in it.
int History_linkVisited(struct Kelda_Context *ctx, const struct Url *url, int *visited);

// Sessions.
int History_Session_create(struct Kelda_Context *ctx);
void History_Session_destroy(struct Kelda_Context *ctx, int key);
History_Session *History_Session_registerForEvents(struct Kelda_Context *ctx, int key, History_SessionEventFn fn,
                                                   void *data);
int History_Session_updateCurrentPosition(struct Kelda_Context *ctx, int key, int delta);
int History_Session_getSize(struct Kelda_Context *ctx, int key);
char *History_Session_getUrlUtf8(struct Kelda_Context *ctx, int key, int index);
struct Url *History_Session_getUrl(struct Kelda_Context *ctx, int key, int index);
char *History_Session_getTitle(struct Kelda_Context *ctx, int key, int index);
uint32_t History_Session_getDate(struct Kelda_Context *ctx, int key, int index);
struct Url *History_Session_getThumbnailUrl(struct Kelda_Context *ctx, int key, int index);
char *History_Session_getThumbnailUrlUtf8(struct Kelda_Context *ctx, int key, int index);
int32_t History_Session_getFlowMode(struct Kelda_Context *ctx, int key, int index);
int32_t History_Session_getHeight(struct Kelda_Context *ctx, int key, int index);
int32_t History_Session_getWidth(struct Kelda_Context *ctx, int key, int index);
int32_t History_Session_getYpos(struct Kelda_Context *ctx, int key, int index);
int32_t History_Session_getXpos(struct Kelda_Context *ctx, int key, int index);
int32_t History_Session_getZoom(struct Kelda_Context *ctx, int key, int index);
int32_t History_Session_getPageNum(struct Kelda_Context *ctx, int key, int index);
int32_t History_Session_getDocumentType(struct Kelda_Context *ctx, int key, int index);
int History_Session_setFlowMode(struct Kelda_Context *ctx, int key, int index, int32_t value);
int History_Session_setHeight(struct Kelda_Context *ctx, int key, int index, int32_t value);
int History_Session_setWidth(struct Kelda_Context *ctx, int key, int index, int32_t value);
int History_Session_setYpos(struct Kelda_Context *ctx, int key, int index, int32_t value);
int History_Session_setXpos(struct Kelda_Context *ctx, int key, int index, int32_t value);
int History_Session_setZoom(struct Kelda_Context *ctx, int key, int index, int32_t value);
int History_Session_setPageNum(struct Kelda_Context *ctx, int key, int index, int32_t value);
int History_Session_setTitleUtf8(struct Kelda_Context *ctx, int key, int index, const char *title);
int History_Session_setCategoryNameUtf8(struct Kelda_Context *ctx, int key, int index, const char *name);
int History_Session_setCategory(struct Kelda_Context *ctx, int key, int index, int32_t category);
int History_Session_setFlags(struct Kelda_Context *ctx, int key, int index, int set, uint32_t bits);
int History_Session_deleteList(struct Kelda_Context *ctx, int key);
int History_Session_deleteEntry(struct Kelda_Context *ctx, int key, int index);
int History_Session_reorderList(struct Kelda_Context *ctx, int key, int kind, int descending);
int History_Session_searchForUrl(struct Kelda_Context *ctx, int key, int start, const struct Url *url);
int History_Session_searchForCategory(struct Kelda_Context *ctx, int key, int start, int32_t category);
int History_Session_searchForDocumentType(struct Kelda_Context *ctx, int key, int start, int32_t type);
int History_Session_saveAsVBookmark(struct Kelda_Context *ctx, int key, int index);
int History_Session_setMaxThumbnails(struct Kelda_Context *ctx, int key, int32_t max);

// Document notifications.
void History_fileInfo(struct Kelda_Context *ctx, const char *urlUtf8, const char *titleUtf8, int documentId, int key);
int History_thumbnail(struct Kelda_Context *ctx, const void *pixels, int width, int height, int strideBytes,
                      int ignore, int documentId, int key);
void History_reset(struct Kelda_Context *ctx, int key);
void History_cloneEntry(struct Kelda_Context *ctx, const struct Url *url, int key);

// Bookmarks.
char *History_returnCurrentPage(struct Kelda_Context *ctx, int key);
int History_saveCurrentPageAsBookmark(struct Kelda_Context *ctx, int key);
void History_saveCurrentVBookmark(struct Kelda_Context *ctx, char *path);
int History_addVBookmark(struct Kelda_Context *ctx, const char *path);
void History_doSortCallback(struct Kelda_Context *ctx, int event);
