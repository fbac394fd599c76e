#include "libraries/platform/error.h"

#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/runtime/pal_abort.h"

static uint32_t errorIgnoreErrOom;

// "Unknown error (%1,%2,%3)" as 16-bit code units.
static const uint16_t errorTemplate[] = {
    'U', 'n', 'k', 'n', 'o', 'w', 'n', ' ', 'e', 'r', 'r', 'o',
    'r', ' ', '(', '%', '1', ',', '%', '2', ',', '%', '3', ')', 0};

// The generic codes, named whether or not a table was installed.
static const Error_Name errorGeneric[] = {
    {Error_OutOfMemory, "Error_OutOfMemory", "out of memory", Error_Kind_TooLarge},
    {Error_BadArgument, "Error_BadArgument", "a value outside its valid set or range", Error_Kind_Unreadable},
    {Error_MissingArgument, "Error_MissingArgument", "a null pointer where one is required", Error_Kind_Unreadable},
    {Error_NotFound, "Error_NotFound", "no such key, item or index", Error_Kind_Unreadable},
    {Error_Shutdown, "Error_Shutdown", "the engine is shutting down", Error_Kind_Unreadable},
};

static const Error_Name *errorNames;
static int errorNameCount;

static const Error_Name *findIn(const Error_Name *names, int count, int code) {
  int low = 0, high = count - 1;
  while (low <= high) {
    int mid = low + (high - low) / 2;
    if (names[mid].code == code) return &names[mid];
    if (names[mid].code < code) low = mid + 1;
    else high = mid - 1;
  }
  return nullptr;
}

void Error_setNames(const Error_Name *names, int count) {
  errorNames = count > 0 ? names : nullptr;
  errorNameCount = names != nullptr && count > 0 ? count : 0;
}

const Error_Name *Error_findName(int code) {
  const Error_Name *found = errorNames != nullptr ? findIn(errorNames, errorNameCount, code) : nullptr;
  if (found == nullptr) found = findIn(errorGeneric, (int)(sizeof errorGeneric / sizeof errorGeneric[0]), code);
  return found;
}

int Error_kind(int code) {
  const Error_Name *found = Error_findName(code);
  return found != nullptr ? found->kind : Error_Kind_Damaged;
}

char *Error_describe(int code, char *out, int size) {
  if (out == nullptr || size <= 0) return out;
  const Error_Name *found = Error_findName(code);
  // Out of memory reads as such, whichever module's name the code has.
  if (code == Error_OutOfMemory) usnprintfchar(out, (size_t)size, "Error_OutOfMemory: out of memory");
  else if (found != nullptr) usnprintfchar(out, (size_t)size, "%s: %s", found->name, found->text);
  else
    usnprintfchar(out, (size_t)size, "unknown error %d (0x%x, block 0x%x, number %d)", code, (unsigned)code,
                  (unsigned)ERROR_BLOCK((unsigned)code), code & 0xFF);
  return out;
}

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
