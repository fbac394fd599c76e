/*
 * Passes style requests and declarations to the file viewer of the application's host record, and
 * reads values out of the style text that comes back. Without a viewer, the query, apply and
 * transaction calls do nothing and return null, so a null error does not prove that anything
 * changed. The parsing functions look a property up through FormatStyle_find and work on the value
 * in place, without copying it.
 */
#include "app/blades/controls/format_style.h"

#include "app/blades/blades_util.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/base/ue2_css.h"
#include "ui/ue2/document/ue2_fileviewer.h"

UE2FileViewer *FormatStyle_viewer(UE2Application *application) {
  if (application == nullptr) return nullptr;
  BladesHost *record = Blades_hostOf(application);
  return record != nullptr ? record->fileViewer : nullptr;
}

// Success can still leave *reply null, so callers must check both. A reply that is set belongs to
// the caller, who frees it with UE2Mem_free.
UE2Error *FormatStyle_query(UE2Application *application, const char *request, char **reply) {
  if (reply != nullptr) *reply = nullptr;
  if (request == nullptr || reply == nullptr) return nullptr;
  UE2FileViewer *viewer = FormatStyle_viewer(application);
  if (viewer == nullptr) return nullptr;
  // The control swaps the request for a new text, or leaves it as it was.
  char *text = (char *)request;
  UE2Error *e = UE2FileViewer_getSelectionStyle(viewer, &text);
  // Only a changed pointer is memory to hand on or free; an unchanged one is still the caller's
  // request, often a literal.
  if (text != request) {
    if (e == nullptr)
      *reply = text;
    else
      UE2Mem_free(text);
  }
  return e;
}

UE2Error *FormatStyle_apply(UE2Application *application, const char *declaration) {
  UE2FileViewer *viewer = FormatStyle_viewer(application);
  if (viewer == nullptr || declaration == nullptr) return nullptr;
  return UE2FileViewer_setSelectionStyle(viewer, declaration);
}

UE2Error *FormatStyle_startTransaction(UE2Application *application) {
  UE2FileViewer *viewer = FormatStyle_viewer(application);
  return viewer != nullptr ? UE2FileViewer_startTransaction(viewer) : nullptr;
}

UE2Error *FormatStyle_stopTransaction(UE2Application *application) {
  UE2FileViewer *viewer = FormatStyle_viewer(application);
  return viewer != nullptr ? UE2FileViewer_stopTransaction(viewer) : nullptr;
}

int FormatStyle_declare(char *out, size_t size, const char *name, const char *value) {
  if (out == nullptr || size == 0) return -1;
  out[0] = 0;
  if (name == nullptr || value == nullptr) return -1;
  size_t n = UE2String_length(name), v = UE2String_length(value);
  // Counts the colon and the terminator: "color" and "red" need 10 bytes and return 9. A text that
  // does not fit leaves out empty.
  if (n + 1 + v + 1 > size) return -1;
  UE2Mem_copy(out, name, n);
  out[n] = ':';
  UE2Mem_copy(out + n + 1, value, v);
  out[n + 1 + v] = 0;
  return (int)(n + 1 + v);
}

const char *FormatStyle_find(const char *text, const char *name) {
  if (text == nullptr || name == nullptr) return nullptr;
  return UE2Css_findPropValue(text, name);
}

// Compares just the length of prefix, so "bold" also matches a value of "bolder".
int FormatStyle_valueBegins(const char *text, const char *name, const char *prefix) {
  const char *v = FormatStyle_find(text, name);
  if (v == nullptr || prefix == nullptr) return 0;
  size_t n = UE2String_length(prefix);
  return UE2String_nCompare(v, prefix, n) == 0;
}

// Returns 0 on success and 1 on failure, with *out at 0. Text after the number is ignored, so
// "12pt" reads as 12.
int FormatStyle_readNumber(const char *text, const char *name, double *out) {
  if (out != nullptr) *out = 0;
  const char *v = FormatStyle_find(text, name);
  if (v == nullptr || out == nullptr) return 1;
  char *end = nullptr;
  double d = UE2String_toDouble(v, &end);
  // Rejects a value with no number, then NaN (the one value unequal to itself), then the
  // infinities.
  if (end == v || d != d || d > 1.7976931348623157e308 || d < -1.7976931348623157e308) return 1;
  *out = d;
  return 0;
}

int FormatStyle_readColour(const char *text, const char *name, int32_t *out) {
  if (out != nullptr) *out = 0;
  const char *v = FormatStyle_find(text, name);
  if (v == nullptr || out == nullptr || *v != '#') return 1;
  // Up to six digits over "000000": "#12" reads as 0x120000.
  uint32_t colour = 0;
  int digits = 0;
  for (const char *p = v + 1; digits < 6; p++, digits++) {
    int d;
    if (*p >= '0' && *p <= '9')
      d = *p - '0';
    else if (*p >= 'a' && *p <= 'f')
      d = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F')
      d = *p - 'A' + 10;
    else
      break;
    colour = colour << 4 | (uint32_t)d;
  }
  // A "#" with no hex digit after it is a failure, not black.
  if (digits == 0) return 1;
  colour <<= 4 * (6 - digits);
  *out = (int32_t)(colour & 0xFFFFFF);
  return 0;
}

// Converting an out-of-range double to int32_t is undefined in C++, so the limits are tested
// first. NaN gives low, and fractions are cut off: 112.5 becomes 112.
int32_t FormatStyle_clampToInt(double value, int32_t low, int32_t high) {
  if (value != value || value <= (double)low) return low;
  if (value >= (double)high) return high;
  return (int32_t)value;
}
