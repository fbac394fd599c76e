// Theme-package (MCF) archives opened as folders: the component store that
// a parser soft thread fills while readers already read members, the memory
// manager that decides where parsed data lives (engine memory, a temporary
// store file, or left in the archive file), and the archive service of
// file-system slot 3.
//
// One archive record per open archive file, listed by the service; each has
// one "MCF Parser" soft thread. Readers that need something not parsed yet
// wait (interruptibly) on a pending request that the parser's progress
// signals; when the parse ends the store is marked complete and every
// waiter wakes. Lock order: the service's list lock, an archive's file
// lock, its reference lock; the store lock after the file lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/files/mcf_format.h"

struct Kelda_Context;
struct McfFss_Archive;
struct Mcf_Store;
struct Mcf_Component;
struct Mcf_MemManager;
struct Mcf_StoredChunk; // a chunk of a component's stream and its pieces
struct RedBlack;
struct Pal_Thread_Mutex;

// Error codes of the store and the service (with those of mcf_format.h).
enum {
  Mcf_Err_NotFound = 19,        // nothing covers a position
  Mcf_Err_NoMember = 852,
  Mcf_Err_Seek = 861,           // a position beyond a member's end
  Mcf_Err_MissingArgument = 864,
  Mcf_Err_Overlap = 15875,
  Mcf_Err_NoComponent = 15878,
  Mcf_Err_Complete = 15880,
  Mcf_Err_NoRoom = 15889,
  Mcf_Err_StoreOpen = 15890
};

// ---- Component store.
int Mcf_Store_create(struct Kelda_Context *context, const Url *archiveUrl, struct McfFss_Archive *archive,
                     struct Mcf_Store **store);
int Mcf_Component_add(struct Mcf_Store *store, struct Mcf_Component **component, uint32_t id);
int Mcf_Component_getById(uint32_t id, struct Mcf_Store *store, struct Mcf_Component **component);
int Mcf_Component_getByName(const uint16_t *name, struct Mcf_Store *store, struct Mcf_Component **component);
// Waits for the parser while the member is not found and the store is not
// complete.
int Mcf_Component_getByUrl(const Url *url, struct Mcf_Store *store, struct Mcf_Component **component);
int Mcf_Component_setName(struct Mcf_Component *c, const uint16_t *name);
int Mcf_Component_setMime(struct Mcf_Component *c, const uint16_t *mime);
int Mcf_Component_setFlags(struct Mcf_Component *c, uint32_t flags);
int Mcf_Component_setDataLength(struct Mcf_Component *c, void *reserved, uint32_t low, uint32_t high);
const uint16_t *Mcf_Component_getName(const struct Mcf_Component *c);
const uint16_t *Mcf_Component_getMime(const struct Mcf_Component *c);
uint32_t Mcf_Component_getFlags(const struct Mcf_Component *c);
uint64_t Mcf_Component_getDataLength(const struct Mcf_Component *c);
const Url *Mcf_Component_getUrl(const struct Mcf_Component *c);
uint32_t Mcf_Component_getId(const struct Mcf_Component *c);
void Mcf_Component_setStart(struct Mcf_Component *c);
void Mcf_Component_applyStartOffset(struct Mcf_Component *c, uint32_t offset);
// Registers a chunk of the component's stream; 15875 when it overlaps one.
int Mcf_Component_addChunk(struct Mcf_Component *c, uint64_t position, uint64_t length);
// Stores a piece of a chunk (bytes null for a piece left in the archive
// file at filePosition), waiting while the memory manager has no room.
int Mcf_Component_addNibble(struct Mcf_Component *c, uint64_t position, uint64_t filePosition, uint32_t length,
                            const unsigned char *bytes);
// The chunk of a component's chunk tree whose range holds position: 0 and
// *chunk, 19 when none does, 0x3E00 for a null tree or out-parameter.
int Mcf_Component_getNibbleTree(struct RedBlack *chunkTree, uint64_t position, struct Mcf_StoredChunk **chunk);
int Mcf_Component_allParsed(struct Mcf_Store *store);
int Mcf_Component_addUrlString(struct Mcf_Store *store, uint32_t id, const uint16_t *text);
// Reads up to count bytes of the component's data at position, waiting for
// the parser; *got bytes were delivered (fewer at the end of the data).
int Mcf_Component_readDataStore(struct Mcf_Component *c, uint64_t position, uint32_t count, unsigned char *buffer,
                                uint32_t *got);
// The name of the next named component after the one with *id (the first
// when 0); *id becomes its id; null and 0 at the end. Waits for the parser.
const uint16_t *Mcf_Component_enumerateById(uint32_t *id, struct Mcf_Store *store);
// The member address of the first component with a complete header and
// the MIME type (any when null) among the start components with that id.
const Url *Mcf_Component_getStartUrlFromId(struct Mcf_Store *store, const uint16_t *mime, uint32_t id);
void Mcf_Component_freeAll(struct Mcf_Store *store, void *reserved);
// Removes n bytes from the front of a chunk record.
int Mcf_Component_updateDataSeek(void *chunk, uint32_t n);
// *type 1 for an address-string component; 15878 for no such component.
int Mcf_Component_getComponentType(struct Mcf_Store *store, uint32_t id, int *type);
// The next component name after *name (the first when null); null at the
// end. Waits for the parser.
const uint16_t *Mcf_Component_enumerateByName(const uint16_t **name, struct Mcf_Store *store);
// The next address string of a component with a whole header after *text.
const uint16_t *Mcf_Component_enumerateUrlString(const uint16_t **text, struct Mcf_Store *store);
// The next member address of the MIME type (any when null) after *address.
const Url *Mcf_Component_enumerateStartByMime(const Url **address, const uint16_t *mime, struct Mcf_Store *store);
int Mcf_Component_initialise(void);
void Mcf_Component_finalise(void);

// ---- Memory manager.
int Mcf_MemManager_open(struct Mcf_MemManager **mm, struct Kelda_Context *context, struct McfFss_Archive *archive);
int Mcf_MemManager_close(struct Mcf_MemManager *mm);
// Stores one piece of a chunk in a piece tree: in engine memory while the
// memory budget allows, else in the temporary store while its budget
// allows, else (bytes null, or in offset mode 1) as a reference to
// filePosition in the archive file. 0, 15889 when there is no room, 0x3E00
// in mode 1, or the failure (also kept as the manager's last error).
int Mcf_MemManager_setData(struct Mcf_MemManager *mm, struct RedBlack *pieces, uint64_t position,
                           uint64_t filePosition, const unsigned char *bytes, uint32_t length);
// Copies up to maximum bytes at position, from the piece holding it, into
// a new block (*bytes, *length); 19 when no piece holds it. The caller holds
// storeLock, which is let go while archive bytes are read.
int Mcf_MemManager_getData(struct Mcf_MemManager *mm, struct RedBlack *pieces, uint64_t position, uint32_t maximum,
                           unsigned char **bytes, uint32_t *length, struct Pal_Thread_Mutex *storeLock);
// Status 1 when n more bytes fit in memory or the temporary store; else 0
// when pieces may stay in the archive file, else 2.
int Mcf_MemManager_getResourceStatus(struct Mcf_MemManager *mm, uint32_t n, int *status);
// The first call sets the budgets and the mode; later calls 0x3E00.
int Mcf_MemManager_setResourceLevels(struct Mcf_MemManager *mm, uint32_t maxMemory, uint32_t maxStore, int mode);
int Mcf_MemManager_setOffsetMode(struct Mcf_MemManager *mm, int mode);
int Mcf_MemManager_setMaxRam(struct Mcf_MemManager *mm, uint32_t bytes);
int Mcf_MemManager_setMaxTempDisk(struct Mcf_MemManager *mm, uint32_t bytes);
// The store's memory manager; wakes a parser waiting for room.
struct Mcf_MemManager *Mcf_Store_memManager(struct Mcf_Store *store);
void Mcf_Store_signalRoom(struct Mcf_Store *store);
int Mcf_MemManager_getCurrentRam(struct Mcf_MemManager *mm, uint32_t *bytes);
int Mcf_MemManager_getCurrTempDisk(struct Mcf_MemManager *mm, uint32_t *bytes);
int Mcf_MemManager_getErrorStatus(struct Mcf_MemManager *mm);
int Mcf_MemManager_getMaxRam(struct Mcf_MemManager *mm, uint32_t *bytes);
int Mcf_MemManager_getMaxTempDisk(struct Mcf_MemManager *mm, uint32_t *bytes);
int Mcf_MemManager_getMode(struct Mcf_MemManager *mm, int *mode);

// ---- The archive service (file-system slot 3).
int McfFss_initialise(struct Kelda_Context *context);
void McfFss_finalise(struct Kelda_Context *context);
int McfFss_open(File *file, const Url *url, uint32_t mode, uint32_t *grantedMode, struct Kelda_Context *context);
int McfFss_close(File *file);
int McfFss_read(File *file, size_t maximum, const unsigned char **data, size_t *length);
int McfFss_readDone(File *file, size_t used);
int McfFss_getPos(File *file, uint64_t *position);
int McfFss_setPos(File *file, uint64_t position);
int McfFss_getInfo(File *file, uint32_t item, void **value);
int McfFss_enumerateDirectory(File *file, const uint16_t **name);

// The archive an address lies in, opened or found, with a reference for
// the caller (McfFss_vfsOpenDone releases it); null when there is none.
struct McfFss_Archive *McfFss_vfsOpen(struct Kelda_Context *context, const Url *url, uint32_t mode);
void McfFss_vfsOpenDone(struct McfFss_Archive *archive);
// Starts the parser once; parseSync also waits for it to end.
int McfFss_Archive_parse(struct McfFss_Archive *archive);
int McfFss_Archive_parseSync(struct McfFss_Archive *archive);
int McfFss_Archive_close(struct McfFss_Archive *archive);
void McfFss_Archive_addReference(struct McfFss_Archive *archive);
void McfFss_Archive_delReference(struct McfFss_Archive *archive);
// Closes the archive file; later member opens answer 780.
int McfFss_Archive_releaseFileLock(struct McfFss_Archive *archive);
int McfFss_Archive_getOriginalUrl(struct McfFss_Archive *archive, Url **url);
// Closes every listed archive nobody else uses.
void McfFss_vfsCloseUnusedArchives(struct Kelda_Context *context);
int McfFss_readFromArchive(struct McfFss_Archive *archive, unsigned char *buffer, uint32_t length, void *reserved,
                           uint64_t position);
int McfFss_Archive_getMetaValue(struct McfFss_Archive *archive, int key, const unsigned char **value,
                                uint32_t *length);
// Sets the archive's memory budgets once and wakes a parser waiting for
// room.
int Mcf_Archive_setResourceLevels(struct McfFss_Archive *archive, uint32_t maxMemory, uint32_t maxStore, int mode);
int Mcf_Archive_getStatus(struct McfFss_Archive *archive, uint32_t *memory, uint32_t *store);
struct Mcf_Store *McfFss_Archive_store(struct McfFss_Archive *archive);
// The member address of the next start component of the MIME type after
// *address (null to begin); null at the end.
// 1 when url carries the information of an archive of this service.
int McfFss_confirmResource(const Url *url, void *reserved);
int McfFss_Archive_isMcfArchive(const struct Url_ArchiveInfo *info);
// The store's enumerations (waiting for the parser); 864 for null arguments.
int McfFss_enumerateArchive(struct McfFss_Archive *archive, const uint16_t **name);
int McfFss_enumerateArchiveById(struct McfFss_Archive *archive, uint32_t *id, const uint16_t **name);
int McfFss_enumerateArchiveUrlStrings(struct McfFss_Archive *archive, const uint16_t **text);
// Finds the listed archive at address or opens it, directly or through the
// cache; the caller adds its own reference.
int McfFss_Archive_open(struct Kelda_Context *context, const Url *address, struct McfFss_Archive **archive);
int McfFss_Archive_openCached(struct Kelda_Context *context, const Url *address, struct McfFss_Archive **archive);
int McfFss_enumerateArchiveStart(struct McfFss_Archive *archive, const uint16_t *mime, const Url **address);
