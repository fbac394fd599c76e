// Data blobs: owned bytes and a memory stream over them.
#include "ui/controls/graphics/data_blob.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/estream.h"

// Keeps a byte buffer and a stream made over it together in one object. Bytes enter through
// setBlob, which takes them over, while copy duplicates another blob's bytes and hands the
// duplicate to setBlob. Replacement and both ways of destroying go through releaseContents.
static const char *blobGetType(UIControl_Object *) { return "datablob"; }

// The stream goes before the bytes it was made over; the cleared fields let setBlob refill the
// blob.
static void releaseContents(UIControl_DataBlob *blob) {
  EStream_destroy(blob->stream);
  blob->stream = nullptr;
  Pal_Mem_free(blob->bytes);
  blob->bytes = nullptr;
  blob->length = 0;
}

static void blobDestroy(UIControl_Object *object) {
  releaseContents((UIControl_DataBlob *)object);
}

int UIControl_DataBlob_create(UIControlContext *context, UIControl_DataBlob **out) {
  *out = nullptr;
  UIControl_Object *o = nullptr;
  int err = UIControl_Object_Internal_make(context, sizeof(UIControl_DataBlob), UIControl_Type_DataBlob, 3, &o);
  if (err)
    return err;
  UIControl_DataBlob *blob = (UIControl_DataBlob *)o;
  UIControl_Object_Internal_create(context, &blob->object);
  blob->object.vtable->getType = blobGetType;
  blob->object.vtable->destroy = blobDestroy;
  *out = blob;
  return 0;
}

int UIControl_DataBlob_init(UIControl_DataBlob *) { return 0; }

// Owns bytes from the call on, even on failure: a null blob frees them, and after a failed stream
// (1) the blob still holds them. Passing the blob's current buffer would store freed memory.
int UIControl_DataBlob_setBlob(UIControl_DataBlob *blob, uint8_t *bytes, uint32_t length) {
  if (!blob) {
    Pal_Mem_free(bytes);
    return 16;
  }
  releaseContents(blob);
  blob->bytes = bytes;
  blob->length = bytes ? length : 0;
  blob->stream = EStream_fromMemory(blob->bytes, blob->length);
  return blob->stream ? 0 : 1;
}

// Each call makes a new stream, separate from the one the blob holds.
int UIControl_DataBlob_getEStream(UIControl_DataBlob *blob, EStream **out) {
  *out = nullptr;
  if (!blob)
    return 1;
  *out = EStream_fromMemory(blob->bytes, blob->bytes ? blob->length : 0);
  return *out ? 0 : 1;
}

void UIControl_DataBlob_destroy(UIControl_DataBlob **blob) {
  if (!blob || !*blob)
    return;
  releaseContents(*blob);
  Pal_Mem_free(*blob);
  *blob = nullptr;
}

int UIControl_DataBlob_copy(UIControlContext *context, UIControl_DataBlob *source,
                            UIControl_DataBlob **out) {
  *out = nullptr;
  UIControl_DataBlob *copy = nullptr;
  int err = UIControl_DataBlob_create(context, &copy);
  if (err)
    return err;
  uint8_t *bytes = nullptr;
  uint32_t length = 0;
  // A null or empty source gives an empty copy, not an error.
  if (source && source->bytes && source->length) {
    bytes = (uint8_t *)Pal_Mem_malloc(source->length);
    if (!bytes) {
      UIControl_DataBlob_destroy(&copy);
      return 1;
    }
    memcpy(bytes, source->bytes, source->length);
    length = source->length;
  }
  // On failure copy already holds bytes, so destroying it frees them; freeing them here too would
  // be a double free.
  if (UIControl_DataBlob_setBlob(copy, bytes, length)) {
    UIControl_DataBlob_destroy(&copy);
    return 1;
  }
  *out = copy;
  return 0;
}
