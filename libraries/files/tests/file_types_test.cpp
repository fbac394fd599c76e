// File types and MIME types: the engine's table, the run-time list fed by
// the host's lookup, and every corpus file's type from its extension.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <fstream>
#include <map>
#include <sstream>

#include "libraries/files/tests/fs_fixture.h"

namespace {

const uint16_t *Mime(uint32_t type) {
  const uint16_t *mime = nullptr;
  File_getMimeStringFromType(type, &mime);
  return mime;
}

struct Case {
  const char *name;
  uint32_t type;
  const char *mime;
};

class FileTypes : public FsTest {
protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/kelda-types-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    install(dir.c_str());
  }
  void TearDown() override {
    FsTest::TearDown();
    rmdir(dir.c_str());
  }
};

TEST_F(FileTypes, ByExtension) {
  const Case cases[] = {
      {"/a/Report.DOCX", 45, "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"x.js", 12, "text/javascript"}, // five more rows carry "js"
      {"dir.doc/readme", 57, "application/octet-stream"}, // the only dot is in a folder
      {"noextension", 57, "application/octet-stream"},
      {"a.TXT", 29, "text/plain"},
      {"sheet.xls", 33, "application/vnd.ms-excel"},
      {"pic.bmp", 4, "image/x-ms-bmp"},
      {"a.b.pptx", 46, "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"trailing.", 57, "application/octet-stream"},
  };
  for (const Case &c : cases) {
    const uint16_t *mime = nullptr;
    EXPECT_EQ(File_getTypeFromFileExtension(U16(c.name), &mime), c.type) << c.name;
    EXPECT_EQ(Utf8Of(mime), c.mime) << c.name;
  }
  EXPECT_EQ(File_getTypeFromFileExtension(nullptr, nullptr), 57u);
}

TEST_F(FileTypes, ByMimeAndId) {
  const struct {
    const char *mime;
    uint32_t type;
  } cases[] = {{"text/jscript", 13}, {"application/x-javascript", 12}, {"image/x-windows-bmp", 4},
               {"TEXT/PLAIN", 29},   {"text/plai", 57},                {"text/plainx", 57},
               {"", 57}};
  for (const auto &c : cases) {
    U16 m(c.mime);
    EXPECT_EQ(File_getTypeFromMimeString(m, strlen(c.mime)), c.type) << c.mime;
  }
  // A prefix of the text given by length matches only a row of that length.
  EXPECT_EQ(File_getTypeFromMimeString(U16("text/plainly"), 10), 29u);
  EXPECT_EQ(Mime(57), nullptr);
  EXPECT_EQ(Utf8Of(Mime(12)), "text/javascript");
  EXPECT_EQ(Mime(2), nullptr);
  EXPECT_STREQ(File_getFileExtensionFromType(16), "jpg");
  EXPECT_EQ(File_getFileExtensionFromType(57), nullptr);
  EXPECT_EQ(File_getFileExtensionFromType(1000), nullptr);
}

// The host is asked once per unknown extension; what it knows becomes a
// run-time type, 58 first.
int hostAsked;
const char *hostAnswer(const char *ext) {
  if (strcasecmp(ext, "gz") == 0) return nullptr;
  if (strcasecmp(ext, "dae") == 0) return "model/vnd.collada+xml";
  if (strcasecmp(ext, "ico") == 0) return "image/vnd.microsoft.icon";
  if (strcmp(ext, "\xc3\xa9t\xc3\xa9") == 0) return "application/x-summer"; // "été"
  return nullptr;
}
int fakeMimeLookup(Kelda_Context *, const char *ext, const char **mime) {
  hostAsked++;
  *mime = hostAnswer(ext);
  return 0;
}

TEST_F(FileTypes, HostLookupsBecomeRuntimeTypes) {
  Fs *fs = Fs_get(ctx);
  fs->services[Fs_Slot_File].getMimeType = fakeMimeLookup;
  hostAsked = 0;
  EXPECT_EQ(File_getTypeFromFileExtension(U16("a.tar.gz"), nullptr), 57u);
  const uint16_t *mime = nullptr;
  EXPECT_EQ(File_getTypeFromFileExtension(U16("m.dae"), &mime), 58u);
  EXPECT_EQ(Utf8Of(mime), "model/vnd.collada+xml");
  EXPECT_EQ(File_getTypeFromFileExtension(U16("i.ICO"), nullptr), 59u);
  int asked = hostAsked;
  EXPECT_EQ(File_getTypeFromFileExtension(U16("other.dae"), nullptr), 58u);
  EXPECT_EQ(hostAsked, asked); // known now: the host is not asked again
  EXPECT_EQ(Utf8Of(Mime(59)), "image/vnd.microsoft.icon");
  EXPECT_STREQ(File_getFileExtensionFromType(58), "dae");
  EXPECT_EQ(File_getTypeFromMimeString(U16("model/vnd.collada+xml"), 21), 58u);
  EXPECT_EQ(Mime(60), nullptr);
}

// A non-ASCII extension the host knows is learnt once, like any other.
TEST_F(FileTypes, ANonAsciiExtensionIsLearntOnce) {
  Fs *fs = Fs_get(ctx);
  fs->services[Fs_Slot_File].getMimeType = fakeMimeLookup;
  hostAsked = 0;
  const uint16_t name[] = {'s', '.', 0xE9, 't', 0xE9, 0};
  const uint32_t type = File_getTypeFromFileExtension(name, nullptr);
  EXPECT_GE(type, 58u);
  EXPECT_EQ(hostAsked, 1);
  for (int i = 0; i < 3; i++) EXPECT_EQ(File_getTypeFromFileExtension(name, nullptr), type);
  EXPECT_EQ(hostAsked, 1);
  EXPECT_EQ(Mime(type + 1), nullptr); // one entry in the list
  EXPECT_EQ(Utf8Of(Mime(type)), "application/x-summer");
}

TEST_F(FileTypes, OpenFileTypeIsWorkedOutOnce) {
  std::string path = dir + "/note.txt";
  FILE *f = fopen(path.c_str(), "w");
  fputs("hello", f);
  fclose(f);
  File *file = nullptr;
  ASSERT_EQ(openUrl("file://localhost/note.txt", File_Mode_Read, &file), 0);
  const uint16_t *mime = nullptr;
  uint32_t type = 0;
  ASSERT_EQ(File_getType(file, &mime, &type), 0);
  EXPECT_EQ(type, 29u);
  EXPECT_EQ(Utf8Of(mime), "text/plain");
  EXPECT_EQ(file->fileType, 29u);
  EXPECT_EQ(File_close(file), 0);
  // The information item of the local service works the type out too.
  ASSERT_EQ(openUrl("file://localhost/note.txt", File_Mode_Read, &file), 0);
  void *value = nullptr;
  ASSERT_EQ(File_getInfo(file, File_Info_FileType, &value), 0);
  EXPECT_EQ((uintptr_t)value, 29u);
  EXPECT_EQ(File_close(file), 0);
  unlink(path.c_str());
}

// Every corpus file, by its extension, gets the type its format implies.
TEST_F(FileTypes, CorpusFilesByExtension) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  // Formats with a row of their own, and the extensions they are named by.
  const std::map<std::string, std::pair<uint32_t, std::string>> formats = {
      {"atom", {34, " xml "}},   {"bmp", {4, " bmp "}},    {"doc", {6, " doc "}},     {"docx", {45, " docx "}},
      {"emf", {8, " emf "}},     {"fax", {56, " tif "}},   {"gif", {10, " gif "}},    {"hwp", {39, " hwp "}},
      {"jpeg", {16, " jpg jpeg "}}, {"pdf", {24, " pdf "}}, {"png", {25, " png "}},  {"ppt", {26, " ppt "}},
      {"pptx", {46, " pptx "}},  {"txt", {29, " txt "}},   {"wbmp", {37, " wbmp "}},  {"wmf", {32, " wmf "}},
      {"xls", {33, " xls "}},    {"xlsx", {48, " xlsx "}}, {"zip", {35, " zip "}}};
  std::ifstream manifest(CorpusDir() + "/MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);
  int checked = 0, apart = 0;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string path, format;
    std::getline(fields, path, '\t');
    std::getline(fields, format, '\t');
    std::string ext = path.substr(path.rfind('.') + 1);
    for (char &c : ext) c = (char)tolower((unsigned char)c);
    uint32_t type = File_getTypeFromFileExtension(U16(path.c_str()), nullptr);
    auto row = formats.find(format);
    if (row == formats.end()) {
      // dae, ico: no row; the answer is the catch-all or a host type.
      EXPECT_TRUE(type == 57 || type >= 58) << path;
    } else if (row->second.second.find(" " + ext + " ") != std::string::npos) {
      EXPECT_EQ(type, row->second.first) << path;
    } else {
      apart++; // named apart from its format (.dib, .g3, .srt ...)
      continue;
    }
    checked++;
  }
  EXPECT_GT(checked, 450);
  EXPECT_LT(apart, 20);
}

} // namespace
