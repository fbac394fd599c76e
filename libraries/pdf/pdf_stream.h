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
// Reads the whole of a stream into a new block, at most limit bytes (5971
// beyond). *data null and 0 for no data.
int PDFStream_readAll(struct EStream *stream, size_t limit, unsigned char **data, size_t *length);
