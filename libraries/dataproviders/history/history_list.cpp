// History and bookmark lists; see history_list.h.
#include "libraries/dataproviders/history/history_list.h"

#include <string.h>

#include "libraries/dataproviders/history/vbookmark.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/time/time_text.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/bmp_export.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/containers/list.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Gives a UTF-8 copy that the caller frees with Pal_Mem_free. Null comes back both for a null
// string and when memory runs out, so a caller can't tell the two apart.
char *toUtf8(const uint16_t *s) {
  if (s == nullptr) return nullptr;
  size_t utf8 = 0, utf16 = 0;
  Ustring_calculateUtf8AndUnicodeSizes(s, &utf8, &utf16);
  char *out = (char *)Pal_Mem_malloc(utf8 + 1);
  if (out != nullptr) Ustring_copyUnicodeToUtf8(out, s);
  return out;
}

// The UTF-16 counterpart of toUtf8, with the same rules: null in gives null out, null also means
// out of memory, and the caller frees the result. The Utf8 setters rely on this to return 0 for a
// null argument.
uint16_t *fromUtf8(const char *s) {
  if (s == nullptr) return nullptr;
  uint16_t *out = (uint16_t *)Pal_Mem_malloc(Ustring_getLengthOfUtf8AsUnicode(s) * sizeof(uint16_t));
  if (out != nullptr) Ustring_copyUtf8ToUnicode(out, s);
  return out;
}

// Common gate for the index-based methods: a null list or a negative index ends here as null. An
// index past the end is left to UrlList_getByIndex, and callers test the result for null. The
// entry still belongs to the list, so the pointer must not be kept past a removal.
UrlListItem *entryAt(const HistoryList *list, int index) {
  if (list == nullptr || index < 0) return nullptr;
  return UrlList_getByIndex(list->urls, index);
}

// Turns a search result back into an index, with -1 for "no entry". Only the entry may be null;
// the list is dereferenced, so callers check it first.
int indexOf(const HistoryList *list, const UrlListItem *e) {
  return e != nullptr ? UrlList_getIndexOfItem(list->urls, e) : -1;
}

// Makes the list's folder when it does not exist yet.
void makeFolder(HistoryList *list) {
  if (list->folder == nullptr || list->folder[0] == 0) return;
  uint16_t *slash = ustrdupchar("/");
  uint16_t *text = slash != nullptr ? ustrconcat(list->folder, slash, nullptr) : nullptr;
  Url *url = nullptr;
  if (text != nullptr && Url_fromUtf16Filename(text, &url, 1) == 0 && url != nullptr) {
    Url_setPrivate(url, 1);
    // The result goes only to Error_signalOomIfOom. Callers of makeFolder learn nothing about a
    // failure and carry on to the write itself.
    Error_signalOomIfOom(File_createPath(url, list->context));
  }
  Url_destroy(url);
  Pal_Mem_free(text);
  Pal_Mem_free(slash);
}

// Writes only when the list has a file and its dirty flag is set, so repeated calls cost little.
// Temporary lists and lists without a folder never get a file name in HistoryList_create and
// return at once. The third argument of UrlList_serialise is 0 for writing here and 1 for reading
// in HistoryList_create.
void writeFile(HistoryList *list) {
  if (list->file == nullptr || !list->urls->dirty) return;
  makeFolder(list);
  Error_signalOomIfOom(UrlList_serialise(list->urls, list->file, 0, list->context));
}

// The oldest entry (smallest date before now; the smallest date of all when
// every entry is as new as now).
UrlListItem *oldestEntry(HistoryList *list) {
  // The first try can find nothing although the list has entries, namely when none is dated before
  // now. The scan below then picks the smallest date, and on a tie the entry met first. Null is
  // left for an empty list, which the trimming loops use as their stop.
  UrlListItem *e = UrlList_getOldestItem(list->urls);
  if (e != nullptr) return e;
  for (UrlListItem *i = UrlList_getNext(list->urls, nullptr); i != nullptr; i = UrlList_getNext(list->urls, i))
    if (e == nullptr || i->date < e->date) e = i;
  return e;
}

// Property callback that applies the entry limit. It reads the property again instead of using its
// arguments, so HistoryList_create can call it directly as well. The function and its data pointer
// must be the same ones in registration and unregistration.
int maxLenCallback(Kelda_Context *ctx, void *data, const char *, int) {
  HistoryList *list = (HistoryList *)data;
  uint32_t v = ctx->properties != nullptr ? Pal_Properties_getInt(ctx, ctx->properties, list->maxEntriesKey, 50) : 50;
  // Zero or a value that doesn't fit a positive int32_t leaves the former limit in force, so
  // maxEntries is at least 1 at all times. The trimming loops depend on that.
  if (v == 0 || v > 0x7fffffffu) return 0;
  list->maxEntries = (int32_t)v;
  // Lowering the limit takes effect at once: with 60 entries and a new limit of 50, the ten oldest
  // go, each followed by its own Deleted event. Raising it removes nothing. The break keeps the
  // loop from running forever when an entry can't be removed.
  while (UrlList_getSize(list->urls) > list->maxEntries) {
    UrlListItem *e = oldestEntry(list);
    if (e == nullptr || UrlList_remove(list->urls, &e) != 0) break;
    HistoryList_doCallback(list, HistoryList_Event_Deleted);
  }
  return 0;
}

// Maps a file extension, given without its dot and in either case, to the document type number
// kept in the entry. An extension missing from the table gives 0, which differs from the 1 that
// HistoryList_documentTypeOf gives for a name with no extension.
int32_t typeOfExtension(const uint16_t *ext) {
  static const struct {
    const char *ext;
    int32_t type;
  } Types[] = {{"html", 1}, {"htm", 1},  {"shtml", 1}, {"stm", 1},  {"php", 1},   {"doc", 2},   {"pdf", 3},
               {"jpg", 4},  {"jpeg", 4}, {"jps", 4},   {"gif", 5},  {"png", 6},   {"pngs", 6},  {"txt", 7},
               {"xls", 8},  {"ppt", 9},  {"docx", 10}, {"xlsx", 11}, {"pptx", 12}, {"mht", 13},  {"mhtm", 13},
               {"mhtml", 13}, {"eml", 13}, {"dmt", 13}, {"bmp", 14}, {"wmf", 15},  {"emf", 16}};
  for (const auto &t : Types)
    if (ustrcasecmpchar(ext, t.ext) == 0) return t.type;
  return 0;
}

// The thumbnail file name of a date: "/" folder "/" YYYYmmddHHMMSS ".bmp".
uint16_t *thumbnailName(const uint16_t *folder, uint32_t date) {
  Pal_tm tm = {};
  Pal_gmtime(&tm, &date);
  char stamp[32];
  if (Pal_strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm) == 0) return nullptr;
  const uint16_t *f = folder;
  size_t n = (size_t)ustrlen(f);
  // Both slash kinds count as separators, so a folder that already starts or ends with one doesn't
  // get a second.
  bool lead = n == 0 || (f[0] != '/' && f[0] != '\\');
  bool trail = n == 0 || (f[n - 1] != '/' && f[n - 1] != '\\');
  uint16_t *slash = ustrdupchar("/");
  uint16_t *empty = ustrdupchar("");
  uint16_t *tail = nullptr;
  {
    char text[48];
    size_t k = strlen(stamp);
    memcpy(text, stamp, k);
    // Five bytes: the four characters of the extension and the terminating zero that ustrdupchar
    // needs.
    memcpy(text + k, ".bmp", 5);
    tail = ustrdupchar(text);
  }
  uint16_t *out = nullptr;
  // ustrconcat takes its strings up to a closing null, so a failed allocation among them would cut
  // the name short without notice. That is why all three are checked first.
  if (slash != nullptr && empty != nullptr && tail != nullptr)
    out = ustrconcat(lead ? slash : empty, f, (trail && n != 0) ? slash : empty, tail, nullptr);
  Pal_Mem_free(slash);
  Pal_Mem_free(empty);
  Pal_Mem_free(tail);
  return out;
}

// Shared body of the view-state getters. It gives -1 when the index has no entry, so a caller
// can't tell that case from a stored -1.
int32_t getOr(const HistoryList *list, int index, int32_t (*get)(const UrlListItem *)) {
  UrlListItem *e = entryAt(list, index);
  return e != nullptr ? get(e) : -1;
}

// Shared body of the int32_t setters. The UrlList setters return 0 for success, while the
// HistoryList methods return 1, so the result is turned round here. Listeners hear Changed only
// after the value is in place. Nothing is written to disk at this point; that waits for the next
// writeFile.
int setAndNotify(HistoryList *list, int index, int (*set)(UrlList *, UrlListItem *, int32_t), int32_t value) {
  UrlListItem *e = entryAt(list, index);
  if (e == nullptr || set(list->urls, e, value) != 0) return 0;
  HistoryList_doCallback(list, HistoryList_Event_Changed);
  return 1;
}

// These four wrappers exist for the signatures: page number and zoom are unsigned in UrlList,
// while setAndNotify and getOr work with int32_t functions.
int setPageNum(UrlList *l, UrlListItem *e, int32_t v) { return UrlList_setPageNum(l, e, (uint32_t)v); }
int setZoom(UrlList *l, UrlListItem *e, int32_t v) { return UrlList_setZoom(l, e, (uint32_t)v); }
int32_t getPageNum(const UrlListItem *e) { return (int32_t)UrlList_getPageNum(e); }
int32_t getZoom(const UrlListItem *e) { return (int32_t)UrlList_getZoom(e); }

// Shared search loop step. A negative start searches from the beginning, and a start of 0 or more
// resumes behind that entry, so passing the last hit back in walks through all matches: -1 may
// give 2, then 2 may give 5, then 5 gives -1. A start with no entry gives -1, but a null list
// gives 0.
int searchFrom(const HistoryList *list, int start, UrlListItem *(*find)(const UrlList *, const void *, const UrlListItem *),
               const void *key) {
  if (list == nullptr) return 0;
  const UrlListItem *after = nullptr;
  if (start >= 0) {
    after = UrlList_getByIndex(list->urls, start);
    if (after == nullptr) return -1;
  }
  return indexOf(list, find(list->urls, key, after));
}

// The find adapters give searchFrom one signature by passing the key as an untyped pointer. Each
// must be paired with the key type it casts to: a Url here, an int32_t for type and category, and
// two uint32_t values, from and to, for dates.
UrlListItem *findUrl(const UrlList *l, const void *key, const UrlListItem *after) {
  return UrlList_findByUrl(l, (const Url *)key, Url_All, after);
}
UrlListItem *findType(const UrlList *l, const void *key, const UrlListItem *after) {
  return UrlList_findByDocumentType(l, *(const int32_t *)key, after);
}
UrlListItem *findCategory(const UrlList *l, const void *key, const UrlListItem *after) {
  return UrlList_findByCategory(l, *(const int32_t *)key, after);
}
UrlListItem *findDates(const UrlList *l, const void *key, const UrlListItem *after) {
  const uint32_t *r = (const uint32_t *)key;
  return UrlList_findByDate(l, r[0], r[1], after);
}

} // namespace

/* ---- creation -------------------------------------------------------------------------- */

HistoryList *HistoryList_create(const uint16_t *folder, const uint16_t *fileName, Kelda_Context *ctx,
                                const char *maxEntriesKey, int dropOldest, const char *maxFileLengthKey,
                                int temporary) {
  // The list comes back complete or not at all: every later failure clears ok, and the block at
  // the end releases what was built. A file that can't be read is no failure.
  if (ctx == nullptr || maxEntriesKey == nullptr) return nullptr;
  HistoryList *list = (HistoryList *)Pal_Mem_calloc(1, sizeof *list);
  if (list == nullptr) return nullptr;
  list->context = ctx;
  list->dropOldest = dropOldest;
  list->temporary = temporary;
  list->maxEntries = 50;
  uint32_t maxLength = maxFileLengthKey != nullptr && ctx->properties != nullptr
                           ? Pal_Properties_getInt(ctx, ctx->properties, maxFileLengthKey, 0)
                           : 0;
  list->maxEntriesKey = (char *)Pal_Mem_malloc(strlen(maxEntriesKey) + 1);
  bool ok = list->maxEntriesKey != nullptr && UrlList_create(ctx, &list->urls, 4, 1, maxLength) == 0;
  if (ok) strcpy(list->maxEntriesKey, maxEntriesKey);
  // Without a folder there is nowhere to put thumbnail files, so the list is told to keep none.
  if (ok && folder == nullptr) UrlList_setMaxThumbnails(list->urls, 0);
  if (ok && folder != nullptr) {
    list->folder = ustrdup(folder);
    ok = list->folder != nullptr && UrlList_setThumbnailFolder(list->urls, folder) == 0;
    // Only a lasting list with both a folder and a file name gets a file. With the folder "/h" and
    // the name "history.dat" it is "/h/history.dat". Leaving file null is what later turns
    // writeFile into a no-op.
    if (ok && !temporary && fileName != nullptr) {
      size_t n = (size_t)ustrlen(folder);
      bool sep = n != 0 && folder[n - 1] != '/' && folder[n - 1] != '\\';
      uint16_t *slash = ustrdupchar(sep ? "/" : "");
      list->file = slash != nullptr ? ustrconcat(folder, slash, fileName, nullptr) : nullptr;
      Pal_Mem_free(slash);
      ok = list->file != nullptr;
      if (ok) {
        // Reads the saved entries. The result is not checked, so a first run without a file still
        // yields a usable list.
        UrlList_serialise(list->urls, list->file, 1, ctx);
        // The file may ask for more thumbnails than the list keeps.
      }
    }
  }
  if (ok && Pal_Properties_registerCallback(ctx, list->maxEntriesKey, maxLenCallback, list, 1) != 0) ok = false;
  // Registration alone doesn't apply the present value, so the callback is run once by hand. It
  // has to come after the file is read, because it also trims what was loaded. No listener is set
  // yet, so these removals are not announced.
  if (ok) maxLenCallback(ctx, list, list->maxEntriesKey, 0);
  if (!ok) {
    UrlList_destroy(ctx, &list->urls, 1);
    Pal_Mem_free(list->maxEntriesKey);
    Pal_Mem_free(list->folder);
    Pal_Mem_free(list->file);
    Pal_Mem_free(list);
    return nullptr;
  }
  return list;
}

// Saves and frees the list and clears the caller's pointer; a null pointer or an already cleared
// one is ignored. The write comes first, while the entries still exist.
void HistoryList_destroy(HistoryList **plist, int unregister) {
  if (plist == nullptr || *plist == nullptr) return;
  HistoryList *list = *plist;
  writeFile(list);
  // A temporary list has no file, so its thumbnails would have no owner after this. The entries
  // are removed one at a time for the sake of those files, and the next entry is fetched before
  // the present one is removed.
  if (list->temporary) {
    for (UrlListItem *e = UrlList_getNext(list->urls, nullptr); e != nullptr;) {
      UrlListItem *next = UrlList_getNext(list->urls, e);
      UrlListItem *gone = e;
      UrlList_remove(list->urls, &gone); // deletes its thumbnail file
      e = next;
    }
  }
  // The properties hold this list as callback data. With unregister 0 the registration stays, so
  // the caller must see to it that the property callbacks no longer run once the list is freed.
  if (unregister) (void)Pal_Properties_unregisterCallback(list->context, list->maxEntriesKey, maxLenCallback, list); // none left to remove is fine
  UrlList_destroy(list->context, &list->urls, unregister);
  Pal_Mem_free(list->folder);
  Pal_Mem_free(list->file);
  Pal_Mem_free(list->vBookmarkPath);
  Pal_Mem_free(list->maxEntriesKey);
  Pal_Mem_free(list);
  *plist = nullptr;
}

// One listener per list: a second call replaces the first, and a null fn switches events off. The
// data pointer is passed back as it is and stays the caller's.
int HistoryList_registerForEvents(HistoryList *list, HistoryList_EventFn fn, void *data) {
  if (list == nullptr) return 0;
  list->eventFn = fn;
  list->eventData = data;
  return 1;
}

// Runs the listener synchronously, inside the method that made the change. A listener may
// therefore find indices already shifted by a removal or a sort.
void HistoryList_doCallback(HistoryList *list, int event) {
  if (list != nullptr && list->eventFn != nullptr) list->eventFn(event, list->eventData);
}

/* ---- entries --------------------------------------------------------------------------- */

int32_t HistoryList_documentTypeOf(const Url *url) {
  uint16_t *path = nullptr;
  if (url == nullptr || !Url_extractSegment(url, Url_Path, &path) || path == nullptr) return 1;
  const uint16_t *slash = ustrrchr(path, '/');
  const uint16_t *last = slash != nullptr ? slash + 1 : path;
  const uint16_t *dot = ustrrchr(last, '.');
  int32_t type = dot == nullptr ? 1 : typeOfExtension(dot + 1);
  Pal_Mem_free(path);
  return type;
}

// Adds an entry with the current time as its date and returns it, still owned by the list, with
// its position in *index. On failure the result is null and *index is -1. Title and URL are
// copied, so the caller keeps its own. An index pointer is required, and a URL whose text is empty
// is refused.
UrlListItem *HistoryList_createEntry(HistoryList *list, const uint16_t *title, const Url *url, int *index) {
  if (index != nullptr) *index = -1;
  if (list == nullptr || title == nullptr || url == nullptr || index == nullptr) return nullptr;
  uint16_t *whole = Url_toString(url, Url_All);
  bool empty = whole == nullptr || whole[0] == 0;
  Pal_Mem_free(whole);
  if (empty) return nullptr;
  // A full list either refuses the entry or, with dropOldest set, makes room first: at a limit of
  // 50 and a size of 50 one entry goes and the new one brings it back to 50. These removals send
  // no Deleted event; the listener hears only Created.
  if (UrlList_getSize(list->urls) >= list->maxEntries) {
    if (!list->dropOldest) return nullptr;
    while (UrlList_getSize(list->urls) >= list->maxEntries) {
      UrlListItem *old = oldestEntry(list);
      if (old == nullptr || UrlList_remove(list->urls, &old) != 0) return nullptr;
    }
  }
  uint16_t *t = ustrdup(title);
  Url *u = Url_copy(url);
  // Either copy may be the one that failed, so both are released.
  if (t == nullptr || u == nullptr) {
    Pal_Mem_free(t);
    Url_destroy(u);
    return nullptr;
  }
  UrlListItem *e = UrlList_add(list->urls, u, t, Pal_time(nullptr), UrlList_Order_Own);
  if (e == nullptr) return nullptr;
  UrlList_setDocumentType(list->urls, e, HistoryList_documentTypeOf(url));
  // The new entry is saved before the listener runs, so the file already holds it when Created
  // arrives.
  writeFile(list);
  *index = indexOf(list, e);
  HistoryList_doCallback(list, HistoryList_Event_Created);
  return e;
}

// Entries behind the removed one move down by one, so indices held by the caller are stale
// afterwards. The file is not rewritten here.
int HistoryList_deleteEntry(HistoryList *list, int index) {
  UrlListItem *e = entryAt(list, index);
  if (e == nullptr || UrlList_remove(list->urls, &e) != 0) return 0;
  HistoryList_doCallback(list, HistoryList_Event_Deleted);
  return 1;
}

int HistoryList_deleteList(HistoryList *list) {
  if (list == nullptr) return 0;
  // Goes from the last entry to the first so that a removal doesn't shift the indices still to
  // come.
  for (int i = UrlList_getSize(list->urls) - 1; i >= 0; i--) {
    UrlListItem *e = UrlList_getByIndex(list->urls, i);
    if (e == nullptr) break;
    UrlList_remove(list->urls, &e);
  }
  // Entries that could not be removed make the call return 0 without an event. Success sends a
  // single Emptied, not a Deleted for each entry, and an already empty list counts as success too.
  if (UrlList_getSize(list->urls) != 0) return 0;
  HistoryList_doCallback(list, HistoryList_Event_Emptied);
  return 1;
}

int HistoryList_getNumberOfEntries(const HistoryList *list) { return list != nullptr ? UrlList_getSize(list->urls) : 0; }

int HistoryList_getNewestItem(const HistoryList *list) {
  return list != nullptr ? indexOf(list, UrlList_getNewestItem(list->urls)) : -1;
}

// This getter and the text getters below return fresh copies that the caller releases, a Url with
// Url_destroy and strings with Pal_Mem_free. Null stands for a missing entry or a missing value.
Url *HistoryList_getUrl(const HistoryList *list, int index) {
  UrlListItem *e = entryAt(list, index);
  return e != nullptr && e->url != nullptr ? Url_copy(e->url) : nullptr;
}
uint16_t *HistoryList_getUrlUtf16(const HistoryList *list, int index) {
  UrlListItem *e = entryAt(list, index);
  return e != nullptr && e->url != nullptr ? Url_toString(e->url, Url_All) : nullptr;
}
char *HistoryList_getUrlUtf8(const HistoryList *list, int index) {
  UrlListItem *e = entryAt(list, index);
  return e != nullptr && e->url != nullptr ? Url_toUtf8String(e->url, Url_All) : nullptr;
}
uint16_t *HistoryList_getTitleUtf16(const HistoryList *list, int index) {
  UrlListItem *e = entryAt(list, index);
  return e != nullptr && e->title != nullptr ? ustrdup(e->title) : nullptr;
}
char *HistoryList_getTitleUtf8(const HistoryList *list, int index) {
  UrlListItem *e = entryAt(list, index);
  return e != nullptr ? toUtf8(e->title) : nullptr;
}
// Unlike the getters that go through getOr, a bad index is passed on here as a null entry, so the
// answer for it is decided by UrlList and not by this file. The same holds for category, document
// type and flags.
uint32_t HistoryList_getDate(const HistoryList *list, int index) { return UrlList_getDate(entryAt(list, index)); }
int32_t HistoryList_getCategory(const HistoryList *list, int index) { return UrlList_getCategory(entryAt(list, index)); }
int32_t HistoryList_getDocumentType(const HistoryList *list, int index) {
  return UrlList_getDocumentType(entryAt(list, index));
}
uint32_t HistoryList_getFlags(const HistoryList *list, int index) { return UrlList_getFlags(entryAt(list, index)); }
int32_t HistoryList_getPageNum(const HistoryList *l, int i) { return getOr(l, i, getPageNum); }
int32_t HistoryList_getZoom(const HistoryList *l, int i) { return getOr(l, i, getZoom); }
int32_t HistoryList_getXpos(const HistoryList *l, int i) { return getOr(l, i, UrlList_getXpos); }
int32_t HistoryList_getYpos(const HistoryList *l, int i) { return getOr(l, i, UrlList_getYpos); }
int32_t HistoryList_getWidth(const HistoryList *l, int i) { return getOr(l, i, UrlList_getWidth); }
int32_t HistoryList_getHeight(const HistoryList *l, int i) { return getOr(l, i, UrlList_getHeight); }
int32_t HistoryList_getFlowMode(const HistoryList *l, int i) { return getOr(l, i, UrlList_getFlowMode); }

int HistoryList_setPageNum(HistoryList *l, int i, int32_t v) { return setAndNotify(l, i, setPageNum, v); }
int HistoryList_setZoom(HistoryList *l, int i, int32_t v) { return setAndNotify(l, i, setZoom, v); }
int HistoryList_setXpos(HistoryList *l, int i, int32_t v) { return setAndNotify(l, i, UrlList_setXpos, v); }
int HistoryList_setYpos(HistoryList *l, int i, int32_t v) { return setAndNotify(l, i, UrlList_setYpos, v); }
int HistoryList_setWidth(HistoryList *l, int i, int32_t v) { return setAndNotify(l, i, UrlList_setWidth, v); }
int HistoryList_setHeight(HistoryList *l, int i, int32_t v) { return setAndNotify(l, i, UrlList_setHeight, v); }
int HistoryList_setFlowMode(HistoryList *l, int i, int32_t v) { return setAndNotify(l, i, UrlList_setFlowMode, v); }

int HistoryList_setTitleUtf16(HistoryList *list, int index, const uint16_t *title) {
  UrlListItem *e = entryAt(list, index);
  if (e == nullptr || title == nullptr) return 0;
  uint16_t *copy = ustrdup(title);
  // The copy passes to the list when the call succeeds; it is freed here only on failure.
  if (copy == nullptr || UrlList_setTitle(list->urls, e, copy, nullptr) != 0) {
    Pal_Mem_free(copy);
    return 0;
  }
  HistoryList_doCallback(list, HistoryList_Event_Changed);
  return 1;
}

int HistoryList_setTitleUtf8(HistoryList *list, int index, const char *title) {
  uint16_t *wide = fromUtf8(title);
  if (wide == nullptr) return 0;
  int r = HistoryList_setTitleUtf16(list, index, wide);
  Pal_Mem_free(wide);
  return r;
}

int HistoryList_setFlags(HistoryList *list, int index, int set, uint32_t bits) {
  UrlListItem *e = entryAt(list, index);
  if (e == nullptr || UrlList_setFlags(list->urls, e, set, bits) != 0) return 0;
  HistoryList_doCallback(list, HistoryList_Event_Changed);
  return 1;
}

int HistoryList_setCategory(HistoryList *list, int index, int32_t category) {
  UrlListItem *e = entryAt(list, index);
  if (e == nullptr || UrlList_setCategory(list->urls, e, category) != 0) return 0;
  HistoryList_doCallback(list, HistoryList_Event_Changed);
  return 1;
}

int HistoryList_searchForUrl(const HistoryList *list, int start, const Url *url) {
  if (url == nullptr) return list == nullptr ? 0 : -1;
  // The key pointer must match the adapter: findUrl casts it back to a Url.
  return searchFrom(list, start, findUrl, url);
}
int HistoryList_searchForDocumentType(const HistoryList *list, int start, int32_t type) {
  return searchFrom(list, start, findType, &type);
}
int HistoryList_searchForCategory(const HistoryList *list, int start, int32_t category) {
  return searchFrom(list, start, findCategory, &category);
}
int HistoryList_searchForDateRange(const HistoryList *list, int start, uint32_t from, uint32_t to) {
  // The order matters, as findDates reads element 0 as the start of the range and element 1 as its
  // end.
  uint32_t range[2] = {from, to};
  return searchFrom(list, start, findDates, range);
}

int HistoryList_updateFrequency(HistoryList *list, const Url *url) {
  // UrlList_updateFrequency answers nonzero for success, the reverse of the UrlList setters above,
  // hence the negation.
  if (list == nullptr || !UrlList_updateFrequency(list->urls, url)) return 0;
  HistoryList_doCallback(list, HistoryList_Event_Changed);
  return 1;
}

// Sorts in place by kind; a kind outside 1 to 5 sorts by date. A descending value other than 0 or
// 1 is refused before anything moves. Indices taken earlier are stale after a sort, and the Sorted
// event is the sign to look them up again.
int HistoryList_sort(HistoryList *list, int kind, int descending) {
  if (list == nullptr || (descending != 0 && descending != 1)) return 0;
  int err;
  switch (kind) {
    case 1: err = UrlList_sortByCategory(list->urls, descending); break;
    case 2: err = UrlList_sortByUrl(list->urls, descending); break;
    case 3: err = UrlList_sortByDocumentType(list->urls, descending); break;
    case 4: err = UrlList_sortByFrequency(list->urls, descending); break;
    case 5: err = UrlList_sortByLastVisit(list->urls, descending); break;
    default: err = UrlList_sortByDate(list->urls, descending); break;
  }
  if (err != 0) return 0;
  HistoryList_doCallback(list, HistoryList_Event_Sorted);
  return 1;
}

int HistoryList_autocompleteUrl(HistoryList *list, const uint16_t *prefix, UrlList **result, int max) {
  if (list == nullptr || prefix == nullptr || result == nullptr) return 0;
  *result = nullptr;
  UrlList_findMultipleSortByUrl(list->context, list->urls, prefix, result, UrlList_autocompleteSearchFunction, max);
  return *result != nullptr ? 1 : 0;
}

/* ---- categories and secrets ------------------------------------------------------------ */

uint16_t **HistoryList_getAllCategoryNames(const HistoryList *list, int32_t *count) {
  return list != nullptr ? UrlList_getAllCategoryNames(list->urls, count) : nullptr;
}
// The index goes straight to UrlList_getCategoryName and is not looked up as an entry through
// entryAt. The name found belongs to the list, so the caller gets a copy.
uint16_t *HistoryList_getCategoryNameUtf16(const HistoryList *list, int index) {
  uint16_t *n = list != nullptr ? UrlList_getCategoryName(list->urls, index) : nullptr;
  return n != nullptr ? ustrdup(n) : nullptr;
}
char *HistoryList_getCategoryNameUtf8(const HistoryList *list, int index) {
  return list != nullptr ? toUtf8(UrlList_getCategoryName(list->urls, index)) : nullptr;
}
int HistoryList_setCategoryNameUtf16(HistoryList *list, int index, const uint16_t *name) {
  if (list == nullptr || name == nullptr) return 0;
  uint16_t *copy = ustrdup(name), *old = nullptr;
  if (copy == nullptr || UrlList_setCategoryName(list->urls, index, copy, &old) != 0) return 0;
  Pal_Mem_free(old);
  return 1;
}
int HistoryList_setCategoryNameUtf8(HistoryList *list, int index, const char *name) {
  uint16_t *wide = fromUtf8(name);
  if (wide == nullptr) return 0;
  int r = HistoryList_setCategoryNameUtf16(list, index, wide);
  Pal_Mem_free(wide);
  return r;
}
int HistoryList_lockSecret(HistoryList *list) { return list != nullptr ? UrlList_lockSecret(list->urls) : 0; }
int HistoryList_unlockSecret(HistoryList *list) { return list != nullptr ? UrlList_unlockSecret(list->urls) : 0; }

/* ---- thumbnails ------------------------------------------------------------------------ */

int HistoryList_setMaxThumbnails(HistoryList *list, int32_t max) {
  return list != nullptr ? UrlList_setMaxThumbnails(list->urls, max) : 0;
}
int HistoryList_hasThumbnailUrl(const HistoryList *list, int index) {
  UrlListItem *e = entryAt(list, index);
  return e != nullptr && e->thumbnailUrl != nullptr;
}
Url *HistoryList_getThumbnailUrl(const HistoryList *list, int index) {
  UrlListItem *e = entryAt(list, index);
  return e != nullptr && e->thumbnailUrl != nullptr ? Url_copy(e->thumbnailUrl) : nullptr;
}
// With pathOnly set, the result is just the path segment of the URL; otherwise it is the whole
// URL. The caller frees either one.
uint16_t *HistoryList_getThumbnailUrlUtf16(const HistoryList *list, int index, int pathOnly) {
  UrlListItem *e = entryAt(list, index);
  if (e == nullptr || e->thumbnailUrl == nullptr) return nullptr;
  if (!pathOnly) return Url_toString(e->thumbnailUrl, Url_All);
  uint16_t *path = nullptr;
  Url_extractSegment(e->thumbnailUrl, Url_Path, &path);
  return path;
}
char *HistoryList_getThumbnailUrlUtf8(const HistoryList *list, int index) {
  UrlListItem *e = entryAt(list, index);
  return e != nullptr && e->thumbnailUrl != nullptr ? Url_toUtf8String(e->thumbnailUrl, Url_All) : nullptr;
}

// Points the entry at a new thumbnail and tidies up the former one. The entry must belong to this
// list. No event is sent, so that is left to the caller, as HistoryList_saveThumbnail does.
int HistoryList_setThumbnailUrl(HistoryList *list, UrlListItem *entry, const char *urlUtf8) {
  if (list == nullptr || entry == nullptr || urlUtf8 == nullptr) return 0;
  Url *url = Url_createFromUtf8(urlUtf8);
  if (url == nullptr) return 0;
  Url *old = nullptr;
  if (UrlList_setThumbnailUrl(list->urls, entry, url, &old) != 0) {
    Url_destroy(url);
    return 0;
  }
  if (old != nullptr) {
    // When old and new URL are equal, the file is the one the entry now shows, so deleting it
    // would lose the new picture. Only a file that has been replaced by another is removed.
    if (entry->thumbnailUrl == nullptr || Url_cmp(old, entry->thumbnailUrl, Url_All) != 0) {
      UrlList_deleteThumbnailFile(list->urls, old); // only inside the list's folder
    }
    Url_destroy(old);
  }
  return 1;
}

// Writes the bitmap to a free name in the list's folder, attaches it to the entry, tells the
// listener and saves the list. Returns 0 without trying when the list stores no thumbnails or has
// no folder.
int HistoryList_saveThumbnail(HistoryList *list, UrlListItem *entry, const Wasp_Bitmap *bitmap) {
  if (list == nullptr || entry == nullptr || bitmap == nullptr || !UrlList_getStoreThumbnails(list->urls) ||
      list->folder == nullptr)
    return 0;
  uint16_t *name = thumbnailName(list->folder, entry->date);
  if (name == nullptr) return 0;
  makeFolder(list);
  Url *url = nullptr;
  int n = ustrlen(name);
  // Dates count whole seconds, so two entries can ask for the same name. The first pass tests the
  // name as built and later passes replace its last digit: for "/t/20240102030405.bmp" the length
  // is 21, so index 16, the final 5, becomes 0, then 1, up to 9. If a check fails, url is left
  // null and nothing is written.
  for (char digit = '0';; digit++) {
    Url_destroy(url);
    url = nullptr;
    if (Url_fromUtf16Filename(name, &url, 1) != 0 || url == nullptr) break;
    int exists = 0;
    if (File_exists(list->context, url, &exists) != 0) {
      Url_destroy(url);
      url = nullptr;
      break;
    }
    if (!exists || digit > '9') break;
    // The character before the last '.' becomes '0', '1' ... '9'.
    name[n - 5] = (uint16_t)digit;
  }
  Pal_Mem_free(name);
  if (url == nullptr) return 0;
  int ok = 0;
  Url_setPrivate(url, 1);
  // The entry is changed only after the file has been written, so a failed write leaves its former
  // thumbnail in place.
  if (Wasp_Bitmap_writeBmp(bitmap, url, list->context) == 0) {
    char *text = Url_toUtf8String(url, Url_All);
    ok = text != nullptr && HistoryList_setThumbnailUrl(list, entry, text);
    Pal_Mem_free(text);
  }
  Url_destroy(url);
  if (!ok) return 0;
  HistoryList_doCallback(list, HistoryList_Event_Changed);
  writeFile(list);
  return 1;
}

/* ---- bookmarks ------------------------------------------------------------------------- */

int HistoryList_saveAsBookmark(HistoryList *bookmarks, HistoryList *history, int index) {
  if (bookmarks == nullptr || history == nullptr || index < 0) return 0;
  UrlListItem *e = entryAt(history, index);
  if (e == nullptr || e->title == nullptr || e->url == nullptr || e->thumbnailUrl == nullptr) return -1;
  char *thumb = Url_toUtf8String(e->thumbnailUrl, Url_All);
  if (thumb == nullptr) return -1;
  char *sep = nullptr;
  for (char *p = thumb; *p != 0; p++)
    if (*p == '/' || *p == '\\') sep = p;
  if (sep == nullptr || sep[1] == 0) {
    Pal_Mem_free(thumb);
    return -1;
  }
  uint32_t t = Pal_time(nullptr);
  Pal_tm tm = {};
  Pal_gmtime(&tm, &t);
  char stamp[32];
  // The copies below take exactly 14 characters, so a stamp of another length must not get
  // through.
  if (Pal_strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm) == 0 || strlen(stamp) != 14) {
    Pal_Mem_free(thumb);
    return -1;
  }
  // The letter replaces the first digit of the year, which keeps bookmark pictures apart from
  // history ones: 6 May 2024, 07:08:09 becomes "B0240506070809".
  stamp[0] = 'B';
  char *copyText = nullptr;
  // A name of 14 characters or more is overwritten in place and keeps its tail, so
  // "20240102030405.bmp" becomes "B0240506070809.bmp". The buffer then belongs to copyText, and
  // thumb is cleared so that the free below doesn't release it.
  if (strlen(sep + 1) >= 14) {
    copyText = thumb;
    memcpy(sep + 1, stamp, 14);
    thumb = nullptr;
  } else {
    // A name too short to stamp gets a fresh one beside it.
    size_t head = (size_t)(sep + 1 - thumb);
    // Room for the path up to its separator, the 14 stamp characters, and ".bmp" with its
    // terminating zero.
    copyText = (char *)Pal_Mem_malloc(head + 14 + 5);
    if (copyText != nullptr) {
      memcpy(copyText, thumb, head);
      memcpy(copyText + head, stamp, 14);
      memcpy(copyText + head + 14, ".bmp", 5);
    }
  }
  Pal_Mem_free(thumb);
  if (copyText == nullptr) return -1;
  Url *to = Url_createFromUtf8(copyText);
  int result = -1;
  if (to != nullptr) {
    int err = File_copy(history->context, e->thumbnailUrl, to);
    // File_Err_Copy is let through as well, so the bookmark is still made in that case; other
    // errors end the attempt with -1.
    if (err == 0 || err == File_Err_Copy) {
      int at = -1;
      UrlListItem *b = HistoryList_createEntry(bookmarks, e->title, e->url, &at);
      if (b != nullptr && HistoryList_setThumbnailUrl(bookmarks, b, copyText)) {
        // Marks every history entry with this URL, not just the chosen one. Each search resumes
        // behind the last hit, which is what ends the loop. The flags are set directly on the
        // UrlList, so no Changed event is sent for them.
        for (int i = HistoryList_searchForUrl(history, -1, e->url); i >= 0; i = HistoryList_searchForUrl(history, i, e->url))
          UrlList_setFlags(history->urls, UrlList_getByIndex(history->urls, i), 1, HistoryList_Flag_Bookmarked);
        result = indexOf(bookmarks, b);
      }
    }
    Url_destroy(to);
  }
  Pal_Mem_free(copyText);
  return result;
}

// Imports the bookmarks found in a file and returns how many were added. A record is skipped,
// without stopping the rest, when its URL or title can't be converted or the list refuses it.
// Titles are converted from the encoding given in their own record, and each added entry sends its
// own Created event.
int HistoryList_addVBookmark(HistoryList *list, const char *path) {
  if (list == nullptr || path == nullptr) return 0;
  VBookmark *records = nullptr;
  int n = VBookmark_getBookmarksFromFile(list->context, path, &records);
  int created = 0;
  for (int i = 0; i < n; i++) {
    Url *url = Url_createFromUtf8(records[i].url);
    uint16_t *title = nullptr;
    if (url != nullptr && Uconv_toUnicode(records[i].title, &title, records[i].encoding, list->context) == 0 &&
        title != nullptr) {
      int at = -1;
      if (HistoryList_createEntry(list, title, url, &at) != nullptr) created++;
    }
    Pal_Mem_free(title);
    Url_destroy(url);
  }
  VBookmark_freeRecords(records, n);
  return created;
}

// Takes ownership of path, which must come from Pal_Mem; even with a null list it is freed. It
// must not be the pointer the list already holds, since that one is released first.
void HistoryList_saveCurrentVBookmark(HistoryList *list, char *path) {
  if (list == nullptr) {
    Pal_Mem_free(path);
    return;
  }
  Pal_Mem_free(list->vBookmarkPath);
  list->vBookmarkPath = path;
  // Sent after the path is stored, so a listener can call HistoryList_saveAsVBookmark straight
  // away with the index it wants.
  HistoryList_doCallback(list, HistoryList_Event_VBookmark);
}

// Needs a path set earlier through HistoryList_saveCurrentVBookmark and an entry with both title
// and URL; otherwise it returns 0. The path stays with the list, so a further call writes to the
// same place.
int HistoryList_saveAsVBookmark(HistoryList *list, int index) {
  if (list == nullptr || list->vBookmarkPath == nullptr) return 0;
  char *title = HistoryList_getTitleUtf8(list, index);
  char *url = HistoryList_getUrlUtf8(list, index);
  int r = title != nullptr && url != nullptr ? VBookmark_SaveAsVBookmark(list->context, title, url, list->vBookmarkPath) : 0;
  Pal_Mem_free(title);
  Pal_Mem_free(url);
  return r;
}
