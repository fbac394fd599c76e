// The memory file service; see file_memory.h.
#include "libraries/files/file_memory.h"

#include <string.h>

#include "libraries/files/file_veneer.h"
#include "libraries/files/url_text.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"

namespace {

// One per opened block, shared by its duplicates.
struct Shared {
  const unsigned char *data;
  uint32_t size;
  // The size again in 64 bits, because MemFss_getInfo hands out a pointer to it; it therefore has
  // to live as long as the record.
  uint64_t size64;
  uint16_t *mimeType;
  uint16_t *charset;
  // Nonzero when the last close must free data. Blocks opened by Url have 0 here and a blockId
  // instead.
  int ownsData;
  uint32_t blockId; // registered block held by this record, or 0
  Kelda_Context *context;
  Pal_Thread_Mutex mutex;
  // Number of handles on this record, changed under mutex once the record is set up. The close
  // that brings it to 0 frees everything.
  uint32_t openCount;
};

// One per File, so duplicates read the same bytes at positions of their own. position never
// exceeds shared->size, which keeps the subtraction in MemFss_read from wrapping.
struct Handle {
  Shared *shared;
  uint32_t position;
};

Handle *handleOf(File *file) { return (Handle *)file->serviceHandle; }
// The loan mark sits in the File's mode, not in the shared record, so a loan on one duplicate does
// not block another.
bool loanOut(const File *file) { return (file->mode & File_Mode_LoanOut) != 0; }

// Any of these bits in the mode makes MemFss_open refuse. They include 4, the write mode.
const uint32_t kRefusedModeBits = 0xF9FF83CEu;
const uint32_t kMemoryGrant = 0x40000010u; // in-memory data, random access


} // namespace

// Ties a new handle and shared record to the file. Once ownership is passed in, the caller must
// not free data whatever the result: the fail path frees it at once, and success leaves that to
// the last MemFss_close.
int MemFss_open(struct Kelda_Context *context, File *file, void *data, size_t size, int takeOwnership, uint32_t mode,
                uint32_t *grantedMode) {
  *grantedMode = 0;
  int err = 0;
  // Both start as null so that the fail path can be entered before either is allocated.
  Handle *h = nullptr;
  Shared *s = nullptr;
  if ((mode & kRefusedModeBits) != 0 || (mode & File_Mode_Read) == 0 || size > 0xFFFFFFFFu) {
    err = File_Err_NotSupported;
    goto fail;
  }
  h = (Handle *)Pal_Mem_calloc(1, sizeof(Handle));
  s = (Shared *)Pal_Mem_calloc(1, sizeof(Shared));
  if (h == nullptr || s == nullptr) {
    err = Error_OutOfMemory;
    goto fail;
  }
  // The last step that can fail, so the fail path never has an initialised mutex to destroy.
  err = Pal_Thread_mutexInit(context, &s->mutex);
  if (err != 0) goto fail;
  s->data = (const unsigned char *)data;
  s->size = (uint32_t)size;
  s->size64 = size;
  s->ownsData = takeOwnership != 0;
  s->context = context;
  s->openCount = 1;
  h->shared = s;
  file->serviceHandle = h;
  file->context = context;
  *grantedMode = mode | kMemoryGrant;
  return 0;
fail:
  Pal_Mem_free(h);
  Pal_Mem_free(s);
  if (takeOwnership) Pal_Mem_free(data);
  return err;
}

// Parses "ram:" plus hexadecimal fields, claims the block that the id names and opens it through
// MemFss_open without ownership. The claim passes to the shared record on success and is given
// back here on failure.
int MemFss_openUrl(File *file, const Url *url, uint32_t mode, uint32_t *grantedMode, struct Kelda_Context *context) {
  *grantedMode = 0;
  if (!Url_isPrivate(url)) return File_Err_RamNotPrivate;
  char *text = Url_toUtf8String(url, Url_All);
  if (text == nullptr) return Error_OutOfMemory;
  int err = 0;
  const char *p = text;
  uint32_t id = 0, length = 0, capacity = 0, extra = 0;
  bool hasId = false, hasLength = false, hasCapacity = false, hasExtra = false;
  const unsigned char *data = nullptr;
  uint32_t blockLength = 0;
  // Setting bit 0x20 folds ASCII capitals to small letters, so "RAM:" matches as well. The tests
  // stop at the first mismatch, so a text shorter than four characters is not read past its
  // terminator.
  if ((p[0] | 0x20) != 'r' || (p[1] | 0x20) != 'a' || (p[2] | 0x20) != 'm' || p[3] != ':') {
    err = File_Err_BadUrl;
    goto done;
  }
  p += 4;
  if ((mode & (File_Mode_Read | File_Mode_Write)) == 0) {
    err = File_Err_RamNoAccess;
    goto done;
  }
  // The id is required and the rest are optional in order: a capacity is looked for after a
  // length, and the extra field after a capacity.
  if (!FileVeneer_readHexField(&p, &id, &hasId) || !hasId ||
      !FileVeneer_readHexField(&p, &length, &hasLength) ||
      (hasLength && !FileVeneer_readHexField(&p, &capacity, &hasCapacity)) ||
      (hasCapacity && !FileVeneer_readHexField(&p, &extra, &hasExtra))) {
    err = File_Err_BadUrl;
    goto done;
  }
  if (hasCapacity && capacity < length) {
    err = File_Err_RamCapacity;
    goto done;
  }
  if (!hasCapacity && (mode & File_Mode_Write) != 0) {
    err = File_Err_RamNoCapacity;
    goto done;
  }
  // A length of 0 gives way to a nonzero extra field: length 0 with extra 20 (hexadecimal) asks
  // for 32 bytes.
  if (hasExtra && length == 0 && extra != 0) length = extra;
  // Only a block the engine registered is ever read: the id names it, and
  // the length can only shorten what was registered.
  err = FileVeneer_claimBlock(context, id, &data, &blockLength);
  if (err != 0) goto done;
  // With 256 bytes registered, a Url asking for 64 gets 64, and one asking for 512 or giving no
  // length gets 256.
  if (!hasLength || length > blockLength) length = blockLength;
  err = MemFss_open(context, file, (void *)data, length, 0, mode, grantedMode);
  if (err != 0) {
    FileVeneer_releaseBlock(context, id);
    goto done;
  }
  // From here the last MemFss_close releases the claim. It is set after the open has succeeded
  // because the shared record does not exist before.
  handleOf(file)->shared->blockId = id;
  {
    uint16_t *path = nullptr;
    if (Url_extractSegment(url, Url_Path, &path)) {
      const uint16_t *mime = nullptr;
      (void)File_getTypeFromFileExtension(path, &mime);
      Pal_Mem_free(path);
      // Duplicated because the record frees its MIME type on the last close or when MemFss_setInfo
      // replaces it.
      handleOf(file)->shared->mimeType = ustrdup(mime);
    }
  }
done:
  Pal_Mem_free(text);
  return err;
}

int MemFss_close(File *file) {
  Handle *h = handleOf(file);
  if (h == nullptr) return 0;
  // Noted before the handle goes. An outstanding loan changes the result but not the work: the
  // file is closed even when File_Err_LoanOut is returned.
  int loan = loanOut(file);
  Shared *s = h->shared;
  Pal_Thread_doMutexLock(&s->mutex);
  // The new count is taken while the lock is held, so of several threads closing duplicates
  // exactly one sees 0 and frees the record.
  uint32_t left = --s->openCount;
  Pal_Thread_doMutexUnlock(&s->mutex);
  if (left == 0) {
    if (s->ownsData) Pal_Mem_free((void *)s->data);
    if (s->blockId != 0) FileVeneer_releaseBlock(s->context, s->blockId);
    Pal_Mem_free(s->mimeType);
    Pal_Mem_free(s->charset);
    Pal_Thread_doMutexDestroy(&s->mutex);
    Pal_Mem_free(s);
  }
  Pal_Mem_free(h);
  file->serviceHandle = nullptr;
  return loan ? File_Err_LoanOut : 0;
}

int MemFss_read(File *file, size_t maximum, const unsigned char **data, size_t *length) {
  (void)maximum;
  *data = nullptr;
  *length = 0;
  if (Pal_Thread_testShutdown(file->context) != 0) return Error_Shutdown;
  if (loanOut(file)) return File_Err_LoanOut;
  Handle *h = handleOf(file);
  Shared *s = h->shared;
  *data = s->data != nullptr ? s->data + h->position : nullptr;
  *length = s->size - h->position;
  // Set even when no bytes remain, so a read at the end with length 0 still needs its
  // MemFss_readDone.
  file->mode |= File_Mode_LoanOut;
  return 0;
}

int MemFss_readDone(File *file, size_t used) {
  if (!loanOut(file)) return File_Err_NoLoan;
  file->mode &= ~(uint32_t)File_Mode_LoanOut;
  Handle *h = handleOf(file);
  // Using more than was lent stops at the end: with size 10, position 8 and used 5, rest is 2 and
  // the position becomes 10.
  size_t rest = h->shared->size - h->position;
  h->position += (uint32_t)(used < rest ? used : rest);
  return 0;
}

int MemFss_getPos(File *file, uint64_t *position) {
  *position = 0;
  if (loanOut(file)) return File_Err_LoanOut;
  *position = handleOf(file)->position;
  return 0;
}

int MemFss_setPos(File *file, uint64_t position) {
  Handle *h = handleOf(file);
  // A position equal to the size is allowed and means the end. Comparing in 64 bits first makes
  // the cast below lossless.
  if (position > h->shared->size) return File_Err_Seek;
  if (loanOut(file)) return File_Err_LoanOut;
  h->position = (uint32_t)position;
  return 0;
}

// The values handed out still belong to the shared record: callers must not free them, and a
// string is good until it is replaced or the last handle closes.
int MemFss_getInfo(File *file, uint32_t item, void **value) {
  *value = nullptr;
  Shared *s = handleOf(file)->shared;
  switch (item) {
  case File_Info_MimeType: *value = s->mimeType; return 0;
  case File_Info_Charset: *value = s->charset; return 0;
  case File_Info_Length: *value = &s->size64; return 0;
  default: return File_Err_UnknownItem;
  }
}

// The strings sit in the shared record, so a change shows through all duplicates. With an unknown
// item the value is not taken over and stays the caller's.
int MemFss_setInfo(File *file, uint32_t item, void *value) {
  Shared *s = handleOf(file)->shared;
  switch (item) {
  case File_Set_MimeType:
    Pal_Mem_free(s->mimeType);
    s->mimeType = (uint16_t *)value;
    return 0;
  case File_Set_Charset:
    Pal_Mem_free(s->charset);
    s->charset = (uint16_t *)value;
    return 0;
  case File_Set_LargeBlocks: return 0;
  default: return File_Err_UnknownSetItem;
  }
}

int MemFss_duplicateHandle(File *file, File *copy) {
  Shared *s = handleOf(file)->shared;
  Handle *h = (Handle *)Pal_Mem_calloc(1, sizeof(Handle));
  if (h == nullptr) return Error_OutOfMemory;
  Pal_Thread_doMutexLock(&s->mutex);
  // Raised after the allocation has succeeded, so a failed duplicate leaves the count right.
  s->openCount++;
  Pal_Thread_doMutexUnlock(&s->mutex);
  // The new handle comes zeroed, so the copy starts reading at position 0 wherever the source
  // stands.
  h->shared = s;
  copy->serviceHandle = h;
  // The copy has borrowed nothing, so a loan mark in its mode must not stay.
  copy->mode &= ~(uint32_t)File_Mode_LoanOut;
  return 0;
}

int FileFss_registerMemoryFile(struct Kelda_Context *ctx, void *address, size_t length, const char *extension,
                               Url **url) {
  if (url == nullptr) return Error_MissingArgument;
  *url = nullptr;
  if (address == nullptr || length > 0xFFFFFFFFu) return Error_MissingArgument;
  uint32_t id = 0;
  // Registered first because the id goes into the Url text.
  int err = FileVeneer_registerBlock(ctx, address, (uint32_t)length, 0, nullptr, &id);
  if (err != 0) return err;
  char text[64];
  // Both numbers are padded to eight digits, which Fs_allowRamFile relies on for its fixed
  // offsets. Id 42, length 256 and "txt" give "RAM:0000002a/00000100/.txt".
  usnprintfchar(text, sizeof text, "RAM:%08x/%08x/.%s", (unsigned)id, (unsigned)length,
               extension != nullptr ? extension : "");
  uint16_t *wide = UrlText_fromUtf8(text);
  if (wide != nullptr) *url = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  // Catches a failed conversion and a failed Url alike, and withdraws the block so that no
  // registration is left without a Url.
  if (*url == nullptr) {
    (void)FileVeneer_withdrawBlock(ctx, id);
    return Error_OutOfMemory;
  }
  return 0;
}

namespace {

// Eight hexadecimal digits at text; false when any is not one.
bool readHex8(const char *text, uint32_t *value) {
  uint32_t v = 0;
  for (int i = 0; i < 8; i++) {
    char c = text[i];
    uint32_t d;
    if (c >= '0' && c <= '9') d = (uint32_t)(c - '0');
    else if (c >= 'a' && c <= 'f') d = (uint32_t)(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = (uint32_t)(c - 'A' + 10);
    else return false;
    // Each digit moves the earlier ones up four bits, so "0000002a" gives 2 * 16 + 10 = 42. A
    // terminator is no digit, so a short text ends the loop with false and *value unchanged.
    v = v << 4 | d;
  }
  *value = v;
  return true;
}

} // namespace

int Fs_allowRamFile(struct Kelda_Context *context, const uint16_t *name, Url **url) {
  if (url == nullptr) return Error_MissingArgument;
  *url = nullptr;
  if (name == nullptr || name[0] != 'R' || name[1] != 'A' || name[2] != 'M' || name[3] != ':')
    return File_Err_RamBadName;
  char *text = UrlText_toUtf8(name);
  if (text == nullptr) return Error_OutOfMemory;
  // Stays the answer unless all the checks below pass. The offsets are id at 4, slash at 12,
  // length at 13, slash at 21 and dot at 22; the minimum of 24 characters asks for at least one
  // character of extension.
  int err = File_Err_RamBadName;
  uint32_t id = 0, length = 0;
  const unsigned char *data = nullptr;
  uint32_t blockLength = 0;
  // Only a block the engine registered may be named: the text never
  // carries an address.
  if (Pal_strlen(text) >= 24 && readHex8(text + 4, &id) && text[12] == '/' && readHex8(text + 13, &length) &&
      text[21] == '/' && text[22] == '.' && id != 0 &&
      FileVeneer_claimBlock(context, id, &data, &blockLength) == 0) {
    // The claim merely proved that the id is registered. It is given back at once, and
    // MemFss_openUrl makes its own when the Url is opened.
    FileVeneer_releaseBlock(context, id);
    *url = Url_createPrivate(name);
    err = *url != nullptr ? 0 : Error_OutOfMemory;
  }
  Pal_Mem_free(text);
  return err;
}

namespace {

// Every operation not set here is one memory files do not offer.
Fss memoryService() {
  Fss s = {};
  s.name = "Mem";
  s.open = MemFss_openUrl;
  s.close = MemFss_close;
  s.read = MemFss_read;
  s.readDone = MemFss_readDone;
  s.getPos = MemFss_getPos;
  s.setPos = MemFss_setPos;
  s.getInfo = MemFss_getInfo;
  s.setInfo = MemFss_setInfo;
  s.duplicateHandle = MemFss_duplicateHandle;
  return s;
}

// Registration and MemFss_operations both hand out the address of this one table, so it has to
// last as long as the program uses files.
const Fss MemoryService = memoryService();

} // namespace

const Fss *MemFss_operations(void) { return &MemoryService; }

int Fs_Systems_registerMemFss(struct Kelda_Context *context, int flag) {
  return Fs_registerService(context, Fs_Slot_Mem, &MemoryService, flag);
}
