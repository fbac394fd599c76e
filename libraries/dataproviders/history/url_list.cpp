// URL lists; see url_list.h.
#include "libraries/dataproviders/history/url_list.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/strings/containers/list.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Keeps URL entries in a linked List; an entry and its list node point at each other, so either
// leads to the other without a search. Changes mark the list dirty, and a setter for the field
// that orders the list also moves the entry to its new place. Searches take a match function that
// returns 0 for a hit, and they pass over secret entries while the list is locked.
// UrlList_serialise parses a list file from memory, or builds the whole little-endian image there
// and swaps it in through a temporary file. Entry URLs, titles and thumbnail URLs belong to the
// list once handed over.
const char MaxCategoriesKey[] = "Quarel_bookmarkMaxCategories";

UrlListItem *itemOf(const List_Item *node) { return node != nullptr ? (UrlListItem *)node->data : nullptr; }

// Reduces a 64-bit difference to -1, 0 or 1. The comparators subtract in 64 bits and come through
// here because a plain cast to int can flip the order: dates 0xffffffff and 0 differ by
// 4294967295, which would become -1.
int sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// An entry flagged secret is hidden just while the list is locked; the flag alone hides nothing.
bool hidden(const UrlList *list, const UrlListItem *e) {
  return list->secretLocked != 0 && (e->flags & UrlList_Flag_Secret) != 0;
}

// Adapter with the signature List expects; UrlList_create gives it to List_create as the
// destructor for the entries held by the nodes.
void destroyData(void *data) { UrlList_destroyUrlListItem((UrlListItem *)data); }

// Tests the order bits one by one, so the first match in this sequence wins if several are set. A
// value with none of these bits, such as the descending bit alone, falls back to the date. The
// direction is not looked at here; callers test that bit themselves.
UrlList_CompareFn comparatorOf(uint32_t order) {
  if (order & UrlList_Order_Url) return UrlList_urlComparisonFn;
  if (order & UrlList_Order_Title) return UrlList_titleComparisonFn;
  if (order & UrlList_Order_Category) return UrlList_categoryComparisonFn;
  if (order & UrlList_Order_DocumentType) return UrlList_documentTypeComparisonFn;
  if (order & UrlList_Order_LastVisit) return UrlList_lastVisitComparisonFn;
  if (order & UrlList_Order_Frequency) return UrlList_frequencyComparisonFn;
  return UrlList_dateComparisonFn;
}

// Moves e to its place after a change of the field that orders the list.
void reposition(UrlList *list, UrlListItem *e) {
  // A linear scan that relies on the other entries being in order already. The entry goes before
  // the first one that must follow it, so among equals it lands last. Ascending dates 1, 3, 5 with
  // the 1 changed to 4: 3 is passed, 5 is greater, and the result is 3, 4, 5.
  List *l = list->items;
  if (l == nullptr || l->size == 0 || e == nullptr) return;
  UrlList_CompareFn cmp = comparatorOf(list->order);
  bool descending = (list->order & UrlList_Order_Descending) != 0;
  for (List_Item *n = l->head; n != nullptr; n = n->next) {
    // The entry is still linked at its old place during the scan and must not be compared with
    // itself or moved relative to itself.
    if (n == e->node) continue;
    int c = cmp(e, n->data);
    if ((!descending && c < 0) || (descending && c > 0)) {
      List_move(l, e->node, n, List_Placement_Before);
      return;
    }
  }
  // No entry has to follow this one, so it belongs at the end, unless it is there already.
  if (l->tail != e->node) List_move(l, e->node, l->tail, List_Placement_After);
}

// Masks the direction bit out so that one test covers ascending and descending lists. A setter
// passes the order its field belongs to; under another order the change cannot affect the sequence
// and the scan is saved.
void repositionIf(UrlList *list, UrlListItem *e, uint32_t order) {
  if ((list->order & ~(uint32_t)UrlList_Order_Descending) == order) reposition(list, e);
}

// The folder text of a thumbnail path check: "/" + folder + "/".
bool insideFolder(const UrlList *list, const Url *url) {
  // Without a thumbnail folder nothing counts as inside, so deleteThumbnailFile leaves the disk
  // alone.
  if (list->thumbnailFolder == nullptr || url == nullptr || Url_getScheme(url) != Url_SchemeFile) return false;
  uint16_t *path = nullptr;
  // The extracted path is a copy owned by this function, which is why the later exits go through
  // the free below.
  if (!Url_extractSegment(url, Url_Path, &path) || path == nullptr) return false;
  bool ok = true;
  // No "." or ".." segment may remain.
  for (const uint16_t *p = path; *p != 0 && ok; p++)
    if (*p == '.' && (p == path || p[-1] == '/' || p[-1] == '\\') &&
        (p[1] == 0 || p[1] == '/' || p[1] == '\\' || (p[1] == '.' && (p[2] == 0 || p[2] == '/' || p[2] == '\\'))))
      ok = false;
  // The folder text ends in a slash, so a plain prefix test cannot accept a sibling folder whose
  // name merely starts the same. The path must be longer than the folder and have no further
  // separator. For folder "/data/thumbs/", "/data/thumbs/1.bmp" passes, while "/data/thumbs/" and
  // "/data/thumbs/a/1.bmp" do not. The length test comes first because path + n is read after it.
  size_t n = (size_t)ustrlen(list->thumbnailFolder);
  ok = ok && (size_t)ustrlen(path) > n && kelda_QEV_ustrncmp(path, list->thumbnailFolder, n) == 0 &&
       ustrchr(path + n, '/') == nullptr && ustrchr(path + n, '\\') == nullptr;
  Pal_Mem_free(path);
  return ok;
}

// The gate for deleting thumbnail files: a URL outside the thumbnail folder is ignored, since an
// entry's thumbnail URL may come from a list file and name anything. Nothing is returned, so
// callers carry on whether or not the file went away.
void deleteThumbnailFile(UrlList *list, const Url *url) {
  if (url == nullptr || !insideFolder(list, url)) return;
  int exists = 0;
  if (File_exists(list->context, url, &exists) == 0 && exists) Error_signalOomIfOom(File_delete(list->context, url));
}

int countThumbnails(const UrlList *list) {
  int n = 0;
  for (List_Item *i = list->items->head; i != nullptr; i = i->next)
    if (itemOf(i)->thumbnailUrl != nullptr) n++;
  return n;
}

// Drops the thumbnail of the entry with the smallest date, both the file and the URL; the entry
// itself stays in the list. If no entry qualifies, nothing changes, so a caller must not loop
// until the count falls.
void deleteOldestThumbnail(UrlList *list) {
  UrlListItem *oldest = nullptr;
  for (List_Item *i = list->items->head; i != nullptr; i = i->next) {
    UrlListItem *e = itemOf(i);
    // Entries dated 0x7fffffff or later are never picked. The strict comparison keeps the first of
    // several entries with the same date.
    if (e->thumbnailUrl != nullptr && e->date < 0x7fffffffu && (oldest == nullptr || e->date < oldest->date)) oldest = e;
  }
  if (oldest == nullptr) return;
  deleteThumbnailFile(list, oldest->thumbnailUrl);
  Url_destroy(oldest->thumbnailUrl);
  oldest->thumbnailUrl = nullptr;
}

// Runs when the category limit property changes, and once from UrlList_create to take over the
// current value. Lowering the limit discards the names past it and resets entries that used them.
int categorySizeCallback(Kelda_Context *ctx, void *data, const char *, int) {
  UrlList *list = (UrlList *)data;
  // The limit is 16 without a property store and is capped at 0x10000, which also keeps the cast
  // to int32_t below in range.
  uint32_t max = ctx->properties != nullptr ? Pal_Properties_getInt(ctx, ctx->properties, MaxCategoriesKey, 16) : 16;
  if (max > 0x10000) max = 0x10000;
  list->maxCategories = (int32_t)max;
  if (list->categoryCount < list->maxCategories) return 0;
  // Names past the limit are freed and nulled before the array shrinks. If the shrink fails, the
  // old array and count stay in use, and these slots read as unnamed instead of pointing at freed
  // memory.
  for (int32_t i = list->maxCategories; i < list->categoryCount; i++) {
    Pal_Mem_free(list->categoryNames[i]);
    list->categoryNames[i] = nullptr;
  }
  // Zero needs its own branch: a realloc to size 0 may return null, which could not be told from a
  // failure.
  if (list->maxCategories == 0) {
    Pal_Mem_free(list->categoryNames);
    list->categoryNames = nullptr;
    list->categoryCount = 0;
  } else {
    uint16_t **shrunk =
        (uint16_t **)Pal_Mem_realloc(list->categoryNames, (size_t)list->maxCategories * sizeof(uint16_t *));
    if (shrunk != nullptr) {
      list->categoryNames = shrunk;
      list->categoryCount = list->maxCategories;
    }
  }
  // Entries whose category no longer has a slot go back to -1, no category. With the limit lowered
  // from 16 to 4 and all 16 names in use, categories 4 to 15 are reset.
  for (List_Item *i = list->items->head; i != nullptr; i = i->next)
    if (itemOf(i)->category >= list->categoryCount) itemOf(i)->category = -1;
  return 0;
}

uint32_t now() { return Pal_time(nullptr); }

/* ---- list-file images ------------------------------------------------------------------ */

struct Reader {
  const unsigned char *p;
  uint32_t left;
  bool ended;
};

// Reads four bytes, lowest first, independent of the host's byte order: 01 02 00 00 gives 513.
// With fewer than four bytes left, neither the cursor nor *v changes.
bool readU32(Reader &r, uint32_t *v) {
  if (r.left < 4) {
    r.ended = true;
    return false;
  }
  *v = (uint32_t)r.p[0] | (uint32_t)r.p[1] << 8 | (uint32_t)r.p[2] << 16 | (uint32_t)r.p[3] << 24;
  r.p += 4;
  r.left -= 4;
  return true;
}

// A counted UTF-8 string; *s null for length 0. False at the end or for a
// length past the bytes left or above the string limit.
bool readUtf8(Reader &r, char **s, bool *oom) {
  *s = nullptr;
  uint32_t n;
  if (!readU32(r, &n)) return false;
  // The length comes from the file, so it is checked against the bytes really left before anything
  // is allocated or copied.
  if (n > r.left || n > UrlList_MaxString) {
    r.ended = true;
    return false;
  }
  // Length 0 leaves *s null, which UrlList_readBytes relies on: a null URL text ends the entries
  // and a null thumbnail text means no thumbnail.
  if (n != 0) {
    *s = (char *)Pal_Mem_malloc(n + 1);
    if (*s == nullptr) {
      *oom = true;
      return false;
    }
    // The file stores no terminator; the extra byte allocated above takes it.
    memcpy(*s, r.p, n);
    (*s)[n] = 0;
  }
  r.p += n;
  r.left -= n;
  return true;
}

// Reads a count of 16-bit units followed by the units, low byte first. Unlike readUtf8, a count of
// 0 yields an allocated empty string, not null, so a successful read has to be freed in that case
// too.
bool readUtf16(Reader &r, uint16_t **s, bool *oom) {
  *s = nullptr;
  uint32_t n;
  if (!readU32(r, &n)) return false;
  // Halving the bytes left avoids doubling an unchecked count. For n = 0x80000001, n * 2 would
  // wrap to 2 in 32 bits and pass. The limit test widens to 64 bits for the same reason.
  if (n > r.left / 2 || (uint64_t)n * 2 > UrlList_MaxString) {
    r.ended = true;
    return false;
  }
  *s = (uint16_t *)Pal_Mem_malloc(((size_t)n + 1) * 2);
  if (*s == nullptr) {
    *oom = true;
    return false;
  }
  for (uint32_t i = 0; i < n; i++) (*s)[i] = (uint16_t)(r.p[2 * i] | r.p[2 * i + 1] << 8);
  (*s)[n] = 0;
  r.p += (size_t)n * 2;
  r.left -= n * 2;
  return true;
}

// A growing output buffer. A failed allocation sets failed, which makes later puts do nothing, so
// a run of puts needs just one check at its end. The bytes are freed by whoever made the Writer,
// also after a failure.
struct Writer {
  unsigned char *bytes;
  size_t used, capacity;
  bool failed;
};

void put(Writer &w, const void *data, size_t n) {
  if (w.failed) return;
  if (w.used + n > w.capacity) {
    // Doubles the capacity until the data fits, starting at 1024. With 1000 bytes used, a put of
    // 100 needs 1100 and grows the buffer to 2048.
    size_t want = w.capacity == 0 ? 1024 : w.capacity * 2;
    while (want < w.used + n) want *= 2;
    unsigned char *grown = (unsigned char *)Pal_Mem_realloc(w.bytes, want);
    // The old buffer is still valid when realloc fails and stays in w.bytes, so the owner can free
    // it.
    if (grown == nullptr) {
      w.failed = true;
      return;
    }
    w.bytes = grown;
    w.capacity = want;
  }
  memcpy(w.bytes + w.used, data, n);
  w.used += n;
}

// Splits the value by shifts so the file is the same on any host; the counterpart of readU32.
void putU32(Writer &w, uint32_t v) {
  unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16), (unsigned char)(v >> 24)};
  put(w, b, 4);
}

// A null string and an empty one are both written as length 0, so the difference is lost in the
// file.
void putUtf8(Writer &w, const char *s) {
  uint32_t n = s != nullptr ? (uint32_t)strlen(s) : 0;
  putU32(w, n);
  if (n != 0) put(w, s, n);
}

void putUtf16(Writer &w, const uint16_t *s) {
  uint32_t n = s != nullptr ? (uint32_t)ustrlen(s) : 0;
  putU32(w, n);
  for (uint32_t i = 0; i < n; i++) {
    unsigned char b[2] = {(unsigned char)s[i], (unsigned char)(s[i] >> 8)};
    put(w, b, 2);
  }
}

// Sizes of a string as putUtf8 and putUtf16 write it, including the 4-byte length. They must
// follow those functions, because UrlList_serialise uses them to decide what fits before writing.
// A title of 5 units takes 4 + 10 = 14 bytes.
uint32_t utf8Bytes(const char *s) { return 4 + (s != nullptr ? (uint32_t)strlen(s) : 0); }
uint32_t utf16Bytes(const uint16_t *s) { return 4 + (s != nullptr ? 2 * (uint32_t)ustrlen(s) : 0); }

// Replaces the file at url with the bytes, through a temporary file beside it.
int replaceFile(Kelda_Context *ctx, const Url *url, const unsigned char *bytes, size_t size) {
  uint16_t *path = nullptr;
  if (!Url_extractSegment(url, Url_Path, &path) || path == nullptr) return Error_OutOfMemory;
  // The temporary file sits in the same folder as its target: "/a/list" is written as
  // "/a/list.tmp" and then renamed. Until the rename, the old list file is untouched, so a failed
  // write does not cost the user the previous list.
  uint16_t *tmpPath = Ustring_appendChar(path, ".tmp");
  if (tmpPath == nullptr) {
    Pal_Mem_free(path);
    return Error_OutOfMemory;
  }
  Url *tmp = Url_copy(url);
  // A failed copy and a failed path change are both reported as out of memory; the steps below are
  // then skipped and just the URL copy is released.
  int err = tmp == nullptr || !Url_alterSegment(tmp, Url_Path, tmpPath) ? Error_OutOfMemory : 0;
  Pal_Mem_free(tmpPath);
  File *file = nullptr;
  if (err == 0) err = File_open(tmp, File_Mode_Write, &file, nullptr, ctx);
  if (err == 0) {
    size_t done = 0;
    while (err == 0 && done < size) {
      // File_write lends a buffer for up to 4096 bytes at a time, and File_writeDone says how many
      // were filled. A size of 10000 goes out as 4096, 4096 and 1808. Size 0 skips the loop and
      // yields an empty file.
      size_t n = size - done < 4096 ? size - done : 4096;
      unsigned char *buffer = nullptr;
      size_t available = 0;
      err = File_write(file, n, &buffer, &available);
      if (err == 0 && (buffer == nullptr || available < n)) {
        (void)File_writeDone(file, 0); // the failure to tell is the short buffer
        err = File_Err_Write;
      }
      if (err == 0) {
        memcpy(buffer, bytes + done, n);
        err = File_writeDone(file, n);
      }
      done += n;
    }
    // The file is closed on failure too, and before the rename. The first error is the one
    // reported; a close error counts when the writing itself went well, because it may mean data
    // did not reach the file.
    int closeErr = File_close(file);
    if (err == 0) err = closeErr;
    if (err == 0) err = File_rename(ctx, tmp, url);
    // Whatever failed after the open, including the rename, the temporary file is not left behind.
    if (err != 0) Error_signalOomIfOom(File_delete(ctx, tmp));
  }
  Url_destroy(tmp);
  return err;
}

// Deep-copies an entry for a result list, so the result can outlive or be changed apart from the
// source. Page, position, size and flow mode are not taken over and stay 0. Appending at the tail
// keeps the order of the source list.
UrlListItem *copyForResult(UrlList *out, const UrlListItem *e) {
  Url *url = Url_copy(e->url);
  uint16_t *title = e->title != nullptr ? ustrdup(e->title) : nullptr;
  Url *thumb = e->thumbnailUrl != nullptr ? Url_copy(e->thumbnailUrl) : nullptr;
  if (url == nullptr || title == nullptr || (e->thumbnailUrl != nullptr && thumb == nullptr)) {
    Url_destroy(url);
    Pal_Mem_free(title);
    Url_destroy(thumb);
    return nullptr;
  }
  UrlListItem *c = UrlList_add(out, url, title, e->date, UrlList_Order_Tail);
  if (c == nullptr) {
    // UrlList_add has already freed the URL and title when it fails, so just the thumbnail URL is
    // left to release.
    Url_destroy(thumb);
    return nullptr;
  }
  c->thumbnailUrl = thumb;
  c->lastVisited = e->lastVisited;
  c->category = e->category;
  c->documentType = e->documentType;
  c->flags = e->flags;
  c->frequency = e->frequency;
  c->zoom = 0;
  return c;
}

} // namespace

/* ---- creation -------------------------------------------------------------------------- */

UrlListItem *UrlList_createUrlListItem(List_Item *node) {
  // The zeroed allocation supplies the defaults of the fields not set here. Category needs -1
  // because 0 is a valid category index.
  UrlListItem *e = (UrlListItem *)Pal_Mem_calloc(1, sizeof *e);
  if (e == nullptr) return nullptr;
  uint32_t t = now();
  e->date = e->lastVisited = t;
  e->category = -1;
  e->zoom = 0x10000;
  e->node = node;
  return e;
}

void UrlList_destroyUrlListItem(UrlListItem *e) {
  if (e == nullptr) return;
  Url_destroy(e->url);
  Url_destroy(e->thumbnailUrl);
  Pal_Mem_free(e->title);
  Pal_Mem_free(e);
}

// Returns 1 for a null out pointer and an out-of-memory code for failures; *out is null unless the
// list is complete. A null context is allowed: the list then keeps the 16-category default and
// follows no property.
int UrlList_create(Kelda_Context *ctx, UrlList **out, int poolInitial, int poolGrowth, uint32_t maxFileLength) {
  if (out == nullptr) return 1;
  *out = nullptr;
  UrlList *list = (UrlList *)Pal_Mem_calloc(1, sizeof *list);
  if (list == nullptr) return Error_OutOfMemory;
  if (List_create(&list->items, destroyData, poolInitial, poolGrowth) != 0) {
    Pal_Mem_free(list);
    return Error_OutOfMemory;
  }
  list->order = UrlList_Order_Date;
  list->maxThumbnails = 0x7fffffff;
  list->maxCategories = 16;
  list->context = ctx;
  list->maxFileLength = maxFileLength;
  // The registration stores the list's address, so it must be undone before the list is freed; see
  // UrlList_destroy. If registering fails, the half-built list is taken down here.
  if (ctx != nullptr && Pal_Properties_registerCallback(ctx, MaxCategoriesKey, categorySizeCallback, list, 1) != 0) {
    List_destroy(&list->items);
    Pal_Mem_free(list);
    return Error_OutOfMemory;
  }
  // The property may already have a value that differs from the default, so the callback is run
  // once by hand.
  if (ctx != nullptr && ctx->properties != nullptr) categorySizeCallback(ctx, list, MaxCategoriesKey, 0);
  *out = list;
  return 0;
}

// Frees the list and its entries but deletes no thumbnail files; UrlList_remove is the one that
// does. With unregister 0 the property registration is left in place and still refers to this
// list, so the caller has to see to it.
void UrlList_destroy(Kelda_Context *ctx, UrlList **plist, int unregister) {
  if (plist == nullptr || *plist == nullptr) return;
  UrlList *list = *plist;
  if (unregister && ctx != nullptr) (void)Pal_Properties_unregisterCallback(ctx, MaxCategoriesKey, categorySizeCallback, list); // none left to remove is fine
  List_destroy(&list->items);
  for (int32_t i = 0; i < list->categoryCount; i++) Pal_Mem_free(list->categoryNames[i]);
  Pal_Mem_free(list->categoryNames);
  Pal_Mem_free(list->thumbnailFolder);
  Pal_Mem_free(list);
  *plist = nullptr;
}

void UrlList_deleteThumbnailFile(UrlList *list, const Url *url) {
  if (list != nullptr) deleteThumbnailFile(list, url);
}

// Stores the folder in the form insideFolder compares with: forward slashes, one at each end.
// "\data\thumbs\" becomes "/data/thumbs/". A null folder turns the deletion of thumbnail files
// off, and so does a failed allocation, as the old folder is gone by then.
int UrlList_setThumbnailFolder(UrlList *list, const uint16_t *folder) {
  if (list == nullptr) return 1;
  Pal_Mem_free(list->thumbnailFolder);
  list->thumbnailFolder = nullptr;
  if (folder == nullptr) return 0;
  // "/" + folder + "/", as thumbnail paths are made.
  const uint16_t *f = folder;
  while (*f == '/' || *f == '\\') f++;
  size_t n = (size_t)ustrlen(f);
  while (n > 0 && (f[n - 1] == '/' || f[n - 1] == '\\')) n--;
  // Three extra units hold the leading slash, the trailing slash and the terminator.
  uint16_t *out = (uint16_t *)Pal_Mem_malloc((n + 3) * sizeof(uint16_t));
  if (out == nullptr) return Error_OutOfMemory;
  size_t o = 0;
  out[o++] = '/';
  for (size_t i = 0; i < n; i++) out[o++] = f[i] == '\\' ? '/' : f[i];
  // A folder made up of slashes alone leaves n at 0 and gives "/", not "//".
  if (n != 0) out[o++] = '/';
  out[o] = 0;
  list->thumbnailFolder = out;
  return 0;
}

/* ---- adding, removing, moving ---------------------------------------------------------- */

UrlListItem *UrlList_add(UrlList *list, Url *url, uint16_t *title, uint32_t date, uint32_t order) {
  // Takes over url and title whatever the outcome: on failure both are freed here, so a caller
  // must not use or free them after a null return. The title may be empty but not null.
  if (list == nullptr || url == nullptr || title == nullptr) {
    Url_destroy(url);
    Pal_Mem_free(title);
    return nullptr;
  }
  UrlListItem *e = UrlList_createUrlListItem(nullptr);
  if (e == nullptr) {
    Url_destroy(url);
    Pal_Mem_free(title);
    return nullptr;
  }
  e->url = url;
  e->title = title;
  e->date = date;
  // Own means the list's current order, which is what keeps a sorted list sorted. Head and tail
  // place the entry without comparing, so they can break that order.
  if (order == UrlList_Order_Own) order = list->order;
  List_Item *node;
  if (order == UrlList_Order_Head) node = List_add(list->items, e, nullptr, List_Placement_Head);
  else if (order == UrlList_Order_Tail) node = List_add(list->items, e, nullptr, List_Placement_Tail);
  else node = List_addOrdered(list->items, e, comparatorOf(order), (order & UrlList_Order_Descending) != 0);
  if (node == nullptr) {
    // The entry already owns the URL and title, so destroying it frees all three.
    UrlList_destroyUrlListItem(e);
    return nullptr;
  }
  e->node = node;
  list->dirty = 1;
  return e;
}

int UrlList_remove(UrlList *list, UrlListItem **entry) {
  if (list == nullptr || entry == nullptr || *entry == nullptr) return 1;
  UrlListItem *e = *entry;
  // Must come before the node is removed, since removal destroys the entry and with it the URL
  // that names the file.
  deleteThumbnailFile(list, e->thumbnailUrl);
  List_Item *node = e->node;
  int err = kelda_List_remove(list->items, &node);
  if (err != 0) return err;
  list->dirty = 1;
  *entry = nullptr;
  return 0;
}

// Moves by hand and leaves list->order as it is, so the new place need not agree with the sort
// order. A later change to the ordering field moves that entry again.
int UrlList_move(UrlList *list, UrlListItem *entry, UrlListItem *other, int where) {
  if (list == nullptr || entry == nullptr || other == nullptr) return 1;
  int err = List_move(list->items, entry->node, other->node, where);
  if (err == 0) list->dirty = 1;
  return err;
}

/* ---- getters and setters --------------------------------------------------------------- */

Url *UrlList_getUrl(const UrlListItem *e) { return e != nullptr ? e->url : nullptr; }
uint16_t *UrlList_getTitle(const UrlListItem *e) { return e != nullptr ? e->title : nullptr; }
Url *UrlList_getThumbnailUrl(const UrlListItem *e) { return e != nullptr ? e->thumbnailUrl : nullptr; }
uint32_t UrlList_getDate(const UrlListItem *e) { return e != nullptr ? e->date : 0; }
uint32_t UrlList_getLastVisited(const UrlListItem *e) { return e != nullptr ? e->lastVisited : 0; }
int32_t UrlList_getCategory(const UrlListItem *e) { return e != nullptr ? e->category : 0; }
int32_t UrlList_getDocumentType(const UrlListItem *e) { return e != nullptr ? e->documentType : 0; }
uint32_t UrlList_getPageNum(const UrlListItem *e) { return e != nullptr ? e->pageNum : 0; }
uint32_t UrlList_getZoom(const UrlListItem *e) { return e != nullptr ? e->zoom : 0; }
uint32_t UrlList_getFlags(const UrlListItem *e) { return e != nullptr ? e->flags : 0; }
int32_t UrlList_getFrequency(const UrlListItem *e) { return e != nullptr ? e->frequency : 0; }
// Position, size and flow mode answer -1 for a null entry, where the getters above answer 0 or
// null. A caller can thus tell a missing entry from one at position 0.
int32_t UrlList_getXpos(const UrlListItem *e) { return e != nullptr ? e->xpos : -1; }
int32_t UrlList_getYpos(const UrlListItem *e) { return e != nullptr ? e->ypos : -1; }
int32_t UrlList_getWidth(const UrlListItem *e) { return e != nullptr ? e->width : -1; }
int32_t UrlList_getHeight(const UrlListItem *e) { return e != nullptr ? e->height : -1; }
int32_t UrlList_getFlowMode(const UrlListItem *e) { return e != nullptr ? e->flowMode : -1; }

// Takes over the new URL. With old given, the previous URL passes to the caller, who must free it;
// with old null it is destroyed here. The same scheme holds for titles and thumbnail URLs.
int UrlList_setUrl(UrlList *list, UrlListItem *e, Url *url, Url **old) {
  if (list == nullptr || e == nullptr) return 1;
  if (old != nullptr) *old = e->url;
  else Url_destroy(e->url);
  e->url = url;
  list->dirty = 1;
  repositionIf(list, e, UrlList_Order_Url);
  return 0;
}

int UrlList_setTitle(UrlList *list, UrlListItem *e, uint16_t *title, uint16_t **old) {
  if (list == nullptr || e == nullptr) return 1;
  if (old != nullptr) *old = e->title;
  else Pal_Mem_free(e->title);
  e->title = title;
  list->dirty = 1;
  repositionIf(list, e, UrlList_Order_Title);
  return 0;
}

int UrlList_setDate(UrlList *list, UrlListItem *e, uint32_t date) {
  if (list == nullptr || e == nullptr) return 1;
  e->date = date;
  list->dirty = 1;
  repositionIf(list, e, UrlList_Order_Date);
  return 0;
}

// Accepts 0 up to maxCategories - 1. The value -1, no category, is refused, so an entry cannot be
// taken out of its category through this call. The index need not have a name yet.
int UrlList_setCategory(UrlList *list, UrlListItem *e, int32_t category) {
  if (list == nullptr || e == nullptr || category < 0 || category >= list->maxCategories) return 1;
  e->category = category;
  list->dirty = 1;
  repositionIf(list, e, UrlList_Order_Category);
  return 0;
}

int UrlList_setDocumentType(UrlList *list, UrlListItem *e, int32_t type) {
  if (list == nullptr || e == nullptr) return 1;
  e->documentType = type;
  list->dirty = 1;
  repositionIf(list, e, UrlList_Order_DocumentType);
  return 0;
}

int UrlList_setThumbnailUrl(UrlList *list, UrlListItem *e, Url *url, Url **old) {
  if (list == nullptr || e == nullptr) return 1;
  if (old != nullptr) *old = e->thumbnailUrl;
  else Url_destroy(e->thumbnailUrl);
  e->thumbnailUrl = url;
  list->dirty = 1;
  // The count is taken after the new URL is in place. Over the limit, the thumbnail of the oldest
  // entry goes, and that can be the one just set if this entry has the smallest date.
  if (countThumbnails(list) > list->maxThumbnails) deleteOldestThumbnail(list);
  return 0;
}


// No sort order uses this field or those of the setters up to UrlList_setFlags, so marking the
// list dirty is enough and the entry stays where it is.
int UrlList_setPageNum(UrlList *list, UrlListItem *e, uint32_t value) {
  if (list == nullptr || e == nullptr) return 1;
  e->pageNum = value;
  list->dirty = 1;
  return 0;
}

int UrlList_setZoom(UrlList *list, UrlListItem *e, uint32_t value) {
  if (list == nullptr || e == nullptr) return 1;
  e->zoom = value;
  list->dirty = 1;
  return 0;
}

int UrlList_setXpos(UrlList *list, UrlListItem *e, int32_t value) {
  if (list == nullptr || e == nullptr) return 1;
  e->xpos = value;
  list->dirty = 1;
  return 0;
}

int UrlList_setYpos(UrlList *list, UrlListItem *e, int32_t value) {
  if (list == nullptr || e == nullptr) return 1;
  e->ypos = value;
  list->dirty = 1;
  return 0;
}

int UrlList_setWidth(UrlList *list, UrlListItem *e, int32_t value) {
  if (list == nullptr || e == nullptr) return 1;
  e->width = value;
  list->dirty = 1;
  return 0;
}

int UrlList_setHeight(UrlList *list, UrlListItem *e, int32_t value) {
  if (list == nullptr || e == nullptr) return 1;
  e->height = value;
  list->dirty = 1;
  return 0;
}

int UrlList_setFlowMode(UrlList *list, UrlListItem *e, int32_t value) {
  if (list == nullptr || e == nullptr) return 1;
  e->flowMode = value;
  list->dirty = 1;
  return 0;
}

// Sets or clears the given bits and leaves the others: flags 3 with set 0 and bits 1 become 2.
int UrlList_setFlags(UrlList *list, UrlListItem *e, int set, uint32_t bits) {
  if (list == nullptr || e == nullptr) return 1;
  if (set) e->flags |= bits;
  else e->flags &= ~bits;
  list->dirty = 1;
  return 0;
}

int UrlList_updateFrequency(UrlList *list, const Url *url) {
  if (list == nullptr || url == nullptr) return 0;
  int matched = 0;
  // Read once, so all entries matched by this call get the same visit time.
  uint32_t t = now();
  for (List_Item *i = list->items->head; i != nullptr;) {
    UrlListItem *e = itemOf(i);
    i = i->next;
    // Compares the whole URL, so the same page with another query is a different entry. Several
    // entries can hold the same URL, and the walk does not stop at the first.
    if (e->url != nullptr && Url_cmp(e->url, url, Url_All) == 0) {
      e->frequency++;
      e->lastVisited = t;
      matched = 1;
      repositionIf(list, e, UrlList_Order_LastVisit);
    }
  }
  list->dirty = 1;
  return matched;
}

/* ---- thumbnails, categories, secrets --------------------------------------------------- */

int UrlList_setMaxThumbnails(UrlList *list, int32_t max) {
  if (list == nullptr || max == list->maxThumbnails) return 0;
  if (max < 0) max = 0;
  // The number of rounds is fixed up front, so the loop ends even if an entry's date keeps
  // deleteOldestThumbnail from removing its thumbnail. With 12 thumbnails and a limit of 10 it
  // runs twice.
  for (int n = countThumbnails(list) - max; n > 0; n--) deleteOldestThumbnail(list);
  list->maxThumbnails = max;
  list->dirty = 1;
  return 1;
}

int UrlList_getStoreThumbnails(const UrlList *list) { return list != nullptr && list->maxThumbnails != 0; }

// The returned name still belongs to the list and may be null for a slot that was never named. An
// index between categoryCount and maxCategories is valid for an entry but has no slot, and gives
// null as well.
uint16_t *UrlList_getCategoryName(const UrlList *list, int32_t index) {
  if (list == nullptr || index < 0 || index >= list->categoryCount) return nullptr;
  return list->categoryNames[index];
}

uint16_t **UrlList_getAllCategoryNames(const UrlList *list, int32_t *count) {
  // The array is the list's own, not a copy. Setting a name past the current count or lowering the
  // category limit can move or free it, so it should not be kept across such calls.
  if (list == nullptr || count == nullptr) return nullptr;
  *count = list->categoryCount;
  return list->categoryNames;
}

// Takes over name even on failure, where it is freed. The old pointer is required, unlike in the
// entry setters, because the previous name is handed back for the caller to free. A null name
// clears the slot.
int UrlList_setCategoryName(UrlList *list, int32_t index, uint16_t *name, uint16_t **old) {
  if (list == nullptr || old == nullptr || index < 0 || index >= list->maxCategories) {
    Pal_Mem_free(name);
    return 1;
  }
  *old = nullptr;
  // The array grows on demand up to the slot needed. With 2 names and index 4 it becomes 5 long,
  // and slots 2 and 3 are nulled so they read as unnamed.
  if (index >= list->categoryCount) {
    uint16_t **grown = (uint16_t **)Pal_Mem_realloc(list->categoryNames, ((size_t)index + 1) * sizeof(uint16_t *));
    if (grown == nullptr) {
      Pal_Mem_free(name);
      return Error_OutOfMemory;
    }
    for (int32_t i = list->categoryCount; i <= index; i++) grown[i] = nullptr;
    list->categoryNames = grown;
    list->categoryCount = index + 1;
  }
  *old = list->categoryNames[index];
  list->categoryNames[index] = name;
  list->dirty = 1;
  return 0;
}

// The lock is a state of the running list: it is not written to the list file and does not mark
// the list dirty. Entries keep their place and index while locked.
int UrlList_lockSecret(UrlList *list) {
  if (list == nullptr) return 0;
  list->secretLocked = 1;
  return 1;
}

int UrlList_unlockSecret(UrlList *list) {
  if (list == nullptr) return 0;
  list->secretLocked = 0;
  return 1;
}

/* ---- navigation and finding ------------------------------------------------------------ */

int UrlList_getSize(const UrlList *list) { return list != nullptr ? List_getSize(list->items) : 0; }

int UrlList_getIndexOfItem(const UrlList *list, const UrlListItem *e) {
  if (list == nullptr || e == nullptr) return -1;
  return List_getItemIndex(list->items, e->node);
}

UrlListItem *UrlList_getByIndex(const UrlList *list, int index) {
  if (list == nullptr || index < 0) return nullptr;
  UrlListItem *e = itemOf(List_getByIndex(list->items, index));
  // A hidden entry is reported like a missing one instead of shifting the indexes of those after
  // it. Index 2 names the same entry whether or not the list is locked.
  return e != nullptr && hidden(list, e) ? nullptr : e;
}

// A null entry is passed on as a null node, which asks List_getNext for the start of the walk.
UrlListItem *UrlList_getNext(const UrlList *list, const UrlListItem *e) {
  if (list == nullptr) return nullptr;
  return itemOf(List_getNext(list->items, e != nullptr ? e->node : nullptr));
}

int UrlList_isLastItem(const UrlList *list, const UrlListItem *e) {
  return list != nullptr && e != nullptr && List_isLastItem(list->items, e->node);
}

int UrlList_enumerate(UrlList *list, int (*fn)(List_Item *item, void *data), void *data, const UrlListItem *after) {
  if (list == nullptr) return 1;
  return List_enumerate(list->items, fn, data, after != nullptr ? after->node : nullptr);
}

// Scans the whole list, as it may be sorted by something other than date. Among entries with the
// same newest date the first in the list is returned; an empty list gives null.
UrlListItem *UrlList_getNewestItem(const UrlList *list) {
  if (list == nullptr) return nullptr;
  UrlListItem *best = nullptr;
  for (List_Item *i = list->items->head; i != nullptr; i = i->next)
    if (best == nullptr || itemOf(i)->date > best->date) best = itemOf(i);
  return best;
}

UrlListItem *UrlList_getOldestItem(const UrlList *list) {
  if (list == nullptr) return nullptr;
  uint32_t t = now();
  UrlListItem *best = nullptr;
  for (List_Item *i = list->items->head; i != nullptr; i = i->next) {
    UrlListItem *e = itemOf(i);
    // Just entries dated before the current second count, so one created right now, or dated
    // ahead, is not returned as oldest. The result can therefore be null although the list has
    // entries.
    if (e->date < t && (best == nullptr || e->date < best->date)) best = e;
  }
  return best;
}

// Returns the first visible entry after the given one, or from the head if that is null. Passing
// each result back in as after steps through all matches. The after entry must belong to this
// list, as the walk follows its node.
UrlListItem *UrlList_find(const UrlList *list, const void *key, UrlList_MatchFn match, const UrlListItem *after) {
  if (list == nullptr || match == nullptr) return nullptr;
  List_Item *i = after != nullptr ? after->node->next : list->items->head;
  for (; i != nullptr; i = i->next) {
    UrlListItem *e = itemOf(i);
    if (!hidden(list, e) && match(key, e) == 0) return e;
  }
  return nullptr;
}

namespace {
// Bundles the URL with the segments to compare, since a match function gets a single key pointer.
// It lives on the caller's stack, which is enough because the search is over before the caller
// returns.
struct UrlKey {
  const Url *url;
  int segments;
};
// Match functions answer 0 for a hit, like a comparison, not 1. An entry without a URL does not
// match.
int urlExactSearchFunction(const void *key, const UrlListItem *e) {
  const UrlKey *k = (const UrlKey *)key;
  return e->url != nullptr && Url_cmp(e->url, k->url, k->segments) == 0 ? 0 : 1;
}
int titleExactSearchFunction(const void *key, const UrlListItem *e) {
  return e->title != nullptr && ustrcmp(e->title, (const uint16_t *)key) == 0 ? 0 : 1;
}
struct DateKey {
  uint32_t from, to;
};
int dateRangeSearchFunction(const void *key, const UrlListItem *e) {
  const DateKey *k = (const DateKey *)key;
  // Both ends belong to the range, so from equal to to finds entries of exactly that second, and
  // from above to finds none.
  return e->date >= k->from && e->date <= k->to ? 0 : 1;
}
int categorySearchFunction(const void *key, const UrlListItem *e) { return e->category == *(const int32_t *)key ? 0 : 1; }
int docTypeSearchFunction(const void *key, const UrlListItem *e) { return e->documentType == *(const int32_t *)key ? 0 : 1; }
} // namespace

UrlListItem *UrlList_findByUrl(const UrlList *list, const Url *url, int segments, const UrlListItem *after) {
  if (url == nullptr) return nullptr;
  UrlKey k = {url, segments};
  return UrlList_find(list, &k, urlExactSearchFunction, after);
}
UrlListItem *UrlList_findByTitle(const UrlList *list, const uint16_t *title, const UrlListItem *after) {
  if (title == nullptr) return nullptr;
  return UrlList_find(list, title, titleExactSearchFunction, after);
}
UrlListItem *UrlList_findByDate(const UrlList *list, uint32_t from, uint32_t to, const UrlListItem *after) {
  DateKey k = {from, to};
  return UrlList_find(list, &k, dateRangeSearchFunction, after);
}
UrlListItem *UrlList_findByCategory(const UrlList *list, int32_t category, const UrlListItem *after) {
  return UrlList_find(list, &category, categorySearchFunction, after);
}
UrlListItem *UrlList_findByDocumentType(const UrlList *list, int32_t type, const UrlListItem *after) {
  return UrlList_find(list, &type, docTypeSearchFunction, after);
}

int UrlList_autocompleteSearchFunction(const void *prefix, const UrlListItem *entry) {
  const uint16_t *p = (const uint16_t *)prefix;
  if (p == nullptr || entry == nullptr || entry->url == nullptr) return 1;
  size_t n = (size_t)ustrlen(p);
  uint16_t *whole = Url_toString(entry->url, Url_All);
  if (whole == nullptr) return 1;
  bool match = ustrncasecmp(whole, p, n) == 0 && (size_t)ustrlen(whole) >= n;
  Pal_Mem_free(whole);
  if (match) return 0;
  uint16_t *rest = Url_toString(entry->url, Url_Authority | Url_Path | Url_Query);
  if (rest == nullptr) return 1;
  const uint16_t *r = rest;
  // Without its scheme the URL text can still begin with the two slashes before the host, which
  // nobody types.
  if (r[0] == '/' && r[1] == '/') r += 2;
  match = (size_t)ustrlen(r) >= n && ustrncasecmp(r, p, n) == 0;
  if (!match && ustrncasecmpchar(r, "www.", 4) == 0) match = (size_t)ustrlen(r + 4) >= n && ustrncasecmp(r + 4, p, n) == 0;
  Pal_Mem_free(rest);
  return match ? 0 : 1;
}

// Collects copies of the visible matches in a new list. *result must be null on entry, so that an
// earlier result is not overwritten and lost. The new list belongs to the caller; it was created
// with ctx and thus has a property registration to undo when it is destroyed.
int UrlList_findMultiple(Kelda_Context *ctx, const UrlList *list, const void *key, UrlList **result,
                         UrlList_MatchFn match, UrlList_CompareFn sort, int max) {
  if (list == nullptr || result == nullptr || *result != nullptr || match == nullptr) return 1;
  UrlList *out = nullptr;
  if (UrlList_create(ctx, &out, 5, 5, 0) != 0) return 1;
  for (List_Item *i = list->items->head; i != nullptr; i = i->next) {
    UrlListItem *e = itemOf(i);
    if (hidden(list, e) || match(key, e) != 0) continue;
    // Running out of memory ends the collection but is not an error: the matches copied so far are
    // still returned.
    if (copyForResult(out, e) == nullptr) break;
  }
  *result = out;
  // *result is already set at this point, so after a failed sort the caller still has a list to
  // destroy.
  if (sort != nullptr && List_sort(out->items, sort, 0) != 0) return 1;
  if (max < 0) max = 0;
  // Trimming comes after the sort, so the entries kept are the first max in sort order, not the
  // first found. With 8 matches and max 5, the last three are dropped; max 0 or below leaves an
  // empty list.
  while (UrlList_getSize(out) > max) {
    UrlListItem *last = itemOf(out->items->tail);
    // The copies name the same thumbnail files as the originals. They are removed through the List
    // directly, so those files stay.
    List_Item *node = last->node;
    (void)kelda_List_remove(out->items, &node); // an item of the list: cannot fail
  }
  return 0;
}

int UrlList_findMultipleSortByUrl(Kelda_Context *ctx, const UrlList *list, const void *key, UrlList **result,
                                  UrlList_MatchFn match, int max) {
  return UrlList_findMultiple(ctx, list, key, result, match, UrlList_urlComparisonFn, max);
}

/* ---- comparators and sorting ----------------------------------------------------------- */

#define ITEMS const UrlListItem *x = (const UrlListItem *)a, *y = (const UrlListItem *)b
int UrlList_urlComparisonFn(const void *a, const void *b) {
  ITEMS;
  // A missing URL sorts before a present one, and two missing ones are equal: 0 - 1 gives -1.
  // UrlList_titleComparisonFn treats titles the same way.
  if (x->url == nullptr || y->url == nullptr) return sign((int64_t)(x->url != nullptr) - (y->url != nullptr));
  // Compares the four named segments, not Url_All, so two URLs that differ elsewhere sort as equal
  // although UrlList_updateFrequency tells them apart.
  return sign(Url_cmp(x->url, y->url, Url_Scheme | Url_Authority | Url_Path | Url_Query));
}
int UrlList_titleComparisonFn(const void *a, const void *b) {
  ITEMS;
  if (x->title == nullptr || y->title == nullptr) return sign((int64_t)(x->title != nullptr) - (y->title != nullptr));
  return sign(ustrcmp(x->title, y->title));
}
int UrlList_dateComparisonFn(const void *a, const void *b) {
  ITEMS;
  return sign((int64_t)x->date - (int64_t)y->date);
}
int UrlList_categoryComparisonFn(const void *a, const void *b) {
  ITEMS;
  return sign((int64_t)x->category - y->category);
}
int UrlList_documentTypeComparisonFn(const void *a, const void *b) {
  ITEMS;
  return sign((int64_t)x->documentType - y->documentType);
}
int UrlList_lastVisitComparisonFn(const void *a, const void *b) {
  ITEMS;
  return sign((int64_t)x->lastVisited - (int64_t)y->lastVisited);
}
int UrlList_frequencyComparisonFn(const void *a, const void *b) {
  ITEMS;
  return sign((int64_t)x->frequency - y->frequency);
}
#undef ITEMS

namespace {
// Sorts once and records the order, which from then on decides where UrlList_add puts entries
// added with the list's own order and when a setter moves one. The order is recorded just after a
// successful sort, so that it describes the real sequence.
int sortWith(UrlList *list, UrlList_CompareFn cmp, uint32_t order, int descending) {
  if (list == nullptr) return 1;
  int err = List_sort(list->items, cmp, descending ? 1 : 0);
  if (err == 0) list->order = order | (descending ? UrlList_Order_Descending : 0);
  list->dirty = 1;
  return err;
}
} // namespace

int UrlList_sortByUrl(UrlList *l, int d) { return sortWith(l, UrlList_urlComparisonFn, UrlList_Order_Url, d); }
int UrlList_sortByTitle(UrlList *l, int d) { return sortWith(l, UrlList_titleComparisonFn, UrlList_Order_Title, d); }
int UrlList_sortByDate(UrlList *l, int d) { return sortWith(l, UrlList_dateComparisonFn, UrlList_Order_Date, d); }
int UrlList_sortByCategory(UrlList *l, int d) {
  return sortWith(l, UrlList_categoryComparisonFn, UrlList_Order_Category, d);
}
int UrlList_sortByDocumentType(UrlList *l, int d) {
  return sortWith(l, UrlList_documentTypeComparisonFn, UrlList_Order_DocumentType, d);
}
int UrlList_sortByLastVisit(UrlList *l, int d) {
  return sortWith(l, UrlList_lastVisitComparisonFn, UrlList_Order_LastVisit, d);
}
int UrlList_sortByFrequency(UrlList *l, int d) {
  return sortWith(l, UrlList_frequencyComparisonFn, UrlList_Order_Frequency, d);
}

/* ---- list files ------------------------------------------------------------------------ */

int UrlList_readBytes(UrlList *list, const unsigned char *bytes, uint32_t size) {
  if (list == nullptr || (bytes == nullptr && size != 0)) return 1;
  Reader r = {bytes, size, false};
  uint32_t magic = 0, version = 0, maxThumbs = 0, order = 0, n = 0;
  if (!readU32(r, &magic) || !readU32(r, &version) || magic != UrlList_Magic || version != UrlList_Version) return 0;
  if (!readU32(r, &maxThumbs) || !readU32(r, &order) || !readU32(r, &n)) return 0;
  // The field is unsigned in the file and signed in the list; larger values are cut to the int32_t
  // maximum so the limit cannot turn negative.
  list->maxThumbnails = (int32_t)(maxThumbs > 0x7fffffffu ? 0x7fffffffu : maxThumbs);
  list->order = order;
  // Each name takes at least its 4-byte length.
  if (n > r.left / 4) return 0;
  bool oom = false;
  for (uint32_t i = 0; i < n; i++) {
    uint16_t *name = nullptr;
    // A name that cannot be read ends the parse, since the position of whatever follows is
    // unknown. The names already stored remain.
    if (!readUtf16(r, &name, &oom)) return oom ? (Error_setIgnoreErrOom(), 0) : 0;
    // Names past the category limit are still read, because the entries start behind the last of
    // them; they are then freed. UrlList_setCategoryName takes over the name, also when it fails.
    if ((int32_t)i < list->maxCategories && name != nullptr && name[0] != 0) {
      uint16_t *old = nullptr;
      if (UrlList_setCategoryName(list, (int32_t)i, name, &old) != 0) Error_setIgnoreErrOom();
      Pal_Mem_free(old);
    } else {
      // An empty name still gets a null slot, which keeps the category count as stored even when
      // the last categories have no name.
      if ((int32_t)i < list->maxCategories && (int32_t)i >= list->categoryCount) {
        uint16_t *old = nullptr;
        UrlList_setCategoryName(list, (int32_t)i, nullptr, &old);
        Pal_Mem_free(old);
      }
      Pal_Mem_free(name);
    }
  }
  // The file holds no entry count, so the loop runs until an entry cannot be read in full. Running
  // out of bytes is the normal way out.
  for (;;) {
    char *urlText = nullptr, *thumbText = nullptr;
    uint16_t *title = nullptr;
    // The 32-bit fields in file order: 0 and 1, the two dates, stand before the thumbnail text and
    // 2 to 12 after it. The order must match the writing in UrlList_serialise.
    uint32_t words[13] = {};
    // Each step runs only if the ones before it succeeded, so after a short read the remaining
    // pointers stay null and can be freed without further tests.
    bool whole = readUtf8(r, &urlText, &oom);
    whole = whole && readUtf16(r, &title, &oom);
    whole = whole && readU32(r, &words[0]) && readU32(r, &words[1]);
    whole = whole && readUtf8(r, &thumbText, &oom);
    for (int k = 2; whole && k < 13; k++) whole = readU32(r, &words[k]);
    Url *url = whole && urlText != nullptr ? Url_createFromUtf8(urlText) : nullptr;
    Url *thumb = whole && thumbText != nullptr ? Url_createFromUtf8(thumbText) : nullptr;
    Pal_Mem_free(urlText);
    Pal_Mem_free(thumbText);
    if (!whole || url == nullptr) {
      // Cut short, or an entry whose URL is empty or does not parse: the end.
      Url_destroy(url);
      Url_destroy(thumb);
      Pal_Mem_free(title);
      if (oom) Error_setIgnoreErrOom();
      break;
    }
    if (title == nullptr) title = (uint16_t *)Pal_Mem_calloc(1, sizeof(uint16_t));
    // Entries go to the tail because the file already holds them in list order; this also spares a
    // search for the place of each one.
    UrlListItem *e = UrlList_add(list, url, title, words[0], UrlList_Order_Tail);
    if (e == nullptr) {
      // The URL and title were freed by the failed add; the thumbnail URL has not been attached
      // yet and is still owned here.
      Url_destroy(thumb);
      Error_setIgnoreErrOom();
      break;
    }
    e->lastVisited = words[1];
    // Set directly and not through UrlList_setThumbnailUrl, which would apply the thumbnail limit
    // and could delete files while the list is still loading.
    e->thumbnailUrl = thumb;
    e->category = (int32_t)words[2];
    e->documentType = (int32_t)words[3];
    e->pageNum = words[4];
    e->zoom = words[5];
    e->xpos = (int32_t)words[6];
    e->ypos = (int32_t)words[7];
    e->flowMode = (int32_t)words[8];
    e->width = (int32_t)words[9];
    e->height = (int32_t)words[10];
    e->flags = words[11];
    e->frequency = (int32_t)words[12];
    // The category limit may have been higher when the file was written; such an entry is kept but
    // loses its category.
    if (e->category >= list->maxCategories) e->category = -1;
  }
  return 0;
}

// Reads or writes the list file. Reading returns 0 even if the file is missing or damaged, which
// simply leaves fewer entries. Writing does nothing for an unchanged list and reports its errors.
int UrlList_serialise(UrlList *list, const uint16_t *fileName, int reading, Kelda_Context *ctx) {
  if (list == nullptr || fileName == nullptr || ctx == nullptr) return 1;
  if (!reading && !list->dirty) return 0;
  Url *url = nullptr;
  int err = Url_fromUtf16Filename(fileName, &url, 1);
  if (err != 0 || url == nullptr) return reading ? 0 : (err != 0 ? err : 1);
  Url_setPrivate(url, 1);
  if (reading) {
    File *file = nullptr;
    if (File_open(url, File_Mode_Read, &file, nullptr, ctx) == 0) {
      unsigned char *bytes = nullptr;
      uint64_t length = 0;
      if (File_readAll(file, &bytes, &length) == 0 && length <= 0x7fffffffu) UrlList_readBytes(list, bytes, (uint32_t)length);
      Error_signalOomIfOom(File_close(file));
    }
    Url_destroy(url);
    // Adding the entries set the dirty flag. It is cleared because the list now mirrors the file
    // and need not be written back.
    list->dirty = 0;
    return 0;
  }
  Writer w = {};
  uint32_t limit = list->maxFileLength;
  // The five 32-bit fields at the start take 20 bytes. Each name adds its length word and its
  // units, so one name of 4 units brings the header to 20 + 12 = 32.
  uint32_t header = 20;
  for (int32_t i = 0; i < list->categoryCount; i++) header += utf16Bytes(list->categoryNames[i]);
  // A header that does not fit leaves the file empty: a file without its
  // header could not be read back.
  if (limit == 0 || header <= limit) {
    putU32(w, UrlList_Magic);
    putU32(w, UrlList_Version);
    putU32(w, (uint32_t)list->maxThumbnails);
    putU32(w, list->order);
    putU32(w, (uint32_t)list->categoryCount);
    for (int32_t i = 0; i < list->categoryCount; i++) putUtf16(w, list->categoryNames[i]);
    for (List_Item *i = list->items->head; i != nullptr && !w.failed; i = i->next) {
      UrlListItem *e = itemOf(i);
      // A null text is normal for an entry without the URL in question but means out of memory if
      // the URL exists. The test below tells the two apart and gives up the whole write rather
      // than store an entry without its URL.
      char *urlText = e->url != nullptr ? Url_toUtf8String(e->url, Url_All) : nullptr;
      char *thumbText = e->thumbnailUrl != nullptr ? Url_toUtf8String(e->thumbnailUrl, Url_All) : nullptr;
      if ((e->url != nullptr && urlText == nullptr) || (e->thumbnailUrl != nullptr && thumbText == nullptr)) {
        w.failed = true;
      } else if (limit == 0 ||
                 (uint64_t)w.used + utf8Bytes(urlText) + utf16Bytes(e->title) + utf8Bytes(thumbText) + 56 <= limit) {
        // An entry that would pass the limit is left out and the loop goes on, so a shorter one
        // further down can still be written. An entry is written whole or not at all, as the
        // reader could not find the next one after a partial one.
        putUtf8(w, urlText);
        putUtf16(w, e->title);
        putU32(w, e->date);
        putU32(w, e->lastVisited);
        putUtf8(w, thumbText);
        // The same sequence as words 2 to 12 in UrlList_readBytes. A change here needs the same
        // change there, and files already on disk have the old layout.
        const uint32_t words[] = {(uint32_t)e->category, (uint32_t)e->documentType, e->pageNum, e->zoom,
                                  (uint32_t)e->xpos,     (uint32_t)e->ypos,         (uint32_t)e->flowMode,
                                  (uint32_t)e->width,    (uint32_t)e->height,       e->flags,
                                  (uint32_t)e->frequency};
        for (uint32_t v : words) putU32(w, v);
      }
      Pal_Mem_free(urlText);
      Pal_Mem_free(thumbText);
    }
  }
  // The file is touched just once the image is complete; if memory ran out while building it, the
  // existing list file stays as it was.
  if (w.failed) err = Error_OutOfMemory;
  else err = replaceFile(ctx, url, w.bytes, w.used);
  Pal_Mem_free(w.bytes);
  Url_destroy(url);
  // After a failed write the list stays dirty, so the next call tries again.
  if (err == 0) list->dirty = 0;
  return err;
}
