// The TrueType fonts embedded in the corpus's PDF files, extracted with qpdf:
// each loads or fails with an error code, and where FreeType loads it too,
// glyph counts and outline points agree.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <dirent.h>
#include <stdio.h>

#include <algorithm>
#include <regex>
#include <set>

#include "libraries/core/tests/support/tool_runner.h"
#include "libraries/fonts/font_outline.h"
#include "libraries/fonts/font_stream.h"
#include "libraries/fonts/font_truetype.h"
#include "libraries/fonts/tests/font_test_util.h"

namespace {

// Callers read the returned text alone, so a tool that is absent or fails shows up as an empty
// string.
std::string run(const std::string &command) { return KeldaTest_runTool(command); }

// Loads bytes as a font embedded in a document: no character map needed.
int loadEmbedded(FontTest *t, Kelda_Context *ctx, const std::vector<unsigned char> &bytes, Font_Object **out) {
  *out = nullptr;
  Url *url = t->serveForTest(bytes);
  Font_Object *o = nullptr;
  int error = Font_Object_create(ctx, Font_Kind_Embedded, 0, nullptr, &o);
  if (error == 0) {
    // Set before the stream and the tables are loaded, so the hook is in place when a later step
    // fails and Font_Object_destroy runs below.
    o->destroyObject = Font_TrueType_destroyObject;
    error = Font_Stream_create(ctx, url, nullptr, 0, Font_Stream_BigEndian, &o->stream);
  }
  if (error == 0) error = Font_TrueType_loadFont(o, 0, Font_Encoding_PreferUnicode);
  // Released on success as well as failure, so a font handed to the caller has to work without
  // this url.
  Url_destroy(url);
  if (error) Font_Object_destroy(o);
  else *out = o;
  return error;
}

class FontCorpus : public FontTest {};

TEST_F(FontCorpus, EmbeddedTrueTypeFontsOfThePdfs) {
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/pdf";
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) GTEST_SKIP() << "no corpus";
  // "command -v" prints where the shell finds the tool, so empty output means it is not there.
  if (run("command -v qpdf").empty()) {
    closedir(d);
    GTEST_SKIP() << "qpdf is not installed";
  }
  std::vector<std::string> files;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    // The length test comes first because size() - 4 is unsigned and would wrap for a shorter
    // name, making substr throw.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".pdf") files.push_back(name);
  }
  closedir(d);
  // readdir promises no order; sorting makes failures appear in the same order on every run.
  std::sort(files.begin(), files.end());
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  // Matches an indirect reference such as "/FontFile2": "12 0 R"; group 1, the object number 12,
  // is the part used.
  const std::regex ref("\"/FontFile2\": \"([0-9]+) ([0-9]+) R\"");
  int fonts = 0, compared = 0;
  for (const std::string &name : files) {
    std::string path = dir + "/" + name;
    std::string json = run("qpdf --json=1 --json-key=objects '" + path + "' 2>/dev/null");
    // Several font descriptors may point to one font program, so the set extracts it once.
    std::set<std::string> objects;
    for (std::sregex_iterator i(json.begin(), json.end(), ref), end; i != end; ++i) objects.insert((*i)[1].str());
    for (const std::string &object : objects) {
      SCOPED_TRACE(name + " object " + object);
      std::string data = run("qpdf --show-object=" + object + " --filtered-stream-data '" + path + "' 2>/dev/null");
      if (data.empty()) continue;
      fonts++;
      // FT_New_Memory_Face does not copy its input, so this buffer has to outlive the face.
      std::vector<unsigned char> bytes(data.begin(), data.end());
      Font_Object *font = nullptr;
      int error = loadEmbedded(this, ctx, bytes, &font);
      FT_Face face = nullptr;
      bool ft = FT_New_Memory_Face(lib, bytes.data(), (FT_Long)bytes.size(), 0, &face) == 0;
      if (error) {
        EXPECT_NE(error, Error_OutOfMemory);
        if (ft) FT_Done_Face(face);
        continue;
      }
      if (ft) {
        compared++;
        EXPECT_EQ(font->glyphCount, face->num_glyphs);
        for (long g = 0; g < face->num_glyphs; g++) {
          Font_Outline *o = nullptr;
          int e = font->getOutline(font, (uint16_t)g, &o);
          bool theirs = FT_Load_Glyph(face, (FT_UInt)g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0;
          // A glyph that either side refuses is left out; where both load it, the number of points
          // has to agree.
          if (e == 0 && theirs) {
            Font_Outline_Info info;
            Font_Outline_getInfo(o, &info);
            EXPECT_EQ(info.count, face->glyph->outline.n_points) << "glyph " << g;
          }
          Font_Outline_destroy(o);
        }
        FT_Done_Face(face);
      }
      Font_Object_destroy(font);
    }
  }
  FT_Done_FreeType(lib);
  // A corpus that yields no font at all fails here, so the loops cannot pass by doing nothing.
  EXPECT_GT(fonts, 0);
  RecordProperty("fonts", fonts);
  RecordProperty("compared", compared);
}

} // namespace
