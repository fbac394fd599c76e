// MD5 message digest (RFC 1321).
//
// The context lives in caller storage: Md5_init, any number of Md5_update
// calls, then Md5_final, which writes the 16-byte digest and clears the
// context (initialise it again before reuse). Md5_calc does all three for
// one buffer. Nothing here allocates or fails.
#pragma once

#include <stdint.h>

struct Md5 {
  uint32_t state[4];  // A, B, C, D
  uint32_t count[2];  // bits fed so far, low word first
  unsigned char buffer[64];
};

void Md5_init(Md5 *ctx);
void Md5_update(Md5 *ctx, const void *data, unsigned length);
// Pads, writes the digest (little-endian words) and zeroes the context.
void Md5_final(unsigned char digest[16], Md5 *ctx);
// Digest of one buffer; a negative length counts as 0.
void Md5_calc(unsigned char digest[16], const void *data, int length);
// The compression function over one 64-byte block.
void Md5_transform(Md5 *ctx, const unsigned char block[64]);
