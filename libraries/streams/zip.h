// ZIP archives: reading and writing single-disk archives (no ZIP64) held in
// an open File of the file layer, which the caller opens before and closes
// after the archive.
//
// Reading: Zip_File_open reads the central directory once; entries are then
// enumerated (Zip_File_readDir) or opened by name (Zip_Zipped_File_open) and
// read in any order. Entries are stored or deflated; other methods and
// encrypted entries are listed but cannot be opened. Data is checked against
// the sizes and the CRC-32 of the directory: damage gives Zip_Error_Damaged.
// Names are decoded as UTF-8 when the entry says so (flag bit 11), else with
// a code page chosen from the "DefaultCharacterSet" setting (code page 437
// when none, windows-1252 for entries made on NTFS).
//
// Writing: Zip_File_create starts an archive in a File opened for writing;
// entries are added one at a time (Zip_Zipped_File_create, _write, _close),
// deflated as their data arrives, or copied unchanged from an archive being
// read (Zip_Zipped_File_copyRaw). Zip_File_close writes the central
// directory and the end record and reports whether that worked.
//
// All file accesses of an archive take its soft-thread mutex, so entries of
// one archive may be read from several soft threads; each handle belongs to
// one thread at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/error.h"

struct Kelda_Context;
struct File;

enum {
  Zip_Error_Damaged = Error_Zip + 0,     // bad signature, inconsistent directory, short data, bad CRC
  Zip_Error_NoEndRecord = Error_Zip + 2, // no end record in the last 65535 bytes
  Zip_Error_NotFound = Error_Zip + 3,    // no entry of that name (an empty file is an archive without any)
  Zip_Error_Encrypted = Error_Zip + 5, // [protected]
  Zip_Error_WrongMode = Error_Zip + 7,   // reading versus writing, or an entry is being written
  Zip_Error_TooLarge = Error_Zip + 8     // [too large] 65535 entries, or a size or offset of 4 GiB or more
};

typedef struct Zip_Archive Zip_Archive;
typedef struct Zip_File Zip_File;
typedef struct Zip_Zipped_File Zip_Zipped_File;

// One directory entry as handed to callers. The name belongs to the record
// that holds it and is replaced each time the record is refilled.
typedef struct Zip_Entry {
  uint16_t *name;
  uint32_t index;   // in the directory
  uint32_t size;    // uncompressed
  uint32_t modTime; // local time, seconds since 1970
  int deflated;     // method 8
  int encrypted;    // flag bit 0
} Zip_Entry;

int Zip_initialise(void);
void Zip_finalise(void);

/* ---- reading ------------------------------------------------------------- */

// Opens the archive in file for reading. 0, 1 (memory), or a Zip_Error_ /
// file error; *out is cleared first.
int Zip_File_open(struct Kelda_Context *ctx, struct File *file, Zip_File **out);
// The next entry of the enumeration in *out (valid until the next call or
// the close), or null at the end; 0 or an error.
int Zip_File_readDir(Zip_File *zip, Zip_Entry **out);
int Zip_File_rewindDir(Zip_File *zip);
const uint16_t *Zip_File_getEntryName(const Zip_Entry *entry);
uint32_t Zip_File_getEntrySize(const Zip_Entry *entry);
uint32_t Zip_File_getEntryModTime(const Zip_Entry *entry);
int Zip_File_isEntryEncrypted(const Zip_Entry *entry);
Zip_Archive *Zip_File_getArchive(Zip_File *zip);
// Closes the archive and frees the handle (null gives 0). For a writer the
// result is that of writing the directory; for a reader always 0. The caller
// closes the File afterwards.
int Zip_File_close(Zip_File *zip);

// Opens the entry called name for reading. 0, 1, Zip_Error_NotFound,
// Zip_Error_Encrypted, Zip_Error_Damaged (also for a method other than
// stored or deflated), or a file error.
int Zip_Zipped_File_open(Zip_File *zip, const uint16_t *name, Zip_Zipped_File **out);
// Reads up to count bytes of the entry's data; *got receives the bytes
// delivered (0 at the end). On an error *got still counts the bytes placed
// in buffer before it.
int Zip_Zipped_File_read(Zip_Zipped_File *zf, unsigned char *buffer, size_t count, size_t *got);
// Back to the entry's first byte.
int Zip_Zipped_File_rewind(Zip_Zipped_File *zf);
const Zip_Entry *Zip_Zipped_File_getEntry(Zip_Zipped_File *zf);
uint32_t Zip_Zipped_File_getSize(Zip_Zipped_File *zf);
uint32_t Zip_Zipped_File_getEntryModTime(Zip_Zipped_File *zf);
// Null gives 0. For an entry being written, finishes it and returns the
// result; for one being read, 0.
int Zip_Zipped_File_close(Zip_Zipped_File *zf);

/* ---- the archive record ---------------------------------------------------- */

int Zip_Archive_open(struct Kelda_Context *ctx, struct File *file, Zip_File *zip);
uint16_t Zip_Archive_getEntryCount(Zip_Archive *archive);
struct Kelda_Context *Zip_Archive_getContext(Zip_Archive *archive);
// Fills entry from the central header of index (Zip_Error_Damaged when out of
// range); the entry's previous name is freed.
int Zip_Archive_getEntry(Zip_Archive *archive, Zip_Entry *entry, uint32_t index);
// Finds the last entry called name; Zip_Error_NotFound when absent. A writer
// answers 0 and leaves the entry unchanged.
int Zip_Archive_getEntryByName(Zip_Archive *archive, Zip_Entry *entry, const uint16_t *name);
// File offset of the entry's data; Zip_Error_Encrypted (offset still
// stored) for an encrypted entry. A writer answers 0 without storing.
int Zip_Archive_getDataOffset(Zip_Archive *archive, const Zip_Entry *entry, uint32_t *offset);
// Raw bytes of the archive file: reads min(count, file size - offset) bytes.
int Zip_Archive_read(Zip_Archive *archive, unsigned char *buffer, uint32_t offset, size_t count,
                     size_t *got);
// Null gives 0. A writer writes its directory first and returns the result.
int Zip_Archive_close(Zip_Archive *archive);

/* ---- the name index ------------------------------------------------------- */

typedef struct Zip_Hash Zip_Hash;
int Zip_Hash_createTable(uint16_t count, Zip_Hash **out);
void Zip_Hash_addToTable(Zip_Hash *hash, const uint16_t *name, uint16_t index);
// Head of the name's chain, or 0xFFFF.
uint16_t Zip_Hash_getValue(const Zip_Hash *hash, const uint16_t *name);
uint16_t Zip_Hash_getNextValue(const Zip_Hash *hash, uint16_t index);
void Zip_Hash_destroyTable(Zip_Hash *hash);

/* ---- writing --------------------------------------------------------------- */

// Starts an archive in file (opened for writing, with get and set position).
int Zip_File_create(struct Kelda_Context *ctx, struct File *file, Zip_File **out);
int Zip_Archive_create(struct Kelda_Context *ctx, struct File *file, Zip_File *zip);
// Starts a deflated entry; only one entry is open at a time.
int Zip_Zipped_File_create(Zip_File *zip, const uint16_t *name, Zip_Zipped_File **out);
int Zip_Zipped_File_write(Zip_Zipped_File *zf, const void *data, size_t length);
// Copies the entry called name of source (being read) into target (being
// written) without inflating it. Encrypted entries are refused.
int Zip_Zipped_File_copyRaw(Zip_File *source, Zip_File *target, const uint16_t *name);
int Zip_Archive_addEntry(Zip_Archive *archive, const uint16_t *name);
int Zip_Archive_write(Zip_Archive *archive, const void *data, size_t length);
// Finishes the open entry (0 when none is open).
int Zip_Archive_closeAddedEntry(Zip_Archive *archive);
int Zip_Archive_copyEntryByName(Zip_Archive *source, Zip_Archive *target, const uint16_t *name);
// Writes length bytes at the file's position through write loans.
int Zip_write(struct File *file, const void *data, size_t length);
