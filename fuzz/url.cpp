// Fuzzes the Url parsers with untrusted text and drives the results
// through formatting, packing, copying, comparison and resolution, and
// through the mapping to a local host path.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"

// Parses one text in three ways, then passes the results through the other Url calls with a fixed
// file URL as a second operand. Besides crashes, two properties are trapped: a packed copy
// compares equal to its source, and a resolved URL is private exactly when the reference is.
extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  // Input as 16-bit units, so every code unit (surrogates included) occurs.
  size_t units = size / 2;
  // One extra unit holds the terminator. An odd last byte is dropped: 5 bytes give 2 units and a
  // 6-byte buffer.
  uint16_t *text = (uint16_t *)Pal_Mem_malloc((units + 1) * sizeof(uint16_t));
  if (text == nullptr) return 0;
  memcpy(text, data, units * 2);
  text[units] = 0;

  Url *base = Url_createPrivate(text);
  Url *typed = Url_createFromUserInput(text);
  Url *raw = Url_createPrivateRaw(text);
  static const uint16_t kBase[] = {'f', 'i', 'l', 'e', ':', '/', '/', '/', 'a', '/', 'b', '/', 'c', 0};
  Url *fixed = Url_create(kBase);
  if (base != nullptr && typed != nullptr && raw != nullptr && fixed != nullptr) {
    Url *packed = Url_copyPacked(base);
    if (packed != nullptr && Url_cmp(packed, base, 31) != 0) __builtin_trap();
    Url *resolved = Url_resolve(fixed, base);
    // The base here comes from Url_create, so privacy must follow the second argument.
    if (resolved != nullptr && Url_isPrivate(resolved) != Url_isPrivate(base)) __builtin_trap();
    // Using the packed copy as base makes resolution read that layout too.
    Url *again = Url_resolve(packed != nullptr ? packed : base, typed);
    uint16_t *s = Url_toString(raw, 31);
    char *u8 = Url_toUtf8String(typed, 31);
    uint16_t *user, *password, *host, port;
    Url_splitAuthority(base, &user, &password, &host, &port);
    uint16_t *path = nullptr;
    // Path starts null, so the free below also holds when no name is produced.
    File_getLocalFilename(resolved, &path, nullptr);
    Pal_Mem_free(path);
    Pal_Mem_free(user);
    Pal_Mem_free(password);
    Pal_Mem_free(host);
    Pal_Mem_free(s);
    Pal_Mem_free(u8);
    Url_destroy(again);
    Url_destroy(resolved);
    Url_destroy(packed);
  }
  Url_destroy(fixed);
  Url_destroy(raw);
  Url_destroy(typed);
  Url_destroy(base);
  Pal_Mem_free(text);
  return 0;
}
