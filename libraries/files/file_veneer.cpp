// The local file veneer; see file_veneer.h.
#include "libraries/files/file_service.h"
#include "libraries/files/file_veneer.h"
#include "libraries/files/file_volumes.h"

#include <string.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/files/file_rom.h"
#include "libraries/files/url_text.h"
#include "libraries/platform/alien_file.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"

namespace {

// A handle fresh from calloc has kind 0, which is none of these, so freeHandle does not take a
// half-opened handle for a host file.
enum { KindHost = 1, KindRom = 2, KindMemory = 3 };

} // namespace

// Memory lent by a caller and opened by number through a "/RAM:" path. The veneer frees the table
// of these entries but not the data they point to.
struct FileVeneer_Block {
  uint32_t id;
  unsigned char *data;
  uint32_t length;
  // Zero marks a read-only block: openMemory refuses to open it for writing or appending.
  uint32_t capacity;
  // An optional word of the lender's; may be null. Writes and truncations through a handle report
  // the length there.
  uint32_t *lengthWord;
  // Counts open handles and claims. FileVeneer_withdrawBlock refuses while it is not zero, because
  // those users hold the data pointer itself.
  int openCount;
};

struct FileVeneer_State {
  char *prefix; // the engine's directory, without a trailing "/"
  size_t prefixLength;
  FileVeneer_Block *blocks;
  size_t blockCount;
  uint32_t nextBlockId;
  struct FileSysVeneer_Volumes *volumes; // file_volumes.cpp
};

// One structure serves host files, ROM files, memory blocks and listings, with kind and listing
// telling which fields apply. The block, length and position fields carry both ROM and memory
// files, which is why readBlock can serve the two alike.
struct FileVeneer_Handle {
  int descriptor; // -1 none; 1 for memory blocks
  Kelda_Context *context;
  int listing;
  // Set when AlienFile_findFirst has already fetched an entry; the first enumeration step must use
  // firstName before asking for the next one.
  int firstPending;
  void *find;
  char *firstName; // the host's first entry, owned by the enumeration
  char *pattern;
  // The position the caller sees. A seek changes this alone and leaves the host descriptor where
  // it was.
  uint64_t position;
  uint64_t hostPosition; // where the host descriptor stands: reads at another
                         // position leave it, a write first moves it
  uint16_t *lastName;
  int kind;
  unsigned char *block;
  uint32_t length;
  uint32_t capacity;
  uint32_t *lengthWord;
  // The size up to which the veneer's own block may grow; set just for blocks it allocates itself.
  uint32_t maximum;
  // Tells freeHandle whether to free block. It stays 0 for ROM data and registered blocks, which
  // belong to others.
  int ownsBlock;
  uint32_t blockId; // registered block, 0 for the veneer's own
  RomFile *romFile;  // ROM files: the file, or a listing's first child
  RomFile *romLast;  // ROM listings: the child listed last
  int shutdownId;    // host descriptors: the core shut-down entry closing it
  // FileVeneer_info returns a pointer to this record, so its result lasts until the next such call
  // on the handle or its close.
  File_Info info;
};

namespace {

Alien_Context *hostOf(Kelda_Context *context) {
  return context != nullptr && context->core != nullptr ? context->core->alienContext : nullptr;
}

// Copies up to wanted bytes of an in-memory file (a memory block or a ROM
// file) from the position, which moves on; the count copied.
size_t readBlock(FileVeneer_Handle *h, void *destination, size_t wanted) {
  // A seek may leave the position beyond the end. Without this test, length 10 and position 12
  // would make the subtraction below wrap to a huge count.
  if (h->position >= h->length) return 0;
  size_t rest = (size_t)(h->length - h->position);
  size_t n = wanted < rest ? wanted : rest;
  memcpy(destination, h->block + h->position, n);
  h->position += n;
  return n;
}

FileVeneer_State *stateOf(Kelda_Context *context) {
  Fs *fs = Fs_get(context);
  return fs != nullptr ? fs->veneerState : nullptr;
}

// The result points into an array that registering can move and withdrawing can reorder, so it
// must not be kept. Handles store the id and look the block up again.
FileVeneer_Block *findBlock(FileVeneer_State *state, uint32_t id) {
  if (state == nullptr || id == 0) return nullptr;
  for (size_t i = 0; i < state->blockCount; i++) {
    if (state->blocks[i].id == id) return &state->blocks[i];
  }
  return nullptr;
}

// The path as normalised UTF-8; null on out of memory. A backslash is an
// ordinary byte of a name on this host: it is kept.
char *hostPath(const uint16_t *path) {
  return File_fixPathUtf8("FileVeneer", path, File_Fix_All & ~File_Fix_Backslashes);
}

// Whether a normalised path has a ".." segment.
bool hasParentSegment(const char *path) {
  // Stepping over both dots cannot miss a segment, as neither of them is a "/". "/a/../b" is
  // caught, while "a..b" and "..." are ordinary names.
  for (const char *p = path; (p = Pal_strstr(p, "..")) != nullptr; p += 2) {
    bool startsSegment = p == path || p[-1] == '/';
    bool endsSegment = p[2] == 0 || p[2] == '/';
    if (startsSegment && endsSegment) return true;
  }
  return false;
}

// The part of a path after the engine's directory, or the whole path.
const char *localPart(FileVeneer_State *state, const char *path) {
  if (state == nullptr || state->prefixLength == 0) return path;
  size_t n = state->prefixLength;
  // The prefix must end at a segment border: "/data/app" does not claim "/data/application/x", but
  // turns "/data/app/RAM:5" into "/RAM:5".
  if (Pal_strncmp(path, state->prefix, n) == 0 && (path[n] == '/' || path[n] == 0)) return path + n;
  return path;
}

bool isMemoryPath(FileVeneer_State *state, const char *path) {
  return Pal_strncmp(localPart(state, path), "/RAM:", 5) == 0;
}

// The low four bits of the mode pick a table entry; bits 10 to 14 move down by two, so 0x400
// becomes 0x100. Exclusive and shared access are translated one by one.
uint32_t hostFlags(uint32_t mode) {
  static const uint32_t kLow[16] = {0, 0x2, 0x9, 0x1, 0xD, 0x5, 0, 0, 0x2, 0, 0, 0, 0, 0, 0, 0};
  return kLow[mode & 0xF] | ((mode & 0x7C00) >> 2) | ((mode & File_Mode_Exclusive) != 0 ? AlienFile_Exclusive : 0) |
         ((mode & File_Mode_Shared) != 0 ? AlienFile_Shared : 0);
}

void convertInfo(const AlienFileInfo *in, File_Info *out) {
  out->sizeLow = in->size.low;
  out->sizeHigh = in->size.high;
  out->creationTime = in->creationDate;
  out->modificationTime = in->modificationDate;
  out->accessTime = in->accessDate;
  // Starts from zero, and the host's bits are carried over singly; a host attribute not tested
  // below is dropped.
  out->attributes = 0;
  if (in->attrib & AlienFileAttrib_Hidden) out->attributes |= File_Attr_Hidden;
  if (in->attrib & AlienFileAttrib_Dir) out->attributes |= File_Attr_Directory;
  if (in->attrib & AlienFileAttrib_ReadOnly) out->attributes |= File_Attr_ReadOnly;
  if (in->attrib & AlienFileAttrib_System) out->attributes |= File_Attr_System;
}

// Parses "/RAM:" id, length, capacity and a further field, in hexadecimal with "/" between.
// "/RAM:5" opens registered block 5, while "/RAM:0/400/1000" makes a new block of 1024 bytes that
// may grow to 4096.
int openMemory(FileVeneer_State *state, FileVeneer_Handle *h, const char *local, uint32_t mode) {
  const char *p = local + 5;
  uint32_t id, length = 0, capacity = 0, extra = 0;
  bool hasId, hasLength = false, hasCapacity = false, hasExtra = false;
  if (!FileVeneer_readHexField(&p, &id, &hasId) || !hasId) return File_Err_Open;
  // A registered block needs File_Mode_Private; id 0, which asks for a new block, does without it.
  if (id != 0 && (mode & File_Mode_Private) == 0) return File_Err_Open;
  if ((mode & (File_Mode_Read | File_Mode_Write)) == 0) return File_Err_Open;
  if (!FileVeneer_readHexField(&p, &length, &hasLength)) return File_Err_Open;
  // Fields are positional, so a later one is looked for just when the one before it was present.
  if (hasLength && !FileVeneer_readHexField(&p, &capacity, &hasCapacity)) return File_Err_Open;
  if (hasCapacity && !FileVeneer_readHexField(&p, &extra, &hasExtra)) return File_Err_Open;
  // The kind goes in with descriptor 1. On a later failure freeHandle sees a memory handle and
  // does not close host descriptor 1.
  h->kind = KindMemory;
  h->descriptor = 1;
  if (id != 0) {
    FileVeneer_Block *b = findBlock(state, id);
    if (b == nullptr) return File_Err_Open;
    if ((mode & (File_Mode_Write | File_Mode_Append)) != 0 && b->capacity == 0) return File_Err_Open;
    h->block = b->data;
    h->length = b->length;
    h->capacity = b->capacity;
    h->lengthWord = b->lengthWord;
    h->blockId = id;
    // Raised together with setting blockId, which is what makes freeHandle lower it again; the
    // failures above leave both untouched.
    b->openCount++;
    return 0;
  }
  // A new block: the length is its first capacity, the capacity its limit.
  if (hasExtra || (hasCapacity && capacity != 0 && capacity < length)) return File_Err_Open;
  // An absent or zero capacity means no limit but that of the 32-bit length.
  h->maximum = hasCapacity && capacity != 0 ? capacity : 0xFFFFFFFFu;
  h->capacity = length;
  h->length = 0;
  h->ownsBlock = 1;
  // With length 0 the block stays null until the first write grows it.
  if (length != 0) {
    h->block = (unsigned char *)Pal_Mem_malloc(length);
    if (h->block == nullptr) return Error_OutOfMemory;
  }
  return 0;
}

Shutdown_List *shutdownListOf(Kelda_Context *context) {
  return context != nullptr && context->core != nullptr ? context->core->shutdownList : nullptr;
}

// At engine shut-down: closes a descriptor its file left open.
void closeAtShutdown(Quarel_Context *, void *data) {
  FileVeneer_Handle *h = (FileVeneer_Handle *)data;
  // The handle itself is not freed, since its owner may still close it. The two assignments that
  // follow keep freeHandle from closing the descriptor or deregistering a second time.
  if (h->kind == KindHost && h->descriptor >= 0) AlienFile_close(hostOf(h->context), h->descriptor);
  h->descriptor = -1;
  h->shutdownId = 0;
}

// Opens a ROM file (or lists a ROM folder) for a local path under
// "/kelda_dir/"; 780 when there is none. Never written.
int openRom(Kelda_Context *context, FileVeneer_Handle **h, const char *local, uint32_t mode) {
  if ((mode & (File_Mode_Write | File_Mode_Append)) != 0) return File_Err_Open;
  int handled = 0;
  int err = Romfss_open(context, h, local, mode, &handled);
  return err == 0 && !handled ? File_Err_Open : err;
}

// Also the clean-up for a failed open, so each resource is tested before it is released.
void freeHandle(FileVeneer_Handle *h) {
  Alien_Context *ac = hostOf(h->context);
  // Deregistered before the handle is freed; otherwise the shut-down list would keep a pointer to
  // freed memory.
  if (h->shutdownId != 0) Shutdown_deregister(shutdownListOf(h->context), &h->shutdownId);
  if (h->kind == KindHost && h->descriptor >= 0) AlienFile_close(ac, h->descriptor);
  if (h->find != nullptr) AlienFile_findAllDone(ac, h->find);
  if (h->ownsBlock) Pal_Mem_free(h->block);
  if (h->blockId != 0) {
    // Found again by id, as the array may have moved since the open.
    FileVeneer_Block *b = findBlock(stateOf(h->context), h->blockId);
    if (b != nullptr) {
      b->openCount--;
      // Writes change the handle's copy of the length, so closing brings it back for the next
      // open.
      b->length = h->length;
    }
  }
  Pal_Mem_free(h->pattern);
  Pal_Mem_free(h->lastName);
  Pal_Mem_free(h);
}

// A normalised host path that is not a memory path, or an error.
int pathForHost(Kelda_Context *context, const uint16_t *path, char **out, int memoryError) {
  *out = hostPath(path);
  if (*out == nullptr) return Error_OutOfMemory;
  int err = 0;
  if (hasParentSegment(*out)) err = File_Err_Open;
  else if (isMemoryPath(stateOf(context), *out)) err = memoryError;
  // After an error the copy is already freed and *out is null; callers free the path just after a
  // result of 0.
  if (err != 0) {
    Pal_Mem_free(*out);
    *out = nullptr;
  }
  return err;
}

// Moves up to wanted bytes between buffer and a host descriptor in pieces
// the host takes (below 2 GiB each), stopping at the end of the file when
// reading. The bytes moved, or -1 when the host failed a read; a failed
// write stops short instead.
long long hostTransfer(Alien_Context *ac, int fd, unsigned char *buffer, size_t wanted, bool write) {
  size_t done = 0;
  while (done < wanted) {
    size_t chunk = wanted - done;
    // The host takes an int count. A 3 GiB request goes out as 0x7FFFFFFF bytes and then
    // 0x40000001, if the host takes both pieces whole.
    if (chunk > 0x7FFFFFFF) chunk = 0x7FFFFFFF;
    int moved = write ? AlienFile_write(ac, fd, buffer + done, (int)chunk)
                      : AlienFile_read(ac, fd, buffer + done, (int)chunk);
    // A failed read gives up the pieces read before it. A failed write falls through to the break,
    // so the caller can still advance by what was written.
    if (moved < 0 && !write) return -1;
    if (moved <= 0) break;
    done += (size_t)moved;
  }
  return (long long)done;
}

// Reads up to wanted bytes from a host descriptor at position, in pieces as
// hostTransfer does, without moving the descriptor: one call where a seek
// and a read would take two. The bytes read, or -1 when the host failed.
long long hostReadAt(Alien_Context *ac, int fd, unsigned char *buffer, size_t wanted, uint64_t position) {
  size_t done = 0;
  while (done < wanted) {
    size_t chunk = wanted - done;
    if (chunk > 0x7FFFFFFF) chunk = 0x7FFFFFFF;
    uint64_t at = position + done;
    // Split into 32-bit halves: position 0x100000010 gives low 0x10 and high 1.
    QuarelFileSize where = {(uint32_t)at, (uint32_t)(at >> 32)};
    int moved = AlienFile_readAt(ac, fd, buffer + done, (int)chunk, where);
    if (moved < 0) return -1;
    if (moved == 0) break;
    done += (size_t)moved;
  }
  return (long long)done;
}

// Moves the host descriptor to the handle's position; false when the host
// refused. Beyond the reach of an absolute seek (2 GiB) it steps from where
// the descriptor stands.
bool placeHost(FileVeneer_Handle *h) {
  Alien_Context *ac = hostOf(h->context);
  // Loops because one relative step covers at most 0x7FFFFFFF bytes: going from 0 to 5 GiB takes
  // three. No host call is made when the descriptor already stands right.
  while (h->hostPosition != h->position) {
    QuarelFileOffset at = {0, 0};
    long moved;
    if (h->position <= 0x7FFFFFFF) {
      at.low = (uint32_t)h->position;
      moved = AlienFile_seek(ac, h->descriptor, &at, QuarelFileSeekSet);
    } else {
      // The unsigned difference read as signed gives a negative step when the target lies before
      // the descriptor.
      int64_t step = (int64_t)(h->position - h->hostPosition);
      if (step > 0x7FFFFFFF) step = 0x7FFFFFFF;
      if (step < -0x7FFFFFFF) step = -0x7FFFFFFF;
      at.low = (uint32_t)(int32_t)step;
      moved = AlienFile_seek(ac, h->descriptor, &at, QuarelFileSeekCur);
    }
    if (moved < 0) return false;
    // Takes the host's own answer, so the next round measures from where the descriptor really
    // stands.
    h->hostPosition = (uint64_t)moved;
  }
  return true;
}

} // namespace

// Reads one hexadecimal field of a memory path. Fields are at most eight
// digits; *present is 0 when the field is absent ("." or the end follows).
bool FileVeneer_readHexField(const char **cursor, uint32_t *value, bool *present) {
  const char *p = *cursor;
  *value = 0;
  *present = false;
  // An absent field is a success with the cursor left in place. A "." is accepted just here, at
  // the start of a field; after a digit it is an error.
  if (*p == 0 || *p == '.') return true;
  int digits = 0;
  for (; *p != 0 && *p != '/'; p++) {
    int v;
    if (*p >= '0' && *p <= '9') v = *p - '0';
    else if (*p >= 'a' && *p <= 'f') v = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') v = *p - 'A' + 10;
    else return false;
    // Counted before the value is extended, so a ninth digit is refused before it could push bits
    // out of the 32-bit value.
    if (++digits > 8) return false;
    *value = *value * 16 + (uint32_t)v;
  }
  // Reached with no digit when the field starts with "/", so an empty field in the middle of a
  // path is an error, not an absent one. On errors the cursor is not moved.
  if (digits == 0) return false;
  if (*p == '/') p++;
  *present = true;
  *cursor = p;
  return true;
}

// ---- Registered blocks.

int FileVeneer_registerBlock(struct Kelda_Context *context, void *block, uint32_t length, uint32_t capacity,
                             uint32_t *lengthWord, uint32_t *id) {
  *id = 0;
  FileVeneer_State *state = stateOf(context);
  // A capacity of 0 passes with any length, as it marks a read-only block; otherwise the capacity
  // must cover the length.
  if (state == nullptr || block == nullptr || (capacity < length && capacity != 0)) return Error_MissingArgument;
  FileVeneer_Block *grown =
      (FileVeneer_Block *)Pal_Mem_realloc(state->blocks, (state->blockCount + 1) * sizeof(FileVeneer_Block));
  if (grown == nullptr) return Error_OutOfMemory;
  // Stored at once, because the old array may be gone after the reallocation. The count rises
  // later, so a failure above leaves the table as it was.
  state->blocks = grown;
  if (state->nextBlockId == 0) state->nextBlockId = 1; // ids are never 0
  FileVeneer_Block *b = &state->blocks[state->blockCount++];
  b->id = state->nextBlockId++;
  b->data = (unsigned char *)block;
  b->length = length;
  b->capacity = capacity;
  b->lengthWord = lengthWord;
  b->openCount = 0;
  *id = b->id;
  return 0;
}

int FileVeneer_withdrawBlock(struct Kelda_Context *context, uint32_t id) {
  FileVeneer_State *state = stateOf(context);
  FileVeneer_Block *b = findBlock(state, id);
  if (b == nullptr) return Error_NotFound;
  // Open users hold the data pointer, so the block has to stay. Otherwise the last entry fills the
  // gap: withdrawing the first of three puts the third in its place, which is harmless as lookups
  // go by id.
  if (b->openCount != 0) return File_Err_NotSupported;
  *b = state->blocks[--state->blockCount];
  return 0;
}

// Gives direct access to the block's data, not a copy. The claim counts as an open, so the block
// cannot be withdrawn until FileVeneer_releaseBlock is called for it.
int FileVeneer_claimBlock(struct Kelda_Context *context, uint32_t id, const unsigned char **data, uint32_t *length) {
  *data = nullptr;
  *length = 0;
  FileVeneer_Block *b = findBlock(stateOf(context), id);
  if (b == nullptr) return File_Err_Open;
  b->openCount++;
  *data = b->data;
  *length = b->length;
  return 0;
}

void FileVeneer_releaseBlock(struct Kelda_Context *context, uint32_t id) {
  FileVeneer_Block *b = findBlock(stateOf(context), id);
  // Stops a surplus release from taking the count below zero, which FileVeneer_withdrawBlock would
  // read as still in use.
  if (b != nullptr && b->openCount > 0) b->openCount--;
}

// ---- Opening and closing.

int FileVeneer_open(struct Kelda_Context *context, FileVeneer_Handle **handle, const uint16_t *path, uint32_t mode) {
  *handle = nullptr;
  if (Pal_Thread_testShutdown(context) != 0) return Error_Shutdown;
  Alien_Context *ac = hostOf(context);
  FileVeneer_State *state = stateOf(context);
  char *utf8 = hostPath(path);
  if (utf8 == nullptr) return Error_OutOfMemory;
  int err = 0;
  const char *local = localPart(state, utf8);
  FileVeneer_Handle *h = nullptr;
  // Tested before the path is sorted into ROM, memory or host, so the rule holds for the three
  // alike.
  if (hasParentSegment(utf8)) {
    err = File_Err_Open; // no ".." reaches the host
    goto done;
  }
  if (Pal_strncmp(local, "/kelda_dir/", 11) == 0) {
    err = openRom(context, &h, local, mode);
    goto done;
  }
  h = (FileVeneer_Handle *)Pal_Mem_calloc(1, sizeof(FileVeneer_Handle));
  if (h == nullptr) {
    err = 1;
    goto done;
  }
  // Zero, as calloc leaves it, is a valid host descriptor. A listing is of kind KindHost without a
  // descriptor, and freeHandle would close descriptor 0 for it.
  h->descriptor = -1;
  h->context = context;

  if (mode & File_Mode_List) {
    // The handle takes over the path; clearing utf8 keeps the shared exit from freeing it. The
    // enumeration needs this pattern for later entries.
    h->pattern = utf8;
    utf8 = nullptr;
    h->listing = 1;
    h->kind = KindHost;
    switch (AlienFile_findFirst(ac, h->pattern, &h->find, &h->firstName)) {
    case QuarelFile_findOK:
      h->firstPending = 1;
      break;
    case QuarelFile_findNotADirectory:
      err = File_Err_NotADirectory;
      break;
    case QuarelFile_findImpossible:
      err = 1;
      break;
    // Other results end the search but not the open: the caller gets a handle whose listing yields
    // no names.
    default:
      AlienFile_findAllDone(ac, h->find);
      h->find = nullptr;
      break;
    }
  } else if (Pal_strncmp(local, "/RAM:", 5) == 0) {
    err = openMemory(state, h, local, mode);
  } else {
    uint32_t flags = hostFlags(mode);
    int fd = AlienFile_open(ac, utf8, (int)(flags | 0x10));
    if (fd < 0) {
      err = File_Err_Open;
    } else {
      // Descriptor and kind are set before the steps that can still fail, so the error exit closes
      // the file through freeHandle.
      h->descriptor = fd;
      h->kind = KindHost;
      Shutdown_List *list = shutdownListOf(context);
      // Lets the engine close the file at shut-down if its owner has not. A context without a list
      // simply goes unregistered.
      if (list != nullptr && Shutdown_register(list, closeAtShutdown, h, &h->shutdownId) != 0) err = Error_OutOfMemory;
      // Appending starts at the end the host reports. Both positions take that value, so the first
      // write needs no further seek.
      if (mode & File_Mode_Append) {
        QuarelFileOffset end = {0, 0};
        long at = AlienFile_seek(ac, fd, &end, QuarelFileSeekEnd);
        if (at < 0) err = File_Err_Open;
        else h->position = h->hostPosition = (uint64_t)at;
      }
    }
  }

done:
  Pal_Mem_free(utf8);
  if (err != 0) {
    if (h != nullptr) freeHandle(h);
    return err;
  }
  *handle = h;
  return 0;
}

// ---- ROM files.

int RomFss_fileIsRomfile(const FileVeneer_Handle *h) {
  // Romfss_open stores the negated index, so ROM descriptors are negative: with a count of 40 they
  // may go down to -40. Host and memory descriptors, at 0 or above, are ruled out first.
  if (h == nullptr || h->kind != KindRom || h->romFile == nullptr || h->descriptor >= 0) return 0;
  return (int64_t)h->descriptor >= -(int64_t)RomFss_getCount(h->context) ? 1 : 0;
}

int Romfss_open(Kelda_Context *context, FileVeneer_Handle **handle, const char *name, uint32_t mode, int *handled) {
  if (handled != nullptr) *handled = 0;
  if (context == nullptr || handle == nullptr || name == nullptr || handled == nullptr) return Error_MissingArgument;
  *handle = nullptr;
  char *pattern = nullptr;
  uint32_t index = 0;
  RomFile *node;
  bool listing = (mode & 0xF) == File_Mode_List;
  if (listing) {
    size_t n = Pal_strlen(name);
    // Two bytes more than the name: one for a "/" that may have to be added and one for the
    // terminator.
    pattern = (char *)Pal_Mem_malloc(n + 2);
    if (pattern == nullptr) return Error_OutOfMemory;
    memcpy(pattern, name, n + 1);
    if (n == 0 || name[n - 1] != '/') {
      pattern[n] = '/';
      pattern[n + 1] = 0;
    }
    node = Romfss_find(context, pattern, 1, nullptr, &index);
  } else {
    node = Romfss_find(context, name, 0, nullptr, &index);
  }
  // Not finding the name is no error here: the result is 0 with *handled still 0, and the caller
  // decides. openRom turns it into File_Err_Open.
  if (node == nullptr) {
    Pal_Mem_free(pattern);
    return 0;
  }
  *handled = 1;
  FileVeneer_Handle *h = (FileVeneer_Handle *)Pal_Mem_calloc(1, sizeof(FileVeneer_Handle));
  if (h == nullptr) {
    Pal_Mem_free(pattern);
    return Error_OutOfMemory;
  }
  h->context = context;
  h->kind = KindRom;
  h->descriptor = -(int)index;
  h->romFile = node;
  if (listing) {
    h->pattern = pattern;
    h->listing = 1;
  } else {
    // Points straight into the ROM data. The cast drops const, but FileVeneer_write refuses ROM
    // handles and ownsBlock stays 0, so the data is neither changed nor freed.
    h->block = (unsigned char *)node->data;
    h->length = node->size;
  }
  *handle = h;
  return 0;
}

// Reports whether the handle is a ROM one and frees nothing; freeing is left to FileVeneer_close.
int Romfss_close(FileVeneer_Handle *h, int *handled) {
  if (handled == nullptr) return Error_MissingArgument;
  *handled = RomFss_fileIsRomfile(h);
  return 0;
}

int Romfss_read(FileVeneer_Handle *h, void *destination, size_t *length, int *handled) {
  if (handled != nullptr) *handled = 0;
  if (h == nullptr || destination == nullptr || length == nullptr || handled == nullptr) return Error_MissingArgument;
  // Returning 0 with *handled at 0 means another kind of file, not a read of zero bytes; in that
  // case *length is left untouched.
  if (!RomFss_fileIsRomfile(h)) return 0;
  *handled = 1;
  *length = readBlock(h, destination, *length);
  return 0;
}

int Romfss_seek(FileVeneer_Handle *h, uint64_t position, int *handled) {
  if (handled != nullptr) *handled = 0;
  if (h == nullptr || handled == nullptr) return Error_MissingArgument;
  if (!RomFss_fileIsRomfile(h)) return 0;
  *handled = 1;
  // Stops at the end, unlike a seek in a memory block: in a ROM file of 100 bytes, position 250
  // becomes 100.
  h->position = position < h->length ? position : h->length;
  return 0;
}

int Romfss_tell(FileVeneer_Handle *h, uint64_t *position, int *handled) {
  if (handled != nullptr) *handled = 0;
  if (h == nullptr || position == nullptr || handled == nullptr) return Error_MissingArgument;
  if (!RomFss_fileIsRomfile(h)) return 0;
  *handled = 1;
  *position = h->position;
  return 0;
}

int Romfss_size(FileVeneer_Handle *h, uint64_t *size, int *handled) {
  if (handled != nullptr) *handled = 0;
  if (h == nullptr || size == nullptr || handled == nullptr) return Error_MissingArgument;
  if (!RomFss_fileIsRomfile(h)) return 0;
  *handled = 1;
  *size = h->length;
  return 0;
}

int Romfss_enumerateDirectory(FileVeneer_Handle *h, const uint16_t **name, int *handled) {
  if (handled != nullptr) *handled = 0;
  if (name != nullptr) *name = nullptr;
  if (h == nullptr || name == nullptr || handled == nullptr) return Error_MissingArgument;
  if (!RomFss_fileIsRomfile(h) || !h->listing || h->pattern == nullptr) return 0;
  // The previous name dies here, so a caller has to copy a name it wants to keep past the next
  // step.
  Pal_Mem_free(h->lastName);
  h->lastName = nullptr;
  uint32_t index;
  RomFile *node = Romfss_find(h->context, h->pattern, 1, h->romLast, &index);
  // At the end the pattern goes and listing is cleared, so further calls return 0 without
  // searching again.
  if (node == nullptr) {
    h->listing = 0;
    Pal_Mem_free(h->pattern);
    h->pattern = nullptr;
    return 0;
  }
  *handled = 1;
  h->romLast = node;
  // The pattern ends in "/", so cutting its length leaves the child's own name: "a/b/c.txt" under
  // "a/b/" gives "c.txt".
  const char *leaf = node->name + Pal_strlen(h->pattern);
  while (*leaf == '/') leaf++;
  // An entry named just like the folder has no leaf. As romLast has already moved on, the next
  // call continues behind it.
  if (*leaf == 0) return File_Err_BadName;
  h->lastName = ustrdupchar(leaf);
  if (h->lastName == nullptr) return Error_OutOfMemory;
  *name = h->lastName;
  return 0;
}

int FileVeneer_close(FileVeneer_Handle *handle) {
  if (handle == nullptr) return 0;
  freeHandle(handle);
  return 0;
}

// ---- Reading and writing.

int FileVeneer_read(FileVeneer_Handle *h, void *destination, size_t *length) {
  int handled = 0;
  if (h->kind == KindRom) return Romfss_read(h, destination, length, &handled);
  // Kept before *length is cleared, so a failure below reports zero bytes read.
  size_t wanted = *length;
  *length = 0;
  if (h->kind == KindMemory) {
    *length = readBlock(h, destination, wanted);
    return 0;
  }
  if (h->kind != KindHost || h->descriptor < 0) return File_Err_Read;
  if (Pal_Thread_testShutdown(h->context) != 0) return Error_Shutdown;
  // Where a seek left the descriptor behind, the read names its position.
  bool placed = h->position == h->hostPosition;
  long long done = placed ? hostTransfer(hostOf(h->context), h->descriptor, (unsigned char *)destination, wanted, false)
                          : hostReadAt(hostOf(h->context), h->descriptor, (unsigned char *)destination, wanted,
                                       h->position);
  if (done < 0) return File_Err_Read;
  h->position += (uint64_t)done;
  // A positioned read leaves the descriptor alone. After reading 100 bytes, seeking to 500 and
  // reading 50, position is 550 and hostPosition still 100; the next write has to seek.
  if (placed) h->hostPosition = h->position;
  *length = (size_t)done;
  return 0;
}

int FileVeneer_write(FileVeneer_Handle *h, const void *data, size_t length) {
  if (h->kind == KindMemory) {
    uint64_t end = h->position + length;
    // Lengths and capacities of memory blocks are 32-bit, so a write ending beyond them is refused
    // before anything changes.
    if (end > 0xFFFFFFFFu) return File_Err_Write;
    if (end > h->capacity) {
      // A registered block cannot grow, as its memory belongs to whoever lent it; the veneer's own
      // may grow up to its maximum.
      if (!h->ownsBlock || end > h->maximum) return File_Err_Write;
      // Adds room to spare, so a run of small writes does not reallocate each time: 0x100 bytes
      // into an empty block without a limit make a capacity of 0x4500.
      uint64_t grown = end + 0x4400;
      // Cuts the spare room to the limit. From 0xFFFFBC00 on, adding 0x4400 would reach
      // 0x100000000, more than the 32-bit capacity holds.
      if (grown > h->maximum || end >= 0xFFFFBC00u) grown = h->maximum;
      unsigned char *block = (unsigned char *)Pal_Mem_realloc(h->block, (size_t)grown);
      if (block == nullptr) return Error_OutOfMemory;
      h->block = block;
      h->capacity = (uint32_t)grown;
    }
    // Bytes between the old end and a write past it read as zeros.
    if (h->position > h->length) memset(h->block + h->length, 0, (size_t)(h->position - h->length));
    if (length != 0) memcpy(h->block + h->position, data, length);
    if (end > h->length) h->length = (uint32_t)end;
    h->position = end;
    if (h->lengthWord != nullptr) *h->lengthWord = (uint32_t)end;
    return 0;
  }
  if (h->kind != KindHost || h->descriptor < 0) return File_Err_Write;
  if (Pal_Thread_testShutdown(h->context) != 0) return Error_Shutdown;
  // Positioned reads and seeks leave the descriptor behind, and hostTransfer writes wherever it
  // stands.
  if (!placeHost(h)) return File_Err_Write;
  long long done = hostTransfer(hostOf(h->context), h->descriptor, (unsigned char *)data, length, true);
  // A short write still moves the position by what went out: 600 of 1000 bytes advance it by 600,
  // and the result is File_Err_Write.
  if (done > 0) h->position += (uint64_t)done;
  h->hostPosition = h->position;
  return done == (long long)length ? 0 : File_Err_Write;
}

int FileVeneer_seek(FileVeneer_Handle *h, uint64_t position) {
  if (position > (uint64_t)INT64_MAX) return File_Err_Seek;
  int handled = 0;
  if (h->kind == KindRom) return Romfss_seek(h, position, &handled);
  // A host descriptor is not moved here: the next read names the position,
  // the next write moves the descriptor first.
  if (h->kind == KindHost && h->descriptor >= 0 && position > 0x7FFFFFFF)
    return File_Err_Seek; // the host seeks within 2 GiB
  // A memory block accepts a position beyond its end: reads there give zero bytes, and a write
  // fills the gap with zeros.
  h->position = position;
  return 0;
}

int FileVeneer_tell(FileVeneer_Handle *h, uint64_t *position) {
  int handled = 0;
  if (h->kind == KindRom) return Romfss_tell(h, position, &handled);
  *position = h->position;
  return 0;
}

int FileVeneer_size(FileVeneer_Handle *h, uint64_t *size) {
  int handled = 0;
  if (h->kind == KindRom) return Romfss_size(h, size, &handled);
  *size = 0;
  if (h->kind == KindMemory) {
    *size = h->length;
    return 0;
  }
  if (h->kind != KindHost || h->descriptor < 0) return File_Err_UnknownItem;
  AlienFileInfo info;
  if (AlienFile_getFileInfo(hostOf(h->context), h->descriptor, &info) != 0) return File_Err_UnknownItem;
  *size = ((uint64_t)info.size.high << 32) | info.size.low;
  return 0;
}

int FileVeneer_flush(FileVeneer_Handle *h) {
  // Writes to a memory block are in place at once, so there is nothing to push out.
  if (h->kind == KindMemory) return 0;
  if (h->kind != KindHost || h->descriptor < 0) return File_Err_Flush;
  return AlienFile_flush(hostOf(h->context), h->descriptor) == 0 ? 0 : File_Err_Flush;
}

int FileVeneer_truncate(FileVeneer_Handle *h, uint64_t size) {
  if (h->kind == KindMemory) {
    // Can lengthen a block as well as shorten it, but within its capacity, as nothing is
    // reallocated here. Going from 10 to 30 bytes zeroes the 20 new ones. The position stays put,
    // whereas the host branch below moves it to the new end.
    if (size > h->capacity) return File_Err_Truncate;
    if (size > h->length) memset(h->block + h->length, 0, (size_t)(size - h->length));
    h->length = (uint32_t)size;
    if (h->lengthWord != nullptr) *h->lengthWord = h->length;
    return 0;
  }
  if (h->kind != KindHost || h->descriptor < 0 || size > 0xFFFFFFFFu) return File_Err_Truncate;
  QuarelFileSize at = {(uint32_t)size, 0};
  if (AlienFile_truncate(hostOf(h->context), h->descriptor, at) != 0) return File_Err_Truncate;
  h->position = size;
  QuarelFileOffset pos = {(uint32_t)size, 0};
  // Where the seek is out of reach or fails, hostPosition keeps its old value, and the next write
  // moves the descriptor through placeHost.
  if (size <= 0x7FFFFFFF && AlienFile_seek(hostOf(h->context), h->descriptor, &pos, QuarelFileSeekSet) >= 0)
    h->hostPosition = size;
  return 0;
}

// ---- Listings.

int FileVeneer_enumerateDirectory(FileVeneer_Handle *h, const uint16_t **name) {
  *name = nullptr;
  Pal_Mem_free(h->lastName);
  h->lastName = nullptr;
  if (h->kind == KindRom) {
    int handled = 0;
    return Romfss_enumerateDirectory(h, name, &handled);
  }
  // The end of a listing is a result of 0 with a null name, so callers must test the name as well
  // as the error.
  if (!h->listing || h->find == nullptr) return 0;
  Alien_Context *ac = hostOf(h->context);
  for (;;) {
    char *found = nullptr;
    if (h->firstPending) {
      h->firstPending = 0;
      found = h->firstName;
    } else if (AlienFile_findNext(ac, h->pattern, h->find, &found) != QuarelFile_findOK) {
      return 0;
    }
    if (found == nullptr) return 0;
    if (Pal_strcmp(found, ".") == 0 || Pal_strcmp(found, "..") == 0) {
      // Entries belong to the enumeration and are given back one by one, skipped ones included.
      AlienFile_findDone(ac, h->find, found);
      continue;
    }
    // Converted before the entry is given back, because found must not be read after that.
    h->lastName = UrlText_fromUtf8(found);
    AlienFile_findDone(ac, h->find, found);
    if (h->lastName == nullptr) return Error_OutOfMemory;
    *name = h->lastName;
    return 0;
  }
}

int FileVeneer_getLastEnumInfo(FileVeneer_Handle *h, uint32_t items, File_Info *record) {
  memset(record, 0, sizeof *record);
  // lastName stands for the current entry, so a record can be had just after a successful
  // enumeration step.
  if (h->lastName == nullptr) return File_Err_NotSupported;
  if (h->kind == KindRom) {
    record->sizeLow = h->romLast != nullptr ? h->romLast->size : 0;
    record->attributes = File_Attr_ReadOnly;
    return 0;
  }
  // Zero and File_Info_Record both ask for the five items together.
  if (items == 0 || items == File_Info_Record) items = 0x1F0000;
  // A request with any other bit is refused outright instead of being answered in part.
  if ((items & ~0x1F0000u) != 0) return File_Err_NotSupported;
  int op = 0;
  // Translates item bits into the host's request: 0x30000 becomes 1 | 8, which is 9. The pair 0xA
  // for 0x40000 includes the 8 that 0x20000 asks for.
  if (items & 0x10000) op |= 1;
  if (items & 0x20000) op |= 8;
  if (items & 0x40000) op |= 0xA;
  if (items & 0x80000) op |= 4;
  if (items & 0x100000) op |= 0x10;
  AlienFileInfo info;
  memset(&info, 0, sizeof info);
  if (AlienFile_getLastEnumInfo(hostOf(h->context), h->find, op, &info) != QuarelFile_findOK) {
    return File_Err_NotSupported;
  }
  convertInfo(&info, record);
  // An entry without a modification time shows its creation time instead, the same rule
  // FileVeneer_date follows.
  if ((items & 0x40000) && record->modificationTime == 0) record->modificationTime = record->creationTime;
  return 0;
}

// ---- Information.

int FileVeneer_info(FileVeneer_Handle *h, File_Info **record) {
  *record = nullptr;
  memset(&h->info, 0, sizeof h->info);
  if (h->kind == KindRom) {
    h->info.sizeLow = h->length;
    h->info.attributes = h->listing ? File_Attr_Directory | File_Attr_ReadOnly : File_Attr_ReadOnly;
    *record = &h->info;
    return 0;
  }
  if (h->kind == KindMemory) {
    h->info.sizeLow = h->length;
    *record = &h->info;
    return 0;
  }
  AlienFileInfo info;
  Alien_Context *ac = hostOf(h->context);
  int r;
  // An open file is asked through its descriptor; a host listing has none and is asked by the path
  // kept in pattern.
  if (h->descriptor >= 0) r = AlienFile_getFileInfo(ac, h->descriptor, &info);
  else if (h->pattern != nullptr) r = AlienFile_getFileInfoByPath(ac, h->pattern, &info);
  else r = -1;
  if (r != 0) return File_Err_UnknownItem;
  convertInfo(&info, &h->info);
  *record = &h->info;
  return 0;
}

int FileVeneer_isDirectory(FileVeneer_Handle *h, int *flag) {
  *flag = 0;
  File_Info *record;
  // Goes through FileVeneer_info, so it also refills the record an earlier call on this handle may
  // have returned.
  int err = FileVeneer_info(h, &record);
  if (err == 0) *flag = (record->attributes & File_Attr_Directory) != 0;
  return err;
}

int FileVeneer_date(FileVeneer_Handle *h, uint32_t *time) {
  *time = 0;
  File_Info *record;
  int err = FileVeneer_info(h, &record);
  if (err == 0) *time = record->modificationTime != 0 ? record->modificationTime : record->creationTime;
  return err;
}

int FileVeneer_getFileType(FileVeneer_Handle *h, uint32_t *type) {
  (void)h;
  (void)type;
  return 0;
}

int FileVeneer_getAttribs(void) { return File_Err_UnknownItem; }

int FileVeneer_mmap(FileVeneer_Handle *h, unsigned char **buffer, uint64_t *length) {
  (void)h;
  *buffer = nullptr;
  *length = 0;
  return File_Err_NotSupported;
}

int FileVeneer_munmap(FileVeneer_Handle *h, unsigned char *buffer, uint64_t length) {
  (void)h;
  (void)buffer;
  (void)length;
  return File_Err_NotSupported;
}

int FileVeneer_infoFromFile(struct Kelda_Context *context, const uint16_t *path, File_Info *record) {
  memset(record, 0, sizeof *record);
  char *utf8;
  int err = pathForHost(context, path, &utf8, File_Err_NotSupported);
  if (err != 0) return err;
  AlienFileInfo info;
  int r = AlienFile_getFileInfoByPath(hostOf(context), utf8, &info);
  Pal_Mem_free(utf8);
  if (r != 0) return File_Err_InfoByPath;
  convertInfo(&info, record);
  return 0;
}

int FileVeneer_sizeFromFile(struct Kelda_Context *context, const uint16_t *path, uint64_t *size) {
  File_Info record;
  // The record is zeroed before anything can fail there, and its halves count just when err is 0.
  int err = FileVeneer_infoFromFile(context, path, &record);
  *size = err == 0 ? ((uint64_t)record.sizeHigh << 32) | record.sizeLow : 0;
  return err;
}

int FileVeneer_dateFromFile(struct Kelda_Context *context, const uint16_t *path, uint32_t *time) {
  File_Info record;
  int err = FileVeneer_infoFromFile(context, path, &record);
  *time = err != 0 ? 0 : record.modificationTime != 0 ? record.modificationTime : record.creationTime;
  return err;
}

int FileVeneer_exists(struct Kelda_Context *context, const uint16_t *path, int *exists) {
  *exists = 0;
  if (Pal_Thread_testShutdown(context) != 0) return Error_Shutdown;
  char *utf8 = hostPath(path);
  if (utf8 == nullptr) return Error_OutOfMemory;
  // Such paths are reported as not existing, with result 0; the other path calls return an error
  // for them.
  if (hasParentSegment(utf8) || isMemoryPath(stateOf(context), utf8)) {
    Pal_Mem_free(utf8);
    return 0;
  }
  const char *local = localPart(stateOf(context), utf8);
  if (Pal_strncmp(local, "/kelda_dir/", 11) == 0) {
    int err = Romfss_exists(context, local, exists);
    Pal_Mem_free(utf8);
    return err;
  }
  Alien_Context *ac = hostOf(context);
  int r = AlienFile_exists(ac, utf8);
  if (r >= 0) {
    *exists = r != 0;
  } else {
    // A negative answer means the host could not tell, so a trial open decides. The descriptor is
    // closed at once.
    int fd = AlienFile_open(ac, utf8, 0x2 | 0x10);
    if (fd >= 0) {
      *exists = 1;
      AlienFile_close(ac, fd);
    }
  }
  Pal_Mem_free(utf8);
  return 0;
}

namespace {

// Runs a host call on two host paths; memory paths give 769.
int twoPaths(Kelda_Context *context, const uint16_t *from, const uint16_t *to, int failure, const char *what,
             int (*call)(Alien_Context *, const char *, const char *)) {
  char *a, *b;
  int err = pathForHost(context, from, &a, File_Err_NotSupported);
  if (err != 0) return err;
  err = pathForHost(context, to, &b, File_Err_NotSupported);
  if (err != 0) {
    // The first path is already allocated when the second one fails, so it has to be released
    // here.
    Pal_Mem_free(a);
    return err;
  }
  int r = call(hostOf(context), a, b);
  if (r != 0) {
    // The format in what has to take two strings and an int in this order, as both callers' texts
    // do.
    Debug_printf(what, a, b, r);
    err = failure;
  }
  Pal_Mem_free(a);
  Pal_Mem_free(b);
  return err;
}

} // namespace

int FileVeneer_copy(struct Kelda_Context *context, const uint16_t *from, const uint16_t *to) {
  return twoPaths(context, from, to, File_Err_Copy, "Error copying %s to %s: %d\n", AlienFile_copy);
}

int FileVeneer_rename(struct Kelda_Context *context, const uint16_t *from, const uint16_t *to) {
  return twoPaths(context, from, to, File_Err_Rename, "Error renaming %s to %s: %d\n", AlienFile_rename);
}

int FileVeneer_delete(struct Kelda_Context *context, const uint16_t *path) {
  char *utf8;
  int err = pathForHost(context, path, &utf8, File_Err_NotSupported);
  if (err != 0) return err;
  int r = AlienFile_delete(hostOf(context), utf8);
  Pal_Mem_free(utf8);
  return r == 0 ? 0 : File_Err_Delete;
}

int FileVeneer_createPath(struct Kelda_Context *context, const uint16_t *path) {
  if (Pal_Thread_testShutdown(context) != 0) return Error_Shutdown;
  // Converted without the normalising of hostPath, so repeated slashes, "." and ".." are dealt
  // with in the loop below.
  char *utf8 = UrlText_toUtf8(path);
  if (utf8 == nullptr) return Error_OutOfMemory;
  size_t n = Pal_strlen(utf8);
  // Room for the leading "/" added to a path that lacks one, and for the terminator.
  char *built = (char *)Pal_Mem_malloc(n + 2);
  if (built == nullptr) {
    Pal_Mem_free(utf8);
    return Error_OutOfMemory;
  }
  Alien_Context *ac = hostOf(context);
  size_t o = 0;
  built[o++] = '/';
  int err = 0;
  const char *p = utf8;
  while (*p == '/') p++;
  while (*p != 0 && err == 0) {
    // One component, up to the next separator.
    const char *start = p;
    while (*p != 0 && *p != '/') p++;
    size_t len = (size_t)(p - start);
    // Text without a "/" after it is taken for the file name and not created: "/data/x/y.txt"
    // makes "/data" and "/data/x". For "/data/x/" both are made as well.
    if (*p == 0) break; // the file name itself
    // Stops at the "..", but folders made for earlier components stay.
    if ((len == 2 && start[0] == '.' && start[1] == '.')) {
      err = File_Err_Open;
      break;
    }
    memcpy(built + o, start, len);
    o += len;
    built[o] = 0;
    // Works from the root down, since a folder needs its parent first. This relies on
    // AlienFile_mkdir giving 0 for a folder that is already there. A "." stays in the path but is
    // not created.
    if (!(len == 1 && start[0] == '.') && AlienFile_mkdir(ac, built) != 0) err = File_Err_Open;
    built[o++] = '/';
    while (*p == '/') p++;
  }
  built[o] = 0;
  if (err == 0 && isMemoryPath(stateOf(context), utf8)) err = File_Err_NotSupported;
  Pal_Mem_free(built);
  Pal_Mem_free(utf8);
  return err;
}

// ---- Metadata and MIME types.

namespace {

// The accepted numbers are cast unchanged to the host's own operation type, so others are turned
// away before the cast.
bool knownMetaOp(int op) {
  return op == 0 || op == 1 || op == 2 || op == 3 || op == 512 || op == 768 || op == 1024;
}

// Turns a host metadata answer into an engine copy. answer is the call's
// own result.
int metaResult(Alien_Context *ac, int answer, AlienFileMetaInfo *meta, void **value, int argumentError) {
  // A call that failed outright decides by its own result; the result field inside meta counts
  // just when the call returned 0.
  int decision = answer != 0 ? answer : (int)meta->result;
  int err = 0;
  if (decision == AlienFileMetaResult_Failure) {
    err = argumentError;
  } else if (decision == AlienFileMetaResult_NotSupported) {
    err = File_Err_NotSupported;
  } else if (decision == 0 && meta->buffer != nullptr && meta->bufferLen > 0) {
    // The host's buffer is released below, so the caller gets a copy of its own.
    void *copy = Pal_Mem_malloc((size_t)meta->bufferLen);
    if (copy == nullptr) err = 1;
    else memcpy(copy, meta->buffer, (size_t)meta->bufferLen), *value = copy;
  }
  // Pairs with a call that answered 0, and runs even when copying failed, so the host's buffer is
  // given back either way.
  if (answer == 0) AlienFile_getMetaDataDone(ac, meta, 1);
  return err;
}

} // namespace

int FileVeneer_getMeta(FileVeneer_Handle *h, int op, void **value, struct Kelda_Context *context) {
  *value = nullptr;
  if (h == nullptr || !knownMetaOp(op) || h->descriptor < 0 || h->kind != KindHost) return File_Err_Meta;
  Alien_Context *ac = hostOf(context != nullptr ? context : h->context);
  // The result starts out as failure, so a host that returns 0 without filling it in is not taken
  // for a success.
  AlienFileMetaInfo meta = {(AlienFileMetaOp)op, AlienFileMetaResult_Failure, nullptr, 0};
  int answer = AlienFile_getMetaData(ac, h->descriptor, &meta, 1);
  return metaResult(ac, answer, &meta, value, File_Err_Meta);
}

int FileVeneer_getLastEnumMetaData(FileVeneer_Handle *h, int op, void **value, struct Kelda_Context *context) {
  *value = nullptr;
  // Needs a live host search, so ROM listings and searches that ended at the open are refused
  // here.
  if (h == nullptr || !knownMetaOp(op) || !h->listing || h->find == nullptr) return File_Err_LastEnumMeta;
  Alien_Context *ac = hostOf(context != nullptr ? context : h->context);
  AlienFileMetaInfo meta = {(AlienFileMetaOp)op, AlienFileMetaResult_Failure, nullptr, 0};
  int answer = AlienFile_getLastEnumMetaData(ac, h->find, &meta, 1);
  return metaResult(ac, answer, &meta, value, File_Err_LastEnumMeta);
}

int FileVeneer_getMetaByPath(const uint16_t *path, int op, void **value, struct Kelda_Context *context) {
  *value = nullptr;
  if (path == nullptr || !knownMetaOp(op)) return File_Err_MetaByPath;
  char *utf8;
  int err = pathForHost(context, path, &utf8, File_Err_NotSupported);
  if (err != 0) return err;
  Alien_Context *ac = hostOf(context);
  AlienFileMetaInfo meta = {(AlienFileMetaOp)op, AlienFileMetaResult_Failure, nullptr, 0};
  int answer = AlienFile_getMetaDataByPath(ac, utf8, &meta, 1);
  Pal_Mem_free(utf8);
  return metaResult(ac, answer, &meta, value, File_Err_MetaByPath);
}

int FileVeneer_getMimeType(struct Kelda_Context *context, const char *extension, const char **mime) {
  *mime = nullptr;
  if (context == nullptr || extension == nullptr) return Error_MissingArgument;
  // The host's result is not passed on: a type it does not know shows as a null *mime, which the
  // extension lookup treats as no answer.
  AlienFile_getMimeType(hostOf(context), extension, mime);
  return 0;
}

int FileVeneer_getMimeTypeFromFileHandle(struct Kelda_Context *context, FileVeneer_Handle *h, const char **mime) {
  *mime = nullptr;
  if (context == nullptr || h == nullptr) return Error_MissingArgument;
  // ROM and memory files have no host descriptor to examine, so they return 0 with a null *mime.
  if (h->kind == KindHost && h->descriptor >= 0) AlienFile_getMimeTypeFromFileDescriptor(hostOf(context), h->descriptor, mime);
  return 0;
}

// ---- Lifecycle.

int FileVeneer_initialise(struct Kelda_Context *context) {
  Fs *fs = Fs_get(context);
  if (fs == nullptr) return Error_MissingArgument;
  AlienFile_initialise(hostOf(context));
  FileVeneer_State *state = (FileVeneer_State *)Pal_Mem_calloc(1, sizeof(FileVeneer_State));
  if (state == nullptr) return Error_OutOfMemory;
  // Without the variable the prefix is empty, and localPart then returns paths whole.
  const char *dir = Pal_getenv("KELDA_DIRECTORY");
  state->prefix = Ustring_strdup(dir != nullptr ? dir : "");
  if (state->prefix == nullptr) {
    Pal_Mem_free(state);
    fs->veneerState = nullptr;
    return Error_OutOfMemory;
  }
  // Trailing slashes go because localPart expects the "/" right after the prefix: "/opt/app//"
  // becomes "/opt/app" with length 8, and a lone "/" becomes empty.
  size_t n = Pal_strlen(state->prefix);
  while (n > 0 && state->prefix[n - 1] == '/') state->prefix[--n] = 0;
  state->prefixLength = n;
  // Set before FileSysVeneer_initialise, so that FileVeneer_volumesOf and FileVeneer_prefix
  // already work during that call; a failure takes it back.
  fs->veneerState = state;
  int err = FileSysVeneer_initialise(context);
  if (err != 0) {
    Pal_Mem_free(state->prefix);
    Pal_Mem_free(state);
    fs->veneerState = nullptr;
  }
  return err;
}

// Returns the address of the field, so the volume code can set and clear the pointer itself.
FileSysVeneer_Volumes **FileVeneer_volumesOf(Kelda_Context *context) {
  FileVeneer_State *state = stateOf(context);
  return state != nullptr ? &state->volumes : nullptr;
}

const char *FileVeneer_prefix(Kelda_Context *context, size_t *length) {
  FileVeneer_State *state = stateOf(context);
  *length = state != nullptr ? state->prefixLength : 0;
  return state != nullptr ? state->prefix : nullptr;
}

void FileVeneer_finalise(struct Kelda_Context *context) {
  AlienFile_finalise(hostOf(context));
  Fs *fs = Fs_get(context);
  if (fs == nullptr || fs->veneerState == nullptr) return;
  // Runs while the state still exists, as the volumes pointer is kept in it.
  FileSysVeneer_finalise(context);
  Pal_Mem_free(fs->veneerState->prefix);
  Pal_Mem_free(fs->veneerState->blocks);
  Pal_Mem_free(fs->veneerState);
  // From here on stateOf gives null, and block lookups fail instead of reaching freed memory.
  fs->veneerState = nullptr;
}
