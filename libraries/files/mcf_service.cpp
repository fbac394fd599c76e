// The theme-package archive service: archives found by their address,
// parsed by one soft thread each, members opened and listed; see
// mcf_archive.h.
#include <string.h>

#include "libraries/files/file_service.h"
#include "libraries/files/mcf_archive.h"
#include "libraries/files/url.h"
#include "libraries/files/url_internal.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"

// From mcf_store.cpp.
int Mcf_Component_isUrlType(Mcf_Store *s, uint32_t id, int *type);
int Mcf_Component_openCount(Mcf_Component *c, int delta);
int Mcf_Store_isComplete(Mcf_Store *s);
int Mcf_Store_countAddresses(Mcf_Store *s);

// State of one open archive, shared by its parser thread, the list and the open member files. The
// count in refs keeps the record alive after McfFss_Archive_close has taken the store away, so
// users must check store for null before they touch a component.
struct McfFss_Archive {
  Url_ArchiveInfo info; // first: the archive information of member addresses
  // Guarded by refLock. The drop to 0 destroys the record.
  int refs;
  File *file;
  Url *url; // the archive's own address
  int remote;
  int closed;
  // Set when the cache holds a newer copy. Lookups then pass the archive over, while those who
  // still hold it go on using it until a sweep can close it.
  int stale;
  uint32_t modified;
  Kelda_Context *context;
  Pal_Thread_Mutex fileLock;
  Pal_Thread_Mutex refLock;
  Mcf_Header header;
  Mcf_Meta *meta;
  // Null once the archive is closed; its components are gone by then.
  Mcf_Store *store;
  int parseState; // 0 not started, 1 running, 2 ended
  Pal_Thread *parser;
  // Where the parser goes on reading. It is kept apart from the file's own position because
  // readers of stored pieces move that one between two steps of the parser.
  uint64_t parsePos;
  int parseError;
};

namespace {

const uint32_t kMcfSlot = Fs_Slot_Mcf;

// Owns a copy of the address and one reference on the archive, which McfFss_Archive_close gives
// up.
struct ListEntry {
  McfFss_Archive *archive;
  Url *url;
  ListEntry *next;
};

// The service's state for one context, kept in the file system's record; listLock guards the list.
struct State {
  ListEntry *list;
  Pal_Thread_Mutex listLock;
};

State *stateOf(Kelda_Context *context) {
  Fs *fs = Fs_get(context);
  return fs != nullptr ? (State *)fs->mcfState : nullptr;
}

const uint16_t kMetaMime[] = {'a', 'p', 'p', 'l', 'i', 'c', 'a', 't', 'i', 'o', 'n', '/', 'v', 'n', 'd', '.', 'q',
                              'u', 'a', 'r', 'e', 'l', '.', 'm', 'c', 'f', '.', 'm', 'e', 't', 'a', 0};

// The cast back is valid because info is the first member of McfFss_Archive; moving it would break
// this and the other casts from Url_ArchiveInfo.
void infoAddRef(Url_ArchiveInfo *info) { McfFss_Archive_addReference((McfFss_Archive *)info); }
void infoRelease(Url_ArchiveInfo *info) { McfFss_Archive_delReference((McfFss_Archive *)info); }

// The open member file.
struct Member {
  Mcf_Component *component; // null for a directory handle
  uint64_t position;
  // Lent data points in here, so a read may ask for 4096 bytes at most and a second loan must wait
  // for the first to end.
  unsigned char buffer[4096];
  McfFss_Archive *archive;
  // The id of the component last looked at by a directory listing; 0 starts from the beginning.
  uint32_t cursor;
  uint64_t length; // item 0x10000 points here
};

Member *memberOf(File *file) { return file != nullptr ? (Member *)file->serviceHandle : nullptr; }
bool loanOut(const File *file) { return (file->mode & File_Mode_LoanOut) != 0; }

uint16_t lower(uint16_t c) { return c >= 'A' && c <= 'Z' ? (uint16_t)(c + 32) : c; }

// ---- Parsing, with the file lock held around every read.

template <typename Fn> int underFileLock(McfFss_Archive *a, Fn fn) {
  Pal_Thread_doMutexLock(&a->fileLock);
  // Seeks before the step runs, as McfFss_readFromArchive may have moved the file since. With the
  // file already released, fn is not called.
  int err = a->file == nullptr ? File_Err_Open : File_setPos(a->file, a->parsePos);
  if (err == 0) err = fn(a->file);
  uint64_t at = 0;
  // Saved after a failed step too. If the position cannot be had, parsePos keeps its old value.
  if (a->file != nullptr && File_getPos(a->file, &at) == 0) a->parsePos = at;
  Pal_Thread_doMutexUnlock(&a->fileLock);
  return err;
}

int readBytes(McfFss_Archive *a, unsigned char *out, uint32_t length) {
  return underFileLock(a, [&](File *f) {
    uint32_t done = 0;
    // Loans shorter than asked are accepted and the loop goes on; an empty one before length is
    // reached means the chunk promised more than the file has. The lock is held for the whole
    // length.
    while (done < length) {
      const unsigned char *data = nullptr;
      size_t n = 0;
      uint32_t ask = length - done < 4096 ? length - done : 4096;
      int err = File_read(f, ask, &data, &n);
      if (err != 0) return err;
      if (n > ask) n = ask;
      if (n == 0) {
        (void)File_readDone(f, 0); // the loan ends: nothing to tell
        return (int)Mcf_Err_ShortData;
      }
      memcpy(out + done, data, n);
      err = File_readDone(f, n);
      if (err != 0) return err;
      done += (uint32_t)n;
    }
    return 0;
  });
}

// Handles one chunk from its header to its padding, starting and ending at parsePos. Whatever it
// returns other than 0 ends the parser, the end of the archive included.
int parseChunk(McfFss_Archive *a) {
  Mcf_Store *s = a->store;
  Mcf_Chunk chunk;
  int err = underFileLock(a, [&](File *f) { return Mcf_readChunkHeader(f, &chunk); });
  if (err != 0) return err;
  Mcf_Component *c = nullptr;
  // The result is not needed: c stays null for an id not seen before, and the component is then
  // created here.
  Mcf_Component_getById(chunk.id, s, &c);
  if (c == nullptr) {
    if (Mcf_Store_isComplete(s)) return Mcf_Err_End;
    err = Mcf_Component_add(s, &c, chunk.id);
    if (err != 0) return err;
    // A new component is marked when the file header names its id as a start component, before its
    // texts are set.
    for (uint32_t i = 0; i < a->header.startCount; i++) {
      if (a->header.startIds[i] == chunk.id) Mcf_Component_setStart(c);
    }
  }
  uint64_t position = chunk.position;
  uint32_t length = chunk.length;
  uint32_t startOffset = 0;
  // The chunk at position 0 opens its component and carries the component header in front of the
  // data.
  if (chunk.position == 0) {
    Mcf_ComponentHeader h;
    memset(&h, 0, sizeof h);
    err = underFileLock(a, [&](File *f) { return Mcf_readComponentHeader(f, chunk.length, &h); });
    if (err == 0) err = Mcf_Component_setName(c, h.name);
    if (err == 0) err = Mcf_Component_setMime(c, h.mimeType);
    if (err == 0) err = Mcf_Component_setFlags(c, h.flags);
    if (err == 0) err = Mcf_Component_setDataLength(c, nullptr, h.dataLength, 0);
    startOffset = h.startOffset;
    Mcf_freeComponentHeader(&h);
    if (err != 0) return err;
    Mcf_Component_applyStartOffset(c, startOffset);
    // Positions count from the start of the component, header included: a chunk of 100 bytes with
    // a 44-byte header leaves 56 bytes of data at position 44.
    length -= startOffset;
    position += startOffset;
  }
  // The range is registered before its bytes are stored, as addNibble places a piece within a
  // known chunk.
  err = Mcf_Component_addChunk(c, position, length);
  if (err != 0) return err;
  int urlType = 0;
  Mcf_Component_isUrlType(s, chunk.id, &urlType);
  if (chunk.id == 0) {
    const uint16_t *mime = Mcf_Component_getMime(c);
    if (mime == nullptr || ustrcmp(mime, kMetaMime) != 0) return Mcf_Err_Argument;
    uint64_t n = Mcf_Component_getDataLength(c);
    // The metadata must lie whole in this chunk; it is not gathered from several.
    if (n > length) return Mcf_Err_MetaLength;
    unsigned char *block = (unsigned char *)Pal_Mem_malloc(n > 0 ? (size_t)n : 1);
    if (block == nullptr) return Error_OutOfMemory;
    err = readBytes(a, block, (uint32_t)n);
    // The first metadata block stays for the life of the archive. A later one is read past but not
    // parsed, so values handed out from the first remain valid.
    if (err == 0 && a->meta == nullptr) err = Mcf_parseMeta(block, (size_t)n, &a->meta);
    Pal_Mem_free(block);
    if (err != 0) return err;
    // Steps over data of the chunk beyond the announced metadata length.
    a->parsePos += length - n;
  } else if (urlType) {
    // Zeroed with one unit to spare, which leaves the text terminated. An odd length of 7 gives
    // room for 4 units, of which 6 bytes are read and the last byte is stepped over below.
    uint16_t *text = (uint16_t *)Pal_Mem_calloc(length / 2 + 1, sizeof(uint16_t));
    if (text == nullptr) return Error_OutOfMemory;
    err = readBytes(a, (unsigned char *)text, length & ~1u);
    if (err == 0) err = Mcf_Component_addUrlString(s, chunk.id, text);
    Pal_Mem_free(text);
    if (err != 0) return err;
    a->parsePos += length & 1;
  } else {
    Mcf_MemManager *mm = Mcf_Store_memManager(s);
    uint32_t done = 0;
    unsigned char piece[4096];
    while (done < length) {
      int status = 1;
      // Asked again for each piece, since readers and changed budgets can alter the room while the
      // chunk is being stored.
      Mcf_MemManager_getResourceStatus(mm, length - done < 4096 ? length - done : 4096, &status);
      if (status == 0) {
        // Left in the archive file: only its position is kept.
        err = Mcf_Component_addNibble(c, position + done, a->parsePos, length - done, nullptr);
        if (err != 0) return err;
        // The whole rest of the chunk is recorded as one piece and jumped over without reading.
        // Data of this chunk stored before that stays where it is.
        a->parsePos += length - done;
        done = length;
        break;
      }
      uint32_t n = length - done < 4096 ? length - done : 4096;
      // Taken before readBytes moves parsePos on, so that the piece is recorded with the file
      // position of its own first byte.
      uint64_t at = a->parsePos;
      err = readBytes(a, piece, n);
      if (err != 0) return err;
      // When the manager has no room, this call waits. The file lock is not held here, so readers
      // can go on taking archive bytes meanwhile.
      err = Mcf_Component_addNibble(c, position + done, at, n, piece);
      if (err != 0) return err;
      done += n;
    }
  }
  // The padding follows from the full chunk length, not from length, which has lost the component
  // header. For a chunk of 50 bytes with a 44-byte header it is 2.
  return underFileLock(a, [&](File *f) { return Mcf_skipPadding(f, chunk.length); });
}

void parserThread(void *p) {
  McfFss_Archive *a = (McfFss_Archive *)p;
  int err = 0;
  while (err == 0) {
    // Tested between chunks, so closing an archive does not wait for the whole parse.
    if (Pal_Thread_testShutdown(a->context) != 0) {
      err = Error_Shutdown;
      break;
    }
    err = parseChunk(a);
  }
  // Reaching the end is the normal outcome and is kept as no error.
  a->parseError = err == Mcf_Err_End ? 0 : err;
  Pal_Thread_doMutexLock(&a->refLock);
  a->parseState = 2;
  Pal_Thread_doMutexUnlock(&a->refLock);
  // Done after a failure or a shutdown as well: readers wait for progress or for a complete store,
  // and without this they would wait for a parser that no longer runs.
  if (a->store != nullptr) (void)Mcf_Component_allParsed(a->store);
}

// ---- Archives.

void destroyArchive(McfFss_Archive *a) {
  // Expects the store to be gone already. It frees the record with its locks, so no reference may
  // be left and neither lock may be held.
  Mcf_freeHeader(&a->header);
  Mcf_freeMeta(a->meta);
  if (a->file != nullptr) Error_signalOomIfOom(File_close(a->file));
  Url_destroy(a->url);
  Pal_Thread_doMutexDestroy(&a->fileLock);
  Pal_Thread_doMutexDestroy(&a->refLock);
  Pal_Mem_free(a);
}

// The archive's file address: the first "!" before any "?" becomes "?".
Url *fileAddress(const Url *address) {
  uint16_t *text = Url_toString(address, Url_All);
  if (text == nullptr) return nullptr;
  uint16_t *bang = nullptr;
  // Stops at the first "?", so a "!" inside a query is left alone. For pack!theme.mcf the file
  // opened is pack?theme.mcf, while the archive keeps its address with the "!".
  for (uint16_t *p = text; *p != 0 && *p != '?'; p++) {
    if (*p == '!') {
      bang = p;
      break;
    }
  }
  Url *url = nullptr;
  if (bang != nullptr) {
    *bang = '?';
    url = Url_create(text);
  } else {
    url = Url_copy(address);
  }
  Pal_Mem_free(text);
  return url;
}

// Returns a listed archive without adding a reference, or a new one that is not listed yet and
// whose parser has not started. Entering it in the list and starting it are left to the caller.
int archiveOpen(Kelda_Context *context, State *state, const Url *address, McfFss_Archive **out, int throughCache) {
  *out = nullptr;
  for (ListEntry *e = state->list; e != nullptr; e = e->next) {
    if (e->archive->stale || Url_cmp(e->url, address, 31) != 0) continue;
    // An archive that came through the cache is checked against the copy the cache has now:
    // modified 100 and a time of 120 make it stale, and the search goes on. If the copy cannot be
    // opened or tells no time, the archive stays in use.
    if (e->archive->remote) {
      File *f = nullptr;
      if (File_openCached(address, 17, &f, nullptr, context, nullptr, nullptr, 0) == 0) {
        void *value = nullptr;
        bool newer = File_getInfo(f, File_Info_ModificationTime, &value) == 0 && value != nullptr &&
                     *(uint32_t *)value > e->archive->modified;
        (void)File_close(f); // read only: nothing to tell
        if (newer) {
          e->archive->stale = 1;
          continue;
        }
      }
    }
    *out = e->archive;
    return 0;
  }
  Url *url = fileAddress(address);
  if (url == nullptr) return Error_OutOfMemory;
  File *file = nullptr;
  int err = throughCache ? File_openCached(url, 81, &file, nullptr, context, nullptr, nullptr, 0)
                         : File_open(url, 49, &file, nullptr, context);
  Url_destroy(url);
  if (err != 0) return err;
  McfFss_Archive *a = (McfFss_Archive *)Pal_Mem_calloc(1, sizeof *a);
  if (a == nullptr) {
    (void)File_close(file); // read only: nothing to tell
    return Error_OutOfMemory;
  }
  a->info.addRef = infoAddRef;
  a->info.release = infoRelease;
  a->info.slot = (int)kMcfSlot;
  // This first reference becomes the list's; McfFss_Archive_close gives it up.
  a->refs = 1;
  a->file = file;
  a->remote = throughCache;
  a->context = context;
  void *value = nullptr;
  if (File_getInfo(file, File_Info_ModificationTime, &value) == 0 && value != nullptr) a->modified = *(uint32_t *)value;
  err = Pal_Thread_mutexInit(context, &a->fileLock);
  if (err == 0) err = Pal_Thread_mutexInit(context, &a->refLock);
  a->url = err == 0 ? Url_copy(address) : nullptr;
  if (err == 0 && a->url == nullptr) err = Error_OutOfMemory;
  if (err != 0) {
    destroyArchive(a);
    return err;
  }
  // Makes the archive's own address lead back to this record, and member addresses copied from it
  // too. It takes a reference through infoAddRef, so refLock has to be ready by now.
  Url_setArchiveInfo(a->url, &a->info);
  Pal_Thread_doMutexLock(&a->fileLock);
  err = Mcf_Store_create(context, a->url, a, &a->store);
  if (err == 0) err = Mcf_readHeader(a->file, &a->header);
  if (err == 0) {
    uint64_t at = 0;
    err = File_getPos(a->file, &at);
    // The parser starts right behind the header and the start ids.
    a->parsePos = at;
  }
  Pal_Thread_doMutexUnlock(&a->fileLock);
  if (err == 0 && throughCache) {
    Mcf_MemManager *mm = Mcf_Store_memManager(a->store);
    // An archive read through the cache gets no budget for engine memory or for a temporary store.
    // This has to happen before the parser starts asking for room.
    Mcf_MemManager_setMaxRam(mm, 0);
    Mcf_MemManager_setMaxTempDisk(mm, 0);
    Mcf_MemManager_setOffsetMode(mm, 0);
  }
  if (err != 0) {
    // The store goes first, then the own address. The pointer in the record is cleared before
    // that, so destroyArchive does not free the address twice.
    Mcf_Component_freeAll(a->store, nullptr);
    a->store = nullptr;
    Url *own = a->url;
    a->url = nullptr;
    a->refs++; // the own address's release must not free the record here
    Url_destroy(own);
    destroyArchive(a);
    return err;
  }
  *out = a;
  return 0;
}

// References the service itself holds on an archive: the list entry's, its
// own address's and one for each member address (made from the own
// address, they carry the archive). The parser holds none, as closing
// waits for it to end.
int serviceRefs(McfFss_Archive *a, int) { return 2 + (a->store != nullptr ? Mcf_Store_countAddresses(a->store) : 0); }

// Closes the listed archives that have no users besides the service. The caller holds listLock.
// The entry for keep stays and is reported in *present; a stale archive at the same address is not
// kept, which makes way for its successor.
void sweep(State *state, const Url *keep, int countParser, bool *present) {
  if (present != nullptr) *present = false;
  for (ListEntry **p = &state->list; *p != nullptr;) {
    ListEntry *e = *p;
    if (keep != nullptr && !e->archive->stale && Url_cmp(e->url, keep, 31) == 0) {
      if (present != nullptr) *present = true;
      p = &e->next;
      continue;
    }
    // With 3 member addresses the service's own share is 2 + 3 = 5, so a count of 6 means that
    // somebody still uses the archive.
    if (e->archive->refs > serviceRefs(e->archive, countParser)) {
      p = &e->next;
      continue;
    }
    *p = e->next;
    // Saved before the entry is freed. The entry is unlinked first, as closing may destroy the
    // archive.
    McfFss_Archive *a = e->archive;
    Url_destroy(e->url);
    Pal_Mem_free(e);
    McfFss_Archive_close(a);
  }
}

// Whether a stored segment (either form) holds ".mcf", letters in either case.
bool holdsMcf(Url_Segment s) {
  if (s.u16 == nullptr && s.u8 == nullptr) return false;
  for (size_t i = 0;; i++) {
    uint16_t c = s.u16 ? s.u16[i] : (uint8_t)s.u8[i];
    if (c == 0) return false;
    if (c != '.') continue;
    int k = 0;
    static const char kRest[] = "mcf";
    for (; k < 3; k++) {
      uint16_t d = s.u16 ? s.u16[i + 1 + k] : (uint8_t)s.u8[i + 1 + k];
      // The comparison stops at the first difference, and the terminator is one, so it does not
      // read past the end of a text such as "a.m".
      if (lower(d) != (uint16_t)kRest[k]) break;
    }
    if (k == 3) return true;
  }
}

// Whether the Url's text may hold an archive part: ".mcf" lies within one
// segment, as no separator of the text is one of its characters.
bool mayHoldArchivePart(const Url *url) {
  static const int kSegments[] = {Url_Scheme, Url_Authority, Url_Path, Url_Query, Url_Fragment};
  for (int selector : kSegments)
    if (holdsMcf(Url_getSegment(url, selector))) return true;
  return false;
}

// The archive part of an address: the text up to the last ".mcf" followed
// by "/" (or, when listing, also "\" or the end). Null when there is none.
Url *archivePart(const Url *url, uint32_t mode) {
  uint16_t *text = Url_toString(url, Url_All);
  if (text == nullptr) return nullptr;
  size_t n = ustrlen(text);
  long found = -1;
  for (size_t i = 0; i + 4 <= n; i++) {
    if (text[i] != '.' || lower(text[i + 1]) != 'm' || lower(text[i + 2]) != 'c' || lower(text[i + 3]) != 'f') {
      continue;
    }
    uint16_t after = i + 4 < n ? text[i + 4] : 0;
    // Later hits replace earlier ones. Opening a.mcf/b.mcf takes a.mcf as the archive and b.mcf as
    // its member, while listing it takes the whole text as the archive.
    bool ok = after == '/' || ((mode & File_Mode_List) && (after == '\\' || after == 0));
    if (ok) found = (long)i;
  }
  Url *archive = nullptr;
  if (found >= 0) {
    text[found + 4] = 0;
    archive = Url_create(text);
    // The new address is made from text alone, so the cache rule has to be carried over by hand.
    if (archive != nullptr) Url_setCacheRule(archive, Url_getCacheRule(url));
  }
  Pal_Mem_free(text);
  return archive;
}

} // namespace

// ---- Archive operations.

McfFss_Archive *McfFss_vfsOpen(Kelda_Context *context, const Url *url, uint32_t mode) {
  State *state = stateOf(context);
  if (state == nullptr || url == nullptr || Url_getScheme(url) == 15) return nullptr;
  // Every open is offered here first: most name no archive at all.
  if (!mayHoldArchivePart(url)) return nullptr;
  Url *address = archivePart(url, mode);
  if (address == nullptr) return nullptr;
  // Held from the search until the new entry is in the list, so that two openers of one address
  // cannot both miss it and create two archives.
  Pal_Thread_doMutexLock(&state->listLock);
  McfFss_Archive *a = nullptr;
  int err = archiveOpen(context, state, address, &a, File_isRemoteUrlConst(context, url));
  if (err == 0) {
    // The caller's reference is taken while the list lock still keeps other sweeps out. Without it
    // the archive could be closed as unused as soon as the lock is let go.
    McfFss_Archive_addReference(a);
    bool present = false;
    sweep(state, address, 0, &present);
    if (!present) {
      ListEntry *e = (ListEntry *)Pal_Mem_calloc(1, sizeof *e);
      if (e != nullptr) e->url = Url_copy(address);
      if (e == nullptr || e->url == nullptr) {
        Pal_Mem_free(e);
        Pal_Thread_doMutexUnlock(&state->listLock);
        // Undoes everything for an archive that could not be listed: this drops the caller's
        // reference, and the close drops the own address's and the one meant for the list, which
        // destroys the record.
        McfFss_Archive_delReference(a);
        McfFss_Archive_close(a);
        Url_destroy(address);
        return nullptr;
      }
      e->archive = a;
      e->next = state->list;
      state->list = e;
    }
  }
  Pal_Thread_doMutexUnlock(&state->listLock);
  Url_destroy(address);
  if (err != 0) return nullptr;
  // Harmless for an archive found in the list, as its parser is started once. If the start fails,
  // the archive stays listed and a later open tries again.
  if (McfFss_Archive_parse(a) != 0) {
    McfFss_Archive_delReference(a);
    return nullptr;
  }
  return a;
}

void McfFss_vfsOpenDone(McfFss_Archive *a) {
  if (a != nullptr) McfFss_Archive_delReference(a);
}

void McfFss_Archive_addReference(McfFss_Archive *a) {
  Pal_Thread_doMutexLock(&a->refLock);
  a->refs++;
  Pal_Thread_doMutexUnlock(&a->refLock);
}

void McfFss_Archive_delReference(McfFss_Archive *a) {
  if (a == nullptr) return;
  Pal_Thread_doMutexLock(&a->refLock);
  // The result is noted under the lock and acted on after it, because destroyArchive destroys that
  // very lock.
  bool last = --a->refs == 0;
  Pal_Thread_doMutexUnlock(&a->refLock);
  if (last) destroyArchive(a);
}

int McfFss_Archive_parse(McfFss_Archive *a) {
  if (a == nullptr) return Mcf_Err_MissingArgument;
  Pal_Thread_doMutexLock(&a->refLock);
  int err = 0;
  // The state is set under refLock before the thread exists, so concurrent callers start one
  // parser between them. A failed start sets it back to 0 so that it can be repeated.
  if (a->parseState == 0 && !a->closed) {
    a->parseState = 1;
    err = Pal_Thread_create(a->context, &a->parser, 1, parserThread, a, "MCF Parser", 0);
    if (err != 0) a->parseState = 0;
  }
  Pal_Thread_doMutexUnlock(&a->refLock);
  return err;
}

int McfFss_Archive_parseSync(McfFss_Archive *a) {
  int err = McfFss_Archive_parse(a);
  if (err != 0) return err;
  Pal_Thread *t = nullptr;
  Pal_Thread_doMutexLock(&a->refLock);
  t = a->parser;
  // Whoever takes the handle joins the thread. A later call finds null and returns without
  // waiting.
  a->parser = nullptr;
  Pal_Thread_doMutexUnlock(&a->refLock);
  if (t != nullptr) err = Pal_Thread_join(t);
  return err;
}

int McfFss_Archive_close(McfFss_Archive *a) {
  if (a == nullptr) return Mcf_Err_MissingArgument;
  Pal_Thread_doMutexLock(&a->fileLock);
  if (a->closed) {
    Pal_Thread_doMutexUnlock(&a->fileLock);
    // The rest of the closing was done by an earlier call; this one gives up a reference and
    // nothing more.
    McfFss_Archive_delReference(a);
    return 0;
  }
  a->closed = 1;
  Pal_Thread *t = a->parser;
  a->parser = nullptr;
  // Must be released before the join: the parser takes this lock for its reads and could not
  // finish while it is held here.
  Pal_Thread_doMutexUnlock(&a->fileLock);
  if (t != nullptr) {
    Pal_Thread_shutdown(t);
    // The parser may be asleep waiting for room in the memory manager; it is woken after the
    // shutdown request so that it can end.
    if (a->store != nullptr) Mcf_Store_signalRoom(a->store);
    (void)Pal_Thread_join(t);
  }
  Mcf_Store *store = a->store;
  // Detached before it is freed, after the parser has ended. Member files still open find null
  // here and answer with an error.
  a->store = nullptr;
  Mcf_Component_freeAll(store, nullptr);
  if (a->url != nullptr) Url_setArchiveInfo(a->url, nullptr); // its own address's reference
  McfFss_Archive_delReference(a);                              // the list's
  return 0;
}

int McfFss_Archive_releaseFileLock(McfFss_Archive *a) {
  if (a == nullptr) return Mcf_Err_MissingArgument;
  Pal_Thread_doMutexLock(&a->fileLock);
  File *f = a->file;
  a->file = nullptr;
  int err = f != nullptr ? File_close(f) : 0;
  Pal_Thread_doMutexUnlock(&a->fileLock);
  return err;
}

int McfFss_Archive_getOriginalUrl(McfFss_Archive *a, Url **url) {
  if (a == nullptr || url == nullptr) return Mcf_Err_MissingArgument;
  *url = nullptr;
  if (a->closed) return File_Err_Open;
  *url = a->url;
  return 0;
}

void McfFss_vfsCloseUnusedArchives(Kelda_Context *context) {
  State *state = stateOf(context);
  if (state == nullptr) return;
  Pal_Thread_doMutexLock(&state->listLock);
  sweep(state, nullptr, 1, nullptr);
  Pal_Thread_doMutexUnlock(&state->listLock);
}

int McfFss_readFromArchive(McfFss_Archive *a, unsigned char *buffer, uint32_t length, void *, uint64_t position) {
  Pal_Thread_doMutexLock(&a->fileLock);
  // The position is not put back afterwards, as the parser seeks to its own place before a step.
  int err = a->file == nullptr ? File_Err_Open : File_setPos(a->file, position);
  uint32_t done = 0;
  while (err == 0 && done < length) {
    const unsigned char *data = nullptr;
    size_t n = 0;
    uint32_t ask = length - done < 4096 ? length - done : 4096;
    err = File_read(a->file, ask, &data, &n);
    if (err != 0) break;
    if (n > ask) n = ask;
    // A loan shorter than asked is taken as the end of the file and fails the read, unlike in the
    // parser's readBytes. The buffer may then hold the blocks copied so far.
    if (n < ask) {
      (void)File_readDone(a->file, 0); // the loan ends: nothing to tell
      err = Mcf_Err_ChunkCut;
      break;
    }
    memcpy(buffer + done, data, n);
    err = File_readDone(a->file, n);
    done += (uint32_t)n;
  }
  Pal_Thread_doMutexUnlock(&a->fileLock);
  return err;
}

int McfFss_Archive_getMetaValue(McfFss_Archive *a, int key, const unsigned char **value, uint32_t *length) {
  // The metadata is null until the parser has passed component 0, so an early call gets the same
  // answer as a null argument.
  if (a == nullptr || a->meta == nullptr || value == nullptr || length == nullptr) return Mcf_Err_MissingArgument;
  return Mcf_getMetaValue(a->meta, key, value, length);
}

int Mcf_Archive_setResourceLevels(McfFss_Archive *a, uint32_t maxMemory, uint32_t maxStore, int mode) {
  if (a == nullptr || a->store == nullptr) return Mcf_Err_MissingArgument;
  int err = Mcf_MemManager_setResourceLevels(Mcf_Store_memManager(a->store), maxMemory, maxStore, mode);
  Mcf_Store_signalRoom(a->store);
  return err;
}

int Mcf_Archive_getStatus(McfFss_Archive *a, uint32_t *memory, uint32_t *store) {
  if (a == nullptr || a->store == nullptr || memory == nullptr || store == nullptr) return Mcf_Err_MissingArgument;
  Mcf_MemManager *mm = Mcf_Store_memManager(a->store);
  Mcf_MemManager_getCurrentRam(mm, memory);
  Mcf_MemManager_getCurrTempDisk(mm, store);
  return 0;
}

Mcf_Store *McfFss_Archive_store(McfFss_Archive *a) { return a != nullptr ? a->store : nullptr; }

// Goes through the start ids in the order of the file header and skips those without a matching
// address. The caller's last address is found again by pointer or by equivalence; if it is no
// longer found, the listing ends with null.
int McfFss_enumerateArchiveStart(McfFss_Archive *a, const uint16_t *mime, const Url **address) {
  if (a == nullptr || address == nullptr) return Mcf_Err_MissingArgument;
  const Url *current = *address;
  *address = nullptr;
  bool passed = current == nullptr;
  for (uint32_t i = 0; i < a->header.startCount; i++) {
    const Url *u = Mcf_Component_getStartUrlFromId(a->store, mime, a->header.startIds[i]);
    if (u == nullptr) continue;
    if (passed) {
      *address = u;
      return 0;
    }
    if (u == current || Url_cmpEquivalent(u, current)) passed = true;
  }
  return 0;
}

// ---- Service operations.

int McfFss_initialise(Kelda_Context *context) {
  Fs *fs = Fs_get(context);
  if (fs == nullptr) return Error_MissingArgument;
  State *state = (State *)Pal_Mem_calloc(1, sizeof *state);
  if (state == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(context, &state->listLock);
  if (err != 0) {
    Pal_Mem_free(state);
    return err;
  }
  // Published after the lock is ready; until then stateOf answers null and the service's calls
  // decline.
  fs->mcfState = state;
  return 0;
}

void McfFss_finalise(Kelda_Context *context) {
  Fs *fs = Fs_get(context);
  State *state = stateOf(context);
  if (state == nullptr) return;
  while (state->list != nullptr) {
    ListEntry *e = state->list;
    // Unlinked before the close, which gives up the list's reference. An archive with member files
    // still open outlives this loop until they are closed.
    state->list = e->next;
    Url_destroy(e->url);
    McfFss_Archive *a = e->archive;
    Pal_Mem_free(e);
    McfFss_Archive_close(a);
  }
  Pal_Thread_doMutexDestroy(&state->listLock);
  Pal_Mem_free(state);
  fs->mcfState = nullptr;
}

int McfFss_open(File *file, const Url *url, uint32_t mode, uint32_t *grantedMode, Kelda_Context *context) {
  *grantedMode = 0;
  Url_ArchiveInfo *info = nullptr;
  Url_getArchiveInfo(url, &info);
  McfFss_Archive *a = nullptr;
  bool fromVfs = false;
  // An address that already carries an archive goes straight to it, without a search or a new
  // reference. Otherwise vfsOpen adds one, which fromVfs remembers for the end.
  if (info != nullptr && info->slot == (int)kMcfSlot) {
    a = (McfFss_Archive *)info;
  } else {
    a = McfFss_vfsOpen(context, url, mode);
    if (a == nullptr) return File_Err_NotMcf;
    fromVfs = true;
  }
  int err = 0;
  Mcf_Component *c = nullptr;
  bool directory = false;
  if (a->closed || a->file == nullptr || a->store == nullptr) err = File_Err_Open;
  uint16_t *m = err == 0 ? Url_toString(url, Url_Path | Url_Query) : nullptr;
  uint16_t *base = err == 0 ? Url_toString(a->url, Url_Path | Url_Query) : nullptr;
  if (err == 0 && (m == nullptr || base == nullptr)) err = Mcf_Err_MissingArgument;
  if (err == 0) {
    size_t mn = ustrlen(m), bn = ustrlen(base);
    bool begins = mn >= bn && memcmp(m, base, bn * sizeof(uint16_t)) == 0;
    // With the base /t.mcf, both /t.mcf and /t.mcf/ are the directory, and in list mode so is
    // /t.mcf/img. Without list mode, /t.mcf/a.png is a member. A list address that does not begin
    // with the base is refused.
    if (((mn == bn + 1 || (mode & File_Mode_List)) && begins) || (mn == bn && begins)) directory = true;
    else if ((mode & File_Mode_List) && !begins) err = File_Err_NotSupported;
  }
  Pal_Mem_free(m);
  Pal_Mem_free(base);
  if (err == 0 && directory) {
    if ((mode & ~(uint32_t)(0x1 | 0x8 | 0x10 | 0x20 | 0x800 | 0x100000 | 0x2000000 | 0x4000000)) != 0) {
      err = File_Err_NotSupported;
    }
  } else if (err == 0) {
    if ((mode & ~(uint32_t)(0x1 | 0x10 | 0x20 | 0x40 | 0x800 | 0x100000 | 0x2000000 | 0x4000000)) != 0 ||
        (mode & File_Mode_Read) == 0) {
      err = File_Err_NotSupported;
    }
    // May wait for the parser to reach the member, so an open can succeed while the archive is
    // still being read.
    if (err == 0) err = Mcf_Component_getByUrl(url, a->store, &c);
    if (err == 0 && c == nullptr) err = Mcf_Err_NoMember;
    if (err == 0) Mcf_Component_openCount(c, 1);
  }
  Member *h = nullptr;
  if (err == 0) {
    h = (Member *)Pal_Mem_calloc(1, sizeof *h);
    if (h == nullptr) {
      err = Error_OutOfMemory;
      if (c != nullptr) Mcf_Component_openCount(c, -1);
    }
  }
  if (err == 0) {
    h->component = c;
    h->archive = a;
    // The open file's own reference, taken before the one from vfsOpen is dropped, so the count
    // cannot reach 0 in between.
    McfFss_Archive_addReference(a);
    file->serviceHandle = h;
    file->context = context;
    *grantedMode = mode;
  }
  if (fromVfs) McfFss_vfsOpenDone(a);
  return err;
}

int McfFss_close(File *file) {
  Member *h = memberOf(file);
  if (h == nullptr) return Mcf_Err_MissingArgument;
  // A loan still out is reported, but the file is closed all the same.
  int err = loanOut(file) ? File_Err_LoanOut : 0;
  // After the archive was closed the component has been freed with the store, so its count must
  // not be touched.
  if (h->component != nullptr && h->archive->store != nullptr) Mcf_Component_openCount(h->component, -1);
  McfFss_Archive *a = h->archive;
  Pal_Mem_free(h);
  file->serviceHandle = nullptr;
  McfFss_Archive_delReference(a);
  return err;
}

int McfFss_read(File *file, size_t maximum, const unsigned char **data, size_t *length) {
  *data = nullptr;
  *length = 0;
  Member *h = memberOf(file);
  if (h == nullptr) return Mcf_Err_MissingArgument;
  if (h->component == nullptr) return File_Err_NotSupported;
  if (loanOut(file)) return File_Err_LoanOut;
  if (maximum > sizeof h->buffer) return Error_OutOfMemory;
  if (h->archive->store == nullptr) return File_Err_Open;
  uint32_t got = 0;
  int err = Mcf_Component_readDataStore(h->component, h->position, (uint32_t)maximum, h->buffer, &got);
  if (err != 0) return err;
  *data = h->buffer;
  *length = got;
  file->mode |= File_Mode_LoanOut;
  return 0;
}

int McfFss_readDone(File *file, size_t used) {
  Member *h = memberOf(file);
  if (h == nullptr) return Mcf_Err_MissingArgument;
  if (!loanOut(file)) return File_Err_NoLoan;
  uint64_t end = Mcf_Component_getDataLength(h->component);
  // The position stops at the end of the data: 90 with 20 used and a length of 100 gives 100.
  h->position = h->position + used > end ? end : h->position + used;
  file->mode &= ~(uint32_t)File_Mode_LoanOut;
  return 0;
}

int McfFss_getPos(File *file, uint64_t *position) {
  *position = 0;
  Member *h = memberOf(file);
  if (h == nullptr) return Mcf_Err_MissingArgument;
  if (h->component == nullptr) return File_Err_NotSupported;
  if (loanOut(file)) return File_Err_LoanOut;
  *position = h->position;
  return 0;
}

int McfFss_setPos(File *file, uint64_t position) {
  Member *h = memberOf(file);
  if (h == nullptr) return Mcf_Err_MissingArgument;
  if (h->component == nullptr) return File_Err_NotSupported;
  if (loanOut(file)) return File_Err_LoanOut;
  // A position equal to the length is allowed.
  if (position > Mcf_Component_getDataLength(h->component)) return Mcf_Err_Seek;
  h->position = position;
  return 0;
}

int McfFss_getInfo(File *file, uint32_t item, void **value) {
  *value = nullptr;
  Member *h = memberOf(file);
  if (h == nullptr) return Mcf_Err_MissingArgument;
  switch (item) {
  case File_Info_MimeType: {
    if (h->component == nullptr) return File_Err_NotSupported;
    const uint16_t *mime = Mcf_Component_getMime(h->component);
    // Without a MIME type in the component header, the type is looked up from the address.
    if (mime == nullptr) {
      uint32_t type = 0;
      (void)File_getTypeFromUrl(file->url, &mime, &type);
    }
    *value = (void *)mime;
    return 0;
  }
  case File_Info_FileType: {
    uint32_t type = 0;
    int err = File_getType(file, nullptr, &type);
    *value = (void *)(uintptr_t)type;
    return err;
  }
  case File_Info_Length: {
    if (h->component == nullptr) return File_Err_NotSupported;
    // Kept in the handle because the caller gets a pointer to it, which holds until the file is
    // closed.
    h->length = Mcf_Component_getDataLength(h->component);
    *value = &h->length;
    return 0;
  }
  default:
    return File_Err_UnknownItem;
  }
}

int McfFss_enumerateDirectory(File *file, const uint16_t **name) {
  *name = nullptr;
  Member *h = memberOf(file);
  if (h == nullptr || (file->mode & File_Mode_List) == 0) return Mcf_Err_MissingArgument;
  McfFss_Archive *a = h->archive;
  if (a->store == nullptr) return File_Err_Open;
  uint16_t *m = Url_toString(file->url, Url_Path | Url_Query);
  uint16_t *base = Url_toString(a->url, Url_Path | Url_Query);
  if (m == nullptr || base == nullptr) {
    Pal_Mem_free(m);
    Pal_Mem_free(base);
    return Error_OutOfMemory;
  }
  size_t bn = ustrlen(base), mn = ustrlen(m);
  // What follows the base and its slash is the directory inside the archive: /t.mcf/img/ gives
  // img/, and the archive's own address gives an empty text, which lists the top level.
  const uint16_t *dir = mn > bn ? m + bn + 1 : m + mn;
  size_t dn = ustrlen(dir);
  // For img/ the name img/a.png is delivered, img/x/b.png is skipped as lying deeper, and img/
  // itself is skipped as not longer. The cursor in the handle lets the next call go on from there;
  // null with result 0 is the end.
  for (;;) {
    const uint16_t *next = Mcf_Component_enumerateById(&h->cursor, a->store);
    if (next == nullptr) break;
    if ((size_t)ustrlen(next) <= dn || memcmp(next, dir, dn * sizeof(uint16_t)) != 0) continue;
    bool deeper = false;
    for (const uint16_t *p = next + dn; *p != 0; p++) deeper = deeper || *p == '/';
    if (!deeper) {
      *name = next;
      break;
    }
  }
  Pal_Mem_free(m);
  Pal_Mem_free(base);
  return 0;
}

namespace {
int getOriginalUrl(Url_ArchiveInfo *info, Url **url) {
  return McfFss_Archive_getOriginalUrl((McfFss_Archive *)info, url);
}
int releaseFileLock(Url_ArchiveInfo *info) { return McfFss_Archive_releaseFileLock((McfFss_Archive *)info); }
} // namespace

int Fs_Systems_registerMcfFss(struct Kelda_Context *context, int flag) {
  Fss s = {};
  s.name = "Mcf";
  s.initialise = McfFss_initialise;
  s.finalise = McfFss_finalise;
  s.open = McfFss_open;
  s.close = McfFss_close;
  s.read = McfFss_read;
  s.readDone = McfFss_readDone;
  s.getPos = McfFss_getPos;
  s.setPos = McfFss_setPos;
  s.getInfo = McfFss_getInfo;
  s.enumerateDirectory = McfFss_enumerateDirectory;
  s.getOriginalUrl = getOriginalUrl;
  s.releaseFileLock = releaseFileLock;
  return Fs_registerService(context, Fs_Slot_Mcf, &s, flag);
}

// ---- Enumerations and tests of addresses.

int McfFss_confirmResource(const Url *url, void *) {
  Url_ArchiveInfo *info = nullptr;
  Url_getArchiveInfo(url, &info);
  return info != nullptr && McfFss_Archive_isMcfArchive(info);
}

// The slot number tells which service an address's archive belongs to, and so whether the cast to
// McfFss_Archive is allowed.
int McfFss_Archive_isMcfArchive(const Url_ArchiveInfo *info) { return info != nullptr && info->slot == (int)kMcfSlot; }

int McfFss_enumerateArchive(McfFss_Archive *a, const uint16_t **name) {
  if (a == nullptr || name == nullptr || a->store == nullptr) return Mcf_Err_MissingArgument;
  // The caller's pointer is both input and output: it holds the last name and is moved to the next
  // one.
  Mcf_Component_enumerateByName(name, a->store);
  return 0;
}

int McfFss_enumerateArchiveById(McfFss_Archive *a, uint32_t *id, const uint16_t **name) {
  if (a == nullptr || id == nullptr || name == nullptr || a->store == nullptr) return Mcf_Err_MissingArgument;
  *name = Mcf_Component_enumerateById(id, a->store);
  return 0;
}

int McfFss_enumerateArchiveUrlStrings(McfFss_Archive *a, const uint16_t **text) {
  if (a == nullptr || text == nullptr || a->store == nullptr) return Mcf_Err_MissingArgument;
  Mcf_Component_enumerateUrlString(text, a->store);
  return 0;
}

int McfFss_Archive_open(Kelda_Context *context, const Url *address, McfFss_Archive **archive) {
  State *state = stateOf(context);
  if (state == nullptr || archive == nullptr) return Mcf_Err_MissingArgument;
  // A new archive returned here is neither listed nor being parsed; McfFss_Archive_parse starts
  // that.
  return archiveOpen(context, state, address, archive, 0);
}

int McfFss_Archive_openCached(Kelda_Context *context, const Url *address, McfFss_Archive **archive) {
  State *state = stateOf(context);
  if (state == nullptr || archive == nullptr) return Mcf_Err_MissingArgument;
  return archiveOpen(context, state, address, archive, 1);
}
