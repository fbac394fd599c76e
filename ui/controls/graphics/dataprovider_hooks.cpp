#include "ui/controls/graphics/dataprovider_hooks.h"

#include "ui/controls/graphics/bitmap.h"
#include "ui/controls/graphics/data_blob.h"

namespace {

void *controlContext(void *control) {
  UIControl_Bitmap *b = (UIControl_Bitmap *)control;
  return b != nullptr ? UIControlContext_getContext(b->engine) : nullptr;
}

int dataBlobCreate(void *context, void **blob) {
  UIControl_DataBlob *b = nullptr;
  int err = UIControl_DataBlob_create((UIControlContext *)context, &b);
  *blob = b;
  return err;
}

int dataBlobSetBlob(void *blob, uint8_t *bytes, int32_t length) {
  return UIControl_DataBlob_setBlob((UIControl_DataBlob *)blob, bytes, (uint32_t)length);
}

void dataBlobDestroy(void **blob) { UIControl_DataBlob_destroy((UIControl_DataBlob **)blob); }

int bitmapSetDataBlob(void *bitmap, void *blob) {
  return UIControl_Bitmap_setDataBlob((UIControl_Bitmap *)bitmap, (UIControl_DataBlob *)blob);
}

int bitmapGetJpegData(void *bitmap, int32_t *length, uint8_t **bytes) {
  uint32_t n = 0;
  int err = UIControl_Bitmap_getJpegData((UIControl_Bitmap *)bitmap, &n, bytes);
  *length = (int32_t)n;
  return err;
}

} // namespace

// The control layer's own table: its callers hand the image-column calls
// the bitmap control itself, so bitmapControl stays empty. The control
// manager installs a copy whose bitmapControl leads a bitmap element to its
// bitmap (ControlManager_dataProviderHooks).
const DataProvider_ControlHooks UIControl_DataProviderHooks = {
    .bitmapControl = nullptr,
    .controlContext = controlContext,
    .dataBlobCreate = dataBlobCreate,
    .dataBlobSetBlob = dataBlobSetBlob,
    .dataBlobDestroy = dataBlobDestroy,
    .bitmapSetDataBlob = bitmapSetDataBlob,
    .bitmapGetJpegData = bitmapGetJpegData,
};
