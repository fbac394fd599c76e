// The news reader and the dashboard's news strip; see dashboard_news.h.
#include "app/explorer/dashboard/dashboard_news.h"

#include <string.h>
#include <strings.h>

#include "app/explorer/dashboard/dashboard.h"
#include "app/explorer/dashboard/dashboard_util.h"
#include "app/explorer/explorer_host.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_newsfeed.h"
#include "ui/component/ue2/ue2_system.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/graphics/ue2_bitmap.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_textfield.h"

// Takes news entries from a feed, holds each one back until its image has decoded, and shows the
// newest in a dashboard strip that opens a clicked entry's link. Feed callbacks put an entry with
// a web image on a pending list, whose images load one at a time from the head; a decoded entry
// moves to a list sorted by time. A change to the sorted list that concerns the strip goes through
// updateNews to DashboardNews_update, which has the reader write its first entries into the strip
// by index. The strip's items borrow the entries' image and text controls, while the entries own
// them. An item that is written fades out, is laid out when that ends, and fades back in.
typedef UE2FileViewerNewsfeed_Entry Entry;

namespace {

// The decode values serve two ways: joined as a mask (4 | 8 = 12) when a handler is set, and
// singly when imageOnDecode compares the event it got. kWidth and kAnimationEnded are both 2 but
// never meet: one names an animated property, the other an event.
enum {
  kDecoded = 4,
  kDecodeFailed = 8,
  kGridType = 8194,
  kAlpha = 9,
  kWidth = 2,
  kAnimationEnded = 2,
  kAnimationStopped = 3
};

// A new copy of text (null stays null); *ok cleared when memory runs out.
char *copyOf(const char *text, bool *ok) {
  // A null text is not a failure, so ok stays as it was. The flag is only ever cleared here, which
  // lets a caller set it true once, make several copies and test it a single time at the end.
  if (text == nullptr) return nullptr;
  size_t n = strlen(text) + 1;
  char *copy = (char *)Pal_Mem_malloc(n);
  if (copy == nullptr) *ok = false;
  else memcpy(copy, text, n);
  return copy;
}

// Replaces *slot with a copy of text; false (and *slot kept) when memory
// runs out.
bool replace(char **slot, const char *text) {
  // The copy is made before the old string is freed, so text may point into *slot itself, and a
  // failed allocation leaves the old value usable.
  bool ok = true;
  char *copy = copyOf(text, &ok);
  if (!ok) return false;
  Pal_Mem_free(*slot);
  *slot = copy;
  return true;
}

// A null id matches nothing, not even another null id, so entries without an id are never treated
// as duplicates of each other.
bool sameId(const Entry *e, const char *id) { return id != nullptr && e->id != nullptr && strcmp(e->id, id) == 0; }

Entry *findSorted(UE2FileViewerNewsfeed *r, const char *id) {
  for (Entry *e = r->entries; e != nullptr; e = e->next)
    if (sameId(e, id)) return e;
  return nullptr;
}

// The pending list is chained through nextPending and the sorted list through next. An entry is in
// one list at a time, so a lookup by id has to search both.
Entry *findPending(UE2FileViewerNewsfeed *r, const char *id) {
  for (Entry *e = r->pending; e != nullptr; e = e->nextPending)
    if (sameId(e, id)) return e;
  return nullptr;
}

// Frees an entry that is in neither list: its image stops reporting and
// loses its background, both controls go, then the strings.
void freeEntry(Entry *e) {
  if (e == nullptr) return;
  if (e->image != nullptr) {
    // The handler was registered with the entry itself as its data, so it has to be unhooked
    // before the entry's memory goes.
    UE2Error_report(UE2Image_setOnDecodeHandler(e->image, nullptr, nullptr, kDecoded | kDecodeFailed));
    UE2Error_report(UE2Image_setBackground(e->image, nullptr));
    UE2Image_destroy(e->image);
  }
  if (e->textField != nullptr) UE2TextField_destroy(e->textField);
  // Entries come from calloc, so a half-built one has null in whatever was not reached yet; this
  // is why the failure paths can pass it here too.
  char *strings[] = {e->title, e->id, e->link, e->contentType, e->imageUrl, e->content};
  for (char *s : strings) Pal_Mem_free(s);
  Pal_Mem_free(e);
}

ExplorerHost *recordOf(UE2FileViewerNewsfeed *r) { return Dash_record(r->application); }

// The dashboard's news section when the dashboard is enabled and has one.
DashboardNews *shownNews(UE2Application *application) {
  // The record holds the address of the dashboard pointer, not the pointer itself, so a dashboard
  // that is set or cleared later is seen on the next call.
  ExplorerHost *record = Dash_record(application);
  if (record == nullptr || !record->explorer->explorerDashboard || *record->dashboard == nullptr) return nullptr;
  return Dashboard_getNews(*record->dashboard);
}

void updateNews(UE2FileViewerNewsfeed *r) {
  // Control makes a round trip here: the section looks up the reader in the record and calls
  // UE2FileViewerNewsfeed_update, which writes the entries into the section. Without a shown
  // dashboard nothing happens, and the entries simply stay in the reader.
  DashboardNews *news = shownNews(r->application);
  if (news != nullptr) UE2Error_report(DashboardNews_update(news));
}

// Inserts e in descending order of updated time, after the entries of an
// equal time. 1 when it was kept; 0 when its id is already kept or it falls
// beyond the newest UE2FileViewerNewsfeed_MaxEntries (it is then in no list
// and the caller frees it). An entry pushed beyond the limit is freed here.
int addEntry(UE2FileViewerNewsfeed *r, Entry *e) {
  if (findSorted(r, e->id) != nullptr) return 0;
  // Walking with a pointer to the link makes insertion at the head and in the middle the same
  // operation. With times 30, 20, 10 a new 20 stops at the 10 and lands behind the existing 20.
  Entry **at = &r->entries;
  while (*at != nullptr && (*at)->updated >= e->updated) at = &(*at)->next;
  e->next = *at;
  *at = e;
  r->entryCount++;
  if (r->entryCount <= UE2FileViewerNewsfeed_MaxEntries) return 1;
  // The list was within its limit before the insertion, so it is now over by exactly one and
  // cutting the last entry restores it.
  Entry **last = &r->entries;
  while ((*last)->next != nullptr) last = &(*last)->next;
  Entry *dropped = *last;
  *last = nullptr;
  r->entryCount--;
  // The new entry was itself the oldest. It is not freed here because the caller still holds it
  // and frees it on a 0 result; freeing it in both places would release it twice.
  if (dropped == e) return 0;
  freeEntry(dropped);
  return 1;
}

// Takes the head of the pending list off it.
Entry *popPending(UE2FileViewerNewsfeed *r) {
  Entry *head = r->pending;
  if (head != nullptr) {
    // The caller becomes the owner of the returned entry, and must free it or hand it to addEntry.
    // The count moves together with the list because roomInPending relies on the two agreeing.
    r->pending = head->nextPending;
    head->nextPending = nullptr;
    r->pendingCount--;
  }
  return head;
}

// Places an entry that has no image to wait for: its image control has no
// background and the entry joins the sorted list (or is freed).
void placeAtOnce(UE2FileViewerNewsfeed *r, Entry *e) {
  UE2Error_report(UE2Image_setBackground(e->image, nullptr));
  // After a 0 result the entry is in no list, so this is its last owner. The strip is refreshed
  // only when the sorted list really took the entry.
  if (!addEntry(r, e)) {
    freeEntry(e);
    return;
  }
  updateNews(r);
}

// Starts loading the pending head's image; a head whose request fails is
// freed and the next one starts. Only http and https images are fetched.
void startPending(UE2FileViewerNewsfeed *r) {
  // Only one image loads at a time. The loop ends when a request is accepted, and imageOnDecode
  // calls this again once that image has finished; a refused request has no decode event to wait
  // for, so the loop moves on by itself.
  while (r->pending != nullptr) {
    Entry *e = r->pending;
    UE2Error *err = UE2Image_setDimensions(e->image, 0, 0);
    if (err == nullptr) err = UE2Image_setBackgroundProperties(e->image, 3, (const char *)e->imageUrl, 2, 0, 0);
    if (err == nullptr) return;
    UE2Error_destroy(err);
    freeEntry(popPending(r));
  }
}

// Makes room in a full pending list for an entry of time t by freeing the
// oldest waiting entry (never the head, whose image is loading) when it is
// older than t. 0 when the new entry must be refused.
int roomInPending(UE2FileViewerNewsfeed *r, uint64_t t) {
  // A full list has at least its head, so pending can be followed below without a null check.
  if (r->pendingCount < UE2FileViewerNewsfeed_MaxEntries) return 1;
  Entry **oldest = nullptr;
  // The search starts behind the head. The comparison is strict, so among equally old entries the
  // one nearest the head is chosen. With the head at 50 and 30, 10, 20 waiting, a new time of 15
  // removes the 10, while a new time of 10 is refused.
  for (Entry **at = &r->pending->nextPending; *at != nullptr; at = &(*at)->nextPending)
    if (oldest == nullptr || (*at)->updated < (*oldest)->updated) oldest = at;
  if (oldest == nullptr || (*oldest)->updated >= t) return 0;
  Entry *dropped = *oldest;
  *oldest = dropped->nextPending;
  r->pendingCount--;
  freeEntry(dropped);
  return 1;
}

// 1 when the sorted list is full and an entry of time t would go after its
// last entry.
int beyondTheKept(UE2FileViewerNewsfeed *r, uint64_t t) {
  // Below the limit every time is welcome, which also covers the empty list, so last is not null
  // after this line.
  if (r->entryCount < UE2FileViewerNewsfeed_MaxEntries) return 0;
  Entry *last = r->entries;
  while (last->next != nullptr) last = last->next;
  // An equal time counts as beyond, matching addEntry, which places a newcomer after entries of
  // the same time. Catching it here saves creating controls and fetching an image for an entry
  // that would be dropped.
  return t <= last->updated;
}

// Replaces a known entry's values in place; it keeps its place.
void updateKnown(UE2FileViewerNewsfeed *r, Entry *e, const char *title, uint64_t updated, const char *link,
                 const char *contentType, const char *imageUrl, const char *content, int kept) {
  // The id is not replaced because it is what the entry was found by. The chain stops at the first
  // copy that fails, and the time and the caption are then left alone.
  bool ok = replace(&e->title, title) && replace(&e->link, link) && replace(&e->contentType, contentType) &&
            replace(&e->content, content);
  // The image of an entry already loading or placed stays as it is; one
  // still waiting takes the new address only when it may be fetched.
  if (ok && !kept && e != r->pending && UE2FileViewerNewsfeed_isWebAddress(imageUrl))
    ok = replace(&e->imageUrl, imageUrl);
  if (!ok) return;
  e->updated = updated;
  UE2Error_report(UE2TextField_setText(e->textField, title != nullptr ? title : ""));
  // A pending entry is not on the strip yet, so only a change to a kept one needs a refresh.
  if (kept) updateNews(r);
}

} // namespace

UE2FileViewerNewsfeed_Entry *UE2FileViewerNewsfeed_newEntry(const char *title, const char *id, uint64_t updated,
                                                            const char *link, const char *contentType,
                                                            const char *imageUrl, const char *content) {
  // Zeroed memory gives null links, controls and owner. The null owner matters: imageOnDecode
  // ignores an entry until onNewsfeedEntryData has set it.
  Entry *e = (Entry *)Pal_Mem_calloc(1, sizeof *e);
  if (e == nullptr) return nullptr;
  bool ok = true;
  e->title = copyOf(title, &ok);
  e->id = copyOf(id, &ok);
  e->link = copyOf(link, &ok);
  e->contentType = copyOf(contentType, &ok);
  e->imageUrl = copyOf(imageUrl, &ok);
  e->content = copyOf(content, &ok);
  e->updated = updated;
  // One check covers all six copies. freeEntry releases those that were made and passes over the
  // controls, which do not exist yet.
  if (!ok) {
    freeEntry(e);
    return nullptr;
  }
  return e;
}

void UE2FileViewerNewsfeed_freeEntry(UE2FileViewerNewsfeed_Entry *entry) { freeEntry(entry); }

UE2FileViewerNewsfeed_Entry *UE2FileViewerNewsfeed_find(UE2FileViewerNewsfeed *reader, const char *id) {
  if (reader == nullptr) return nullptr;
  // The sorted list is searched first, so a null result means the id is neither kept nor waiting.
  Entry *e = findSorted(reader, id);
  return e != nullptr ? e : findPending(reader, id);
}

int UE2FileViewerNewsfeed_keep(UE2FileViewerNewsfeed *reader, UE2FileViewerNewsfeed_Entry *entry) {
  // A 0 result covers a missing argument as well as a refused entry. In the refused case the
  // caller still owns the entry.
  return reader != nullptr && entry != nullptr ? addEntry(reader, entry) : 0;
}

int UE2FileViewerNewsfeed_isWebAddress(const char *url) {
  if (url == nullptr) return 0;
  return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}

/* ---- the reader -------------------------------------------------------------------------------- */

UE2Error *UE2FileViewerNewsfeed_create(UE2Application *application, UE2FileViewerNewsfeed **out) {
  // The output is cleared first, so a caller sees null after every failure, including the checks
  // below.
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return Dash_error(application, "UE2FileViewerNewsfeed_create invalid params");
  UE2FileViewerNewsfeed *r = (UE2FileViewerNewsfeed *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return Dash_memoryError(application, "UE2FileViewerNewsfeed_create calloc failed");
  r->application = application;
  // Each step runs only if the one before it succeeded, so the first error is the one returned.
  // The reader itself is the handlers' data, so it must outlive the feed.
  UE2Error *e = UE2Newsfeed_create(application, &r->feed);
  if (e == nullptr) e = UE2Newsfeed_setOnMetaDataHandler(r->feed, onNewsfeedMetaData, r);
  if (e == nullptr) e = UE2Newsfeed_setOnEntryDataHandler(r->feed, onNewsfeedEntryData, r);
  if (e == nullptr)
    e = Dash_panelSize(application, "image.dashboard.news.item.dimensions", &r->maxImageWidth, &r->maxImageHeight);
  if (e != nullptr) {
    UE2FileViewerNewsfeed_destroy(r);
    return e;
  }
  *out = r;
  return nullptr;
}

void UE2FileViewerNewsfeed_read(UE2FileViewerNewsfeed *r) {
  if (r == nullptr) {
    UE2Error_report(Dash_error(nullptr, "UE2FileViewerNewsfeed_fetch invalid params"));
    return;
  }
  // Set before the request is made, so a failed one still counts as asked.
  // UE2FileViewerNewsfeed_update therefore does not retry on every refresh; a new attempt needs a
  // direct call to this function.
  r->asked = 1;
  char url[1024];
  ExplorerHost *host = recordOf(r);
  UE2Error *e = host != nullptr ? host->newsfeedUrl(host, url, sizeof url)
                                : Dash_error(r->application, "UE2FileViewerNewsfeed_fetch no application record");
  if (e == nullptr) e = UE2Newsfeed_read(r->feed, url);
  UE2Error_report(e);
}

UE2Error *UE2FileViewerNewsfeed_update(UE2FileViewerNewsfeed *r) {
  if (r == nullptr) return Dash_error(nullptr, "UE2FileViewerNewsfeed_update invalid params");
  DashboardNews *news = shownNews(r->application);
  if (news == nullptr) return nullptr;
  // The feed is first read when a shown strip asks for entries, so a reader whose dashboard is
  // disabled makes no request from here.
  if (!r->asked) UE2FileViewerNewsfeed_read(r);
  int32_t i = 0;
  // Going from the front lets controls change panels without being in two at once. If C is
  // inserted before A and B, item 0 gives up A and takes C, then item 1 gives up B and takes A,
  // which is already free.
  for (Entry *e = r->entries; e != nullptr && i < DashboardNews_MaxItems; e = e->next, i++) {
    UE2Error *err = DashboardNews_updateEntry(news, i, e->id, e->link, e->image, e->textField);
    if (err != nullptr) {
      UE2Error_report(err);
      return Dash_error(r->application, "UE2FileViewerNewsfeed_update failed to enumerate entries");
    }
  }
  return nullptr;
}

void UE2FileViewerNewsfeed_destroy(UE2FileViewerNewsfeed *r) {
  if (r == nullptr) return;
  // The animation is stopped before it is destroyed, and the field is cleared so nothing can reach
  // it through the reader afterwards.
  if (r->animation != nullptr) {
    UE2Error_report(UE2Animation_stop(r->animation));
    UE2Animation_destroy(r->animation);
    r->animation = nullptr;
  }
  // The feed goes first: no report reaches the entries while they go.
  UE2Newsfeed_destroy(r->feed);
  while (r->pending != nullptr) freeEntry(popPending(r));
  // The head is moved on before its entry is freed, since next is read from that entry's memory.
  while (r->entries != nullptr) {
    Entry *e = r->entries;
    r->entries = e->next;
    freeEntry(e);
  }
  Pal_Mem_free(r);
}

void onNewsfeedMetaData(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *data) {
  UE2FileViewerNewsfeed *r = (UE2FileViewerNewsfeed *)data;
  // The arrival of the feed's metadata ends the reader's animation; the values passed along are
  // not used. Later calls find a null animation and do nothing.
  if (r == nullptr || r->animation == nullptr) return;
  UE2Error_report(UE2Animation_stop(r->animation));
  UE2Animation_destroy(r->animation);
  r->animation = nullptr;
}

void onNewsfeedEntryData(uintptr_t, uintptr_t, uintptr_t titleWord, uintptr_t idWord, uintptr_t updatedWord,
                         uintptr_t linkWord, uintptr_t typeWord, uintptr_t imageWord, uintptr_t contentWord,
                         void *data) {
  // Entries arrive one call at a time, with strings and the time passed as plain words. The checks
  // run from cheap to costly: known id, too old, no room, and only then are copies and controls
  // made.
  UE2FileViewerNewsfeed *r = (UE2FileViewerNewsfeed *)data;
  if (r == nullptr) return;
  const char *title = (const char *)titleWord, *id = (const char *)idWord, *link = (const char *)linkWord;
  const char *contentType = (const char *)typeWord, *imageUrl = (const char *)imageWord;
  const char *content = (const char *)contentWord;
  uint64_t updated = (uint64_t)(int64_t)updatedWord;
  // An id already kept, or still waiting for its image, is updated in place.
  Entry *known = findSorted(r, id);
  if (known != nullptr) {
    updateKnown(r, known, title, updated, link, contentType, imageUrl, content, 1);
    return;
  }
  known = findPending(r, id);
  if (known != nullptr) {
    updateKnown(r, known, title, updated, link, contentType, imageUrl, content, 0);
    return;
  }
  // Older than every entry of a full list: it would be dropped at once.
  if (beyondTheKept(r, updated)) return;
  int waits = UE2FileViewerNewsfeed_isWebAddress(imageUrl);
  // Room is needed only for entries that will wait. roomInPending may already have freed an older
  // waiting entry when it returns 1.
  if (waits && !roomInPending(r, updated)) return;
  Entry *e = UE2FileViewerNewsfeed_newEntry(title, id, updated, link, contentType, imageUrl, content);
  if (e == nullptr) {
    UE2Error_report(Dash_memoryError(r->application, "updateEntry calloc failed"));
    return;
  }
  // The controls are created for pending entries as well, so updateKnown can set the caption while
  // the image is still loading.
  UE2Error *err = UE2Image_create(r->application, "image.dashboard.news.item", 0, 0, 0, &e->image);
  if (err == nullptr) err = UE2Image_setDimensions(e->image, 0, 0);
  if (err == nullptr) err = UE2Image_setDecodeMode(e->image, 1);
  // The entry is the handler's data. Both outcomes are requested because a failure must also take
  // the entry off the pending list and start the next image.
  if (err == nullptr) err = UE2Image_setOnDecodeHandler(e->image, imageOnDecode, e, kDecoded | kDecodeFailed);
  if (err == nullptr) err = UE2TextField_create(r->application, "textfield.dashboard.news.item", 0, 0, 0, &e->textField);
  if (err == nullptr) err = UE2TextField_setText(e->textField, title != nullptr ? title : "");
  if (err != nullptr) {
    UE2Error_destroy(err);
    freeEntry(e);
    return;
  }
  // From here the entry can be freed through the reader's lists, and its decode events are
  // accepted.
  e->owner = r;
  if (!waits) {
    // No image, or one that is not fetched (only http and https are).
    placeAtOnce(r, e);
    return;
  }
  // New entries join at the end, so the head, whose image is loading, keeps its place.
  Entry **end = &r->pending;
  while (*end != nullptr) end = &(*end)->nextPending;
  *end = e;
  r->pendingCount++;
  // Being the head means the list was empty and nothing is loading. Otherwise the image ahead will
  // start this one in its turn.
  if (r->pending == e) startPending(r);
}

void imageOnDecode(uintptr_t, uintptr_t, uintptr_t event, uintptr_t, void *data) {
  Entry *e = (Entry *)data;
  UE2FileViewerNewsfeed *r = e != nullptr ? e->owner : nullptr;
  // Only the image being loaded reports; anything else is stale.
  if (r == nullptr || r->pending != e || (event != kDecoded && event != kDecodeFailed)) return;
  // The entry leaves the list before anything else, so that it can be freed or added to the sorted
  // list and startPending sees the next one as head.
  popPending(r);
  if (event == kDecodeFailed) {
    freeEntry(e);
    startPending(r);
    return;
  }
  int32_t bw = 0, bh = 0;
  UE2Background *background = nullptr;
  UE2Bitmap *bitmap = nullptr;
  // The bitmap is fetched only to learn its natural size. Both handles are released right after,
  // whichever step failed, while the image control keeps showing its background.
  UE2Error *err = UE2Image_getBackground(e->image, &background);
  if (err == nullptr && background != nullptr) err = UE2Background_getImage(background, &bitmap);
  if (err == nullptr && bitmap != nullptr) err = UE2Bitmap_getDimensions(bitmap, &bw, &bh);
  UE2Bitmap_destroy(bitmap);
  UE2Background_destroy(background);
  if (err != nullptr || bw <= 0 || bh <= 0) {
    // Decoded to nothing that can be shown: as a failure.
    UE2Error_destroy(err);
    freeEntry(e);
    startPending(r);
    return;
  }
  // The sizes are positive here, so the divisions below cannot be by zero. A negative maximum is
  // treated as 0 before the unsigned conversion, which would otherwise turn it into a huge limit.
  uint32_t w = (uint32_t)bw, h = (uint32_t)bh;
  uint32_t mw = (uint32_t)(r->maxImageWidth > 0 ? r->maxImageWidth : 0);
  uint32_t mh = (uint32_t)(r->maxImageHeight > 0 ? r->maxImageHeight : 0);
  // Width is limited first, then height, each time scaling the other side, so the proportions hold
  // apart from rounding down. With a maximum of 200 x 100, a bitmap of 800 x 600 becomes 200 x 150
  // and then 133 x 100. The products use 64 bits so that large sizes do not overflow. An image
  // that already fits is not enlarged.
  if (w > mw) {
    h = (uint32_t)((uint64_t)mw * h / w);
    w = mw;
  }
  if (h > mh) {
    w = (uint32_t)((uint64_t)mh * w / h);
    h = mh;
  }
  UE2Error_report(UE2Image_setDimensions(e->image, (int32_t)w, (int32_t)h));
  if (!addEntry(r, e)) freeEntry(e);
  else updateNews(r);
  // Runs whether or not the entry was kept, since the pending list would otherwise stall with
  // nobody loading its head.
  startPending(r);
}

/* ---- the strip ---------------------------------------------------------------------------------- */

namespace {

void stopFade(DashboardNews_Item *item) {
  UE2Animation *a = item->fade;
  if (a == nullptr) return;
  // The field is cleared before the stop, so a stop event delivered to a fade callback finds no
  // animation there and does not destroy it a second time.
  item->fade = nullptr;
  UE2Error_report(UE2Animation_stop(a));
  UE2Animation_destroy(a);
}

// Fades an item's panel in (to 255) or out (to 0) from its current alpha.
UE2Error *fadeNewsItem(DashboardNews_Item *item, int in) {
  // An item has at most one fade. A new one replaces the running one and begins at the alpha
  // reached so far, so a reversal does not jump.
  stopFade(item);
  uint8_t alpha = 0;
  UE2Animation *a = nullptr;
  UE2Error *e = UE2Panel_getAlpha(item->panel, &alpha);
  if (e == nullptr) e = UE2PropertyAnimation_create(item->section->application, nullptr, &a);
  if (e == nullptr) e = UE2PropertyAnimation_setDuration(a, (uint32_t)item->section->fadeDuration);
  if (e == nullptr) e = UE2PropertyAnimation_addControl(a, UE2Control_from(item->panel));
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, kAlpha, alpha, in ? 255 : 0);
  if (e == nullptr) {
    // Stored before the start, because the callback releases the animation through this field. If
    // the start fails the field is cleared again and the animation is destroyed below.
    item->fade = a;
    e = UE2Animation_start(a, in ? animFadeinCallback : animFadeoutCallback, item);
    if (e != nullptr) item->fade = nullptr;
  }
  if (e != nullptr) UE2Animation_destroy(a);
  return e;
}

void freeItem(DashboardNews_Item *item) {
  // The fade carries the item as its callback data, so it has to end before the item's memory is
  // freed.
  stopFade(item);
  // The image and caption are an entry's: they leave the panel, not the reader.
  if (item->image != nullptr) UE2Error_report(UE2Panel_removeControl(item->panel, UE2Control_from(item->image)));
  if (item->textField != nullptr)
    UE2Error_report(UE2Panel_removeControl(item->panel, UE2Control_from(item->textField)));
  UE2Panel_destroy(item->panel);
  Pal_Mem_free(item->id);
  Pal_Mem_free(item->link);
  Pal_Mem_free(item);
}

DashboardNews_Item *itemAt(DashboardNews *s, int32_t index) {
  DashboardNews_Item *item = s->items;
  // Returns null when the index lies past the end, which DashboardNews_updateEntry uses to tell an
  // append from a replacement.
  for (int32_t i = 0; item != nullptr && i < index; i++) item = item->next;
  return item;
}

UE2Error *attach(DashboardNews_Item *item, UE2Image *image, UE2TextField *textField) {
  UE2Error *e = nullptr;
  if (image != nullptr) e = UE2Panel_addControl(item->panel, UE2Control_from(image));
  if (e == nullptr && textField != nullptr) e = UE2Panel_addControl(item->panel, UE2Control_from(textField));
  // The item records the controls only once both are in the panel. Either may be null and is then
  // skipped.
  if (e == nullptr) {
    item->image = image;
    item->textField = textField;
  }
  return e;
}

UE2Error *newItem(DashboardNews *s, const char *id, const char *link, UE2Image *image, UE2TextField *textField) {
  UE2Application *application = s->application;
  DashboardNews_Item *item = (DashboardNews_Item *)Pal_Mem_calloc(1, sizeof *item);
  if (item == nullptr) return Dash_memoryError(application, "createNewsItem calloc failed");
  item->section = s;
  bool ok = true;
  item->id = copyOf(id, &ok);
  item->link = copyOf(link, &ok);
  UE2Error *e = ok ? nullptr : Dash_memoryError(application, "createNewsItem calloc failed");
  if (e == nullptr) e = UE2Panel_create(application, "panel.dashboard.news.item", 0, 0, 0, &item->panel);
  if (e == nullptr) e = UE2Panel_setData(item->panel, (intptr_t)s);
  if (e == nullptr) e = attach(item, image, textField);
  if (e == nullptr) e = UE2Grid_addControl(s->grid, UE2Control_from(item->panel));
  // Up to this point the item is in neither the section's list nor its count, so it is simply
  // freed and the first error is returned.
  if (e != nullptr) {
    freeItem(item);
    return e;
  }
  // The panel is now in the grid, so the item joins the list even if the sizing below fails;
  // otherwise nothing would own it. The failure is still returned, after the item has been linked.
  int32_t columns = 0, pw = 0, ph = 0;
  e = UE2Grid_getColumnCount(s->grid, &columns);
  if (e == nullptr) e = UE2Grid_setColumnCount(s->grid, ++columns);
  if (e == nullptr) e = UE2Panel_getDimensions(item->panel, &pw, &ph);
  // The first item sizes the grid to one panel, the second widens it to the reveal width, and
  // further items only raise the column count.
  if (e == nullptr && columns == 1) e = UE2Grid_setDimensions(s->grid, pw, ph);
  if (e == nullptr && columns == 2) e = UE2Grid_setDimensions(s->grid, s->revealWidth, ph);
  DashboardNews_Item **end = &s->items;
  while (*end != nullptr) end = &(*end)->next;
  *end = item;
  s->itemCount++;
  if (e != nullptr) {
    UE2Error_destroy(e);
    return Dash_error(application, "DashboardNews_updateEntry failed to add new entry");
  }
  return nullptr;
}

// Shows the hidden container by growing its width from 0 to the reveal
// width. A failure is reported and the strip shows without the reveal.
void revealNews(DashboardNews *s) {
  int32_t visible = 1;
  if (UE2Error *e = UE2Panel_getVisible(s->container, &visible)) {
    UE2Error_report(e);
    return;
  }
  // DashboardNews_create hides the container and this is what shows it, so calls for later items
  // end here.
  if (visible) return;
  UE2Animation *a = nullptr;
  // The width is set to 0 before the container becomes visible, so the full strip does not flash
  // up ahead of the animation.
  UE2Error *e = UE2Panel_setDimensions(s->container, 0, s->containerHeight);
  if (e == nullptr) e = UE2Panel_setVisible(s->container, 1);
  if (e == nullptr) e = UE2PropertyAnimation_create(s->application, nullptr, &a);
  if (e == nullptr) e = UE2PropertyAnimation_setDuration(a, (uint32_t)s->revealDuration);
  if (e == nullptr) e = UE2PropertyAnimation_addControl(a, UE2Control_from(s->container));
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, kWidth, 0, s->revealWidth);
  if (e == nullptr) {
    s->reveal = a;
    e = UE2Animation_start(a, revealNewsCallback, s);
    if (e != nullptr) s->reveal = nullptr;
  }
  if (e != nullptr) {
    UE2Animation_destroy(a);
    // The width may already be 0 here, so it is put back to full; a visible container would
    // otherwise remain empty.
    UE2Error_report(UE2Panel_setDimensions(s->container, s->revealWidth, s->containerHeight));
    UE2Error_report(e);
  }
}

} // namespace

UE2Error *DashboardNews_create(UE2Application *application, DashboardNews **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return Dash_error(application, "DashboardNews_create invalid params");
  DashboardNews *s = (DashboardNews *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return Dash_memoryError(application, "DashboardNews_create calloc failed");
  s->application = application;
  s->revealDuration = s->fadeDuration = DashboardNews_AnimationMs;
  ExplorerHost *record = Dash_record(application);
  s->revealWidth = record != nullptr ? record->blades->screenWidth : 0;
  UE2Error *e = nullptr;
  // The record's screen width is preferred. The application's own width is asked for only when
  // there is no record or its width is not positive.
  if (s->revealWidth <= 0) {
    int32_t h = 0;
    e = UE2Application_getDimensions(application, &s->revealWidth, &h);
  }
  int32_t unused = 0;
  // Only one side of each measured size matters here, the height of the container and the width of
  // the padding, so the other goes to a throwaway variable.
  if (e == nullptr) e = Dash_panelSize(application, "panel.dashboard.news.gridContainer", &unused, &s->containerHeight);
  if (e == nullptr) e = Dash_panelSize(application, "dummy.dashboard.news.item.padding", &s->itemPadding, &unused);
  if (e == nullptr) e = UE2Panel_create(application, "panel.dashboard.news", 0, 0, 0, &s->panel);
  if (e == nullptr) e = UE2Panel_create(application, "panel.dashboard.news.gridContainer", 0, 0, 0, &s->container);
  if (e == nullptr) e = UE2Panel_addControl(s->panel, UE2Control_from(s->container));
  if (e == nullptr) e = UE2Grid_create(application, "grid.dashboard.news", 0, 0, 0, &s->grid);
  if (e == nullptr) e = UE2Grid_setType(s->grid, kGridType);
  if (e == nullptr) e = UE2Panel_addControl(s->container, UE2Control_from(s->grid));
  if (e == nullptr) e = UE2Grid_setCellSize(s->grid, -1, -1);
  if (e == nullptr) e = UE2Grid_setRowCount(s->grid, 1);
  // The grid starts without columns and newItem adds one for each item, so a column number in a
  // selection is also an item's index.
  if (e == nullptr) e = UE2Grid_setColumnCount(s->grid, 0);
  if (e == nullptr) e = UE2Grid_setDragMargins(s->grid, 30, 30, 0, 0);
  if (e == nullptr) e = UE2Grid_setInertiaConfig(s->grid, 0x20000, 128);
  if (e == nullptr) e = UE2Grid_setOnSelect2dHandler(s->grid, selectNewsItemCallback, s);
  // The container stays hidden until the first entry arrives and revealNews opens it, so an empty
  // strip is never shown.
  if (e == nullptr) e = UE2Panel_setVisible(s->container, 0);
  if (e != nullptr) {
    DashboardNews_destroy(s);
    return e;
  }
  *out = s;
  return nullptr;
}

void DashboardNews_destroy(DashboardNews *s) {
  if (s == nullptr) return;
  // Items go before the grid and the panels, because freeItem still detaches borrowed controls and
  // stops fades that refer back to this section.
  while (s->items != nullptr) {
    DashboardNews_Item *item = s->items;
    s->items = item->next;
    freeItem(item);
  }
  if (s->reveal != nullptr) {
    UE2Animation *a = s->reveal;
    s->reveal = nullptr;
    UE2Error_report(UE2Animation_stop(a));
    UE2Animation_destroy(a);
  }
  UE2Grid_destroy(s->grid);
  UE2Panel_destroy(s->container);
  UE2Panel_destroy(s->panel);
  Pal_Mem_free(s);
}

UE2Error *DashboardNews_updateEntry(DashboardNews *s, int32_t index, const char *id, const char *link, UE2Image *image,
                                    UE2TextField *textField) {
  // An index equal to itemCount is allowed and appends. With two items, 0 and 1 replace, 2 adds a
  // third, and 3 is refused because it would leave a gap.
  if (s == nullptr || index < 0 || index >= DashboardNews_MaxItems || index > s->itemCount)
    return Dash_error(s != nullptr ? s->application : nullptr, "DashboardNews_updateEntry invalid params");
  DashboardNews_Item *item = itemAt(s, index);
  UE2Error *e = nullptr;
  if (item != nullptr) {
    // The old controls are detached and forgotten first, since they belong to entries and may be
    // about to move to another item.
    if (item->image != nullptr) UE2Error_report(UE2Panel_removeControl(item->panel, UE2Control_from(item->image)));
    if (item->textField != nullptr)
      UE2Error_report(UE2Panel_removeControl(item->panel, UE2Control_from(item->textField)));
    item->image = nullptr;
    item->textField = nullptr;
    if (!replace(&item->id, id) || !replace(&item->link, link))
      return Dash_memoryError(s->application, "createNewsItem calloc failed");
    e = attach(item, image, textField);
  } else {
    e = newItem(s, id, link, image, textField);
    item = itemAt(s, index);
  }
  if (e != nullptr) return e;
  // The new content is already attached when the fade out starts. animFadeoutCallback places it at
  // the end of that fade and then starts the fade in. This happens on each call, even when the
  // item's values are unchanged.
  e = fadeNewsItem(item, 0);
  revealNews(s);
  return e;
}

UE2Error *DashboardNews_update(DashboardNews *s) {
  if (s == nullptr) return Dash_error(nullptr, "DashboardNews_update invalid params");
  ExplorerHost *record = Dash_record(s->application);
  // No reader yet is a normal state, not an error; the strip then stays as it is.
  if (record == nullptr || *record->newsfeed == nullptr) return nullptr;
  return UE2FileViewerNewsfeed_update(*record->newsfeed);
}

UE2Error *DashboardNews_setDimensions(DashboardNews *s, int32_t width, int32_t height) {
  if (s == nullptr) return Dash_error(nullptr, "DashboardNews_setDimensions invalid params");
  UE2Error *e = UE2Panel_setDimensions(s->panel, width, height);
  // The container and the grid take the new width but keep the configured height; the height
  // passed in applies to the outer panel alone.
  if (e == nullptr && s->grid != nullptr) e = UE2Panel_setDimensions(s->container, width, s->containerHeight);
  if (e == nullptr && s->grid != nullptr) e = UE2Grid_setDimensions(s->grid, width, s->containerHeight);
  return e;
}

UE2Error *DashboardNews_getMinimumDimensions(DashboardNews *s, int32_t *width, int32_t *height) {
  if (s == nullptr || width == nullptr || height == nullptr)
    return Dash_error(nullptr, "DashboardNews_getMinimumDimensions invalid params");
  return Dash_panelSize(s->application, "panel.dashboard.news", width, height);
}

int DashboardNews_isVisible(DashboardNews *s) {
  if (s == nullptr) return 0;
  int32_t visible = 0;
  // This asks the outer panel, not the container, so it can be true while the strip is still empty
  // and unrevealed. A failed query is reported and counts as not visible.
  UE2Error *e = UE2Panel_getVisible(s->panel, &visible);
  if (e != nullptr) {
    UE2Error_report(e);
    return 0;
  }
  return visible != 0;
}

UE2Error *DashboardNews_setVisible(DashboardNews *s, int32_t visible) {
  if (s == nullptr) return Dash_error(nullptr, "DashboardNews_setVisible invalid params");
  return UE2Panel_setVisible(s->panel, visible);
}

UE2Error *DashboardNews_addToPanel(UE2Panel *parent, DashboardNews *s) {
  if (parent == nullptr || s == nullptr) return Dash_error(nullptr, "DashboardNews_addToPanel invalid params");
  // The outer panel joins the parent, but this section still destroys it in DashboardNews_destroy.
  return UE2Panel_addControl(parent, UE2Control_from(s->panel));
}

UE2Error *DashboardNews_removeFromPanel(UE2Panel *parent, DashboardNews *s) {
  if (parent == nullptr || s == nullptr) return Dash_error(nullptr, "DashboardNews_removeFromPanel invalid params");
  return UE2Panel_removeControl(parent, UE2Control_from(s->panel));
}

void selectNewsItemCallback(uintptr_t, uintptr_t, uintptr_t, uintptr_t columnWord, uintptr_t, void *data) {
  DashboardNews *s = (DashboardNews *)data;
  int32_t column = (int32_t)(intptr_t)columnWord;
  // The range check also keeps a column left without an item from reaching the list walk.
  if (s == nullptr || column < 0 || column >= s->itemCount) return;
  DashboardNews_Item *item = itemAt(s, column);
  // Only web addresses are handed to the system: a feed's link never runs
  // a script or opens a local file.
  if (item == nullptr || !UE2FileViewerNewsfeed_isWebAddress(item->link)) return;
  ExplorerHost *record = Dash_record(s->application);
  // Each pointer is tested in turn because there may be no dashboard or nothing highlighted; the
  // link is opened either way.
  if (record != nullptr && *record->dashboard != nullptr && (*record->dashboard)->highlighted != nullptr)
    RestrictedItem_hideLozenge((*record->dashboard)->highlighted->heading);
  UE2Error_report(UE2System_execute(s->application->client, 0, item->link));
}

void revealNewsCallback(uintptr_t, uintptr_t, uintptr_t event, void *data) {
  DashboardNews *s = (DashboardNews *)data;
  // Other events leave the animation running. A null reveal means DashboardNews_destroy has taken
  // it over and will destroy it itself.
  if (s == nullptr || (event != kAnimationEnded && event != kAnimationStopped) || s->reveal == nullptr) return;
  UE2Animation *a = s->reveal;
  s->reveal = nullptr;
  UE2Animation_destroy(a);
}

void animFadeinCallback(uintptr_t, uintptr_t, uintptr_t event, void *data) {
  DashboardNews_Item *item = (DashboardNews_Item *)data;
  if (item == nullptr || (event != kAnimationEnded && event != kAnimationStopped) || item->fade == nullptr) return;
  UE2Animation *a = item->fade;
  // The finished animation is released here, so a later stopFade finds nothing to stop.
  item->fade = nullptr;
  UE2Animation_destroy(a);
}

void animFadeoutCallback(uintptr_t, uintptr_t, uintptr_t event, void *data) {
  DashboardNews_Item *item = (DashboardNews_Item *)data;
  // Unlike the fade in, a null fade does not end the function here, since the layout below depends
  // only on the event.
  if (item == nullptr || (event != kAnimationEnded && event != kAnimationStopped)) return;
  if (item->fade != nullptr) {
    UE2Animation *a = item->fade;
    item->fade = nullptr;
    UE2Animation_destroy(a);
  }
  // A stopped fade was replaced by a newer one or its item is going away, so only a fade that ran
  // to its end lays the item out and brings it back.
  if (event != kAnimationEnded) return;
  int32_t pw = 0, ph = 0, iw = 0, ih = 0, p = item->section->itemPadding;
  // Caching is off while the children are moved and resized, and is set again once they are in
  // place.
  UE2Error *e = UE2Panel_setCaching(item->panel, 0);
  if (e == nullptr) e = UE2Panel_getDimensions(item->panel, &pw, &ph);
  if (e == nullptr && item->image != nullptr) e = UE2Image_getDimensions(item->image, &iw, &ih);
  int32_t tw = 0;
  if (e == nullptr && iw > 0) {
    e = UE2Image_setPosition(item->image, p, p);
    // Three paddings are reserved: left of the image, between image and caption, and right of the
    // caption. An image 100 wide with a padding of 10 asks for 130 to be kept from the panel's
    // width. Without a visible image only the two outer paddings count.
    tw = Dash_room(pw, iw + 3 * p);
  } else {
    tw = Dash_room(pw, 2 * p);
  }
  if (e == nullptr && item->textField != nullptr) e = UE2TextField_setDimensions(item->textField, tw, ph);
  if (e == nullptr && item->textField != nullptr) e = UE2TextField_setPosition(item->textField, Dash_room(pw, tw + p), 0);
  if (e == nullptr) e = UE2Panel_setCaching(item->panel, 14);
  UE2Error_report(e);
  // Runs even when the layout failed, because the panel is at alpha 0 now and would otherwise stay
  // invisible.
  UE2Error_report(fadeNewsItem(item, 1));
}
