/*
 * Shuffles a 256-entry table under the key, then keeps swapping entries while XORing table bytes
 * over the data, so a second pass from a freshly prepared state restores the input.
 */
#include "libraries/streams/rc4.h"

void Rc4_prepareKey(const unsigned char *key, unsigned keyLength, Rc4 *state) {
  for (int n = 0; n < 256; n++) state->s[n] = (unsigned char)n;
  state->i = 0;
  state->j = 0;
  if (key == nullptr || keyLength == 0) return;
  unsigned char j = 0;
  unsigned k = 0;
  for (int n = 0; n < 256; n++) {
    unsigned char t = state->s[n];
    j = (unsigned char)(j + t + key[k]);
    state->s[n] = state->s[j];
    state->s[j] = t;
    // A 5-byte key is read as 0, 1, 2, 3, 4, 0 and so on.
    if (++k == keyLength) k = 0;
  }
}

void Rc4_block(void *buffer, int length, Rc4 *state) {
  unsigned char *p = (unsigned char *)buffer;
  unsigned char i = state->i, j = state->j;
  unsigned char *s = state->s;
  for (int n = 0; n < length; n++) {
    i = (unsigned char)(i + 1);
    unsigned char t = s[i];
    j = (unsigned char)(j + t);
    s[i] = s[j];
    s[j] = t;
    p[n] ^= s[(unsigned char)(s[i] + t)];
  }
  state->i = i;
  state->j = j;
}
