/*
 * Reads a drawing's picture store into an array of blip entries and loads the picture bytes later,
 * on demand. The store pass notes type, size and where the bytes lie; Escher_readImageData then
 * seeks there, checks the record header, copies the bytes and, for JPEG and PNG, makes an image
 * over them. Registration hands the loaded entries to the document under their array index, so
 * empty entries must keep their place. Once an image exists it owns the bytes, and the clean-up
 * code frees either the image or the bytes.
 */
#include <stdio.h>
#include <string.h>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/files/file.h"
#include "libraries/files/file_veneer.h"
#include "libraries/files/url.h"
#include "libraries/files/url_text.h"
#include "libraries/images/image.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher/escher_drawing.h"

namespace {

// The record instance each blip type carries with one UID; the value with
// bit 0 flipped means two UIDs. Types 8 and above carry 0 or 1.
const uint16_t signatures[8] = {0, 0, 0x3D4, 0x216, 0x542, 0x46A, 0x6E0, 0x7A8};

uint32_t le32(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

int readFbse(Escher *e, Escher_Iterator *it, const Escher_RecordHeader *h) {
  if (h->type != Escher_FBSE) return 0;
  // The fixed part is 36 bytes, and the fields below reach up to byte 33.
  if (h->length < 36) return Escher_Err_Malformed;
  unsigned char b[36];
  int err = Escher_stream_read(&e->main, b, 36);
  if (err != 0) return err;
  // The array does not grow: entries beyond the announced count end the walk without an error. A
  // lone record passes a null iterator but starts at count 0 with room for one, so it does not get
  // here.
  if (e->blipCount >= e->blipCapacity) {
    Escher_iteratorStop(it);
    return 0;
  }
  Escher_Blip *entry = e->blips + e->blipCount++;
  memset(entry, 0, sizeof *entry);
  uint32_t size = le32(b + 20), foDelay = le32(b + 28), cbName = b[33];
  entry->type = le32(b);
  entry->size = size;
  entry->kind = b[0] == 5 ? Escher_Blip_Jpeg : b[0] == 6 ? Escher_Blip_Png : Escher_Blip_Other;
  // An entry without a picture keeps its slot, so later indexes do not shift; type 0 makes
  // Escher_readImageData pass over it.
  if (foDelay == 0xFFFFFFFF || size == 0) {
    entry->type = 0;
    entry->stream = e->main;
    entry->offset = foDelay;
  } else if (e->delay.kind == Escher_Stream_None) {
    // Inline: the blip record follows the fixed part and the name.
    entry->stream = e->main;
    // The 36 fixed bytes are already read, so the position now is where the name starts; cbName
    // bytes on, the blip record begins.
    entry->offset = Escher_stream_tell(&e->main) + cbName;
  } else {
    entry->stream = e->delay;
    entry->offset = foDelay;
  }
  return 0;
}

int bstoreRecord(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  return readFbse((Escher *)data, it, h);
}

// The bytes of a decoded blip, registered as a memory block so that the
// image can open them as often as it decodes. They go with the last of the
// image and its maker.
struct BlipSource {
  Kelda_Context *ctx;
  uint32_t id;
  unsigned char *data;
  int references;
};

// Gives up one share. The last one withdraws the block before freeing the memory it describes.
void releaseSource(BlipSource *b) {
  if (--b->references > 0) return;
  if (b->id != 0) Error_signalOomIfOom(FileVeneer_withdrawBlock(b->ctx, b->id));
  Pal_Mem_free(b->data);
  Pal_Mem_free(b);
}

// Key 0 with both pointers null ends the image's share; other calls are answered with type -1.
int blipOption(void *data, int key, void *value, int *type) {
  if (key == 0 && value == nullptr && type == nullptr) {
    releaseSource((BlipSource *)data);
    return 0;
  }
  if (type != nullptr) *type = -1;
  return 0;
}

// An image over entry's bytes, which it takes over (freed on failure too).
int makeBlipImage(Escher *e, Escher_Blip *entry) {
  unsigned char *data = entry->data;
  // Cleared first because a failed creation frees the bytes. After success the pointer comes back
  // as the mark of a loaded entry, while the image owns the memory.
  entry->data = nullptr;
  int err = Escher_createBlipImage(e->context, data, entry->dataLength,
                                   entry->kind == Escher_Blip_Jpeg ? "jpg" : "png", &entry->image);
  if (err == 0) entry->data = data;
  return err;
}

} // namespace

// Takes over data whatever the outcome.
int Escher_createBlipImage(Kelda_Context *ctx, unsigned char *data, uint32_t length, const char *extension,
                           Image_Handle **image) {
  *image = nullptr;
  BlipSource *b = (BlipSource *)Pal_Mem_calloc(1, sizeof(BlipSource));
  if (b == nullptr) {
    Pal_Mem_free(data);
    return Error_OutOfMemory;
  }
  b->ctx = ctx;
  b->data = data;
  b->references = 2; // the image's and ours
  int err = FileVeneer_registerBlock(ctx, b->data, length, length, nullptr, &b->id);
  Url *url = nullptr;
  if (err == 0) {
    char text[64];
    snprintf(text, sizeof text, "file://root/RAM:%x/.%s", (unsigned)b->id, extension);
    uint16_t *wide = UrlText_fromUtf8(text);
    url = wide != nullptr ? Url_createPrivate(wide) : nullptr;
    Pal_Mem_free(wide);
    if (url == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0) err = Image_create(ctx, url, nullptr, nullptr, blipOption, b, 0, 0, 517, image);
  Url_destroy(url);
  if (err != 0) {
    *image = nullptr;
    // The count tells who has let go. At 2 the image did not run its option callback, so its share
    // is dropped here and ours below (2, 1, 0); at 1 ours is the last. On success the image keeps
    // the remaining share.
    if (b->references == 2) releaseSource(b); // the image never took its share
  }
  releaseSource(b);
  return err;
}

int Escher_BStore_initialise(Escher *escher, const Escher_RecordHeader *header) {
  if (header->type != Escher_BStoreContainer && header->type != Escher_FBSE)
    return Escher_stream_skip(&escher->main, header->length);
  // Drops an earlier store before its array pointer is replaced.
  Escher_BStore_finalise(escher);
  if (header->instance == 0) return Escher_stream_skip(&escher->main, header->length);
  escher->blips = (Escher_Blip *)Pal_Mem_calloc(header->instance, sizeof(Escher_Blip));
  if (escher->blips == nullptr) return Error_OutOfMemory;
  escher->blipCapacity = header->instance;
  escher->blipCount = 0;
  int err;
  if (header->type == Escher_BStoreContainer) {
    err = Escher_iteratorStart(&escher->main, header->length, bstoreRecord, escher);
  } else {
    uint32_t start = Escher_stream_tell(&escher->main);
    err = readFbse(escher, nullptr, header);
    // readFbse consumes just the fixed part; seeking from the body's start passes the name and an
    // inline blip.
    if (err == 0) err = Escher_stream_seek(&escher->main, (int64_t)start + header->length, 0);
  }
  if (err != 0) Escher_BStore_finalise(escher);
  return err;
}

// An entry without a picture gives 0 and leaves data null, so callers test data or image as well
// as the result.
int Escher_readImageData(Escher *escher, Escher_Blip *entry, int makeImage) {
  if (entry->size == 0 || entry->type == 0) return 0;
  if (entry->data == nullptr) {
    int err = Escher_stream_seek(&entry->stream, entry->offset, 0);
    Escher_RecordHeader h;
    if (err == 0) err = Escher_readRecordHeader(&entry->stream, &h);
    if (err != 0) return err;
    uint32_t type = entry->type & 0xFF;
    uint32_t one = type < 8 ? signatures[type] : 0;
    // 24 is the 8-byte header and one 16-byte UID, 40 has two UIDs. For PNG (type 6) instance
    // 0x6E0 gives 24, 0x6E1 gives 40, and others are refused.
    uint32_t headerBytes = h.instance == one ? 24 : h.instance == (one ^ 1) ? 40 : 0;
    if (headerBytes == 0) return Escher_Err_BadBlip;
    // JPEG and PNG have one tag byte before the picture, so 25 or 41 bytes are passed over.
    uint32_t skip = headerBytes + (entry->kind != Escher_Blip_Other ? 1 : 0);
    uint32_t streamSize = Escher_stream_size(&entry->stream);
    // The record must hold its header (and tag) and lie inside the stream.
    if (entry->size < skip || entry->offset > streamSize || entry->size > streamSize - entry->offset)
      return Escher_Err_BadBlip;
    uint32_t length = entry->size - skip;
    // An empty picture still gets a block, since a non-null data marks the entry as loaded.
    unsigned char *data = (unsigned char *)Pal_Mem_malloc(length != 0 ? length : 1);
    if (data == nullptr) return Error_OutOfMemory;
    err = Escher_stream_seek(&entry->stream, (int64_t)entry->offset + skip, 0);
    if (err == 0) err = Escher_stream_read(&entry->stream, data, length);
    if (err != 0) {
      Pal_Mem_free(data);
      return err;
    }
    entry->data = data;
    entry->dataLength = length;
    entry->released = 0;
  }
  if (!makeImage || entry->image != nullptr || entry->kind == Escher_Blip_Other) return 0;
  int err = makeBlipImage(escher, entry);
  // The bytes are already freed and data is null, so a later call reads them again.
  if (err != 0) entry->dataLength = 0;
  return err;
}

// Metafiles go to the document as bytes, JPEG and PNG as images. The first error ends the loop.
int Escher_registerBstore(Escher *escher) {
  for (uint32_t i = 0; i < escher->blipCount; i++) {
    Escher_Blip *b = escher->blips + i;
    int err = Escher_readImageData(escher, b, b->kind != Escher_Blip_Other);
    if (err == 0 && b->kind == Escher_Blip_Other && b->data != nullptr)
      err = Edr_Drawing_addBlipMetaFile(escher->doc, (int)i, b->data, b->dataLength);
    else if (err == 0 && b->image != nullptr)
      err = Edr_Drawing_addBlipImage(escher->doc, (int)i, b->image);
    if (err != 0) return err;
  }
  return 0;
}

// The slot stays, so other indexes hold, and its offset and size stay for a later reload.
void Escher_BStore_destroyBlip(Escher *escher, uint32_t index) {
  if (escher == nullptr || index >= escher->blipCount) return;
  Escher_Blip *b = escher->blips + index;
  if (b->data == nullptr) return;
  if (b->image != nullptr)
    Image_destroy(b->image);
  else if (!b->released)
    Pal_Mem_free(b->data);
  b->data = nullptr;
  b->dataLength = 0;
  b->image = nullptr;
  b->released = 1;
}

// Also leaves the counts at zero, so it can run on an empty store.
void Escher_BStore_finalise(Escher *escher) {
  for (uint32_t i = escher->blipCount; i-- > 0;) {
    Escher_Blip *b = escher->blips + i;
    if (b->data == nullptr) continue;
    if (b->image != nullptr)
      Image_destroy(b->image);
    else if (!b->released)
      Pal_Mem_free(b->data);
    b->released = 0;
  }
  Pal_Mem_free(escher->blips);
  escher->blips = nullptr;
  escher->blipCount = escher->blipCapacity = 0;
}
