// The memory file service ("Mem", slot 1): a block of memory read as a
// read-only file.
//
// Blocks arrive two ways: handed over by File_openMemFss (the file system
// may take ownership), or named by a private "ram:" Url. Such a Url never
// carries an address: it names a block that the engine registered with the
// local veneer's block registry, "RAM:<id>/<length>/.<extension>" in
// hexadecimal, as FileFss_registerMemoryFile makes it. Duplicate handles
// share one record; the block is freed (when owned) with the last handle.
// Reads lend the whole rest of the block, whatever maximum was asked.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/files/file_service.h"

struct Kelda_Context;

// *url is cleared; registers the block (the caller keeps it alive while a
// document reads it) and makes a new private Url naming it, which the
// caller destroys. 0, 1, or 16 when there is no local file service.
int FileFss_registerMemoryFile(struct Kelda_Context *ctx, void *address, size_t length, const char *extension,
                               Url **url);

// *url is cleared; a new private Url for a memory-file name
// "RAM:<id>/<length>/.<extension>" (hexadecimal, as FileFss_registerMemoryFile
// makes it). 872 unless the name has that form and its id is a block the
// engine registered; 1 out of memory.
int Fs_allowRamFile(struct Kelda_Context *context, const uint16_t *name, Url **url);

int Fs_Systems_registerMemFss(struct Kelda_Context *context, int flag);
// The service's operations. A block opened by File_openMemFss is a file of
// this service whether or not the registrar set in force registered it, so
// that it can always be read and closed.
const Fss *MemFss_operations(void);

// The direct open of a block; with takeOwnership the block is freed with
// the last handle, or at once when the open fails. Only reading (and the
// option bits) may be asked for: 769 otherwise.
int MemFss_open(struct Kelda_Context *context, File *file, void *data, size_t size, int takeOwnership, uint32_t mode,
                uint32_t *grantedMode);
// The open by private "ram:" Url: 873 for a Url the engine did not make,
// 874-876 for modes the Url cannot serve, 780 for an unknown block.
int MemFss_openUrl(File *file, const Url *url, uint32_t mode, uint32_t *grantedMode, struct Kelda_Context *context);
int MemFss_close(File *file);
int MemFss_read(File *file, size_t maximum, const unsigned char **data, size_t *length);
int MemFss_readDone(File *file, size_t used);
int MemFss_getPos(File *file, uint64_t *position);
int MemFss_setPos(File *file, uint64_t position);
// Items 1 MIME type, 2 character set, 0x10000 pointer to the 64-bit size.
int MemFss_getInfo(File *file, uint32_t item, void **value);
// Items 1 and 2 replace the MIME type and the character set (the string is
// handed over); 2048 is ignored.
int MemFss_setInfo(File *file, uint32_t item, void *value);
int MemFss_duplicateHandle(File *file, File *copy);
