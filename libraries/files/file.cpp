// The file API's dispatchers and the service table; see file.h.
#include "libraries/files/file_service.h"

#include <string.h>

#include "libraries/files/file_check.h"
#include "libraries/files/file_memory.h"
#include "libraries/files/file_rom.h"
#include "libraries/files/files_slot.h"
#include "libraries/files/fs_network.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

// The type a file has until its service sets a better one. The control block only points at it,
// which is why fs_destroyFcb does not free mimeType.
const uint16_t kOctetStream[] = {'a', 'p', 'p', 'l', 'i', 'c', 'a', 't', 'i', 'o', 'n', '/', 'o', 'c', 't',
                                 'e', 't', '-', 's', 't', 'r', 'e', 'a', 'm', 0};

// The largest block that may be lent for reading or writing. Larger requests are refused, not cut
// down, so callers have to split their transfers themselves.
const size_t kMaxLoan = 4096;

// Finds the table of operations for an open file, or null if the slot lies outside the table or no
// table exists. The dispatchers below go through it by way of FILE_OP, and a missing operation
// becomes File_Err_NotSupported or a fallback.
const Fss *serviceOf(File *file) {
  if (file == nullptr || file->slot >= Fs_SlotCount) return nullptr;
  Fs *fs = Fs_get(file->context);
  const Fss *s = fs == nullptr ? nullptr : &fs->services[file->slot];
  // Memory files are opened directly (File_openMemFss), also where no
  // registrar set holds the memory service.
  if (file->slot == Fs_Slot_Mem && (s == nullptr || s->close == nullptr)) return MemFss_operations();
  return s;
}

// The operation of the file's service, or null.
#define FILE_OP(file, op) (serviceOf(file) != nullptr ? serviceOf(file)->op : nullptr)

bool canWrite(const File *file) { return (file->mode & (File_Mode_Append | File_Mode_Write)) != 0; }

// The low four bits say what kind of access is wanted, and at least one must be set. Listing
// excludes the other three, and appending excludes writing. Any bit in the mask makes the mode
// unacceptable.
bool modeAccepted(uint32_t mode) {
  uint32_t low = mode & 0xF;
  if (low == 0 || (mode & 0xF9ED8100u) != 0) return false;
  if (low == File_Mode_List) return true;
  if (low & File_Mode_List) return false;
  return (low & (File_Mode_Append | File_Mode_Write)) != (File_Mode_Append | File_Mode_Write);
}

} // namespace

// Null both without a context and before the first registrar set has been installed, so every
// caller has to test it.
Fs *Fs_get(struct Kelda_Context *context) { return context == nullptr ? nullptr : Files_slot(context)->fileSystem; }

// ---- Control blocks.

int fs_createFcb(const Url *url, File **file) {
  *file = nullptr;
  File *f = (File *)Pal_Mem_calloc(1, sizeof(File));
  if (f == nullptr) return Error_OutOfMemory;
  // The block keeps its own copy of the Url, so the caller may destroy its Url right after
  // opening. A null url is allowed and leaves the field null.
  if (url != nullptr) {
    f->url = Url_copy(url);
    if (f->url == nullptr) {
      Pal_Mem_free(f);
      return Error_OutOfMemory;
    }
  }
  f->mimeType = kOctetStream;
  f->slot = Fs_NoSlot;
  *file = f;
  return 0;
}

// Releases only what the block itself owns. The service's own state and the content check handle
// have to be gone already; File_close sees to both first.
void fs_destroyFcb(File *file) {
  if (file == nullptr) return;
  Pal_Mem_free(file->readAllBuffer);
  Url_destroy(file->url);
  Pal_Mem_free(file);
}

// ---- Choosing a service.

int Fs_getFssByScheme(const Url *url, uint32_t *slot) {
  *slot = Fs_NoSlot;
  // Each case names the bits of this mask that must all be present. For http the test is for 3, so
  // a mask of 5 gives 5 & 3 = 1 and the Url is bad. An unknown scheme is reported as having no
  // service only if its parts are complete; otherwise it too counts as a bad Url.
  int present = Url_getSegmentsPresent(url);
  int number = Url_getScheme(url);
  bool bad = false;
  switch (number) {
  case Url_SchemeNone:
    bad = true;
    break;
  case Url_SchemeHttp:
  case Url_SchemeHttps:
  case Url_SchemeDropbox:
    if ((present & 3) != 3) bad = true;
    else *slot = number == Url_SchemeDropbox ? Fs_Slot_Dropbox : Fs_Slot_Http;
    break;
  case Url_SchemeRam:
    if ((present & 5) != 5) bad = true;
    else *slot = Fs_Slot_Mem;
    break;
  case Url_SchemeAbout:
  case Url_SchemeCid:
    return File_Err_NoService;
  default:
    if ((present & 7) != 7) {
      bad = true;
    } else {
      switch (number) {
      case Url_SchemeFile: *slot = Fs_Slot_File; break;
      case Url_SchemePop: *slot = Fs_Slot_Pop; break;
      case Url_SchemeMcf: *slot = Fs_Slot_Mcf; break;
      case Url_SchemeRes: *slot = Fs_Slot_Res; break;
      case Url_SchemePack: *slot = Fs_Slot_Pack; break;
      default: return File_Err_NoService;
      }
    }
    break;
  }
  if (!bad) return 0;
  // The whole text is rendered so that running out of memory shows as 1.
  uint16_t *text = Url_toString(url, Url_All);
  if (text == nullptr) return Error_OutOfMemory;
  Pal_Mem_free(text);
  return File_Err_BadUrl;
}

int Fs_canHandleUrl(struct Kelda_Context *context, const Url *url) {
  Fs *fs = Fs_get(context);
  uint32_t slot;
  if (fs == nullptr || url == nullptr || Fs_getFssByScheme(url, &slot) != 0) return 0;
  // A slot with a name is one that has been filled by a registrar; Fs_finaliseMultiple clears the
  // name when it finalises the service.
  return fs->services[slot].name != nullptr;
}

int Fs_isCacheFssEnabled(struct Kelda_Context *context) {
  Fs *fs = Fs_get(context);
  return fs != nullptr && fs->services[Fs_Slot_Cache].name != nullptr;
}

int Fs_HttpFss_getOfflineMode(struct Kelda_Context *context) {
  Fs *fs = Fs_get(context);
  return fs != nullptr ? fs->offline : 0;
}

// ---- Opening and closing.

int File_open(const Url *url, uint32_t mode, File **file, uint32_t *grantedMode, struct Kelda_Context *context) {
  *file = nullptr;
  uint32_t granted = 0;
  // Pointing at a local lets the services write the granted mode without a test, even if the
  // caller does not want it.
  if (grantedMode == nullptr) grantedMode = &granted;
  *grantedMode = 0;
  if (!modeAccepted(mode)) return File_Err_NotSupported;
  if (url == nullptr) return File_Err_BadUrl;
  Fs *fs = Fs_get(context);
  File *f;
  int err = fs_createFcb(url, &f);
  if (err != 0) return err;
  f->context = context;
  *file = f;

  uint32_t slot = Fs_NoSlot;
  Url_ArchiveInfo *info = nullptr;
  Url_getArchiveInfo(url, &info);
  if (info != nullptr) {
    // An archive Url names its service directly, so both the probes and the scheme lookup are
    // skipped. A negative slot turns into a huge unsigned number here and fails the range test
    // further down.
    slot = (uint32_t)info->slot;
  } else if (fs != nullptr) {
    // Probes: archives seen as folders, theme packages, online documents.
    Fss *zvfs = &fs->services[Fs_Slot_Zvfs];
    if (zvfs->name != nullptr && zvfs->open != nullptr) {
      err = zvfs->open(f, url, mode, grantedMode, context);
      if (err != 0) goto fail;
      // This probe claims a Url by setting the slot itself. Success with the slot unset means that
      // the Url is not its own, and the search goes on.
      if (f->slot == Fs_Slot_Zvfs) goto done;
    }
    static const struct {
      uint32_t slot;
      int notMine;
    } kProbes[] = {{Fs_Slot_Mcf, File_Err_NotMcf}, {Fs_Slot_GoogleDocs, File_Err_NotOnlineDocument}};
    for (const auto &probe : kProbes) {
      Fss *s = &fs->services[probe.slot];
      if (s->name == nullptr || s->open == nullptr) continue;
      // These probes claim a Url by returning 0, and decline it with their own error code. The
      // slot is set beforehand so that File_ calls made on f during the open reach the right
      // service, and it is taken back after a refusal. Any error other than the declining one ends
      // the whole open.
      f->slot = probe.slot;
      err = s->open(f, url, mode, grantedMode, context);
      if (err == 0) goto done;
      f->slot = Fs_NoSlot;
      if (err != probe.notMine) goto fail;
    }
  }
  if (slot == Fs_NoSlot) {
    err = Fs_getFssByScheme(url, &slot);
    if (err != 0) goto fail;
  }
  f->slot = slot;
  if (fs == nullptr || slot >= Fs_SlotCount || fs->services[slot].open == nullptr) {
    err = File_Err_NotSupported;
    goto fail;
  }
  err = fs->services[slot].open(f, url, mode, grantedMode, context);
  if (err != 0) goto fail;

done:
  // The granted mode is kept, not the requested one, and every later access check uses it. A
  // service that leaves it at 0 gets a file that can be neither read nor written.
  f->mode = *grantedMode;
  return 0;

fail:
  // The service's close is not called for a failed open, so the service must release its own state
  // before it returns an error.
  fs_destroyFcb(f);
  *file = nullptr;
  return err;
}

// Closing null is allowed. Once the service's close has run, the control block is freed whatever
// the result, so an error from it is a report and not an invitation to try again. If the service
// has no close operation, the block is left untouched.
int File_close(File *file) {
  if (file == nullptr) return 0;
  auto close = FILE_OP(file, close);
  if (close == nullptr) return File_Err_NotSupported;
  int err = close(file);
  if (file->contentCheck != nullptr) {
    (void)AntiVirus_destroyHandle(file->context, file->contentCheck);
    file->contentCheck = nullptr;
  }
  fs_destroyFcb(file);
  return err;
}

// ---- Loans.

namespace {

// The checker's view of a lent block: 0 accepts it; otherwise the loan is
// ended unused and the answer stands.
int validateLoan(File *file, int (*readDone)(File *, size_t), const unsigned char **data, size_t *length) {
  // The checker gets a copy of the length, so whatever it writes there does not change what the
  // reader is lent. When it asks for the rest first, the loan stays open and the caller must end
  // it.
  size_t checked = *length;
  int answer = AntiVirus_validateContent(file->context, file->contentCheck, file, *data, &checked);
  if (answer == 0) return 0;
  if (answer != File_Err_CheckRestFirst) {
    (void)readDone(file, 0);
    *data = nullptr;
    *length = 0;
  }
  return answer;
}

// The checker asked for the rest of the file: the lent block of length
// bytes is consumed, every following block is shown and consumed, and the
// file is put back at the start of that first block.
int showRest(File *file, int (*read)(File *, size_t, const unsigned char **, size_t *),
             int (*readDone)(File *, size_t), size_t length) {
  // Consuming the first block moves the position past it, and that position less length is where
  // the file returns to. A block of 4096 lent at 8192 leaves the position at 12288, and the final
  // seek goes back to 8192.
  int err = File_readDone(file, length);
  uint64_t position = 0;
  if (err == 0) err = File_getPos(file, &position);
  if (err != 0) return err;
  for (;;) {
    const unsigned char *data = nullptr;
    size_t got = 0;
    // Calls the service directly, since File_read would run the checker again and end up back
    // here.
    err = read(file, kMaxLoan, &data, &got);
    if (err != 0) break;
    if (got == 0) {
      err = readDone(file, 0);
      break;
    }
    size_t checked = got;
    int answer = AntiVirus_validateContent(file->context, file->contentCheck, file, data, &checked);
    // The rest is already being shown, so a repeated request for it counts as acceptance. A
    // refusal ends the read for good, and there is no need to seek back.
    if (answer != 0 && answer != File_Err_CheckRestFirst) {
      (void)readDone(file, 0);
      return answer;
    }
    size_t used = got < kMaxLoan ? got : kMaxLoan;
    err = File_readDone(file, used);
    if (err != 0) break;
  }
  // The seek back decides what is read next: its failure is the read's.
  int seek = File_setPos(file, position - length);
  // The seek is made even if the loop stopped on an error, but the earlier error is the one
  // reported.
  return err != 0 ? err : seek;
}

} // namespace

// Lends a block owned by the service; the caller copies what it needs and ends the loan with
// File_readDone, giving the number of bytes used. With a content check attached, no block gets out
// until the checker has accepted it, which may take a pass over the rest of the file.
int File_read(File *file, size_t maximum, const unsigned char **data, size_t *length) {
  *data = nullptr;
  *length = 0;
  auto read = FILE_OP(file, read);
  if (read == nullptr) return File_Err_NotSupported;
  if ((file->mode & File_Mode_Read) == 0) return File_Err_WrongMode;
  if (maximum > kMaxLoan) return File_Err_TooLarge;
  auto readDone = FILE_OP(file, readDone);
  int err = read(file, maximum, data, length);
  // Without a readDone operation a refused loan could not be ended, so such a service is read
  // without the check.
  if (err != 0 || file->contentCheck == nullptr || readDone == nullptr) return err;
  int answer = validateLoan(file, readDone, data, length);
  if (answer != File_Err_CheckRestFirst) return answer;
  err = showRest(file, read, readDone, *length);
  *data = nullptr;
  *length = 0;
  if (err != 0) return err;
  // showRest has consumed the block and sought back, so the first loan is no longer valid and the
  // same block is read and judged afresh.
  err = read(file, maximum, data, length);
  if (err != 0) return err;
  answer = validateLoan(file, readDone, data, length);
  if (answer == File_Err_CheckRestFirst) {
    // A second request to see the rest is refused: the block is not lent.
    (void)readDone(file, 0);
    *data = nullptr;
    *length = 0;
  }
  return answer;
}

int File_readDone(File *file, size_t used) {
  auto readDone = FILE_OP(file, readDone);
  if (readDone == nullptr) return File_Err_NotSupported;
  if ((file->mode & File_Mode_Read) == 0) return File_Err_WrongMode;
  int err = readDone(file, used);
  // The checker hears of the bytes only after the service has accepted them, so its idea of the
  // position keeps step with the file's.
  if (err == 0 && file->contentCheck != nullptr) (void)AntiVirus_readDone(file->context, file->contentCheck, used);
  return err;
}

// Lends a buffer to fill, which may be smaller than wanted. The bytes count as written only after
// File_writeDone is told how many were filled in; a length of 0 gives the buffer back unused.
int File_write(File *file, size_t wanted, unsigned char **buffer, size_t *available) {
  *buffer = nullptr;
  *available = 0;
  auto write = FILE_OP(file, write);
  if (write == nullptr) return File_Err_NotSupported;
  if (!canWrite(file)) return File_Err_WrongMode;
  if (wanted > kMaxLoan) return File_Err_TooLarge;
  return write(file, wanted, buffer, available);
}

int File_writeDone(File *file, size_t length) {
  auto writeDone = FILE_OP(file, writeDone);
  if (writeDone == nullptr) return File_Err_NotSupported;
  if (!canWrite(file)) return File_Err_WrongMode;
  if (length > kMaxLoan) return File_Err_TooLarge;
  return writeDone(file, length);
}

// ---- Position and the rest.

int File_getPos(File *file, uint64_t *position) {
  *position = 0;
  auto getPos = FILE_OP(file, getPos);
  return getPos == nullptr ? File_Err_NotSupported : getPos(file, position);
}

int File_setPos(File *file, uint64_t position) {
  auto setPos = FILE_OP(file, setPos);
  if (setPos == nullptr) return File_Err_NotSupported;
  int err = setPos(file, position);
  // A checked file's position is followed by the checker as well, but only after a successful
  // seek.
  if (err == 0 && file->contentCheck != nullptr)
    (void)AntiVirus_setPos(file->context, file->contentCheck, (uint32_t)position);
  return err;
}

int File_truncate(File *file, uint64_t size) {
  auto truncate = FILE_OP(file, truncate);
  if (truncate == nullptr) return File_Err_NotSupported;
  if (!canWrite(file)) return File_Err_WrongMode;
  return truncate(file, size);
}

int File_flush(File *file) {
  auto flush = FILE_OP(file, flush);
  if (flush == nullptr) return File_Err_NotSupported;
  if (!canWrite(file)) return File_Err_WrongMode;
  return flush(file);
}

int File_getInfo(File *file, uint32_t item, void **value) {
  *value = nullptr;
  if (file == nullptr) return File_Err_UnknownItem;
  auto getInfo = FILE_OP(file, getInfo);
  int err = getInfo == nullptr ? File_Err_NotSupported : getInfo(file, item, value);
  bool unknown = err == File_Err_NotSupported || err == File_Err_UnknownItem;
  // A service that knows no such item is asked for the plain length instead, so services need to
  // handle File_Info_KnownLength only if their answer differs.
  if (item == File_Info_KnownLength && unknown) {
    *value = nullptr;
    return getInfo == nullptr ? err : getInfo(file, File_Info_Length, value);
  }
  // If the service has no name to offer, the path of the Url serves, or an empty string if there
  // is no Url. Either is a fresh heap string, and failing to get one returns 1 for out of memory.
  if (item == File_Info_SuggestedName && (unknown || (err == 0 && *value == nullptr))) {
    uint16_t *name = nullptr;
    if (file->url != nullptr) {
      name = Url_toString(file->url, Url_Path);
    } else {
      name = (uint16_t *)Pal_Mem_calloc(1, sizeof(uint16_t));
    }
    *value = name;
    return name == nullptr ? 1 : 0;
  }
  return err;
}

int File_setInfo(File *file, uint32_t item, void *value) {
  auto setInfo = FILE_OP(file, setInfo);
  // Large blocks are only a wish, so a service that cannot be told of it still gives success. Any
  // other item needs real support.
  if (setInfo == nullptr) return item == File_Set_LargeBlocks ? 0 : File_Err_NotSupported;
  return setInfo(file, item, value);
}

// Gives the service a chance to bring the Url up to date and ignores whether it did. The result
// still belongs to the file, so it must be copied if it is needed after File_close.
int File_getUrl(File *file, const Url **url) {
  (void)File_setInfo(file, File_Set_RefreshUrl, nullptr);
  *url = file->url;
  return 0;
}

int File_getFlags(File *file, uint32_t *mode) {
  *mode = file->mode;
  return 0;
}

// Makes a second, independent control block for the same file, which is closed separately. Only
// readable files can be duplicated. The fields copied here are the general ones; the service's
// duplicate operation sets up its own state.
int File_duplicateHandle(File *file, File **copy) {
  auto duplicate = FILE_OP(file, duplicateHandle);
  if (duplicate == nullptr) return File_Err_NotSupported;
  if ((file->mode & File_Mode_Read) == 0) return File_Err_WrongMode;
  *copy = nullptr;
  File *c;
  int err = fs_createFcb(file->url, &c);
  if (err != 0) return err;
  c->mode = file->mode;
  c->slot = file->slot;
  c->fileType = file->fileType;
  c->mimeType = file->mimeType;
  c->context = file->context;
  // A duplicate of a checked file is checked too, through its own handle.
  if (file->contentCheck != nullptr) {
    err = AntiVirus_createHandle(c->context, c->url, (file->mode & File_Mode_ContentCheck) != 0, &c->contentCheck);
    if (err != 0) {
      fs_destroyFcb(c);
      return err;
    }
  }
  err = duplicate(file, c);
  if (err != 0) {
    // fs_destroyFcb knows nothing of the check handle, so it has to be destroyed first here, just
    // as in File_close.
    if (c->contentCheck != nullptr) (void)AntiVirus_destroyHandle(c->context, c->contentCheck);
    fs_destroyFcb(c);
    return err;
  }
  *copy = c;
  return 0;
}

// Hands out the next name in a folder. The file must have been opened for listing, which
// modeAccepted keeps apart from reading and writing.
int File_enumerateDirectory(File *file, const uint16_t **name) {
  *name = nullptr;
  auto enumerate = FILE_OP(file, enumerateDirectory);
  if (enumerate == nullptr) return File_Err_NotSupported;
  if ((file->mode & File_Mode_List) == 0) return File_Err_WrongMode;
  return enumerate(file, name);
}

int File_getLastEnumInfo(File *file, uint32_t items, File_Info *record) {
  auto info = FILE_OP(file, getLastEnumInfo);
  if (info == nullptr) return File_Err_NotSupported;
  if ((file->mode & File_Mode_List) == 0) return File_Err_WrongMode;
  return info(file, items, record);
}

int File_getMeta(File *file, int op, void **value) {
  *value = nullptr;
  auto getMeta = FILE_OP(file, getMeta);
  return getMeta == nullptr ? File_Err_NotSupported : getMeta(file, op, value);
}

int File_getLastEnumMeta(File *file, int op, void **value) {
  *value = nullptr;
  auto getMeta = FILE_OP(file, getLastEnumMeta);
  return getMeta == nullptr ? File_Err_NotSupported : getMeta(file, op, value);
}

int File_getHeader(File *file, const char *name, const char **value) {
  *value = nullptr;
  auto getHeader = FILE_OP(file, getHeader);
  return getHeader == nullptr ? File_Err_NotSupported : getHeader(file, name, value);
}

int File_getAllHeaders(File *file, const char **text) {
  *text = nullptr;
  auto getAll = FILE_OP(file, getAllHeaders);
  return getAll == nullptr ? File_Err_NotSupported : getAll(file, text);
}

int File_overrideResponseHeader(File *file, const char *name, const char *value) {
  auto override = FILE_OP(file, overrideResponseHeader);
  return override == nullptr ? File_Err_NotSupported : override(file, name, value);
}

// For a service without non-blocking support, the callback runs at once, before this function
// returns, so userData must be ready by then. With events of 5 it is called for 1 and then for 4,
// and a return of 0 stops the round. A null callback then has nothing to undo and succeeds.
int File_NonBlock_setCallback(File *file, File_NonBlockCallback callback, void *userData, uint32_t events) {
  auto setCallback = FILE_OP(file, setCallback);
  if (setCallback != nullptr) return setCallback(file, callback, userData, events);
  if (callback == nullptr) return 0;
  // Without non-blocking support every event is already due.
  for (uint32_t bit = 1; bit <= 8; bit <<= 1) {
    if ((events & bit) != 0 && callback(userData, bit, nullptr) == 0) break;
  }
  return 0;
}

uint32_t File_NonBlock_status(File *file) {
  auto status = FILE_OP(file, status);
  // 15 has all four event bits set (1 + 2 + 4 + 8), which matches the way
  // File_NonBlock_setCallback reports everything as due.
  return status == nullptr ? 15 : status(file);
}

int File_NonBlock_available(File *file, uint32_t *bytes) {
  *bytes = 0;
  auto available = FILE_OP(file, available);
  if (available != nullptr) return available(file, bytes);
  void *value;
  int err = File_getInfo(file, File_Info_Length, &value);
  // The item arrives as a pointer to a 64-bit number. File_getInfo clears value before anything
  // else, so the null test is sound even when the service sets nothing.
  if (err == 0 && value != nullptr) *bytes = (uint32_t) * (const uint64_t *)value;
  return err;
}

// A file without a checker has nothing to set, and that counts as success.
int File_setContentCheck(File *file, int checkMode) {
  if (file == nullptr || file->contentCheck == nullptr) return 0;
  return AntiVirus_setContentCheck(file->context, file->contentCheck, checkMode);
}

// ---- Operations on URLs.

namespace {
// Returns the table entry for the Url's scheme, or null with the reason in err. The entry may
// belong to a slot that nobody has filled, so callers must still test the operation they want.
Fss *schemeService(struct Kelda_Context *context, const Url *url, int *err) {
  Fs *fs = Fs_get(context);
  uint32_t slot;
  *err = url == nullptr ? File_Err_BadUrl : Fs_getFssByScheme(url, &slot);
  if (*err != 0) return nullptr;
  if (fs == nullptr) {
    *err = File_Err_NotSupported;
    return nullptr;
  }
  return &fs->services[slot];
}
} // namespace

// The network's hooks, when the network services are registered.
static const Fs_NetworkHooks *networkOf(struct Kelda_Context *context) {
  // May be null, and single hooks may be null too; callers treat both as if the hook had declined
  // the Url.
  return context != nullptr ? Files_slot(context)->fsNetwork : nullptr;
}

int File_getInfoByUrl(struct Kelda_Context *context, const Url *url, uint32_t item, void **value) {
  *value = nullptr;
  const Fs_NetworkHooks *net = networkOf(context);
  // Starting with the declining code lets a missing hook and a hook that does not know the Url
  // take the same path to the scheme's service. Any other code, success included, is the final
  // answer.
  int err = File_Err_NotOnlineDocument;
  if (net != nullptr && net->onlineDocumentGetInfoByUrl != nullptr)
    err = net->onlineDocumentGetInfoByUrl(url, item, value, context);
  if (err != File_Err_NotOnlineDocument) return err;
  Fss *s = schemeService(context, url, &err);
  if (s == nullptr) return err;
  return s->getInfoByUrl == nullptr ? File_Err_NotSupported : s->getInfoByUrl(url, item, value, context);
}

int File_exists(struct Kelda_Context *context, const Url *url, int *exists) {
  *exists = 0;
  void *value;
  int err = File_getInfoByUrl(context, url, File_Info_Exists, &value);
  // This item carries the number in the pointer itself, so it is cast and not dereferenced, and
  // there is nothing to free.
  if (err == 0) *exists = (int)(uintptr_t)value;
  return err;
}

int File_delete(struct Kelda_Context *context, const Url *url) {
  int err;
  Fss *s = schemeService(context, url, &err);
  if (s == nullptr) return err;
  return s->deleteUrl == nullptr ? File_Err_NotSupported : s->deleteUrl(context, url);
}

int File_rename(struct Kelda_Context *context, const Url *from, const Url *to) {
  int err;
  // The source alone chooses the service, which receives both Urls and has to judge for itself
  // whether it can handle the target.
  Fss *s = schemeService(context, from, &err);
  if (s == nullptr) return err;
  return s->rename == nullptr ? File_Err_NotSupported : s->rename(context, from, to);
}

int File_copy(struct Kelda_Context *context, const Url *from, const Url *to) {
  const Fs_NetworkHooks *net = networkOf(context);
  // Two hooks are asked in turn, cloud storage before online documents, and each has its own code
  // for declining. Only when both decline does the source's scheme decide.
  int err = File_Err_NotCloudStorage;
  if (net != nullptr && net->cloudStorageCopy != nullptr) err = net->cloudStorageCopy(context, from, to);
  if (err != File_Err_NotCloudStorage) return err;
  err = File_Err_NotOnlineDocument;
  if (net != nullptr && net->onlineDocumentCopy != nullptr) err = net->onlineDocumentCopy(context, from, to);
  if (err != File_Err_NotOnlineDocument) return err;
  Fss *s = schemeService(context, from, &err);
  if (s == nullptr) return err;
  return s->copy == nullptr ? File_Err_NotSupported : s->copy(context, from, to);
}

int File_createPath(const Url *url, struct Kelda_Context *context) {
  Fs *fs = Fs_get(context);
  Url_ArchiveInfo *info = nullptr;
  Url_getArchiveInfo(url, &info);
  Fss *s;
  int err = 0;
  // For a Url inside an archive, the archive's service makes the folders. The slot is tested here
  // because it comes from the Url; without a usable one the scheme decides, as elsewhere.
  if (info != nullptr && fs != nullptr && info->slot >= 0 && info->slot < Fs_SlotCount) {
    s = &fs->services[info->slot];
  } else {
    s = schemeService(context, url, &err);
    if (s == nullptr) return err;
  }
  return s->createPath == nullptr ? File_Err_NotSupported : s->createPath(url, context);
}

// Registrars call this for each service, with a flag of 0 to give it up again. Giving up only
// lowers the count; the record stays, because its finalise has still to be run by the code that
// called the registrar.
int Fs_registerService(struct Kelda_Context *context, uint32_t slot, const Fss *record, int flag) {
  Fs *fs = Fs_get(context);
  if (fs == nullptr || slot >= Fs_SlotCount) return Error_MissingArgument;
  Fss *s = &fs->services[slot];
  if (flag == 0) {
    if (s->useCount > 0) s->useCount--;
    return 0;
  }
  // Only the first user's record is copied. If two sets register the same slot, the second one
  // just raises the count to 2 and its record is ignored. The count is saved around the copy, as
  // the record brings a count of its own.
  if (s->useCount == 0) {
    int uses = s->useCount;
    *s = *record;
    s->useCount = uses;
  }
  s->useCount++;
  return 0;
}

// ---- Registrar sets.

namespace {

// Runs the registrar and the first-time initialisations.
int initialiseTable(struct Kelda_Context *context, Fs *fs, Fs_Registrar registrar) {
  int err = registrar(context, 1);
  if (err != 0) return err;
  for (int slot = 0; slot < Fs_SlotCount; slot++) {
    Fss *s = &fs->services[slot];
    // A count of 1 with initialise still set marks a service that is new with this set. The
    // pointer is cleared after success, so a service shared by several sets is initialised once.
    if (s->useCount != 1 || s->initialise == nullptr) continue;
    err = s->initialise(context);
    if (err == 0) {
      s->initialise = nullptr;
      continue;
    }
    // The registrar must give up its services first, since only that brings the counts down to 0.
    // The services before the failed one are then finalised in reverse order, while those that an
    // earlier set still uses keep running.
    Error_signalOomIfOom(registrar(context, 0));
    for (int back = slot - 1; back >= 0; back--) {
      Fss *b = &fs->services[back];
      if (b->useCount == 0 && b->finalise != nullptr) {
        b->finalise(context);
        b->finalise = nullptr;
      }
    }
    return err;
  }
  return 0;
}

} // namespace

int Fs_initialise(struct Kelda_Context *context, Fs_Registrar registrar) {
  return Fs_initialiseMultiple(context, registrar, FS_DEFAULT_MAGIC);
}

// The first call builds the table, and later calls add registrar sets to it. The magic identifies
// a set for Fs_finaliseMultiple.
int Fs_initialiseMultiple(struct Kelda_Context *context, Fs_Registrar registrar, uint32_t magic) {
  if (context == nullptr || registrar == nullptr) return Error_MissingArgument;
  Fs *fs = Files_slot(context)->fileSystem;
  if (fs == nullptr) {
    fs = (Fs *)Pal_Mem_calloc(1, sizeof(Fs));
    if (fs == nullptr) return Error_OutOfMemory;
    fs->setMagics[0] = magic;
    fs->setCount = 1;
    fs->localStatus = 200;
    // The table has to be published before the registrar runs, because Fs_registerService finds it
    // through Fs_get and would otherwise refuse every service.
    Files_slot(context)->fileSystem = fs;
    int err = initialiseTable(context, fs, registrar);
    if (err == 0) err = RomFss_initialise(context);
    if (err == 0) err = Pal_Thread_mutexInit(context, &fs->mutex);
    // The mutex comes last in the chain, so it never needs destroying on this path. Any finalise
    // that initialiseTable has already run was set to null there and is not run a second time.
    if (err != 0) {
      for (int slot = 0; slot < Fs_SlotCount; slot++) {
        if (fs->services[slot].finalise != nullptr) fs->services[slot].finalise(context);
      }
      RomFss_finalise(context);
      Pal_Mem_free(fs);
      Files_slot(context)->fileSystem = nullptr;
      return err;
    }
    return 0;
  }
  // A magic of one's own may be in use only once, while the default one may be installed
  // repeatedly. Either way there is room for four sets.
  if (magic != FS_DEFAULT_MAGIC) {
    for (int i = 0; i < fs->setCount; i++) {
      if (fs->setMagics[i] == magic) return File_Err_NotSupported;
    }
  }
  if (fs->setCount >= 4) return File_Err_NotSupported;
  int err = initialiseTable(context, fs, registrar);
  if (err != 0) return err;
  // The set is recorded only after it has succeeded, so a failed one needs no matching finalise.
  fs->setMagics[fs->setCount++] = magic;
  return 0;
}

void Fs_finalise(struct Kelda_Context *context, Fs_Registrar registrar) {
  Fs_finaliseMultiple(context, registrar, FS_DEFAULT_MAGIC);
}

void Fs_finaliseMultiple(struct Kelda_Context *context, Fs_Registrar registrar, uint32_t magic) {
  Fs *fs = Fs_get(context);
  // Sets come off in the reverse of the order in which they were installed. With A and then B
  // installed, finalising A does nothing until B is gone, so callers must keep their calls paired.
  if (fs == nullptr || fs->setCount == 0 || fs->setMagics[fs->setCount - 1] != magic) return;
  int err = registrar(context, 0);
  // If the registrar fails, the set stays recorded and nothing is finalised.
  if (err != 0) {
    Error_signalOomIfOom(err);
    return;
  }
  for (int slot = 0; slot < Fs_SlotCount; slot++) {
    Fss *s = &fs->services[slot];
    // Only services that no remaining set uses are finalised. Clearing finalise prevents a second
    // run, and clearing the name makes Fs_canHandleUrl answer 0 for the slot.
    if (s->useCount == 0 && s->finalise != nullptr) {
      s->finalise(context);
      s->finalise = nullptr;
      s->name = nullptr;
    }
  }
  fs->setMagics[--fs->setCount] = 0;
  // With the last set gone the whole table goes too, and the slot in the context is cleared so
  // that Fs_get returns null and a later Fs_initialise starts afresh.
  if (fs->setCount == 0) {
    Pal_Thread_doMutexDestroy(&fs->mutex);
    File_Types_finalise(fs);
    RomFss_finalise(context);
    Pal_Mem_free(fs);
    Files_slot(context)->fileSystem = nullptr;
  }
}
