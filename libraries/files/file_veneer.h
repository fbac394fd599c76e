// The local file veneer: the layer between the local file service and the
// host's file functions (AlienFile_*).
//
// It takes 16-bit paths, normalises them (backslashes to "/", repeated and
// trailing "/" removed, a leading "/" added) and hands them to the host as
// UTF-8; it maps the engine's mode word to host open flags and keeps one
// handle per open file: a host descriptor with a 64-bit position, a
// directory listing, or a memory block. Paths with a ".." segment are
// refused: callers resolve dot segments before they build a path.
//
// Memory blocks are named by paths "/RAM:" followed by hexadecimal fields
// separated by "/" and ending with "/." and an extension. The first field is
// 0 for a new block that the veneer allocates (then the length, which is
// the initial capacity, and the largest capacity the block may grow to, 0
// for no limit), or the id of a block that the engine registered with
// FileVeneer_registerBlock (opened only by private Urls, mode bit 0x8000).
// No path is ever taken as a memory address.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/files/file.h"

struct Kelda_Context;
typedef struct FileVeneer_Handle FileVeneer_Handle;

// Reads one hexadecimal field of a "/RAM:" path, at most eight digits,
// ending at "/" or the end of the text; *present is false when the field is
// absent ("." or the end follows). False when the field is malformed.
bool FileVeneer_readHexField(const char **cursor, uint32_t *value, bool *present);

// ---- Registered memory blocks.
// Registers a block of length bytes (capacity bytes writable; lengthWord,
// when not null, receives the end position of every write); *id is the
// nonzero id to put in a "/RAM:" path. The caller keeps the block alive
// until it withdraws it. 0, 1 (out of memory) or 16 (no veneer).
int FileVeneer_registerBlock(struct Kelda_Context *context, void *block, uint32_t length, uint32_t capacity,
                             uint32_t *lengthWord, uint32_t *id);
// Withdraws a registered block: 0, 19 when unknown, 769 while it is open.
int FileVeneer_withdrawBlock(struct Kelda_Context *context, uint32_t id);

// Takes one use of a registered block for a reader of its bytes (the
// block cannot be withdrawn until the use is released): 0, or 780 for an
// unknown id.
int FileVeneer_claimBlock(struct Kelda_Context *context, uint32_t id, const unsigned char **data, uint32_t *length);
void FileVeneer_releaseBlock(struct Kelda_Context *context, uint32_t id);

// ---- Handles.
int FileVeneer_open(struct Kelda_Context *context, FileVeneer_Handle **handle, const uint16_t *path, uint32_t mode);
int FileVeneer_close(FileVeneer_Handle *handle);
// Reads up to *length bytes at the position; *length becomes the bytes read.
int FileVeneer_read(FileVeneer_Handle *handle, void *destination, size_t *length);
int FileVeneer_write(FileVeneer_Handle *handle, const void *data, size_t length);
int FileVeneer_seek(FileVeneer_Handle *handle, uint64_t position);
int FileVeneer_tell(FileVeneer_Handle *handle, uint64_t *position);
int FileVeneer_size(FileVeneer_Handle *handle, uint64_t *size);
int FileVeneer_flush(FileVeneer_Handle *handle);
int FileVeneer_truncate(FileVeneer_Handle *handle, uint64_t size);
// The next entry name ("." and ".." skipped), kept by the handle until the
// next call; null at the end.
int FileVeneer_enumerateDirectory(FileVeneer_Handle *handle, const uint16_t **name);
int FileVeneer_getLastEnumInfo(FileVeneer_Handle *handle, uint32_t items, File_Info *record);
// *record points at the handle's own record.
int FileVeneer_info(FileVeneer_Handle *handle, File_Info **record);
int FileVeneer_isDirectory(FileVeneer_Handle *handle, int *flag);
int FileVeneer_date(FileVeneer_Handle *handle, uint32_t *time);
int FileVeneer_getMeta(FileVeneer_Handle *handle, int op, void **value, struct Kelda_Context *context);
int FileVeneer_getLastEnumMetaData(FileVeneer_Handle *handle, int op, void **value, struct Kelda_Context *context);
int FileVeneer_getMimeTypeFromFileHandle(struct Kelda_Context *context, FileVeneer_Handle *handle,
                                         const char **mime);
int FileVeneer_getFileType(FileVeneer_Handle *handle, uint32_t *type);
int FileVeneer_getAttribs(void);
// Mapping files into memory is not offered: both answer 769.
int FileVeneer_mmap(FileVeneer_Handle *handle, unsigned char **buffer, uint64_t *length);
int FileVeneer_munmap(FileVeneer_Handle *handle, unsigned char *buffer, uint64_t length);

// ---- By path.
int FileVeneer_infoFromFile(struct Kelda_Context *context, const uint16_t *path, File_Info *record);
int FileVeneer_sizeFromFile(struct Kelda_Context *context, const uint16_t *path, uint64_t *size);
int FileVeneer_dateFromFile(struct Kelda_Context *context, const uint16_t *path, uint32_t *time);
int FileVeneer_exists(struct Kelda_Context *context, const uint16_t *path, int *exists);
int FileVeneer_copy(struct Kelda_Context *context, const uint16_t *from, const uint16_t *to);
int FileVeneer_rename(struct Kelda_Context *context, const uint16_t *from, const uint16_t *to);
int FileVeneer_delete(struct Kelda_Context *context, const uint16_t *path);
// Creates every folder of the path except its last component.
int FileVeneer_createPath(struct Kelda_Context *context, const uint16_t *path);
int FileVeneer_getMetaByPath(const uint16_t *path, int op, void **value, struct Kelda_Context *context);
int FileVeneer_getMimeType(struct Kelda_Context *context, const char *extension, const char **mime);

// ---- Lifecycle: the local file service's initialise and finalise.
int FileVeneer_initialise(struct Kelda_Context *context);
void FileVeneer_finalise(struct Kelda_Context *context);
