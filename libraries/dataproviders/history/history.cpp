// The history service; see history.h.
#include "libraries/dataproviders/history/history.h"

#include <string.h>

#include "libraries/core/history_db.h"
#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/dataproviders/history/history_list.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/strings/containers/list.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/strings/text/ustring_text.h"

namespace {

// Shared so that registering, reading and unregistering all use the same property name.
const char SecretKey[] = "Quarel_secretBookmarkLock";

// Null without a context, while the history is disabled and after it has been finalised.
History *historyOf(Kelda_Context *ctx) { return ctx != nullptr ? DataProviders_slot(ctx)->history : nullptr; }

// A missing history and an unknown key both give null, so callers cannot tell the two apart.
HistoryList *listOf(Kelda_Context *ctx, int key) {
  History_Session *s = History_getSessionFromKey(ctx, key);
  return s != nullptr ? s->list : nullptr;
}

// Returns a new string that the caller frees with Pal_Mem_free, or null for null input or a failed
// allocation.
uint16_t *fromUtf8(const char *s) {
  if (s == nullptr) return nullptr;
  uint16_t *out = (uint16_t *)Pal_Mem_malloc(Ustring_getLengthOfUtf8AsUnicode(s) * sizeof(uint16_t));
  if (out != nullptr) Ustring_copyUtf8ToUnicode(out, s);
  return out;
}

// Tells a session's listener where its position now stands. A registered navigation function
// chooses the code in place of the built-in rule.
void sendEvents(History *h, History_Session *s) {
  if (s->eventFn == nullptr) return;
  int code;
  if (h->navigationFn != nullptr) {
    code = h->navigationFn(h->navigationData, s, h);
  } else {
    // With 3 entries, position 0 gives First, 1 gives Middle and 2 gives Last. One entry or none
    // gives Only. The end is tested first, so that position 0 of a single entry does not count as
    // First.
    int n = HistoryList_getNumberOfEntries(s->list), c = s->current;
    if (c >= n - 1) code = n <= 1 ? History_Nav_Only : History_Nav_Last;
    else code = c > 0 ? History_Nav_Middle : History_Nav_First;
  }
  s->eventFn(code, s->eventData);
}

// The caller must already have unlinked the session from h->sessions, since nothing here touches
// that chain.
void freeSession(Kelda_Context *ctx, History *h, History_Session *s, int unregister) {
  HistoryList_destroy(&s->list, unregister);
  if (h->sessionFinaliseHook != nullptr) h->sessionFinaliseHook(ctx, unregister);
  Wasp_Bitmap_destroy(s->pendingThumbnail);
  Pal_Mem_free(s);
}

// Creates a session and puts it at the head of h->sessions. The key is taken as given, with no
// check for duplicates. On failure nothing is linked and the caller has nothing to undo.
int makeSession(Kelda_Context *ctx, History *h, int key, const uint16_t *folder, const uint16_t *file,
                const char *maxKey, int dropOldest, const char *lengthKey, int temporary, int writeOnce) {
  History_Session *s = (History_Session *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return Error_OutOfMemory;
  s->list = HistoryList_create(folder, file, ctx, maxKey, dropOldest, lengthKey, temporary);
  if (s->list == nullptr) {
    Pal_Mem_free(s);
    return Error_OutOfMemory;
  }
  // A list that comes up with entries starts at its last one: 4 entries give position 3. An empty
  // list also has position 0, so code that uses the position must check the number of entries
  // first.
  int n = HistoryList_getNumberOfEntries(s->list);
  s->current = n > 0 ? n - 1 : 0;
  s->key = key;
  s->thumbnailWriteOnce = writeOnce;
  s->next = h->sessions;
  h->sessions = s;
  return 0;
}

// Called directly once by History_initialise and registered as the property's callback. It reads
// the property afresh instead of using its arguments; an unset property or missing properties
// count as 0, which unlocks.
int secretCallback(Kelda_Context *ctx, void *, const char *, int) {
  HistoryList *b = listOf(ctx, History_Key_Bookmarks);
  uint32_t lock = ctx->properties != nullptr ? Pal_Properties_getInt(ctx, ctx->properties, SecretKey, 0) : 0;
  if (lock != 0) HistoryList_lockSecret(b);
  else HistoryList_unlockSecret(b);
  return 0;
}

// Runs as h->finalise, and directly when initialising fails, so it must cope with a partly built
// history: null strings and no sessions, or just one.
void finaliseHistory(Kelda_Context *ctx, int unregister) {
  History *h = historyOf(ctx);
  if (h == nullptr) return;
  // The callback goes before the sessions do, since secretCallback works on the bookmark list.
  if (unregister) Pal_Properties_unregisterCallback(ctx, SecretKey, secretCallback, nullptr);
  while (h->sessions != nullptr) {
    History_Session *s = h->sessions;
    // Unlinked before it is freed, so the chain never leads to released memory.
    h->sessions = s->next;
    freeSession(ctx, h, s, unregister);
  }
  Pal_Mem_free(h->folder);
  Pal_Mem_free(h->listFile);
  Pal_Mem_free(h);
  // From here on historyOf returns null, and History_initialise can build a new history.
  DataProviders_slot(ctx)->history = nullptr;
}

// Converts a title from the URL when none is given: none for "ram", the
// last path component for "file", else the text after "://" without "www.".
uint16_t *titleFromUrl(const Url *url) {
  // The caller frees the result. Null also covers a failed allocation and a file URL without a
  // separator; fileInfoOne treats null and an empty title alike and records nothing.
  int scheme = Url_getScheme(url);
  if (scheme == Url_SchemeRam) return nullptr;
  uint16_t *text = Url_toString(url, Url_All);
  if (text == nullptr) return nullptr;
  const uint16_t *start = text;
  if (scheme == Url_SchemeFile) {
    const uint16_t *sep = nullptr;
    for (const uint16_t *p = text; *p != 0; p++)
      if (*p == '/' || *p == '\\') sep = p;
    if (sep == nullptr) {
      Pal_Mem_free(text);
      return nullptr;
    }
    // A text ending in a/b.pdf gives b.pdf. One that ends in a separator gives an empty title.
    start = sep + 1;
  } else {
    const uint16_t *p = ustrstrchar(text, "://");
    if (p != nullptr) start = p + 3;
    if (ustrncasecmpchar(start, "www.", 4) == 0) start += 4;
  }
  uint16_t *out = ustrdup(start);
  Pal_Mem_free(text);
  // Unescaping comes after the cut, so an escaped separator inside a name does not split it.
  if (out != nullptr) Ustring_unEscape(out);
  return out;
}

// Copies width x height 16-bit pixels into a new bitmap. 0 or an error.
int copyPixels(Kelda_Context *ctx, const void *pixels, int width, int height, int strideBytes, Wasp_Bitmap **out) {
  *out = nullptr;
  // The stride must cover a row of two-byte pixels: width 100 needs at least 200 bytes. The
  // product is taken in 64 bits so that a huge width cannot overflow and pass the test.
  if (pixels == nullptr || width < 1 || height < 1 || strideBytes < 0 || (int64_t)strideBytes < (int64_t)width * 2)
    return Error_BadArgument;
  Wasp_Bitmap *b = nullptr;
  int resolution = Cde_getThumbResolution(ctx);
  int err = Wasp_Bitmap_create(&b, width, height, 5, resolution > 0 ? resolution : 96);
  if (err != 0) return err;
  const unsigned char *src = (const unsigned char *)pixels;
  // Source and bitmap may have different strides, so each row is copied by itself, without its
  // padding.
  for (int y = 0; y < height; y++)
    memcpy(b->pixels + (ptrdiff_t)y * b->stride, src + (size_t)y * (size_t)strideBytes, (size_t)width * 2);
  *out = b;
  return 0;
}

// A document's image and its file information can arrive in either order. If the entry is already
// there, the image is saved to it; otherwise it is kept as pendingThumbnail until fileInfoOne
// makes the entry. The documentId matches the two halves.
int thumbnailOne(Kelda_Context *ctx, const void *pixels, int width, int height, int strideBytes, int ignore,
                 int documentId, int key) {
  History_Session *s = History_getSessionFromKey(ctx, key);
  if (s == nullptr || ignore != 0) return 0;
  // Very tall or wide images are cropped, keeping the top left part: 100 x 300 becomes 100 x 150,
  // and 400 x 100 becomes 150 x 100. A 100 x 200 image is left alone, because 100 is not below 200
  // / 2. The stride remains that of the full image.
  int w = width, hgt = height;
  if (w < hgt / 2) hgt = (int)((int64_t)w * 3 / 2);
  else if (hgt < w / 2) w = (int)((int64_t)hgt * 3 / 2);
  // At most one image waits per session. The old one is dropped before the copy, so after a failed
  // copy none is waiting.
  Wasp_Bitmap_destroy(s->pendingThumbnail);
  s->pendingThumbnail = nullptr;
  Wasp_Bitmap *b = nullptr;
  int err = copyPixels(ctx, pixels, w, hgt, strideBytes, &b);
  if (err != 0) return err;
  if (s->awaitingEntry != nullptr && s->documentId == documentId) {
    int r = HistoryList_saveThumbnail(s->list, s->awaitingEntry, b);
    Wasp_Bitmap_destroy(b);
    // With write-once set, the entry stops waiting, and a further image is kept as pending instead
    // of being saved over the first. Otherwise awaitingEntry stays set and later images for the
    // same document go to the same entry.
    if (s->thumbnailWriteOnce) {
      s->awaitingEntry = nullptr;
      s->documentId = 0;
    }
    return r;
  }
  // The session now owns b, until the next thumbnail, a matching fileInfoOne, a reset or
  // freeSession destroys it.
  s->pendingThumbnail = b;
  s->documentId = documentId;
  return 0;
}

// Records a visit in one session. The bookmark list must exist even when key names another
// session, because the visit is counted there as well.
void fileInfoOne(Kelda_Context *ctx, const char *urlUtf8, const char *titleUtf8, int documentId, int key) {
  History *h = historyOf(ctx);
  History_Session *s = History_getSessionFromKey(ctx, key);
  HistoryList *bookmarks = listOf(ctx, History_Key_Bookmarks);
  if (h == nullptr || s == nullptr || bookmarks == nullptr || urlUtf8 == nullptr) return;
  Url *url = Url_createFromUtf8(urlUtf8);
  if (url == nullptr) return;
  HistoryList *list = s->list;
  int n = HistoryList_getNumberOfEntries(list);
  // These starting values mean a new page. They stand when the list is empty or the current entry
  // has no thumbnail URL, so in those cases nothing is compared and an entry is added.
  bool sameUrl = false, differs = true, titleDiffers = true;
  if (n > 0 && HistoryList_hasThumbnailUrl(list, s->current)) {
    Url *cur = HistoryList_getUrl(list, s->current);
    char *curTitle = HistoryList_getTitleUtf8(list, s->current);
    if (cur == nullptr || curTitle == nullptr) {
      Url_destroy(cur);
      Pal_Mem_free(curTitle);
      Url_destroy(url);
      return;
    }
    sameUrl = Url_cmpEquivalent(cur, url) != 0;
    differs = !sameUrl;
    // When no title is given, the URL alone decides.
    titleDiffers = titleUtf8 != nullptr ? strcmp(titleUtf8, curTitle) != 0 : differs;
    Url_destroy(cur);
    Pal_Mem_free(curTitle);
  }
  bool globalOrBookmarks = key == History_Key_Global || key == History_Key_Bookmarks;
  bool atLast = s->current >= n - 1;
  // An entry is made for an empty list, a different URL, or a changed title where replacing is
  // allowed. Otherwise the listener is told the position and the list stays as it is. A numbered
  // session at position 1 of 4 entries therefore keeps its later entries when only the title has
  // changed.
  if (!(n == 0 || differs || (titleDiffers && (globalOrBookmarks || atLast)))) {
    sendEvents(h, s);
    Url_destroy(url);
    return;
  }
  uint16_t *title = titleUtf8 != nullptr ? fromUtf8(titleUtf8) : titleFromUrl(url);
  // titleFromUrl has already unescaped its result; a second pass could alter a name that contains
  // an escaped percent sign.
  if (title != nullptr && titleUtf8 != nullptr) Ustring_unEscape(title);
  if (title == nullptr || title[0] == 0) {
    Pal_Mem_free(title);
    Url_destroy(url);
    return;
  }
  // A numbered session works like a browser's: a visit from the middle drops what lay ahead. With
  // 5 entries and position 2, entries 4 and 3 go. Deleting from the end keeps the remaining
  // indexes valid. An entry with the same URL goes too, so the new one replaces it.
  if (key > 0 && n > 0) {
    for (int i = n - 1; i > s->current; i--) HistoryList_deleteEntry(list, i);
    if (sameUrl) HistoryList_deleteEntry(list, s->current);
  } else if (sameUrl) {
    HistoryList_deleteEntry(list, s->current);
  }
  int index = -1;
  // The list reports through index where the entry landed, so the position is not assumed to be
  // the last.
  UrlListItem *e = HistoryList_createEntry(list, title, url, &index);
  Pal_Mem_free(title);
  if (e != nullptr) {
    s->current = index;
    // A nonzero answer from the bookmark list marks the new entry as bookmarked.
    if (HistoryList_updateFrequency(bookmarks, url)) UrlList_setFlags(list->urls, e, 1, HistoryList_Flag_Bookmarked);
    HistoryList_updateFrequency(list, url);
    // The image came first. It is saved before the event is sent, so that the listener hears of
    // the entry after its thumbnail has been dealt with.
    if (s->pendingThumbnail != nullptr && s->documentId == documentId) {
      HistoryList_saveThumbnail(list, e, s->pendingThumbnail);
      s->awaitingEntry = nullptr;
      s->documentId = 0;
      sendEvents(h, s);
      Wasp_Bitmap_destroy(s->pendingThumbnail);
      s->pendingThumbnail = nullptr;
    } else {
      // No matching image yet; thumbnailOne completes the entry when one arrives with this
      // documentId.
      s->awaitingEntry = e;
      s->documentId = documentId;
      sendEvents(h, s);
    }
  }
  Url_destroy(url);
}

// Forgets both halves of an unfinished pairing, so a late image is not attached to an entry
// recorded before the reset. The list and the position stay as they are.
void resetOne(Kelda_Context *ctx, int key) {
  History_Session *s = History_getSessionFromKey(ctx, key);
  if (s == nullptr) return;
  Wasp_Bitmap_destroy(s->pendingThumbnail);
  s->pendingThumbnail = nullptr;
  s->awaitingEntry = nullptr;
  s->documentId = 0;
}

} // namespace

/* ---- service --------------------------------------------------------------------------- */

int History_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return Error_MissingArgument;
  // A repeated call keeps the existing history. A disabled history returns 0 as well, so success
  // does not prove that a history exists.
  if (DataProviders_slot(ctx)->history != nullptr) return 0;
  Pal_Properties *p = ctx->properties;
  if (p != nullptr && Pal_Properties_getInt(ctx, p, "History.enable", 1) == 0) return 0;
  History *h = (History *)Pal_Mem_calloc(1, sizeof *h);
  if (h == nullptr) return Error_OutOfMemory;
  h->nextKey = 1;
  h->finalise = finaliseHistory;
  // The slot is filled before the sessions are made, because secretCallback and finaliseHistory
  // find the history through it.
  DataProviders_slot(ctx)->history = h;
  uint16_t *dir = p != nullptr ? Pal_Properties_getString(ctx, p, "History.dir", nullptr) : nullptr;
  uint16_t *listFile = p != nullptr ? Pal_Properties_getString(ctx, p, "Quarel_historyListFile", nullptr) : nullptr;
  int writeOnce = p != nullptr && Pal_Properties_getInt(ctx, p, "HistoryThumbnailOnlyWriteOnce", 0) == 1;
  int err = 0;
  if (listFile != nullptr && listFile[0] != 0) {
    // The global history's own file: its folder keeps the thumbnails too.
    uint16_t *sep = nullptr;
    for (uint16_t *q = listFile; *q != 0; q++)
      if (*q == '/' || *q == '\\') sep = q;
    // For /a/b/h.dat this gives the name h.dat and the folder /a/b/. The name is copied first,
    // because the cut that follows overwrites its first character.
    h->listFile = ustrdup(sep != nullptr ? sep + 1 : listFile);
    if (sep != nullptr) sep[1] = 0;
    h->folder = sep != nullptr ? ustrdup(listFile) : ustrdupchar("");
    if (h->listFile == nullptr || h->folder == nullptr) err = Error_OutOfMemory;
  } else if (dir != nullptr && dir[0] != 0) {
    h->folder = ustrdup(dir);
    h->listFile = ustrdupchar("history.dat");
    if (h->folder == nullptr || h->listFile == nullptr) err = Error_OutOfMemory;
  }
  uint16_t *bookmarksFile = ustrdupchar("bookmarks.dat");
  if (bookmarksFile == nullptr) err = Error_OutOfMemory;
  if (err == 0)
    err = makeSession(ctx, h, History_Key_Global, h->folder, h->listFile, "Quarel_historyMax", 1,
                      "Quarel_historyBmMaxFileLen", 0, writeOnce);
  // Bookmarks go by History.dir even when the global history has a list file of its own, so the
  // two can live in different folders.
  if (err == 0)
    err = makeSession(ctx, h, History_Key_Bookmarks, dir != nullptr && dir[0] != 0 ? dir : nullptr, bookmarksFile,
                      "Quarel_bookmarkMax", 0, "Quarel_historyBmMaxFileLen", 0, writeOnce);
  Pal_Mem_free(bookmarksFile);
  Pal_Mem_free(dir);
  Pal_Mem_free(listFile);
  if (err == 0) err = Pal_Properties_registerCallback(ctx, SecretKey, secretCallback, nullptr, 1);
  // One direct call after registering applies a lock that was set before start-up.
  if (err == 0) secretCallback(ctx, nullptr, SecretKey, 0);
  if (err != 0) {
    finaliseHistory(ctx, 1);
    return err;
  }
  return 0;
}

int History_finalise(Kelda_Context *ctx) {
  History *h = historyOf(ctx);
  if (h != nullptr) h->finalise(ctx, 1);
  return 0;
}

int History_finaliseQuick(Kelda_Context *ctx) {
  History *h = historyOf(ctx);
  // Does nothing outside the scheduler. The 0 passed on leaves the property callback registered
  // and reaches each list and the finalise hook as well.
  if (h == nullptr || !Pal_Thread_isInScheduler(ctx)) return 0;
  h->finalise(ctx, 0);
  return 0;
}

// There is one reload function for all sessions; a new one replaces the last, and null turns
// reloading off.
void History_registerReloadFn(Kelda_Context *ctx, History_ReloadFn fn, void *data) {
  History *h = historyOf(ctx);
  if (h == nullptr) return;
  h->reloadFn = fn;
  h->reloadData = data;
}

// Null brings back the built-in codes of sendEvents. Unlike the event function, this one serves
// all sessions.
void History_registerNavigationFn(Kelda_Context *ctx, History_NavigationFn fn, void *data) {
  History *h = historyOf(ctx);
  if (h == nullptr) return;
  h->navigationFn = fn;
  h->navigationData = data;
}

// The history keeps ownership of the session, so the pointer is good only until that session is
// destroyed.
History_Session *History_getSessionFromKey(Kelda_Context *ctx, int key) {
  History *h = historyOf(ctx);
  if (h == nullptr) return nullptr;
  for (History_Session *s = h->sessions; s != nullptr; s = s->next)
    if (s->key == key) return s;
  return nullptr;
}

// Consults the global list alone. The answer is set to 0 before the lookups, so it is defined even
// without a history or a URL, and both of those cases still return 0.
int History_linkVisited(Kelda_Context *ctx, const Url *url, int *visited) {
  if (visited == nullptr) return Error_MissingArgument;
  *visited = 0;
  HistoryList *global = listOf(ctx, History_Key_Global);
  if (global == nullptr || url == nullptr) return 0;
  *visited = HistoryList_searchForUrl(global, -1, url) >= 0;
  return 0;
}

/* ---- sessions -------------------------------------------------------------------------- */

int History_Session_create(Kelda_Context *ctx) {
  History *h = historyOf(ctx);
  if (h == nullptr) return 0;
  // Keys start at 1, which leaves 0 to report failure. The counter moves only after success, so a
  // failed attempt uses up no key.
  int key = h->nextKey;
  int writeOnce = ctx->properties != nullptr &&
                  Pal_Properties_getInt(ctx, ctx->properties, "HistoryThumbnailOnlyWriteOnce", 0) == 1;
  // Uses the same folder and file name as the global history, but passes 1 for temporary and no
  // length property.
  if (makeSession(ctx, h, key, h->folder, h->listFile, "Quarel_historyMax", 1, nullptr, 1, writeOnce) != 0) return 0;
  h->nextKey++;
  return key;
}

void History_Session_destroy(Kelda_Context *ctx, int key) {
  History *h = historyOf(ctx);
  if (h == nullptr) return;
  // link addresses the pointer that leads to each session, so the head and later sessions are
  // unlinked in the same way.
  for (History_Session **link = &h->sessions; *link != nullptr; link = &(*link)->next) {
    if ((*link)->key != key) continue;
    History_Session *s = *link;
    *link = s->next;
    freeSession(ctx, h, s, 1);
    return;
  }
}

// Each session has one listener; a new one replaces it and a null function stops the events.
History_Session *History_Session_registerForEvents(Kelda_Context *ctx, int key, History_SessionEventFn fn, void *data) {
  History_Session *s = History_getSessionFromKey(ctx, key);
  if (s == nullptr) return nullptr;
  s->eventFn = fn;
  s->eventData = data;
  return s;
}

// Returns the resulting position, or -1 for an unknown session or an empty list.
int History_Session_updateCurrentPosition(Kelda_Context *ctx, int key, int delta) {
  History *h = historyOf(ctx);
  History_Session *s = History_getSessionFromKey(ctx, key);
  if (s == nullptr) return -1;
  int n = HistoryList_getNumberOfEntries(s->list);
  if (n == 0) return -1;
  // The sum is made in 64 bits and then clamped: with 5 entries, position 3 and delta 4 give 7,
  // which becomes 4. A step that ends where it began causes no reload and no event.
  int64_t next = (int64_t)s->current + delta;
  if (next < 0) next = 0;
  if (next > n - 1) next = n - 1;
  if (next == s->current) return s->current;
  s->current = (int)next;
  // h cannot be null here, since the session was found through it. The URL text is freed right
  // after the call, so the reload function must copy what it wants to keep.
  if (h->reloadFn != nullptr) {
    char *url = HistoryList_getUrlUtf8(s->list, s->current);
    h->reloadFn(ctx, key, h->reloadData, url);
    Pal_Mem_free(url);
  }
  sendEvents(h, s);
  return s->current;
}

// An unknown session gives -1, which sets it apart from an empty list.
int History_Session_getSize(Kelda_Context *ctx, int key) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_getNumberOfEntries(l) : -1;
}


// The caller frees the text with Pal_Mem_free, as History_Session_updateCurrentPosition does with
// the list's result.
char * History_Session_getUrlUtf8(Kelda_Context *ctx, int key, int index) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_getUrlUtf8(l, index) : nullptr;
}

// The caller releases the result with Url_destroy, as fileInfoOne does.
Url * History_Session_getUrl(Kelda_Context *ctx, int key, int index) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_getUrl(l, index) : nullptr;
}

char * History_Session_getTitle(Kelda_Context *ctx, int key, int index) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_getTitleUtf8(l, index) : nullptr;
}

Url * History_Session_getThumbnailUrl(Kelda_Context *ctx, int key, int index) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_getThumbnailUrl(l, index) : nullptr;
}

char * History_Session_getThumbnailUrlUtf8(Kelda_Context *ctx, int key, int index) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_getThumbnailUrlUtf8(l, index) : nullptr;
}

uint32_t History_Session_getDate(Kelda_Context *ctx, int key, int index) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_getDate(l, index) : 0;
}


// In this getter and the numeric ones that follow, -1 stands for an unknown session.
int32_t History_Session_getFlowMode(Kelda_Context *ctx, int key, int index) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? (int32_t)HistoryList_getFlowMode(l, index) : -1;
}

int32_t History_Session_getHeight(Kelda_Context *ctx, int key, int index) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? (int32_t)HistoryList_getHeight(l, index) : -1;
}

int32_t History_Session_getWidth(Kelda_Context *ctx, int key, int index) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? (int32_t)HistoryList_getWidth(l, index) : -1;
}

int32_t History_Session_getYpos(Kelda_Context *ctx, int key, int index) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? (int32_t)HistoryList_getYpos(l, index) : -1;
}

int32_t History_Session_getXpos(Kelda_Context *ctx, int key, int index) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? (int32_t)HistoryList_getXpos(l, index) : -1;
}

int32_t History_Session_getZoom(Kelda_Context *ctx, int key, int index) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? (int32_t)HistoryList_getZoom(l, index) : -1;
}

int32_t History_Session_getPageNum(Kelda_Context *ctx, int key, int index) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? (int32_t)HistoryList_getPageNum(l, index) : -1;
}

int32_t History_Session_getDocumentType(Kelda_Context *ctx, int key, int index) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? (int32_t)HistoryList_getDocumentType(l, index) : -1;
}


// This setter and those below pass on the list's own result, and give 0 for an unknown session.
int History_Session_setFlowMode(Kelda_Context *ctx, int key, int index, int32_t value) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_setFlowMode(l, index, value) : 0;
}

int History_Session_setHeight(Kelda_Context *ctx, int key, int index, int32_t value) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_setHeight(l, index, value) : 0;
}

int History_Session_setWidth(Kelda_Context *ctx, int key, int index, int32_t value) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_setWidth(l, index, value) : 0;
}

int History_Session_setYpos(Kelda_Context *ctx, int key, int index, int32_t value) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_setYpos(l, index, value) : 0;
}

int History_Session_setXpos(Kelda_Context *ctx, int key, int index, int32_t value) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_setXpos(l, index, value) : 0;
}

int History_Session_setZoom(Kelda_Context *ctx, int key, int index, int32_t value) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_setZoom(l, index, value) : 0;
}

int History_Session_setPageNum(Kelda_Context *ctx, int key, int index, int32_t value) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_setPageNum(l, index, value) : 0;
}

int History_Session_setTitleUtf8(Kelda_Context *ctx, int key, int index, const char * value) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_setTitleUtf8(l, index, value) : 0;
}

int History_Session_setCategoryNameUtf8(Kelda_Context *ctx, int key, int index, const char * value) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_setCategoryNameUtf8(l, index, value) : 0;
}

int History_Session_setCategory(Kelda_Context *ctx, int key, int index, int32_t value) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_setCategory(l, index, value) : 0;
}

int History_Session_setFlags(Kelda_Context *ctx, int key, int index, int set, uint32_t bits) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_setFlags(l, index, set, bits) : 0;
}
int History_Session_deleteList(Kelda_Context *ctx, int key) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_deleteList(l) : 0;
}
int History_Session_deleteEntry(Kelda_Context *ctx, int key, int index) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_deleteEntry(l, index) : 0;
}
int History_Session_reorderList(Kelda_Context *ctx, int key, int kind, int descending) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_sort(l, kind, descending) : 0;
}
int History_Session_searchForUrl(Kelda_Context *ctx, int key, int start, const Url *url) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_searchForUrl(l, start, url) : 0;
}
int History_Session_searchForCategory(Kelda_Context *ctx, int key, int start, int32_t category) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_searchForCategory(l, start, category) : -1;
}
// An unknown session gives -2 here, but -1 in the category search.
int History_Session_searchForDocumentType(Kelda_Context *ctx, int key, int start, int32_t type) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_searchForDocumentType(l, start, type) : -2;
}
int History_Session_saveAsVBookmark(Kelda_Context *ctx, int key, int index) {
  HistoryList *l = listOf(ctx, key);
  return l != nullptr ? HistoryList_saveAsVBookmark(l, index) : 0;
}
// The result says whether the session was found, not what the list made of max.
int History_Session_setMaxThumbnails(Kelda_Context *ctx, int key, int32_t max) {
  HistoryList *l = listOf(ctx, key);
  if (l == nullptr) return 0;
  HistoryList_setMaxThumbnails(l, max);
  return 1;
}

/* ---- notifications --------------------------------------------------------------------- */

void History_fileInfo(Kelda_Context *ctx, const char *urlUtf8, const char *titleUtf8, int documentId, int key) {
  // A visit in a numbered session also goes into the global history, which is where
  // History_linkVisited looks, so a link counts as visited whichever session opened it.
  if (key > 0) fileInfoOne(ctx, urlUtf8, titleUtf8, documentId, History_Key_Global);
  fileInfoOne(ctx, urlUtf8, titleUtf8, documentId, key);
}

int History_thumbnail(Kelda_Context *ctx, const void *pixels, int width, int height, int strideBytes, int ignore,
                      int documentId, int key) {
  // The global session makes its own copy of the image. The value returned is that of the session
  // named by key.
  if (key > 0) thumbnailOne(ctx, pixels, width, height, strideBytes, ignore, documentId, History_Key_Global);
  return thumbnailOne(ctx, pixels, width, height, strideBytes, ignore, documentId, key);
}

void History_reset(Kelda_Context *ctx, int key) {
  // Both are reset, because file information and thumbnails are fed to both.
  if (key > 0) resetOne(ctx, History_Key_Global);
  resetOne(ctx, key);
}

void History_cloneEntry(Kelda_Context *ctx, const Url *url, int key) {
  History_Session *s = History_getSessionFromKey(ctx, key);
  if (s == nullptr || url == nullptr) return;
  HistoryList *list = s->list;
  int n = HistoryList_getNumberOfEntries(list);
  if (n == 0) return;
  // As in fileInfoOne, a numbered session loses the entries ahead of its position.
  if (key > 0)
    for (int i = n - 1; i > s->current; i--) HistoryList_deleteEntry(list, i);
  UrlListItem *cur = UrlList_getByIndex(list->urls, s->current);
  if (cur == nullptr || cur->url == nullptr || Url_cmp(cur->url, url, Url_All) == 0) return;
  // Title and thumbnail URL are copied before createEntry changes the list, so that cur need not
  // be read afterwards.
  uint16_t *title = cur->title != nullptr ? ustrdup(cur->title) : nullptr;
  Url *thumb = cur->thumbnailUrl != nullptr ? Url_copy(cur->thumbnailUrl) : nullptr;
  int index = -1;
  UrlListItem *e = title != nullptr ? HistoryList_createEntry(list, title, url, &index) : nullptr;
  Pal_Mem_free(title);
  if (e != nullptr) {
    s->current = index;
    // The new entry shows what the current one showed: a copy of its
    // thumbnail file beside it.
    if (thumb != nullptr && list->folder != nullptr) {
      char *text = Url_toUtf8String(thumb, Url_All);
      char *copy = nullptr;
      if (text != nullptr) {
        size_t k = strlen(text);
        // The last four characters are taken as the extension and replaced: 12.bmp becomes
        // 12-c.bmp. Four characters go and seven come, counting the terminator, hence k + 3 bytes.
        copy = (char *)Pal_Mem_malloc(k + 3);
        if (copy != nullptr && k > 4) {
          memcpy(copy, text, k - 4);
          memcpy(copy + k - 4, "-c.bmp", 7);
        } else {
          Pal_Mem_free(copy);
          copy = nullptr;
        }
      }
      Url *to = copy != nullptr ? Url_createFromUtf8(copy) : nullptr;
      // The URL is set only once the file has been copied, so the entry does not name a file that
      // was never made.
      if (to != nullptr && File_copy(ctx, thumb, to) == 0) HistoryList_setThumbnailUrl(list, e, copy);
      Url_destroy(to);
      Pal_Mem_free(copy);
      Pal_Mem_free(text);
    }
  }
  Url_destroy(thumb);
}

/* ---- bookmarks ------------------------------------------------------------------------- */

char *History_returnCurrentPage(Kelda_Context *ctx, int key) {
  HistoryList *l = listOf(ctx, key);
  if (l == nullptr) return nullptr;
  // The page returned is the list's newest item, which need not be the one at the session's
  // position.
  int newest = HistoryList_getNewestItem(l);
  return newest >= 0 ? HistoryList_getUrlUtf8(l, newest) : nullptr;
}

int History_saveCurrentPageAsBookmark(Kelda_Context *ctx, int key) {
  HistoryList *l = listOf(ctx, key), *b = listOf(ctx, History_Key_Bookmarks);
  if (l == nullptr || b == nullptr) return 0;
  int newest = HistoryList_getNewestItem(l);
  return newest >= 0 && HistoryList_saveAsBookmark(b, l, newest) >= 0 ? 1 : 0;
}

void History_saveCurrentVBookmark(Kelda_Context *ctx, char *path) {
  HistoryList *b = listOf(ctx, History_Key_Bookmarks);
  // path must come from the Pal_Mem allocator, because it is freed here when there is no bookmark
  // list.
  if (b == nullptr) {
    Pal_Mem_free(path);
    return;
  }
  HistoryList_saveCurrentVBookmark(b, path);
}

int History_addVBookmark(Kelda_Context *ctx, const char *path) {
  HistoryList *b = listOf(ctx, History_Key_Bookmarks);
  // A result of 0 from the list counts as failure here, whereas HistoryList_saveAsBookmark above
  // succeeds with 0.
  return b != nullptr && HistoryList_addVBookmark(b, path) > 0 ? 1 : 0;
}

// Sessions made by History_Session_create do not receive the event.
void History_doSortCallback(Kelda_Context *ctx, int event) {
  HistoryList_doCallback(listOf(ctx, History_Key_Global), event);
  HistoryList_doCallback(listOf(ctx, History_Key_Bookmarks), event);
}
