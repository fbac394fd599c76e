// Content sniffers shared by the document agents: whether the first bytes
// of a file are PDF, and whether they are plain text (never when they are
// PDF).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"

// 1 when "%PDF-d.d", or "%!PS-Adobe-#.# PDF-#.#" with digits (or '#') for
// '#', appears anywhere in the bytes; else 0. The first argument is unused.
int DA_Common_isPdfData(void *ignored, const uint8_t *data, size_t length);
// 1 when the bytes look like text: not PDF, and a byte-order mark, empty
// data, bytes the encoding detector's choice decodes, or only text bytes.
int DA_Common_isTextData(Kelda_Context *ctx, const uint8_t *data, size_t length);
