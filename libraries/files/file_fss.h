// The local file service ("File", slot 8): every file: Url.
//
// The service turns a Url into a host path and opens it through the local
// file veneer, and puts a 4096-byte buffer between the file API's loans and
// the veneer's plain reads and writes: reads are served from the buffer and
// refilled only when the caller asks for more than it holds (the whole
// buffer at once in large-block mode); writes are collected in the buffer
// and handed to the veneer in one piece when it is full, or at a seek, a
// position query, a flush, a truncation or the close.
//
// Host paths: the authority of a file: Url selects a root directory and the
// Url's path, %XX-decoded and with its dot segments resolved, is put behind
// it. "localhost" or empty: KELDA_DIRECTORY; "resource": KELDA_DIRECTORY_RO
// (or KELDA_DIRECTORY); "home": KELDA_FSROOT; "root": no root, the path is
// the host path. "home" and "root" serve private Urls only (those the
// engine made itself). A path that would leave its root, that holds an
// escaped NUL, or an authority that may not be used gives File_Err_Refused
// (804); a root whose variable is not set gives File_Err_Open (780).
#pragma once

#include <stdint.h>

#include "libraries/files/file_service.h"

struct Kelda_Context;

// The host path of a file: Url as a new 16-bit string the caller frees.
int File_getLocalFilename(const Url *url, uint16_t **path, struct Kelda_Context *context);
// The Url's path behind root (UTF-8; empty: the path alone), checked as
// above against root.
int File_makeFilename(const Url *url, const char *root, uint16_t **path, struct Kelda_Context *context);

// The registrar of the local file service: flag 1 registers it in slot 8
// (filling the record on its first use), flag 0 withdraws one use.
int Fs_Systems_registerFileFss(struct Kelda_Context *context, int flag);

// Service operations (see Fss in file.h for their contracts).
int FileFss_open(File *file, const Url *url, uint32_t mode, uint32_t *grantedMode, struct Kelda_Context *context);
// The open by request: the request's Url and mode without its request bits.
int FileFss_unifiedOpen(File *file, struct File_OpenRequest *request);
int FileFss_close(File *file);
int FileFss_read(File *file, size_t maximum, const unsigned char **data, size_t *length);
int FileFss_readDone(File *file, size_t used);
int FileFss_readAll(File *file, unsigned char **buffer, uint64_t *length);
int FileFss_write(File *file, size_t wanted, unsigned char **buffer, size_t *available);
int FileFss_writeDone(File *file, size_t length);
int FileFss_getPos(File *file, uint64_t *position);
int FileFss_setPos(File *file, uint64_t position);
int FileFss_flush(File *file);
int FileFss_truncate(File *file, uint64_t size);
int FileFss_enumerateDirectory(File *file, const uint16_t **name);
int FileFss_getLastEnumInfo(File *file, uint32_t items, File_Info *record);
int FileFss_getMeta(File *file, int op, void **value);
int FileFss_getLastEnumMeta(File *file, int op, void **value);
// Items: 1 MIME type, 2 character set (none), 32 file type, 256 directory
// flag (in the pointer), 0x8000 HTTP status 200, 0x10000 pointer to the
// 64-bit length, 0x40000 pointer to the 32-bit modification time,
// 0x100000 nothing, 0x800000 the file-information record.
int FileFss_getInfo(File *file, uint32_t item, void **value);
int FileFss_setInfo(File *file, uint32_t item, void *value);
// Items by Url: 256 directory flag, 0x40000 modification time and
// 0x200000 existence in the pointer itself; 0x10000 a new 64-bit length
// and 0x800000 a new file-information record, which the caller frees.
int FileFss_getInfoByUrl(const Url *url, uint32_t item, void **value, struct Kelda_Context *context);
int FileFss_delete(struct Kelda_Context *context, const Url *url);
int FileFss_rename(struct Kelda_Context *context, const Url *from, const Url *to);
int FileFss_copy(struct Kelda_Context *context, const Url *from, const Url *to);
int FileFss_createPath(const Url *url, struct Kelda_Context *context);
int FileFss_getMetaByUrl(const Url *url, int op, void **value, struct Kelda_Context *context);
int FileFss_getMimeType(struct Kelda_Context *context, const char *extension, const char **mimeType);
int FileFss_getMimeTypeFromFile(struct Kelda_Context *context, File *file, const char **mimeType);
