// JPEG metadata: a handler hung on a JPEG decompressor that reads the APP0
// (JFIF, JFXX), APP1 (EXIF) and APP13 (Photoshop) segments while the
// library parses the header, and then answers queries for resolutions, the
// embedded thumbnail and EXIF tags.
//
// Each segment is copied whole (at most 65533 bytes) when it is met and
// parsed from the copy: every offset read from the file is checked against
// the segment it lies in, and IFD pointers are followed at most twice deep
// with the IFDs already visited skipped. The first EXIF segment's TIFF data
// is kept for tag queries.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <jpeglib.h>

// The source manager the handler reads through: the library's record and
// the stream position of the next byte the library has not consumed.
struct Jpeg_Source {
  struct jpeg_source_mgr pub;
  int64_t (*tell)(struct jpeg_decompress_struct *cinfo);
};

typedef struct Jpeg_MetaData_Item {
  int domain; // 0 generic, 1 JFIF, 2 EXIF, 3 Photoshop
  int tag;
  int size;    // in: capacity of value in bytes; out: see Jpeg_MetaData_get
  void *value; // domains 0, 1, 3: an int32_t; EXIF: values widened to 32 bits each
} Jpeg_MetaData_Item;

enum {
  Jpeg_Meta_XResolution = 0,
  Jpeg_Meta_YResolution = 1,
  Jpeg_Meta_Unit = 2,
  Jpeg_Meta_ThumbnailWidth = 3,
  Jpeg_Meta_ThumbnailHeight = 4,
  Jpeg_Meta_ThumbnailOffset = 5,
  Jpeg_Meta_ThumbnailKind = 6
};

// Registers the handler as the APP0, APP1 and APP13 processor; after
// jpeg_CreateDecompress, before jpeg_read_header. 0, 16, 1. A second
// install keeps the first handler.
int Jpeg_MetaData_installHandler(struct jpeg_decompress_struct *cinfo);
// 0, or 16 without a handler.
int Jpeg_MetaData_removeHandler(struct jpeg_decompress_struct *cinfo);
int Jpeg_MetaData_setUserData(struct jpeg_decompress_struct *cinfo, void *data);
void *Jpeg_MetaData_getUserData(struct jpeg_decompress_struct *cinfo);
// Fills each item found: domains 0, 1 and 3 write one int32_t (size 4);
// EXIF values are read from IFD0 (and the EXIF sub-IFD), else IFD1: ASCII
// as a NUL-ended string of at most size bytes; BYTE, SHORT, LONG, SLONG as
// 32-bit numbers, RATIONAL and SRATIONAL as two (numerator first); size
// becomes the number of values written (unchanged for values held in the
// entry itself), 0 when not found. 16 for bad arguments or no handler, 3
// when no item was found, else 0.
int Jpeg_MetaData_get(struct jpeg_decompress_struct *cinfo, Jpeg_MetaData_Item *items, int count);

// Enumeration of what the header holds, in this order: the generic values
// (domain 0: tags 0-2 when a resolution is known, 3-5 when there is a
// thumbnail), the entries of IFD0,
// the EXIF sub-IFD and IFD1 in file order (domain 2, the TIFF tag, size =
// count x type size), the Photoshop values (domain 3, tags 0-2) and the
// JFIF values (domain 1, tags 0-2), each when present. Values are then
// read with Jpeg_MetaData_get.
typedef struct Jpeg_MetaData_Enum Jpeg_MetaData_Enum;
// 0 with *handle, 3 when there is nothing to enumerate, 16 for bad
// arguments, 1 out of memory. A second start replaces the first.
int Jpeg_MetaData_Enum_start(struct jpeg_decompress_struct *cinfo, Jpeg_MetaData_Enum **handle);
// 0 with the next item's domain, tag and size (its value untouched), 3
// once finished, 16 for bad arguments or no enumeration.
int Jpeg_MetaData_Enum_getNext(struct jpeg_decompress_struct *cinfo, Jpeg_MetaData_Item *item);
// 0, or 16 when handle is not the running enumeration.
int Jpeg_MetaData_Enum_end(struct jpeg_decompress_struct *cinfo, Jpeg_MetaData_Enum *handle);

/* ---- readers ---- */

enum { Jpeg_ByteOrder_Intel = 0x4949, Jpeg_ByteOrder_Motorola = 0x4D4D };
// The next min(n, 4) bytes through the source manager as an unsigned
// number: most significant first for Motorola order, else least.
uint32_t Jpeg_MetaData_I_readBytes(struct jpeg_decompress_struct *cinfo, int n, int byteOrder);
uint32_t Jpeg_MetaData_I_readBytesBe(struct jpeg_decompress_struct *cinfo, int n);
// Copies bytes up to and including a NUL, at most size; the buffer always
// ends with a NUL at size - 1. 0, or 16 for a size below 1.
int Jpeg_MetaData_I_readString(struct jpeg_decompress_struct *cinfo, int size, char *buffer);
// The value of the IFD entry at offset entry of the TIFF data, into item
// (as Jpeg_MetaData_get describes EXIF values); every offset is checked
// against tiffLength. 1 when a value was read (or its count reported for
// a buffer too small), else 0.
int Jpeg_MetaData_I_readExifTagValue(const uint8_t *tiff, size_t tiffLength, int bigEndian, size_t entry,
                                     Jpeg_MetaData_Item *item);

// The segment parser behind the handler, for a segment already in memory
// (marker 0xE0, 0xE1 or 0xED; payload after the length field; position:
// the stream position of the payload's first byte).
typedef struct Jpeg_MetaData_Handler Jpeg_MetaData_Handler;
Jpeg_MetaData_Handler *Jpeg_MetaData_createHandler(void);
void Jpeg_MetaData_destroyHandler(Jpeg_MetaData_Handler *handler);
int Jpeg_MetaData_parseSegment(Jpeg_MetaData_Handler *handler, int marker, const uint8_t *payload, size_t length,
                               int64_t position);
int Jpeg_MetaData_query(Jpeg_MetaData_Handler *handler, Jpeg_MetaData_Item *items, int count);
