// The component store of a theme-package archive and its memory manager;
// see mcf_archive.h.
#include <string.h>

#include "libraries/files/mcf_archive.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/containers/redblack.h"
#include "libraries/strings/text/ustring.h"

// A byte range of a component's stream. A probe (a single position) is
// equal to the range that holds it.
struct Mcf_Range {
  // In a stored chunk or piece this is the first byte it covers, counted in the component's whole
  // stream, header included.
  uint64_t position;
  uint64_t length;
  // Set to 1 only in search keys built on the stack; ranges kept in a tree have 0 here.
  int probe;
};

namespace {

// Where the bytes of a piece are held: in its own block, in the temporary file, or still in the
// archive itself.
enum { InMemory = 0, InStore = 1, InArchive = 2 };

// One run of stream bytes. Its range serves as the tree key while the piece is the tree's value,
// so both live and die together.
struct Piece {
  Mcf_Range r;
  int kind;
  unsigned char *block;
  // An offset in the temporary file for InStore and in the archive for InArchive. It stays 0 for
  // InMemory, where block is used instead.
  uint64_t location;
};

} // namespace

// A span of the stream announced by the parser, with the pieces that have arrived for it so far.
// The range has to stay the first member, because Mcf_Component_updateDataSeek treats a chunk
// pointer as a range pointer.
struct Mcf_StoredChunk {
  Mcf_Range r;
  RedBlack *pieces;
};

namespace {

typedef Mcf_StoredChunk Chunk;

// What a waiting thread needs before it looks again. WaitComplete serves as a signal that wakes
// all requests, whatever their kind.
enum { WaitComplete = 0, WaitHeader = 1, WaitChunk = 2, WaitData = 3 };

} // namespace

// One sleeping thread. The request belongs to waitFor, which allocates and frees it; the pending
// list merely links it, under the store lock.
struct Mcf_Request {
  int kind;
  Pal_Thread_Semaphore semaphore;
  uint64_t position;
  Mcf_Request *next;
};

namespace {

// One bit for each header field already set; 1 + 2 + 4 + 8 gives 15. A bit says that the setter
// has run, not that the text is non-null, so readers of name and mime test the pointer as well.
enum { HasName = 1, HasMime = 2, HasFlags = 4, HasLength = 8, HeaderComplete = 15 };

const uint16_t kUrlMime[] = {'a', 'p', 'p', 'l', 'i', 'c', 'a', 't', 'i', 'o', 'n', '/', 'v', 'n', 'd', '.', 'q',
                             'u', 'a', 'r', 'e', 'l', '.', 'm', 'c', 'f', '.', 'u', 'r', 'l', 0};

// The result is the order of the stored range relative to the key. With a stored range of position
// 100 and length 50, a probe at 149 gives 0 and one at 150 gives -1. Subtracting the positions
// avoids the overflow that position + length could have. A stored range of length 0 matches no
// probe. Two stored ranges are compared by start alone.
int compareRanges(const void *a, const void *b) {
  const Mcf_Range *stored = (const Mcf_Range *)a, *key = (const Mcf_Range *)b;
  if (key->probe) {
    if (key->position < stored->position) return 1;
    if (key->position - stored->position >= stored->length) return -1;
    return 0;
  }
  return stored->position < key->position ? -1 : stored->position > key->position ? 1 : 0;
}

// Destructor for the piece trees, also used for a piece that failed to enter one. The memory
// manager's byte counters are left unchanged.
void freePiece(void *p) {
  Piece *piece = (Piece *)p;
  Pal_Mem_free(piece->block);
  Pal_Mem_free(piece);
}

// Destructor for a component's chunk tree. The pieces go first, as they are reached through the
// chunk.
void freeChunk(void *p) {
  Chunk *chunk = (Chunk *)p;
  RedBlack_destroyTree(chunk->pieces);
  Pal_Mem_free(chunk);
}

} // namespace

struct Mcf_Component {
  uint32_t bits;
  // Null until makeAddress succeeds. The component owns it, and the lookups hand out this same
  // pointer, so it is good only until Mcf_Component_freeAll.
  Url *url;
  uint16_t *name;
  uint16_t *mime;
  uint32_t flags;
  // Counts the data alone, without the header that precedes it in the stream.
  uint64_t dataLength;
  uint32_t id;
  Mcf_Store *store;
  int openCount;
  RedBlack *chunks;
  int start;
  uint16_t *urlString;
  // Stream position at which the data begins; readers' positions are counted from here.
  uint32_t startOffset;
  Mcf_Component *next;
};

// Decides where arriving bytes are kept and fetches them again. It has no lock of its own: the
// chunk and nibble calls reach it with the store lock held.
struct Mcf_MemManager {
  uint32_t maxMemory;
  // Starts at 0, so the temporary file takes no bytes until a limit is set.
  uint32_t maxStore;
  uint32_t memoryUsed;
  // Doubles as the offset in the temporary file where the next piece is written.
  uint32_t storeUsed;
  int mode;
  File *store;
  Kelda_Context *context;
  Url *storeUrl;
  uint16_t *storeFolder; // where the store's file is made
  int storeState; // 0 never opened, 1 writing, 2 reading
  // The latest failure to keep a piece, never cleared. Mcf_Err_NoRoom is not recorded, since the
  // caller can wait and try again.
  int lastError;
  int levelsSet;
  // The value 1 lets a piece be recorded by its archive position when its bytes are not kept.
  int offsetMode;
  McfFss_Archive *archive;
};

// Owns its components and memory manager. The archive address and the context are borrowed and
// have to outlive the store.
struct Mcf_Store {
  uint32_t flags; // bit 0: complete
  int count;
  Mcf_Component *first, *last;
  const Url *archiveUrl;
  Kelda_Context *context;
  // Requests of threads now inside waitFor, newest first.
  Mcf_Request *pending;
  Pal_Thread_Mutex lock;
  Mcf_MemManager *mm;
  // Signalled by Mcf_Store_signalRoom; Mcf_Component_addNibble sleeps on it when no place is left
  // for its bytes.
  Pal_Thread_Semaphore room;
};

namespace {

bool complete(const Mcf_Store *s) { return (s->flags & 1) != 0; }

// Wakes the requests that the parser's progress satisfies; the store lock must be held. Position
// and length matter only for chunks and data. A woken thread checks the store again for itself, so
// waking one too many does no harm.
void processActions(Mcf_Store *s, int kind, uint64_t position, uint64_t length) {
  for (Mcf_Request **p = &s->pending; *p != nullptr;) {
    Mcf_Request *r = *p;
    // The test r->position >= position comes before the subtraction, which would otherwise wrap.
    // Data of length 50 at 100 wakes waiters at 100 to 150, both included.
    bool wake = kind == WaitComplete || (r->kind == kind && (kind == WaitHeader ||
                                                             (kind == WaitChunk && r->position == position) ||
                                                             (kind == WaitData && r->position >= position &&
                                                              r->position - position <= length)));
    if (wake) {
      *p = r->next;
      // Unlinked before the signal, so a request is signalled once. The request is still alive
      // here, because its waiter must get the store lock back before freeing it.
      r->next = nullptr;
      Pal_Thread_semaphoreSignal(&r->semaphore);
    } else {
      p = &r->next;
    }
  }
}

// Waits, with the store lock given up meanwhile, until the parser's
// progress of the kind is signalled. 0, 51 on shutdown, 1 out of memory.
int waitFor(Mcf_Store *s, int kind, uint64_t position) {
  Mcf_Request *r = (Mcf_Request *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_semaphoreInit(s->context, &r->semaphore, 0, 1);
  if (err != 0) {
    Pal_Mem_free(r);
    return err;
  }
  r->kind = kind;
  r->position = position;
  // Queued before the lock is given up, so progress made between the unlock and the wait still
  // finds the request, and the semaphore keeps the signal.
  r->next = s->pending;
  s->pending = r;
  Pal_Thread_doMutexUnlock(&s->lock);
  err = Pal_Thread_semaphoreWaitInterruptible(&r->semaphore);
  // Other threads may have changed the store during the wait, so callers must look up again
  // whatever they were waiting for.
  Pal_Thread_doMutexLock(&s->lock);
  // A signalled request is already unlinked and the loop finds nothing. After an interrupted wait
  // it is still in the list and must leave it before being freed.
  for (Mcf_Request **p = &s->pending; *p != nullptr; p = &(*p)->next) {
    if (*p == r) {
      *p = r->next;
      break;
    }
  }
  Pal_Thread_semaphoreDestroy(&r->semaphore);
  Pal_Mem_free(r);
  return err;
}

// Each header setter calls this, so the address appears as soon as the name is known. A failure is
// not reported: url stays null and the next setter to run tries again.
void makeAddress(Mcf_Component *c) {
  if ((c->bits & HasName) == 0 || c->name == nullptr || c->url != nullptr || c->store->archiveUrl == nullptr) return;
  Url *packed = nullptr;
  if (Mcf_Support_createComponentUrl(c->store->archiveUrl, c->name, &packed) == 0) c->url = packed;
}

// A field can be set once, and a null text counts as setting it. The bit is set only after the
// copy succeeded, so a call that ran out of memory may be repeated.
int setText(Mcf_Component *c, uint32_t bit, uint16_t **field, const uint16_t *text) {
  if (c == nullptr) return Mcf_Err_Argument;
  if (c->bits & bit) return Mcf_Err_FieldTwice;
  if (text != nullptr) {
    *field = ustrdup(text);
    if (*field == nullptr) return Error_OutOfMemory;
  }
  c->bits |= bit;
  makeAddress(c);
  return 0;
}

// Destroying the chunk tree also frees the chunks and, through freeChunk, their pieces. The
// component is not taken out of the store's list, so the caller must have read next beforehand.
void freeComponent(Mcf_Component *c) {
  RedBlack_destroyTree(c->chunks);
  Pal_Mem_free(c->name);
  Pal_Mem_free(c->mime);
  Pal_Mem_free(c->urlString);
  Url_destroy(c->url);
  Pal_Mem_free(c);
}

Chunk *findChunk(Mcf_Component *c, uint64_t position) {
  Chunk *chunk = nullptr;
  return Mcf_Component_getNibbleTree(c->chunks, position, &chunk) == 0 ? chunk : nullptr;
}

// ---- Temporary store.

// Names the store's file by thirty-two random bits in its folder, as the
// cache names its data files: neither guessable nor shared between
// processes. The exclusive create at the first write settles any clash.
int nameStore(Mcf_MemManager *mm) {
  // The first value lands at bit 17 and up, the second at bit 2 and up, and two bits of the third
  // fill bits 0 and 1.
  uint32_t bits = ((uint32_t)Pal_rand() << 15 | (uint32_t)Pal_rand()) << 2 | ((uint32_t)Pal_rand() & 3);
  char name[24];
  usnprintfchar(name, sizeof name, "mcf%08x.tmp", (unsigned)bits);
  size_t n = ustrlen(mm->storeFolder);
  // The name has 3 + 8 + 4 = 15 characters; the sixteenth is the terminating 0, which the copy
  // loop below brings along. No separator is added, so the folder text has to end with one.
  uint16_t *text = (uint16_t *)Pal_Mem_malloc((n + 16) * sizeof(uint16_t));
  if (text == nullptr) return Error_OutOfMemory;
  memcpy(text, mm->storeFolder, n * sizeof(uint16_t));
  for (int i = 0; i < 16; i++) text[n + i] = (uint16_t)(unsigned char)name[i];
  Url *url = Url_create(text);
  Pal_Mem_free(text);
  if (url == nullptr) return Error_OutOfMemory;
  // The old address goes only once the new one exists, so a failure leaves the manager with a
  // usable name.
  Url_destroy(mm->storeUrl);
  mm->storeUrl = url;
  return 0;
}

// Closes the present handle and opens the file again in another mode. The state changes only when
// the open succeeds.
int storeOpen(Mcf_MemManager *mm, uint32_t mode, int state) {
  if (mm->store != nullptr) {
    Error_signalOomIfOom(File_close(mm->store));
    mm->store = nullptr;
  }
  int err = 0;
  // Later opens must reach the file that already holds data, so only the first is exclusive and
  // may change the name.
  if (mm->storeState == 0) {
    // The first open creates the file; a name already taken is drawn again.
    for (int tries = 0; tries < 100; tries++) {
      err = File_open(mm->storeUrl, mode | File_Mode_Exclusive, &mm->store, nullptr, mm->context);
      // Any other error, not just a taken name, leads to a new name and another try; after 100
      // tries the last error is returned.
      if (err == 0 || err == Error_OutOfMemory || err == Error_Shutdown) break;
      int named = nameStore(mm);
      if (named != 0) {
        err = named;
        break;
      }
    }
  } else {
    err = File_open(mm->storeUrl, mode, &mm->store, nullptr, mm->context);
  }
  if (err == File_Err_Open) err = Mcf_Err_StoreOpen;
  if (err != 0) {
    mm->store = nullptr;
    return err;
  }
  mm->storeState = state;
  return 0;
}

// Writes at storeUsed but does not advance it. Mcf_MemManager_setData does that once the piece is
// in its tree, so the bytes of a failed attempt are overwritten by the next piece.
int storeWrite(Mcf_MemManager *mm, const unsigned char *bytes, uint32_t length) {
  int err = 0;
  if (mm->storeState == 0) err = storeOpen(mm, 20, 1);
  else if (mm->storeState == 2) err = storeOpen(mm, 18, 1);
  if (err != 0) return err;
  err = File_setPos(mm->store, mm->storeUsed);
  uint32_t done = 0;
  while (err == 0 && done < length) {
    // Written in blocks of at most 4096 bytes: 10000 bytes go out as 4096, 4096 and 1808.
    uint32_t n = length - done < 4096 ? length - done : 4096;
    unsigned char *buffer = nullptr;
    size_t room = 0;
    err = File_write(mm->store, n, &buffer, &room);
    if (err != 0) break;
    if (room < n || buffer == nullptr) {
      (void)File_writeDone(mm->store, 0);
      err = Error_OutOfMemory;
      break;
    }
    memcpy(buffer, bytes + done, n);
    err = File_writeDone(mm->store, n);
    done += n;
  }
  return err;
}

// One handle serves both directions, so reading after a write reopens the file, and so does the
// next write.
int storeRead(Mcf_MemManager *mm, uint64_t at, unsigned char *out, uint32_t length) {
  int err = 0;
  if (mm->storeState == 0) err = storeOpen(mm, 20, 1);
  if (err == 0 && mm->storeState != 2) err = storeOpen(mm, 17, 2);
  if (err == 0) err = File_setPos(mm->store, at);
  uint32_t done = 0;
  while (err == 0 && done < length) {
    const unsigned char *data = nullptr;
    size_t n = 0;
    uint32_t ask = length - done < 4096 ? length - done : 4096;
    err = File_read(mm->store, ask, &data, &n);
    if (err != 0) break;
    // Keeps the copy within the room left in out, whatever size the file layer offers. A smaller
    // block is fine, as the loop asks again for the remainder.
    if (n > ask) n = ask;
    if (n == 0) {
      (void)File_readDone(mm->store, 0);
      err = Error_OutOfMemory; // a short read
      break;
    }
    memcpy(out + done, data, n);
    err = File_readDone(mm->store, n);
    done += (uint32_t)n;
  }
  return err;
}

} // namespace

// In mode 0 memory is tried first, then the temporary file, then a reference into the archive.
// With a limit of 102400 and 100000 bytes used, a piece of 4096 would make 104096 and so passes on
// to the next place. Mode 1 refuses all pieces; other modes keep bytes in memory whatever the
// limit. Null bytes can only become an archive reference. The sums are made in 64 bits so that
// they cannot wrap.
int Mcf_MemManager_setData(Mcf_MemManager *mm, RedBlack *pieces, uint64_t position, uint64_t filePosition,
                           const unsigned char *bytes, uint32_t length) {
  int kind;
  if (mm->mode == 1) return Mcf_Err_Argument;
  if (mm->mode != 0 && bytes != nullptr) kind = InMemory;
  else if (bytes != nullptr && (uint64_t)mm->memoryUsed + length <= mm->maxMemory) kind = InMemory;
  else if (bytes != nullptr && (uint64_t)mm->storeUsed + length <= mm->maxStore) kind = InStore;
  else if (mm->offsetMode == 1) kind = InArchive;
  else return Mcf_Err_NoRoom;
  Piece *piece = (Piece *)Pal_Mem_calloc(1, sizeof *piece);
  if (piece == nullptr) return Error_OutOfMemory;
  piece->r = Mcf_Range{position, length, 0};
  piece->kind = kind;
  int err = 0;
  if (kind == InMemory) {
    piece->block = (unsigned char *)Pal_Mem_malloc(length > 0 ? length : 1);
    if (piece->block == nullptr) err = Error_OutOfMemory;
    else memcpy(piece->block, bytes, length);
  } else if (kind == InStore) {
    piece->location = mm->storeUsed;
    err = storeWrite(mm, bytes, length);
  } else {
    piece->location = filePosition;
  }
  // The piece enters the tree last, when its bytes are in place, so a reader cannot find one that
  // is half filled.
  if (err == 0) err = RedBlack_add(pieces, &piece->r, piece);
  if (err != 0) {
    freePiece(piece);
    // Mcf_Component_readDataStore looks at this before it waits for a missing piece, and gives up
    // if it is set.
    mm->lastError = err;
    return err;
  }
  // Counted only after success. An archive reference uses up neither limit.
  if (kind == InMemory) mm->memoryUsed += length;
  else if (kind == InStore) mm->storeUsed += length;
  return 0;
}

// Hands back a fresh copy that the caller must free. It stops at the end of one piece, so callers
// loop: for a piece at 100 of length 50, asking for 64 bytes at 130 gives offset 30 and only 20
// bytes. storeLock must be held on entry and is held again on return.
int Mcf_MemManager_getData(Mcf_MemManager *mm, RedBlack *pieces, uint64_t position, uint32_t maximum,
                           unsigned char **bytes, uint32_t *length, Pal_Thread_Mutex *storeLock) {
  *bytes = nullptr;
  *length = 0;
  Mcf_Range probe = {position, 0, 1};
  void *data = nullptr;
  if (RedBlack_get(pieces, &probe, &data) != 0) return Mcf_Err_NotFound;
  Piece *piece = (Piece *)data;
  uint64_t offset = position - piece->r.position;
  uint64_t rest = piece->r.length - offset;
  uint32_t n = rest < maximum ? (uint32_t)rest : maximum;
  unsigned char *block = (unsigned char *)Pal_Mem_malloc(n > 0 ? n : 1);
  if (block == nullptr) return Error_OutOfMemory;
  int err = 0;
  if (piece->kind == InMemory) {
    memcpy(block, piece->block + offset, n);
  } else if (piece->kind == InStore) {
    // Read with the lock kept, because the file handle, its position and its state are shared by
    // the whole store.
    err = storeRead(mm, piece->location + offset, block, n);
  } else {
    // The archive read runs without the lock, so the parser and other readers can go on. The piece
    // remains valid meanwhile, since it stays in its tree until the tree is destroyed.
    Pal_Thread_doMutexUnlock(storeLock);
    err = McfFss_readFromArchive(mm->archive, block, n, nullptr, piece->location + offset);
    Pal_Thread_doMutexLock(storeLock);
  }
  if (err != 0) {
    Pal_Mem_free(block);
    return err;
  }
  *bytes = block;
  *length = n;
  return 0;
}

// Finds the chunk that holds the position, which need not be its start. The result is null on
// failure.
int Mcf_Component_getNibbleTree(RedBlack *chunkTree, uint64_t position, Mcf_StoredChunk **chunk) {
  if (chunk != nullptr) *chunk = nullptr;
  if (chunkTree == nullptr || chunk == nullptr) return Mcf_Err_Argument;
  Mcf_Range probe = {position, 0, 1};
  void *data = nullptr;
  if (RedBlack_get(chunkTree, &probe, &data) != 0) return Mcf_Err_NotFound;
  *chunk = (Mcf_StoredChunk *)data;
  return 0;
}

// ---- Store and components.

int Mcf_Store_create(Kelda_Context *context, const Url *archiveUrl, McfFss_Archive *archive, Mcf_Store **out) {
  *out = nullptr;
  Mcf_Store *s = (Mcf_Store *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return Error_OutOfMemory;
  // Only the pointer is kept; Mcf_Component_freeAll does not release it.
  s->archiveUrl = archiveUrl;
  s->context = context;
  int err = Pal_Thread_mutexInit(context, &s->lock);
  if (err == 0) err = Pal_Thread_semaphoreInit(context, &s->room, 0, 1);
  if (err == 0) err = Mcf_MemManager_open(&s->mm, context, archive);
  if (err != 0) {
    Pal_Mem_free(s);
    return err;
  }
  *out = s;
  return 0;
}

// Appends at the end, so lists and enumerations follow the order of adding. Ids are not checked
// for duplicates; lookups by id take the first match.
int Mcf_Component_add(Mcf_Store *s, Mcf_Component **out, uint32_t id) {
  *out = nullptr;
  if (s == nullptr) return Mcf_Err_Argument;
  Mcf_Component *c = (Mcf_Component *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  // The tree frees its chunks through freeChunk. The keys need no destructor, being part of the
  // chunks.
  int err = RedBlack_createTree(compareRanges, nullptr, freeChunk, 0, s->context, &c->chunks);
  if (err != 0) {
    Pal_Mem_free(c);
    return err;
  }
  c->id = id;
  c->store = s;
  if (s->last != nullptr) s->last->next = c;
  else s->first = c;
  s->last = c;
  s->count++;
  *out = c;
  return 0;
}

// An unknown id still returns 0, so callers have to test *out. It takes no lock, since
// Mcf_Component_enumerateById calls it with the lock held.
int Mcf_Component_getById(uint32_t id, Mcf_Store *s, Mcf_Component **out) {
  *out = nullptr;
  if (s == nullptr) return Mcf_Err_Argument;
  for (Mcf_Component *c = s->first; c != nullptr; c = c->next) {
    if (c->id == id) {
      *out = c;
      break;
    }
  }
  return 0;
}

// Finds only what is there now and does not wait for the parser. As with ids, no match gives 0 and
// a null *out.
int Mcf_Component_getByName(const uint16_t *name, Mcf_Store *s, Mcf_Component **out) {
  *out = nullptr;
  if (s == nullptr || name == nullptr) return Mcf_Err_Argument;
  for (Mcf_Component *c = s->first; c != nullptr; c = c->next) {
    if ((c->bits & HasName) && c->name != nullptr && ustrcmp(c->name, name) == 0) {
      *out = c;
      break;
    }
  }
  return 0;
}

// Blocks until a matching component has its whole header or the store is complete. A match with a
// header still in progress is passed over, so the caller gets one whose fields are all set.
int Mcf_Component_getByUrl(const Url *url, Mcf_Store *s, Mcf_Component **out) {
  *out = nullptr;
  if (s == nullptr || url == nullptr) return Mcf_Err_Argument;
  Pal_Thread_doMutexLock(&s->lock);
  int err = 0;
  for (;;) {
    for (Mcf_Component *c = s->first; c != nullptr && *out == nullptr; c = c->next) {
      if ((c->bits & HeaderComplete) == HeaderComplete && c->url != nullptr && Url_cmpEquivalent(c->url, url)) {
        *out = c;
      }
    }
    if (*out != nullptr || complete(s)) break;
    err = waitFor(s, WaitHeader, 0);
    if (err != 0) break;
  }
  Pal_Thread_doMutexUnlock(&s->lock);
  // Shutdown is reported like an address that was not found: 0 with a null *out.
  return err == Error_Shutdown ? 0 : err;
}

int Mcf_Component_setName(Mcf_Component *c, const uint16_t *name) { return setText(c, HasName, &c->name, name); }
int Mcf_Component_setMime(Mcf_Component *c, const uint16_t *mime) { return setText(c, HasMime, &c->mime, mime); }

int Mcf_Component_setFlags(Mcf_Component *c, uint32_t flags) {
  if (c == nullptr) return Mcf_Err_Argument;
  if (c->bits & HasFlags) return Mcf_Err_FieldTwice;
  c->flags = flags;
  c->bits |= HasFlags;
  makeAddress(c);
  return 0;
}

int Mcf_Component_setDataLength(Mcf_Component *c, void *, uint32_t low, uint32_t high) {
  if (c == nullptr) return Mcf_Err_Argument;
  if (c->bits & HasLength) return Mcf_Err_FieldTwice;
  // A high half of 1 and a low half of 5 give 4294967301.
  c->dataLength = (uint64_t)high << 32 | low;
  c->bits |= HasLength;
  makeAddress(c);
  return 0;
}

const uint16_t *Mcf_Component_getName(const Mcf_Component *c) { return c != nullptr && (c->bits & HasName) ? c->name : nullptr; }
const uint16_t *Mcf_Component_getMime(const Mcf_Component *c) { return c != nullptr && (c->bits & HasMime) ? c->mime : nullptr; }
uint32_t Mcf_Component_getFlags(const Mcf_Component *c) { return c != nullptr && (c->bits & HasFlags) ? c->flags : 0; }
uint64_t Mcf_Component_getDataLength(const Mcf_Component *c) {
  return c != nullptr && (c->bits & HasLength) ? c->dataLength : 0;
}
const Url *Mcf_Component_getUrl(const Mcf_Component *c) { return c != nullptr ? c->url : nullptr; }
uint32_t Mcf_Component_getId(const Mcf_Component *c) { return c != nullptr ? c->id : 0; }
void Mcf_Component_setStart(Mcf_Component *c) { c->start = 1; }

// This is the call that wakes header waiters, so it has to follow the header setters; they signal
// nothing themselves. A thread in Mcf_Component_getByUrl looks again only after this or after the
// end of parsing.
void Mcf_Component_applyStartOffset(Mcf_Component *c, uint32_t offset) {
  Pal_Thread_doMutexLock(&c->store->lock);
  c->startOffset = offset;
  processActions(c->store, WaitHeader, 0, 0);
  Pal_Thread_doMutexUnlock(&c->store->lock);
}

int Mcf_Component_addChunk(Mcf_Component *c, uint64_t position, uint64_t length) {
  if (c == nullptr) return Mcf_Err_Argument;
  Mcf_Store *s = c->store;
  Pal_Thread_doMutexLock(&s->lock);
  int err = 0;
  // The first and last positions are looked up. Beside a chunk of 0 to 99, one starting at 99 is
  // refused and one at 100 is accepted. The test for length > 0 keeps position + length - 1 from
  // wrapping below zero.
  if (findChunk(c, position) != nullptr || (length > 0 && findChunk(c, position + length - 1) != nullptr)) {
    err = Mcf_Err_Overlap;
  } else {
    Chunk *chunk = (Chunk *)Pal_Mem_calloc(1, sizeof *chunk);
    if (chunk == nullptr) err = Error_OutOfMemory;
    if (err == 0) {
      chunk->r = Mcf_Range{position, length, 0};
      err = RedBlack_createTree(compareRanges, nullptr, freePiece, 0, s->context, &chunk->pieces);
      if (err == 0) err = RedBlack_add(c->chunks, &chunk->r, chunk);
      // The chunk is not in the component's tree yet, so nothing else would free it.
      if (err != 0) freeChunk(chunk);
    }
    if (err == 0) processActions(s, WaitChunk, position, 0);
  }
  Pal_Thread_doMutexUnlock(&s->lock);
  return err;
}

// The chunk must have been added before, or the result is Mcf_Err_NotFound. When there is no room
// the parser thread is held here, which slows the parser down to what the limits allow.
int Mcf_Component_addNibble(Mcf_Component *c, uint64_t position, uint64_t filePosition, uint32_t length,
                            const unsigned char *bytes) {
  if (c == nullptr) return Mcf_Err_Argument;
  Mcf_Store *s = c->store;
  Pal_Thread_doMutexLock(&s->lock);
  Chunk *chunk = findChunk(c, position);
  int err = chunk == nullptr ? Mcf_Err_NotFound : 0;
  while (err == 0) {
    err = Mcf_MemManager_setData(s->mm, chunk->pieces, position, filePosition, bytes, length);
    if (err != Mcf_Err_NoRoom) break;
    // The lock is given up while sleeping so that readers can go on. The chunk pointer stays good,
    // as chunks leave only with their component. After a signal the piece is offered again; an
    // interrupted wait ends the call with its error.
    Pal_Thread_doMutexUnlock(&s->lock);
    err = Pal_Thread_semaphoreWaitInterruptible(&s->room);
    Pal_Thread_doMutexLock(&s->lock);
  }
  if (err == 0) processActions(s, WaitData, position, length);
  Pal_Thread_doMutexUnlock(&s->lock);
  return err;
}

int Mcf_Component_allParsed(Mcf_Store *s) {
  if (s == nullptr) return Mcf_Err_Argument;
  Pal_Thread_doMutexLock(&s->lock);
  int err = complete(s) ? Mcf_Err_Complete : 0;
  if (err == 0) {
    // The bit is set before the waiters are woken. They then find the store complete and stop
    // waiting for things that will not come.
    s->flags |= 1;
    processActions(s, WaitComplete, 0, 0);
  }
  Pal_Thread_doMutexUnlock(&s->lock);
  return err;
}

int Mcf_Component_addUrlString(Mcf_Store *s, uint32_t id, const uint16_t *text) {
  Mcf_Component *c = nullptr;
  Mcf_Component_getById(id, s, &c);
  if (c == nullptr) return Mcf_Err_NoComponent;
  // Copied before the old text is freed, so running out of memory leaves the earlier value in
  // place. A null text clears it.
  uint16_t *copy = text != nullptr ? ustrdup(text) : nullptr;
  if (text != nullptr && copy == nullptr) return Error_OutOfMemory;
  Pal_Mem_free(c->urlString);
  c->urlString = copy;
  return 0;
}

// Copies data across chunks and pieces, waiting for those not yet parsed. Reaching the end of the
// data returns 0 with *got below count, so callers must use *got.
int Mcf_Component_readDataStore(Mcf_Component *c, uint64_t position, uint32_t count, unsigned char *buffer,
                                uint32_t *got) {
  *got = 0;
  if (c == nullptr || (buffer == nullptr && count > 0)) return Mcf_Err_Argument;
  Mcf_Store *s = c->store;
  Pal_Thread_doMutexLock(&s->lock);
  // From here on positions are in the stream. With a start offset of 40, a length of 100 and a
  // position of 10, at is 50; a request for 200 bytes is cut to 90 and the data ends at 140.
  uint64_t at = position + c->startOffset;
  int err = 0;
  while (err == 0 && *got < count) {
    // The data ends at its length, counted from the start of the data
    // (not of the stream, which begins with the header).
    bool known = (c->bits & HasLength) != 0;
    // Checked anew in each round, because the length may become known during a wait.
    if (known && at - c->startOffset >= c->dataLength) break;
    Chunk *chunk = findChunk(c, at);
    if (chunk == nullptr) {
      if (complete(s)) break;
      err = waitFor(s, WaitChunk, at);
      continue;
    }
    // At least 1, since findChunk returned a chunk that holds this position.
    uint64_t inChunk = chunk->r.position + chunk->r.length - at;
    uint32_t n = count - *got;
    if (inChunk < n) n = (uint32_t)inChunk;
    if (known && c->dataLength - (at - c->startOffset) < n) n = (uint32_t)(c->dataLength - (at - c->startOffset));
    uint32_t collected = 0;
    while (err == 0 && collected < n) {
      unsigned char *piece = nullptr;
      uint32_t length = 0;
      err = Mcf_MemManager_getData(s->mm, chunk->pieces, at + collected, n - collected, &piece, &length, &s->lock);
      // A missing piece is not an error in itself: it means the end if parsing is over, a failure
      // if storing went wrong, and otherwise a wait.
      if (err == Mcf_Err_NotFound) {
        err = 0;
        if (complete(s)) {
          n = collected; // the data ends early
          break;
        }
        if (s->mm->lastError != 0) {
          err = s->mm->lastError;
          break;
        }
        err = waitFor(s, WaitData, at + collected);
        continue;
      }
      if (err != 0) break;
      memcpy(buffer + *got + collected, piece, length);
      Pal_Mem_free(piece);
      collected += length;
    }
    // Bytes gathered in the round that failed are not counted in *got, even though some may
    // already be in the buffer.
    if (err != 0) break;
    *got += collected;
    at += collected;
    // Stops a complete store from looping. If its data ends early after some bytes, one more round
    // finds nothing at the new position, collects 0 and leaves here.
    if (collected < n || collected == 0) break;
  }
  Pal_Thread_doMutexUnlock(&s->lock);
  return err == Error_Shutdown ? Error_Shutdown : err;
}

// *id is the cursor: 0 starts from the first component, and 0 comes back at the end. The text
// returned belongs to the component.
const uint16_t *Mcf_Component_enumerateById(uint32_t *id, Mcf_Store *s) {
  if (id == nullptr || s == nullptr) return nullptr;
  Pal_Thread_doMutexLock(&s->lock);
  const uint16_t *answer = nullptr;
  Mcf_Component *after = nullptr;
  if (*id != 0) Mcf_Component_getById(*id, s, &after);
  for (;;) {
    // An id that matches no component gives null here, and the test below then ends the
    // enumeration instead of waiting.
    Mcf_Component *c = after != nullptr ? after->next : (*id == 0 ? s->first : nullptr);
    for (; c != nullptr; c = c->next) {
      if ((c->bits & HasName) && c->name != nullptr) break;
    }
    if (c != nullptr) {
      *id = c->id;
      answer = c->name;
      break;
    }
    if (complete(s) || (*id != 0 && after == nullptr)) {
      *id = 0;
      break;
    }
    // An interrupted wait, or one that ran out of memory, looks to the caller like the end of the
    // list.
    if (waitFor(s, WaitHeader, 0) != 0) {
      *id = 0;
      break;
    }
  }
  Pal_Thread_doMutexUnlock(&s->lock);
  return answer;
}

const Url *Mcf_Component_getStartUrlFromId(Mcf_Store *s, const uint16_t *mime, uint32_t id) {
  if (s == nullptr) return nullptr;
  Pal_Thread_doMutexLock(&s->lock);
  const Url *answer = nullptr;
  for (;;) {
    for (Mcf_Component *c = s->first; c != nullptr && answer == nullptr; c = c->next) {
      if (c->id != id || (c->bits & HeaderComplete) != HeaderComplete) continue;
      // A null mime accepts any type. A match without an address leaves answer null, so the search
      // goes on until the store is complete.
      if (mime == nullptr || (c->mime != nullptr && ustrcmp(c->mime, mime) == 0)) answer = c->url;
    }
    if (answer != nullptr || complete(s)) break;
    if (waitFor(s, WaitHeader, 0) != 0) break;
  }
  Pal_Thread_doMutexUnlock(&s->lock);
  return answer;
}

// No thread may still be using the store: pending requests are not woken here. All names,
// addresses and texts handed out earlier become invalid.
void Mcf_Component_freeAll(Mcf_Store *s, void *) {
  if (s == nullptr) return;
  for (Mcf_Component *c = s->first, *next; c != nullptr; c = next) {
    next = c->next;
    freeComponent(c);
  }
  Error_signalOomIfOom(Mcf_MemManager_close(s->mm));
  Pal_Thread_semaphoreDestroy(&s->room);
  Pal_Thread_doMutexDestroy(&s->lock);
  Pal_Mem_free(s);
}

// Gives 1 or 0 in *type; a component whose type is not set yet gives 0.
int Mcf_Component_isUrlType(Mcf_Store *s, uint32_t id, int *type) {
  *type = 0;
  Mcf_Component *c = nullptr;
  Mcf_Component_getById(id, s, &c);
  if (c == nullptr) return Mcf_Err_NoComponent;
  *type = c->mime != nullptr && ustrcmp(c->mime, kUrlMime) == 0;
  return 0;
}

// A delta of 0 just reads the count.
int Mcf_Component_openCount(Mcf_Component *c, int delta) {
  c->openCount += delta;
  return c->openCount;
}

int Mcf_Store_isComplete(Mcf_Store *s) { return s != nullptr && complete(s); }

// Member addresses that hold a reference on the archive.
int Mcf_Store_countAddresses(Mcf_Store *s) {
  int n = 0;
  for (Mcf_Component *c = s->first; c != nullptr; c = c->next) {
    Url_ArchiveInfo *info = nullptr;
    if (c->url != nullptr) Url_getArchiveInfo(c->url, &info);
    n += info != nullptr;
  }
  return n;
}

// Raising a limit does not wake a parser held in Mcf_Component_addNibble; this call does, and the
// piece is then tried again.
void Mcf_Store_signalRoom(Mcf_Store *s) { Pal_Thread_semaphoreSignal(&s->room); }
Mcf_MemManager *Mcf_Store_memManager(Mcf_Store *s) { return s->mm; }

// ---- Memory manager.

int Mcf_MemManager_open(Mcf_MemManager **out, Kelda_Context *context, McfFss_Archive *archive) {
  *out = nullptr;
  Mcf_MemManager *mm = (Mcf_MemManager *)Pal_Mem_calloc(1, sizeof *mm);
  if (mm == nullptr) return Error_OutOfMemory;
  mm->context = context;
  mm->archive = archive;
  // With these defaults pieces fill memory up to the limit and later ones that do not fit are
  // recorded by archive position. The temporary file is not created, as maxStore is 0.
  mm->offsetMode = 1;
  mm->maxMemory = context != nullptr && context->properties != nullptr
                      ? Pal_Properties_getInt(context, context->properties, "mcf.filestore.size", 102400)
                      : 102400;
  // The temporary store lies under the application's data directory,
  // which is writable (the read-only built-in files are not).
  static const uint16_t kDefault[] = {'f', 'i', 'l', 'e', ':', '/', '/', 'l', 'o', 'c', 'a', 'l',
                                      'h', 'o', 's', 't', '/', 0};
  // Either way the text is one the manager owns, which is why the constant is duplicated:
  // Mcf_MemManager_close frees it.
  uint16_t *folder = context != nullptr && context->properties != nullptr
                         ? Pal_Properties_getString(context, context->properties, "mcf.tmp.disk", kDefault)
                         : ustrdup(kDefault);
  if (folder == nullptr) {
    Pal_Mem_free(mm);
    return Error_OutOfMemory;
  }
  mm->storeFolder = folder;
  // Only chooses a name; the file is made at the first open.
  int err = nameStore(mm);
  if (err != 0) {
    Pal_Mem_free(mm->storeFolder);
    Pal_Mem_free(mm);
    return err;
  }
  *out = mm;
  return 0;
}

int Mcf_MemManager_close(Mcf_MemManager *mm) {
  if (mm == nullptr) return 0;
  int err = 0;
  // State 0 means no file was made, so there is nothing to delete. Otherwise the handle is closed
  // before the delete, and the first error is the one returned while the cleanup goes on.
  if (mm->storeState != 0) {
    if (mm->store != nullptr) err = File_close(mm->store);
    int deleted = File_delete(mm->context, mm->storeUrl);
    if (err == 0) err = deleted;
  }
  Url_destroy(mm->storeUrl);
  Pal_Mem_free(mm->storeFolder);
  Pal_Mem_free(mm);
  return err;
}

// 1 means that n more bytes can be kept, 0 that they can only be recorded by archive position, and
// 2 that there is no place for them. With 102400 of 102400 bytes used and no temporary store, one
// byte more gives 0 in offset mode 1.
int Mcf_MemManager_getResourceStatus(Mcf_MemManager *mm, uint32_t n, int *status) {
  if ((uint64_t)mm->memoryUsed + n <= mm->maxMemory || (uint64_t)mm->storeUsed + n <= mm->maxStore ||
      (mm->mode != 0 && mm->mode != 1)) {
    *status = 1;
  } else {
    *status = mm->offsetMode == 1 ? 0 : 2;
  }
  return 0;
}

// Works once for each manager; a second call is refused. The separate setters below can still
// change the limits afterwards.
int Mcf_MemManager_setResourceLevels(Mcf_MemManager *mm, uint32_t maxMemory, uint32_t maxStore, int mode) {
  if (mm == nullptr || mm->levelsSet) return Mcf_Err_Argument;
  mm->levelsSet = 1;
  mm->maxMemory = maxMemory;
  mm->maxStore = maxStore;
  mm->mode = mode;
  return 0;
}

// Pieces already held stay where they are, even if the new limit is below the memory in use; only
// later pieces are affected.
int Mcf_MemManager_setMaxRam(Mcf_MemManager *mm, uint32_t n) {
  if (mm == nullptr) return Mcf_Err_Argument;
  mm->maxMemory = n;
  return 0;
}

int Mcf_MemManager_setMaxTempDisk(Mcf_MemManager *mm, uint32_t n) {
  if (mm == nullptr) return Mcf_Err_Argument;
  mm->maxStore = n;
  return 0;
}

// With any value but 1, a piece in mode 0 that fits neither limit gets Mcf_Err_NoRoom, and the
// parser waits for room.
int Mcf_MemManager_setOffsetMode(Mcf_MemManager *mm, int mode) {
  if (mm == nullptr) return Mcf_Err_Argument;
  mm->offsetMode = mode;
  return 0;
}

int Mcf_MemManager_getCurrentRam(Mcf_MemManager *mm, uint32_t *bytes) {
  *bytes = mm->memoryUsed;
  return 0;
}

int Mcf_MemManager_getCurrTempDisk(Mcf_MemManager *mm, uint32_t *bytes) {
  *bytes = mm->storeUsed;
  return 0;
}

int Mcf_MemManager_getErrorStatus(Mcf_MemManager *mm) { return mm->lastError; }

// ---- Remaining lookups and enumerations.

namespace {

bool headerComplete(const Mcf_Component *c) { return (c->bits & HeaderComplete) == HeaderComplete; }

// The first component after `after` (from the first when null) that
// accept takes; waits for the parser while none follows and the store is
// not complete. Store lock held.
template <typename Accept> Mcf_Component *enumWait(Mcf_Store *s, Mcf_Component *after, Accept accept) {
  for (;;) {
    // Each pass starts again right after `after`, so it sees components added during the wait and
    // also those whose header was unfinished before.
    for (Mcf_Component *c = after != nullptr ? after->next : s->first; c != nullptr; c = c->next) {
      if (accept(c)) return c;
    }
    if (complete(s) || waitFor(s, WaitHeader, 0) != 0) return nullptr;
  }
}

} // namespace

// Moves the start of a range forward in place: 100 with length 50 becomes 120 with 30 for n = 20,
// and 160 with 0 for n = 60. The range may be the key of a tree, which is not sorted again, so the
// chunk must keep its place among its neighbours.
int Mcf_Component_updateDataSeek(void *chunk, uint32_t n) {
  if (chunk == nullptr) return Mcf_Err_Argument;
  Mcf_Range *r = (Mcf_Range *)chunk;
  r->length = r->length >= n ? r->length - n : 0;
  r->position += n;
  return 0;
}

int Mcf_Component_getComponentType(Mcf_Store *s, uint32_t id, int *type) {
  if (s == nullptr || type == nullptr) return Mcf_Err_Argument;
  return Mcf_Component_isUrlType(s, id, type);
}

// The previous name is the cursor, compared by content, and null starts from the first component.
// A name that is not found ends the enumeration at once.
const uint16_t *Mcf_Component_enumerateByName(const uint16_t **name, Mcf_Store *s) {
  if (name == nullptr || s == nullptr) return nullptr;
  Pal_Thread_doMutexLock(&s->lock);
  Mcf_Component *after = nullptr;
  if (*name != nullptr) Mcf_Component_getByName(*name, s, &after);
  Mcf_Component *c = *name != nullptr && after == nullptr
                         ? nullptr
                         : enumWait(s, after, [](Mcf_Component *x) { return (x->bits & HasName) && x->name; });
  *name = c != nullptr ? c->name : nullptr;
  Pal_Thread_doMutexUnlock(&s->lock);
  return *name;
}

// Works like the enumeration by name, with the URL text as cursor, but takes only components whose
// header is complete.
const uint16_t *Mcf_Component_enumerateUrlString(const uint16_t **text, Mcf_Store *s) {
  if (text == nullptr || s == nullptr) return nullptr;
  Pal_Thread_doMutexLock(&s->lock);
  Mcf_Component *after = nullptr;
  if (*text != nullptr) {
    for (Mcf_Component *c = s->first; c != nullptr && after == nullptr; c = c->next) {
      if (c->urlString != nullptr && ustrcmp(c->urlString, *text) == 0) after = c;
    }
  }
  Mcf_Component *c = *text != nullptr && after == nullptr
                         ? nullptr
                         : enumWait(s, after, [](Mcf_Component *x) { return headerComplete(x) && x->urlString; });
  *text = c != nullptr ? c->urlString : nullptr;
  Pal_Thread_doMutexUnlock(&s->lock);
  return *text;
}

const Url *Mcf_Component_enumerateStartByMime(const Url **address, const uint16_t *mime, Mcf_Store *s) {
  if (address == nullptr || s == nullptr) return nullptr;
  Pal_Thread_doMutexLock(&s->lock);
  Mcf_Component *after = nullptr;
  if (*address != nullptr) {
    for (Mcf_Component *c = s->first; c != nullptr && after == nullptr; c = c->next) {
      // The same pointer, as handed out by the previous call, is accepted without comparing the
      // addresses in full.
      if (c->url != nullptr && (c->url == *address || Url_cmpEquivalent(c->url, *address))) after = c;
    }
  }
  Mcf_Component *c = *address != nullptr && after == nullptr
                         ? nullptr
                         : enumWait(s, after, [mime](Mcf_Component *x) {
                             // An address can exist before the other header fields are set, so the
                             // whole header is required before mime is judged.
                             return headerComplete(x) && x->url != nullptr &&
                                    (mime == nullptr || (x->mime != nullptr && ustrcmp(x->mime, mime) == 0));
                           });
  *address = c != nullptr ? c->url : nullptr;
  Pal_Thread_doMutexUnlock(&s->lock);
  return *address;
}

int Mcf_MemManager_getMaxRam(Mcf_MemManager *mm, uint32_t *bytes) {
  *bytes = mm->maxMemory;
  return 0;
}

int Mcf_MemManager_getMaxTempDisk(Mcf_MemManager *mm, uint32_t *bytes) {
  *bytes = mm->maxStore;
  return 0;
}

int Mcf_MemManager_getMode(Mcf_MemManager *mm, int *mode) {
  *mode = mm->mode;
  return 0;
}

// Nothing to prepare or release: all state lives in the individual stores.
int Mcf_Component_initialise(void) { return 0; }
void Mcf_Component_finalise(void) {}
