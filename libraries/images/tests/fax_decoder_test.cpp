// The fax decoder through the image framework: coded rows written here bit
// by bit for the coding rules (one- and two-dimensional rows, damaged
// rows, end of block, image masks and their colours), and every CCITT
// strip of the corpus TIFFs against libtiff's own decoding of it.
#include <gtest/gtest.h>

#include <stdarg.h>

#include <map>
#include <string>

#include "libraries/images/fax/fax_decoder.h"
#include "libraries/images/tests/codec_fixture.h"

#if defined(KELDA_HAVE_LIBTIFF)
#include <tiffio.h>
#endif

namespace {

// Option answers: 32-bit values by key, and byte arrays.
struct FaxOptions {
  std::map<int, int32_t> values;
  std::map<int, std::vector<uint8_t>> arrays;
};

// Answers the decoder's option queries from a FaxOptions. The result goes out through *type: the
// value's size in bytes, 0 for the bare IsFax flag, or -1 for a key that was not set. Arrays are
// looked up first, so a key present in both maps gives its array.
int faxOption(void *data, int key, void *value, int *type) {
  FaxOptions *o = (FaxOptions *)data;
  if (type == nullptr) return 0; // key 0: the image is going away
  if (key == Image_Fax_Key_IsFax) {
    *type = 0;
    return 0;
  }
  if (auto a = o->arrays.find(key); a != o->arrays.end()) {
    *type = (int)a->second.size();
    // A null value asks for the size alone, so a caller can learn the length before it supplies a
    // buffer.
    if (value != nullptr) memcpy(value, a->second.data(), a->second.size());
    return 0;
  }
  auto v = o->values.find(key);
  if (v == o->values.end()) {
    *type = -1;
    return 0;
  }
  *type = 4;
  if (value != nullptr) *(int32_t *)value = v->second;
  return 0;
}

class FaxDecoder : public CodecImages {
protected:
  std::vector<Image_DecoderOps *> decoders() override { return {Image_Fax_getDecoder()}; }
  void SetUp() override {
    // Must come before CodecImages::SetUp, which passes systemFormat to Image_initialise. A
    // derived fixture changes format before calling this SetUp for the same reason.
    systemFormat = format;
    CodecImages::SetUp();
  }
  int format = Pixel_Format_r8g8b8x8;
  // The callback receives the address of o, which need only outlive this call, since decode
  // destroys its image handle before returning.
  Decoded decodeFax(const std::vector<uint8_t> &bytes, FaxOptions &o) {
    return decode(bytes, nullptr, -1, 4, faxOption, &o);
  }
};

// Bits written as text ("0101 ...", spaces ignored), zero-padded to bytes.
std::vector<uint8_t> bits(const std::string &text) {
  std::vector<uint8_t> out;
  int n = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    // Bits fill each byte from the top: "1011 011" becomes 0xB6, its lowest bit being padding.
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= (uint8_t)(0x80 >> (n % 8));
    n++;
  }
  return out;
}

// One character per pixel of r8g8b8x8 rows: 'w' white, 'b' black, '?' other.
std::string picture(const Decoded &d) {
  std::string s;
  // A failed decode has height 0 and gives an empty string, so a comparison with a picture fails
  // without reading any pixels. Rows are separated by '/'.
  for (int32_t y = 0; y < d.height; y++) {
    if (y) s += '/';
    for (int32_t x = 0; x < d.width; x++) {
      const uint8_t *p = &d.pixels[((size_t)y * d.width + x) * 4];
      s += p[0] == 255 && p[1] == 255 && p[2] == 255 ? 'w' : p[0] == 0 && p[1] == 0 && p[2] == 0 ? 'b' : '?';
    }
  }
  return s;
}

const char *EOL = " 000000000001 ";
// T.4 run codes, named by colour and length. A coded row starts with a white run, so a row that
// begins black needs the zero-length W0 first. W9 is a valid code that overruns the 8-pixel rows
// used here.
const char *W8 = " 10011 ", *W4 = " 1011 ", *B4 = " 011 ", *W0 = " 00110101 ", *B8 = " 000101 ", *W9 = " 10100 ";

TEST_F(FaxDecoder, OneAndTwoDimensionalRows) {
  run([&] {
    // Keys: 1 is the width, 2 the height, 33 requires end-of-line codes, and 32 is K: negative for
    // two-dimensional rows, 0 or unset for one-dimensional, positive for a tag bit before each row
    // (1 means one-dimensional). In two-dimensional rows 001 introduces a white and a black run, 1
    // repeats the change above, 011 puts it one pixel right, 010 one left, and 0001 passes over a
    // run. With the change above at 4, 011 moves it to 5, and 010 in the next row brings it back
    // to 4.
    struct Case {
      const char *name;
      std::map<int, int32_t> options;
      std::string data;
      std::string want;
      int fatal;
    } cases[] = {
        {"1-D rows", {{1, 8}, {2, 3}}, std::string(W8) + W4 + B4 + W0 + B8, "wwwwwwww/wwwwbbbb/bbbbbbbb", 0},
        {"1-D rows with end-of-line codes",
         {{1, 8}, {2, 2}, {33, 1}},
         std::string(EOL) + W4 + B4 + EOL + W8 + EOL,
         "wwwwbbbb/wwwwwwww",
         0},
        {"missing end-of-line code", {{1, 8}, {2, 2}, {33, 1}}, std::string(W4) + B4 + W8 + EOL, "", 8451},
        {"2-D: horizontal, then vertical 0 twice",
         {{1, 8}, {2, 3}, {32, -1}},
         std::string(" 1 ") + " 001 " + W4 + B4 + " 1 1 ",
         "wwwwwwww/wwwwbbbb/wwwwbbbb",
         0},
        {"2-D: vertical right 1 and left 1",
         {{1, 8}, {2, 3}, {32, -1}},
         std::string(" 001 ") + W4 + B4 + " 011 1 " + " 010 1 ",
         "wwwwbbbb/wwwwwbbb/wwwwbbbb",
         0},
        {"2-D: pass mode", {{1, 8}, {2, 2}, {32, -1}}, std::string(" 001 ") + W4 + B4 + " 0001 ", "wwwwbbbb/wwwwwwww", 0},
        {"mixed rows (K > 0) by their tag bit",
         {{1, 8}, {2, 2}, {32, 2}},
         std::string(" 1 ") + W4 + B4 + " 0 1 1 ",
         "wwwwbbbb/wwwwbbbb",
         0},
        {"mixed rows: a 2-D first row", {{1, 8}, {2, 2}, {32, 2}}, std::string(" 0 1 1 ") + " 0 1 1 ", "", 8451},
        {"twelve zero bits inside a 2-D row", {{1, 8}, {2, 1}, {32, -1}}, " 010 000000000000 ", "", 8451},
        {"a run past the width", {{1, 8}, {2, 1}}, W9, "", 8451},
        {"default width of 1728", {{2, 1}}, " 010011011 00110101 ", std::string(1728, 'w'), 0},
    };
    for (const Case &c : cases) {
      FaxOptions o;
      o.values = c.options;
      Decoded d = decodeFax(bits(c.data), o);
      EXPECT_EQ(d.fatal, c.fatal) << c.name;
      // Cases that must fail leave want empty, as only their error code is compared.
      if (c.fatal == 0) {
        EXPECT_EQ(picture(d), c.want) << c.name;
        EXPECT_TRUE(d.alpha.empty()) << c.name;
      }
    }
  });
}

TEST_F(FaxDecoder, DamagedRowsAreRepairedUpToTheAllowance) {
  run([&] {
    // Rows: good, bad, good, bad (then a third bad one when asked).
    std::string twoBad = std::string(EOL) + W8 + EOL + W9 + EOL + W4 + B4 + EOL + W9 + EOL;
    FaxOptions o;
    // Key 37 is the number of damaged rows allowed, here two. W9 overruns the width of 8 and so
    // makes a row bad.
    o.values = {{1, 8}, {2, 4}, {33, 1}, {37, 2}};
    Decoded d = decodeFax(bits(twoBad), o);
    ASSERT_TRUE(d.ok()) << d.fatal;
    // A bad row copies the row above it.
    EXPECT_EQ(picture(d), "wwwwwwww/wwwwwwww/wwwwbbbb/wwwwbbbb");
    o.values[2] = 5;
    // The third bad row follows straight after the second, yet only two are adjacent. Failure is
    // expected because the allowance counts bad rows over the whole picture, not in succession.
    EXPECT_EQ(decodeFax(bits(twoBad + W9 + EOL), o).fatal, Image_Fax_Err_BadData);
    // Without end-of-line codes no row is repaired.
    o.values = {{1, 8}, {2, 2}, {37, 2}};
    // The allowance is still 2, but there is no end-of-line code at which decoding could pick up
    // again.
    EXPECT_EQ(decodeFax(bits(std::string(W9) + W8), o).fatal, Image_Fax_Err_BadData);
    // A damaged row with no end-of-line code after it fails once the data ends.
    o.values = {{1, 8}, {2, 2}, {33, 1}, {37, 2}};
    // The codes take 12 + 5 + 16 = 33 bits, so 7 zero bits pad the last byte, too few for the
    // eleven zeros of an end-of-line code.
    EXPECT_EQ(decodeFax(bits(std::string(EOL) + W9 + " 1111 1111 1111 1111"), o).fatal, Image_Fax_Err_BadData);
  });
}

TEST_F(FaxDecoder, SixEndOfLineCodesEndTheBlock) {
  run([&] {
    FaxOptions o;
    o.values = {{1, 8}, {2, 3}, {33, 1}};
    std::string rtc;
    for (int i = 0; i < 6; i++) rtc += EOL;
    Decoded d = decodeFax(bits(std::string(EOL) + W4 + B4 + rtc), o);
    EXPECT_EQ(d.fatal, 0);
    ASSERT_TRUE(d.ok());
    // Only one of the three rows is coded before the block ends, so just that row is compared and
    // the content of the others is left open.
    EXPECT_EQ(picture(d).substr(0, 8), "wwwwbbbb");
    // Group 4 stops at its height.
    o.values = {{1, 8}, {2, 1}, {32, -1}};
    // The height of 1 is reached before the two end-of-line codes, which must not cause an error.
    d = decodeFax(bits(std::string(" 001 ") + W4 + B4 + EOL + EOL), o);
    EXPECT_EQ(d.fatal, 0);
    EXPECT_EQ(picture(d), "wwwwbbbb");
  });
}

TEST_F(FaxDecoder, ImageMasksAndColours) {
  run([&] {
    std::vector<uint8_t> row = bits(std::string(W4) + B4);
    // Packs a Decode pair into the 8 raw bytes that faxOption hands out for an array key.
    auto floats = [](float a, float b) {
      std::vector<uint8_t> v(8);
      memcpy(v.data(), &a, 4);
      memcpy(v.data() + 4, &b, 4);
      return v;
    };
    struct Case {
      const char *name;
      std::map<int, int32_t> values;
      std::map<int, std::vector<uint8_t>> arrays;
      std::vector<uint8_t> alpha;
    } masks[] = {
        {"black paints", {{20, 1}}, {}, {0, 0, 0, 0, 255, 255, 255, 255}},
        {"BlackIs1 inverts", {{20, 1}, {36, 1}}, {}, {255, 255, 255, 255, 0, 0, 0, 0}},
        {"Decode [1 0] paints the 1 bits", {{20, 1}}, {{16, floats(1, 0)}}, {255, 255, 255, 255, 0, 0, 0, 0}},
    };
    for (const Case &c : masks) {
      FaxOptions o;
      o.values = c.values;
      o.values[1] = 8;
      o.values[2] = 1;
      // The mask's paint colour. It is checked at pixel 0, which has alpha 0 in the first case:
      // the colour is expected there too, and alpha alone tells where it paints.
      o.values[15] = 0x336699;
      o.arrays = c.arrays;
      Decoded d = decodeFax(row, o);
      ASSERT_TRUE(d.ok()) << c.name;
      EXPECT_EQ(d.alpha, c.alpha) << c.name;
      EXPECT_EQ(d.pixels[0], 0x33) << c.name;
      EXPECT_EQ(d.pixels[2], 0x99) << c.name;
    }
    // A colour image under BlackIs1: its black runs are samples 1, white
    // in the default colours as in the Decode array's black and white; a
    // Decode array [1 0] turns them back.
    FaxOptions o;
    o.values = {{1, 8}, {2, 1}, {36, 1}};
    EXPECT_EQ(picture(decodeFax(row, o)), "bbbbwwww");
    // Entry 0 colours sample 0 and entry 1 sample 1. Under BlackIs1 the black runs are sample 1,
    // so this pair shows them white and the inverse pair shows them black.
    uint32_t colours[2] = {0x000000, 0xFFFFFF};
    o.arrays[17].assign((uint8_t *)colours, (uint8_t *)colours + 8);
    EXPECT_EQ(picture(decodeFax(row, o)), "bbbbwwww");
    uint32_t inverse[2] = {0xFFFFFF, 0x000000};
    o.arrays[17].assign((uint8_t *)inverse, (uint8_t *)inverse + 8);
    EXPECT_EQ(picture(decodeFax(row, o)), "wwwwbbbb");
    // Over a black background (option 40) the white runs are written too.
    FaxOptions dark;
    dark.values = {{1, 8}, {2, 1}, {40, 0}};
    EXPECT_EQ(picture(decodeFax(row, dark)), "wwwwbbbb");
  });
}

TEST_F(FaxDecoder, EveryCutAndFlippedByteEndsCleanly) {
  run([&] {
    std::string rows = std::string(" 001 ") + W4 + B4 + " 011 1 010 1 0001 1 1 1";
    std::vector<uint8_t> data = bits(rows);
    FaxOptions o;
    o.values = {{1, 8}, {2, 5}, {32, -1}, {37, 3}};
    ASSERT_TRUE(decodeFax(data, o).ok());
    // Inverts one bit at a time, including the 7 padding bits after the 25 coded ones. Each result
    // must be either an error or a full picture of 8 x 5 pixels at 4 bytes each.
    for (size_t i = 0; i < data.size() * 8; i++) {
      std::vector<uint8_t> flipped = data;
      flipped[i / 8] ^= (uint8_t)(0x80 >> (i % 8));
      Decoded d = decodeFax(flipped, o);
      if (d.ok()) {
        EXPECT_EQ(d.pixels.size(), 8u * 5 * 4);
      }
    }
    // Sides outside 1..65535 are refused.
    o.values = {{1, 8}, {2, 65536}, {32, -1}};
    EXPECT_EQ(decodeFax(data, o).fatal, Image_Error_BadSize);
    o.values = {{1, 0}, {2, 1}};
    EXPECT_EQ(decodeFax(data, o).fatal, Image_Error_BadSize);
  });
}

#if defined(KELDA_HAVE_LIBTIFF)

// libtiff's errors while a strip is read.
int tiffErrors = 0;
// The libtiff handler has no user pointer, so the count is a global that the test resets before
// each strip.
void countTiffError(const char *, const char *, va_list) { tiffErrors++; }

// Swaps nibbles, then bit pairs, then single bits: 0x01 becomes 0x10, 0x40 and finally 0x80.
uint8_t reverseBits(uint8_t b) {
  b = (uint8_t)((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = (uint8_t)((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return (uint8_t)((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// At 16 bits per pixel, so that a whole 2548 × 3296 page fits the image
// size limit.
class FaxCorpus : public FaxDecoder {
protected:
  void SetUp() override {
    format = Pixel_Format_b5g6r5;
    FaxDecoder::SetUp();
  }
};

TEST_F(FaxCorpus, StripsDecodeToLibtiffsBits) {
  std::vector<std::string> files = corpusFiles("fax", {".tif", ".tiff"});
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  TIFFSetErrorHandler(countTiffError);
  TIFFSetWarningHandler(nullptr);
  run([&] {
    int strips = 0;
    for (const std::string &path : files) {
      std::string name = path.substr(path.rfind('/') + 1);
      TIFF *tif = TIFFOpen(path.c_str(), "r");
      if (tif == nullptr) continue;
      do {
        uint16_t compression = 0, fillOrder = FILLORDER_MSB2LSB;
        uint32_t width = 0, height = 0, rowsPerStrip = 0, t4 = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        // In a do loop, continue jumps to the condition, so a directory that is skipped still
        // moves on to the next one.
        if (compression != COMPRESSION_CCITTRLE && compression != COMPRESSION_CCITTFAX3 &&
            compression != COMPRESSION_CCITTFAX4)
          continue;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
        if (compression == COMPRESSION_CCITTFAX3) TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &t4);
        if (height > 65535 || width > 65535) {
          // The side limit: the decoder refuses the size.
          FaxOptions o;
          o.values = {{1, (int32_t)width}, {2, (int32_t)height}, {32, -1}};
          // Two zero bytes are enough data, because the size alone must cause the refusal.
          EXPECT_EQ(decodeFax({0, 0}, o).fatal, Image_Error_BadSize) << name;
          continue;
        }
        tstrip_t count = TIFFNumberOfStrips(tif);
        tmsize_t stripSize = TIFFStripSize(tif);
        for (tstrip_t s = 0; s < count; s++) {
          // The last strip may be shorter: 100 rows at 64 per strip give 64 and then 36.
          uint32_t rows = std::min(rowsPerStrip, height - s * rowsPerStrip);
          std::vector<uint8_t> ref((size_t)stripSize);
          tiffErrors = 0;
          tmsize_t got = TIFFReadEncodedStrip(tif, s, ref.data(), stripSize);
          if (got < 0) continue; // libtiff cannot decode it either
          // The array belongs to libtiff and must not be freed here.
          uint64_t *sizes = nullptr;
          TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &sizes);
          std::vector<uint8_t> raw((size_t)sizes[s]);
          if (TIFFReadRawStrip(tif, s, raw.data(), (tmsize_t)raw.size()) < 0) continue;
          // Raw strips keep the file's bit order, while the decoder reads the highest bit first.
          if (fillOrder == FILLORDER_LSB2MSB)
            for (uint8_t &b : raw) b = reverseBits(b);
          FaxOptions o;
          o.values = {{1, (int32_t)width}, {2, (int32_t)rows}};
          // Maps the TIFF scheme to options: 34 for CCITTRLE, whose rows start on byte boundaries,
          // K of 1 or 0 for Group 3 by its two-dimensional flag, and K of -1 for Group 4.
          if (compression == COMPRESSION_CCITTRLE) o.values[34] = 1;
          if (compression == COMPRESSION_CCITTFAX3) o.values[32] = (t4 & GROUP3OPT_2DENCODING) ? 1 : 0;
          if (compression == COMPRESSION_CCITTFAX4) o.values[32] = -1;
          Decoded d = decodeFax(raw, o);
          if (tiffErrors != 0) {
            // Damaged data libtiff only partly decodes: an error or a picture.
            EXPECT_TRUE(d.fatal != 0 || d.ok()) << name;
            continue;
          }
          if (!d.ok() || d.width != (int32_t)width) {
            ADD_FAILURE() << name << " strip " << s << " fatal " << d.fatal;
            continue;
          }
          size_t rowBytes = (width + 7) / 8, differing = 0;
          // Stops at the rows libtiff actually returned. Its rows are padded to whole bytes, so a
          // width of 2548 takes 319 bytes.
          for (uint32_t y = 0; y < rows && (size_t)(y + 1) * rowBytes <= (size_t)got; y++)
            for (uint32_t x = 0; x < width; x++) {
              bool bit = ref[y * rowBytes + x / 8] & (0x80 >> (x % 8));
              bool black = bit; // libtiff sets the bits of black runs whatever the photometric
              // One byte of the 16-bit pixel is enough, as black is 0x0000 and white 0xFFFF.
              bool ours = d.pixels[((size_t)y * width + x) * 2] == 0;
              differing += black != ours;
            }
          EXPECT_EQ(differing, 0u) << name << " strip " << s;
          strips++;
        }
      } while (TIFFReadDirectory(tif));
      TIFFClose(tif);
    }
    // Keeps the test from passing when nearly all strips were skipped.
    EXPECT_GE(strips, 10);
  });
}

#endif

} // namespace
