// History and bookmark lists: a UrlList with the policies of a browsing
// history or a bookmark list.
//
// A HistoryList bounds its entries by a property (dropping its oldest entry
// when full, or refusing a new one), keeps its list file and thumbnail BMP
// files in one folder, derives an entry's document type from its URL, saves
// thumbnails, bookmarks history entries with a copy of their thumbnail,
// imports and exports visual bookmarks, completes typed URLs and tells a
// callback what changed. Entries are addressed by their index in the list.
#pragma once

#include <stdint.h>

#include "libraries/dataproviders/history/url_list.h"

struct Url;
struct Wasp_Bitmap;
struct Kelda_Context;

typedef void (*HistoryList_EventFn)(int event, void *data);

struct HistoryList {
  UrlList *urls;
  uint16_t *folder; // null: no file, no thumbnails
  uint16_t *file;   // null: no list file
  struct Kelda_Context *context;
  HistoryList_EventFn eventFn;
  void *eventData;
  char *vBookmarkPath;
  int dropOldest;
  int temporary;
  char *maxEntriesKey;
  int32_t maxEntries;
};

enum {
  HistoryList_Event_Created = 1,
  HistoryList_Event_Deleted = 2,
  HistoryList_Event_Changed = 3,
  HistoryList_Event_Emptied = 4,
  HistoryList_Event_Sorted = 5,
  HistoryList_Event_VBookmark = 9,
  HistoryList_Flag_Secret = 1,
  HistoryList_Flag_Bookmarked = 2
};

HistoryList *HistoryList_create(const uint16_t *folder, const uint16_t *fileName, struct Kelda_Context *ctx,
                                const char *maxEntriesKey, int dropOldest, const char *maxFileLengthKey,
                                int temporary);
void HistoryList_destroy(HistoryList **list, int unregister);
int HistoryList_registerForEvents(HistoryList *list, HistoryList_EventFn fn, void *data);
void HistoryList_doCallback(HistoryList *list, int event);

UrlListItem *HistoryList_createEntry(HistoryList *list, const uint16_t *title, const struct Url *url, int *index);
int HistoryList_deleteEntry(HistoryList *list, int index);
int HistoryList_deleteList(HistoryList *list);
int HistoryList_getNumberOfEntries(const HistoryList *list);
int HistoryList_getNewestItem(const HistoryList *list);

struct Url *HistoryList_getUrl(const HistoryList *list, int index);
uint16_t *HistoryList_getUrlUtf16(const HistoryList *list, int index);
char *HistoryList_getUrlUtf8(const HistoryList *list, int index);
uint16_t *HistoryList_getTitleUtf16(const HistoryList *list, int index);
char *HistoryList_getTitleUtf8(const HistoryList *list, int index);
uint32_t HistoryList_getDate(const HistoryList *list, int index);
int32_t HistoryList_getCategory(const HistoryList *list, int index);
int32_t HistoryList_getDocumentType(const HistoryList *list, int index);
uint32_t HistoryList_getFlags(const HistoryList *list, int index);
int32_t HistoryList_getPageNum(const HistoryList *list, int index);
int32_t HistoryList_getZoom(const HistoryList *list, int index);
int32_t HistoryList_getXpos(const HistoryList *list, int index);
int32_t HistoryList_getYpos(const HistoryList *list, int index);
int32_t HistoryList_getWidth(const HistoryList *list, int index);
int32_t HistoryList_getHeight(const HistoryList *list, int index);
int32_t HistoryList_getFlowMode(const HistoryList *list, int index);

int HistoryList_setPageNum(HistoryList *list, int index, int32_t value);
int HistoryList_setZoom(HistoryList *list, int index, int32_t value);
int HistoryList_setXpos(HistoryList *list, int index, int32_t value);
int HistoryList_setYpos(HistoryList *list, int index, int32_t value);
int HistoryList_setWidth(HistoryList *list, int index, int32_t value);
int HistoryList_setHeight(HistoryList *list, int index, int32_t value);
int HistoryList_setFlowMode(HistoryList *list, int index, int32_t value);
int HistoryList_setTitleUtf16(HistoryList *list, int index, const uint16_t *title);
int HistoryList_setTitleUtf8(HistoryList *list, int index, const char *title);
int HistoryList_setFlags(HistoryList *list, int index, int set, uint32_t bits);
int HistoryList_setCategory(HistoryList *list, int index, int32_t category);

int HistoryList_searchForUrl(const HistoryList *list, int start, const struct Url *url);
int HistoryList_searchForDocumentType(const HistoryList *list, int start, int32_t type);
int HistoryList_searchForCategory(const HistoryList *list, int start, int32_t category);
int HistoryList_searchForDateRange(const HistoryList *list, int start, uint32_t from, uint32_t to);
int HistoryList_updateFrequency(HistoryList *list, const struct Url *url);
int HistoryList_sort(HistoryList *list, int kind, int descending);
int HistoryList_autocompleteUrl(HistoryList *list, const uint16_t *prefix, UrlList **result, int max);

uint16_t **HistoryList_getAllCategoryNames(const HistoryList *list, int32_t *count);
uint16_t *HistoryList_getCategoryNameUtf16(const HistoryList *list, int index);
char *HistoryList_getCategoryNameUtf8(const HistoryList *list, int index);
int HistoryList_setCategoryNameUtf16(HistoryList *list, int index, const uint16_t *name);
int HistoryList_setCategoryNameUtf8(HistoryList *list, int index, const char *name);

int HistoryList_lockSecret(HistoryList *list);
int HistoryList_unlockSecret(HistoryList *list);

int HistoryList_setMaxThumbnails(HistoryList *list, int32_t max);
int HistoryList_hasThumbnailUrl(const HistoryList *list, int index);
struct Url *HistoryList_getThumbnailUrl(const HistoryList *list, int index);
uint16_t *HistoryList_getThumbnailUrlUtf16(const HistoryList *list, int index, int pathOnly);
char *HistoryList_getThumbnailUrlUtf8(const HistoryList *list, int index);
int HistoryList_setThumbnailUrl(HistoryList *list, UrlListItem *entry, const char *urlUtf8);
int HistoryList_saveThumbnail(HistoryList *list, UrlListItem *entry, const struct Wasp_Bitmap *bitmap);

int HistoryList_saveAsBookmark(HistoryList *bookmarks, HistoryList *history, int index);
int HistoryList_addVBookmark(HistoryList *list, const char *path);
void HistoryList_saveCurrentVBookmark(HistoryList *list, char *path);
int HistoryList_saveAsVBookmark(HistoryList *list, int index);

// The document type of a URL by its path's extension (1 web page, 2 doc …, 0 other).
int32_t HistoryList_documentTypeOf(const struct Url *url);
