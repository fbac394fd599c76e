// The image cache: images already made from the file, so that an image
// drawn on many pages (or an inline image met again at the same place of
// the same content stream) is read and made once. An image mask is cached
// with the colour it paints: drawn in another colour it is a new image.
#include "libraries/images/image.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_image.h"
#include "libraries/pdf/pdf_interpret.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_names.h"
#include "libraries/pdf/pdf_scanner.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

enum { FirstCapacity = 256 };

struct Entry {
  Image_Handle *image;
  int32_t width, height;
  int32_t offsetKey, endOffset;
  int32_t objectNumber, generation;
  int mask;       // an image mask: the colour is part of the key
  int32_t colour; // the colour a mask paints
};

struct PdfImageCache {
  Entry **slots;
  uint32_t count, capacity;
};

uint32_t slotOf(int32_t objectNumber, int32_t offsetKey, uint32_t capacity) {
  return ((uint32_t)objectNumber + (uint32_t)offsetKey) & (capacity - 1);
}

void place(Entry **slots, uint32_t capacity, Entry *e) {
  uint32_t i = slotOf(e->objectNumber, e->offsetKey, capacity);
  while (slots[i] != nullptr) i = (i + 1) & (capacity - 1);
  slots[i] = e;
}

// Room for one more entry: the table is made, or doubled once more than
// half full.
int makeRoom(PDFFile *pdf) {
  PdfImageCache *c = (PdfImageCache *)pdf->imageCache;
  if (c == nullptr) {
    c = (PdfImageCache *)Pal_Mem_calloc(1, sizeof(PdfImageCache));
    if (c == nullptr) return Error_OutOfMemory;
    c->slots = (Entry **)Pal_Mem_calloc(FirstCapacity, sizeof(Entry *));
    if (c->slots == nullptr) {
      Pal_Mem_free(c);
      return Error_OutOfMemory;
    }
    c->capacity = FirstCapacity;
    pdf->imageCache = c;
  }
  if (c->count <= c->capacity / 2) return 0;
  uint32_t capacity = c->capacity * 2;
  Entry **slots = (Entry **)Pal_Mem_calloc(capacity, sizeof(Entry *));
  if (slots == nullptr) return Error_OutOfMemory;
  for (uint32_t i = c->capacity; i-- > 0;)
    if (c->slots[i] != nullptr) place(slots, capacity, c->slots[i]);
  Pal_Mem_free(c->slots);
  c->slots = slots;
  c->capacity = capacity;
  return 0;
}

// An image mask paints with the colour it is drawn in; other images ignore it.
int isImageMask(PDFFile *pdf, PDFObject *image) {
  PDFObject *v = nullptr;
  int32_t flag = 0;
  if (PDFLookup_Dictionary(pdf, PDFName_ImageMask, image, &v) != 0) return 0;
  if (v == nullptr && PDFLookup_Dictionary(pdf, PDFName_IM, image, &v) != 0) return 0;
  return v != nullptr && PDFInterpret_Bool(pdf, v, &flag) == 0 && flag != 0;
}

} // namespace

int PDFImage_checkCacheColour(PDFFile *pdf, int32_t *offsetKey, int32_t objectNumber, int32_t generation,
                              int32_t colour, Image_Handle **image, int32_t *width, int32_t *height) {
  *image = nullptr;
  PdfImageCache *c = pdf != nullptr ? (PdfImageCache *)pdf->imageCache : nullptr;
  if (c == nullptr) return 0;
  for (uint32_t i = slotOf(objectNumber, *offsetKey, c->capacity); c->slots[i] != nullptr;
       i = (i + 1) & (c->capacity - 1)) {
    Entry *e = c->slots[i];
    if (e->objectNumber != objectNumber || e->generation != generation || e->offsetKey != *offsetKey) continue;
    if (e->mask && colour != PDFImage_AnyColour && e->colour != colour) continue;
    int err = Image_createFromImage(e->image, image);
    if (err != 0) return err;
    *width = e->width;
    *height = e->height;
    *offsetKey = e->endOffset;
    return 0;
  }
  return 0;
}

int PDFImage_checkCache(PDFFile *pdf, int32_t *offsetKey, int32_t objectNumber, int32_t generation,
                        Image_Handle **image, int32_t *width, int32_t *height) {
  return PDFImage_checkCacheColour(pdf, offsetKey, objectNumber, generation, PDFImage_AnyColour, image, width,
                                   height);
}

int PDFImage_create(PDFFile *pdf, PDFObject *dict, PDFScanner *scanner, int32_t colour, Image_Handle **image,
                    int32_t *width, int32_t *height, int32_t offsetKey, int32_t objectNumber, int32_t generation) {
  *image = nullptr;
  Image_Handle *made = nullptr;
  int err = PDFStream_image(pdf, dict, scanner, colour, &made, width, height);
  if (err != 0 || made == nullptr) {
    *image = made;
    return err;
  }
  int32_t endOffset = offsetKey;
  if (scanner != nullptr) {
    int32_t endNumber = 0, endGeneration = 0;
    err = PDFScanner_container(scanner, &endOffset, &endNumber, &endGeneration);
    if (err != 0 || endNumber != objectNumber || endGeneration != generation) {
      // The data ran into another content stream: not cached.
      *image = made;
      return err;
    }
  }
  PDFObject *resolved = dict;
  int mask = PDFLookup_Indirections(pdf, &resolved) == 0 && resolved != nullptr && isImageMask(pdf, resolved);
  Entry *e = nullptr;
  err = makeRoom(pdf);
  if (err == 0) {
    e = (Entry *)Pal_Mem_malloc(sizeof(Entry));
    if (e == nullptr) err = Error_OutOfMemory;
  }
  if (err != 0) {
    Image_destroy(made);
    return err;
  }
  *e = Entry{made, *width, *height, offsetKey, endOffset, objectNumber, generation, mask, colour};
  PdfImageCache *c = (PdfImageCache *)pdf->imageCache;
  place(c->slots, c->capacity, e);
  c->count++;
  // The cache keeps the first reference; the caller gets its own.
  return Image_createFromImage(made, image);
}

void PDFImage_clearCache(void *cache) {
  PdfImageCache *c = (PdfImageCache *)cache;
  if (c == nullptr) return;
  for (uint32_t i = 0; i < c->capacity; i++)
    if (c->slots[i] != nullptr) {
      Image_destroy(c->slots[i]->image);
      Pal_Mem_free(c->slots[i]);
    }
  Pal_Mem_free(c->slots);
  Pal_Mem_free(c);
}

void PDFImage_pruneCache(PDFFile *pdf) {
  PdfImageCache *c = pdf != nullptr ? (PdfImageCache *)pdf->imageCache : nullptr;
  if (c == nullptr) return;
  uint32_t mask = c->capacity - 1;
  for (uint32_t i = 0; i < c->capacity; i++) {
    Entry *e = c->slots[i];
    if (e == nullptr || Image_isShared(e->image)) continue;
    Image_destroy(e->image);
    Pal_Mem_free(e);
    c->count--;
    // The entries probed past the emptied slot move back into it, so that
    // every entry stays reachable from its own slot. One moved into a slot
    // already looked at waits for the next prune.
    uint32_t hole = i;
    c->slots[hole] = nullptr;
    for (uint32_t j = (hole + 1) & mask; c->slots[j] != nullptr; j = (j + 1) & mask) {
      uint32_t home = slotOf(c->slots[j]->objectNumber, c->slots[j]->offsetKey, c->capacity);
      bool between = hole <= j ? hole < home && home <= j : hole < home || home <= j;
      if (between) continue;
      c->slots[hole] = c->slots[j];
      c->slots[j] = nullptr;
      hole = j;
    }
    if (c->slots[i] != nullptr) i--; // an entry moved into this slot is looked at too
  }
}

int PDFImage_cachedCount(PDFFile *pdf, uint32_t *capacity) {
  PdfImageCache *c = pdf != nullptr ? (PdfImageCache *)pdf->imageCache : nullptr;
  if (capacity != nullptr) *capacity = c != nullptr ? c->capacity : 0;
  return c != nullptr ? (int)c->count : 0;
}
