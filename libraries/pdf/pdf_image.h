// Image XObjects and inline images: the data is read through the filter
// chain only up to the image codec and handed, with a parameter record, to
// the image framework, whose PDF-image decoder asks the record for each
// parameter by numbered key (see meta_generic).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/pdf/pdf_object.h"

struct EStream;
struct PDFScanner;
struct Image_Handle;

typedef struct PDFImageMeta {
  PDFObject *merged;     // the image's dictionary: codec parameters, "Color", then its own entries
  int32_t hasMask;
  int32_t maskIsImageMask;
  int32_t maskBits;
  int32_t maskWidth;
  int32_t maskHeight;
  uint32_t *maskSamples; // {32-bit length, bytes}
} PDFImageMeta;

// Makes the image of an image stream (scanner null) or of an inline image
// dictionary whose data the content scanner reads up to "EI". colour is the
// painting colour of masks, red in the low byte.
int PDFStream_image(struct PDFFile *pdf, PDFObject *image, struct PDFScanner *scanner, int32_t colour,
                    struct Image_Handle **out, int32_t *width, int32_t *height);
// The image cache (kept in the PDF context). An image XObject is keyed by
// its object number and generation with offset key 0; an inline image by
// those of the content stream holding it and the offset of its data there.
// An image mask also by the colour it paints.
enum { PDFImage_AnyColour = -1 };
// On a hit: a new reference in *image, its size, and *offsetKey replaced by
// the offset just after the image's data. A miss leaves *image null.
int PDFImage_checkCache(struct PDFFile *pdf, int32_t *offsetKey, int32_t objectNumber, int32_t generation,
                        struct Image_Handle **image, int32_t *width, int32_t *height);
// The same, a mask matching only when drawn in colour (PDFImage_AnyColour:
// any mask matches).
int PDFImage_checkCacheColour(struct PDFFile *pdf, int32_t *offsetKey, int32_t objectNumber, int32_t generation,
                              int32_t colour, struct Image_Handle **image, int32_t *width, int32_t *height);
// Makes the image (PDFStream_image) and caches it; the caller gets its own
// reference. Inline data that ran into another content stream is handed
// back uncached. On failure the image made so far, if any, is handed back
// with the error; out of memory while caching destroys it (1).
int PDFImage_create(struct PDFFile *pdf, PDFObject *dict, struct PDFScanner *scanner, int32_t colour,
                    struct Image_Handle **image, int32_t *width, int32_t *height, int32_t offsetKey,
                    int32_t objectNumber, int32_t generation);
// Drops every cached reference and frees the table; null allowed.
void PDFImage_clearCache(void *cache);
// Lets go of the cached images no page holds any more: pages read one by
// one share what they draw alike, and what the pages given back drew goes.
void PDFImage_pruneCache(struct PDFFile *pdf);
// Entries cached, and the table's capacity (for tests and measures).
int PDFImage_cachedCount(struct PDFFile *pdf, uint32_t *capacity);

// Reads stream to its end into one new block (at most the whole-stream cap,
// 5971 beyond); null and 0 for no data. Offers the scheduler a yield point
// before each refill.
int image_sendraw(struct PDFFile *pdf, PDFObject *object, struct EStream *stream, unsigned char **data,
                  size_t *length);
// Appends clones of source's entries to *holder, creating it first; null,
// Null and empty sources do nothing, other kinds are 5971.
int metadata_merge(struct PDFFile *pdf, PDFObject **holder, PDFObject *source);

// Fills a record whose codec parameters the chain builder merged: the
// painting colour, the image's entries, its mask and its resolved colour
// space.
int metadata_build(struct PDFFile *pdf, PDFObject *image, int32_t colour, PDFImageMeta *record);

// The parameter record's answers (type: the value's size in bytes, 0 a
// present flag, -1 absent; a null value asks for the type only).
int meta_generic(PDFImageMeta *record, int key, void *value, int *type, int kind);
int meta_raw(void *record, int key, void *value, int *type);
int meta_jpeg(void *record, int key, void *value, int *type);
int meta_fax(void *record, int key, void *value, int *type);
int meta_lzw(void *record, int key, void *value, int *type);
int meta_flate(void *record, int key, void *value, int *type);
int meta_rle(void *record, int key, void *value, int *type);
int meta_jbig(void *record, int key, void *value, int *type);
int meta_jpx(void *record, int key, void *value, int *type);

int do_meta_lookup_int(PDFImageMeta *record, int32_t key, int32_t alternative, int *type, int32_t *value);
int do_meta_lookup_bool(PDFImageMeta *record, int32_t key, int32_t alternative, int *type, int32_t *value,
                        int32_t fallback);
// The last decode parameters of the image dictionary (/DecodeParms or /DP).
int do_meta_lookup_decodeparms(PDFImageMeta *record, PDFObject **parameters);
// The /Decode (or /D) array of the record as floats: a new array and its
// count (null and 0 when absent).
int do_meta_lookup_decode(PDFImageMeta *record, float **values, int32_t *count);
