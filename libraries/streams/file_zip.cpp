// ZIP archives as folders and package parts; see file_zip.h.
#include "libraries/streams/file_zip.h"

#include <string.h>

#include "libraries/files/url_internal.h"
#include "libraries/files/url_text.h"
#include "libraries/files/pack_uri.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/streams_slot.h"
#include "libraries/streams/zip.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Serves the members of ZIP archives through the file-service operations, for reading and listing
// only. PackFss_open and ZvfsFss_open split a Url into an archive and a member name and pass both
// to ZipFss_open, which opens the archive as a File of its own and attaches a ZipHandle. That
// handle then either reads one member through a buffer lent out one loan at a time, or lists a
// folder by walking the archive's directory. An open that returns 0 but leaves serviceHandle null
// has declined the Url, so callers must check both.
const size_t kBlock = 4096;
const uint32_t kArchiveDeclined = 803;

typedef int (*ScanHook)(int kind, int phase, void *data);

// Zero-filled at creation, so a null pointer means not in use: entryReader is set only for
// reading, prefix only for listing below the root. The unread bytes run from buffer + cursor to
// buffer + fill, and position is the member offset of the byte at cursor. The buffer's start is
// therefore at position - cursor.
struct ZipHandle {
  File *archiveFile;
  Zip_Zipped_File *entryReader;
  Zip_File *zip;
  unsigned char *buffer;
  uint16_t *mimeType;
  uint16_t *prefix;
  uint32_t position;
  uint32_t archiveGrantedMode;
  size_t prefixLength;
  size_t capacity;
  size_t fill;
  size_t cursor;
  uint64_t size;
  uint32_t modificationTime;
  // The newest block of names. Each block begins with a pointer to the one before it, and
  // namesCapacity counts only the 16-bit units after that pointer.
  uint16_t *names;
  // Sorted pointers into the name blocks; the strings are freed with the blocks, not one by one.
  uint16_t **folders;
  size_t namesCapacity, namesUsed;
  size_t foldersCapacity, folderCount;
  uint64_t lastSize;
  uint32_t lastModificationTime;
  uint32_t lastAttributes;
  ScanHook scanHook;
};

ZipHandle *handleOf(File *file) { return (ZipHandle *)file->serviceHandle; }
bool loanOut(const File *file) { return (file->mode & File_Mode_LoanOut) != 0; }

// archiveProgress is the address of a variable holding the hook, and that variable may itself be
// null, so callers test the result.
ScanHook hookOf(Kelda_Context *context) {
  if (context == nullptr || Streams_slot(context)->archiveProgress == nullptr) return nullptr;
  return *(ScanHook *)Streams_slot(context)->archiveProgress;
}

bool readsOrLists(uint32_t mode) {
  return (mode & (File_Mode_Read | File_Mode_List)) != 0 && (mode & (File_Mode_Append | File_Mode_Write)) == 0;
}

uint16_t fold(uint16_t u) { return (u >= 'A' && u <= 'Z') ? (uint16_t)(u + 32) : u; }

// Whether a stored path (either form) holds "%" or ".zip" (letters in
// either case); an absent one holds neither.
bool mayNameArchive(Url_Segment path) {
  if (path.u16 == nullptr && path.u8 == nullptr) return false;
  for (size_t i = 0;; i++) {
    uint16_t c = path.u16 ? path.u16[i] : (uint8_t)path.u8[i];
    if (c == 0) return false;
    // An escape may spell part of the suffix, as in "%2Ezip", so the decision is left to the
    // decoded path.
    if (c == '%') return true;
    if (c != '.') continue;
    uint16_t z[3];
    int k = 0;
    for (; k < 3; k++) {
      z[k] = path.u16 ? path.u16[i + 1 + k] : (uint8_t)path.u8[i + 1 + k];
      if (z[k] == 0) break;
    }
    if (k == 3 && fold(z[0]) == 'z' && fold(z[1]) == 'i' && fold(z[2]) == 'p') return true;
  }
}

// Folders are kept in descending order of their units.
int folderCompare(const uint16_t *a, const uint16_t *b) {
  size_t i = 0;
  while (a[i] != 0 && a[i] == b[i]) i++;
  // The sign is turned round for the descending order: "a" against "ab" gives 1, so "ab" stands
  // first. Letter case counts.
  return a[i] == b[i] ? 0 : (a[i] < b[i] ? 1 : -1);
}

// Index of name in folders, or where it belongs (found false).
size_t findFolder(ZipHandle *h, const uint16_t *name, bool *found) {
  size_t lo = 0, hi = h->folderCount;
  // With folders docs and bin and the name css, bin gives 1 (hi becomes 1), then docs gives -1 (lo
  // becomes 1), so css belongs at index 1.
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    int c = folderCompare(h->folders[mid], name);
    if (c == 0) {
      *found = true;
      return mid;
    }
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  *found = false;
  return lo;
}

bool nameHasPrefix(const uint16_t *name, const uint16_t *prefix, size_t length) {
  for (size_t i = 0; i < length; i++) {
    if (name[i] != prefix[i]) return false;
  }
  return true;
}

// A member name from the text of a Url path: %XX escapes are bytes of
// UTF-8, as are the units of the text itself. A new string, null when out
// of memory.
uint16_t *decodeEntry(const uint16_t *raw) {
  size_t n = (size_t)ustrlen(raw);
  // Each unit takes at most three bytes of UTF-8.
  char *bytes = (char *)Pal_Mem_malloc(n * 3 + 1);
  if (bytes == nullptr) return nullptr;
  size_t o = 0;
  for (size_t i = 0; i < n; i++) {
    uint16_t u = raw[i];
    if (u == '%') {
      auto hex = [](uint16_t c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
      };
      int a = i + 1 < n ? hex(raw[i + 1]) : -1;
      int b = i + 2 < n ? hex(raw[i + 2]) : -1;
      // "%C3%A9" becomes the two UTF-8 bytes of U+00E9. "%00" stays as text, since a zero byte
      // would end the name early, and so does a "%" without two hex digits behind it.
      if (a >= 0 && b >= 0 && (a | b) != 0) {
        bytes[o++] = (char)(a * 16 + b);
        i += 2;
        continue;
      }
    }
    // U+00E9 written directly gives 0xC3 0xA9, the same bytes as its escapes, so both spellings
    // name the same member.
    if (u < 0x80) {
      bytes[o++] = (char)u;
    } else if (u < 0x800) {
      bytes[o++] = (char)(0xC0 | (u >> 6));
      bytes[o++] = (char)(0x80 | (u & 0x3F));
    } else {
      bytes[o++] = (char)(0xE0 | (u >> 12));
      bytes[o++] = (char)(0x80 | ((u >> 6) & 0x3F));
      bytes[o++] = (char)(0x80 | (u & 0x3F));
    }
  }
  bytes[o] = 0;
  uint16_t *out = UrlText_fromUtf8(bytes);
  Pal_Mem_free(bytes);
  return out;
}

} // namespace

int ZipFss_close(File *file) {
  if (file == nullptr) return 0;
  ZipHandle *h = handleOf(file);
  if (h == nullptr) return 0;
  // Cleared first, so a second close finds no handle and returns 0.
  file->serviceHandle = nullptr;
  Pal_Mem_free(h->mimeType);
  Pal_Mem_free(h->prefix);
  Pal_Mem_free(h->folders);
  while (h->names != nullptr) {
    // The link lies inside the block, so it has to be read before the block is freed.
    uint16_t *previous = *(uint16_t **)h->names;
    Pal_Mem_free(h->names);
    h->names = previous;
  }
  Pal_Mem_free(h->buffer);
  // The order runs from user to source: member reader, archive reader, archive file. Only the
  // result of closing the archive file is returned.
  Error_signalOomIfOom(Zip_Zipped_File_close(h->entryReader));
  Error_signalOomIfOom(Zip_File_close(h->zip));
  int err = File_close(h->archiveFile);
  Pal_Mem_free(h);
  return err;
}

int ZipFss_open(File *file, const Url *archiveUrl, const uint16_t *entry, uint32_t mode, uint32_t *grantedMode,
                struct Kelda_Context *context) {
  *grantedMode = 0;
  if (!readsOrLists(mode)) return File_Err_ArchiveMode;
  bool listing = (mode & File_Mode_List) != 0;
  // Only a listing may come without a member name, which then means the archive's root.
  if (!listing && entry == nullptr) return Error_BadArgument;
  ScanHook hook = hookOf(context);
  if (hook != nullptr) hook(2, 0, nullptr);
  File *archive = nullptr;
  uint32_t archiveMode = 0;
  int scheme = Url_getScheme(archiveUrl);
  int err;
  if (scheme == Url_SchemeHttp || scheme == Url_SchemeHttps || scheme == Url_SchemeDropbox) {
    err = File_openCached(archiveUrl, 0x41, &archive, &archiveMode, context, nullptr, nullptr, 2);
  } else {
    err = File_open(archiveUrl, File_Mode_Read, &archive, &archiveMode, context);
  }
  // A declined archive gives success with no handle and no granted mode. ZvfsFss_open passes that
  // on; PackFss_open turns it into an error.
  if (err == (int)kArchiveDeclined) return 0;
  if (err != 0) return err;
  ZipHandle *h = (ZipHandle *)Pal_Mem_calloc(1, sizeof(ZipHandle));
  // No handle owns the archive yet, so it is closed here. Later failures go to fail, where
  // ZipFss_close does it.
  if (h == nullptr) {
    Error_signalOomIfOom(File_close(archive));
    return Error_OutOfMemory;
  }
  file->serviceHandle = h;
  h->archiveFile = archive;
  h->archiveGrantedMode = archiveMode;
  if (hook != nullptr) {
    h->scanHook = hook;
    // This second call carries the new handle; the one made before the archive was opened carried
    // null.
    hook(2, 0, h);
  }
  err = Zip_File_open(context, archive, &h->zip);
  if (err != 0) goto fail;
  if (!listing) {
    err = Zip_Zipped_File_open(h->zip, entry, &h->entryReader);
    if (err != 0) goto fail;
    // Size and time are kept in the handle because ZipFss_getInfo gives out their addresses.
    h->size = Zip_Zipped_File_getSize(h->entryReader);
    h->modificationTime = Zip_Zipped_File_getEntryModTime(h->entryReader);
    file->slot = Fs_Slot_Zip;
    *grantedMode = mode | 0x30000000u;
    return 0;
  }
  // The root needs no prefix: prefixLength stays 0 and every member name matches. It is accepted
  // without reading the directory.
  if (entry == nullptr || entry[0] == 0 || (entry[0] == '/' && entry[1] == 0)) {
    file->slot = Fs_Slot_Zip;
    *grantedMode = mode | 0x38000000u;
    return 0;
  }
  {
    size_t n = (size_t)ustrlen(entry);
    bool slash = entry[n - 1] == '/';
    // The two extra units are for a slash and the final zero. The slash keeps similar names out:
    // "docs" becomes "docs/", which "docs2/a.txt" does not start with.
    h->prefix = (uint16_t *)Pal_Mem_malloc((n + 2) * sizeof(uint16_t));
    if (h->prefix == nullptr) {
      err = Error_OutOfMemory;
      goto fail;
    }
    memcpy(h->prefix, entry, n * sizeof(uint16_t));
    if (!slash) h->prefix[n++] = '/';
    h->prefix[n] = 0;
    h->prefixLength = n;
  }
  // The folder counts as present once some entry name starts with the prefix. The rewind
  // afterwards matters, because enumeration uses the same directory reader and would otherwise
  // miss the entries passed here.
  for (;;) {
    // A nonzero answer from the hook ends the search early, and the folder is accepted without
    // having been found.
    if (hook != nullptr && hook(2, 1, nullptr) != 0) {
      err = Zip_File_rewindDir(h->zip);
      if (err != 0) goto fail;
      break;
    }
    Zip_Entry *e = nullptr;
    err = Zip_File_readDir(h->zip, &e);
    if (err != 0) goto fail;
    if (e == nullptr) {
      err = File_Err_NoFolder;
      goto fail;
    }
    const uint16_t *name = Zip_File_getEntryName(e);
    if (name == nullptr || name[0] == 0) continue;
    if ((size_t)ustrlen(name) >= h->prefixLength && nameHasPrefix(name, h->prefix, h->prefixLength)) {
      err = Zip_File_rewindDir(h->zip);
      if (err != 0) goto fail;
      break;
    }
  }
  file->slot = Fs_Slot_Zip;
  *grantedMode = mode | 0x30000000u;
  return 0;
fail:
  // The error that led here is returned, not that of the cleanup. *grantedMode is still 0.
  Error_signalOomIfOom(ZipFss_close(file));
  file->serviceHandle = nullptr;
  return err;
}

int ZvfsFss_open(File *file, const Url *url, uint32_t mode, uint32_t *grantedMode, struct Kelda_Context *context) {
  // Returning 0 without a handle declines the Url; it is not an error.
  if ((mode & (File_Mode_Read | File_Mode_List)) == 0 || (mode & (File_Mode_Append | File_Mode_Write)) != 0) return 0;
  // Every open is offered here first: a path whose stored text has neither
  // an escape nor ".zip" cannot name an archive's member once decoded.
  if (!mayNameArchive(Url_getSegment(url, Url_Path))) return 0;
  uint16_t *path = nullptr;
  if (!Url_extractSegment(url, Url_Path, &path)) return Error_OutOfMemory;
  if (path == nullptr) return 0;
  // The last ".zip" followed by "/" (or ending a listed path) splits it.
  size_t n = (size_t)ustrlen(path);
  size_t split = 0;
  bool found = false;
  // A later match replaces an earlier one: "/a.zip/b.zip/c.txt" splits after "b.zip". A path
  // ending in ".zip" matches only when listing, so a plain read of "/a.zip" is declined and treats
  // it as an ordinary file.
  for (size_t i = 0; i + 4 <= n; i++) {
    if (path[i] != '.' || fold(path[i + 1]) != 'z' || fold(path[i + 2]) != 'i' || fold(path[i + 3]) != 'p') continue;
    size_t after = i + 4;
    if (after < n && path[after] == '/') {
      split = after;
      found = true;
    } else if (after == n && (mode & File_Mode_List) != 0) {
      split = after;
      found = true;
    }
  }
  if (!found) {
    Pal_Mem_free(path);
    return 0;
  }
  int err = 0;
  Url *archive = nullptr;
  uint16_t *entry = nullptr;
  // When the split is at the very end, archive and entry stay null: url itself names the archive
  // and its root is listed.
  if (split < n) {
    // The archive's Url keeps its path text as it was (escapes and all),
    // cut after the same ".zip"; the member name is the rest, decoded.
    archive = Url_copy(url);
    uint16_t *raw = archive != nullptr ? Url_toString(url, Url_Path) : nullptr;
    if (raw != nullptr) {
      size_t rn = (size_t)ustrlen(raw), rsplit = 0;
      for (size_t i = 0; i + 4 <= rn; i++) {
        if (raw[i] == '.' && fold(raw[i + 1]) == 'z' && fold(raw[i + 2]) == 'i' && fold(raw[i + 3]) == 'p' &&
            i + 4 < rn && raw[i + 4] == '/')
          rsplit = i + 4;
      }
      if (rsplit != 0) {
        entry = decodeEntry(raw + rsplit + 1);
        raw[rsplit] = 0;
      } else {
        // The stored text holds no plain ".zip/", as with "/a%2Ezip/b.txt", so the extracted path
        // is cut at the split found above.
        path[split] = 0;
        entry = ustrdup(path + split + 1);
      }
      if (entry == nullptr || !Url_alterSegment(archive, Url_Path, rsplit != 0 ? raw : path)) err = Error_OutOfMemory;
    } else {
      err = Error_OutOfMemory;
    }
    Pal_Mem_free(raw);
  }
  if (err == 0) {
    err = ZipFss_open(file, archive != nullptr ? archive : url, entry, mode, grantedMode, context);
    // ZipFss_open has marked the file as Zip, so the slot is changed here. A declined file keeps
    // the slot it had.
    if (err == 0 && file->serviceHandle != nullptr) file->slot = Fs_Slot_Zvfs;
  }
  Url_destroy(archive);
  Pal_Mem_free(entry);
  Pal_Mem_free(path);
  return err;
}

int PackFss_open(File *file, const Url *url, uint32_t mode, uint32_t *grantedMode, struct Kelda_Context *context) {
  *grantedMode = 0;
  if (Url_getScheme(url) != Url_SchemePack) return Error_BadArgument;
  if (!readsOrLists(mode)) return File_Err_ZipMode;
  Url *package = nullptr;
  int err = PackUri_getAuthorityAsUrl(url, &package);
  if (err != 0) return err;
  // Part names are written with %XX escapes of their UTF-8 bytes.
  uint16_t *raw = Url_toString(url, Url_Path);
  uint16_t *path = raw != nullptr ? decodeEntry(raw) : nullptr;
  Pal_Mem_free(raw);
  if (path == nullptr) {
    Url_destroy(package);
    return Error_OutOfMemory;
  }
  file->slot = Fs_Slot_Pack;
  // The leading slash is dropped before the lookup: "/word/document.xml" is opened as
  // "word/document.xml".
  err = ZipFss_open(file, package, path[0] == '/' ? path + 1 : path, mode, grantedMode, context);
  if (err == 0) {
    // The slot has to be set again because ZipFss_open changed it to Zip. A missing handle is an
    // error here, not a decline.
    if (file->serviceHandle != nullptr) file->slot = Fs_Slot_Pack;
    else err = File_Err_Open;
  }
  Pal_Mem_free(path);
  Url_destroy(package);
  return err;
}

int ZipFss_read(File *file, size_t maximum, const unsigned char **data, size_t *length) {
  if (file == nullptr || data == nullptr || length == nullptr || maximum == 0) return Error_MissingArgument;
  *data = nullptr;
  *length = 0;
  if (loanOut(file)) return File_Err_LoanOut;
  ZipHandle *h = handleOf(file);
  if (h->entryReader == nullptr) return File_Err_WrongMode;
  // Refills only when the unread bytes do not cover the request. With 4096 filled, cursor at 4000
  // and 200 asked for, the 96 unread bytes move to the front and up to 4000 more are read behind
  // them.
  if (h->fill - h->cursor < maximum) {
    size_t wanted = maximum > kBlock ? maximum : kBlock;
    if (h->capacity > wanted) wanted = h->capacity;
    size_t keep = h->fill - h->cursor;
    if (wanted > h->capacity) {
      unsigned char *grown = (unsigned char *)Pal_Mem_malloc(wanted);
      if (grown == nullptr) return Error_OutOfMemory;
      if (keep > 0) memcpy(grown, h->buffer + h->cursor, keep);
      Pal_Mem_free(h->buffer);
      h->buffer = grown;
      h->capacity = wanted;
    } else if (keep > 0 && h->cursor > 0) {
      memmove(h->buffer, h->buffer + h->cursor, keep);
    }
    h->fill = keep;
    h->cursor = 0;
    size_t got = 0;
    int err = Zip_Zipped_File_read(h->entryReader, h->buffer + h->fill, h->capacity - h->fill, &got);
    // The kept bytes are still in place after a failure, and no loan has been made.
    if (err != 0) return err;
    h->fill += got;
  }
  // Everything unread is lent, which can be more than maximum, or less at the member's end, down
  // to 0. Until ZipFss_readDone the buffer must not move, so another read or a seek is refused.
  file->mode |= File_Mode_LoanOut;
  *data = h->buffer != nullptr ? h->buffer + h->cursor : nullptr;
  *length = h->fill - h->cursor;
  return 0;
}

int ZipFss_readDone(File *file, size_t used) {
  if (!loanOut(file)) return File_Err_NoLoan;
  ZipHandle *h = handleOf(file);
  file->mode &= ~(uint32_t)File_Mode_LoanOut;
  size_t lent = h->fill - h->cursor;
  // cursor and position advance by the same amount, which keeps position - cursor at the buffer's
  // start. Bytes not used stay buffered and are lent again.
  if (used > lent) used = lent;
  h->cursor += used;
  h->position += (uint32_t)used;
  return 0;
}

int ZipFss_getPos(File *file, uint64_t *position) {
  *position = 0;
  if (loanOut(file)) return File_Err_LoanOut;
  *position = handleOf(file)->position;
  return 0;
}

int ZipFss_setPos(File *file, uint64_t target) {
  if (loanOut(file)) return File_Err_LoanOut;
  ZipHandle *h = handleOf(file);
  // A target equal to size is allowed and means the end of the member; 2 GiB and above are
  // refused.
  if (target >= 0x80000000u || target > h->size || h->entryReader == nullptr) return File_Err_Seek;
  if (target == h->position) return 0;
  // With position 5000, cursor 904 and fill 4096, the buffer covers 4096 up to 8192. A seek to
  // 6000 only sets cursor to 1904, one to 9000 reads on from 8192, and one to 100 rewinds and
  // reads from the start.
  uint64_t start = h->position - h->cursor;
  uint64_t end = start + h->fill;
  if (target < start) {
    int err = Zip_Zipped_File_rewind(h->entryReader);
    if (err != 0) return err;
    h->position = 0;
  } else if (target < end) {
    h->cursor = (size_t)(target - start);
    h->position = (uint32_t)target;
    return 0;
  } else {
    // The member reader already stands at the end of the buffered bytes, so skipping must count
    // from there and not from the old position.
    h->position = (uint32_t)end;
  }
  h->fill = 0;
  h->cursor = 0;
  // Skips by reading and discarding. A loan may be longer than asked, so at most distance bytes
  // are taken and the rest stays buffered for the next read.
  while (h->position < target) {
    size_t distance = (size_t)(target - h->position);
    size_t ask = distance < kBlock ? distance : kBlock;
    const unsigned char *data;
    size_t length;
    int err = ZipFss_read(file, ask, &data, &length);
    if (err != 0) return err;
    if (length == 0) {
      // The data ended before the target. The empty loan is ended first, or later calls would be
      // refused.
      ZipFss_readDone(file, 0);
      return File_Err_Seek;
    }
    ZipFss_readDone(file, length < distance ? length : distance);
  }
  return 0;
}

int ZipFss_getInfo(File *file, uint32_t item, void **value) {
  *value = nullptr;
  ZipHandle *h = handleOf(file);
  switch (item) {
  case File_Info_MimeType:
    // Looked up once and then kept; the string belongs to the handle and lasts until the file is
    // closed.
    if (h->mimeType == nullptr) {
      const uint16_t *mime = nullptr;
      int err = File_getType(file, &mime, nullptr);
      if (err != 0) return err;
      h->mimeType = ustrdup(file->mimeType);
      if (h->mimeType == nullptr) return Error_OutOfMemory;
    }
    *value = h->mimeType;
    return 0;
  // The type number itself is stored in the pointer. Length and modification time are addresses
  // inside the handle instead, 64 and 32 bits wide.
  case File_Info_FileType: {
    uint32_t type = 0;
    int err = File_getType(file, nullptr, &type);
    *value = (void *)(uintptr_t)type;
    return err;
  }
  case File_Info_Length: *value = &h->size; return 0;
  case File_Info_ModificationTime: *value = &h->modificationTime; return 0;
  default: return File_Err_UnknownItem;
  }
}

int ZipFss_enumerateDirectory(File *file, const uint16_t **name) {
  *name = nullptr;
  ZipHandle *h = handleOf(file);
  if (h->zip == nullptr) return File_Err_WrongMode;
  for (;;) {
    // A nonzero answer ends the listing the same way as the last entry does, with a null name and
    // 0.
    if (h->scanHook != nullptr && h->scanHook(2, 1, nullptr) != 0) return 0;
    h->lastAttributes = 0;
    Zip_Entry *e = nullptr;
    int err = Zip_File_readDir(h->zip, &e);
    if (err != 0 || e == nullptr) return err;
    const uint16_t *full = Zip_File_getEntryName(e);
    if (full == nullptr || full[0] == 0) continue;
    h->lastSize = Zip_File_getEntrySize(e);
    h->lastModificationTime = Zip_File_getEntryModTime(e);
    size_t n = (size_t)ustrlen(full);
    // With the prefix "docs/", the entry "docs/img/a.png" leaves "img/a.png", and the slash after
    // "img" makes it a folder.
    if (h->prefix != nullptr) {
      if (n < h->prefixLength || !nameHasPrefix(full, h->prefix, h->prefixLength)) continue;
    }
    const uint16_t *rest = full + h->prefixLength;
    if (rest[0] == 0) continue; // the folder's own entry
    size_t c = 0;
    while (rest[c] != 0 && rest[c] != '/') c++;
    bool folder = rest[c] == '/';
    if (c == 0) continue; // an empty component ("a//b")
    // Blocks start at 512 units and double, or take the name's own length plus its zero if that is
    // more.
    if (h->namesUsed + c + 1 > h->namesCapacity) {
      // Names already handed out as folders are pointed at by folders, so
      // a bigger block is chained instead of moving them.
      size_t capacity = h->namesCapacity == 0 ? 512 : h->namesCapacity * 2;
      if (capacity < c + 1) capacity = c + 1;
      uint16_t *block = (uint16_t *)Pal_Mem_malloc(capacity * sizeof(uint16_t) + sizeof(uint16_t *));
      if (block == nullptr) return Error_OutOfMemory;
      // The previous block is kept alive behind the new one.
      *(uint16_t **)block = h->names;
      h->names = block;
      h->namesCapacity = capacity;
      h->namesUsed = 0;
    }
    uint16_t *out = (uint16_t *)((char *)h->names + sizeof(uint16_t *)) + h->namesUsed;
    memcpy(out, rest, c * sizeof(uint16_t));
    out[c] = 0;
    // namesUsed is not advanced for a file, so its name lasts only until a later call writes over
    // it. Folder names last until close.
    if (!folder) {
      *name = out;
      return 0;
    }
    bool known;
    size_t at = findFolder(h, out, &known);
    // A folder is reported once, however many members lie below it; the copy just made is
    // overwritten by the next name.
    if (known) continue;
    if (h->folderCount == h->foldersCapacity) {
      size_t capacity = h->foldersCapacity == 0 ? 64 : h->foldersCapacity * 2;
      uint16_t **grown = (uint16_t **)Pal_Mem_realloc(h->folders, capacity * sizeof(uint16_t *));
      if (grown == nullptr) return Error_OutOfMemory;
      h->folders = grown;
      h->foldersCapacity = capacity;
    }
    // Shifts the lower-sorting names along by one, keeping the descending order that findFolder
    // relies on.
    memmove(h->folders + at + 1, h->folders + at, (h->folderCount - at) * sizeof(uint16_t *));
    h->folders[at] = out;
    h->folderCount++;
    h->namesUsed += c + 1;
    h->lastAttributes = File_Attr_Directory;
    *name = out;
    return 0;
  }
}

int ZipFss_getLastEnumInfo(File *file, uint32_t items, File_Info *record) {
  ZipHandle *h = handleOf(file);
  // 0x100000 stands for all three items handled below. Other bits are ignored as long as one of
  // the three is set.
  if (items & 0x100000) items |= 0x100 | 0x10000 | 0x40000;
  if ((items & (0x100 | 0x10000 | 0x40000)) == 0) return File_Err_NotSupported;
  if (items & 0x100) record->attributes = (record->attributes & ~(uint32_t)File_Attr_Directory) | h->lastAttributes;
  if (items & 0x10000) {
    record->sizeLow = (uint32_t)h->lastSize;
    record->sizeHigh = 0;
  }
  if (items & 0x40000) record->modificationTime = h->lastModificationTime;
  return 0;
}

int ZipFss_initialise(struct Kelda_Context *) { return Zip_initialise(); }
void ZipFss_finalise(struct Kelda_Context *) { Zip_finalise(); }

namespace {

// Pack and Zvfs share the ZIP file operations and differ in their open.
Fss archiveService(const char *name, int (*open)(File *, const Url *, uint32_t, uint32_t *, Kelda_Context *)) {
  Fss s = {};
  s.name = name;
  s.open = open;
  s.close = ZipFss_close;
  s.read = ZipFss_read;
  s.readDone = ZipFss_readDone;
  s.enumerateDirectory = ZipFss_enumerateDirectory;
  s.getLastEnumInfo = ZipFss_getLastEnumInfo;
  s.getPos = ZipFss_getPos;
  s.setPos = ZipFss_setPos;
  s.getInfo = ZipFss_getInfo;
  return s;
}

} // namespace

int Fs_Systems_registerZipFss(struct Kelda_Context *context, int flag) {
  Fss s = {};
  // Only start-up and shutdown are registered under Zip. Opening goes through Zvfs or Pack, whose
  // records lack these two, so both register this one first.
  s.name = "Zip";
  s.initialise = ZipFss_initialise;
  s.finalise = ZipFss_finalise;
  return Fs_registerService(context, Fs_Slot_Zip, &s, flag);
}

int Fs_Systems_registerZvfsFss(struct Kelda_Context *context, int flag) {
  int err = Fs_Systems_registerZipFss(context, flag);
  if (err != 0) return err;
  Fss record = archiveService("Zvfs", ZvfsFss_open);
  return Fs_registerService(context, Fs_Slot_Zvfs, &record, flag);
}

int Fs_Systems_registerPackFss(struct Kelda_Context *context, int flag) {
  int err = Fs_Systems_registerZipFss(context, flag);
  if (err != 0) return err;
  Fss record = archiveService("Pack", PackFss_open);
  return Fs_registerService(context, Fs_Slot_Pack, &record, flag);
}
