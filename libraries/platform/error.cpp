#include "libraries/platform/error.h"

#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/runtime/pal_abort.h"

static uint32_t errorIgnoreErrOom;

// "Unknown error (%1,%2,%3)" as 16-bit code units.
static const uint16_t errorTemplate[] = {
    'U', 'n', 'k', 'n', 'o', 'w', 'n', ' ', 'e', 'r', 'r', 'o',
    'r', ' ', '(', '%', '1', ',', '%', '2', ',', '%', '3', ')', 0};

uint32_t *Error_Plat_getIgnoreErrOom(void) { return &errorIgnoreErrOom; }

void Error_setIgnoreErrOom(void) {
  uint32_t *word = Error_Plat_getIgnoreErrOom();
  if (word != nullptr) *word = 1;
}

void Error_signalOomIfOom(int code) {
  if (code == Error_OutOfMemory) Error_setIgnoreErrOom();
  else if (code != Error_None) Debug_printf("Dropped error %d (0x%x)\n", code, (unsigned)code);
}

int Error_readIgnoreErrOom(void) {
  uint32_t *word = Error_Plat_getIgnoreErrOom();
  if (word == nullptr) return 0;
  int value = (int)*word;
  *word = 0;
  return value;
}

void Error_fatalNoDebug(int value) {
  if (value != 0) Pal_abort();
}

const uint16_t *Error_format(void) { return errorTemplate; }
