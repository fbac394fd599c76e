// The UE2 bitmap handle in the least form the data-provider image columns
// need: the client context first, as every UE2 handle, and the bitmap
// interface the image-column calls pass on. The full bitmap element API
// replaces this record.
#pragma once

#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_client_context.h"

enum { UE2Bitmap_InterfaceID = 0x1070001 };

typedef struct UE2Bitmap {
  UE2ClientContext *client;
  IUnknownBaseClass *interface; // the bitmap interface (one reference), or null
} UE2Bitmap;
