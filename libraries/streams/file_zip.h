// ZIP archives as folders and package parts: three file-system services
// sharing one kind of handle and the ZIP service's file operations.
//
// "Zvfs" (slot 5) is the probe File_open asks first: a Url whose path runs
// through a name ending in ".zip" and a "/" opens the member named by the
// rest of the path, and listing a path ending in ".zip" lists the archive's
// top level. The archive itself is opened through File_open, so an archive
// inside an archive is reached one level down by the same probe. "Pack"
// (slot 4) serves "pack:" Urls, whose authority holds the package's Url and
// whose path names a part. "Zip" (slot 6) holds only the ZIP reader's start
// and stop. Members are inflated forward only: seeking back rewinds the
// member and inflates again from its start.
#pragma once

#include <stdint.h>

#include "libraries/files/file_service.h"

struct Kelda_Context;

int Fs_Systems_registerZipFss(struct Kelda_Context *context, int flag);
// These two register Zip first, then their own slot.
int Fs_Systems_registerZvfsFss(struct Kelda_Context *context, int flag);
int Fs_Systems_registerPackFss(struct Kelda_Context *context, int flag);

// The archive-as-folder probe: 0 without taking the file when the Url is
// not an archive path (the slot stays unset).
int ZvfsFss_open(File *file, const Url *url, uint32_t mode, uint32_t *grantedMode, struct Kelda_Context *context);
// A part of a package: 8 for another scheme, 774 for a mode that does not
// only read or list, 780 when the package cannot be opened as an archive.
int PackFss_open(File *file, const Url *url, uint32_t mode, uint32_t *grantedMode, struct Kelda_Context *context);
// A member (entry) of the archive at archiveUrl for reading, or a folder of
// it for listing (entry null, empty or "/" lists the top level). 893 for
// another mode, 802 for a folder nothing lies in; 0 without a handle when
// the archive's own open answers 803.
int ZipFss_open(File *file, const Url *archiveUrl, const uint16_t *entry, uint32_t mode, uint32_t *grantedMode,
                struct Kelda_Context *context);
int ZipFss_close(File *file);
// Lends every buffered byte of the member (at least maximum unless the
// member ends; up to the buffer's size); 16 for a maximum of 0.
int ZipFss_read(File *file, size_t maximum, const unsigned char **data, size_t *length);
int ZipFss_readDone(File *file, size_t used);
int ZipFss_getPos(File *file, uint64_t *position);
// 788 beyond the member's size (its size itself is allowed).
int ZipFss_setPos(File *file, uint64_t position);
// Items 1 MIME type, 32 file type, 0x10000 pointer to the 64-bit size,
// 0x40000 pointer to the modification time.
int ZipFss_getInfo(File *file, uint32_t item, void **value);
// The next name in the listed folder, files and folders alike (each
// folder once), null at the end.
int ZipFss_enumerateDirectory(File *file, const uint16_t **name);
// Bits 0x100 (folder attribute), 0x10000 (size) and 0x40000 (time) of the
// last listed entry; 0x100000 stands for all three; 769 for none of them.
int ZipFss_getLastEnumInfo(File *file, uint32_t items, File_Info *record);
int ZipFss_initialise(struct Kelda_Context *context);
void ZipFss_finalise(struct Kelda_Context *context);
