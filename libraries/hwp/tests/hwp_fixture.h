// Helpers of the HWP reader's tests: records and whole files made in the
// test (compound files written by the engine's own writer to a temporary
// file), raw deflate, translation into a new document, and the document's
// text and styles read back.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_files.h"
#include "libraries/core/tests/support/test_folder.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/hwp/hwp_internal.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/start/file_registrars.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/streams/ole/ole.h"

namespace hwptest {

using Bytes = std::string;

// Low byte first, and bits above 16 are dropped: 0x1234 gives the bytes 34 12. The braces build a
// string of exactly two characters, so zero bytes are kept.
inline Bytes u16(uint32_t v) { return Bytes{(char)(v & 0xFF), (char)((v >> 8) & 0xFF)}; }
inline Bytes u32(uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }
inline Bytes units(const std::u16string &s) {
  Bytes b;
  for (char16_t c : s) b += u16(c);
  return b;
}

// One record: header word (tag id, level, size) and data.
inline Bytes record(uint32_t tag, uint32_t level, const Bytes &data) {
  // The header word has twelve bits for the size, and 4095 there means that the real size follows
  // in its own word. Data of exactly 4095 bytes must therefore take the long form as well. For tag
  // 66, level 0 and 22 bytes the word is 0x01600042. Tag and level are not masked, so each must
  // stay below 1024.
  uint32_t size = (uint32_t)data.size();
  if (size >= 4095) return u32(tag | level << 10 | 4095u << 20) + u32(size) + data;
  return u32(tag | level << 10 | size << 20) + data;
}

inline Bytes deflateRaw(const Bytes &in) {
  z_stream z = {};
  // Negative window bits ask zlib for a bare deflate stream, without the zlib header and checksum.
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the largest possible output, so a single call with Z_FINISH completes the
  // stream; the string is then cut to the bytes really written.
  Bytes out(deflateBound(&z, in.size()) + 16, '\0');
  z.next_in = (Bytef *)in.data();
  z.avail_in = (uInt)in.size();
  z.next_out = (Bytef *)out.data();
  z.avail_out = (uInt)out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Builds 256 bytes: the signature from 0, the version at 32 and the flags at 36, the rest zero. A
// signature must fit in the first 32 bytes, or the version overwrites its end.
inline Bytes fileHeader(uint32_t version = 0x05000304, uint32_t flags = 0, const char *signature = "HWP Document File") {
  Bytes h(256, '\0');
  memcpy(&h[0], signature, strlen(signature));
  Bytes v = u32(version) + u32(flags);
  memcpy(&h[32], v.data(), 8);
  return h;
}

inline Bytes readFile(const std::filesystem::path &p) {
  const std::string bytes = KeldaTest_readFile(p);
  return Bytes(bytes.begin(), bytes.end());
}

// Streams of a file by path ("FileHeader", "BodyText/Section0", ...).
struct Stream {
  // Either a bare name in the root or one storage and a name; compound() splits at the first slash
  // only.
  std::string path;
  Bytes bytes;
};

// Each byte becomes one unit without UTF-8 decoding, so names must be ASCII.
inline std::u16string wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Paragraph records of a section at level byte 0: header with shape id,
// text, one run of shape, extra records after.
inline Bytes paragraph(const std::u16string &text, uint16_t paraShape = 0, uint32_t charShape = 0,
                       const Bytes &more = "", uint32_t level = 0) {
  // 22 bytes with the paragraph shape id at offset 8. The text and run records go one level
  // deeper, which makes them children of this header, while "more" is appended as it is and must
  // carry its own levels. Empty text writes no text record at all.
  Bytes header = u32(0) + u32(0) + u16(paraShape) + Bytes(12, '\0');
  Bytes out = record(66, level, header);
  if (!text.empty()) out += record(67, level + 1, units(text));
  out += record(68, level + 1, u32(0) + u32(charShape));
  return out + more;
}

// A DocInfo stream: ID mappings with counts, then the records.
inline Bytes docInfo(const std::vector<uint32_t> &counts, const Bytes &records) {
  // The counts are written as given and not checked against the records, so a test can also make
  // them disagree.
  Bytes m;
  for (uint32_t c : counts) m += u32(c);
  return record(16, 0, u32(1)) + record(17, 0, m) + records;
}

inline Bytes faceRecord(const std::u16string &name) {
  // The length counts UTF-16 units, not bytes: "Serif" gives one zero byte, the length 5 and ten
  // bytes of name, 13 in all.
  return record(19, 1, Bytes(1, '\0') + u16((uint32_t)name.size()) + units(name));
}

inline Bytes charShapeRecord(uint32_t baseSize = 1000, uint32_t property = 0, uint32_t colour = 0,
                             uint16_t latinFace = 0) {
  // Seven two-byte face ids come first, of which latinFace is the second, then 28 zero bytes. That
  // puts the base size at offset 42 and the property word at 46; the data is 68 bytes long.
  Bytes d = u16(0) + u16(latinFace) + Bytes(10, '\0') + Bytes(28, '\0');
  d += u32(baseSize) + u32(property) + Bytes(2, '\0') + u32(colour) + u32(0) + u32(0xFFFFFFFF) + u32(0);
  return record(21, 1, d);
}

inline Bytes paraShapeRecord(uint32_t property1 = 0, uint32_t lineSpacing = 160, uint16_t numbering = 0,
                             uint16_t borderFill = 0) {
  // The field order fixes the offsets: line spacing at 24, numbering at 30 and border/fill at 32,
  // for 34 bytes in all.
  Bytes d = u32(property1) + u32(0) + u32(0) + u32(0) + u32(0) + u32(0) + u32(lineSpacing) + u16(0) +
            u16(numbering) + u16(borderFill);
  return record(25, 1, d);
}

inline Bytes borderFillRecord(uint32_t background = 0xFFFFFF, bool fill = true) {
  // Four six-byte border lines follow the first two bytes, then six zero bytes, so the fill flag
  // lands at offset 32. Without a fill the data ends after it at 36 bytes; with one it is 44.
  Bytes d = u16(0);
  for (int i = 0; i < 4; i++) d += Bytes(1, '\x01') + Bytes(1, '\x02') + u32(0);
  d += Bytes(6, '\0') + u32(fill ? 1 : 0);
  if (fill) d += u32(background) + Bytes(4, '\0');
  return record(20, 1, d);
}

// The usual tables: one face, one border/fill, n character shapes, one
// paragraph shape (ID mappings sized to them).
inline Bytes simpleDocInfo(int charShapes = 4, const Bytes &extra = "", std::vector<uint32_t> counts = {}) {
  // Slots 2, 8, 9 and 13 count the faces, border/fills, character shapes and paragraph shapes
  // added below. Records passed in extra are not counted, so a caller who needs them counted gives
  // a full list, which replaces this one.
  if (counts.empty()) {
    counts.assign(15, 0);
    counts[2] = 1;
    counts[8] = 1;
    counts[9] = (uint32_t)charShapes;
    counts[13] = 1;
  }
  Bytes r = faceRecord(u"Serif") + borderFillRecord();
  // Each shape gets its own base size, 1000, 1100, 1200 and so on, so a test can tell from the
  // size which shape was applied.
  for (int i = 0; i < charShapes; i++) r += charShapeRecord(1000 + 100 * i);
  r += paraShapeRecord();
  return docInfo(counts, r + extra);
}

} // namespace hwptest

// A test with the document engine, local files and the converters.
class HwpTest : public EdrTest {
protected:
  std::filesystem::path dir;

  void SetUp() override {
    EdrTest::SetUp();
    // mkdtemp writes the chosen name back into this array, so it has to be writable and holds the
    // real path afterwards.
    char tmpl[] = "/tmp/hwp_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("KELDA_DIRECTORY", tmpl, 1); // local files: file://localhost/<name>
    run([this] {
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
      ASSERT_EQ(Uconv_initialise(ctx), 0);
    });
  }
  void TearDown() override {
    // Shut down in the reverse order of SetUp, with the folder removed only after the file systems
    // have stopped and the base class last.
    run([this] {
      Uconv_finalise(ctx);
      Fs_finalise(ctx, Fs_Systems_registerLegacy);
    });
    KeldaTest_dropFolder(dir);
    EdrTest::TearDown();
  }

  // A compound file holding the streams, written by the engine's writer.
  hwptest::Bytes compound(const std::vector<hwptest::Stream> &streams) {
    std::filesystem::path p = dir / "made.hwp";
    // The name is the same on each call, so the file of an earlier call in the same test is
    // removed first.
    std::filesystem::remove(p);
    run([&] {
      std::string text = "file://localhost/made.hwp";
      Url *url = Url_createFromUtf8(text.c_str());
      ASSERT_NE(url, nullptr);
      Ole_docFile *doc = nullptr;
      ASSERT_EQ(Ole_docFile_create(url, &doc, ctx), 0);
      Url_destroy(url);
      // Storages already made, by name, with their entry ids. "BodyText/Section0" creates
      // BodyText, and "BodyText/Section1" then finds it here instead of creating a second one. A
      // parent of 0 is the root.
      std::vector<std::pair<std::string, uint32_t>> storages;
      for (const hwptest::Stream &s : streams) {
        uint32_t parent = 0;
        std::string name = s.path;
        size_t slash = name.find('/');
        if (slash != std::string::npos) {
          std::string storage = name.substr(0, slash);
          name = name.substr(slash + 1);
          bool found = false;
          for (auto &st : storages)
            if (st.first == storage) parent = st.second, found = true;
          if (!found) {
            std::u16string w = hwptest::wide(storage);
            ASSERT_EQ(Ole_entry_createDirectory(doc, 0, (const uint16_t *)w.c_str(), nullptr, &parent), 0);
            storages.push_back({storage, parent});
          }
        }
        std::u16string w = hwptest::wide(name);
        Ole_stream *st = nullptr;
        ASSERT_EQ(Ole_stream_createByName(doc, &st, parent, (const uint16_t *)w.c_str()), 0);
        // An empty stream is still created; only the write is left out.
        if (!s.bytes.empty()) {
          ASSERT_EQ(Ole_stream_writeGeneric(st, s.bytes.data(), (uint32_t)s.bytes.size()), 0);
        }
      }
      // Sync and close must both come before the file is read back from disk below.
      ASSERT_EQ(Ole_docFile_sync(doc), 0);
      ASSERT_EQ(Ole_docFile_close(&doc), 0);
    });
    return hwptest::readFile(p);
  }

  // A whole HWP file: header, DocInfo and sections (compressed when flags
  // bit 0 is set), and extra streams.
  hwptest::Bytes hwpFile(const hwptest::Bytes &info, const std::vector<hwptest::Bytes> &sections,
                         uint32_t flags = 0, uint32_t version = 0x05000304,
                         const std::vector<hwptest::Stream> &extra = {}) {
    // The header stays uncompressed, since the flags that announce compression are in it. Extra
    // streams are stored as given, so the caller deflates them where needed.
    bool z = flags & 1;
    std::vector<hwptest::Stream> s = {{"FileHeader", hwptest::fileHeader(version, flags)},
                                      {"DocInfo", z ? hwptest::deflateRaw(info) : info}};
    for (size_t i = 0; i < sections.size(); i++)
      s.push_back({"BodyText/Section" + std::to_string(i), z ? hwptest::deflateRaw(sections[i]) : sections[i]});
    for (const auto &e : extra) s.push_back(e);
    return compound(s);
  }

  File *memFile(const hwptest::Bytes &bytes) {
    // The file works on its own copy, so the caller's string need not outlive it. The added byte
    // keeps the request above zero for empty input.
    void *copy = Pal_Mem_malloc(bytes.size() + 1);
    memcpy(copy, bytes.data(), bytes.size());
    File *f = nullptr;
    EXPECT_EQ(File_openMemFss(copy, bytes.size(), 1, File_Mode_Read, &f, nullptr, ctx), 0);
    return f;
  }

  // Translates bytes into a new document; body sees it before it goes.
  int translate(const hwptest::Bytes &bytes, std::function<void(Edr *)> body = nullptr) {
    // Stays -1 if the document cannot be created, so a test expecting 0 or a particular error code
    // fails.
    int err = -1;
    run([&] {
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      File *f = memFile(bytes);
      err = DA_Hangul_translate(ctx, nullptr, nullptr, f, doc, root);
      // Runs after a failed translation too, so a body must cope with an empty or partly filled
      // document. It must not keep pointers into the document, which is destroyed just below.
      if (body) body(doc);
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    });
    return err;
  }

  int score(const hwptest::Bytes &bytes, uint32_t *type, uint64_t *posAfter = nullptr) {
    int s = -1;
    run([&] {
      File *f = memFile(bytes);
      EXPECT_EQ(DA_Hangul_evaluateContent(ctx, nullptr, f, &s, type), 0);
      // posAfter receives 0 when the file stands at its start again and 1 otherwise; it is no byte
      // offset. Input shorter than four bytes reports 1.
      if (posAfter != nullptr) {
        const unsigned char *d = nullptr;
        size_t n = 0;
        // The next read starts where the file stands: the first bytes when rewound.
        EXPECT_EQ(File_read(f, 4, &d, &n), 0);
        *posAfter = n >= 4 && memcmp(d, bytes.data(), 4) == 0 ? 0 : 1;
        File_readDone(f, 0);
      }
      File_close(f);
    });
    return s;
  }
};

// Everything the document holds as text, in order.
inline void hwpCollect(Edr_Obj obj, std::u16string &out) {
  // Goes depth first through the siblings, so text comes out in tree order. Nothing is put between
  // the pieces, so neighbouring paragraphs run together, and objects that are neither text nor
  // groups are passed over. The object given must itself be a group.
  for (Edr_Obj o = Edr_getGroupData(obj)->first; o != nullptr; o = o->next) {
    if (Edr_getObjectType(o) == Edr_ObjectType_Text) {
      Edr_Text *t = Edr_getTextData(o);
      out.append((const char16_t *)t->chars, (size_t)t->length);
    } else if (Edr_getObjectType(o) == Edr_ObjectType_Group) {
      hwpCollect(o, out);
    }
  }
}

inline std::u16string hwpText(Edr *doc) {
  std::u16string out;
  hwpCollect(doc->root, out);
  return out;
}

// The rule of the sheet with style name id, or null.
inline Edr_StyleRule *hwpRule(Edr *doc, int32_t id) {
  Edr_StyleSheet *sheet = nullptr;
  // A missing sheet and a missing rule both give null, and the first rule with the id wins.
  if (Edr_getStyleSheet(doc, nullptr, &sheet) != 0 || sheet == nullptr) return nullptr;
  for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr; r = Edr_StyleSheet_nextRule(sheet, r))
    if (Edr_StyleRule_getSimpleSelector(r) == id) return r;
  return nullptr;
}

inline int32_t hwpFirstStyle(Edr_Obj group) {
  // Local room for Edr_Group_styleNames to use, so the first id is returned by value and not as a
  // pointer. A group without style names gives 0.
  int32_t sOne[2];
  const int32_t *s = Edr_Group_styleNames(Edr_getGroupData(group), sOne);
  return s != nullptr ? s[0] : 0;
}
