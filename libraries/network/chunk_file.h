// Chunk files: variable-length byte strings ("items") kept in one file of
// fixed-size slots.
//
// The file starts with the magic "Cook" and the text "Version 1.0" with its
// NUL (16 bytes); slot k follows at 16 + k * (12 + S): a header of three
// little-endian 32-bit words {length used, next slot, previous slot} and S
// data bytes. An item is a chain of slots named by its first slot's index,
// which stays valid until the item is deallocated; freed slots ({0, -1, -1})
// are reused before the file grows. The cookie store keeps its cookie texts
// in one.
//
// Every operation reads the whole file, and every change writes the whole
// file back: into a temporary file beside it that then replaces it, so the
// file on disk is always either the old or the new image. Retrieval follows
// a chain at most as many steps as the file has slots, and refuses slot
// lengths above S and items above ChunkFile_MaxItem bytes.
#pragma once

#include <stdint.h>

struct Url;
struct File;
struct Kelda_Context;
struct ChunkFile;

enum {
  ChunkFile_HeaderSize = 16,
  ChunkFile_SlotHeaderSize = 12,
  ChunkFile_MaxItem = 16384,
  ChunkFile_Err_Range = 20,    // a read outside the file, or a range that overflows
  ChunkFile_Err_ShortRead = 786 // the file ended before its announced size
};

// Opens (creating when missing or 15 bytes or shorter) the chunk file at url
// with slots of slotSize data bytes. 0 with *handle set; 0 with a null
// handle when the file's magic or version is wrong; 1 out of memory; 16 for
// a null url, handle pointer or a slot size of 0; else the file error.
int chunk_open(const struct Url *url, uint32_t slotSize, struct Kelda_Context *ctx, struct ChunkFile **handle);
// Frees the handle (null allowed); the file stays.
void chunk_close(struct ChunkFile *handle);
// Stores length bytes as a new item: its first slot index, or -1 (null
// handle, length 0, an item longer than ChunkFile_MaxItem, or a failure, in
// which case every slot taken for it is free again).
int32_t chunk_allocate(struct ChunkFile *handle, const void *data, uint32_t length);
// The item at index in a new NUL-terminated buffer (*data, freed by the
// caller) and its length: 0, or -1 for a null handle, an unreadable or
// damaged chain (cycle, slot length above the slot size, item too long).
int chunk_retrieve(struct ChunkFile *handle, int32_t index, char **data, uint32_t *length);
// 1 when the item can be read and is not empty; else 0.
int chunk_exists(struct ChunkFile *handle, int32_t index);
// Frees every slot of the item (stops at a damaged link).
void chunk_deallocate(struct ChunkFile *handle, int32_t index);

// ---- Lower level (the handle's mutex is the caller's).
// 0, 20 when the range lies beyond the file or overflows, or the file error.
int Chunkfile_read(struct ChunkFile *handle, uint32_t offset, uint32_t length, void *destination);
// Writes the range into the file image (grown when the range extends past
// its end) and replaces the file with the image. 0 or an error.
int Chunkfile_write(struct ChunkFile *handle, uint32_t offset, uint32_t length, const void *source);
// The file's size, 0 when it cannot be opened.
uint32_t Chunkfile_getSize(struct ChunkFile *handle);
// The whole file at url in a new buffer (*buffer, freed by the caller);
// an empty or missing file gives size 0 and no buffer; 786 for a short read.
int chunkfile_buffer(struct Kelda_Context *ctx, const struct Url *url, unsigned char **buffer, uint32_t *size);
// Copies through the file API's loans in pieces of at most 4096 bytes.
int Chunk_writeMemBlockToFile(struct File *file, uint32_t length, const void *data);
// Reads up to length bytes, stopping early at the end of the file; *read
// tells how many were read.
int Chunk_readFromFileToMemBlock(struct File *file, uint32_t length, void *destination, uint32_t *read);
// Replaces the file at url with size bytes: they are written to url's path
// with ".tmp" added, which is then renamed over url. On failure the
// temporary file is deleted and url is left as it was. 0 or an error.
int Chunkfile_replaceFile(struct Kelda_Context *ctx, const struct Url *url, const void *data, uint32_t size);
// Test seam: when set, fn(target, bytesWrittenSoFar, data) is asked before
// each piece of a replacement on ctx's engine is written; a nonzero answer
// fails the write there (as a full disk or a crash would). Null clears it;
// other engines are untouched. 0, or Error_OutOfMemory.
int Chunkfile_setWriteFault(struct Kelda_Context *ctx, int (*fn)(const struct Url *target, uint32_t written, void *data),
                            void *data);
