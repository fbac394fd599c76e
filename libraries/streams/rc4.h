// RC4 stream cipher. The state lives in caller storage and carries its two
// indexes, so successive Rc4_block calls continue one keystream.
#pragma once

struct Rc4 {
  unsigned char s[256];
  unsigned char i;
  unsigned char j;
};

// Key schedule; keyLength must be at least 1 (0 leaves the identity
// permutation). i and j start at 0.
void Rc4_prepareKey(const unsigned char *key, unsigned keyLength, Rc4 *state);
// XORs length bytes in place with the keystream and advances the state.
void Rc4_block(void *buffer, int length, Rc4 *state);
