// ZIP archives as folders and package parts, checked against Python's
// zipfile on every archive of the corpus and on small archives made here.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "libraries/core/tests/support/tool_runner.h"
#include "libraries/files/file_memory.h"
#include "libraries/streams/file_zip.h"
#include "libraries/streams/zip.h"
#include "libraries/files/tests/fs_fixture.h"

namespace {

// Runs Python's zipfile on an archive: one line per member that is not a
// folder: name, size, CRC-32 of the bytes read and whether reading them
// worked; "ERROR" when the archive cannot be opened.
const char *kListScript =
    "import sys, zipfile, zlib\n"
    "try:\n"
    "  z = zipfile.ZipFile(sys.argv[1])\n"
    "except Exception:\n"
    "  print('ERROR'); sys.exit(0)\n"
    "for i in z.infolist():\n"
    "  if i.filename.endswith('/'): print('%s\\t0\\t0\\t3' % i.filename); continue\n"
    "  try:\n"
    "    d = z.read(i); ok = 1 if i.compress_type in (0, 8) else 2\n"
    "    print('%s\\t%d\\t%d\\t%d' % (i.filename, len(d), zlib.crc32(d), ok))\n"
    "  except Exception:\n"
    "    print('%s\\t0\\t0\\t0' % i.filename)\n";

struct Member {
  uint64_t size;
  uint32_t crc;
  int readable; // 0 no, 1 yes, 2 by a method the engine's reader lacks, 3 a folder
};

std::string run(const std::string &command) { return KeldaTest_runTool(command); }

std::string scriptPath() {
  static std::string path;
  if (path.empty()) {
    path = ::testing::TempDir() + "kelda-zip-list-" + std::to_string(getpid()) + ".py";
    FILE *f = fopen(path.c_str(), "w");
    fputs(kListScript, f);
    fclose(f);
  }
  return path;
}

bool pythonMembers(const std::string &archive, std::map<std::string, Member> *members) {
  std::istringstream lines(run("/usr/bin/python3 " + scriptPath() + " '" + archive + "'"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "ERROR") return false;
    size_t c = line.rfind('\t');
    size_t b = line.rfind('\t', c - 1);
    size_t a = line.rfind('\t', b - 1);
    (*members)[line.substr(0, a)] = {std::stoull(line.substr(a + 1, b - a - 1)),
                                     (uint32_t)std::stoul(line.substr(b + 1, c - b - 1)), line[c + 1] - '0'};
  }
  return true;
}

// Folder -> its direct children ("name" or "name/"), from member names.
std::map<std::string, std::set<std::string>> treeOf(const std::map<std::string, Member> &members) {
  std::map<std::string, std::set<std::string>> tree;
  for (const auto &m : members) {
    std::string folder;
    const std::string &name = m.first;
    size_t start = 0;
    for (;;) {
      size_t slash = name.find('/', start);
      if (slash == std::string::npos) {
        tree[folder].insert(name.substr(start));
        break;
      }
      if (slash + 1 == name.size() && slash != start) { // a folder's own entry
        tree[folder].insert(name.substr(start));
        tree[name];
        break;
      }
      if (slash == start) { // an empty component: not a folder anyone can list
        tree.erase(folder);
        break;
      }
      std::string child = name.substr(start, slash - start);
      tree[folder].insert(child + "/");
      folder += child + "/";
      start = slash + 1;
    }
  }
  return tree;
}

class ZipFolders : public FsTest {
protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/kelda-zip-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    install(dir.c_str());
  }
  void TearDown() override {
    FsTest::TearDown();
    std::filesystem::remove_all(dir);
  }

  // Writes an archive with Python: members as name=text pairs.
  void makeZip(const std::string &path, const std::vector<std::pair<std::string, std::string>> &members) {
    std::string script = "import zipfile\nz = zipfile.ZipFile('" + path + "', 'w', zipfile.ZIP_DEFLATED)\n";
    for (const auto &m : members) script += "z.writestr('" + m.first + "', " + m.second + ")\n";
    script += "z.close()\n";
    std::string file = dir + "/make.py";
    FILE *f = fopen(file.c_str(), "w");
    fputs(script.c_str(), f);
    fclose(f);
    ASSERT_EQ(system(("/usr/bin/python3 " + file).c_str()), 0);
  }

  std::set<std::string> list(const std::string &url, int *err, uint32_t *granted = nullptr) {
    std::set<std::string> names;
    File *file = nullptr;
    *err = openUrl(url, File_Mode_List, &file, granted);
    if (*err != 0) return names;
    const uint16_t *name;
    while ((*err = File_enumerateDirectory(file, &name)) == 0 && name != nullptr) {
      File_Info info = {};
      EXPECT_EQ(File_getLastEnumInfo(file, 0x1F0000, &info), 0);
      std::string n = Utf8Of(name) + ((info.attributes & File_Attr_Directory) ? "/" : "");
      // A folder is handed out once; a file name may repeat in an archive.
      EXPECT_TRUE(names.insert(n).second || n.back() != '/') << "twice: " << n;
    }
    File_close(file);
    return names;
  }

  std::string readUrl(const std::string &url, int *err) {
    File *file = nullptr;
    *err = openUrl(url, File_Mode_Read, &file);
    if (*err != 0) return "";
    std::string data = readRest(file, 4096, err);
    File_close(file);
    return data;
  }
};

TEST_F(ZipFolders, ListsAndReadsASmallArchive) {
  makeZip(dir + "/a.zip", {{"word/document.xml", "b'<doc/>'"}, {"word/media/a.png", "b'png' * 3000"}});
  int err;
  uint32_t granted = 0;
  EXPECT_EQ(list("file://localhost/a.zip", &err, &granted), std::set<std::string>{"word/"});
  EXPECT_EQ(err, 0);
  EXPECT_EQ(granted, File_Mode_List | 0x38000000u);
  makeZip(dir + "/C.ZIP", {{"word/document.xml", "b'<doc/>'"}, {"word/media/a.png", "b'png'"}});
  EXPECT_EQ(list("file://localhost/C.ZIP/word", &err), (std::set<std::string>{"document.xml", "media/"}));
  EXPECT_EQ(list("file://localhost/a.zip/word/", &err), (std::set<std::string>{"document.xml", "media/"}));
  list("file://localhost/a.zip/nothing", &err);
  EXPECT_EQ(err, File_Err_NoFolder);
  EXPECT_EQ(readUrl("file://localhost/a.zip/word/document.xml", &err), "<doc/>");
  EXPECT_EQ(readUrl("file://localhost/a.zip/word/media/a.png", &err).size(), 9000u);
  // The archive's name escaped: the path names the member once decoded.
  EXPECT_EQ(readUrl("file://localhost/a%2Ezip/word/document.xml", &err), "<doc/>");
  EXPECT_EQ(readUrl("file://localhost/a.%7Aip/word/document.xml", &err), "<doc/>");
  // Not an archive path: the archive itself, or a name that only begins so.
  File *file = nullptr;
  ASSERT_EQ(openUrl("file://localhost/a.zip", File_Mode_Read, &file), 0);
  EXPECT_EQ(file->slot, (uint32_t)Fs_Slot_File);
  File_close(file);
  EXPECT_EQ(openUrl("file://localhost/a.zipper/x.txt", File_Mode_Read, &file), File_Err_Open);
  EXPECT_EQ(openUrl("file://localhost/a.zip/missing.txt", File_Mode_Read, &file), Zip_Error_NotFound);
  EXPECT_EQ(openUrl("file://localhost/a.zip/word/document.xml", File_Mode_Write, &file), File_Err_Open);
}

TEST_F(ZipFolders, LoansSeeksAndInformation) {
  makeZip(dir + "/s.zip", {{"big.bin", "bytes(range(256)) * 64"}}); // 16 KiB
  File *file = nullptr;
  ASSERT_EQ(openUrl("file://localhost/s.zip/big.bin", File_Mode_Read, &file), 0);
  const unsigned char *data;
  size_t length;
  ASSERT_EQ(File_read(file, 100, &data, &length), 0);
  EXPECT_EQ(length, 4096u); // a whole buffer for a small ask
  ASSERT_EQ(File_readDone(file, 100), 0);
  ASSERT_EQ(File_read(file, 100, &data, &length), 0);
  EXPECT_EQ(length, 3996u); // the rest of the buffer, without a new inflate
  EXPECT_EQ(data[0], 100);
  ASSERT_EQ(File_readDone(file, 0), 0);
  ASSERT_EQ(File_setPos(file, 10000), 0);
  ASSERT_EQ(File_read(file, 1, &data, &length), 0);
  EXPECT_EQ(data[0], 10000 % 256);
  ASSERT_EQ(File_readDone(file, 1), 0);
  ASSERT_EQ(File_setPos(file, 3), 0); // back: rewinds the member
  ASSERT_EQ(File_read(file, 1, &data, &length), 0);
  EXPECT_EQ(data[0], 3);
  ASSERT_EQ(File_readDone(file, 1), 0);
  EXPECT_EQ(File_setPos(file, 16384), 0);
  EXPECT_EQ(File_setPos(file, 16385), File_Err_Seek);
  void *value;
  ASSERT_EQ(File_getInfo(file, File_Info_Length, &value), 0);
  EXPECT_EQ(*(uint64_t *)value, 16384u);
  ASSERT_EQ(File_getInfo(file, File_Info_FileType, &value), 0);
  EXPECT_EQ((uintptr_t)value, 57u);
  EXPECT_EQ(File_getInfo(file, 0x8000, &value), File_Err_UnknownItem);
  EXPECT_EQ(File_close(file), 0);
}

TEST_F(ZipFolders, NestedArchivesAndPackageParts) {
  makeZip(dir + "/in.zip", {{"m.txt", "b'inner member'"}});
  std::string inner = dir + "/in.zip";
  makeZip(dir + "/x.zip", {{"in.zip", "open('" + inner + "', 'rb').read()"}, {"top.txt", "b'top'"}});
  int err;
  EXPECT_EQ(readUrl("file://localhost/x.zip/in.zip/m.txt", &err), "inner member");
  EXPECT_EQ(err, 0);
  EXPECT_EQ(list("file://localhost/x.zip/in.zip", &err), std::set<std::string>{"m.txt"});

  registrar = Fs_Systems_registerPackFss; // beside the legacy set, as the OOXML agent does
  ASSERT_EQ(Fs_initialiseMultiple(ctx, Fs_Systems_registerPackFss, 0x6F786D6C), 0);
  EXPECT_EQ(readUrl("pack://file%3A,,localhost,x.zip/top.txt", &err), "top");
  EXPECT_EQ(err, 0);
  File *file = nullptr;
  EXPECT_EQ(openUrl("pack://file%3A,,localhost,x.zip/none.txt", File_Mode_Read, &file), Zip_Error_NotFound);
  EXPECT_EQ(openUrl("pack://file%3A,,localhost,nothere.zip/a", File_Mode_Read, &file), File_Err_Open);
  EXPECT_EQ(openUrl("pack://file%3A,,localhost,x.zip/top.txt", File_Mode_Write, &file), File_Err_ZipMode);
  Fs_finaliseMultiple(ctx, Fs_Systems_registerPackFss, 0x6F786D6C);
  registrar = Fs_Systems_registerLegacy;
}

// Every zip, docx, xlsx and pptx of the corpus: the same tree and bytes
// through the folder paths as Python's zipfile sees.
TEST_F(ZipFolders, CorpusArchivesMatchPython) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  ASSERT_EQ(Fs_initialiseMultiple(ctx, Fs_Systems_registerPackFss, 0x6F786D6C), 0);
  int archives = 0, members = 0, refused = 0;
  for (const char *folder : {"zip", "docx", "xlsx", "pptx"}) {
    for (const auto &entry : std::filesystem::directory_iterator(CorpusDir() + "/" + folder)) {
      std::string rel = std::string(folder) + "/" + entry.path().filename().string();
      std::map<std::string, Member> expected;
      if (!pythonMembers(entry.path().string(), &expected)) continue; // Python cannot read it either
      // The folder path needs a name ending in ".zip": a copy of the file.
      std::string link = "a" + std::to_string(archives++) + ".zip";
      std::filesystem::copy_file(entry.path(), dir + "/" + link);
      std::string base = "file://localhost/" + link;
      int rootErr;
      list(base, &rootErr);
      if (rootErr >= Zip_Error_Damaged && rootErr <= Zip_Error_TooLarge) {
        // Beyond the reader (ZIP64 records and the like): a clean error.
        refused++;
        continue;
      }
      for (const auto &folderChildren : treeOf(expected)) {
        int err;
        std::set<std::string> got = list(base + "/" + EncodePath(folderChildren.first), &err);
        EXPECT_EQ(err, 0) << rel << " " << folderChildren.first;
        EXPECT_EQ(got, folderChildren.second) << rel << " " << folderChildren.first;
      }
      std::string pack = "pack://file%3A,,localhost," + link;
      for (const auto &m : expected) {
        if (m.second.readable == 3) continue;
        int err;
        std::string data = readUrl(base + "/" + EncodePath(m.first), &err);
        if (m.second.readable != 1) {
          // Damaged, encrypted or compressed by another method: an error.
          EXPECT_NE(err, 0) << rel << " " << m.first;
          continue;
        }
        EXPECT_EQ(err, 0) << rel << " " << m.first;
        EXPECT_EQ(data.size(), m.second.size) << rel << " " << m.first;
        EXPECT_EQ(crc32(0, (const Bytef *)data.data(), (uInt)data.size()), m.second.crc) << rel << " " << m.first;
        std::string viaPack = readUrl(pack + "/" + EncodePath(m.first), &err);
        EXPECT_EQ(err, 0) << rel << " " << m.first;
        EXPECT_TRUE(viaPack == data) << rel << " " << m.first;
        members++;
      }
    }
  }
  Fs_finaliseMultiple(ctx, Fs_Systems_registerPackFss, 0x6F786D6C);
  EXPECT_GT(archives, 50);
  EXPECT_GT(members, 500);
  EXPECT_LE(refused, 4);
}

// Damaged archives: cut short, and with bytes overwritten, give the
// reader's error, never a sanitizer report.
TEST_F(ZipFolders, DamagedArchivesGiveErrors) {
  makeZip(dir + "/d.zip", {{"a/one.txt", "b'one' * 500"}, {"two.txt", "b'two' * 500"}});
  FILE *f = fopen((dir + "/d.zip").c_str(), "rb");
  std::string whole;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) whole.append(buffer, n);
  fclose(f);
  int failures = 0;
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    for (int variant = 0; variant < 2; variant++) {
      std::string bytes = whole;
      if (variant == 0) bytes.resize(cut);
      else bytes[cut] = (char)~bytes[cut];
      FILE *out = fopen((dir + "/bad.zip").c_str(), "wb");
      fwrite(bytes.data(), 1, bytes.size(), out);
      fclose(out);
      int err;
      list("file://localhost/bad.zip", &err);
      int err2;
      readUrl("file://localhost/bad.zip/a/one.txt", &err2);
      int err3;
      readUrl("file://localhost/bad.zip/two.txt", &err3);
      if (err != 0 || err2 != 0 || err3 != 0) failures++;
    }
  }
  EXPECT_GT(failures, 0);
}

TEST_F(ZipFolders, RegistrationUseCounts) {
  Fs *fs = Fs_get(ctx);
  EXPECT_EQ(fs->services[Fs_Slot_Zip].useCount, 1);
  EXPECT_EQ(fs->services[Fs_Slot_Zip].initialise, nullptr); // run once and cleared
  ASSERT_EQ(Fs_initialiseMultiple(ctx, Fs_Systems_registerPackFss, 0x6F786D6C), 0);
  EXPECT_EQ(fs->services[Fs_Slot_Zip].useCount, 2);
  EXPECT_EQ(fs->services[Fs_Slot_Pack].useCount, 1);
  Fs_finaliseMultiple(ctx, Fs_Systems_registerPackFss, 0x6F786D6C);
  EXPECT_EQ(fs->services[Fs_Slot_Zip].useCount, 1);
  EXPECT_NE(fs->services[Fs_Slot_Zip].finalise, nullptr); // not finalised
  EXPECT_NE(fs->services[Fs_Slot_Zip].name, nullptr);
  EXPECT_EQ(Fs_Systems_registerMemFss(ctx, 1), 0);
  EXPECT_EQ(Fs_Systems_registerMemFss(ctx, 1), 0);
  EXPECT_EQ(Fs_Systems_registerMemFss(ctx, 0), 0);
  EXPECT_EQ(fs->services[Fs_Slot_Mem].useCount, 2);
  EXPECT_EQ(Fs_Systems_registerMemFss(ctx, 0), 0);
  for (int slot : {0, 2, 12, 13, 14}) EXPECT_EQ(fs->services[slot].name, nullptr) << slot;
}

} // namespace
