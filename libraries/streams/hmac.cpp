#include "libraries/streams/hmac.h"

#include <string.h>

#include "libraries/platform/runtime/pal_string.h"
#include "libraries/streams/sha1.h"

namespace {

int textLength(const char *s) {
  if (s == nullptr) return 0;
  size_t n = Pal_strlen(s);
  return n > 0x7FFFFFFF ? 0x7FFFFFFF : (int)n;
}

} // namespace

void HMac_hmacSha1(const char *key, const char *message, unsigned char digest[20]) {
  unsigned char k[64];
  unsigned char pad[64];
  unsigned char inner[20];
  memset(k, 0, sizeof k);
  int keyLength = textLength(key);
  if (keyLength > 64)
    Sha1_hash(nullptr, key, keyLength, k);
  else if (keyLength > 0)
    memcpy(k, key, (size_t)keyLength);

  for (int i = 0; i < 64; i++) pad[i] = (unsigned char)(k[i] ^ 0x36);
  Sha1_hash(pad, message, textLength(message), inner);
  for (int i = 0; i < 64; i++) pad[i] = (unsigned char)(k[i] ^ 0x5C);
  Sha1_hash(pad, inner, 20, digest);
  memset(k, 0, sizeof k);
  memset(pad, 0, sizeof pad);
}
