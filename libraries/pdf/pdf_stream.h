// Stream decoding: a chain of EStream stages over the file scanner (a
// length-bounded source, then one decoder per filter with an optional
// predictor after it) and the readers built on it. Whole-stream reads stop
// at PDFStream_MaxDecoded bytes with 5971.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/pdf/pdf_object.h"

struct EStream;

enum { PDFStream_MaxDecoded = 32 * 1024 * 1024 };

typedef int (*PDFStreamCallback)(struct PDFFile *pdf, struct EStream *decoded, void *data);

// Builds the chain for a stream object, runs callback over the decoded data
// and puts the file scanner back where it was.
int PDFStream_asGeneric(struct PDFFile *pdf, PDFObject *stream, PDFStreamCallback callback, void *data);
// The whole decoded data: a new block (null and 0 when empty).
int PDFStream_asMemory(struct PDFFile *pdf, PDFObject *stream, unsigned char **data, size_t *length);
// The decoded data as a String object in *out.
int PDFStream_asString(struct PDFFile *pdf, PDFObject *stream, PDFObject *out);

int EStream_createFromScannerLen(struct EStream **stream, struct PDFScanner *scanner, uint32_t length);
// A decoder stage by filter name (full name or abbreviation); 5946 for
// others. parameters may be null.
int EStream_createFromFilter(struct EStream **stream, struct EStream *source, const char *name,
                             struct PDFFile *pdf, PDFObject *parameters);
// PNG (10-15) and TIFF (2) predictors; 15366 for parameters out of range.
int EStream_createPredictor(struct EStream *source, int32_t columns, int32_t predictor, int32_t bitsPerComponent,
                            int32_t colours, struct EStream **stream);
// Filter stages by name, as EStream_createFromFilter makes them.
int EStream_FlateDecode_construct(struct EStream **stream, struct EStream *source, struct PDFFile *pdf,
                                  PDFObject *parameters);
int EStream_LZWDecode_construct(struct EStream **stream, struct EStream *source, struct PDFFile *pdf,
                                PDFObject *parameters);
int EStream_ASCII85Decode_construct(struct EStream **stream, struct EStream *source, struct PDFFile *pdf,
                                    PDFObject *parameters);
int EStream_ASCIIHexDecode_construct(struct EStream **stream, struct EStream *source, struct PDFFile *pdf,
                                     PDFObject *parameters);

// Raw bytes from the scanner up to a terminator that stands between white
// space and white space (or the end), such as "EI" after inline image data.
// The terminator text must outlive the stream.
int EStream_createFromScannerTerm(struct EStream **stream, struct PDFScanner *scanner, const char *terminator);

// One content stream of a page: where its data starts and its decoded stage.
typedef struct PDFContentItem {
  int32_t objectNumber;
  int32_t generation;
  uint32_t dataOffset;
  struct EStream *decoded;
  uint32_t delivered;
} PDFContentItem;

// The items one after another with a single space between them; the file
// scanner is moved to each item's data as it is reached. Meta key 0 maps an
// output position {position, -, -} to {offset in item, object number,
// generation}. The items must outlive the stream.
int EStream_createFromFilterList(struct EStream **stream, struct PDFScanner *scanner, PDFContentItem *items,
                                 int count);

// A page's /Contents (a stream, an array of streams or null) as one joined
// input: *input is null when there is nothing to read. Close with
// PDFStream_closeContents, which puts the file scanner back.
typedef struct PDFContents PDFContents;
int PDFStream_openContents(struct PDFFile *pdf, PDFObject *contents, PDFContents **out, struct EStream **input);
void PDFStream_closeContents(struct PDFFile *pdf, PDFContents *contents);

// Reads the whole of a stream into a new block, at most limit bytes (5971
// beyond). *data null and 0 for no data.
int PDFStream_readAll(struct EStream *stream, size_t limit, unsigned char **data, size_t *length);
