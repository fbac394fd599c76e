/*
 * Tests the zlib glue in its three forms: step functions that take input in pieces, one-shot calls
 * on whole buffers, and byte streams stacked on a source stream. Input is mostly compressed by
 * zlib directly, so inflation is checked against an independent producer. Gzip members are put
 * together by hand to cover the optional header fields. Damaged, shortened and empty inputs check
 * that errors are reported and not taken for a normal end.
 */
#include "libraries/streams/zlib_glue.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/tests/zlib_compress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes sampleText(size_t n) {
  Bytes b;
  // The phrase is 20 characters long and moves up one code every 997 bytes, so the text is not
  // purely periodic: byte 997 is 'o' + 1, which is 'p'.
  for (size_t i = 0; i < n; i++) b.push_back((unsigned char)("the quick brown fox "[i % 20] + i / 997));
  return b;
}

Bytes rawDeflate(const Bytes &in) { return ZlibTest_deflate(in, -15); }

Bytes zlibCompress(const Bytes &in) {
  // n goes in as the room available and comes back as the size used, hence the resize.
  uLongf n = compressBound(in.size());
  Bytes out(n);
  compress2(out.data(), &n, in.data(), in.size(), 9);
  out.resize(n);
  return out;
}

// A gzip member with every optional header field present.
Bytes gzipMember(const Bytes &data, bool spoilCrc = false) {
  // The flag byte 0x1E is 2 + 4 + 8 + 16, one bit for each of the four optional fields added
  // below. The header comes to 24 bytes in all.
  Bytes g = {0x1f, 0x8b, 8, 0x1E, 1, 2, 3, 4, 0, 3};
  // The extra field starts with its length, low byte first: 3, then three bytes of content.
  g.insert(g.end(), {3, 0, 'x', 'y', 'z'});    // FEXTRA
  g.insert(g.end(), {'n', 'a', 'm', 'e', 0});  // FNAME
  g.insert(g.end(), {'c', 0});                 // FCOMMENT
  g.insert(g.end(), {0xAA, 0xBB});             // FHCRC (not checked)
  Bytes body = rawDeflate(data);
  g.insert(g.end(), body.begin(), body.end());
  uint32_t crc = (uint32_t)crc32(0, data.data(), (uInt)data.size());
  if (spoilCrc) crc ^= 1;
  uint32_t size = (uint32_t)data.size();
  // The trailer holds the CRC and then the uncompressed size, both low byte first.
  for (int i = 0; i < 4; i++) g.push_back((unsigned char)(crc >> (8 * i)));
  for (int i = 0; i < 4; i++) g.push_back((unsigned char)(size >> (8 * i)));
  return g;
}

// Inflates with a gzip state, feeding `chunk` input bytes per step. Returns
// the step error (0 when finished cleanly).
int gunzip(const Bytes &in, size_t chunk, Bytes *out, int *finishedOut = nullptr) {
  ZLib_InflateState *state;
  EXPECT_EQ(ZLib_inflateGzipInit(&state), 0);
  size_t pos = 0;
  int finished = 0, error = 0;
  unsigned char buf[300];
  while (!finished) {
    size_t n = std::min(chunk, in.size() - pos);
    // Both values go in as the bytes available and come back as the bytes left over, so the
    // amounts used are n - left and sizeof buf - space.
    size_t left = n, space = sizeof buf;
    // Input that runs out early ends here with error 0, so only the finished flag tells a cut
    // member from a complete one.
    if (n == 0 && pos == in.size()) break;
    error = ZLib_inflateStep(in.data() + pos, &left, buf, &space, &finished, state);
    out->insert(out->end(), buf, buf + (sizeof buf - space));
    pos += n - left;
    if (error != 0) break;
  }
  if (finishedOut) *finishedOut = finished;
  ZLib_inflateFin(state);
  return error;
}

TEST(ZlibGlue, GzipFedByteByByteEqualsFedWhole) {
  Bytes data = sampleText(5000);
  Bytes member = gzipMember(data);
  Bytes whole, bytewise;
  int finished = 0;
  EXPECT_EQ(gunzip(member, member.size(), &whole, &finished), 0);
  EXPECT_EQ(finished, 1);
  // One byte per step puts a break inside every header field and the trailer, so the state has to
  // carry partial fields over.
  EXPECT_EQ(gunzip(member, 1, &bytewise, &finished), 0);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(whole, data);
  EXPECT_EQ(bytewise, data);
}

TEST(ZlibGlue, GzipHeaderSplitAfterTenBytesWaitsForMore) {
  Bytes member = gzipMember(sampleText(10));
  ZLib_InflateState *state;
  ASSERT_EQ(ZLib_inflateGzipInit(&state), 0);
  unsigned char out[64];
  size_t left = 10, space = sizeof out;
  // The odd start value shows that the step really writes the flag.
  int finished = 7;
  EXPECT_EQ(ZLib_inflateStep(member.data(), &left, out, &space, &finished, state), 0);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(space, sizeof out);
  ZLib_inflateFin(state);
}

TEST(ZlibGlue, GzipTrailerIsVerified) {
  Bytes data = sampleText(700), out;
  // The deflate data is intact and only one CRC bit is wrong, so the error can come only from
  // comparing the trailer.
  EXPECT_EQ(gunzip(gzipMember(data, true), 64, &out), ZLib_Error_Inflate);
}

TEST(ZlibGlue, OneShotInflation) {
  Bytes data = sampleText(4000);
  Bytes z = zlibCompress(data);
  Bytes out(data.size());
  EXPECT_EQ(ZLib_inflateStream(z.data(), z.size(), out.data(), out.size()), 0);
  EXPECT_EQ(out, data);
  // Output room one byte too small is an error, not a shortened result.
  EXPECT_EQ(ZLib_inflateStream(z.data(), z.size(), out.data(), out.size() - 1),
            ZLib_Error_Inflate);
  // This cuts 3 of the 4 checksum bytes. All the data is present, but the stream still counts as
  // incomplete.
  EXPECT_EQ(ZLib_inflateStream(z.data(), z.size() - 3, out.data(), out.size()),
            ZLib_Error_Inflate);

  Bytes raw = rawDeflate(data);
  unsigned char *buffer = nullptr;
  size_t length = 0;
  ASSERT_EQ(ZLib_inflateRaw(raw.data(), raw.size(), &buffer, &length), 0);
  EXPECT_EQ(Bytes(buffer, buffer + length), data);
  // inflateRaw allocates the buffer itself, and it goes back through the matching release call.
  ZLib_inflateRawReleaseBuffer(buffer);
  EXPECT_EQ(ZLib_inflateRaw(raw.data(), raw.size() / 2, &buffer, &length), ZLib_Error_Inflate);
  EXPECT_EQ(ZLib_inflateRaw(raw.data(), raw.size(), nullptr, &length), ZLib_Error_BadArguments);
  EXPECT_EQ(ZLib_inflateRaw(raw.data(), 0, &buffer, &length), ZLib_Error_BadArguments);
}

Bytes drain(EStream *s, int *error) {
  Bytes out;
  // A negative value means either the end or a failure, so the stream's error is fetched after the
  // loop to tell them apart.
  for (int c; (c = EStream_getByte(s)) >= 0;) out.push_back((unsigned char)c);
  *error = EStream_lastError(s);
  return out;
}

TEST(ZlibGlue, DeflateThenInflateStreamsRoundTrip) {
  for (size_t n : {0u, 1u, 1000u, 70000u}) {
    Bytes data = sampleText(n);
    EStream *src = EStream_fromMemory(data.data(), data.size());
    EStream *def, *inf;
    ASSERT_EQ(EStream_createDeflate(src, &def), 0);
    int error;
    Bytes packed = drain(def, &error);
    EXPECT_EQ(error, 0);
    if (n == 0) {
      // Even empty input gives a full zlib stream: 2 header bytes, 2 for an empty final block, and
      // the Adler-32 of no data, which is 1, high byte first.
      EXPECT_EQ(packed, (Bytes{0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
    }
    EStream *packedSrc = EStream_fromMemory(packed.data(), packed.size());
    ASSERT_EQ(EStream_createInflate(packedSrc, &inf), 0);
    EXPECT_EQ(drain(inf, &error), data) << n;
    EXPECT_EQ(error, 0);
    // Each stream is destroyed before the one it reads from.
    EStream_destroy(inf);
    EStream_destroy(packedSrc);
    EStream_destroy(def);
    EStream_destroy(src);
  }
}

TEST(ZlibGlue, InflatingStreamReportsDamageAndTruncation) {
  Bytes data = sampleText(20000);
  Bytes z = zlibCompress(data);

  Bytes damaged = z;
  // The damage starts halfway, so the header and the early data stay intact.
  for (size_t i = z.size() / 2; i < z.size() / 2 + 40; i++) damaged[i] ^= 0x5A;
  EStream *src = EStream_fromMemory(damaged.data(), damaged.size());
  EStream *inf;
  ASSERT_EQ(EStream_createInflate(src, &inf), 0);
  int error;
  Bytes got = drain(inf, &error);
  EXPECT_NE(error, 0);
  // Output from before the damage must still be right; min covers a stream that gave fewer than
  // 1000 bytes.
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + std::min(got.size(), (size_t)1000), data.begin()));
  EStream_destroy(inf);
  EStream_destroy(src);

  // Removes the 4 checksum bytes and the last byte of the deflate data.
  src = EStream_fromMemory(z.data(), z.size() - 5);
  ASSERT_EQ(EStream_createInflate(src, &inf), 0);
  got = drain(inf, &error);
  EXPECT_EQ(error, ZLib_Error_Inflate);
  EStream_destroy(inf);
  EStream_destroy(src);
}

TEST(ZlibGlue, DeflateStepWithoutInputFinishesAnEmptyRawStream) {
  ZLib_DeflateState *state;
  ASSERT_EQ(ZLib_deflatePkzipInit(&state), 0);
  unsigned char *block;
  size_t length;
  // Null input with the finish argument set to 1 closes the stream without any data.
  ASSERT_EQ(ZLib_deflateStep(nullptr, nullptr, &block, &length, 1, state), 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Bytes(block, block + length), (Bytes{0x03, 0x00}));
  // The step hands over ownership of the block, so the caller frees it.
  Pal_Mem_free(block);
  EXPECT_EQ(ZLib_deflateFin(state), 0);
  // The CRC-32 of these nine digits is the standard check value.
  EXPECT_EQ(Zlib_crc32(0, (const unsigned char *)"123456789", 9), 0xCBF43926u);
}

} // namespace

namespace {

// Incompressible data in one large window: the finishing output does not fit
// one block and must come out over several refills.
TEST(ZlibGlue, DeflatingStreamDrainsEverythingOfALargeWindow) {
  Bytes data(2000000);
  uint32_t x = 12345;
  for (auto &b : data) {
    x = x * 1103515245u + 12345u;
    // Takes bits 23 to 30, because the low bits of this kind of generator repeat after short
    // periods and would compress.
    b = (unsigned char)(x >> 23);
  }
  EStream *src = EStream_fromMemory(data.data(), data.size());
  EStream *def;
  ASSERT_EQ(EStream_createDeflate(src, &def), 0);
  int error;
  Bytes packed = drain(def, &error);
  EXPECT_EQ(error, 0);
  Bytes out(data.size());
  EXPECT_EQ(ZLib_inflateStream(packed.data(), packed.size(), out.data(), out.size()), 0);
  EXPECT_EQ(out, data);
  EStream_destroy(def);
  EStream_destroy(src);
}

TEST(ZlibGlue, GzipCutShortIsAnError) {
  // Cut in the header, in the deflate data and in the trailer: once the
  // given bytes are used up, a step without input fails.
  Bytes member = gzipMember(sampleText(300));
  // 5 falls in the fixed header, 12 just after the length of the extra field, and size - 4 leaves
  // the CRC but drops the size field.
  for (size_t cut : {(size_t)5, (size_t)12, member.size() / 2, member.size() - 4}) {
    ZLib_InflateState *state;
    ASSERT_EQ(ZLib_inflateGzipInit(&state), 0);
    unsigned char buf[1000];
    size_t left = cut, space = sizeof buf;
    int finished = 0;
    ASSERT_EQ(ZLib_inflateStep(member.data(), &left, buf, &space, &finished, state), 0) << cut;
    if (left > 0) {
      // the header ended inside this input: the rest goes in a second step
      ASSERT_EQ(ZLib_inflateStep(member.data() + cut - left, &left, buf, &space, &finished, state), 0);
    }
    EXPECT_EQ(finished, 0);
    left = 0;
    space = sizeof buf;
    EXPECT_EQ(ZLib_inflateStep(member.data(), &left, buf, &space, &finished, state),
              ZLib_Error_Inflate)
        << cut;
    // The flag is set along with the error, so a loop that runs until finished also stops on cut
    // input.
    EXPECT_EQ(finished, 1);
    ZLib_inflateFin(state);
  }
}

} // namespace
