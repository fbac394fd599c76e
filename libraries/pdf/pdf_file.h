// The open-PDF context: the file's stream and scanner, the chain of
// cross-reference sections (newest first, so the newest data of an updated
// file wins every lookup), the trailer and catalog, the string pool and the
// spare object shells. Every other part of the reader receives it first.
#pragma once

#include <stdint.h>

#include "libraries/pdf/pdf_object.h"

struct EStream;
struct Kelda_Context;
struct Ustrdict;

enum {
  PDFXref_Free = 0,
  PDFXref_InUse = 1,
  PDFXref_Compressed = 2,
  PDFXref_TypeMask = 3,
  PDFXref_Locked = 4,
  PDFXref_Loading = 8 // the object is being loaded (re-entry is a loop)
};

typedef struct PDFXrefEntry {
  uint16_t typeAndFlags;
  uint16_t generation; // type 2: index in the object stream
  uint32_t objectNumber;
  uint32_t offset;     // type 1: from the header; type 2: the object stream's number
  PDFObject *cached;
} PDFXrefEntry;

typedef struct PDFXrefSection {
  uint32_t first;
  uint32_t count;
  PDFXrefEntry *entries;
  struct PDFXrefSection *next;
} PDFXrefSection;

typedef struct PDFFile {
  struct EStream *stream;
  struct PDFScanner *scanner;
  void *security;
  PDFXrefSection *xref;
  PDFXrefSection **xrefTail;
  int32_t loadedCount;
  PDFObject *trailer;
  float version;
  PDFObject *catalog;
  struct Edr *document;
  void *parentGroup;
  void *pageStyleSheet;
  void *pageRecord;
  struct Kelda_Context *ctx;
  int spareCount;
  PDFObject *spare[PDFFile_MaxSpareShells];
  void *imageCache;
  void *pathCache;
  // Font handles opened for the page being read, by name and flags.
  struct PDFFontHandle *fontHandles;
  int imagesEnabled;
  int deferredError;
  int32_t pageHeight;
  int32_t pageWidth;
  int32_t currentPage;
  void *file;
  PDFStrings *strings;
  void *pageManager;
  // Ids of names met in a file read without a document (tests, fuzzing).
  struct Ustrdict *ownNames;
  // Depth of nested indirect loads.
  int resolveDepth;
  // A catalog given directly in the trailer, cloned so it outlives it.
  PDFObject *ownedCatalog;
  // The object stream decoded last: its entry, data and offset table of
  // {object number, offset} pairs; kept until the page clean-up.
  PDFXrefEntry *objStmEntry;
  unsigned char *objStmData;
  size_t objStmLength;
  int32_t *objStmPairs;
  int32_t objStmCount;
  int32_t objStmFirst;
  // How many times an object stream was decoded (for measurements).
  int32_t objStmDecodes;
  // Asks for a password (null: a confirmation event); see pdf_encrypt.h.
  int (*passwordRequest)(struct PDFFile *pdf, void *data, char **text, int *accepted);
  void *passwordRequestData;
  int32_t sectionCount;
  // Top of the resource stack (pdf_resource.h).
  void *resourceStack;
  // Masks being made into images of their own (they nest no further).
  int32_t maskDepth;
  // Page size rules made so far: {width, height, selector}.
  int32_t sizeRuleCount;
  int32_t sizeRules[16][3];
  // Decoded samples of the sampled functions met (pdf_function.h).
  void *functionCache;
  // The page tree as read once (pdf_page.h), made on the first page asked for.
  struct PDFPageIndex *pageIndex;
} PDFFile;

// Steps of the /Prev chain; subsections of all steps (every lookup walks
// them); bytes searched for the header and the tail.
enum { PDFFile_MaxSizeRules = 16 };
enum { PDFFile_MaxSections = 256, PDFFile_MaxSubsections = 4096, PDFFile_HeaderWindow = 1032 };

struct File;
// Opens a PDF file: header, tail, the cross-reference chain, the catalog.
// 0 and the context, or an error with nothing left allocated (the caller
// closes the file).
int PDFFile_Open(PDFFile **pdf, struct Kelda_Context *ctx, struct File *file, struct Edr *document,
                 void *parentGroup);
// Releases everything, closing the file given to PDFFile_Open. 0; null is fine.
// The same over a stream, which the context owns from then on (also when
// the open fails).
int PDFFile_OpenStream(PDFFile **pdf, struct Kelda_Context *ctx, struct EStream *stream, struct Edr *document);
// The same with a password request of the caller's.
int PDFFile_OpenStreamEx(PDFFile **pdf, struct Kelda_Context *ctx, struct EStream *stream, struct Edr *document,
                         int (*passwordRequest)(struct PDFFile *, void *, char **, int *), void *requestData);
// An n-byte big-endian field; n = 0 gives def; -1 when the data ends.
int64_t readbytefield(struct EStream *stream, int n, int64_t def);

// A context with no file: a string pool, no sections. For readers of
// streams in memory and for tests; closed with PDFFile_Close. 0 or 1.
int PDFFile_createDetached(PDFFile **pdf, struct Edr *document);
// Appends a section (taking ownership); sections read first are newest.
void PDFFile_appendSection(PDFFile *pdf, PDFXrefSection *section);
// A section of count entries, all free; null when out of memory.
PDFXrefSection *PDFXrefSection_create(uint32_t first, uint32_t count);
void freexrefs(PDFXrefSection *first);
int PDFFile_Close(PDFFile *pdf, struct Edr *document);
// Per-page release: the trailer, the spare shells and every loaded object
// whose entry is not locked. Null does nothing.
void PDFFile_Cleanup(PDFFile *pdf, struct Edr *document, int ignored);
// The entry caching object frees and forgets it.
void PDFFile_clearXref(PDFFile *pdf, PDFObject *object);
// Loads an object kept in an object stream into its entry.
int PDFFile_loadCompressed(PDFFile *pdf, PDFXrefEntry *entry);
// Defers a failure that must not stop the page: the first one is kept in
// deferredError (0 and null do nothing).
void PDFFile_ignoreError(PDFFile *pdf, int error);
