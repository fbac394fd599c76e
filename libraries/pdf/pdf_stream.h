// Stream decoding: a chain of EStream stages over the file scanner (a
// length-bounded source, then one decoder per filter with an optional
// predictor after it) and the readers built on it. Whole-stream reads stop
// at PDFStream_MaxDecoded bytes with 5971.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/pdf/pdf_object.h"

struct EStream;
struct Kelda_Context;
struct Font_CIDSystemInfo;
struct Font_CMap;
struct Font_Object;
struct PDF2UnicodeMap;
struct PDFInterpreter;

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
// The same, offering ctx's scheduler a yield point before each refill.
int PDFStream_readAllYielding(struct Kelda_Context *ctx, struct EStream *stream, size_t limit, unsigned char **data,
                              size_t *length);

// The stages of one stream read, source first; destroying the chain
// destroys every stage.
enum { PDFFilterChain_MaxStages = 16 };
typedef struct PDFFilterChain {
  int count;
  struct EStream *stages[PDFFilterChain_MaxStages];
} PDFFilterChain;
typedef PDFContentItem PDFStreamItem;

// Image codecs met by the chain builder when asked to stop at one.
enum {
  PDFImageCodec_Raw = 0,
  PDFImageCodec_Jpeg = 1,
  PDFImageCodec_Fax = 2,
  PDFImageCodec_Lzw = 3,
  PDFImageCodec_Flate = 4,
  PDFImageCodec_Rle = 5,
  PDFImageCodec_Jbig = 6,
  PDFImageCodec_Jpx = 7
};

// Builds the chain of one stream over scanner: bounded by length, or by
// terminator when it is not null (inline images, never decrypted). With
// fromFile the item's data offset is the stream record's. With codec not
// null, an image codec ends the chain and is reported, and the decode
// parameters of codecs other than LZW and Flate are merged into
// *imageParams. On failure nothing is left (*imageParams freed too).
int filter_create(struct PDFFile *pdf, struct PDFScanner *scanner, int fromFile, PDFObject *stream,
                  const char *terminator, uint32_t length, PDFStreamItem *item, PDFFilterChain **chain, int *codec,
                  PDFObject **imageParams);
void filter_destroy(PDFFilterChain *chain);

// A text CMap (a ToUnicode or embedded CMap stream).
int PDFStream_asCMap(struct PDFFile *pdf, PDFObject *stream, const struct Font_CIDSystemInfo *cidSystemInfo,
                     struct Font_CMap **cmap);
// A Type 1 font program: the font and its Encoding table (see
// PSType1_interpret).
int PDFStream_asType1(struct PDFFile *pdf, PDFObject *stream, struct PDF2UnicodeMap *registry,
                      struct Font_Object **font, uint16_t **encoding);
// Runs a page's, form's or glyph's content (a stream, an array of streams or
// null) through the interpreter.
int PDFStream_interpret(struct PDFFile *pdf, PDFObject *contents, struct PDFInterpreter *interpreter,
                        const float *matrix, const float *clipBox, PDFObject *resources);
