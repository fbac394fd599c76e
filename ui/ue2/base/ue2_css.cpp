// Lookups of style declaration values; see ue2_css.h.
#include "ui/ue2/base/ue2_css.h"

#include <string.h>

#include "ui/component/ue2/ue2_mem.h"

namespace {

bool cssIsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The value's start in text (and its length in *length), or null.
const char *cssFindValue(const char *text, const char *name, size_t *length) {
  *length = 0;
  if (text == nullptr || name == nullptr || *name == 0) return nullptr;
  size_t nameLength = strlen(name);
  const char *from = text;
  for (;;) {
    const char *at = strstr(from, name);
    if (at == nullptr) return nullptr;
    // The search resumes one character after this match, so a rejected hit does not end it: in
    // "x-font-weight: 1; font-weight: bold" the first hit follows a "-" and is skipped, the second
    // is used.
    from = at + 1;
    if (at != text && !cssIsBlank(at[-1]) && at[-1] != ';') continue;
    char after = at[nameLength];
    if (after == 0) return nullptr;
    // A longer name that begins with this one is skipped, such as "font-weight" when looking for
    // "font".
    if (!cssIsBlank(after) && after != ':') continue;
    const char *colon = strchr(at, ':');
    if (colon == nullptr) return nullptr;
    const char *start = colon + 1;
    while (cssIsBlank(*start)) start++;
    const char *end = strchr(start, ';');
    if (end == nullptr) end = start + strlen(start);
    while (end > start && cssIsBlank(end[-1])) end--;
    if (end == start) return nullptr;
    *length = (size_t)(end - start);
    return start;
  }
}

} // namespace

char *UE2Css_getPropValue(const char *text, const char *name) {
  size_t length = 0;
  const char *value = cssFindValue(text, name, &length);
  // The value is not terminated inside text, so the length found by the search bounds the copy.
  return value != nullptr ? UE2String_nDuplicate(value, length) : nullptr;
}

const char *UE2Css_findPropValue(const char *text, const char *name) {
  size_t length = 0;
  return cssFindValue(text, name, &length);
}

int UE2Css_isBold(const char *text) {
  size_t length = 0;
  const char *v = cssFindValue(text, "font-weight", &length);
  if (v == nullptr) return 0;
  // The length is compared as well because v runs on into the rest of the text; "bolder" has
  // length 6 and does not count.
  if (length == 4 && strncmp(v, "bold", 4) == 0) return 1;
  return length == 3 && (v[0] == '7' || v[0] == '8' || v[0] == '9') && v[1] == '0' && v[2] == '0';
}
