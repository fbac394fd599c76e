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

// The segment parser behind the handler, for a segment already in memory
// (marker 0xE0, 0xE1 or 0xED; payload after the length field; position:
// the stream position of the payload's first byte).
typedef struct Jpeg_MetaData_Handler Jpeg_MetaData_Handler;
Jpeg_MetaData_Handler *Jpeg_MetaData_createHandler(void);
void Jpeg_MetaData_destroyHandler(Jpeg_MetaData_Handler *handler);
int Jpeg_MetaData_parseSegment(Jpeg_MetaData_Handler *handler, int marker, const uint8_t *payload, size_t length,
                               int64_t position);
int Jpeg_MetaData_query(Jpeg_MetaData_Handler *handler, Jpeg_MetaData_Item *items, int count);
