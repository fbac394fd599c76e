// The pixel cores' buffers over GPU textures: the GPU layer makes the
// texture a buffer stands for, and the buffer gives it back when it goes.
#pragma once

#include <stdint.h>

#include "libraries/pixelcores/fxcore.h"

// A plane-less buffer standing for a GPU texture (one reference added); 1 or 0.
int FXCore_FXBuffer_createFromGpuTexture(FXBuffer **out, Gpu_Texture *texture, int32_t width,
                                         int32_t height, uint32_t flags);
// Makes the buffer's GPU texture current (rebuilt when stale or evicted).
void FXCore_FXBuffer_updateGpuTexture(FXBuffer *buffer);
