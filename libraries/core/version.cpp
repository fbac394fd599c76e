#include "libraries/core/version.h"

#include "libraries/platform/kelda_context.h"
#include "libraries/core/quarel_api.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/codepages/uconv.h"

namespace {

struct Scrambled {
  unsigned char bytes[APP_VERSION_SIZE];
};

constexpr unsigned char keyAt(int i) { return (unsigned char)(0xA5 + i * 7); }

constexpr Scrambled scramble(const char *text) {
  Scrambled s{};
  bool ended = false;
  for (int i = 0; i < APP_VERSION_SIZE; i++) {
    unsigned char c = ended ? 0 : (unsigned char)text[i];
    if (c == 0) ended = true;
    s.bytes[i] = (unsigned char)(c ^ keyAt(i));
  }
  return s;
}

// 16-byte prefix, then customer, version, issue and build.
constexpr Scrambled VersionText = scramble("KELDA-VERSION:01Kelda Viewer@1.0.0@2026-12@core");

} // namespace

char *App_Version_getBuffer(int kind) {
  if (kind != 0) return nullptr;
  char *text = (char *)Pal_Mem_malloc(APP_VERSION_SIZE + 1);
  if (text == nullptr) return nullptr;
  for (int i = 0; i < APP_VERSION_SIZE; i++) text[i] = (char)(VersionText.bytes[i] ^ keyAt(i));
  text[APP_VERSION_SIZE] = '\0';
  return text;
}

enum { FieldVersion, FieldIssue, FieldCustomer };

// Start and length of a field of the version text; 0 when an "@" is missing.
static int findField(const char *text, int which, const char **start, size_t *length) {
  const char *first = Pal_strchr(text + 16, '@');
  if (first == nullptr) return 0;
  if (which == FieldCustomer) {
    *start = text + 16;
    *length = (size_t)(first - *start);
    return 1;
  }
  if (which == FieldVersion) {
    const char *second = Pal_strchr(first + 1, '@');
    if (second == nullptr) return 0;
    *start = first + 1;
    *length = (size_t)(second - *start);
    return 1;
  }
  const char *last = Pal_strrchr(text, '@');
  const char *before = nullptr;
  for (const char *p = text; p < last; p++)
    if (*p == '@') before = p;
  if (before == nullptr) return 0;
  *start = before + 1;
  *length = (size_t)(last - *start);
  return 1;
}

static int getField(Quarel_Context *core, char *dst, size_t *len, int which) {
  if (core == nullptr || len == nullptr || (dst != nullptr && *len == 0)) return 0;
  char *text = App_Version_getBuffer(0);
  if (text == nullptr) return 0;
  const char *start = nullptr;
  size_t length = 0;
  int ok = findField(text, which, &start, &length);
  if (ok) {
    if (dst == nullptr) {
      *len = length + 1;
    } else {
      size_t n = length < *len ? length : *len;
      memcpy(dst, start, n);
      if (n < *len) dst[n] = '\0';
      dst[*len - 1] = '\0';
    }
  }
  Pal_Mem_free(text);
  return ok;
}

int QuarelVersion_getVersion(Quarel_Context *core, char *dst, size_t *len) {
  return getField(core, dst, len, FieldVersion);
}

int QuarelVersion_getIssue(Quarel_Context *core, char *dst, size_t *len) {
  return getField(core, dst, len, FieldIssue);
}

int QuarelVersion_getCustomer(Quarel_Context *core, char *dst, size_t *len) {
  return getField(core, dst, len, FieldCustomer);
}

static uint16_t *latin1(Kelda_Context *engine, const char *text) {
  uint16_t *out = nullptr;
  int err = Uconv_toUnicode(text, &out, Uconv_Encoding_Latin1, engine);
  Error_signalOomIfOom(err);
  return err == 0 ? out : nullptr;
}

uint16_t **App_Version_getStrings(Kelda_Context *engine) {
  uint16_t **strings = (uint16_t **)Pal_Mem_calloc(4, sizeof *strings);
  if (strings == nullptr) return nullptr;
  char *text = App_Version_getBuffer(0);
  if (text == nullptr) {
    Pal_Mem_free(strings);
    return nullptr;
  }
  // The last three fields from the end, cutting the text at each "@".
  for (int i = 0; i < 3; i++) {
    char *at = Pal_strrchr(text + 16, '@');
    if (at == nullptr) continue;
    *at = '\0';
    strings[i] = latin1(engine, at + 1);
  }
  char *first = Pal_strchr(text + 16, '@');
  if (first != nullptr) *first = '\0';
  strings[3] = latin1(engine, text + 16);
  Pal_Mem_free(text);
  return strings;
}

void App_Version_destroyStrings(uint16_t ***arrayPtr) {
  if (arrayPtr == nullptr || *arrayPtr == nullptr) return;
  for (int i = 0; i < 4; i++) Pal_Mem_free((*arrayPtr)[i]);
  Pal_Mem_free(*arrayPtr);
  *arrayPtr = nullptr;
}

static void defaultFinalise(Kelda_AgentLoadData *) {}

static Kelda_AgentLoadData *defaultCopy(Kelda_AgentLoadData *data) {
  Kelda_AgentLoadData *copy = (Kelda_AgentLoadData *)Pal_Mem_malloc(sizeof *copy);
  if (copy != nullptr) *copy = *data;
  return copy;
}

Kelda_AgentLoadData *Kelda_AgentLoadData_create(void) {
  Kelda_AgentLoadData *data = (Kelda_AgentLoadData *)Pal_Mem_calloc(1, sizeof *data);
  if (data == nullptr) return nullptr;
  data->finalise = defaultFinalise;
  data->copy = defaultCopy;
  return data;
}

void Kelda_AgentLoadData_destroy(Kelda_AgentLoadData **recordPtr) {
  if (recordPtr == nullptr || *recordPtr == nullptr) return;
  if ((*recordPtr)->finalise != nullptr) (*recordPtr)->finalise(*recordPtr);
  Pal_Mem_free(*recordPtr);
  *recordPtr = nullptr;
}
