// BMP export through the local file service: byte-exact small files, a wide
// bitmap read back, and failures that leave the earlier file in place.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/tests/url_test_util.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/bmp_export.h"

namespace {

std::vector<uint8_t> slurp(const std::string &path) {
  std::vector<uint8_t> bytes;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(f);
  return bytes;
}

std::vector<std::string> listing(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  while (d != nullptr) {
    struct dirent *e = readdir(d);
    if (e == nullptr) break;
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  if (d) closedir(d);
  return names;
}

class BmpExport : public ::testing::Test {
protected:
  Kelda_Context *ctx = KeldaTest_context();
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/kelda-bmp-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    unsetenv("KELDA_DIRECTORY_RO");
    unsetenv("KELDA_FSROOT");
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
  }
  void TearDown() override {
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    for (const std::string &n : listing(dir)) unlink((dir + "/" + n).c_str());
    rmdir(dir.c_str());
  }
  int write(const Wasp_Bitmap *b, const char *name) {
    Url *url = UrlOf((std::string("file://localhost/") + name).c_str());
    int err = Wasp_Bitmap_writeBmp(b, url, ctx);
    Url_destroy(url);
    return err;
  }
};

// The 54-byte header of a width × height file.
std::vector<uint8_t> header(uint32_t w, uint32_t h) {
  uint32_t row = (3 * w + 3) & ~3u, size = 54 + row * h;
  std::vector<uint8_t> v(54, 0);
  auto put = [&](int at, uint32_t x, int n) {
    for (int i = 0; i < n; i++) v[at + i] = (uint8_t)(x >> (8 * i));
  };
  v[0] = 'B', v[1] = 'M';
  put(2, size, 4), put(10, 54, 4), put(14, 40, 4), put(18, w, 4), put(22, h, 4);
  put(26, 1, 2), put(28, 24, 2);
  return v;
}

Wasp_Bitmap *bitmapOf(int w, int h, int format, const std::vector<uint8_t> &bytes) {
  Wasp_Bitmap *b = nullptr;
  EXPECT_EQ(Wasp_Bitmap_create(&b, w, h, format, 1), 0);
  size_t rowBytes = (size_t)w * Pixel_getSize(format);
  for (int r = 0; r < h; r++) memcpy(Wasp_Bitmap_pixelAt(b, 0, r), &bytes[r * rowBytes], rowBytes);
  return b;
}

TEST_F(BmpExport, ByteExactFiles) {
  struct Case {
    int w, h, format;
    std::vector<uint8_t> pixels; // memory rows, top first
    std::vector<uint8_t> rows;   // file rows, bottom first
  } cases[] = {
      {1, 1, 1, {0x80}, {0x80, 0x80, 0x80, 0}},
      {2, 2, 5, {0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07, 0x00, 0x00},
       {0x00, 0xFF, 0x00, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0, 0}},
      {1, 1, 2, {0x3A, 0x0F}, {0xAA, 0x33, 0xFF, 0}},
      {1, 1, 8, {10, 20, 30, 40}, {30, 20, 10, 0}},
      {3, 1, 1, {1, 2, 3}, {1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 0, 0}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << c.format);
    Wasp_Bitmap *b = bitmapOf(c.w, c.h, c.format, c.pixels);
    ASSERT_EQ(write(b, "out.bmp"), 0);
    std::vector<uint8_t> want = header(c.w, c.h);
    want.insert(want.end(), c.rows.begin(), c.rows.end());
    EXPECT_EQ(slurp(dir + "/out.bmp"), want);
    EXPECT_EQ(listing(dir), std::vector<std::string>{"out.bmp"});
    Wasp_Bitmap_destroy(b);
  }
}

// A bitmap too wide for one loan per row exports and reads back; a flipped
// (negative-stride) view writes the same picture.
TEST_F(BmpExport, WideBitmapReadsBack) {
  const int w = 2000, h = 3;
  std::vector<uint8_t> px((size_t)w * h * 4);
  for (size_t i = 0; i < px.size(); i++) px[i] = (uint8_t)(i * 7 + i / 4093);
  Wasp_Bitmap *b = bitmapOf(w, h, 8, px);
  ASSERT_EQ(write(b, "wide.bmp"), 0);
  std::vector<uint8_t> file = slurp(dir + "/wide.bmp");
  ASSERT_EQ(file.size(), 54u + 6000u * h);
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 54, header(w, h).begin()));
  for (int r = 0; r < h; r++)
    for (int x = 0; x < w; x++) {
      const uint8_t *s = &px[((size_t)(h - 1 - r) * w + x) * 4];
      const uint8_t *d = &file[54 + (size_t)r * 6000 + 3 * x];
      ASSERT_TRUE(d[0] == s[2] && d[1] == s[1] && d[2] == s[0]) << r << "," << x;
    }
  Wasp_Bitmap *flipped = nullptr;
  ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&flipped, w, h, 8, 1,
                                              Wasp_Bitmap_pixelAt(b, 0, h - 1), -b->stride),
            0);
  ASSERT_EQ(write(flipped, "flipped.bmp"), 0);
  std::vector<uint8_t> back = slurp(dir + "/flipped.bmp");
  for (int r = 0; r < h; r++)
    EXPECT_TRUE(std::equal(back.begin() + 54 + r * 6000, back.begin() + 54 + (r + 1) * 6000,
                           file.begin() + 54 + (h - 1 - r) * 6000));
  Wasp_Bitmap_destroy(flipped);
  Wasp_Bitmap_destroy(b);
}

// A new file gets the permissions any new file gets (0666 less the umask);
// one written over an existing file keeps that file's.
TEST_F(BmpExport, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
  const struct {
    mode_t umask;
    int existing; // -1: no file there yet
    mode_t expect;
  } cases[] = {{022, -1, 0644}, {027, -1, 0640}, {077, -1, 0600}, {002, -1, 0664},
               {022, 0600, 0600}, {022, 0640, 0640}, {077, 0664, 0664}};
  Wasp_Bitmap *b = bitmapOf(1, 1, 1, {0x80});
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.umask << " existing " << c.existing);
    std::string host = dir + "/mode.bmp";
    unlink(host.c_str());
    if (c.existing >= 0) {
      FILE *f = fopen(host.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      fclose(f);
      ASSERT_EQ(chmod(host.c_str(), (mode_t)c.existing), 0);
    }
    mode_t old = umask(c.umask);
    int err = write(b, "mode.bmp");
    umask(old);
    ASSERT_EQ(err, 0);
    struct stat st;
    ASSERT_EQ(stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.expect);
    EXPECT_EQ(slurp(host).size(), 58u);
  }
  Wasp_Bitmap_destroy(b);
}

// Unsupported formats and failures part-way leave the earlier file as it was
// and no temporary behind.
TEST_F(BmpExport, FailuresKeepTheEarlierFile) {
  Wasp_Bitmap *good = bitmapOf(1, 1, 1, {0x80});
  ASSERT_EQ(write(good, "keep.bmp"), 0);
  std::vector<uint8_t> before = slurp(dir + "/keep.bmp");
  for (int format : {0, 4, 6, 7, 9}) {
    Wasp_Bitmap *b = nullptr;
    ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&b, 1, 1, format == 0 ? 1 : format, 1,
                                                good->pixels, 4),
              0);
    b->format = format;
    EXPECT_EQ(write(b, "keep.bmp"), 264) << format;
    Wasp_Bitmap_destroy(b);
  }
  EXPECT_EQ(write(nullptr, "keep.bmp"), 16);
  // Each allocation failing in turn, alone or with every later one: an
  // error, the old file intact; with one failure the temporary is deleted
  // (under lasting exhaustion the delete itself may find no memory).
  Wasp_Bitmap *big = bitmapOf(40, 30, 5, std::vector<uint8_t>(40 * 30 * 2, 0x5A));
  Url *keep = UrlOf("file://localhost/keep.bmp");
  for (int only = 0; only < 2; only++)
    for (unsigned long n = 1; n < 400; n++) {
      Pal_Mem_Test_failAllocation(n, only);
      int err = Wasp_Bitmap_writeBmp(big, keep, ctx);
      unsigned long injected = Pal_Mem_Test_failuresInjected();
      Pal_Mem_Test_disarm();
      if (injected == 0) {
        EXPECT_EQ(err, 0);
        before = slurp(dir + "/keep.bmp");
        break;
      }
      if (err == 0) { // a failure the file layer recovered from
        before = slurp(dir + "/keep.bmp");
        continue;
      }
      ASSERT_EQ(slurp(dir + "/keep.bmp"), before) << "allocation " << n;
      if (only) {
        ASSERT_EQ(listing(dir), std::vector<std::string>{"keep.bmp"}) << "allocation " << n;
      }
      unlink((dir + "/keep.bmp~bmp").c_str());
    }
  Url_destroy(keep);
  EXPECT_EQ(slurp(dir + "/keep.bmp").size(), 54u + 120u * 30u);
  // A target in a missing folder: the open fails and nothing is created.
  EXPECT_NE(write(good, "no/such/dir.bmp"), 0);
  EXPECT_EQ(listing(dir), std::vector<std::string>{"keep.bmp"});
  Wasp_Bitmap_destroy(big);
  Wasp_Bitmap_destroy(good);
}

} // namespace
