// OOXML packages: a ZIP archive whose entries are parts named "/folder/name"
// and whose part "[Content_Types].xml" maps extensions (Default entries) and
// part names (Override entries) to content types.
//
// A package is opened for reading (mode 1) or created for writing (mode 2)
// and keeps that mode. The front functions check arguments and part names
// and call the implementation record's operations; the only implementation
// is the ZIP one, whose slots depend on the mode: an operation that the mode
// lacks answers Opc_Error_WrongMode.
//
// Parts are streamed. A part being written collects its bytes in a temporary
// file in the package file's folder, so several parts may be open at once;
// its ZIP entry is written when it is closed. Destroying a package being
// written writes "[Content_Types].xml" and the ZIP directory.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/error.h"

struct Kelda_Context;
struct File;
struct XmlWriter;

enum {
  Opc_Error_BadPartName = Error_Opc + 0,  // not "/" followed by at least one unit
  Opc_Error_NotFound = Error_Opc + 1,     // no such part (also: no relationships)
  Opc_Error_NoFolder = Error_Opc + 2,     // the package Url has no "/" to find a folder
  Opc_Error_Exists = Error_Opc + 3,       // the part is already in the package being written
  Opc_Error_WrongMode = Error_Opc + 4,    // operation not available in the package's mode
  Opc_Error_ReadOnly = Error_Opc + 5,     // a relationship list opened read-only
  Opc_Error_IdExists = Error_Opc + 6,     // a relationship Id already in the list
  Opc_Error_NoNewName = Error_Opc + 7     // no new relationship Id or target name can be formed
};

enum { Opc_Mode_Read = 1, Opc_Mode_Write = 2 };
enum { Opc_ContentType_Default = 0, Opc_ContentType_Override = 1 };

typedef struct Opc Opc;
typedef struct Opc_Part Opc_Part;
typedef struct Opc_Impl Opc_Impl;

int Opc_initialise(void);
void Opc_finalise(void);

// Opens (mode 1) or creates (mode 2) the package held in file; the caller
// keeps the file and closes it after Opc_destroy. 16 without context or
// out, 8 without file; the ZIP layer's errors pass through (an archive
// without "[Content_Types].xml" gives Zip_Error_NotFound).
int Opc_createFromFile(struct Kelda_Context *context, struct File *file, int mode, Opc **out);
// Null gives 0. For a package being written, writes the content types and
// the ZIP directory and returns the first failure.
int Opc_destroy(Opc *package);

int Opc_Part_open(Opc *package, const uint16_t *partName, Opc_Part **out);
int Opc_Part_create(Opc *package, const uint16_t *partName, Opc_Part **out);
// Fills buffer with up to size bytes of the part's data; *count below size
// means the part ended.
int Opc_Part_read(Opc_Part *part, unsigned char *buffer, size_t size, size_t *count);
int Opc_Part_write(Opc_Part *part, const void *bytes, size_t length);
int Opc_Part_rewind(Opc_Part *part);
// Uncompressed size of a part being read; 0 otherwise.
uint32_t Opc_Part_getSize(Opc_Part *part);
// The part's own copy of its name, or null.
const uint16_t *Opc_Part_getPartName(Opc_Part *part);
// Null gives 0. Frees the handle whatever the result; for a part being
// written, this is when its ZIP entry is written.
int Opc_Part_close(Opc_Part *part);

// The content type of partName as a new string (the caller frees it), or
// null when nothing matches (still 0). The last matching entry of the
// sorted list wins, so an Override beats a Default.
int Opc_getContentType(Opc *package, const uint16_t *partName, uint16_t **contentType);
// Registers a content type for an extension (kind 0, given without its dot)
// or a part name (kind 1); the first registration of a key stays. Write
// mode only.
int Opc_addContentType(Opc *package, int kind, const uint16_t *contentType, const uint16_t *name);
// The same with 8-bit arguments, each byte one code unit.
int Opc_addContentTypeAsUtf8(Opc *package, int kind, const char *contentType, const char *name);
// Every part name ("/" + entry name + NUL each, then an extra NUL) as one new
// buffer; *list untouched when the package has no parts. Read mode only.
int Opc_getAllPartNames(Opc *package, uint16_t **list);
// Copies a part's entry from source into target without recompressing it,
// with its content type. Opc_Error_NotFound when source lacks it,
// Opc_Error_Exists when target has it.
int Opc_copyPart(Opc *source, Opc *target, const uint16_t *partName);

// An XML writer whose output goes into a part being written; the caller
// finishes (XmlWriter_finish) and destroys the writer before closing the
// part. 16 when any argument is null, 1 out of memory.
int XmlWriter_createFromOpcPart(struct Kelda_Context *context, Opc_Part *part,
                                struct XmlWriter **out);

// ---- implementation record ---------------------------------------------------

// Fills the record for the ZIP implementation (kind must be null) and opens
// or creates the archive.
int Opc_Impl_initialise(void *kind, struct Kelda_Context *context, struct File *file, int mode,
                        Opc_Impl *impl);
int Opc_Impl_finalise(Opc_Impl *impl);
int Opc_Impl_copyPart(Opc_Impl *source, Opc_Impl *target, const uint16_t *partName);
int Opc_Impl_openPart(Opc_Impl *impl, const uint16_t *partName, Opc_Part *part);
int Opc_Impl_createPart(Opc_Impl *impl, const uint16_t *partName, Opc_Part *part);
int Opc_Impl_closePart(Opc_Part *part);
int Opc_Impl_readPart(Opc_Part *part, unsigned char *buffer, size_t size, size_t *count);
int Opc_Impl_writePart(Opc_Part *part, const void *bytes, size_t length);
int Opc_Impl_rewindPart(Opc_Part *part);
// kind and key may be null; *key is a new copy (an Override's part name, a
// Default's extension without its dot).
int Opc_Impl_getContentType(Opc_Impl *impl, const uint16_t *partName, uint16_t **contentType,
                            int *kind, uint16_t **key);
int Opc_Impl_addContentType(Opc_Impl *impl, int kind, const uint16_t *contentType,
                            const uint16_t *name);
int Opc_Impl_getAllPartNames(Opc_Impl *impl, uint16_t **list);
uint32_t Opc_Impl_getSize(Opc_Part *part);
int Opc_Zip_initialise(Opc_Impl *impl, struct File *file, int mode);
