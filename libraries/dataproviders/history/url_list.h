// URL lists: the ordered lists of visited or bookmarked documents under the
// history and the bookmarks.
//
// A UrlList holds one UrlListItem per entry (URL, title, thumbnail, dates,
// visit count, category, document type and the view position to restore)
// over the engine's List. It keeps one of several sort orders (repositioning
// an entry when the field that orders it changes), hides "secret" entries
// (flags bit 0) from lookups while locked, bounds the number of thumbnail
// files (deleting the oldest) and of category names (property
// "Quarel_bookmarkMaxCategories"), finds entries, builds autocompletion
// lists and reads and writes itself as a list file (magic 0x55524C73,
// version 0x10007). Lengths and counts read from a list file are bounded by
// the bytes the file still holds; a thumbnail is deleted only when its file
// lies inside the list's own thumbnail folder (when the list has one).
#pragma once

#include <stdint.h>

struct Url;
struct List;
struct List_Item;
struct Kelda_Context;

struct UrlListItem {
  struct Url *url;
  uint16_t *title;
  uint32_t date;
  uint32_t lastVisited;
  struct Url *thumbnailUrl;
  int32_t category;
  int32_t documentType;
  uint32_t pageNum;
  uint32_t zoom; // 16.16
  int32_t xpos, ypos;
  int32_t width, height;
  int32_t flowMode;
  uint32_t flags; // bit 0: secret
  int32_t frequency;
  struct List_Item *node;
};

struct UrlList {
  struct List *items;
  uint32_t order;
  int secretLocked;
  int32_t maxThumbnails;
  uint16_t **categoryNames;
  int32_t categoryCount;
  int32_t maxCategories;
  struct Kelda_Context *context;
  uint32_t maxFileLength;
  int dirty;
  uint16_t *thumbnailFolder; // when set, only thumbnails inside it are deleted (owned)
};

enum {
  UrlList_Magic = 0x55524C73,
  UrlList_Version = 0x10007,
  UrlList_Order_Head = 0,
  UrlList_Order_Tail = 1,
  UrlList_Order_Url = 2,
  UrlList_Order_Title = 4,
  UrlList_Order_Date = 8,
  UrlList_Order_Category = 16,
  UrlList_Order_DocumentType = 32,
  UrlList_Order_LastVisit = 64,
  UrlList_Order_Frequency = 128,
  UrlList_Order_Descending = 0x1000,
  UrlList_Order_Own = 0x2000,
  UrlList_Flag_Secret = 1,
  UrlList_MaxString = 65536 // bytes of one string in a list file
};

typedef int (*UrlList_MatchFn)(const void *key, const UrlListItem *entry);
typedef int (*UrlList_CompareFn)(const void *a, const void *b);

// Creation and teardown.
int UrlList_create(struct Kelda_Context *ctx, UrlList **list, int poolInitial, int poolGrowth, uint32_t maxFileLength);
void UrlList_destroy(struct Kelda_Context *ctx, UrlList **list, int unregister);
UrlListItem *UrlList_createUrlListItem(struct List_Item *node);
void UrlList_destroyUrlListItem(UrlListItem *item);
// Sets the folder inside which the list's thumbnail files lie (a copy).
int UrlList_setThumbnailFolder(UrlList *list, const uint16_t *folder);
// Deletes the file of a thumbnail URL when it lies inside that folder.
void UrlList_deleteThumbnailFile(UrlList *list, const struct Url *url);

// Adding, removing, moving.
UrlListItem *UrlList_add(UrlList *list, struct Url *url, uint16_t *title, uint32_t date, uint32_t order);
int UrlList_remove(UrlList *list, UrlListItem **entry);
int UrlList_move(UrlList *list, UrlListItem *entry, UrlListItem *other, int where);

// Getters (null-safe).
struct Url *UrlList_getUrl(const UrlListItem *e);
uint16_t *UrlList_getTitle(const UrlListItem *e);
struct Url *UrlList_getThumbnailUrl(const UrlListItem *e);
uint32_t UrlList_getDate(const UrlListItem *e);
uint32_t UrlList_getLastVisited(const UrlListItem *e);
int32_t UrlList_getCategory(const UrlListItem *e);
int32_t UrlList_getDocumentType(const UrlListItem *e);
uint32_t UrlList_getPageNum(const UrlListItem *e);
uint32_t UrlList_getZoom(const UrlListItem *e);
uint32_t UrlList_getFlags(const UrlListItem *e);
int32_t UrlList_getFrequency(const UrlListItem *e);
int32_t UrlList_getXpos(const UrlListItem *e);
int32_t UrlList_getYpos(const UrlListItem *e);
int32_t UrlList_getWidth(const UrlListItem *e);
int32_t UrlList_getHeight(const UrlListItem *e);
int32_t UrlList_getFlowMode(const UrlListItem *e);

// Setters: 0, or 1 for a null list or entry (or a refused value).
int UrlList_setUrl(UrlList *list, UrlListItem *e, struct Url *url, struct Url **old);
int UrlList_setTitle(UrlList *list, UrlListItem *e, uint16_t *title, uint16_t **old);
int UrlList_setDate(UrlList *list, UrlListItem *e, uint32_t date);
int UrlList_setCategory(UrlList *list, UrlListItem *e, int32_t category);
int UrlList_setDocumentType(UrlList *list, UrlListItem *e, int32_t type);
int UrlList_setThumbnailUrl(UrlList *list, UrlListItem *e, struct Url *url, struct Url **old);
int UrlList_setPageNum(UrlList *list, UrlListItem *e, uint32_t value);
int UrlList_setZoom(UrlList *list, UrlListItem *e, uint32_t value);
int UrlList_setXpos(UrlList *list, UrlListItem *e, int32_t value);
int UrlList_setYpos(UrlList *list, UrlListItem *e, int32_t value);
int UrlList_setWidth(UrlList *list, UrlListItem *e, int32_t value);
int UrlList_setHeight(UrlList *list, UrlListItem *e, int32_t value);
int UrlList_setFlowMode(UrlList *list, UrlListItem *e, int32_t value);
int UrlList_setFlags(UrlList *list, UrlListItem *e, int set, uint32_t bits);

// Visits: 1 when any entry's URL equals url.
int UrlList_updateFrequency(UrlList *list, const struct Url *url);

// Thumbnails.
int UrlList_setMaxThumbnails(UrlList *list, int32_t max);
int UrlList_getStoreThumbnails(const UrlList *list);

// Categories.
uint16_t *UrlList_getCategoryName(const UrlList *list, int32_t index);
uint16_t **UrlList_getAllCategoryNames(const UrlList *list, int32_t *count);
int UrlList_setCategoryName(UrlList *list, int32_t index, uint16_t *name, uint16_t **old);

// Secret entries.
int UrlList_lockSecret(UrlList *list);
int UrlList_unlockSecret(UrlList *list);

// Navigation.
int UrlList_getSize(const UrlList *list);
int UrlList_getIndexOfItem(const UrlList *list, const UrlListItem *e);
UrlListItem *UrlList_getByIndex(const UrlList *list, int index);
UrlListItem *UrlList_getNext(const UrlList *list, const UrlListItem *e);
int UrlList_isLastItem(const UrlList *list, const UrlListItem *e);
int UrlList_enumerate(UrlList *list, int (*fn)(struct List_Item *item, void *data), void *data, const UrlListItem *after);
UrlListItem *UrlList_getNewestItem(const UrlList *list);
UrlListItem *UrlList_getOldestItem(const UrlList *list);

// Finding.
UrlListItem *UrlList_find(const UrlList *list, const void *key, UrlList_MatchFn match, const UrlListItem *after);
UrlListItem *UrlList_findByUrl(const UrlList *list, const struct Url *url, int segments, const UrlListItem *after);
UrlListItem *UrlList_findByTitle(const UrlList *list, const uint16_t *title, const UrlListItem *after);
UrlListItem *UrlList_findByDate(const UrlList *list, uint32_t from, uint32_t to, const UrlListItem *after);
UrlListItem *UrlList_findByCategory(const UrlList *list, int32_t category, const UrlListItem *after);
UrlListItem *UrlList_findByDocumentType(const UrlList *list, int32_t type, const UrlListItem *after);
int UrlList_findMultiple(struct Kelda_Context *ctx, const UrlList *list, const void *key, UrlList **result,
                         UrlList_MatchFn match, UrlList_CompareFn sort, int max);
int UrlList_findMultipleSortByUrl(struct Kelda_Context *ctx, const UrlList *list, const void *key, UrlList **result,
                                  UrlList_MatchFn match, int max);
// key: a 16-bit prefix typed by the user.
int UrlList_autocompleteSearchFunction(const void *prefix, const UrlListItem *entry);

// Comparators of two UrlListItem pointers: -1, 0 or 1.
int UrlList_urlComparisonFn(const void *a, const void *b);
int UrlList_titleComparisonFn(const void *a, const void *b);
int UrlList_dateComparisonFn(const void *a, const void *b);
int UrlList_categoryComparisonFn(const void *a, const void *b);
int UrlList_documentTypeComparisonFn(const void *a, const void *b);
int UrlList_lastVisitComparisonFn(const void *a, const void *b);
int UrlList_frequencyComparisonFn(const void *a, const void *b);

// Sorting: 1 for a null list, else List_sort's result.
int UrlList_sortByUrl(UrlList *list, int descending);
int UrlList_sortByTitle(UrlList *list, int descending);
int UrlList_sortByDate(UrlList *list, int descending);
int UrlList_sortByCategory(UrlList *list, int descending);
int UrlList_sortByDocumentType(UrlList *list, int descending);
int UrlList_sortByLastVisit(UrlList *list, int descending);
int UrlList_sortByFrequency(UrlList *list, int descending);

// Reads (reading nonzero) or writes the list file named by the 16-bit
// path. Reading reports 0 and keeps what was read; writing reports the
// first failure and writes nothing when the list is not dirty.
int UrlList_serialise(UrlList *list, const uint16_t *fileName, int reading, struct Kelda_Context *ctx);
// Reads a list file from memory (as UrlList_serialise reads a file): for
// checks of outside bytes. 0.
int UrlList_readBytes(UrlList *list, const unsigned char *bytes, uint32_t size);
