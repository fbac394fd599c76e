// Every drawing group and drawing of the corpus's .doc, .xls and .ppt files,
// read beside an independent walker (escher_walker.py, with olefile), and
// the drawing information built from them in a document.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/edr_dict.h"
#include "libraries/edr/edr_groupattrs.h"
#include "libraries/edr/edr_groupstyle.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/powerpoint/escher/escher_drawing.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/strings/text/ustrdict.h"

namespace {

struct Segment {
  std::string kind, file, detail;
  std::vector<unsigned char> bytes;
};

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
      if (lower.size() > 4 && (lower.substr(lower.size() - 4) == ".doc" || lower.substr(lower.size() - 4) == ".xls" ||
                               lower.substr(lower.size() - 4) == ".ppt"))
        out.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Runs the walker over the files; its segments in order.
std::vector<Segment> walk(const std::vector<std::string> &files) {
  char dir[] = "/tmp/escher_walk_XXXXXX";
  std::vector<Segment> out;
  if (mkdtemp(dir) == nullptr) return out;
  std::string command = std::string("/usr/bin/python3 ") + KELDA_SOURCE_DIR +
                        "/libraries/powerpoint/tests/escher_walker.py " + dir;
  for (const std::string &f : files) command += " '" + f + "'";
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char line[65536];
  while (fgets(line, sizeof line, p) != nullptr) {
    std::istringstream in(line);
    Segment s;
    int n = 0;
    in >> s.kind >> n >> s.file;
    std::getline(in, s.detail);
    std::string bin = std::string(dir) + "/" + std::to_string(n) + ".bin";
    std::ifstream f(bin, std::ios::binary);
    s.bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    unlink(bin.c_str());
    out.push_back(s);
  }
  pclose(p);
  rmdir(dir);
  return out;
}

std::string describeGroup(const Escher *e) {
  std::string s = " blips ";
  for (uint32_t i = 0; i < e->blipCount; i++) s += (i ? "," : "") + std::to_string(e->blips[i].size);
  return s;
}

std::string describeDrawing(const Escher_Drawing *d) {
  std::string s = " id " + std::to_string(d->drawingId) + " shapes ";
  for (uint32_t i = 0; i < d->shapeCount; i++)
    s += (i ? "," : "") + std::to_string(d->shapes[i].spid) + ":" + std::to_string(d->shapes[i].flags);
  if (d->shapeCount == 0) s += "-";
  s += " background " + (d->background.spid || d->background.flags ? std::to_string(d->background.spid) : "-");
  return s;
}

class EscherCorpus : public EdrTest {};

TEST_F(EscherCorpus, DrawingGroupsAndDrawingsMatchTheWalker) {
  std::vector<std::string> files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  std::vector<Segment> segments = walk(files);
  ASSERT_GT(segments.size(), 20u) << "the walker found the drawings";
  run([&] {
    ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
    ASSERT_EQ(Image_Formats_initialise(ctx), 0);
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    int groups = 0, drawings = 0, decoded = 0, idChecked = 0;
    for (const Segment &s : segments) {
      SCOPED_TRACE(s.file + " " + s.kind);
      Escher *e = nullptr;
      ASSERT_EQ(Escher_createFromMemory(ctx, nullptr, s.bytes.data(), (uint32_t)s.bytes.size(), &e, nullptr, nullptr,
                                        nullptr),
                0);
      if (s.kind == "dgg") {
        groups++;
        EXPECT_EQ(describeGroup(e), s.detail);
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
            if (e->blips[i].kind == Escher_Blip_Other) continue;
            ASSERT_NE(image, nullptr) << i;
            // Decoded on its first claim.
            Wasp_Bitmap *bitmap = nullptr;
            Image_Claim *claim = nullptr;
            int status = -1;
            EXPECT_EQ(Image_claim(image, Pixel_Format_b5g6r5, 0, nullptr, nullptr, 0, nullptr, &bitmap, nullptr,
                                  &status, &claim),
                      0)
                << i;
            EXPECT_EQ(status, 0) << i;
            ASSERT_NE(bitmap, nullptr) << i;
            EXPECT_GT(bitmap->width, 0) << i;
            EXPECT_GT(bitmap->height, 0) << i;
            Image_release(image, claim);
            decoded++;
          }
        }
        // A new shape made through the document model takes the next free
        // id of its drawing's cluster, read from the file.
        if (e->clusterCount != 0 && idChecked < 4) {
          uint32_t drawingId = e->clusters[0].drawingId, expected = 0, c = 0;
          for (c = 0; c < e->clusterCount; c++)
            if (e->clusters[c].drawingId == drawingId && e->clusters[c].used < 1024) break;
          expected = c < e->clusterCount ? (c + 1) * 1024 + e->clusters[c].used : (e->clusterCount + 1) * 1024;
          Edr_Obj drawing = nullptr, shape = nullptr;
          int32_t type = 0;
          ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &drawing), 0);
          ASSERT_EQ(Edr_Dict_addCharString(doc, "Drawing", &type), 0);
          ASSERT_EQ(Edr_Obj_setGroupType(doc, drawing, type), 0);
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
        Escher_stream_seek(&e->main, 0, 0);
        Escher_Drawing *d = nullptr;
        ASSERT_EQ(Escher_readDrawing(e, &d), 0);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(describeDrawing(d), s.detail);
        Escher_Drawing_destroy(d);
      }
      Escher_destroy(e);
    }
    EXPECT_GT(groups, 10);
    EXPECT_GT(drawings, 30);
    EXPECT_GT(decoded, 0) << "some pictures decoded";
    EXPECT_GT(idChecked, 0);
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    Image_finalise(ctx);
  });
}

} // namespace
