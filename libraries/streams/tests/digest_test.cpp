// MD5, SHA-1, HMAC-SHA1 and RC4 against their published test vectors, and
// MD5/SHA-1 against md5sum/sha1sum over the corpus.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_files.h"
#include "libraries/streams/hmac.h"
#include "libraries/streams/md5.h"
#include "libraries/streams/rc4.h"
#include "libraries/streams/sha1.h"

namespace {

// Digits are lowercase, as in the expected strings and the output of md5sum and sha1sum, since the
// tests compare text.
std::string hex(const unsigned char *p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Reads two digits per byte and stops when fewer than two remain, so an odd last digit is dropped.
std::vector<unsigned char> unhex(const char *s) {
  std::vector<unsigned char> v;
  for (; s[0] && s[1]; s += 2) {
    unsigned b;
    sscanf(s, "%2x", &b);
    v.push_back((unsigned char)b);
  }
  return v;
}

// The size is passed as an int, so s must be shorter than 2 GiB; the corpus test asserts this
// before calling.
std::string md5(const std::string &s) {
  unsigned char d[16];
  Md5_calc(d, s.data(), (int)s.size());
  return hex(d, 16);
}

// The null prefix gives the plain hash, which the prefix test uses as its reference.
std::string sha1(const std::string &s) {
  unsigned char d[20];
  Sha1_hash(nullptr, s.data(), (int)s.size(), d);
  return hex(d, 20);
}

} // namespace

TEST(Md5, Rfc1321Suite) {
  static const struct {
    const char *text, *digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto &c : cases) EXPECT_EQ(md5(c.text), c.digest) << c.text;
}

TEST(Md5, PiecewiseUpdatesEqualOneCall) {
  std::string data;
  // The pattern repeats only every 256 bytes, so neighbouring 64-byte blocks differ and a skipped
  // or repeated block changes the digest.
  for (int i = 0; i < 1000; i++) data += (char)(i * 7 + 3);
  // Split points that cross the 64-byte block and the 56-byte pad boundary.
  for (size_t split : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 128u, 999u}) {
    // Each split needs a fresh context, since Md5_final has cleared the last one. Split 0 also
    // covers an empty first update.
    Md5 ctx;
    Md5_init(&ctx);
    Md5_update(&ctx, data.data(), (unsigned)split);
    Md5_update(&ctx, data.data() + split, (unsigned)(data.size() - split));
    unsigned char d[16];
    Md5_final(d, &ctx);
    EXPECT_EQ(hex(d, 16), md5(data)) << split;
    // The context is cleared after the digest is written.
    Md5 zero;
    // Filled with memset because memcmp below compares every byte of the struct, padding included.
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&ctx, &zero, sizeof ctx), 0);
  }
  Md5 ctx;
  Md5_init(&ctx);
  for (char ch : std::string("abc")) Md5_update(&ctx, &ch, 1);
  unsigned char d[16];
  Md5_final(d, &ctx);
  EXPECT_EQ(hex(d, 16), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, BitCountCarriesIntoHighWord) {
  Md5 ctx;
  Md5_init(&ctx);
  // The count is in bits: 0xFFFFFFF8 plus 16 for two bytes is 0x100000008, which leaves 8 in the
  // low word and carries 1 into the high one.
  ctx.count[0] = 0xFFFFFFF8u; // one byte short of the carry
  Md5_update(&ctx, "ab", 2);
  EXPECT_EQ(ctx.count[0], 8u);
  EXPECT_EQ(ctx.count[1], 1u);
}

TEST(Sha1, Fips180Vectors) {
  EXPECT_EQ(sha1(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // These 56 bytes plus the marker leave no room for the length, so this vector takes the extra
  // padding block.
  EXPECT_EQ(sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  // A million bytes are exactly 15625 blocks, so the padding forms a block of its own.
  EXPECT_EQ(sha1(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1, PrefixBlockEqualsConcatenation) {
  unsigned char block[64];
  for (int i = 0; i < 64; i++) block[i] = (unsigned char)(i * 13 + 1);
  // The prefix fills one block, so 55 and 56 still sit on either side of the padding limit, and 64
  // ends on a block boundary.
  for (int n : {0, 1, 55, 56, 64, 100}) {
    std::string data(n, 'x');
    for (int i = 0; i < n; i++) data[i] = (char)(i + 40);
    unsigned char d[20];
    Sha1_hash(block, data.data(), n, d);
    EXPECT_EQ(hex(d, 20), sha1(std::string((const char *)block, 64) + data)) << n;
  }
}

TEST(HMac, Rfc2202Sha1Cases) {
  static const struct {
    std::string key, message;
    const char *digest;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17"
       "\x18\x19",
       std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {std::string(80, '\xaa'),
       "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const auto &c : cases) {
    unsigned char d[20];
    // No lengths are passed, so key and message end at their first zero byte; none of these
    // vectors contains one. The 80-byte keys exceed the 64-byte block, so HMAC hashes them first.
    HMac_hmacSha1(c.key.c_str(), c.message.c_str(), d);
    EXPECT_EQ(hex(d, 20), c.digest) << c.message;
  }
}

TEST(Rc4, Rfc6229Keystreams) {
  static const struct {
    const char *key;
    int offset;
    const char *stream; // 32 bytes of keystream at offset
  } cases[] = {
      {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
      {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae1cfcf62b03eddb641d77dfcf7f8d8c93"},
      {"0102030405060708", 0, "97ab8a1bf0afb96132f2f67258da15a88263efdb45c4a18684ef87e6b19e5b09"},
      {"0102030405060708090a0b0c0d0e0f10", 0,
       "9ac7cc9a609d1ef7b2932899cde41b975248c4959014126a6e8a84f11d1a9e1c"},
  };
  for (const auto &c : cases) {
    std::vector<unsigned char> key = unhex(c.key);
    Rc4 st;
    Rc4_prepareKey(key.data(), (unsigned)key.size(), &st);
    // XOR over zero bytes leaves the keystream itself. RC4 cannot jump ahead, so everything before
    // offset is generated too; the window at 240 covers bytes 240 to 271, where the index i wraps.
    std::vector<unsigned char> buf(c.offset + 32, 0);
    Rc4_block(buf.data(), (int)buf.size(), &st);
    EXPECT_EQ(hex(buf.data() + c.offset, 32), c.stream) << c.key << " @" << c.offset;
  }
}

TEST(Rc4, SplitCallsContinueTheKeystreamAndTwiceRestores) {
  const unsigned char key[] = "Secret";
  std::string plain = "Attack at dawn";
  std::string whole = plain, halves = plain;
  Rc4 a, b;
  // The length 6 leaves out the terminating zero of the array.
  Rc4_prepareKey(key, 6, &a);
  Rc4_block(whole.data(), (int)whole.size(), &a);
  EXPECT_EQ(hex((const unsigned char *)whole.data(), whole.size()), "45a01f645fc35b383552544b9bf5");
  Rc4_prepareKey(key, 6, &b);
  Rc4_block(halves.data(), 5, &b);
  // The remaining 9 of 14 bytes must continue the keystream at byte 5, which works only because
  // the state keeps both indexes.
  Rc4_block(halves.data() + 5, (int)halves.size() - 5, &b);
  EXPECT_EQ(halves, whole);
  // The key is prepared again to restart the keystream; otherwise a would go on from byte 14 and
  // not undo the first pass.
  Rc4_prepareKey(key, 6, &a);
  Rc4_block(whole.data(), (int)whole.size(), &a);
  EXPECT_EQ(whole, plain);
}

// Every corpus file hashed by the engine agrees with md5sum and sha1sum.
TEST(Digest, AgreesWithCoreutilsOverCorpus) {
  std::filesystem::path dir = KELDA_CORPUS_DIR;
  if (dir.empty() || !std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus";
  for (const char *tool : {"md5sum", "sha1sum"}) {
    // Names are separated by zero bytes, so spaces and newlines in them do not split an argument.
    std::string cmd = std::string("find '") + dir.string() + "' -type f -print0 | xargs -0 " + tool;
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::map<std::string, std::string> expected;
    char line[8192];
    while (fgets(line, sizeof line, p)) {
      std::string l(line);
      if (!l.empty() && l.back() == '\n') l.pop_back();
      // A line is digest, two spaces, name. The first match is the separator, so a name that holds
      // two spaces itself stays whole.
      size_t sp = l.find("  ");
      // The tools put a backslash before the digest when they had to escape the name, which then
      // no longer matches the path on disk.
      if (sp == std::string::npos || l[0] == '\\') continue; // escaped names
      expected[l.substr(sp + 2)] = l.substr(0, sp);
    }
    pclose(p);
    // Without a minimum, a failed command would give an empty map and the loop below would pass
    // having compared nothing.
    ASSERT_GT(expected.size(), 10u) << tool;
    bool isMd5 = tool[0] == 'm';
    for (const auto &[file, digest] : expected) {
      std::string data = KeldaTest_readFile(file);
      ASSERT_LT(data.size(), 0x7FFFFFFFu);
      EXPECT_EQ(isMd5 ? md5(data) : sha1(data), digest) << tool << " " << file;
    }
  }
}
