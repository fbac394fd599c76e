// Every drawing group and drawing of the corpus's .doc, .xls and .ppt files,
// read beside an independent walker (escher_walker.py, with olefile), and
// the drawing information built from them in a document.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_files.h"
#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/drawing/escher/escher_emit.h"
#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/powerpoint/tests/escher_trace.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/streams/ole/ole.h"

namespace {

// One line of the walker's listing with the bytes it wrote for it. The tests compare kind with
// "dgg" for a drawing group and treat the rest as drawings, the second test taking just "dg". The
// detail is compared as a whole string with what describeGroup or describeDrawing builds, so a
// change of format has to be made on both sides.
struct Segment {
  std::string kind, file, detail;
  std::vector<unsigned char> bytes;
};

// Gathers the paths by extension in either letter case. A folder that cannot be opened is passed
// over, so an absent corpus gives an empty list and the tests skip instead of failing.
std::vector<std::string> corpusFiles() {
  std::vector<std::string> out;
  for (const char *folder : {"doc", "xls", "ppt"}) {
    std::string dir = std::string(KELDA_CORPUS_DIR) + "/" + folder;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) continue;
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      // The name must be longer than its extension, so a file called just ".doc" is not taken.
      if (lower.size() > 4 && (lower.substr(lower.size() - 4) == ".doc" || lower.substr(lower.size() - 4) == ".xls" ||
                               lower.substr(lower.size() - 4) == ".ppt"))
        out.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  // The order readdir gives is unspecified; sorting keeps the walker's arguments, and with them
  // the order of the segments, the same from run to run.
  std::sort(out.begin(), out.end());
  return out;
}

// Runs the walker over the files; its segments in order.
std::vector<Segment> walk(const std::vector<std::string> &files) {
  // mkdtemp overwrites the six X's in place, so this has to be a writable array and not a pointer
  // to a literal. If no folder can be made the result is empty, which the callers' check on the
  // segment count turns into a failure.
  char dir[] = "/tmp/escher_walk_XXXXXX";
  std::vector<Segment> out;
  if (mkdtemp(dir) == nullptr) return out;
  std::string command = std::string("/usr/bin/python3 ") + KELDA_SOURCE_DIR +
                        "/libraries/powerpoint/tests/escher_walker.py " + dir;
  // The quotes keep a path with spaces in it a single argument of the shell command.
  for (const std::string &f : files) command += " '" + f + "'";
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  // A listing line has to fit here with its newline, since each fgets result is parsed as a
  // complete segment.
  char line[65536];
  while (fgets(line, sizeof line, p) != nullptr) {
    std::istringstream in(line);
    Segment s;
    int n = 0;
    in >> s.kind >> n >> s.file;
    // Reading the file name stops before the space that follows it, so the detail keeps that
    // leading space. This is why the strings of describeGroup and describeDrawing begin with one.
    std::getline(in, s.detail);
    std::string bin = std::string(dir) + "/" + std::to_string(n) + ".bin";
    const std::string bytes = KeldaTest_readFile(bin);
    s.bytes.assign(bytes.begin(), bytes.end());
    // The bytes are in memory by now; removing each file at once keeps the temporary folder small
    // over a large corpus.
    unlink(bin.c_str());
    out.push_back(s);
  }
  pclose(p);
  // A segment the walker wrote but did not list is removed with the folder.
  std::error_code ignored;
  // The overload with an error code does not throw for a file system error, so a failed clean-up
  // leaves the test result alone.
  std::filesystem::remove_all(dir, ignored);
  return out;
}

// Writes the blip sizes in store order in the walker's format: sizes 120 and 64 give " blips
// 120,64", and a group without blips gives " blips " with its trailing space.
std::string describeGroup(const Escher *e) {
  std::string s = " blips ";
  for (uint32_t i = 0; i < e->blipCount; i++) s += (i ? "," : "") + std::to_string(e->blips[i].size);
  return s;
}

// Writes a drawing in the walker's format. Drawing 1 with shape 1024 of flags 5 and no background
// gives " id 1 shapes 1024:5 background -". A dash stands for an empty shape list too.
std::string describeDrawing(const Escher_Drawing *d) {
  std::string s = " id " + std::to_string(d->drawingId) + " shapes ";
  for (uint32_t i = 0; i < d->shapeCount; i++)
    s += (i ? "," : "") + std::to_string(d->shapes[i].spid) + ":" + std::to_string(d->shapes[i].flags);
  if (d->shapeCount == 0) s += "-";
  // The background counts as absent only when its id and its flags are both zero; one with flags
  // but no id is written as 0.
  s += " background " + (d->background.spid || d->background.flags ? std::to_string(d->background.spid) : "-");
  return s;
}

class EscherCorpus : public EdrTest {};

TEST_F(EscherCorpus, DrawingGroupsAndDrawingsMatchTheWalker) {
  std::vector<std::string> files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  std::vector<Segment> segments = walk(files);
  // A walker that fails to start or stops early just yields few segments, and the loops below
  // would then pass without testing anything.
  ASSERT_GT(segments.size(), 20u) << "the walker found the drawings";
  run([&] {
    ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
    ASSERT_EQ(Image_Formats_initialise(ctx), 0);
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    int groups = 0, drawings = 0, decoded = 0, idChecked = 0, emittedPaths = 0;
    for (const Segment &s : segments) {
      SCOPED_TRACE(s.file + " " + s.kind);
      Escher *e = nullptr;
      ASSERT_EQ(Escher_createFromMemory(ctx, nullptr, s.bytes.data(), (uint32_t)s.bytes.size(), &e, nullptr, nullptr,
                                        nullptr),
                0);
      if (s.kind == "dgg") {
        groups++;
        EXPECT_EQ(describeGroup(e), s.detail);
        // Only workbooks have their pictures decoded here, as their blips lie in the drawing group
        // itself and so in the segment's bytes.
        bool inlineBlips = s.file.size() > 4 && s.file.substr(s.file.size() - 4) == ".xls";
        Edr *doc = nullptr;
        Edr_Obj root = nullptr;
        ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
        ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
        e->doc = doc;
        ASSERT_EQ(Escher_setEdrDrawingInfo(e, doc), 0);
        if (inlineBlips) {
          // Blips kept in the drawing group decode as pictures of the
          // document's drawing information.
          ASSERT_EQ(Escher_registerBstore(e), 0);
          for (uint32_t i = 0; i < e->blipCount; i++) {
            Image_Handle *image = nullptr;
            Edr_Drawing_getBlip(doc, i, &image, nullptr, nullptr);
            // Blips of other kinds are still asked for above, but nothing is expected of the
            // answer, so a null image is accepted for them.
            if (e->blips[i].kind == Escher_Blip_Other) continue;
            ASSERT_NE(image, nullptr) << i;
            // Decoded on its first claim.
            Wasp_Bitmap *bitmap = nullptr;
            Image_Claim *claim = nullptr;
            // Starts at a failing value, so a claim that never writes the status cannot pass the
            // check for 0.
            int status = -1;
            EXPECT_EQ(Image_claim(image, Pixel_Format_b5g6r5, 0, nullptr, nullptr, 0, nullptr, &bitmap, nullptr,
                                  &status, &claim),
                      0)
                << i;
            EXPECT_EQ(status, 0) << i;
            ASSERT_NE(bitmap, nullptr) << i;
            EXPECT_GT(bitmap->width, 0) << i;
            EXPECT_GT(bitmap->height, 0) << i;
            // The bitmap belongs to the claim, so its width and height are read before the
            // release.
            Image_release(image, claim);
            decoded++;
          }
        }
        // A new shape made through the document model takes the next free
        // id of its drawing's cluster, read from the file.
        if (e->clusterCount != 0 && idChecked < 4) {
          // Works out the expected id from the file's cluster table alone, for the drawing that
          // owns the first cluster. At most four drawing groups are checked this way.
          uint32_t drawingId = e->clusters[0].drawingId, expected = 0, c = 0;
          // Stops at the drawing's first cluster with room left; c equal to clusterCount means
          // that none was found.
          for (c = 0; c < e->clusterCount; c++)
            if (e->clusters[c].drawingId == drawingId && e->clusters[c].used < 1024) break;
          // Cluster c covers the ids from (c + 1) * 1024. With c = 2 and 5 ids used, the next is 3
          // * 1024 + 5 = 3077. When the drawing's clusters are full, a new one goes after the
          // last: with 3 clusters the id is 4 * 1024 = 4096.
          expected = c < e->clusterCount ? (c + 1) * 1024 + e->clusters[c].used : (e->clusterCount + 1) * 1024;
          Edr_Obj drawing = nullptr, shape = nullptr;
          int32_t type = 0;
          ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &drawing), 0);
          ASSERT_EQ(Edr_Dict_addCharString(doc, "Drawing", &type), 0);
          ASSERT_EQ(Edr_Obj_setGroupType(doc, drawing, type), 0);
          // Ties the new group to the drawing id from the file, so that the shape made inside it
          // is numbered from that drawing's clusters and not as part of a new drawing.
          ASSERT_EQ(Edr_Drawing_registerDrawing(doc, drawing, drawingId, 0, 0), 0);
          ASSERT_EQ(Edr_Primitive_drawing(doc, drawing, Edr_InsertPosition_LastChild, &shape, "rect", nullptr, 0, 0), 0);
          uint32_t id = 0;
          EXPECT_EQ(Edr_Drawing_getShapeId(doc, shape, &id), 0);
          EXPECT_EQ(id, expected);
          Edr_Obj_releaseHandle(doc, shape);
          Edr_Obj_releaseHandle(doc, drawing);
          idChecked++;
        }
        Edr_Obj_releaseHandle(doc, root);
        Edr_destroy(doc);
      } else {
        drawings++;
        // Reading has to begin at the drawing container's header, the first byte of the segment.
        Escher_stream_seek(&e->main, 0, 0);
        Escher_Drawing *d = nullptr;
        ASSERT_EQ(Escher_readDrawing(e, &d), 0);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(describeDrawing(d), s.detail);
        // Every shape emits into the document model: the top group walks
        // its members, each shape into a box of its own.
        Edr *doc = nullptr;
        Edr_Obj root = nullptr;
        ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
        for (uint32_t i = 0; i < d->shapeCount; i++) {
          // Members of a group are reached by emitting the group; emitting them here as well would
          // put them into the document twice.
          if (d->shapes[i].groupDepth != 0) continue;
          // Made anew for each shape because emission may change the box, as it does for shapes
          // turned near a quarter.
          BoundingBox box = {0, 0, 0x40000, 0x30000};
          EXPECT_EQ(Escher_emitShape(doc, root, e, d, (int)i, &box, 0), 0) << "shape " << i;
        }
        // Counts only paths directly under the root; those inside a nested group are not looked
        // for.
        for (Edr_Obj o = Edr_getFirstObjectInGroup(root); o != nullptr; o = Edr_getNextObjectInGroup(o))
          emittedPaths += Edr_getObjectType(o) == Edr_ObjectType_Path;
        Edr_Obj_releaseHandle(doc, root);
        Edr_destroy(doc);
        Escher_Drawing_destroy(d);
      }
      Escher_destroy(e);
    }
    // Lower bounds, so that a corpus or walker that yields almost nothing of one kind fails
    // instead of passing over empty loops.
    EXPECT_GT(groups, 10);
    EXPECT_GT(drawings, 30);
    EXPECT_GT(decoded, 0) << "some pictures decoded";
    EXPECT_GT(idChecked, 0);
    EXPECT_GT(emittedPaths, 30) << "the drawings' shapes became paths";
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    Image_finalise(ctx);
  });
}

// The shapes of a drawing as its records give them, read here apart from the
// reader: by shape id, the type, the flags and the simple properties of the
// option tables.
struct RecordShape {
  uint32_t type = 0, flags = 0;
  std::map<uint32_t, uint32_t> props;
  // Needed beside get, which gives 0 both for an absent property and for one stored as 0, wherever
  // the default is not 0.
  bool has(uint32_t id) const { return props.count(id) != 0; }
  uint32_t get(uint32_t id) const {
    auto i = props.find(id);
    return i == props.end() ? 0 : i->second;
  }
};

// Little-endian reads without a range check: the caller must know that the bytes are there. The
// bytes 34 12 give 0x1234.
uint32_t le16(const std::vector<unsigned char> &b, size_t o) { return b[o] | b[o + 1] << 8; }
uint32_t le32(const std::vector<unsigned char> &b, size_t o) { return le16(b, o) | le16(b, o + 2) << 16; }

// Calls fn(instance, type, body start, body end) for each record between
// start and end.
void eachRecord(const std::vector<unsigned char> &b, size_t start, size_t end,
                const std::function<void(uint32_t, uint32_t, size_t, size_t)> &fn) {
  // A header takes 8 bytes: the instance in the upper 12 bits of the first word, the type in the
  // second, then the body's length. The loop condition guarantees that end - o - 8 does not wrap
  // below zero. A record claiming more than is left ends the walk, and so do fewer than 8 trailing
  // bytes.
  for (size_t o = start; o + 8 <= end;) {
    uint32_t length = le32(b, o + 4);
    if (length > end - o - 8) return;
    fn(le16(b, o) >> 4, le16(b, o + 2), o + 8, o + 8 + length);
    o += 8 + length;
  }
}

// Collects one shape container's records. The instance of the shape record is the shape type,
// while that of an option table is its number of properties. A property found again in a later
// table replaces the earlier value.
RecordShape readShape(const std::vector<unsigned char> &b, size_t s, size_t e) {
  RecordShape shape;
  eachRecord(b, s, e, [&](uint32_t inst, uint32_t t, size_t s2, size_t e2) {
    if (t == 0xF00A && e2 - s2 >= 8) shape.type = inst, shape.flags = le32(b, s2 + 4);
    // Entries are 6 bytes, a 16-bit id and a 32-bit value, and the second condition stops at the
    // body's end if the count claims more. Ids with bit 0x8000 set have their data after the table
    // and are left out. The mask drops the two flag bits, so 0x4104 is stored under 0x104.
    if (t == 0xF00B || t == 0xF122)
      for (size_t k = 0; k < inst && s2 + 6 * k + 6 <= e2; k++)
        if ((le16(b, s2 + 6 * k) & 0x8000) == 0) shape.props[le16(b, s2 + 6 * k) & 0x3FFF] = le32(b, s2 + 6 * k + 2);
  });
  return shape;
}

// Appends shapes depth first, so members of a nested group stand where their group stands in the
// file. The reader's shape list is matched to this one by index, so the order matters. The depth
// limit bounds the recursion on deeply nested input.
void readGroup(const std::vector<unsigned char> &b, size_t s, size_t e, int depth, std::vector<RecordShape> &out) {
  eachRecord(b, s, e, [&](uint32_t, uint32_t type, size_t s2, size_t e2) {
    if (type == 0xF003 && depth < 32) readGroup(b, s2, e2, depth + 1, out);
    if (type == 0xF004) out.push_back(readShape(b, s2, e2));
  });
}

// A drawing's shapes in file order (those of its first group) and its
// background shape (a shape container directly in the drawing).
void readShapes(const std::vector<unsigned char> &b, std::vector<RecordShape> &shapes, RecordShape &background) {
  // The walk starts at 8 to step over the drawing container's own header. Further groups after the
  // first are ignored, and if several shapes lie directly in the drawing the last one is kept as
  // the background.
  bool grouped = false;
  eachRecord(b, 8, b.size(), [&](uint32_t, uint32_t type, size_t s, size_t e) {
    if (type == 0xF003 && !grouped) grouped = true, readGroup(b, s, e, 1, shapes);
    else if (type == 0xF004) background = readShape(b, s, e);
  });
}

// The picture kinds of a drawing group's blip store, in store order.
std::vector<int> blipKinds(const std::vector<unsigned char> &b) {
  // Takes the first body byte of each store entry. The result is indexed from 0 while shapes
  // number their pictures from 1, so picture 1 is kinds[0].
  std::vector<int> kinds;
  eachRecord(b, 8, b.size(), [&](uint32_t, uint32_t type, size_t s, size_t e) {
    if (type != 0xF001) return;
    eachRecord(b, s, e, [&](uint32_t, uint32_t t, size_t s2, size_t e2) {
      if (t == 0xF007 && e2 > s2) kinds.push_back(b[s2]);
    });
  });
  return kinds;
}

// A Word document's drawing group read as its reader reads it: from the
// table stream at the place its file information block gives, the blips
// from the WordDocument stream. Null when the file does not open so.
struct WordGroup {
  Ole_docFile *file = nullptr;
  Ole_stream *word = nullptr, *table = nullptr;
  Escher *escher = nullptr;
  WordGroup(Kelda_Context *ctx, const std::string &path) {
    std::u16string text;
    // Going through unsigned char keeps bytes of 0x80 and above from being sign-extended: 0xC3
    // becomes 0x00C3, not 0xFFC3.
    for (char ch : "file://root" + path) text += (char16_t)(unsigned char)ch;
    Url *url = Url_createPrivate((const uint16_t *)text.c_str());
    int err = Ole_docFile_open(url, &file, ctx);
    Url_destroy(url);
    // Long enough for the furthest field used below, the four bytes at 0x22A.
    unsigned char fib[0x232];
    if (err == 0) err = Ole_stream_openByName(file, &word, 0, (const uint16_t *)u"WordDocument");
    if (err == 0) err = Ole_stream_readGeneric(word, fib, sizeof fib);
    if (err != 0) return;
    std::vector<unsigned char> f(fib, fib + sizeof fib);
    // Bit 0x0200 of the word at 0x0A tells which of the two table streams is the current one; the
    // offset at 0x22A is valid only within that one.
    const char16_t *name = (le16(f, 0x0A) & 0x0200) ? u"1Table" : u"0Table";
    // The steps run in order and stop at the first failure, so the seek is made only on a stream
    // that opened. The caller sees any failure as a null escher.
    if (Ole_stream_openByName(file, &table, 0, (const uint16_t *)name) != 0 ||
        Ole_stream_seek(table, le32(f, 0x22A), 0) != 0 ||
        Escher_create(ctx, nullptr, table, word, &escher, nullptr, nullptr, nullptr) != 0)
      escher = nullptr;
  }
  // The escher reads from both streams and the streams belong to the file, so they are given up in
  // the reverse order of opening.
  ~WordGroup() {
    Escher_destroy(escher);
    Ole_stream_close(&table);
    Ole_stream_close(&word);
    Ole_docFile_close(&file);
  }
};

// What the records say a shape's emission holds, in the box (0, 0)-(W, H):
// the shape-type table, boolean sets and unit conversions worked out here.
constexpr int32_t BoxW = 0x40000, BoxH = 0x30000;

// A shape with both 0x145 and 0x146 brings its own outline and counts as type 0, so it draws even
// if its type is in the list: type 136 alone draws nothing, but with both properties it does.
bool drawsNothing(const RecordShape &r) {
  uint32_t t = r.has(0x145) && r.has(0x146) ? 0 : r.type;
  return t == 14 || t == 17 || t == 18 || (t >= 24 && t <= 31) || t == 129 || (t >= 136 && t <= 175) || t > 202;
}
// The upper half of such a property says which bits of the lower half are in force. With value
// 0x10, a property of 0x00100000 clears the bit, since it is in force and 0, while 0x00000010
// changes nothing because no bit is in force.
uint32_t booleans(uint32_t value, const RecordShape &r, uint32_t id) {
  if (!r.has(id)) return value;
  uint32_t use = r.get(id) >> 16;
  return (value & ~use) | (use & r.get(id));
}
// The same rule as in drawsNothing; the two must be changed together.
uint32_t geometryType(const RecordShape &r) { return r.has(0x145) && r.has(0x146) ? 0 : r.type; }
// The type gives the default, no fill for types 32 to 40, 75 and 201, and bit 0x10 of property
// 0x1BF overrides it either way.
bool filled(const RecordShape &r) {
  uint32_t t = geometryType(r);
  bool byType = !(t >= 32 && t <= 40) && t != 75 && t != 201;
  return !drawsNothing(r) && (booleans(byType ? 0x10 : 0, r, 0x1BF) & 0x10) != 0;
}
// As for fills, but with bit 8 of property 0x1FF, and here types 32 to 40 have a line by default.
bool stroked(const RecordShape &r) {
  uint32_t t = geometryType(r);
  return !drawsNothing(r) && (booleans(t != 75 && t != 201 ? 8 : 0, r, 0x1FF) & 8) != 0;
}
// Converts from 914400 to 65536 units per inch: 12700, one point, gives 910. The product is taken
// in 64 bits, as it passes 32 bits from a width of 65536 on. Widths below 227 are raised to 227,
// while an absent one is 683.
int32_t lineWidth(const RecordShape &r) {
  if (!r.has(0x1CB)) return 683;
  int64_t v = (int64_t)r.get(0x1CB) * 65536 / 914400;
  return v < 227 ? 227 : (int32_t)v;
}
// Degrees in 16.16 fixed point, signed: 0x5A0000 is 90 degrees. An unturned shape gives 0 whether
// or not it has the property.
int32_t turn(const RecordShape &r) { return (int32_t)r.get(0x004); }
// Near-quarter turns lie in the box with its sides exchanged.
BoundingBox expectedBox(const RecordShape &r) {
  // Widened before negating, because the smallest 32-bit value has no positive counterpart.
  int64_t t = turn(r) < 0 ? -(int64_t)turn(r) : turn(r);
  // Counts steps of 45 degrees, 0x2D0000. A turn of 90 is step 2, and (2 + 1) & 2 is set, so the
  // sides are exchanged; 180 is step 4, and (4 + 1) & 2 is 0. The sides are thus exchanged from 45
  // up to 135 and from 225 up to 315.
  if (t == 0 || ((t / 0x2D0000 + 1) & 2) == 0) return {0, 0, BoxW, BoxH};
  // Keeps the centre: x is 0x20000 - 0x18000 = 0x8000 and y is -0x8000, which gives a box 0x30000
  // wide and 0x40000 high. The negative top is expected.
  int32_t x = BoxW / 2 - BoxH / 2, y = BoxH / 2 - BoxW / 2;
  return {x, y, x + BoxH, y + BoxW};
}
std::string color(const char *name, bool present, uint32_t v, uint32_t opacity, bool hasOpacity, uint32_t mask,
                  const char *standard) {
  // Opacity is 16.16, so 0x8000 gives alpha 0x80. From 0x10000 on, or without the property, the
  // colour is opaque.
  uint32_t alpha = hasOpacity && opacity < 0x10000 ? opacity >> 8 : 255;
  char buf[48];
  // An absent colour gives the standard text as it stands, without the opacity. A top byte of 0x08
  // marks an index, cut by the caller's mask. Otherwise red is the lowest byte: 0x00FF8040 at
  // alpha 0x80 becomes #4080ff80.
  if (!present) snprintf(buf, sizeof buf, "%s=%s", name, standard);
  else if ((v >> 24) == 0x08) snprintf(buf, sizeof buf, "%s=index %u", name, v & mask);
  else snprintf(buf, sizeof buf, "%s=#%02x%02x%02x%02x", name, v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, alpha);
  return buf;
}
bool triangle(uint32_t head) { return head == 1 || head == 2 || head == 5; }
bool carriesArrows(const RecordShape &r) {
  uint32_t t = geometryType(r);
  return t == 0 || t == 19 || t == 20 || (t >= 32 && t <= 52) || (t >= 178 && t <= 181);
}
std::vector<std::string> arrowCap(const char *end, int32_t width, uint32_t widthIndex, uint32_t lengthIndex) {
  // For a width of 683 the base is 2048, so the middle factor 3 gives length 6144 and cap width
  // 3072. For 910 it is 2275, giving 6825 and 3412, as the halving comes last and rounds down. The
  // two formulas meet at 683 and 684. An index above 2 falls back to the middle factor.
  const int32_t factors[3] = {2, 3, 5}, base = (width < 684 ? 2043 : width + 1360) + 5;
  return {std::string("Kelda") + end + "CapStyle=Triangle",
          "KeldaTriangleCapLength=" + std::to_string(base * factors[lengthIndex <= 2 ? lengthIndex : 1]),
          "KeldaTriangleCapWidth=" + std::to_string(base * factors[widthIndex <= 2 ? widthIndex : 1] / 2)};
}

// Whether want appears in have in order, other lines between.
bool inOrder(const std::vector<std::string> &have, const std::vector<std::string> &want) {
  // Taking the earliest match for each wanted line never spoils a later one, so a single pass is
  // enough. One line satisfies at most one wanted entry, so a line wanted twice must occur twice.
  size_t i = 0;
  for (const std::string &line : have)
    if (i < want.size() && line == want[i]) i++;
  return i == want.size();
}

// One row of the table in ShapesEmitWhatTheirRecordsSay. The applies and expect functions see only
// the records read here, never the reader's shape, which keeps the expectation independent of the
// code under test.
struct EmitCheck {
  const char *what;
  std::function<bool(const RecordShape &)> applies;
  std::function<std::vector<std::string>(const RecordShape &)> expect;
  // Properties set on the read shape before emitting; they stay on it, so
  // rows that add some come last.
  std::vector<std::pair<uint32_t, uint32_t>> added;
  bool exact;                                        // the trace is exactly the expected lines
};

// Used for the expected box as well as for the box that emission leaves behind, so that the two
// compare as text.
std::string boxLine(const BoundingBox &b) {
  return "box=" + std::to_string(b.x0) + "," + std::to_string(b.y0) + "," + std::to_string(b.x1) + "," +
         std::to_string(b.y1);
}

// Bitmap pictures (JPEG, PNG) and metafiles (EMF, WMF) of the blip store.
bool isBitmap(int kind) { return kind == 5 || kind == 6; }

TEST_F(EscherCorpus, ShapesEmitWhatTheirRecordsSay) {
  std::vector<std::string> files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  std::vector<Segment> segments = walk(files);
  ASSERT_GT(segments.size(), 20u) << "the walker found the drawings";
  // The pictures of a workbook lie in its drawing group; a Word document's
  // in its WordDocument stream; those of presentations are not read here.
  std::map<std::string, const Segment *> groups;
  std::map<std::string, std::string> paths;
  // Keeps pointers into segments, which must therefore not grow or be reordered from here on.
  for (const Segment &s : segments)
    if (s.kind == "dgg" && s.file.size() > 4 && s.file.substr(s.file.size() - 4) != ".ppt") groups[s.file] = &s;
  // Keyed by the bare file name, which is how the segments name their file.
  for (const std::string &f : files) paths[f.substr(f.rfind('/') + 1)] = f;
  // Captured by reference in pictureKind and refilled for each drawing, so the picture rows below
  // judge a shape by the store of its own file.
  std::vector<int> kinds; // of the current file's blips
  auto pictureKind = [&](const RecordShape &r) {
    // Picture numbers start at 1. An absent, zero or too large number gives kind 0, which none of
    // the picture rows accepts.
    uint32_t i = r.get(0x104);
    return r.has(0x104) && i >= 1 && i <= kinds.size() ? kinds[i - 1] : 0;
  };
  // A shape is emitted once for each row that applies to it. The last row adds its properties to
  // shapes whose picture is a bitmap; its 6553 is a tenth of 65536, rounded down.
  const std::vector<EmitCheck> checks = {
      {"a turn near a quarter exchanges the box's sides about its centre",
       [](const RecordShape &r) { return turn(r) != 0; },
       [](const RecordShape &r) { return std::vector<std::string>{boxLine(expectedBox(r))}; }, {}, false},
      {"a shape type without geometry emits nothing", drawsNothing,
       [](const RecordShape &r) { return std::vector<std::string>{boxLine(expectedBox(r))}; }, {}, true},
      {"outlines stand at the box's lower-left corner, mirrored by unturned flips",
       [](const RecordShape &r) { return (filled(r) || stroked(r)) && r.flags & 0xC0; },
       [](const RecordShape &r) {
         // Without flips the position is (x0, y1). A horizontal flip moves it to x1 and a vertical
         // one to y0, but only for a turn of exactly 0; a turned shape keeps (x0, y1) whatever its
         // flags say.
         BoundingBox b = expectedBox(r);
         bool flipH = (r.flags & 0x40) && turn(r) == 0, flipV = (r.flags & 0x80) && turn(r) == 0;
         return std::vector<std::string>{"Position=" + std::to_string(flipH ? b.x1 : b.x0) + "," +
                                         std::to_string(flipV ? b.y0 : b.y1)};
       },
       {}, false},
      {"a solid fill takes its colour and opacity",
       [](const RecordShape &r) {
         // Fill types 5 to 7 belong to the gradient row below; an absent type reads as 0 and so
         // counts as solid.
         return filled(r) && !r.has(0x301) && (r.get(0x180) < 5 || r.get(0x180) > 7);
       },
       [](const RecordShape &r) {
         return std::vector<std::string>{
             color("Color", r.has(0x181), r.get(0x181), r.get(0x182), r.has(0x182), 0xFFFF, "#ffffffff")};
       },
       {}, false},
      {"a shaded fill is a gradient",
       [](const RecordShape &r) { return filled(r) && r.get(0x180) >= 5 && r.get(0x180) <= 7; },
       [](const RecordShape &r) {
         return std::vector<std::string>{stroked(r) ? "KeldaPathStyle=GradientFilledAndStroked"
                                                    : "KeldaPathStyle=GradientFilled",
                                         "KeldaGradient"};
       },
       {}, false},
      {"a line takes its colour and width",
       [](const RecordShape &r) { return stroked(r) && !r.has(0x301); },
       [](const RecordShape &r) {
         // An opacity below 0x100 would come out as alpha 0. Such a line is expected in the
         // standard opaque black instead of its own colour.
         bool clear = r.has(0x1C1) && r.get(0x1C1) < 0x100;
         return std::vector<std::string>{color("KeldaStrokeColor", r.has(0x1C0) && !clear, r.get(0x1C0), r.get(0x1C1),
                                               r.has(0x1C1), 0xFF, "#000000ff"),
                                         "KeldaStrokeWidth=" + std::to_string(lineWidth(r))};
       },
       {}, false},
      {"arrowheads cap the line and are reset after its path",
       [](const RecordShape &r) {
         return stroked(r) && carriesArrows(r) && (triangle(r.get(0x1D0)) || triangle(r.get(0x1D1)));
       },
       [](const RecordShape &r) {
         std::vector<std::string> want;
         bool start = triangle(r.get(0x1D0)), end = triangle(r.get(0x1D1));
         // Absent sizes must be passed as 1, the middle factor; the 0 that get would give selects
         // the smallest.
         if (start) want = arrowCap("Start", lineWidth(r), r.has(0x1D2) ? r.get(0x1D2) : 1, r.has(0x1D3) ? r.get(0x1D3) : 1);
         if (end) {
           auto e = arrowCap("End", lineWidth(r), r.has(0x1D4) ? r.get(0x1D4) : 1, r.has(0x1D5) ? r.get(0x1D5) : 1);
           want.insert(want.end(), e.begin(), e.end());
         }
         // The caps are set back after the path, or a following line without arrowheads would
         // inherit them.
         want.push_back("path");
         if (start) want.push_back("KeldaStartCapStyle=Butt");
         if (end) want.push_back("KeldaEndCapStyle=Butt");
         return want;
       },
       {}, false},
      {"a dashed line strokes its dashes, after the filled outline or in its place",
       [](const RecordShape &r) {
         // Lines with a head of any kind at either end are left out, not just those with
         // triangles.
         return stroked(r) && r.get(0x1CE) != 0 && r.get(0x1D0) == 0 && r.get(0x1D1) == 0;
       },
       [](const RecordShape &r) {
         // Without a fill the dashes are the only path. With one, the outline is filled first and
         // the dashes are stroked as a second path over it.
         if (!filled(r))
           return std::vector<std::string>{"KeldaStrokeWidth=" + std::to_string(lineWidth(r)), "KeldaPathStyle=Stroked",
                                           "path"};
         return std::vector<std::string>{"KeldaPathStyle=Filled", "path", "KeldaPathStyle=Stroked", "path"};
       },
       {}, false},
      {"a bitmap picture is placed in two groups",
       [&](const RecordShape &r) { return !drawsNothing(r) && isBitmap(pictureKind(r)); },
       [](const RecordShape &) { return std::vector<std::string>{"group", "group", "image", "end", "end"}; }, {},
       false},
      {"a metafile picture (EMF or WMF) is played into a group of its own",
       [&](const RecordShape &r) { return !drawsNothing(r) && (pictureKind(r) == 2 || pictureKind(r) == 3); },
       [](const RecordShape &) { return std::vector<std::string>{"group", "path", "end"}; }, {}, false},
      {"a washed-out picture is drawn at a tenth of its opacity",
       [&](const RecordShape &r) { return !drawsNothing(r) && isBitmap(pictureKind(r)); },
       [](const RecordShape &) { return std::vector<std::string>{"group", "group", "KeldaOpacity=6553", "image"}; },
       {{0x109, 0x599A}, {0x108, 0x4CCD}}, false},
  };
  run([&] {
    ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
    ASSERT_EQ(Image_Formats_initialise(ctx), 0);
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    std::vector<int> applied(checks.size(), 0);
    for (const Segment &s : segments) {
      if (s.kind != "dg") continue;
      SCOPED_TRACE(s.file + " drawing" + s.detail.substr(0, 12));
      std::vector<RecordShape> records;
      RecordShape background;
      readShapes(s.bytes, records, background);
      // Only owned is destroyed by hand. The group pointer is borrowed, either from owned or from
      // word, which frees its escher when the iteration ends.
      Escher *e = nullptr, *group = nullptr, *owned = nullptr;
      ASSERT_EQ(Escher_createFromMemory(ctx, nullptr, s.bytes.data(), (uint32_t)s.bytes.size(), &e, nullptr, nullptr,
                                        nullptr),
                0);
      Escher_stream_seek(&e->main, 0, 0);
      Escher_Drawing *d = nullptr;
      ASSERT_EQ(Escher_readDrawing(e, &d), 0);
      // The two lists are paired by index below, so a difference in count would compare unrelated
      // shapes or read past the end of records.
      ASSERT_EQ(records.size(), d->shapeCount);
      kinds.clear();
      std::unique_ptr<WordGroup> word;
      auto found = groups.find(s.file);
      if (found != groups.end()) {
        const Segment &g = *found->second;
        kinds = blipKinds(g.bytes);
        if (s.file.substr(s.file.size() - 4) == ".doc") {
          word.reset(new WordGroup(ctx, paths[s.file]));
          // A file that does not open this way is accepted only if its blip store is empty; with
          // pictures listed, the picture rows would have nothing to draw from.
          EXPECT_TRUE(kinds.empty() || word->escher != nullptr);
          group = word->escher;
        } else {
          ASSERT_EQ(Escher_createFromMemory(ctx, nullptr, g.bytes.data(), (uint32_t)g.bytes.size(), &owned, nullptr,
                                            nullptr, nullptr),
                    0);
          group = owned;
        }
      }
      // Pictures are looked up through the drawing group's reader. Where there is none, as for
      // presentations, the drawing's own reader is used.
      Escher *emitter = group != nullptr ? group : e;
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      // Index -1 stands for the background, here and in the call of Escher_emitShape. The cast
      // matters: compared as unsigned, -1 would be larger than any count and the loop would not
      // run.
      for (int i = -1; i < (int)d->shapeCount; i++) {
        Escher_Shape *shape = i < 0 ? &d->background : &d->shapes[i];
        // Skips an absent background, and shapes marked as a group or as a group's member, since
        // their boxes do not follow from this one box.
        if ((i < 0 && shape->spid == 0) || (shape->flags & 0x3) != 0) continue;
        const RecordShape &r = i < 0 ? background : records[i];
        for (size_t c = 0; c < checks.size(); c++) {
          if (!checks[c].applies(r)) continue;
          SCOPED_TRACE(std::string(checks[c].what) + ", shape " + std::to_string(shape->spid) + " type " +
                       std::to_string(r.type));
          applied[c]++;
          // Changes the reader's shape but not the record r, so the rows' conditions still see
          // what the file holds.
          for (auto &p : checks[c].added)
            ASSERT_EQ(Escher_Properties_addPropertyNumber(shape->properties, p.first, p.second), 0);
          // A fresh group for each row, so that the trace holds this emission and nothing of
          // earlier ones.
          Edr_Obj g = nullptr;
          ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &g), 0);
          BoundingBox box = {0, 0, BoxW, BoxH};
          EXPECT_EQ(Escher_emitShape(doc, g, emitter, d, i, &box, 0), 0);
          std::vector<std::string> t = escherTrace(doc, g, true);
          // The box as emission left it goes first, matching the rows that expect a box line; for
          // those marked exact it is the only line allowed.
          t.insert(t.begin(), boxLine(box));
          std::vector<std::string> want = checks[c].expect(r);
          if (checks[c].exact) EXPECT_EQ(t, want);
          else EXPECT_TRUE(inOrder(t, want)) << ::testing::PrintToString(want) << " in " << ::testing::PrintToString(t);
          // Emission may alter the flip bits while it works, but the same shape is emitted again
          // for the next row, so they must be back. The reader's flags are compared with the low
          // 12 bits of the record's.
          EXPECT_EQ(shape->flags, r.flags & 0xFFF) << "flip bits restored";
          Edr_Obj_releaseHandle(doc, g);
        }
      }
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
      Escher_Drawing_destroy(d);
      Escher_destroy(e);
      if (owned != nullptr) Escher_destroy(owned);
    }
    // Every case is shown by some shape of the corpus.
    for (size_t c = 0; c < checks.size(); c++) EXPECT_GT(applied[c], 0) << checks[c].what;
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    Image_finalise(ctx);
  });
}

} // namespace
