// The local file service; see file_fss.h.
#include "libraries/files/file_service.h"
#include "libraries/files/file_fss.h"

#include <stddef.h>
#include <string.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/files/file_veneer.h"
#include "libraries/files/url_internal.h"
#include "libraries/files/url_text.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/strings/text/ustring.h"

namespace {

const size_t kBufferSize = 4096;
// With the large-block hint, reads fill a buffer of this size: one host read
// per 64 KiB rather than per loan.
const size_t kLargeBufferSize = 65536;

// One open file's state, with a single buffer for both directions. Reading keeps cursor <= fill,
// and the bytes between them are unread. Writing keeps fill at 0 and lets cursor count the
// collected bytes. The two uses exclude each other: FileFss_read refuses while writePending is
// set, and FileFss_write refuses while fill is not 0. A successful FileFss_setPos that reaches the
// veneer's seek leaves the buffer ready for either.
struct Handle {
  FileVeneer_Handle *veneer;
  size_t bufferSize;
  size_t fill;
  size_t cursor;     // reading: first unread byte; writing: bytes collected
  size_t loanOffset; // where the current write loan starts
  // Held in the handle because FileFss_getInfo gives out its address. The next length query
  // overwrites it, and the close frees it.
  uint64_t size;
  uint16_t *mimeType;
  // Decides how much a refill asks for, while bufferSize says how much fits. Clearing it leaves a
  // large buffer in place.
  int largeBlocks;
  // Set by a FileFss_writeDone with a nonzero length and cleared by flushCollected.
  int writePending;
  uint32_t lastModified;
  unsigned char *buffer; // small, or a block of kLargeBufferSize
  // Must stay the last field: FileFss_open clears the handle only up to here.
  unsigned char small[kBufferSize];
};

Handle *handleOf(File *file) { return (Handle *)file->serviceHandle; }

bool loanOut(const File *file) { return (file->mode & File_Mode_LoanOut) != 0; }

// Turns the large-block hint on, moving what the buffer holds into a large
// one. Without memory for it the small buffer stays: the hint is only a
// hint.
void useLargeBlocks(Handle *h) {
  h->largeBlocks = 1;
  if (h->bufferSize >= kLargeBufferSize) return;
  unsigned char *large = (unsigned char *)Pal_Mem_malloc(kLargeBufferSize);
  if (large == nullptr) return;
  // Covers both uses of the buffer: fill is the larger when reading, cursor when writing. The
  // offsets stay valid because the bytes keep their places. The old buffer needs no free, since a
  // buffer below the large size is the one inside the handle.
  size_t used = h->fill > h->cursor ? h->fill : h->cursor;
  memcpy(large, h->buffer, used);
  h->buffer = large;
  h->bufferSize = kLargeBufferSize;
}

// Hands the collected bytes to the veneer in one write. The buffer counts as empty afterwards even
// if that write fails, so the error is reported to this caller only and a later flush or close
// does not repeat it.
int flushCollected(Handle *h) {
  if (!h->writePending) return 0;
  int err = FileVeneer_write(h->veneer, h->buffer, h->cursor);
  h->cursor = 0;
  h->writePending = 0;
  return err;
}

// ---- Host paths.

// The directory of an environment variable; null when it is not set.
const char *rootVariable(const char *name) {
  const char *value = Pal_getenv(name);
  return value != nullptr && value[0] != 0 ? value : nullptr;
}

// A new path made of "/" and the segments of a decoded path, with "."
// dropped and ".." resolved; a trailing "/" is kept. Only "/" separates
// segments: a backslash is an ordinary byte of a name on this host. Null
// with *refused set when a ".." would leave the top, null alone on out of
// memory.
uint16_t *resolveUnderRoot(const uint16_t *path, bool *refused) {
  *refused = false;
  size_t n = (size_t)ustrlen(path);
  // The result can be one character longer than the path, for the leading "/", plus the
  // terminator: "a/" has 2 characters and becomes "/a/", which takes 4 units.
  uint16_t *o = (uint16_t *)Pal_Mem_malloc((n + 2) * sizeof(uint16_t));
  if (o == nullptr) return nullptr;
  size_t out = 0;
  bool trailing = false;
  // Example: "/a/./b/../c/" grows to "/a", skips ".", grows to "/a/b", falls back to "/a" at "..",
  // grows to "/a/c" and ends as "/a/c/". Runs of "/" collapse into one.
  for (const uint16_t *p = path; *p != 0;) {
    while (*p == '/') p++;
    if (*p == 0) break;
    const uint16_t *start = p;
    while (*p != 0 && *p != '/') p++;
    size_t len = (size_t)(p - start);
    // Recorded before the dot tests, so a dropped last segment counts too: "/a/b/../" gives "/a/",
    // but "/a/b/.." gives "/a".
    trailing = *p != 0;
    if (len == 1 && start[0] == '.') continue;
    if (len == 2 && start[0] == '.' && start[1] == '.') {
      // Nothing is left to drop, so the path would climb above the root. "/a/../.." ends here at
      // its second "..".
      if (out == 0) {
        Pal_Mem_free(o);
        *refused = true;
        return nullptr;
      }
      while (out > 0 && o[out - 1] != '/') out--;
      out--; // the "/" before the dropped segment
      continue;
    }
    o[out++] = '/';
    memcpy(o + out, start, len * sizeof(uint16_t));
    out += len;
  }
  // A path with no segments left, such as "" or "/a/..", becomes "/", so the result is never
  // empty.
  if (out == 0 || trailing) o[out++] = '/';
  o[out] = 0;
  return o;
}

// The Url's path, decoded once and resolved, behind root (UTF-8 or null).
int joinPath(const Url *url, const char *root, uint16_t **path) {
  *path = nullptr;
  // A Url without a path is treated as one with an empty path and resolves to "/".
  Url_Segment segment = Url_getSegment(url, Url_Path);
  uint16_t *raw = Url_Segment_present(segment) ? Url_Segment_dup16(segment)
                                               : (uint16_t *)Pal_Mem_calloc(1, sizeof(uint16_t));
  if (raw == nullptr) return Error_OutOfMemory;
  // An escaped NUL would cut the name short: refuse it.
  if (UrlText_percentDecode(raw) != 0) {
    Pal_Mem_free(raw);
    return File_Err_Refused;
  }
  bool refused;
  // Resolving has to follow the decoding. "%2e%2e" is then seen as ".." and "%2F" as a separator,
  // so neither can carry the path out of the root unnoticed.
  uint16_t *resolved = resolveUnderRoot(raw, &refused);
  Pal_Mem_free(raw);
  // Two failures share the null result, and only the flag tells a refused path from lack of
  // memory.
  if (resolved == nullptr) return refused ? File_Err_Refused : 1;
  if (root == nullptr || root[0] == 0) {
    *path = resolved;
    return 0;
  }
  uint16_t *wideRoot = UrlText_fromUtf8(root);
  if (wideRoot == nullptr) {
    Pal_Mem_free(resolved);
    return Error_OutOfMemory;
  }
  // The root's own trailing "/" would double the separator.
  size_t rn = (size_t)ustrlen(wideRoot);
  while (rn > 1 && wideRoot[rn - 1] == '/') wideRoot[--rn] = 0;
  *path = ustrconcat(wideRoot, resolved, nullptr);
  Pal_Mem_free(wideRoot);
  Pal_Mem_free(resolved);
  return *path == nullptr ? 1 : 0;
}

} // namespace

int File_makeFilename(const Url *url, const char *root, uint16_t **path, struct Kelda_Context *context) {
  (void)context;
  *path = nullptr;
  if (url == nullptr) return File_Err_BadUrl;
  return joinPath(url, root, path);
}

int File_getLocalFilename(const Url *url, uint16_t **path, struct Kelda_Context *context) {
  *path = nullptr;
  if (url == nullptr) return File_Err_BadUrl;
  uint16_t *authority;
  // An authority that comes back null is a bad Url, whereas an empty string is valid and matches
  // the first row of the table.
  if (!Url_extractSegment(url, Url_Authority, &authority)) return Error_OutOfMemory;
  if (authority == nullptr) return File_Err_BadUrl;
  static const struct {
    const char *authority;
    const char *variable; // null: no root
    bool privateOnly;
  } kRoots[] = {{"", "KELDA_DIRECTORY", false},
                {"localhost", "KELDA_DIRECTORY", false},
                {"resource", "KELDA_DIRECTORY_RO", false},
                {"home", "KELDA_FSROOT", true},
                {"root", nullptr, true}};
  // This answer stands for an authority that matches no row, and for a private-only row asked for
  // by a Url that is not private.
  int err = File_Err_Refused;
  for (const auto &r : kRoots) {
    if (ustrcasecmpchar(authority, r.authority) != 0) continue;
    if (r.privateOnly && !Url_isPrivate(url)) break;
    // Stays null for a row without a variable, and File_makeFilename then returns the resolved
    // path alone.
    const char *root = nullptr;
    if (r.variable != nullptr && (root = rootVariable(r.variable)) == nullptr) {
      err = File_Err_Open; // no directory: nothing can be opened there
      break;
    }
    err = File_makeFilename(url, root, path, context);
    break;
  }
  Pal_Mem_free(authority);
  return err;
}

// ---- Opening and closing.

int FileFss_open(File *file, const Url *url, uint32_t mode, uint32_t *grantedMode, struct Kelda_Context *context) {
  *grantedMode = 0;
  uint16_t *path;
  int err = File_getLocalFilename(url, &path, context);
  if (err != 0) return err;
  // The small buffer is never read before it is filled: only the fields
  // ahead of it start cleared.
  Handle *h = (Handle *)Pal_Mem_malloc(sizeof(Handle));
  if (h == nullptr) {
    Pal_Mem_free(path);
    return Error_OutOfMemory;
  }
  memset(h, 0, offsetof(Handle, small));
  // The handle now points into itself, so it must not be copied or moved in memory.
  h->buffer = h->small;
  h->bufferSize = kBufferSize;
  if (Url_isPrivate(url)) mode |= File_Mode_Private;
  err = FileVeneer_open(context, &h->veneer, path, mode);
  Pal_Mem_free(path);
  if (err != 0) {
    Pal_Mem_free(h);
    return err;
  }
  // Cannot fail the open: without memory for the large buffer the file works on with the small
  // one.
  if ((mode & File_Mode_LargeBlocks) != 0) useLargeBlocks(h);
  file->serviceHandle = h;
  *grantedMode = mode;
  return 0;
}

// Everything is released whatever goes wrong, so the handle is gone even when an error comes back.
// A loan still out gives File_Err_LoanOut, and a write loan not yet returned is not written.
// Otherwise the flush's error comes before the veneer's close error. A second close finds a null
// handle and answers 0.
int FileFss_close(File *file) {
  Handle *h = handleOf(file);
  if (h == nullptr) return 0;
  int err = flushCollected(h);
  if (loanOut(file)) {
    // File_Err_LoanOut is about to replace the flush's error, so an out-of-memory error is
    // signalled first.
    Error_signalOomIfOom(err);
    err = File_Err_LoanOut;
  }
  int closeErr = FileVeneer_close(h->veneer);
  if (err == 0) err = closeErr;
  Pal_Mem_free(h->mimeType);
  if (h->buffer != h->small) Pal_Mem_free(h->buffer);
  Pal_Mem_free(h);
  file->serviceHandle = nullptr;
  return err;
}

// ---- Reading.

int FileFss_read(File *file, size_t maximum, const unsigned char **data, size_t *length) {
  *data = nullptr;
  *length = 0;
  Handle *h = handleOf(file);
  if (loanOut(file)) return File_Err_LoanOut;
  if (h->writePending) return File_Err_NotSupported;
  // A larger request is cut to what the buffer can hold: 10000 becomes 4096 with the small buffer.
  // The moves below rely on this to make enough room.
  if (maximum > h->bufferSize) maximum = h->bufferSize;
  if (h->fill - h->cursor < maximum) {
    size_t want;
    if (h->cursor < h->fill && h->largeBlocks) {
      // Keep the unread bytes (at their alignment when there is room for
      // it) and fill the rest.
      size_t from = maximum + (h->cursor % 4) > h->bufferSize ? h->cursor : h->cursor & ~(size_t)3;
      memmove(h->buffer, h->buffer + from, h->fill - from);
      h->fill -= from;
      h->cursor -= from;
      want = h->bufferSize - h->fill;
    } else if (h->cursor < h->fill) {
      // Example with a 4096-byte buffer, fill 4096, cursor 4001 and maximum 1000: 95 bytes are
      // unread and only 95 fit after the cursor. from becomes 4000, 96 bytes move down, fill is 96
      // and cursor 1. With maximum 4096 the odd byte would not fit, so from is 4001 and cursor
      // becomes 0.
      if (h->bufferSize - h->cursor < maximum) {
        // Move the unread bytes down, keeping their alignment when there
        // is room for it.
        size_t from = maximum + (h->cursor % 4) > h->bufferSize ? h->cursor : h->cursor & ~(size_t)3;
        memmove(h->buffer, h->buffer + from, h->fill - from);
        h->fill -= from;
        h->cursor -= from;
      }
      // Reads just what is missing. In the example above that is 1 + 1000 - 96 = 905 bytes, which
      // brings the unread part to 1000.
      want = h->cursor + maximum - h->fill;
    } else {
      h->fill = h->cursor = 0;
      want = h->largeBlocks ? h->bufferSize : maximum;
    }
    // The veneer takes the wanted count and leaves the count it read in the same variable. If it
    // fails, fill is not advanced and no loan is made, so unread bytes kept from before can still
    // be read.
    size_t got = want;
    int err = FileVeneer_read(h->veneer, h->buffer + h->fill, &got);
    if (err != 0) return err;
    h->fill += got;
  }
  file->mode |= File_Mode_LoanOut;
  *data = h->buffer + h->cursor;
  *length = h->fill - h->cursor;
  return 0;
}

// Bytes not reported as used stay in the buffer, and the next read lends them again.
int FileFss_readDone(File *file, size_t used) {
  Handle *h = handleOf(file);
  if (!loanOut(file)) return File_Err_NoLoan;
  // A caller cannot consume more than it was lent.
  if (used > h->fill - h->cursor) used = h->fill - h->cursor;
  h->cursor += used;
  file->mode &= ~(uint32_t)File_Mode_LoanOut;
  return 0;
}

int FileFss_readAll(File *file, unsigned char **buffer, uint64_t *length) {
  *buffer = nullptr;
  *length = 0;
  if (loanOut(file)) return File_Err_LoanOut;
  return FileVeneer_mmap(handleOf(file)->veneer, buffer, length);
}

// ---- Writing.

int FileFss_write(File *file, size_t wanted, unsigned char **buffer, size_t *available) {
  *buffer = nullptr;
  *available = 0;
  Handle *h = handleOf(file);
  if (loanOut(file)) return File_Err_LoanOut;
  // Bytes read ahead are still in the buffer, and the veneer's position is past them.
  // FileFss_setPos or FileFss_truncate can empty the buffer first.
  if (h->fill != 0) return File_Err_NotSupported;
  // The loan starts at a multiple of 4: with 10 bytes collected it starts at 12. FileFss_writeDone
  // closes the gap.
  size_t offset = h->writePending ? (h->cursor + 3) & ~(size_t)3 : 0;
  if (offset > h->bufferSize || h->bufferSize - offset < wanted) {
    int err = flushCollected(h);
    if (err != 0) return err;
    offset = 0;
  }
  h->loanOffset = offset;
  file->mode |= File_Mode_LoanOut;
  *buffer = h->buffer + offset;
  *available = h->bufferSize - offset;
  return 0;
}

// Takes over the first length bytes of the loan. The loan ends even when length is too large, and
// nothing of it is then collected. A length of 0 gives the loan back unused.
int FileFss_writeDone(File *file, size_t length) {
  Handle *h = handleOf(file);
  if (!loanOut(file)) return File_Err_NoLoan;
  file->mode &= ~(uint32_t)File_Mode_LoanOut;
  if (length > h->bufferSize - h->loanOffset) return File_Err_TooLarge;
  if (length != 0) {
    // Moves the new bytes down against the collected ones. With cursor 10, loanOffset 12 and
    // length 20 they go to offset 10 and cursor becomes 30. The two ranges can overlap, hence
    // memmove.
    if (h->loanOffset != h->cursor) memmove(h->buffer + h->cursor, h->buffer + h->loanOffset, length);
    h->cursor += length;
    h->writePending = 1;
  }
  return 0;
}

// ---- Position.

int FileFss_getPos(File *file, uint64_t *position) {
  *position = 0;
  Handle *h = handleOf(file);
  if (loanOut(file)) return File_Err_LoanOut;
  int err = flushCollected(h);
  if (err != 0) return err;
  uint64_t at;
  FileVeneer_tell(h->veneer, &at);
  *position = at - (h->fill - h->cursor);
  return 0;
}

int FileFss_setPos(File *file, uint64_t position) {
  Handle *h = handleOf(file);
  if (loanOut(file)) return File_Err_LoanOut;
  int err = flushCollected(h);
  if (err != 0) return err;
  // A seek inside the buffered bytes moves only the cursor and leaves the veneer's position at the
  // buffer's end. It is therefore kept to files opened without Write or Append; the others take
  // the real seek.
  if (h->fill != 0 && (file->mode & (File_Mode_Append | File_Mode_Write)) == 0) {
    uint64_t now;
    err = FileFss_getPos(file, &now);
    if (err != 0) return err;
    if (position == now) return 0;
    // Example with fill 4096, cursor 100 and position now 100. Going to 40 is 60 back, within the
    // 100 bytes before the cursor. Going to 4000 is 3900 ahead, less than the 3996 unread. Going
    // to 4096 is not less, so it takes the real seek.
    if (position < now ? now - position <= h->cursor : position - now < h->fill - h->cursor) {
      // For a move back the unsigned difference wraps, and the signed conversion turns it into the
      // negative step: 40 - 100 adds -60.
      h->cursor = (size_t)((int64_t)h->cursor + (int64_t)(position - now));
      return 0;
    }
  }
  // Emptied before the seek, so old bytes are not lent out even if the seek fails.
  h->fill = h->cursor = 0;
  return FileVeneer_seek(h->veneer, position);
}

// Two stages: the collected bytes go to the veneer, then the veneer flushes its own handle. An
// error in the first skips the second.
int FileFss_flush(File *file) {
  Handle *h = handleOf(file);
  if (loanOut(file)) return File_Err_LoanOut;
  int err = flushCollected(h);
  if (err != 0) return err;
  return FileVeneer_flush(h->veneer);
}

int FileFss_truncate(File *file, uint64_t size) {
  Handle *h = handleOf(file);
  if (loanOut(file)) return File_Err_LoanOut;
  int err = flushCollected(h);
  if (err != 0) return err;
  h->fill = h->cursor = 0; // buffered read data no longer matches the file
  return FileVeneer_truncate(h->veneer, size);
}

// ---- Listings and information.

int FileFss_enumerateDirectory(File *file, const uint16_t **name) {
  // Listings go straight to the veneer and use neither the buffer nor the loan flag.
  return FileVeneer_enumerateDirectory(handleOf(file)->veneer, name);
}

int FileFss_getLastEnumInfo(File *file, uint32_t items, File_Info *record) {
  return FileVeneer_getLastEnumInfo(handleOf(file)->veneer, items, record);
}

int FileFss_getMeta(File *file, int op, void **value) {
  return FileVeneer_getMeta(handleOf(file)->veneer, op, value, file->context);
}

int FileFss_getLastEnumMeta(File *file, int op, void **value) {
  return FileVeneer_getLastEnumMetaData(handleOf(file)->veneer, op, value, file->context);
}

// How *value is to be read depends on the item: flags and the file type are stored in the pointer
// itself, while the length, the modification time and the HTTP status are addresses of fields.
// Those fields belong to the handle or to the shared Fs record, so the caller must not free them.
int FileFss_getInfo(File *file, uint32_t item, void **value) {
  *value = nullptr;
  Handle *h = handleOf(file);
  switch (item) {
  case File_Info_MimeType: {
    if (h->mimeType != nullptr) {
      *value = h->mimeType;
      return 0;
    }
    // Without a type of its own the file answers with the type its name
    // (or, failing that, its content) gives, worked out once per file.
    const uint16_t *mime = nullptr;
    int err = File_getType(file, &mime, nullptr);
    *value = (void *)mime;
    return err;
  }
  case File_Info_Charset:
  case File_Info_Attributes:
    return 0;
  case File_Info_FileType: {
    uint32_t type = 0;
    int err = File_getType(file, nullptr, &type);
    *value = (void *)(uintptr_t)type;
    return err;
  }
  case File_Info_IsDirectory: {
    int flag;
    int err = FileVeneer_isDirectory(h->veneer, &flag);
    *value = (void *)(uintptr_t)flag;
    return err;
  }
  case File_Info_HttpStatus: {
    Fs *fs = Fs_get(file->context);
    if (fs == nullptr) return File_Err_UnknownItem;
    *value = &fs->localStatus;
    // The address is that of one field in the context's Fs record, shared by the local files of
    // that context.
    return 0;
  }
  case File_Info_Length: {
    // Collected writes belong to the file's length.
    if (!loanOut(file)) {
      int err = flushCollected(h);
      if (err != 0) return err;
    }
    int err = FileVeneer_size(h->veneer, &h->size);
    if (err != 0) return err;
    *value = &h->size;
    return 0;
  }
  case File_Info_ModificationTime: {
    int err = FileVeneer_date(h->veneer, &h->lastModified);
    // The pointer is handed out even on an error, so the field is set to 0 rather than left
    // holding an earlier time.
    if (err != 0) h->lastModified = 0;
    *value = &h->lastModified;
    return err;
  }
  case File_Info_Record: {
    File_Info *record;
    int err = FileVeneer_info(h->veneer, &record);
    *value = record;
    return err;
  }
  default:
    return File_Err_UnknownItem;
  }
}

int FileFss_setInfo(File *file, uint32_t item, void *value) {
  uintptr_t v = (uintptr_t)value;
  if (item != File_Set_LargeBlocks || v > 1) return File_Err_UnknownSetItem;
  Handle *h = handleOf(file);
  if (v == 0)
    useLargeBlocks(h);
  else
    h->largeBlocks = 0;
  return 0;
}

// No file is opened: the Url becomes a host path and the veneer is asked about that path. Each
// case leaves the switch by break, because the path is freed after it.
int FileFss_getInfoByUrl(const Url *url, uint32_t item, void **value, struct Kelda_Context *context) {
  *value = nullptr;
  uint16_t *path;
  int err = File_getLocalFilename(url, &path, context);
  if (err != 0) return err;
  switch (item) {
  case File_Info_IsDirectory: {
    // Not initialised, so its attributes are looked at only when the veneer has answered 0.
    File_Info record;
    err = FileVeneer_infoFromFile(context, path, &record);
    *value = (void *)(uintptr_t)(err == 0 && (record.attributes & File_Attr_Directory) != 0);
    break;
  }
  case File_Info_Length: {
    uint64_t *size = (uint64_t *)Pal_Mem_malloc(sizeof(uint64_t));
    if (size == nullptr) {
      err = 1;
      break;
    }
    err = FileVeneer_sizeFromFile(context, path, size);
    // The new block goes to the caller only on success. On an error it is freed here and *value
    // stays null.
    if (err != 0) Pal_Mem_free(size);
    else *value = size;
    break;
  }
  case File_Info_ModificationTime: {
    uint32_t time;
    err = FileVeneer_dateFromFile(context, path, &time);
    *value = (void *)(uintptr_t)time;
    break;
  }
  case File_Info_Attributes:
    // The test looks anywhere in the path and ignores case, so a file below a directory named
    // "x.ZIP" is answered in the same way as the archive itself.
    err = (ustrcasestrchar(path, ".zip") != nullptr || ustrcasestrchar(path, ".mcf") != nullptr)
              ? File_Err_NotSupported
              : FileVeneer_getAttribs();
    break;
  case File_Info_Exists: {
    int exists;
    err = FileVeneer_exists(context, path, &exists);
    *value = (void *)(uintptr_t)exists;
    break;
  }
  case File_Info_Record: {
    File_Info *record = (File_Info *)Pal_Mem_malloc(sizeof(File_Info));
    if (record == nullptr) {
      err = 1;
      break;
    }
    err = FileVeneer_infoFromFile(context, path, record);
    if (err != 0) Pal_Mem_free(record);
    else *value = record;
    break;
  }
  default:
    err = File_Err_UnknownItem;
    break;
  }
  Pal_Mem_free(path);
  return err;
}

// ---- Operations by Url.

int FileFss_delete(struct Kelda_Context *context, const Url *url) {
  uint16_t *path;
  int err = File_getLocalFilename(url, &path, context);
  if (err != 0) return err;
  err = FileVeneer_delete(context, path);
  Pal_Mem_free(path);
  return err;
}

namespace {
// Turns both Urls into host paths before calling, so a refused second Url means that nothing has
// been done to the first file. The second path is freed only when it was made; the first is freed
// on either way out.
int twoUrls(Kelda_Context *context, const Url *from, const Url *to,
            int (*call)(Kelda_Context *, const uint16_t *, const uint16_t *)) {
  uint16_t *a, *b;
  int err = File_getLocalFilename(from, &a, context);
  if (err != 0) return err;
  err = File_getLocalFilename(to, &b, context);
  if (err == 0) {
    err = call(context, a, b);
    Pal_Mem_free(b);
  }
  Pal_Mem_free(a);
  return err;
}
} // namespace

int FileFss_rename(struct Kelda_Context *context, const Url *from, const Url *to) {
  return twoUrls(context, from, to, FileVeneer_rename);
}

int FileFss_copy(struct Kelda_Context *context, const Url *from, const Url *to) {
  return twoUrls(context, from, to, FileVeneer_copy);
}

int FileFss_createPath(const Url *url, struct Kelda_Context *context) {
  uint16_t *path;
  int err = File_getLocalFilename(url, &path, context);
  if (err != 0) return err;
  err = FileVeneer_createPath(context, path);
  Pal_Mem_free(path);
  return err;
}

int FileFss_getMetaByUrl(const Url *url, int op, void **value, struct Kelda_Context *context) {
  *value = nullptr;
  uint16_t *path;
  int err = File_getLocalFilename(url, &path, context);
  if (err != 0) return err;
  err = FileVeneer_getMetaByPath(path, op, value, context);
  Pal_Mem_free(path);
  return err;
}

int FileFss_getMimeType(struct Kelda_Context *context, const char *extension, const char **mimeType) {
  return FileVeneer_getMimeType(context, extension, mimeType);
}

int FileFss_getMimeTypeFromFile(struct Kelda_Context *context, File *file, const char **mimeType) {
  *mimeType = nullptr;
  // The type is worked out from the open veneer handle, so a file not opened by this service or
  // already closed is rejected.
  if (file == nullptr || file->serviceHandle == nullptr) return Error_MissingArgument;
  return FileVeneer_getMimeTypeFromFileHandle(context, handleOf(file)->veneer, mimeType);
}

int FileFss_unifiedOpen(File *file, struct File_OpenRequest *request) {
  // These bits are removed because FileFss_open passes its mode on to the veneer and reports it
  // back as granted.
  const uint32_t requestBits = File_Request_Direct | File_Request_NonBlocking | File_Request_Conditional;
  return FileFss_open(file, request->url, request->mode & ~requestBits, &request->grantedMode, request->context);
}

// ---- Registration.

// The local file service. Slots left null are operations local files do not
// offer: unified open, handle duplication, protocol headers, conditional
// opens, archive origins and locks, non-blocking reads and volume logins.
static const Fss fileService = {
    .name = "File",
    .remote = 0,
    .useCount = 0,
    .initialise = FileVeneer_initialise,
    .finalise = FileVeneer_finalise,
    .createPath = FileFss_createPath,
    .open = FileFss_open,
    .unifiedOpen = FileFss_unifiedOpen,
    .close = FileFss_close,
    .read = FileFss_read,
    .readDone = FileFss_readDone,
    .readAll = FileFss_readAll,
    .write = FileFss_write,
    .writeDone = FileFss_writeDone,
    .enumerateDirectory = FileFss_enumerateDirectory,
    .getLastEnumInfo = FileFss_getLastEnumInfo,
    .truncate = FileFss_truncate,
    .flush = FileFss_flush,
    .getPos = FileFss_getPos,
    .setPos = FileFss_setPos,
    .getInfo = FileFss_getInfo,
    .setInfo = FileFss_setInfo,
    .deleteUrl = FileFss_delete,
    .rename = FileFss_rename,
    .duplicateHandle = nullptr,
    .getHeader = nullptr,
    .getAllHeaders = nullptr,
    .overrideResponseHeader = nullptr,
    .openConditional = nullptr,
    .getInfoByUrl = FileFss_getInfoByUrl,
    .getOriginalUrl = nullptr,
    .releaseFileLock = nullptr,
    .copy = FileFss_copy,
    .setCallback = nullptr,
    .available = nullptr,
    .status = nullptr,
    .getMeta = FileFss_getMeta,
    .getMetaByUrl = FileFss_getMetaByUrl,
    .getLastEnumMeta = FileFss_getLastEnumMeta,
    .getMimeType = FileFss_getMimeType,
    .getMimeTypeFromFile = FileFss_getMimeTypeFromFile,
    .volumeLogin = nullptr,
    .volumeLoginComplete = nullptr,
    .volumeLogout = nullptr,
    .getVolumeInfoByUrl = nullptr,
    .getHttpUrl = nullptr,
};

int Fs_Systems_registerFileFss(struct Kelda_Context *context, int flag) {
  Fs *fs = Fs_get(context);
  if (fs == nullptr) return Error_MissingArgument;
  Fss *s = &fs->services[Fs_Slot_File];
  if (flag == 0) {
    // Withdrawing stops at 0. The record's functions stay in the slot, and only the count tells
    // that it is no longer in use.
    if (s->useCount > 0) s->useCount--;
    return 0;
  }
  // The record is copied only for the first use, because the copy also sets the count to 0.
  // Copying it again at a count of 2 would leave 1 after the increment instead of 3.
  if (s->useCount == 0) *s = fileService;
  s->useCount++;
  return 0;
}
