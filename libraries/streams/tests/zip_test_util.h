// Helpers of the ZIP tests: files reached through the local file service,
// 16-bit text from UTF-8 and back, and whole-entry reads.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/zip.h"
#include "libraries/strings/text/ustring.h"

// Gives ZIP tests a scratch directory and short routes from host paths and plain strings to the
// library's Url, File and Zip_File calls. Names go in as UTF-8, are widened to 16-bit units for
// the library and narrowed again for comparison. The fixture registers the file service before a
// test body runs, then drops it and deletes the directory afterwards. Archive bytes reach the
// reader through a real file in that directory.
typedef std::vector<unsigned char> ZipBytes;

inline std::u16string ZipTest_u16(const std::string &utf8) {
  // The length must count the closing zero, because the copy writes it and the return drops the
  // last unit. An empty string gives one unit and comes back empty.
  std::vector<uint16_t> w(Ustring_getLengthOfUtf8AsUnicode(utf8.c_str()));
  Ustring_copyUtf8ToUnicode(w.data(), utf8.c_str());
  return std::u16string(w.begin(), w.end() - 1);
}

// The pointer borrows the string's storage, so it holds only while the string lives unchanged.
inline const uint16_t *ZipTest_w(const std::u16string &s) {
  return reinterpret_cast<const uint16_t *>(s.c_str());
}
inline const uint16_t *ZipTest_w(const char16_t *s) { return reinterpret_cast<const uint16_t *>(s); }

inline std::string ZipTest_utf8(const uint16_t *w) {
  size_t utf8Size, utf16Size;
  Ustring_calculateUtf8AndUnicodeSizes(w, &utf8Size, &utf16Size);
  std::string s(utf8Size, '\0');
  Ustring_copyUnicodeToUtf8(&s[0], w);
  // The size counted the closing zero, which std::string must not keep as a character.
  s.resize(utf8Size - 1);
  return s;
}

// Opens a host path through a private "file://root" Url.
inline int ZipTest_openFile(const std::string &path, uint32_t mode, File **file) {
  std::u16string text = ZipTest_u16("file://root" + path);
  Url *url = Url_createPrivate(ZipTest_w(text));
  if (url == nullptr) return Error_OutOfMemory;
  int error = File_open(url, mode, file, nullptr, KeldaTest_context());
  Url_destroy(url);
  return error;
}

// Reads a whole entry in chunks of `chunk` bytes; the read error in *error.
inline ZipBytes ZipTest_readEntry(Zip_File *zip, const std::u16string &name, size_t chunk,
                                  int *error) {
  ZipBytes out;
  Zip_Zipped_File *zf = nullptr;
  *error = Zip_Zipped_File_open(zip, ZipTest_w(name), &zf);
  if (*error != 0) return out;
  std::vector<unsigned char> buffer(chunk);
  for (;;) {
    size_t got = 0;
    *error = Zip_Zipped_File_read(zf, buffer.data(), chunk, &got);
    // Bytes are appended before the error is looked at, so a failing read still returns what was
    // delivered up to then.
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    if (*error != 0 || got == 0) break;
  }
  Zip_Zipped_File_close(zf);
  return out;
}

// Registers the local file service for the test's lifetime.
class ZipFiles : public ::testing::Test {
protected:
  Kelda_Context *ctx = KeldaTest_context();
  std::string dir;

  void SetUp() override {
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    // mkdtemp overwrites the X letters in place, so this must be a writable array.
    char tmpl[] = "/tmp/kelda-zip-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }

  void TearDown() override {
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }

  void writeHostFile(const std::string &path, const ZipBytes &data) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
    fclose(f);
  }

  ZipBytes readHostFile(const std::string &path) {
    ZipBytes data;
    FILE *f = fopen(path.c_str(), "rb");
    // An unreadable file gives the same empty result as an empty one.
    if (f == nullptr) return data;
    unsigned char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    fclose(f);
    return data;
  }

  // Opens bytes as an archive: they are written to a file first.
  int openBytes(const ZipBytes &data, File **file, Zip_File **zip) {
    *zip = nullptr;
    // The name is fixed, so a second call in one test overwrites the first archive.
    std::string path = dir + "/in.zip";
    writeHostFile(path, data);
    int error = ZipTest_openFile(path, File_Mode_Read, file);
    if (error != 0) return error;
    error = Zip_File_open(ctx, *file, zip);
    // On failure nothing stays open for the caller. On success the caller owns both and closes the
    // archive before the file.
    if (error != 0) {
      File_close(*file);
      *file = nullptr;
    }
    return error;
  }
};
