// Data blobs: a byte buffer that serves as the encoded-image source of a
// bitmap and hands out memory streams over its bytes. A blob is a control
// object of its own type ("datablob"), reference counted like the others.
#pragma once

#include <stdint.h>

#include "ui/controls/uicontrol_object.h"

struct EStream;

struct UIControl_DataBlob {
  UIControl_Object object;
  uint8_t *bytes;   // owned (Pal_Mem)
  uint32_t length;  // bytes
  EStream *stream;  // owned memory stream over the bytes, rebuilt with them
};

// A zeroed blob: 0, or 1 when memory is exhausted (*out cleared first).
int UIControl_DataBlob_create(UIControlContext *context, UIControl_DataBlob **out);
// Does nothing; 0.
int UIControl_DataBlob_init(UIControl_DataBlob *blob);
// Takes the bytes (allocated with Pal_Mem) over, frees the old ones and
// rebuilds the stream. 0; 1 when no stream could be made (the new bytes
// are kept); 16 for a null blob (the bytes are then freed).
int UIControl_DataBlob_setBlob(UIControl_DataBlob *blob, uint8_t *bytes, uint32_t length);
// A new read-only stream over the bytes (empty when there are none), owned
// by the caller, who must not let it outlive the blob. 0, or 1 (*out null).
int UIControl_DataBlob_getEStream(UIControl_DataBlob *blob, EStream **out);
// Frees the stream, the bytes and the object whatever its reference count,
// and clears the pointer. Null pointers are ignored.
void UIControl_DataBlob_destroy(UIControl_DataBlob **blob);
// A new blob with its own copy of the bytes and a fresh stream. 0, or 1
// when memory is exhausted (nothing is left allocated; *out null).
int UIControl_DataBlob_copy(UIControlContext *context, UIControl_DataBlob *source,
                            UIControl_DataBlob **out);
