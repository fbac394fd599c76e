// The ZIP reader over small archives made here, byte by byte, and over the
// corpus, checked against Python's zipfile.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/streams/tests/zip_test_util.h"
#include "libraries/streams/tests/zlib_compress.h"
#include "libraries/strings/text/pack.h"

namespace {

// Describes one archive entry for makeZip. The defaults give a correct deflated entry; tests
// change single fields to make the headers disagree with the data.
struct Item {
  std::string name; // raw bytes as stored
  ZipBytes data;
  // 8 is deflate and 0 is stored. makeZip compresses for 8 alone and writes the data as it is for
  // any other number.
  int method = 8;
  // Bit 0 marks an encrypted entry and bit 11 a UTF-8 name; neither changes the bytes makeZip
  // writes for the name or data.
  int flags = 0;
  // The system that made the entry, 3 for Unix and 11 for NTFS. It decides how a name without the
  // UTF-8 flag is decoded.
  int host = 3;
  // The top 5 bits hold the hour, the next 6 the minute and the low 5 the seconds halved: 13, 33
  // and 3.
  int time = 0x6C23; // 13:33:06
  // The top 7 bits count years from 1980, followed by 4 bits of month and 5 of day: 37, 1 and 1.
  int date = 0x4A21; // 2017-01-01
  long declaredSize = -1;       // -1: the data's size
  long declaredCompressed = -1; // -1: the stored bytes' size
  // XORed into the true CRC-32 in both headers, so any non-zero value makes the checksum wrong.
  long crcFlip = 0;
};

// ZIP holds a bare deflate stream without the zlib header and trailer, which a negative window
// size stands for in zlib.
ZipBytes rawDeflate(const ZipBytes &in) { return ZlibTest_deflate(in, -15); }

void put(ZipBytes *out, const unsigned char *p, int n) { out->insert(out->end(), p, p + n); }

// An archive of items after `prefix` bytes, with a comment whose recorded
// length may lie.
ZipBytes makeZip(const std::vector<Item> &items, size_t prefix = 0, const std::string &comment = "",
                 long commentLength = -1) {
  // The prefix bytes stand before the archive, as in a self-extracting file.
  ZipBytes z(prefix, 'P');
  std::vector<uint32_t> offsets;
  std::vector<ZipBytes> stored;
  for (const Item &it : items) {
    ZipBytes body = it.method == 8 ? rawDeflate(it.data) : it.data;
    // The checksum covers the uncompressed data, whatever the method.
    uint32_t crc = (uint32_t)crc32(0, it.data.data(), (uInt)it.data.size()) ^ (uint32_t)it.crcFlip;
    // Offsets are recorded as if the archive began at 0. With a prefix of 1000 the first entry
    // lies at byte 1000 but is recorded at 0, so a reader has to work out the shift.
    offsets.push_back((uint32_t)(z.size() - prefix));
    unsigned char h[30];
    // In the format l is four bytes and s two: 4 + 5 * 2 + 3 * 4 + 2 * 2 makes the 30 bytes of a
    // local header.
    pack(h, "lssssslllss", 0x04034b50, 20, it.flags, it.method, it.time, it.date, (int)crc,
         (int)(it.declaredCompressed >= 0 ? it.declaredCompressed : (long)body.size()),
         (int)(it.declaredSize >= 0 ? it.declaredSize : (long)it.data.size()), (int)it.name.size(), 0);
    put(&z, h, 30);
    z.insert(z.end(), it.name.begin(), it.name.end());
    z.insert(z.end(), body.begin(), body.end());
    // Kept because the directory below records the compressed sizes again.
    stored.push_back(body);
  }
  uint32_t start = (uint32_t)(z.size() - prefix);
  // The central directory repeats each entry in the same order, with the same possibly false sizes
  // and checksum, so the two headers agree with each other even where they disagree with the data.
  for (size_t i = 0; i < items.size(); i++) {
    const Item &it = items[i];
    uint32_t crc = (uint32_t)crc32(0, it.data.data(), (uInt)it.data.size()) ^ (uint32_t)it.crcFlip;
    unsigned char h[46];
    // The host goes into the high byte of the version field. The layout adds up to 4 + 12 + 12 +
    // 10 + 8 = 46 bytes.
    pack(h, "lsssssslllsssssll", 0x02014b50, (it.host << 8) | 20, 20, it.flags, it.method, it.time,
         it.date, (int)crc,
         (int)(it.declaredCompressed >= 0 ? it.declaredCompressed : (long)stored[i].size()),
         (int)(it.declaredSize >= 0 ? it.declaredSize : (long)it.data.size()), (int)it.name.size(),
         0, 0, 0, 0, 0, (int)offsets[i]);
    put(&z, h, 46);
    z.insert(z.end(), it.name.begin(), it.name.end());
  }
  // Everything after the start of the directory, with the prefix taken off both ends of the sum.
  uint32_t size = (uint32_t)(z.size() - prefix) - start;
  unsigned char e[22];
  // The 22-byte end record. Its comment length may differ from the comment that follows, which is
  // how a test claims 3 bytes where 2 exist.
  pack(e, "lsssslls", 0x06054b50, 0, 0, (int)items.size(), (int)items.size(), (int)size, (int)start,
       (int)(commentLength >= 0 ? commentLength : (long)comment.size()));
  put(&z, e, 22);
  z.insert(z.end(), comment.begin(), comment.end());
  return z;
}

ZipBytes text(const std::string &s) { return ZipBytes(s.begin(), s.end()); }

// Repeats an 18-byte phrase, raising each letter by 0, 1 or 2 in turn for every 511 bytes. Byte
// 511 is letter 7 of the phrase, p, raised by 1 to q. The result compresses well and yet differs
// between stretches, so misplaced blocks would show.
ZipBytes sample(size_t n) {
  ZipBytes b;
  for (size_t i = 0; i < n; i++) b.push_back((unsigned char)("lorem ipsum dolor "[i % 18] + (i / 511) % 3));
  return b;
}

// Reads on from the current directory position to the end, marked by success with a null entry; a
// second listing needs Zip_File_rewindDir first.
std::vector<std::string> listNames(Zip_File *zip) {
  std::vector<std::string> names;
  Zip_Entry *e;
  while (Zip_File_readDir(zip, &e) == 0 && e != nullptr) names.push_back(ZipTest_utf8(e->name));
  return names;
}

class ZipReader : public ZipFiles {};

TEST_F(ZipReader, SizesAndEndRecords) {
  struct Case {
    const char *what;
    ZipBytes data;
    int expected;
  } cases[] = {
      {"an empty file has no entries", {}, 0},
      {"a bare end record is an empty archive", makeZip({}), 0},
      {"too short for an end record", ZipBytes(21, 0), Zip_Error_Damaged},
      {"97 bytes without an end record", ZipBytes(97, 0), Zip_Error_NoEndRecord},
      {"98 bytes without an end record", ZipBytes(98, 0), Zip_Error_NoEndRecord},
      {"a comment past the end", makeZip({{"a", text("x")}}, 0, "hi", 3), Zip_Error_Damaged},
      {"a directory larger than the file",
       [] {
         ZipBytes z = makeZip({{"a", text("x")}});
         // Without a comment the end record is the last 22 bytes, and the directory size sits 12
         // bytes into it, 10 from the end.
         z[z.size() - 10] = 0xFF; // directory size
         return z;
       }(),
       Zip_Error_Damaged},
      {"entries without a directory",
       [] {
         ZipBytes z = makeZip({});
         // The end record starts at 0 in an empty archive, and its total entry count is at offset
         // 10.
         z[10] = 1; // total entries
         return z;
       }(),
       Zip_Error_Damaged},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    File *file;
    Zip_File *zip;
    EXPECT_EQ(openBytes(c.data, &file, &zip), c.expected);
    // A null archive means that opening was refused; the checks below are for the cases that open
    // as empty archives.
    if (zip == nullptr) continue;
    // A non-null start proves that the end of the directory is reported by writing null.
    Zip_Entry *e = (Zip_Entry *)1;
    EXPECT_EQ(Zip_File_readDir(zip, &e), 0);
    EXPECT_EQ(e, nullptr);
    int error;
    ZipTest_readEntry(zip, u"a", 10, &error);
    EXPECT_EQ(error, Zip_Error_NotFound);
    EXPECT_EQ(Zip_File_close(zip), 0);
    File_close(file);
  }
}

TEST_F(ZipReader, ReadsStoredAndDeflatedEntriesInAnyChunks) {
  ZipBytes big = sample(100000);
  std::vector<Item> items = {{"dir/big.txt", big}, {"small", text("hello"), 0}, {"empty", {}},
                             {"stored.bin", big, 0}};
  // The same archive must read alike with 1000 foreign bytes before it.
  for (size_t prefix : {0, 1000}) {
    SCOPED_TRACE(prefix);
    File *file;
    Zip_File *zip;
    ASSERT_EQ(openBytes(makeZip(items, prefix), &file, &zip), 0);
    EXPECT_EQ(listNames(zip),
              (std::vector<std::string>{"dir/big.txt", "small", "empty", "stored.bin"}));
    // The sizes run from a single byte to twice the length of the largest entry.
    for (size_t chunk : {1, 7, 4096, 100000, 200000}) {
      int error;
      EXPECT_EQ(ZipTest_readEntry(zip, u"dir/big.txt", chunk, &error), big) << chunk;
      EXPECT_EQ(error, 0);
      EXPECT_EQ(ZipTest_readEntry(zip, u"small", chunk, &error), text("hello"));
      EXPECT_EQ(error, 0);
      EXPECT_EQ(ZipTest_readEntry(zip, u"empty", chunk, &error), ZipBytes());
      EXPECT_EQ(error, 0);
      EXPECT_EQ(ZipTest_readEntry(zip, u"stored.bin", chunk, &error), big) << chunk;
      EXPECT_EQ(error, 0);
    }
    // Reads of mixed sizes: some served from the entry's buffer, some
    // straight into the caller's memory.
    for (const char16_t *name : {u"stored.bin", u"dir/big.txt"}) {
      Zip_Zipped_File *zf;
      ASSERT_EQ(Zip_Zipped_File_open(zip, ZipTest_w(name), &zf), 0);
      ZipBytes got(big.size());
      size_t at = 0, n = 0;
      // The first four requests add up to 70,008 bytes, so the last one is cut to the 29,992 that
      // remain. Each read has to continue exactly where the one before ended, whichever way it was
      // served.
      for (size_t want : {(size_t)5, (size_t)50000, (size_t)3, (size_t)20000, (size_t)100000}) {
        if (at == got.size()) break;
        ASSERT_EQ(Zip_Zipped_File_read(zf, got.data() + at, std::min(want, got.size() - at), &n), 0);
        at += n;
      }
      EXPECT_EQ(at, big.size());
      EXPECT_EQ(got, big);
      EXPECT_EQ(Zip_Zipped_File_close(zf), 0);
    }
    // Rewinding reproduces the bytes.
    Zip_Zipped_File *zf;
    ASSERT_EQ(Zip_Zipped_File_open(zip, ZipTest_w(u"dir/big.txt"), &zf), 0);
    EXPECT_EQ(Zip_Zipped_File_getSize(zf), big.size());
    ZipBytes first(300), again(300);
    size_t got;
    ASSERT_EQ(Zip_Zipped_File_read(zf, first.data(), 300, &got), 0);
    // The entry is deflated, so going back to its start also means starting decompression afresh.
    ASSERT_EQ(Zip_Zipped_File_rewind(zf), 0);
    ASSERT_EQ(Zip_Zipped_File_read(zf, again.data(), 300, &got), 0);
    EXPECT_EQ(first, again);
    EXPECT_EQ(Zip_Zipped_File_close(zf), 0);
    Zip_File_close(zip);
    File_close(file);
  }
}

TEST_F(ZipReader, DamagedEntryDataIsReported) {
  ZipBytes data = sample(5000);
  // Each case spoils one field of an otherwise correct entry. openError is for faults visible in
  // the headers, readError for those that appear only once the data is read.
  struct Case {
    const char *what;
    Item item;
    int openError;
    int readError;
  } cases[] = {
      {"a wrong CRC-32 (deflated)", [&] { Item i{"e", data}; i.crcFlip = 1; return i; }(), 0,
       Zip_Error_Damaged},
      {"a wrong CRC-32 (stored)", [&] { Item i{"e", data, 0}; i.crcFlip = 4; return i; }(), 0,
       Zip_Error_Damaged},
      {"more data than declared", [&] { Item i{"e", data}; i.declaredSize = 4000; return i; }(), 0,
       Zip_Error_Damaged},
      {"less data than declared", [&] { Item i{"e", data}; i.declaredSize = 6000; return i; }(), 0,
       Zip_Error_Damaged},
      {"deflate data cut short by its compressed size",
       [&] { Item i{"e", data}; i.declaredCompressed = 20; return i; }(), 0, Zip_Error_Damaged},
      {"a compressed size past the file",
       [&] { Item i{"e", data}; i.declaredCompressed = 0x7FFFFFF0; return i; }(), Zip_Error_Damaged,
       0},
      {"stored sizes that differ",
       [&] { Item i{"e", data, 0}; i.declaredCompressed = 10; return i; }(), Zip_Error_Damaged, 0},
      {"an unknown method", [&] { Item i{"e", data, 0}; i.method = 12; return i; }(),
       Zip_Error_Damaged, 0},
      {"an encrypted entry", [&] { Item i{"e", data}; i.flags = 1; return i; }(), Zip_Error_Encrypted,
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    File *file;
    Zip_File *zip;
    // A good entry follows the spoiled one, to check that the damage stays confined to its own
    // entry.
    ASSERT_EQ(openBytes(makeZip({c.item, {"next", text("next entry follows")}}), &file, &zip), 0);
    Zip_Entry *e;
    ASSERT_EQ(Zip_File_readDir(zip, &e), 0);
    // The flag is readable from the directory even though the entry itself cannot be opened.
    EXPECT_EQ(Zip_File_isEntryEncrypted(e), c.item.flags & 1);
    // 5000 is the true size of the data, 1 and 10000 lie on either side of it; the error has to be
    // the same for all three.
    for (size_t chunk : {1, 5000, 10000}) {
      int error;
      ZipBytes got = ZipTest_readEntry(zip, u"e", chunk, &error);
      // An entry that fails to open gives no read error, so the open error takes precedence.
      EXPECT_EQ(error, c.openError != 0 ? c.openError : c.readError) << chunk;
    }
    int error;
    EXPECT_EQ(ZipTest_readEntry(zip, u"next", 64, &error), text("next entry follows"));
    EXPECT_EQ(error, 0);
    Zip_File_close(zip);
    File_close(file);
  }
}

TEST_F(ZipReader, NamesDuplicatesAndDates) {
  std::vector<Item> items = {{"same", text("first")},
                             {"x\x81y", text("cp437")},
                             {"n\x81", text("ntfs")},
                             {"caf\xC3\xA9", text("utf8")},
                             {"same", text("second")},
                             {"nodate", text("0")}};
  // Gives the byte 0x81 to the NTFS rule, while the entry before it has the same byte with the
  // Unix host.
  items[2].host = 11;
  // Bit 11 declares the name to be UTF-8, which overrides the code page rules.
  items[3].flags = 0x800;
  items[5].date = 0;
  items[5].time = 0;
  File *file;
  Zip_File *zip;
  ASSERT_EQ(openBytes(makeZip(items), &file, &zip), 0);
  // Both entries called same are counted; duplicates are not merged in the directory.
  EXPECT_EQ(Zip_Archive_getEntryCount(Zip_File_getArchive(zip)), 6);

  std::vector<Zip_Entry> entries;
  Zip_Entry *e;
  std::vector<std::u16string> names;
  std::vector<uint32_t> times;
  while (Zip_File_readDir(zip, &e) == 0 && e != nullptr) {
    names.push_back(std::u16string((const char16_t *)e->name));
    times.push_back(Zip_File_getEntryModTime(e));
  }
  ASSERT_EQ(names.size(), 6u);
  EXPECT_EQ(names[0], u"same");
  EXPECT_EQ(names[1], u"x\u00FCy");  // code page 437
  EXPECT_EQ(names[2][0], u'n');      // windows-1252, where 0x81 is undefined
  EXPECT_NE(names[2], u"n\u00FC");
  EXPECT_EQ(names[3], u"caf\u00E9"); // flag bit 11: UTF-8
  EXPECT_EQ(names[4], u"same");

  Pal_tm tm = {};
  tm.sec = 6;
  tm.min = 33;
  tm.hour = 13;
  tm.mday = 1;
  tm.mon = 0;
  // Years count from 1900 and months from 0, so this is January 2017, the default date of an Item.
  tm.year = 117;
  // A negative value leaves it to the time conversion whether daylight saving applies.
  tm.isdst = -1;
  EXPECT_EQ(times[0], Pal_mktime(&tm));
  tm = {};
  tm.mday = 1;
  tm.year = 80;
  tm.isdst = -1;
  EXPECT_EQ(times[5], Pal_mktime(&tm)) << "month and day 0 read as 1 January 1980";

  int error;
  // Listing shows both duplicates, but a lookup by name finds the later one.
  EXPECT_EQ(ZipTest_readEntry(zip, u"same", 64, &error), text("second"));
  EXPECT_EQ(ZipTest_readEntry(zip, u"caf\u00E9", 64, &error), text("utf8"));
  EXPECT_EQ(ZipTest_readEntry(zip, u"x\u00FCy", 64, &error), text("cp437"));
  ZipTest_readEntry(zip, u"nothere", 64, &error);
  EXPECT_EQ(error, Zip_Error_NotFound);
  // The loop above ran to the end of the directory, so without this the listing would be empty.
  Zip_File_rewindDir(zip);
  EXPECT_EQ(listNames(zip).size(), 6u);
  Zip_File_close(zip);
  File_close(file);
}

TEST_F(ZipReader, TheDefaultCharacterSetChoosesTheCodePage) {
  // The fixture's own properties are put aside for the length of the test and put back at its end.
  Pal_Properties *saved = ctx->properties;
  ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"ZipTest");
  ASSERT_NE(ctx->properties, nullptr);
  // The same stored byte, 0xC1, is decoded under each setting; an unknown set falls back to code
  // page 437.
  struct Case {
    const char16_t *setting;
    std::u16string name;
  } cases[] = {
      {u"koi8-r", u"\u0430"},        // KOI8-R 0xC1
      {u"windows-1252", u"\u2534"},  // means code page 437 unless made on NTFS
      {u"no-such-set", u"\u2534"},
  };
  for (const Case &c : cases) {
    // Set before the archive is opened, so that the new value is in force when its names are
    // decoded.
    Pal_Properties_setString(ctx, ctx->properties, "DefaultCharacterSet",
                             (const uint16_t *)c.setting, 0);
    File *file;
    Zip_File *zip;
    ASSERT_EQ(openBytes(makeZip({{"\xC1", text("x")}}), &file, &zip), 0);
    Zip_Entry *e;
    ASSERT_EQ(Zip_File_readDir(zip, &e), 0);
    EXPECT_EQ(std::u16string((const char16_t *)e->name), c.name);
    Zip_File_close(zip);
    File_close(file);
  }
  Pal_Properties_finalise(ctx, ctx->properties);
  ctx->properties = saved;
}

/* ---- the corpus against Python's zipfile -------------------------------------- */

struct Expected {
  bool archiveOk = false; // Python reads the directory
  // The ZIP64 end record signature occurs somewhere in the file's bytes.
  bool zip64 = false;
  struct Entry {
    // Name in UTF-8, decoded from the hexadecimal form the script prints.
    std::string name;
    uint32_t size;
    int method;
    int flags;
    int host;
    // The extra field holds a block with id 1, the ZIP64 one.
    bool zip64;
    // Python could read the data and its checksum matched; otherwise crc is 0.
    bool ok;
    uint32_t crc;
  };
  std::vector<Entry> entries;
};

// Turns each pair of digits into one byte, so 4a21 becomes J and !; an odd last digit is dropped.
// Hexadecimal keeps spaces and line breaks in names from upsetting the word-by-word reading of the
// script's output.
std::string fromHex(const std::string &h) {
  std::string s;
  for (size_t i = 0; i + 1 < h.size(); i += 2) s.push_back((char)std::stoi(h.substr(i, 2), nullptr, 16));
  return s;
}

// Python's view of each archive, or an empty map when Python is missing.
std::map<std::string, Expected> pythonView(const std::vector<std::string> &paths) {
  std::map<std::string, Expected> view;
  char scriptName[] = "/tmp/kelda-zipview-XXXXXX";
  int fd = mkstemp(scriptName);
  if (fd < 0) return view;
  std::string script = scriptName;
  FILE *f = fdopen(fd, "w");
  if (f == nullptr) return view;
  // Prints an A line for each archive and, if it could be read, an E line for each of its entries.
  // An empty name is printed as a dash, since an empty field would shift the ones after it.
  fputs("import sys, zipfile, zlib, struct\n"
        "for p in sys.argv[1:]:\n"
        "  z64 = b'PK\\x06\\x06' in open(p, 'rb').read()\n"
        "  try:\n"
        "    z = zipfile.ZipFile(p); infos = z.infolist()\n"
        "  except Exception:\n"
        "    print('A', p, 'BAD', int(z64)); continue\n"
        "  print('A', p, 'OK', int(z64))\n"
        "  for i in infos:\n"
        "    x = i.extra; z64 = 0; k = 0\n"
        "    while k + 4 <= len(x):\n"
        "      t, n = struct.unpack('<HH', x[k:k+4]); z64 |= t == 1; k += 4 + n\n"
        "    try:\n"
        "      d = z.read(i); s = 'OK %d' % zlib.crc32(d)\n"
        "    except Exception:\n"
        "      s = 'BAD 0'\n"
        "    print('E', i.filename.encode('utf-8', 'surrogatepass').hex() or '-', i.file_size,"
        " i.compress_type, i.flag_bits, i.create_system, int(z64), s)\n",
        f);
  fclose(f);
  std::string command = "python3 " + script;
  for (const std::string &p : paths) command += " '" + p + "'";
  command += " 2>/dev/null";
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return view;
  char line[4096];
  // The archive named by the latest A line; the E lines that follow belong to it.
  std::string current;
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream in(line);
    std::string tag;
    in >> tag;
    if (tag == "A") {
      std::string status;
      int z64;
      in >> current >> status >> z64;
      view[current].archiveOk = status == "OK";
      view[current].zip64 = z64 != 0;
    } else if (tag == "E") {
      Expected::Entry e;
      std::string hex, status;
      // A CRC-32 reaches 4,294,967,295, which does not fit a 32-bit int, so it is read wide and
      // narrowed below.
      long long crc;
      int z64;
      in >> hex >> e.size >> e.method >> e.flags >> e.host >> z64 >> status >> crc;
      e.name = hex == "-" ? "" : fromHex(hex);
      e.zip64 = z64 != 0;
      e.ok = status == "OK";
      e.crc = (uint32_t)crc;
      view[current].entries.push_back(e);
    }
  }
  // A failing interpreter may have printed part of its output; clearing the map makes the caller
  // skip instead of comparing against half a view.
  if (pclose(pipe) != 0) view.clear();
  remove(script.c_str());
  return view;
}

// Returns an empty list when the corpus folder is not defined, the listing cannot start or no file
// is found; the caller then skips.
std::vector<std::string> corpusArchives() {
  std::vector<std::string> paths;
#ifdef KELDA_CORPUS_DIR
  std::string root = KELDA_CORPUS_DIR;
  FILE *list = popen(("find '" + root + "/zip' '" + root + "/docx' '" + root + "/xlsx' '" + root +
                      "/pptx' -type f 2>/dev/null | sort")
                         .c_str(),
                     "r");
  if (list == nullptr) return paths;
  char line[4096];
  while (fgets(line, sizeof line, list) != nullptr) {
    std::string p = line;
    while (!p.empty() && (p.back() == '\n' || p.back() == '\r')) p.pop_back();
    if (!p.empty()) paths.push_back(p);
  }
  pclose(list);
#endif
  return paths;
}

TEST_F(ZipReader, CorpusMatchesPythonZipfile) {
  std::vector<std::string> paths = corpusArchives();
  if (paths.empty()) GTEST_SKIP() << "no corpus";
  std::map<std::string, Expected> view = pythonView(paths);
  if (view.empty()) GTEST_SKIP() << "python3 is not available";
  int archivesRead = 0;
  for (const std::string &path : paths) {
    SCOPED_TRACE(path);
    // A path the script did not report gets a default record here, with archiveOk false, and so is
    // held to the looser checks.
    const Expected &want = view[path];
    File *file;
    ASSERT_EQ(ZipTest_openFile(path, File_Mode_Read, &file), 0);
    Zip_File *zip = nullptr;
    int error = Zip_File_open(ctx, file, &zip);
    // ZIP64 is not supported; archives that unzip finds damaged (status 2
    // or more; 1 is a warning) may be refused.
    bool unsupported = want.zip64;
    // One ZIP64 entry is enough to exempt the whole archive from having to open.
    for (const Expected::Entry &e : want.entries) unsupported |= e.zip64;
    if (error != 0 && want.archiveOk && !unsupported) {
      int status = system(("unzip -tqq '" + path + "' >/dev/null 2>&1").c_str());
      // A shell or unzip killed by a signal gives no exit status and does not excuse the refusal.
      unsupported = WIFEXITED(status) && WEXITSTATUS(status) >= 2;
    }
    // Of entries that share a name, lookups find the last.
    std::map<std::string, uint32_t> lastCrc;
    // Later entries overwrite earlier ones of the same name, which leaves the checksum a lookup by
    // name should produce.
    for (const Expected::Entry &e : want.entries) lastCrc[e.name] = e.crc;
    if (!want.archiveOk || unsupported) {
      if (error != 0) {
        // Even an excused refusal must be one of the two errors for a bad archive, not some
        // unrelated code.
        EXPECT_TRUE(error == Zip_Error_Damaged || error == Zip_Error_NoEndRecord) << error;
      }
    } else if (error != 0) {
      ADD_FAILURE() << "Python reads it, we give " << error;
    }
    if (error != 0) {
      File_close(file);
      continue;
    }
    Zip_Entry *entry;
    // Steps through Python's list alongside the directory; both are expected in stored order.
    size_t index = 0;
    while (Zip_File_readDir(zip, &entry) == 0 && entry != nullptr) {
      std::string name = ZipTest_utf8(entry->name);
      uint32_t size = entry->size;
      std::u16string wname((const char16_t *)entry->name);
      if (index >= want.entries.size()) {
        EXPECT_TRUE(unsupported || !want.archiveOk) << "an entry more than Python lists";
        // Ends the comparison, as Python has no entry left to compare with.
        break;
      }
      const Expected::Entry &e = want.entries[index++];
      // Python decodes such names as code page 437 while the reader takes windows-1252, so names
      // outside ASCII differ and are not compared.
      bool ntfsName = e.host == 11 && (e.flags & 0x800) == 0;
      if (!ntfsName && want.archiveOk) {
        EXPECT_EQ(name, e.name);
      }
      if (!e.zip64 && want.archiveOk) {
        EXPECT_EQ(size, e.size) << name;
      }
      int readError;
      // The lookup goes by name, so for a duplicate this returns the last entry's data and not
      // that of the entry being listed.
      ZipBytes data = ZipTest_readEntry(zip, wname, 4096, &readError);
      // Strict only where Python read the data and the entry uses a method the reader knows. For
      // the rest a failure is accepted if it is one of the three listed errors.
      if (e.ok && want.archiveOk && !e.zip64 && (e.method == 0 || e.method == 8) && !ntfsName) {
        EXPECT_EQ(readError, 0) << name;
        EXPECT_EQ((uint32_t)crc32(0, data.data(), (uInt)data.size()), lastCrc[e.name]) << name;
      } else if (readError != 0) {
        EXPECT_TRUE(readError == Zip_Error_Damaged || readError == Zip_Error_Encrypted ||
                    readError == Zip_Error_NotFound)
            << name << " " << readError;
      }
    }
    if (want.archiveOk && !unsupported) {
      // Catches a directory that ends early; surplus entries were caught inside the loop.
      EXPECT_EQ(index, want.entries.size());
      archivesRead++;
    }
    Zip_File_close(zip);
    File_close(file);
  }
  // Guards against a run in which almost every archive was excused and nothing was really
  // compared.
  EXPECT_GT(archivesRead, 40);
}

} // namespace
