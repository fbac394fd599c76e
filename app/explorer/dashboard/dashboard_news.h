// The dashboard's news strip and the application's news reader.
//
// UE2FileViewerNewsfeed reads the news feed through a UE2 news-feed handle
// (and so through the news-feed engine component), keeps the newest 32
// entries in descending order of their updated time, loads their images one
// at a time (only http and https images) fitted to the item size, and
// pushes the four newest to the dashboard's news section whenever they
// change. An entry whose image fails is never shown and is freed; an entry
// delivered again with a known id (kept or still loading its image) is
// updated in place.
//
// DashboardNews is the dashboard's section: a one-row grid of up to four
// items, each an entry's image with its caption, revealed by a width
// animation when the first item arrives and cross-faded whenever an item's
// entry changes. Tapping an item opens its link when that is an http or
// https address.
//
// Operations return null or a UE2Error the caller destroys.
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Animation;
struct UE2Error;
struct UE2Grid;
struct UE2Image;
struct UE2Panel;
struct UE2TextField;
typedef struct UE2Newsfeed UE2Newsfeed;

// At most this many entries are kept; the strip shows the first four.
enum { UE2FileViewerNewsfeed_MaxEntries = 32, DashboardNews_MaxItems = 4, DashboardNews_AnimationMs = 300 };

typedef struct UE2FileViewerNewsfeed_Entry UE2FileViewerNewsfeed_Entry;
struct UE2FileViewerNewsfeed_Entry {
  struct UE2Image *image;         // "image.dashboard.news.item"
  struct UE2TextField *textField; // "textfield.dashboard.news.item", shows the title
  char *title;
  char *id;
  uint64_t updated; // seconds since 1970
  char *link;
  char *contentType;
  char *imageUrl; // the content's source
  char *content;
  UE2FileViewerNewsfeed_Entry *next;        // in the sorted list
  UE2FileViewerNewsfeed_Entry *nextPending; // in the pending list
  struct UE2FileViewerNewsfeed *owner;      // the reader whose lists hold it
};

typedef struct UE2FileViewerNewsfeed {
  struct UE2Application *application;
  UE2Newsfeed *feed;
  UE2FileViewerNewsfeed_Entry *entries; // newest first, owned
  int32_t entryCount;
  UE2FileViewerNewsfeed_Entry *pending; // entries whose image is still to load, in arrival order, owned
  int32_t pendingCount;
  struct UE2Animation *animation; // stopped when the metadata arrives
  int32_t maxImageWidth, maxImageHeight; // "image.dashboard.news.item.dimensions"
  int32_t asked; // the feed was asked for (once, when a news section first shows)
} UE2FileViewerNewsfeed;

struct UE2Error *UE2FileViewerNewsfeed_create(struct UE2Application *application, UE2FileViewerNewsfeed **out);
// Starts reading the application's news feed; errors are dropped.
void UE2FileViewerNewsfeed_read(UE2FileViewerNewsfeed *reader);
// Gives the four newest entries to the dashboard's news section, when the
// dashboard is enabled and has one; the first time, it starts reading the
// feed: nothing is fetched until something shows it.
struct UE2Error *UE2FileViewerNewsfeed_update(UE2FileViewerNewsfeed *reader);
void UE2FileViewerNewsfeed_destroy(UE2FileViewerNewsfeed *reader);

// The handle's handlers and the image decode handler (decode event 4
// decoded, 8 failed).
void onNewsfeedMetaData(uintptr_t application, uintptr_t feed, uintptr_t title, uintptr_t id, uintptr_t updated,
                        void *reader);
void onNewsfeedEntryData(uintptr_t application, uintptr_t feed, uintptr_t title, uintptr_t id, uintptr_t updated,
                         uintptr_t link, uintptr_t contentType, uintptr_t imageUrl, uintptr_t content, void *reader);
void imageOnDecode(uintptr_t application, uintptr_t image, uintptr_t event, uintptr_t detail, void *entry);

// The list itself, for readers of feed bytes: a new entry holding copies
// of the values and no controls yet (null when memory runs out); freeing an
// entry that is in no list; the kept or waiting entry with an id; and
// keeping an entry in the sorted list (1 kept; 0 when its id is kept
// already or it falls beyond the limit, and the caller still owns it).
UE2FileViewerNewsfeed_Entry *UE2FileViewerNewsfeed_newEntry(const char *title, const char *id, uint64_t updated,
                                                            const char *link, const char *contentType,
                                                            const char *imageUrl, const char *content);
void UE2FileViewerNewsfeed_freeEntry(UE2FileViewerNewsfeed_Entry *entry);
UE2FileViewerNewsfeed_Entry *UE2FileViewerNewsfeed_find(UE2FileViewerNewsfeed *reader, const char *id);
int UE2FileViewerNewsfeed_keep(UE2FileViewerNewsfeed *reader, UE2FileViewerNewsfeed_Entry *entry);

// 1 for an address that starts with "http://" or "https://" (any case).
int UE2FileViewerNewsfeed_isWebAddress(const char *url);

/* ---- the strip ------------------------------------------------------------------------------- */

typedef struct DashboardNews_Item DashboardNews_Item;
struct DashboardNews_Item {
  struct UE2Panel *panel;         // "panel.dashboard.news.item", its data the section
  struct UE2Image *image;         // the entry's, not owned
  struct UE2TextField *textField; // the entry's, not owned
  char *id;
  char *link;
  struct UE2Animation *fade;
  struct DashboardNews *section;
  DashboardNews_Item *next;
};

typedef struct DashboardNews {
  struct UE2Application *application;
  struct UE2Panel *panel;     // "panel.dashboard.news"
  struct UE2Panel *container; // "panel.dashboard.news.gridContainer", hidden until the first item
  int32_t revealWidth;        // the screen's width at creation
  int32_t containerHeight;
  struct UE2Grid *grid; // "grid.dashboard.news"
  DashboardNews_Item *items;
  int32_t itemCount;
  int32_t revealDuration;
  int32_t fadeDuration;
  struct UE2Animation *reveal;
  int32_t itemPadding; // width of "dummy.dashboard.news.item.padding"
} DashboardNews;

struct UE2Error *DashboardNews_create(struct UE2Application *application, DashboardNews **out);
void DashboardNews_destroy(DashboardNews *section);
// Shows an entry (its id, link, image and caption) as item index; a new
// item joins the grid, the first one reveals the strip.
struct UE2Error *DashboardNews_updateEntry(DashboardNews *section, int32_t index, const char *id, const char *link,
                                           struct UE2Image *image, struct UE2TextField *textField);
struct UE2Error *DashboardNews_update(DashboardNews *section);
struct UE2Error *DashboardNews_setDimensions(DashboardNews *section, int32_t width, int32_t height);
struct UE2Error *DashboardNews_getMinimumDimensions(DashboardNews *section, int32_t *width, int32_t *height);
int DashboardNews_isVisible(DashboardNews *section);
struct UE2Error *DashboardNews_setVisible(DashboardNews *section, int32_t visible);
struct UE2Error *DashboardNews_addToPanel(struct UE2Panel *parent, DashboardNews *section);
struct UE2Error *DashboardNews_removeFromPanel(struct UE2Panel *parent, DashboardNews *section);

// The grid's 2-D select handler: column c opens item c's link.
void selectNewsItemCallback(uintptr_t application, uintptr_t grid, uintptr_t item, uintptr_t column, uintptr_t row,
                            void *section);
void revealNewsCallback(uintptr_t application, uintptr_t animation, uintptr_t event, void *section);
void animFadeinCallback(uintptr_t application, uintptr_t animation, uintptr_t event, void *item);
void animFadeoutCallback(uintptr_t application, uintptr_t animation, uintptr_t event, void *item);
