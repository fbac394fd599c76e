// SHA-1 as FIPS 180-1 defines it, with the 80 rounds unrolled.
#include "libraries/streams/sha1.h"

#include <stdint.h>
#include <string.h>

namespace {

// Between calls of sha1_loop fill stays in 0 to 63, and only the first fill bytes of block are
// meaningful.
struct Sha1_Ctx {
  uint32_t h[5];     // chaining words
  uint32_t k[4];     // additive constants
  uint64_t bitCount; // bits fed so far
  unsigned char block[64];
  unsigned fill;     // bytes in block
};

// n must be 1 to 31, because a shift of a 32-bit value by 32 is undefined; the rounds use 1, 5 and
// 30.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The casts come before the shifts: a plain byte promotes to a signed int, which 0x80 << 24 would
// overflow.
inline uint32_t load32be(const unsigned char *p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

void sha1_init(Sha1_Ctx *c) {
  c->h[0] = 0x67452301;
  c->h[1] = 0xEFCDAB89;
  c->h[2] = 0x98BADCFE;
  c->h[3] = 0x10325476;
  c->h[4] = 0xC3D2E1F0;
  c->k[0] = 0x5A827999;
  c->k[1] = 0x6ED9EBA1;
  c->k[2] = 0x8F1BBCDC;
  c->k[3] = 0xCA62C1D6;
  c->bitCount = 0;
  c->fill = 0;
}

} // namespace

// Round functions and one round; w is a 16-word ring of the schedule.
#define SHA1_F0(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_F1(b, c, d) ((b) ^ (c) ^ (d))
// Majority: a result bit is 1 when at least two of the three inputs have it set.
#define SHA1_F2(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
// Offsets 13, 8 and 2 are i-3, i-8 and i-14 modulo 16, and slot i still holds word i-16. Round 16
// mixes w[13], w[8], w[2] and w[0], then overwrites w[0]. Each expansion changes the ring, so it
// must run once per round, in order.
#define SHA1_W(i) \
  (w[(i) & 15] = rotl(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
// Changes only e and b, and expands v once. The usual shift of the five variables is done by the
// callers, which pass the names rotated by one place each round.
#define SHA1_R(v, f, k, a, b, c, d, e)                \
  do {                                                \
    (e) += rotl((a), 5) + f((b), (c), (d)) + (k) + (v); \
    (b) = rotl((b), 30);                              \
  } while (0)
// Reads the loaded words directly, so i must be below 16; later rounds expand the schedule.
#define R0(i, a, b, c, d, e) SHA1_R(w[i], SHA1_F0, k0, a, b, c, d, e)
#define R1(i, a, b, c, d, e) SHA1_R(SHA1_W(i), SHA1_F0, k0, a, b, c, d, e)
#define R2(i, a, b, c, d, e) SHA1_R(SHA1_W(i), SHA1_F1, k1, a, b, c, d, e)
#define R3(i, a, b, c, d, e) SHA1_R(SHA1_W(i), SHA1_F2, k2, a, b, c, d, e)
#define R4(i, a, b, c, d, e) SHA1_R(SHA1_W(i), SHA1_F1, k3, a, b, c, d, e)

// Compresses one 64-byte block into the chaining words.
static void sha1_step(Sha1_Ctx *ctx, const unsigned char *p) {
  uint32_t w[16];
  for (int i = 0; i < 16; i++) w[i] = load32be(p + 4 * i);
  const uint32_t k0 = ctx->k[0], k1 = ctx->k[1], k2 = ctx->k[2], k3 = ctx->k[3];
  uint32_t a = ctx->h[0], b = ctx->h[1], c = ctx->h[2], d = ctx->h[3], e = ctx->h[4];

  // After five rounds the names are back in their first order. 80 is a multiple of 5, so a to e
  // line up with h[0] to h[4] at the end.
  R0(0, a, b, c, d, e); R0(1, e, a, b, c, d); R0(2, d, e, a, b, c); R0(3, c, d, e, a, b);
  R0(4, b, c, d, e, a); R0(5, a, b, c, d, e); R0(6, e, a, b, c, d); R0(7, d, e, a, b, c);
  R0(8, c, d, e, a, b); R0(9, b, c, d, e, a); R0(10, a, b, c, d, e); R0(11, e, a, b, c, d);
  R0(12, d, e, a, b, c); R0(13, c, d, e, a, b); R0(14, b, c, d, e, a); R0(15, a, b, c, d, e);
  R1(16, e, a, b, c, d); R1(17, d, e, a, b, c); R1(18, c, d, e, a, b); R1(19, b, c, d, e, a);
  R2(20, a, b, c, d, e); R2(21, e, a, b, c, d); R2(22, d, e, a, b, c); R2(23, c, d, e, a, b);
  R2(24, b, c, d, e, a); R2(25, a, b, c, d, e); R2(26, e, a, b, c, d); R2(27, d, e, a, b, c);
  R2(28, c, d, e, a, b); R2(29, b, c, d, e, a); R2(30, a, b, c, d, e); R2(31, e, a, b, c, d);
  R2(32, d, e, a, b, c); R2(33, c, d, e, a, b); R2(34, b, c, d, e, a); R2(35, a, b, c, d, e);
  R2(36, e, a, b, c, d); R2(37, d, e, a, b, c); R2(38, c, d, e, a, b); R2(39, b, c, d, e, a);
  R3(40, a, b, c, d, e); R3(41, e, a, b, c, d); R3(42, d, e, a, b, c); R3(43, c, d, e, a, b);
  R3(44, b, c, d, e, a); R3(45, a, b, c, d, e); R3(46, e, a, b, c, d); R3(47, d, e, a, b, c);
  R3(48, c, d, e, a, b); R3(49, b, c, d, e, a); R3(50, a, b, c, d, e); R3(51, e, a, b, c, d);
  R3(52, d, e, a, b, c); R3(53, c, d, e, a, b); R3(54, b, c, d, e, a); R3(55, a, b, c, d, e);
  R3(56, e, a, b, c, d); R3(57, d, e, a, b, c); R3(58, c, d, e, a, b); R3(59, b, c, d, e, a);
  R4(60, a, b, c, d, e); R4(61, e, a, b, c, d); R4(62, d, e, a, b, c); R4(63, c, d, e, a, b);
  R4(64, b, c, d, e, a); R4(65, a, b, c, d, e); R4(66, e, a, b, c, d); R4(67, d, e, a, b, c);
  R4(68, c, d, e, a, b); R4(69, b, c, d, e, a); R4(70, a, b, c, d, e); R4(71, e, a, b, c, d);
  R4(72, d, e, a, b, c); R4(73, c, d, e, a, b); R4(74, b, c, d, e, a); R4(75, a, b, c, d, e);
  R4(76, e, a, b, c, d); R4(77, d, e, a, b, c); R4(78, c, d, e, a, b); R4(79, b, c, d, e, a);

  ctx->h[0] += a;
  ctx->h[1] += b;
  ctx->h[2] += c;
  ctx->h[3] += d;
  ctx->h[4] += e;
}

// Feeds length bytes: whole blocks straight from the input, the rest
// through the context's block buffer.
static void sha1_loop(Sha1_Ctx *ctx, const unsigned char *data, size_t length) {
  // Counted before length is reduced below, so the total covers buffered and directly compressed
  // bytes alike.
  ctx->bitCount += (uint64_t)length << 3;
  if (ctx->fill > 0) {
    // With fill 10 and length 100, 54 bytes complete the block and the other 46 become the new
    // tail.
    size_t take = 64 - ctx->fill;
    if (take > length) take = length;
    memcpy(ctx->block + ctx->fill, data, take);
    ctx->fill += (unsigned)take;
    data += take;
    length -= take;
    if (ctx->fill < 64) return;
    sha1_step(ctx, ctx->block);
    ctx->fill = 0;
  }
  while (length >= 64) {
    sha1_step(ctx, data);
    data += 64;
    length -= 64;
  }
  // fill is 0 here and fewer than 64 bytes remain, so the tail starts the block and cannot overrun
  // it.
  if (length > 0) {
    memcpy(ctx->block, data, length);
    ctx->fill = (unsigned)length;
  }
}

void Sha1_hash(const void *prefixBlock, const void *data, int length, unsigned char digest[20]) {
  Sha1_Ctx ctx;
  sha1_init(&ctx);
  // The prefix is exactly one block, so it is compressed at once and the data starts on a block
  // boundary.
  if (prefixBlock != nullptr) sha1_loop(&ctx, (const unsigned char *)prefixBlock, 64);
  if (length > 0 && data != nullptr) sha1_loop(&ctx, (const unsigned char *)data, (size_t)length);

  uint64_t bits = ctx.bitCount;
  // At most 63 bytes are pending, so the marker byte has room.
  ctx.block[ctx.fill++] = 0x80;
  // The length needs the last 8 bytes. A 55-byte message gives fill 56 and fits in one block; 56
  // bytes give 57, so this block is zero-filled and the length goes into another.
  if (ctx.fill > 56) {
    memset(ctx.block + ctx.fill, 0, 64 - ctx.fill);
    sha1_step(&ctx, ctx.block);
    ctx.fill = 0;
  }
  memset(ctx.block + ctx.fill, 0, 56 - ctx.fill);
  // Most significant byte first: for "abc" the count is 24, so byte 63 is 0x18 and the seven
  // before it are 0.
  for (int i = 0; i < 8; i++) ctx.block[56 + i] = (unsigned char)(bits >> (56 - 8 * i));
  sha1_step(&ctx, ctx.block);
  for (int i = 0; i < 5; i++) {
    digest[4 * i] = (unsigned char)(ctx.h[i] >> 24);
    digest[4 * i + 1] = (unsigned char)(ctx.h[i] >> 16);
    digest[4 * i + 2] = (unsigned char)(ctx.h[i] >> 8);
    digest[4 * i + 3] = (unsigned char)ctx.h[i];
  }
  memset(&ctx, 0, sizeof ctx);
}
