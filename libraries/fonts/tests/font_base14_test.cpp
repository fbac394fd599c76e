// The standard-14 metrics file: widths and kerning against the metrics it
// was made from (fonts-urw-base35's AFM files), the built-in values, and
// damaged copies of the file.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/fonts/font_error.h"
#include "libraries/fonts/font_metrics.h"
#include "libraries/fonts/font_object.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

const char kAfmDir[] = "/usr/share/fonts/type1/urw-base35/";

struct Afm {
  std::map<std::string, int> codeOf;             // glyph name to code
  std::map<int, int> widthOf;                    // code to width
  std::map<std::pair<int, int>, int> kernOf;     // codes to kerning
};

// Reads an AFM's encoded glyphs and the kerning of encoded pairs.
bool readAfm(const char *name, Afm *afm) {
  std::ifstream in(std::string(kAfmDir) + name + ".afm");
  if (!in) return false;
  std::string line;
  std::map<std::string, std::pair<std::string, int>> pending;
  while (std::getline(in, line)) {
    if (line.rfind("C ", 0) == 0) {
      int code = 0, width = 0;
      char glyph[64] = {0};
      if (sscanf(line.c_str(), "C %d ; WX %d ; N %63s", &code, &width, glyph) == 3 && code >= 0) {
        afm->codeOf[glyph] = code;
        afm->widthOf[code] = width;
      }
    } else if (line.rfind("KPX ", 0) == 0) {
      char a[64], b[64];
      int v;
      if (sscanf(line.c_str(), "KPX %63s %63s %d", a, b, &v) == 3 && afm->codeOf.count(a) && afm->codeOf.count(b))
        afm->kernOf[{afm->codeOf[a], afm->codeOf[b]}] = v;
    }
  }
  return true;
}

class Base14 : public ::testing::Test {
protected:
  Font_Metrics *metrics = nullptr;
  void SetUp() override {
    ASSERT_EQ(Font_Metrics_createFromImage(Font_builtInBase14, Font_builtInBase14Size, &metrics), 0);
  }
  void TearDown() override { Font_Metrics_destroy(metrics); }

  Font_CoreMetrics *record(const char *name) {
    Font_CoreMetrics *rec = nullptr;
    EXPECT_EQ(Font_Metrics_getCoreMetrics(nullptr, metrics, name, &rec), 0) << name;
    return rec;
  }
};

// The advances of codes through a record, as a synthesised font asks.
std::vector<int> widths(Font_CoreMetrics *rec, const std::vector<uint16_t> &codes) {
  Font_Object font = {};
  font.data[Font_Data_Other] = rec;
  std::vector<uint8_t> index(codes.size(), 0);
  std::vector<int16_t> x(codes.size());
  std::vector<uint16_t> adv(codes.size());
  EXPECT_EQ(rec->getWidths(&font, codes.data(), (int)codes.size(), 0, index.data(), x.data(), adv.data()), 0);
  return std::vector<int>(adv.begin(), adv.end());
}

int kern(Font_CoreMetrics *rec, uint16_t a, uint16_t b) {
  Font_Object font = {};
  font.data[Font_Data_Other] = rec;
  uint16_t codes[2] = {a, b};
  uint8_t index[2] = {0, 0};
  int16_t adjust[2] = {0, 0};
  EXPECT_EQ(rec->applyKerns(&font, codes, 2, 0, index, adjust), 0);
  return adjust[0];
}

int units(int v) { return v * 16384 / 1000; }

TEST_F(Base14, TheBuiltInValues) {
  Font_CoreMetrics *h = record("Helvetica");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(widths(h, {'A', 'a', 'W', ' ', 31}), (std::vector<int>{10928, 9109, 15466, 4554, 9830}));
  Font_CoreMetrics *t = record("Times-Roman");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(widths(t, {'A', ' '}), (std::vector<int>{11829, 4096}));
  EXPECT_EQ(t->ascent, 11190);
  Font_CoreMetrics *c = record("Courier-BoldOblique");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(widths(c, {'i', 'W', 0x4E2D, 31}), (std::vector<int>{9830, 9830, 9830, 9830}));
  EXPECT_EQ(kern(c, 'A', 'V'), 0);
  // Names are exact; the Dingbats record answers to both spellings.
  Font_CoreMetrics *rec = (Font_CoreMetrics *)1;
  EXPECT_EQ(Font_Metrics_getCoreMetrics(nullptr, metrics, "helvetica", &rec), 0);
  EXPECT_EQ(rec, nullptr);
  EXPECT_EQ(record("ZapfDingbats"), record("ZapfDingBats"));
  EXPECT_NE(record("ZapfDingbats"), nullptr);
}

TEST_F(Base14, WidthsAndKerningEqualTheMetricsTheyCameFrom) {
  struct Face {
    const char *name, *afm;
    bool kerns;
  } faces[] = {{"Helvetica", "NimbusSans-Regular", true},       {"Helvetica-Oblique", "NimbusSans-Regular", true},
               {"Helvetica-Bold", "NimbusSans-Bold", true},     {"Times-Roman", "NimbusRoman-Regular", true},
               {"Times-Italic", "NimbusRoman-Italic", true},     {"Times-Bold", "NimbusRoman-Bold", true},
               {"Times-BoldItalic", "NimbusRoman-BoldItalic", true}, {"ZapfDingBats", "D050000L", false}};
  for (const Face &f : faces) {
    Afm afm;
    if (!readAfm(f.afm, &afm)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    Font_CoreMetrics *rec = record(f.name);
    ASSERT_NE(rec, nullptr);
    // Letters and digits: their codes are the characters in both encodings.
    std::vector<uint16_t> codes;
    std::vector<int> want;
    for (int c = 0x20; c < 0x7F; c++)
      if (isalnum(c) || c == ' ' || c == ',' || c == '.') {
        codes.push_back((uint16_t)c);
        want.push_back(units(afm.widthOf.at(c)));
      }
    EXPECT_EQ(widths(rec, codes), want) << f.name;
    int pairs = 0;
    for (const auto &k : afm.kernOf) {
      int a = k.first.first, b = k.first.second;
      if (!f.kerns || !isalpha(a) || !isalpha(b) || a > 0x7E || b > 0x7E) continue;
      EXPECT_EQ(kern(rec, (uint16_t)a, (uint16_t)b), k.second * 16384 / 1000) << f.name << " " << (char)a << (char)b;
      pairs++;
    }
    if (f.kerns) {
      EXPECT_GT(pairs, 100) << f.name;
    }
    // Letters that never kern in this face.
    if (f.kerns && !afm.kernOf.count({'x', 'x'})) {
      EXPECT_EQ(kern(rec, 'x', 'x'), 0);
    }
  }
  // Zapf Dingbats' characters measure as its codes.
  Afm zd;
  ASSERT_TRUE(readAfm("D050000L", &zd));
  Font_CoreMetrics *z = record("ZapfDingBats");
  EXPECT_EQ(widths(z, {0x2701, 0x2192, 0x27BE}),
            (std::vector<int>{units(zd.widthOf.at(33)), units(zd.widthOf.at(213)), units(zd.widthOf.at(254))}));
  // Symbol by the characters its codes stand for.
  Afm sym;
  ASSERT_TRUE(readAfm("StandardSymbolsPS", &sym));
  EXPECT_EQ(widths(record("Symbol"), {0x03B1, 0x2200, ' '}),
            (std::vector<int>{units(sym.widthOf.at(0x61)), units(sym.widthOf.at(0x22)), units(sym.widthOf.at(0x20))}));
}

TEST_F(Base14, RecordsUnloadAndReload) {
  Font_CoreMetrics *h = record("Helvetica-Bold");
  ASSERT_TRUE(h->loaded);
  Font_Metrics_delCoreMetrics(metrics, h);
  EXPECT_FALSE(h->loaded);
  EXPECT_EQ(h->widthIndexes, nullptr);
  h = record("Helvetica-Bold");
  EXPECT_EQ(widths(h, {'A'}), (std::vector<int>{units(722)}));
  Font_CoreMetrics *c = record("Courier");
  Font_Metrics_delCoreMetrics(metrics, c); // the fixed fonts stay
  EXPECT_TRUE(c->loaded);
}

// Every record of a damaged image: an error or good values, never a read
// outside the image (the sanitizers watch).
int loadAll(const std::vector<uint8_t> &image, int *failures) {
  Font_Metrics *m = nullptr;
  int error = Font_Metrics_createFromImage(image.data(), image.size(), &m);
  if (error) return error;
  static const char *const names[] = {"Helvetica", "Helvetica-Bold", "Times-Roman", "Times-Italic", "Times-Bold",
                                      "Times-BoldItalic", "Symbol", "ZapfDingBats"};
  for (const char *name : names) {
    Font_CoreMetrics *rec = nullptr;
    int e = Font_Metrics_getCoreMetrics(nullptr, m, name, &rec);
    if (e) {
      ++*failures;
      continue;
    }
    if (rec == nullptr || rec->getWidths == nullptr) continue;
    std::vector<uint16_t> codes;
    for (int c = 0; c < 0x300; c++) codes.push_back((uint16_t)c);
    codes.push_back(0x2019);
    codes.push_back(0xFB01);
    widths(rec, codes);
    for (int c = 'A'; c <= 'z'; c++) kern(rec, (uint16_t)c, 'V');
    kern(rec, 0x2019, 's');
  }
  Font_Metrics_destroy(m);
  return 0;
}

TEST(Base14Damage, DamagedFilesGiveErrorsNotBadReads) {
  std::vector<uint8_t> good(Font_builtInBase14, Font_builtInBase14 + Font_builtInBase14Size);
  int failures = 0;
  ASSERT_EQ(loadAll(good, &failures), 0);
  EXPECT_EQ(failures, 0);
  // Cut short anywhere: the stated size no longer matches.
  for (size_t cut : {(size_t)0, (size_t)1, (size_t)4, (size_t)129, (size_t)130, good.size() / 2, good.size() - 1}) {
    failures = 0;
    ASSERT_EQ(loadAll(std::vector<uint8_t>(good.begin(), good.begin() + cut), &failures), 0);
    EXPECT_EQ(failures, 8) << cut;
  }
  // Each section record in turn: offsets past the end, lengths past the end,
  // counts of 0xFFFF and 0.
  for (int r = 0; r < 21; r++)
    for (int field = 0; field < 3; field++)
      for (uint16_t value : {(uint16_t)0, (uint16_t)0xFFFF, (uint16_t)(good.size() - 1)}) {
        std::vector<uint8_t> bad = good;
        bad[4 + 6 * r + 2 * field] = (uint8_t)value;
        bad[4 + 6 * r + 2 * field + 1] = (uint8_t)(value >> 8);
        failures = 0;
        ASSERT_EQ(loadAll(bad, &failures), 0);
      }
  // Every byte of the section data flipped in turn (a stride keeps it
  // quick): zlib and the consistency checks catch what matters.
  for (size_t i = 130; i < good.size(); i += 7) {
    std::vector<uint8_t> bad = good;
    bad[i] ^= 0xA5;
    failures = 0;
    ASSERT_EQ(loadAll(bad, &failures), 0);
  }
  // Counts the file cannot hold: no width values, or a kerning list too
  // short for its four high codes.
  for (int r : {0, 3}) {
    std::vector<uint8_t> bad = good;
    bad[4 + 6 * r] = r == 0 ? 0 : 3;
    bad[4 + 6 * r + 1] = 0;
    failures = 0;
    ASSERT_EQ(loadAll(bad, &failures), 0);
    EXPECT_EQ(failures, 8) << r;
  }
}

int loadOnce(void *) {
  Font_Metrics *m = nullptr;
  int error = Font_Metrics_createFromImage(Font_builtInBase14, Font_builtInBase14Size, &m);
  Font_CoreMetrics *rec = nullptr;
  if (error == 0) error = Font_Metrics_getCoreMetrics(nullptr, m, "Times-Bold", &rec);
  if (error == 0) error = Font_Metrics_getCoreMetrics(nullptr, m, "ZapfDingbats", &rec);
  Font_Metrics_destroy(m);
  return error;
}

// The built-in copy (or a file with its bytes) reads a font's kerning only
// when a pair is first asked for; it must measure and kern exactly as a
// file read whole. That file differs from the copy only in a number the
// format leaves unused, so it is checked whole when loaded.
TEST(Base14BuiltIn, MeasuresAndKernsAsAFileReadWhole) {
  std::vector<uint8_t> other(Font_builtInBase14, Font_builtInBase14 + Font_builtInBase14Size);
  other[4 + 6 * 4 + 2] ^= 0x55; // the Latin code range table's unused second number
  Font_Metrics *whole = nullptr, *builtIn = nullptr, *sameBytes = nullptr;
  ASSERT_EQ(Font_Metrics_createFromImage(other.data(), other.size(), &whole), 0);
  ASSERT_EQ(Font_Metrics_create(nullptr, &builtIn, nullptr), 0);
  ASSERT_EQ(Font_Metrics_createFromImage(Font_builtInBase14, Font_builtInBase14Size, &sameBytes), 0);
  static const char *const names[] = {"Courier",     "Helvetica",   "Helvetica-Bold",   "Helvetica-Oblique",
                                      "Times-Roman", "Times-Bold",  "Times-BoldItalic", "Times-Italic",
                                      "Symbol",      "ZapfDingBats"};
  std::vector<uint16_t> codes;
  for (int c = 0x20; c < 0x180; c++) codes.push_back((uint16_t)c);
  for (uint16_t c : {0x2019, 0x201C, 0xFB01, 0x2701, 0x03B1}) codes.push_back(c);
  static const uint16_t kRights[] = {'A', 'T', 'V', 'W', 'Y', 'a', 'o', 'v', 'y', '.', ',', 0x2019};
  for (int round = 0; round < 2; round++)
    for (const char *name : names) {
      Font_CoreMetrics *a = nullptr, *b = nullptr, *c = nullptr;
      ASSERT_EQ(Font_Metrics_getCoreMetrics(nullptr, whole, name, &a), 0);
      ASSERT_EQ(Font_Metrics_getCoreMetrics(nullptr, builtIn, name, &b), 0);
      ASSERT_EQ(Font_Metrics_getCoreMetrics(nullptr, sameBytes, name, &c), 0);
      ASSERT_TRUE(a && b && c) << name;
      // The second round after an unload: the kerning comes back.
      if (round == 0) {
        EXPECT_EQ(widths(b, codes), widths(a, codes)) << name;
        EXPECT_EQ(widths(c, codes), widths(a, codes)) << name;
      }
      int kerned = 0;
      for (int l = 'A'; l <= 'z'; l++)
        for (uint16_t r : kRights) {
          int want = kern(a, (uint16_t)l, r);
          EXPECT_EQ(kern(b, (uint16_t)l, r), want) << name << " " << (char)l << " " << r;
          EXPECT_EQ(kern(c, (uint16_t)l, r), want) << name << " " << (char)l << " " << r;
          kerned += want != 0;
        }
      if (strncmp(name, "Helvetica", 9) == 0 || strncmp(name, "Times", 5) == 0) {
        EXPECT_GT(kerned, 50) << name;
      }
      Font_Metrics_delCoreMetrics(builtIn, b);
      Font_Metrics_delCoreMetrics(sameBytes, c);
    }
  Font_Metrics_destroy(whole);
  Font_Metrics_destroy(builtIn);
  Font_Metrics_destroy(sameBytes);
}

int kernOnce(void *) {
  Font_Metrics *m = nullptr;
  int error = Font_Metrics_create(nullptr, &m, nullptr);
  Font_CoreMetrics *rec = nullptr;
  if (error == 0) error = Font_Metrics_getCoreMetrics(nullptr, m, "Times-Bold", &rec);
  Font_Object font = {};
  font.data[Font_Data_Other] = rec;
  uint16_t codes[2] = {'A', 'V'};
  uint8_t index[2] = {0, 0};
  int16_t adjust[2] = {0, 0};
  if (error == 0) {
    error = rec->applyKerns(&font, codes, 2, 0, index, adjust);
    if (error == 0 && adjust[0] != units(-130)) error = 99;
    // A kerning that failed to load is tried again by the next pair
    // (later allocations succeed).
    if (error == 1) {
      adjust[0] = 0;
      int again = rec->applyKerns(&font, codes, 2, 0, index, adjust);
      if (again != 0 || adjust[0] != units(-130)) error = 98;
    }
  }
  Font_Metrics_destroy(m);
  return error;
}

TEST(Base14BuiltIn, EveryAllocationFailureOfTheLaterKerningUnwinds) {
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(kernOnce, nullptr, Pal_Mem_Test_OnlyThatOne, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault << " result " << r.result;
}

TEST(Base14Damage, EveryAllocationFailureUnwinds) {
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(loadOnce, nullptr, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault << " result " << r.result;
}

} // namespace
