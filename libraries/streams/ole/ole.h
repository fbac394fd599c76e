// Compound files: a tree of storages and streams inside one file, read and
// written for the binary Office readers and savers.
//
// A compound file (Ole_docFile) is opened over a file of the file API, by
// URL or by an open handle. Its directory is read at open into a list of
// entries, each named by its directory number (the root is 0); the
// allocation tables are loaded only when a page needs them, and pages are
// read only when a stream cursor (Ole_stream) reads them. Every number taken
// from the file is bounded before use: a damaged or hostile file gives one of
// the codes below, never a read outside what the file holds.
//
// A file made with Ole_docFile_create is written: storages and streams are
// created, stream bytes written through cursors, then Ole_docFile_sync lays
// out the mini stream, the tables, the directory and the header, and
// Ole_docFile_close commits the last bytes.
//
// Names are NUL-terminated UTF-16 strings. A compound file and its cursors
// are used by one thread at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/files/file.h"

struct Kelda_Context;

typedef struct Ole_docFile Ole_docFile;
typedef struct Ole_stream Ole_stream;

// Error codes (block 0xE00).
enum {
  Ole_Err_NoDirectory = 3584,     // no directory start, or its chain is broken
  Ole_Err_NoEntry = 3585,         // no entry with that id
  Ole_Err_NoChild = 3586,         // no such child, or not a child of the storage
  Ole_Err_NoMoreChildren = 3587,  // the last child was given
  Ole_Err_BadNameLength = 3588,   // a directory name length above 64 bytes
  Ole_Err_BadMiniShift = 3590,    // mini sector shift not 6
  Ole_Err_NotAtStart = 3591,      // the file was not at position 0
  Ole_Err_BadSignature = 3592,    // [unsupported] not a compound file: its signature is wrong
  Ole_Err_BadVersion = 3593, // [unsupported]
  Ole_Err_ShortIoRead = 3594,     // a positioned read came back short
  Ole_Err_ShortHeader = 3595,     // fewer than 512 bytes
  Ole_Err_EmptyFile = 3596,
  Ole_Err_BadSectorShift = 3597,  // a shift of 0, or a sector size not 512
  Ole_Err_BadByteOrder = 3598,
  Ole_Err_NoPageTable = 3599,     // forward-only read without a page table
  Ole_Err_EndOfStream = 3600,
  Ole_Err_StreamNotOpen = 3601,
  Ole_Err_SeekBeyondEnd = 3602,
  Ole_Err_NoSector = 3603,        // a stream's chain ends, loops or leaves the file
  Ole_Err_ShortUnit = 3604,       // a string unit cut by the end of the stream
  Ole_Err_NoTerminator = 3605,
  Ole_Err_ShortRead = 3606,       // short read of the file
  Ole_Err_Access = 3607,          // the file lacks the access needed
  Ole_Err_HeaderPosition = 3609,
  Ole_Err_MiniChain = 3610,       // the mini stream's chain is too short or loops
  Ole_Err_Backwards = 3611,       // a forward-only file would have to go back
  Ole_Err_BadSector = 3612,       // a marker or out-of-file sector where one is needed
  Ole_Err_NoMiniFat = 3613,
  Ole_Err_Unallocated = 3614,     // the page is free, a table sector or beyond the table
  Ole_Err_ShortPage = 3615,       // the file ends inside a sector
  Ole_Err_Consumed = 3616,        // a table or split mini-stream sector read as data
  Ole_Err_WrongPage = 3617,       // a released page is not the cached one
  Ole_Err_NoDifat = 3618,         // more than 109 FAT sectors but no DIFAT
  Ole_Err_BadDifat = 3619,        // the DIFAT chain is broken or of the wrong length
  Ole_Err_StreamTooLarge = 3620   // [too large] a written stream would reach 4 GiB
};

// Entry types.
enum { Ole_Type_Storage = 1, Ole_Type_Stream = 2, Ole_Type_Root = 5 };

// Global start-up and shut-down hooks; they have nothing to do.
int Ole_initialise(void);
void Ole_finalise(void);

// ---- Opening and closing.
// Opens a compound file over the caller's file, which must be at position 0
// and stays the caller's (left open on failure).
int Ole_docFile_openByFileHandle(File *file, Ole_docFile **docFile);
// Whether the file begins with these n bytes (a shorter or unreadable file
// does not). After Ole_Err_BadSignature, a reader asks this to name the
// older, non-compound form of its format instead of a damaged file. The
// file's position is left anywhere.
bool Ole_fileStartsWith(File *file, const void *bytes, size_t n);
// Opens url for reading (mode 0x31) and the compound file in it; the file
// is closed with the compound file, or at once on failure.
int Ole_docFile_open(const Url *url, Ole_docFile **docFile, struct Kelda_Context *context);
// Creates url (mode 0x14, random access needed) as a new compound file
// holding the root entry only.
int Ole_docFile_create(const Url *url, Ole_docFile **docFile, struct Kelda_Context *context);
// Frees the file, its cursors and entries, commits the bytes of a file being
// written and closes an owned file; *docFile becomes null. For a file being
// written, the result of committing the last bytes is returned; otherwise 0.
int Ole_docFile_close(Ole_docFile **docFile);
// Writes everything not yet written and the header of a file being written;
// 0 at once for a null file or one opened for reading. Run once, after the
// last write.
int Ole_docFile_sync(Ole_docFile *docFile);

// ---- Entries. The walk lists a storage's children in name order; the root
// is no one's child.
int Ole_entry_exists(Ole_docFile *docFile, uint32_t id);
int Ole_entry_readSize(Ole_docFile *docFile, uint32_t id, uint32_t *size);
// The name stays the file's until close.
int Ole_entry_readName(Ole_docFile *docFile, uint32_t id, const uint16_t **name);
// Copies 16 bytes; a null destination only tests existence.
int Ole_entry_readClassId(Ole_docFile *docFile, uint32_t id, unsigned char *classId);
// Ole_Type_* of the entry.
int Ole_entry_readType(Ole_docFile *docFile, uint32_t id, uint32_t *type);
// The child of storage parent whose name is exactly name (3586 if none).
int Ole_entry_find(Ole_docFile *docFile, uint32_t parent, uint32_t *id, const uint16_t *name);
// The first child of storage (3586 if none).
int Ole_entry_first(Ole_docFile *docFile, uint32_t storage, uint32_t *id);
// Replaces *id, a child of parent, by the next child: 3587 after the last,
// 3586 when *id is not a child of parent.
int Ole_entry_next(Ole_docFile *docFile, uint32_t parent, uint32_t *id);
// Writing: create a stream or a storage under parent (names are cut to 31
// units) and give its id; set an entry's class id (null: no change).
int Ole_entry_createFile(Ole_docFile *docFile, uint32_t parent, const uint16_t *name, uint32_t *id);
int Ole_entry_createDirectory(Ole_docFile *docFile, uint32_t parent, const uint16_t *name,
                              const unsigned char *classId, uint32_t *id);
int Ole_entry_writeClassId(Ole_docFile *docFile, uint32_t id, const unsigned char *classId);

// ---- Stream cursors. Each has its own position; all are freed by the
// file's close.
int Ole_stream_open(Ole_docFile *docFile, Ole_stream **stream, uint32_t id);
int Ole_stream_openByName(Ole_docFile *docFile, Ole_stream **stream, uint32_t parent,
                          const uint16_t *name);
// Creates a stream entry under parent and opens a cursor on it.
int Ole_stream_createByName(Ole_docFile *docFile, Ole_stream **stream, uint32_t parent,
                            const uint16_t *name);
// Null gives 0; *stream becomes null.
int Ole_stream_close(Ole_stream **stream);
void Ole_stream_closeAll(Ole_docFile *docFile);
// Reads up to length bytes at the position into buffer; *count is what was
// copied. 3600 when the request was cut at the end (the bytes that were
// there are read and the position advances); on any other error the
// position stays.
int Ole_stream_readBlock(Ole_stream *stream, uint32_t length, uint32_t *count, void *buffer);
int Ole_stream_readBlockFrom(Ole_stream *stream, uint32_t offset, uint32_t length, uint32_t *count,
                             void *buffer);
// Exactly length bytes or an error (3600 at the end).
int Ole_stream_readGeneric(Ole_stream *stream, void *buffer, uint32_t length);
// Values as stored (no byte-order conversion).
int Ole_stream_readInt8(Ole_stream *stream, int8_t *value);
int Ole_stream_readUInt8(Ole_stream *stream, uint8_t *value);
int Ole_stream_readInt16(Ole_stream *stream, int16_t *value);
int Ole_stream_readUInt16(Ole_stream *stream, uint16_t *value);
int Ole_stream_readInt32(Ole_stream *stream, int32_t *value);
int Ole_stream_readUInt32(Ole_stream *stream, uint32_t *value);
// NUL-terminated strings of 1- or 2-byte units into a buffer of maximum
// units (terminator included): *units is the count before the terminator.
// 3605 when maximum - 1 units came without a terminator, 3604 when a unit
// is cut by the end of the stream.
int Ole_stream_readStrNUInt8(Ole_stream *stream, uint8_t *buffer, uint32_t maximum, uint32_t *units);
int Ole_stream_readStrNUnicode(Ole_stream *stream, uint16_t *buffer, uint32_t maximum,
                               uint32_t *units);
// whence 0: from the start; 1: from the position (signed); 2: to the end
// (offset unused). Outside 0..size gives 3602 and leaves the position.
int Ole_stream_seek(Ole_stream *stream, int64_t offset, int whence);
uint32_t Ole_stream_tell(Ole_stream *stream);
uint32_t Ole_stream_size(Ole_stream *stream);
// 3600 at the end, else 0.
int Ole_stream_eof(Ole_stream *stream);
int Ole_stream_rewind(Ole_stream *stream);
// Writes at the position and advances it.
int Ole_stream_writeGeneric(Ole_stream *stream, const void *bytes, uint32_t length);
// The writer's seek: a target beyond the size extends the stream with zero
// bytes.
int Ole_stream_seekX(Ole_stream *stream, int64_t offset, int whence);

// ---- Byte helpers.
// Seeks file to offset and reads length (at most 4096) bytes: 3594 when short.
int Ole_io_readBlock(File *file, void *buffer, uint64_t offset, uint32_t length);
void Ole_io_writeChar(unsigned char *buffer, uint8_t value);
void Ole_io_writeWord(unsigned char *buffer, uint16_t value);
void Ole_io_writeLong(unsigned char *buffer, uint32_t value);
