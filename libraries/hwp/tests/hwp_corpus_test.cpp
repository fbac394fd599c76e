// The corpus HWP files: every record stream agrees with olefile and zlib,
// the readable files translate with their preview text at the start, the
// later versions are refused, and none leaves anything behind.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/hwp/tests/hwp_fixture.h"
#include "libraries/platform/memory/heap.h"

namespace fs = std::filesystem;
using namespace hwptest;

namespace {

// Returns an empty list when the corpus folder is absent, which both tests turn into a skip and
// not a failure. The result is sorted because directory iteration has no fixed order, so output
// and failures come in the same sequence on each run.
std::vector<fs::path> corpusFiles() {
  std::vector<fs::path> files;
  fs::path dir = fs::path(KELDA_CORPUS_DIR) / "hwp";
  if (!fs::exists(dir)) return files;
  for (auto &e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".hwp") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// What the Python script reported for one file. ran stays false when the script could not be
// started or exited with an error, which sets a failed run apart from a file without records.
struct Reference {
  bool ran = false;
  std::u16string preview;
  std::map<std::string, std::vector<std::string>> records; // stream -> "tag level size"
};

Reference reference(const fs::path &p) {
  Reference ref;
  std::string cmd = "/usr/bin/python3 " + std::string(KELDA_SOURCE_DIR) +
                    "/libraries/hwp/tests/data/hwp_records.py '" + p.string() + "' 2>/dev/null";
  FILE *f = popen(cmd.c_str(), "r");
  if (f == nullptr) return ref;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // The pipe has been read to its end before pclose waits for the script, and only exit status 0
  // counts as a run.
  ref.ran = pclose(f) == 0;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("P ", 0) == 0) {
      // Four hex digits make one UTF-16 unit, low byte first: "4100" gives lo 0x41 and hi 0x00, so
      // the unit 0x0041, "A". An incomplete group at the end is dropped.
      for (size_t i = 2; i + 3 < line.size(); i += 4) {
        unsigned lo = std::stoul(line.substr(i, 2), nullptr, 16), hi = std::stoul(line.substr(i + 2, 2), nullptr, 16);
        ref.preview += (char16_t)(lo | hi << 8);
      }
    } else if (line.rfind("R ", 0) == 0) {
      std::istringstream w(line.substr(2));
      std::string stream, tag, level, size;
      w >> stream >> tag >> level >> size;
      // Same text form and order as ourRecords() builds, so the two vectors can be compared
      // directly.
      ref.records[stream].push_back(tag + " " + level + " " + size);
    }
  }
  return ref;
}

// Letters and digits only: the preview marks table cells with angle
// brackets and breaks lines its own way.
std::u16string words(const std::u16string &s) {
  // Punctuation other than the angle brackets stays. Spaces, control characters, the black circle
  // and units 0xF000 to 0xF8FF go too, so both sides of a comparison must pass through here.
  std::u16string r;
  for (char16_t c : s)
    if (c > 0x20 && c != u'<' && c != u'>' && c != 0xA0 && c != 0x25CF && !(c >= 0xF000 && c <= 0xF8FF)) r += c;
  return r;
}

// A corpus file not named here must be refused with the version error, unless its name holds
// "bad_signature". The translated count at the end of the last test has to change with this list.
const char *const Readable[] = {"basicsReport.hwp", "blank.hwp", "blank_hwplib.hwp", "etc.hwp", "noori.hwp", "ole.hwp"};

bool readable(const std::string &name) {
  return std::find_if(std::begin(Readable), std::end(Readable), [&](const char *r) { return name == r; }) !=
         std::end(Readable);
}

class HwpCorpus : public HwpTest {
protected:
  // Our records of one stream, as "tag level size".
  std::vector<std::string> ourRecords(Ole_docFile *ole, uint32_t parent, const std::string &name, int compressed,
                                      int *error) {
    std::vector<std::string> out;
    std::u16string w = wide(name);
    Hangul_Blockread *r = nullptr;
    int got = 0;
    *error = Hangul_Blockread_getFirstBlock(&got, &r, (const uint16_t *)w.c_str(), ole, parent, compressed);
    while (*error == 0 && got) {
      // The low ten bits are the tag and the next ten the level: 0x01800442 gives tag 66, level 1.
      // The size comes from dataSize, since the header's own size field cannot hold 4095 or more.
      uint32_t word = Hangul_get32(r->buffer);
      out.push_back(std::to_string(word & 0x3FF) + " " + std::to_string((word >> 10) & 0x3FF) + " " +
                    std::to_string(r->dataSize));
      *error = Hangul_Blockread_getNextBlock(&got, r);
    }
    // Reached after an error as well as at the end of the stream; the caller then gets the records
    // read so far and the code in *error.
    Hangul_Blockread_closeHandle(&r);
    return out;
  }
};

TEST_F(HwpCorpus, RecordStreamsAgreeWithOlefile) {
  std::vector<fs::path> files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  int compared = 0;
  for (const fs::path &p : files) {
    std::string name = p.filename().string();
    if (name.rfind("dev_", 0) == 0) continue; // damaged on purpose
    Reference ref = reference(p);
    // Without this stop a failed script would leave no records, and the loop below would pass with
    // nothing compared.
    ASSERT_TRUE(ref.ran) << name;
    Bytes bytes = readFile(p);
    run([&] {
      File *f = memFile(bytes);
      Ole_docFile *ole = nullptr;
      ASSERT_EQ(Ole_docFile_openByFileHandle(f, &ole), 0) << name;
      Ole_stream *h = nullptr;
      unsigned char word[4] = {};
      uint32_t count = 0;
      ASSERT_EQ(Ole_stream_openByName(ole, &h, 0, (const uint16_t *)u"FileHeader"), 0);
      // The flags word stands at offset 36, after the version at 32, as in fileHeader(); bit 0 of
      // its first byte says whether the streams are deflated.
      ASSERT_EQ(Ole_stream_readBlockFrom(h, 36, 4, &count, word), 0);
      int compressed = word[0] & 1;
      uint32_t body = 0;
      ASSERT_EQ(Ole_entry_find(ole, 0, &body, (const uint16_t *)u"BodyText"), 0);
      for (const auto &[stream, expected] : ref.records) {
        int err = 0;
        std::vector<std::string> ours =
            ourRecords(ole, stream == "DocInfo" ? 0 : body, stream, compressed, &err);
        EXPECT_EQ(err, 0) << name << " " << stream;
        EXPECT_EQ(ours, expected) << name << " " << stream;
        compared++;
      }
      Ole_docFile_close(&ole);
      File_close(f);
    });
  }
  // Counts streams, not files, and keeps the test from passing when the script lists next to
  // nothing.
  EXPECT_GT(compared, 20);
}

TEST_F(HwpCorpus, ReadableFilesTranslateAndLaterVersionsAreRefused) {
  std::vector<fs::path> files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  int translated = 0, refused = 0;
  for (const fs::path &p : files) {
    std::string name = p.filename().string();
    Bytes bytes = readFile(p);
    uint32_t type = 0;
    int s = score(bytes, &type);
    if (name.find("bad_signature") != std::string::npos) {
      EXPECT_EQ(s, 0) << name;
      continue;
    }
    EXPECT_EQ(s, 100) << name;
    EXPECT_EQ(type, 39u) << name;
    std::u16string text;
    size_t base = 0;
    run([&] {
      base = Heap_getPeakAlloc();
      Heap_resetPeakAlloc();
      // Only this second reading, taken after the reset, serves as the baseline; the peak read
      // after the translation is measured against it.
      base = Heap_getPeakAlloc();
    });
    // The text is copied out in the callback because translate() destroys the document before it
    // returns.
    int err = translate(bytes, [&](Edr *doc) { text = hwpText(doc); });
    size_t peak = 0;
    run([&] { peak = Heap_getPeakAlloc() - base; });
    EXPECT_LT(peak, (size_t)64 << 20) << name; // the host's memory cap
    if (name == "noori.hwp") printf("noori.hwp: engine heap peak %.1f MiB\n", peak / 1048576.0);
    if (!readable(name)) {
      EXPECT_EQ(err, Hangul_Err_Version) << name;
      refused++;
      continue;
    }
    EXPECT_EQ(err, 0) << name;
    translated++;
    Reference ref = reference(p);
    std::u16string want = words(ref.preview), got = words(text);
    // At most 24 units are compared. An empty preview, as a blank document may have, compares two
    // empty strings; a translation shorter than n fails.
    size_t n = std::min<size_t>(want.size(), 24);
    EXPECT_EQ(got.substr(0, n), want.substr(0, n)) << name;
  }
  printf("hwp corpus: %d translated, %d refused by version\n", translated, refused);
  EXPECT_EQ(translated, 6);
}

} // namespace
