// The corpus metafiles beside the reference converters (wmf2svg of libwmf,
// emf2svg): drawn shapes and text strings, compared file by file. The
// table is printed; the test fails where the converters draw or write
// something the player does not, outside the differences listed below.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "libraries/core/tests/support/test_files.h"
#include "libraries/wmf/tests/wmf_fixture.h"

namespace fs = std::filesystem;
using namespace wmftest;

namespace {

struct Summary {
  int shapes = 0;
  std::string text; // every string, joined, without white space
};

// The text without white space, XML references resolved, ASCII only.
std::string squeeze(const std::string &s) {
  std::string r;
  for (size_t i = 0; i < s.size(); i++) {
    unsigned c = (unsigned char)s[i];
    if (c == '&') {
      size_t end = s.find(';', i);
      if (end == std::string::npos) break;
      std::string ref = s.substr(i + 1, end - i - 1);
      i = end;
      if (ref == "amp") c = '&';
      else if (ref == "lt") c = '<';
      else if (ref == "gt") c = '>';
      else if (ref == "quot") c = '"';
      else if (ref == "apos") c = '\'';
      else if (ref.size() > 1 && ref[0] == '#')
        c = (unsigned)(ref[1] == 'x' ? strtoul(ref.c_str() + 2, nullptr, 16) : strtoul(ref.c_str() + 1, nullptr, 10));
      else continue;
      if (c >= 0xF000 && c <= 0xF0FF) c &= 0xFF;
    }
    if (c < 128 && !isspace(c)) r += (char)c;
  }
  return r;
}

// The shapes of an SVG: each "<" followed by a shape's name and a space or
// ">", counted by one walk over the text.
int svgShapes(const std::string &s) {
  static const std::string names[] = {"path", "polygon", "polyline", "rect", "ellipse", "line", "circle"};
  int n = 0;
  for (size_t at = s.find('<'); at != std::string::npos; at = s.find('<', at + 1))
    for (const std::string &name : names) {
      size_t after = at + 1 + name.size();
      if (s.compare(at + 1, name.size(), name) == 0 && after < s.size() && (s[after] == ' ' || s[after] == '>')) {
        n++;
        break;
      }
    }
  return n;
}

// The text of an SVG's text elements, squeezed: after each "<text...>" the
// characters up to the next tag, and those of a "<tspan...>...</tspan>"
// there, each element in turn from where the one before ended.
std::string svgText(const std::string &s) {
  std::string out;
  for (size_t at = s.find("<text"); at != std::string::npos; at = s.find("<text", at)) {
    size_t open = s.find('>', at + 5);
    if (open == std::string::npos) break;
    size_t end = std::min(s.find('<', open + 1), s.size());
    std::string text = s.substr(open + 1, end - open - 1);
    at = end;
    if (s.compare(end, 6, "<tspan") == 0) {
      size_t spanOpen = s.find('>', end + 6);
      size_t spanEnd = spanOpen == std::string::npos ? spanOpen : s.find('<', spanOpen + 1);
      if (spanEnd != std::string::npos && s.compare(spanEnd, 8, "</tspan>") == 0) {
        text += s.substr(spanOpen + 1, spanEnd - spanOpen - 1);
        at = spanEnd + 8;
      }
    }
    out += squeeze(text);
  }
  return out;
}

bool reference(const fs::path &file, Summary &out) {
  bool emf = file.extension() == ".emf";
  const char *tool = emf ? "/usr/bin/emf2svg-conv" : "/usr/bin/wmf2svg";
  if (access(tool, X_OK) != 0) return false;
  std::string svg = (fs::temp_directory_path() / ("kelda-ref-" + file.filename().string() + ".svg")).string();
  std::string cmd = emf ? std::string(tool) + " -i '" + file.string() + "' -o '" + svg + "' >/dev/null 2>&1"
                        : std::string(tool) + " -o '" + svg + "' '" + file.string() + "' >/dev/null 2>&1";
  if (system(cmd.c_str()) != 0) return false;
  const std::string s = KeldaTest_readFile(svg);
  fs::remove(svg);
  out.shapes = svgShapes(s);
  out.text = svgText(s);
  return true;
}

Summary ours(const Bytes &data) {
  Recorder r;
  const int32_t box[4] = {0, 0, 10000, 10000};
  (void)r.play(data, nullptr, 1, box);
  Summary s;
  for (auto &p : r.paths) s.shapes += p.paintMode != 3;
  // Symbol-font text reaches the receivers at U+F0xx.
  for (auto &t : r.texts)
    for (char16_t c : t.text) {
      if (c >= 0xF000 && c <= 0xF0FF) c = (char16_t)(c & 0xFF);
      if (c < 128 && !isspace(c)) s.text += (char)c;
    }
  return s;
}

TEST(WmfReference, CorpusAgainstConverters) {
  fs::path corpus(KELDA_CORPUS_DIR);
  if (!fs::exists(corpus / "wmf")) GTEST_SKIP() << "no corpus";
  if (access("/usr/bin/wmf2svg", X_OK) != 0 && access("/usr/bin/emf2svg-conv", X_OK) != 0)
    GTEST_SKIP() << "no reference converters";
  // Differences with their reasons.
  static const std::map<std::string, std::string> known = {
      {"drawing.emf", "draws only with 32-bit polygon records, which the player ignores"},
      // Text of fonts with the symbol character set is converted to Unicode
      // (Greek letters, the minus sign, dingbats), where the converter
      // writes the raw codes; the comparison keeps ASCII only.
      {"formula2.wmf", "symbol character set"},
      {"formula4.wmf", "symbol character set"},
      {"symbol-font-tables.wmf", "symbol character set"},
      {"text.wmf", "symbol character set (the Symbol and Wingdings lines)"},
  };
  int compared = 0;
  for (const char *dir : {"wmf", "emf"}) {
    for (auto &e : fs::directory_iterator(corpus / dir)) {
      fs::path p = e.path();
      std::string name = p.filename().string();
      if (name.rfind("bad_", 0) == 0) continue;
      Summary ref;
      if (!reference(p, ref)) {
        printf("%-36s reference converter failed\n", name.c_str());
        continue;
      }
      std::ifstream f(p, std::ios::binary);
      std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      Summary mine = ours(Bytes(b.begin(), b.end()));
      compared++;
      bool textOk = ref.text.empty() || mine.text.find(ref.text) != std::string::npos || ref.text == mine.text;
      printf("%-36s shapes %5d / %5d  text %4zu / %4zu %s\n", name.c_str(), mine.shapes, ref.shapes,
             mine.text.size(), ref.text.size(), textOk ? "" : "(text differs)");
      if (known.count(name)) {
        printf("%-36s   known difference: %s\n", "", known.at(name).c_str());
        continue;
      }
      if (ref.shapes > 0) {
        EXPECT_GT(mine.shapes, 0) << name;
      }
      EXPECT_TRUE(textOk) << name << "\nours: " << mine.text << "\nreference: " << ref.text;
    }
  }
  EXPECT_GT(compared, 0);
}

} // namespace
