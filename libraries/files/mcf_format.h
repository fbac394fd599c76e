// The theme-package (MCF) archive format: the file header with its start
// component ids, the metadata block of component 0 and the addresses of
// archive members. An archive holds numbered components, each a name, a
// MIME type, a flags word and a data stream written in chunks that may be
// interleaved; all numbers are little-endian, texts UTF-16LE without
// terminator.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/files/file.h"

// Error codes of the format.
enum {
  Mcf_Err_NotMcf = 858,        // magic, "MCF." or a header cut short
  Mcf_Err_Version = 859,       // [unsupported] a version other than 1.0
  Mcf_Err_ChunkCut = 860,      // a chunk header cut short
  Mcf_Err_End = 862,           // the end of the archive (normal)
  Mcf_Err_ChunkFlag = 865,     // flag bit 0 on a chunk that does not open its component
  Mcf_Err_Argument = 0x3E00,   // a null argument
  Mcf_Err_FieldTwice = 15873,  // a component header field given twice
  Mcf_Err_ShortData = 15879,   // chunk data shorter than announced
  Mcf_Err_MetaLength = 15882,  // a metadata length runs past the block
  Mcf_Err_MetaRange = 15883,   // a range start followed by a range start
  Mcf_Err_MetaField = 15884,   // a field name not in the table
  Mcf_Err_MetaTrailing = 15885, // bytes after the last field
  Mcf_Err_MetaNoKey = 15886    // no field with that key
};

// MIME types of the two special component kinds.
#define MCF_MIME_META "application/vnd.quarel.mcf.meta"
#define MCF_MIME_URL "application/vnd.quarel.mcf.url"

typedef struct Mcf_MetaRange {
  uint32_t low, high;
} Mcf_MetaRange;

typedef struct Mcf_MetaField {
  int key;
  uint32_t length;
  unsigned char *value; // owned
} Mcf_MetaField;

// A parsed metadata block.
typedef struct Mcf_Meta {
  uint32_t word; // kept, not interpreted
  uint32_t rangeCount;
  Mcf_MetaRange *ranges;
  uint32_t fieldCount;
  Mcf_MetaField *fields;
} Mcf_Meta;

// The file header: the start component ids and where the first chunk lies.
typedef struct Mcf_Header {
  uint32_t startCount;
  uint32_t *startIds; // owned
  uint64_t firstChunk;
} Mcf_Header;

// Reads and checks the header at the file's position (858, 859).
int Mcf_readHeader(File *file, Mcf_Header *header);
void Mcf_freeHeader(Mcf_Header *header);

// A chunk header; dataPosition is the file position of its data.
typedef struct Mcf_Chunk {
  uint32_t id;
  uint32_t length;
  uint32_t position;
  uint32_t flags;
  uint64_t dataPosition;
} Mcf_Chunk;

// The header at the start of a component's first chunk. Texts are new
// NUL-terminated 16-bit strings (null when their length is 0).
typedef struct Mcf_ComponentHeader {
  uint16_t *name;
  uint16_t *mimeType;
  uint32_t flags;
  uint32_t dataLength;
  uint32_t startOffset; // bytes the header took
} Mcf_ComponentHeader;

// Reads the chunk header at the file's position: 862 at the end of the
// file, 860 when cut short, 865 for flag bit 0 on a chunk at a non-zero
// position.
int Mcf_readChunkHeader(File *file, Mcf_Chunk *chunk);
// Reads a component header of at most available bytes (the chunk's
// length): 860 when it runs past them or the file ends.
int Mcf_readComponentHeader(File *file, uint32_t available, Mcf_ComponentHeader *header);
void Mcf_freeComponentHeader(Mcf_ComponentHeader *header);
// Skips the padding after chunk data of length bytes; 862 at the end of
// the file.
int Mcf_skipPadding(File *file, uint32_t length);

// Parses length bytes of a metadata block into a new record (*meta null on
// failure).
int Mcf_parseMeta(const unsigned char *data, size_t length, Mcf_Meta **meta);
// The first field with key: its value stays the record's.
int Mcf_getMetaValue(const Mcf_Meta *meta, int key, const unsigned char **value, uint32_t *length);
int Mcf_freeMeta(Mcf_Meta *meta);
int Mcf_printMeta(void);
// The table name of a key (null when none) and the key of a name (-1).
const uint16_t *Mcf_metaFieldName(int key);
int Mcf_metaFieldEnum(const uint16_t *name);

// The address of member name of the archive at archiveUrl, as a new packed
// Url: the name appended with "/" to the query when there is one, else to
// the path. 0, or 1 on failure (*packed null).
int Mcf_Support_createComponentUrl(const Url *archiveUrl, const uint16_t *name, Url **packed);
