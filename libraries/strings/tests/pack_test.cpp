/*
 * Checks the format-driven packer and unpacker by the byte count they return and by the exact
 * bytes or values they produce. A format letter names the field width, a number or star in front
 * repeats it, and the prefix of an unpack format selects the byte order.
 */
#include "libraries/strings/text/pack.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

// A failed pack returns -1, which becomes an empty vector here instead of an invalid range.
static std::vector<unsigned char> bytes(const unsigned char *p, int n) {
  return std::vector<unsigned char>(p, p + (n > 0 ? n : 0));
}

TEST(Pack, ZipHeaderFormatsHaveTheirSizes) {
  unsigned char buf[64];
  // An l takes 4 bytes and an s takes 2, so four l and seven s give 16 + 14 = 30.
  EXPECT_EQ(pack(buf, "lssssslllss", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), 30);
  EXPECT_EQ(pack(buf, "lsssssslllsssssll", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                 16, 17),
            46);
  EXPECT_EQ(pack(buf, "lsssslls", 1, 2, 3, 4, 5, 6, 7, 8), 22);
  EXPECT_EQ(pack(buf, "12s", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12), 24);
}

TEST(Pack, WritesLittleEndianFieldsAndArrays) {
  unsigned char buf[16];
  // Wider arguments are cut to the field: 0x1FF leaves 0xFF, and 0x12345 leaves 0x2345, stored low
  // byte first.
  int n = pack(buf, "cs", 0x1FF, 0x12345);
  EXPECT_EQ(bytes(buf, n), (std::vector<unsigned char>{0xFF, 0x45, 0x23}));
  n = pack(buf, "l", 256);
  EXPECT_EQ(bytes(buf, n), (std::vector<unsigned char>{0, 1, 0, 0}));
  const uint8_t abc[] = {0x61, 0x62, 0x63};
  // A star takes the count and then a pointer to the elements from the arguments; the next letter
  // goes on with ordinary values.
  n = pack(buf, "*cs", 3, abc, 1);
  EXPECT_EQ(bytes(buf, n), (std::vector<unsigned char>{0x61, 0x62, 0x63, 0x01, 0x00}));
  const uint16_t words[] = {0x0102, 0x0304};
  n = pack(buf, "*s", 2, words);
  EXPECT_EQ(bytes(buf, n), (std::vector<unsigned char>{2, 1, 4, 3}));
  EXPECT_EQ(pack(buf, "0c"), 0);
}

TEST(Pack, UnpackReadsEitherByteOrder) {
  const unsigned char data[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
  uint16_t s = 0;
  EXPECT_EQ(unpack(data, ">s", &s), 2);
  EXPECT_EQ(s, 0x1234);
  EXPECT_EQ(unpack(data, "s", &s), 2);
  EXPECT_EQ(s, 0x3412);
  EXPECT_EQ(unpack(data, "<s", &s), 2);
  EXPECT_EQ(s, 0x3412);
  uint32_t l = 0;
  EXPECT_EQ(unpack(data, ">l", &l), 4);
  EXPECT_EQ(l, 0x12345678u);
  uint8_t two[2], third = 0;
  EXPECT_EQ(unpack(data, "*cc", 2, two, &third), 3);
  EXPECT_EQ(two[0], 0x12);
  EXPECT_EQ(two[1], 0x34);
  EXPECT_EQ(third, 0x56);
  uint16_t be[2];
  // The byte order prefix applies to each element of the array, not only to single fields.
  EXPECT_EQ(unpack(data, ">*s", 2, be), 4);
  EXPECT_EQ(be[1], 0x5678);
}

TEST(Pack, UnknownLetterStopsWithoutTakingArguments) {
  unsigned char buf[8] = {0};
  // No arguments are passed for the bad letter, since a function that tried to read them would
  // have undefined behaviour.
  EXPECT_EQ(pack(buf, "3x"), -1);
  EXPECT_EQ(pack(buf, "cq", 7), -1);
  EXPECT_EQ(buf[0], 7) << "fields before the bad letter are written";
  EXPECT_EQ(unpack(buf, "2d"), -1);
  EXPECT_EQ(pack(buf, "2"), -1) << "a count without a letter";
}
