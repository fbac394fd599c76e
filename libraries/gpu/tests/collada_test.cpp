// The COLLADA importer: fixtures for each behaviour, hostile documents,
// textured materials through real images, and the corpus.
#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "libraries/files/file_memory.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/file_service.h"
#include "libraries/files/tests/fs_fixture.h"
#include "libraries/files/url.h"
#include "libraries/gpu/collada/collada.h"
#include "libraries/gpu/gpu_camera.h"
#include "libraries/gpu/gpu_scene.h"
#include "libraries/gpu/tests/support/control_recorder.h"
#include "libraries/images/image.h"
#include "libraries/images/png/png_decoder.h"
#include "libraries/gpu/fx_imagetex.h"
#include "libraries/gpu/fx_object.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/error.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

// Builds COLLADA documents as text, loads them and checks what comes out: controls, meshes, node
// matrices and textures. Doc assembles a one-triangle document from swappable pieces. The Collada
// fixture registers that text as a memory file, loads it and holds the resulting tree, while a
// ControlRecorder counts the controls, so that none may be left alive when a test ends.
// TexturedCollada writes models and images to a temporary engine folder instead, because texture
// references lead to further files, and its tests draw the objects and look at pixels. Numbers are
// 16.16 fixed point, with One as 1.0.
const int32_t One = 0x10000;

// A document with one triangle of a coloured material, placed by a node
// matrix; parts can be swapped by the tests.
struct Doc {
  // Written row by row for column vectors, so the fourth number of a row is its translation: this
  // one moves the triangle 5 along x.
  std::string matrix = "1 0 0 5  0 1 0 0  0 0 1 0  0 0 0 1";
  // Three vertices of three numbers. The 9 in floatCount and the accessor's 3 x 3 describe the
  // same list, so a test that changes the layout has to keep them in step or mean the mismatch.
  std::string positions = "0 0 0  1 0 0  0 1 0";
  std::string floatCount = "9";
  // There is a single input at offset 0, so a corner takes one index. The material "mat" is a
  // symbol, which the node in text() binds to the material with id "red".
  std::string triangles = R"(<triangles count="1" material="mat"><input semantic="VERTEX" source="#verts" offset="0"/><p>0 1 2</p></triangles>)";
  std::string accessor = R"(<technique_common><accessor source="#pos-array" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common>)";
  // These three are empty by default. text() puts effectExtra inside the profile ahead of the
  // technique, imageLibrary between materials and geometries, and extraNodes after node n1 in the
  // visual scene.
  std::string effectExtra;
  std::string imageLibrary;
  std::string extraNodes;
  // The pieces are tied together by id, so renaming one breaks the chain: the scene names vs,
  // whose node n1 instances tri, whose vertices lead to pos and pos-array; the bound material red
  // leads to effect fx. The diffuse colour 1 0 0 1 is what arrives as the bytes 255, 0, 0, 255.
  std::string text() const {
    return R"(<?xml version="1.0"?><COLLADA version="1.4.1">
<library_effects><effect id="fx"><profile_COMMON>)" +
           effectExtra + R"(<technique><phong><diffuse><color>1 0 0 1</color></diffuse></phong></technique></profile_COMMON></effect></library_effects>
<library_materials><material id="red"><instance_effect url="#fx"/></material></library_materials>)" +
           imageLibrary + R"(
<library_geometries><geometry id="tri"><mesh>
<source id="pos"><float_array id="pos-array" count=")" +
           floatCount + R"(">)" + positions + R"(</float_array>
)" + accessor + R"(</source>
<vertices id="verts"><input semantic="POSITION" source="#pos"/></vertices>)" +
           triangles + R"(</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="vs"><node id="n1"><matrix>)" +
           matrix + R"(</matrix><instance_geometry url="#tri"><bind_material><technique_common><instance_material symbol="mat" target="#red"/></technique_common></bind_material></instance_geometry></node>)" +
           extraNodes + R"(</visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#vs"/></scene></COLLADA>)";
  }
};

// Holds at most one loaded tree at a time: load() releases the previous one before it starts, and
// TearDown() releases the last.
class Collada : public FsTest {
protected:
  ControlRecorder recorder;
  // bytes is a member because the memory file is registered on its buffer, which therefore
  // outlives load().
  std::string dir, bytes;
  RecordedControl *control = nullptr;

  void SetUp() override {
    char tmpl[] = "/tmp/kelda-dae-XXXXXX";
    // mkdtemp replaces the X characters in place, so the name is copied to dir only after the
    // call.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    install(dir.c_str());
    ControlRecorder_start(&recorder);
  }
  void TearDown() override {
    // The tree has to go before the count is read, or its own controls would show up as leaks. The
    // recorder is stopped after that, and the folder is removed last; rmdir succeeds only on an
    // empty one.
    release();
    EXPECT_EQ(recorder.live, 0);
    ControlRecorder_stop(&recorder);
    FsTest::TearDown();
    rmdir(dir.c_str());
  }
  void release() {
    // Clearing the pointer makes a second call harmless, which load() and TearDown() rely on.
    if (control) IUnknownBaseClass_release(&control->base);
    control = nullptr;
  }
  // Loads the bytes as a memory file with the given extension.
  int load(const std::string &text, const char *extension = "dae") {
    release();
    bytes = text;
    Url *url = nullptr;
    EXPECT_EQ(FileFss_registerMemoryFile(ctx, bytes.data(), bytes.size(), extension, &url), 0);
    // The output starts as its own address, which cannot be a control. That separates three
    // outcomes: still this value when the loader wrote nothing, null when it cleared the output,
    // or a real control.
    IUnknownBaseClass *out = (IUnknownBaseClass *)&out;
    int err = Content_load(recorder.manager, nullptr, url, &out);
    Url_destroy(url);
    control = out == (IUnknownBaseClass *)&out ? nullptr : (RecordedControl *)out;
    // The loader's own result is dropped here, so -1 means "output untouched" whatever was
    // returned. Any other result from load() therefore also proves that the output was written.
    if (out == (IUnknownBaseClass *)&out) return -1; // untouched
    return err;
  }
  // Null both when nothing was loaded and when the root has no child, so tests check it before
  // looking at the mesh.
  FXCore3D_Object *firstObject() { return control && control->firstChild ? control->firstChild->object : nullptr; }
};

TEST_F(Collada, ATriangleBecomesAPanelWithItsMeshAndNode) {
  Doc d;
  ASSERT_EQ(load(d.text()), 0);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->mode3d, 1);
  EXPECT_EQ(control->object, nullptr); // the scene root
  // The root and one panel for n1.
  EXPECT_EQ(ControlRecorder_countControls(control), 2);
  FXCore3D_Object *o = firstObject();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->vertexCount, 3);
  EXPECT_EQ(o->vertices[1].x, One);
  EXPECT_EQ(o->vertices[2].y, One);
  FXCore3D_FaceList *list = o->faceLists[0];
  EXPECT_EQ(list->renderStyle, FXCORE3D_STYLE_GOURAUD);
  ASSERT_EQ(list->faceCount, 1);
  // The winding is reversed for the negated z.
  EXPECT_EQ(list->faces[0].indices[0], 2);
  EXPECT_EQ(list->faces[0].indices[2], 0);
  const uint8_t red[4] = {255, 0, 0, 255};
  EXPECT_EQ(memcmp(list->faces[0].colour, red, 4), 0);
  EXPECT_EQ(memcmp(list->faces[0].cornerColours[1], red, 4), 0);
  // The column-vector matrix arrives transposed: translation in row 3.
  Scene3D_Node *node = control->firstChild->node;
  ASSERT_NE(node, nullptr);
  // m[12] is row 3, column 0. The 5 was the fourth number of the text, so without the
  // transposition it would be found in m[3], which has to be 0.
  EXPECT_EQ(node->local.m[12], 5 * One);
  EXPECT_EQ(node->local.m[3], 0);
}

// z is negated on the way in: a coordinate too far to hold saturates on
// its own side, read through an accessor or straight from the array.
TEST_F(Collada, FarCoordinatesSaturateOnTheirSide) {
  for (bool withAccessor : {true, false}) {
    SCOPED_TRACE(withAccessor ? "accessor" : "bare array");
    Doc d;
    // 16.16 reaches just under 32768, so 40000 fits on neither side. Negated, -40000 becomes too
    // large and ends at INT32_MAX, while 40000 becomes too small and ends at INT32_MIN.
    d.positions = "0 0 -40000  1 0 40000  0 1 0";
    if (!withAccessor) d.accessor.clear();
    ASSERT_EQ(load(d.text()), 0);
    FXCore3D_Object *o = firstObject();
    ASSERT_NE(o, nullptr);
    ASSERT_GE(o->vertexCount, 3); // a bare array counts a vertex per float
    EXPECT_EQ(o->vertices[0].z, INT32_MAX);
    EXPECT_EQ(o->vertices[1].z, INT32_MIN);
    EXPECT_EQ(o->vertices[2].z, 0);
    EXPECT_EQ(o->vertices[1].x, One);
  }
}

TEST_F(Collada, NumberListsAndMatrices) {
  // Lists indented and wrapped over lines, as exporters write them, load.
  Doc d;
  d.matrix = "\n  1 0 0 2\n\t0 1 0 0\n  0  0 1 0\n  0 0 0 1\n";
  d.positions = "\n 0 0 0\n 1 0 0\n 0 1 0 ";
  ASSERT_EQ(load(d.text()), 0);
  ASSERT_NE(firstObject(), nullptr);
  EXPECT_EQ(firstObject()->vertices[1].x, One);
  EXPECT_EQ(control->firstChild->node->local.m[12], 2 * One);
  // A matrix of 15 numbers leaves the identity.
  d.matrix = "1 0 0 2 0 1 0 0 0 0 1 0 0 0 0";
  ASSERT_EQ(load(d.text()), 0);
  // The unusable list has a 2 in the translation place, so a matrix filled in part would show up
  // here. 0 in m[12] with One in m[0] means that the whole list was dropped.
  EXPECT_EQ(control->firstChild->node->local.m[12], 0);
  EXPECT_EQ(control->firstChild->node->local.m[0], One);
}

TEST_F(Collada, WhatIsNotAModel) {
  // Not a ".dae" name: nothing done, output untouched.
  EXPECT_EQ(load(Doc().text(), "xml"), -1);
  // No COLLADA element, no scene element, a broken document.
  const char *documents[] = {
      "<?xml version=\"1.0\"?><model/>",
      "<COLLADA><library_geometries/></COLLADA>",
      "<COLLADA><scene><instance_visual_scene url=\"#missing\"/></scene></COLLADA>",
      "<COLLADA><scene><instance_visual",
      "",
  };
  for (const char *doc : documents) {
    // 1 rather than -1 also says that the loader wrote the output, and the null control below says
    // that it wrote null.
    EXPECT_EQ(load(doc), 1) << doc;
    EXPECT_EQ(control, nullptr);
  }
  EXPECT_EQ(Content_load(nullptr, nullptr, nullptr, nullptr), 8);
}

TEST_F(Collada, ATruncatedDocumentBuildsWhatItCompleted) {
  Doc d;
  std::string text = d.text();
  // Move the scene element to the front and cut the document inside the
  // visual scene, after the first node.
  size_t scene = text.find("<scene>");
  // "</scene>" is 8 characters long, so adding 8 takes the closing tag along.
  std::string sceneElement = text.substr(scene, text.find("</scene>") + 8 - scene);
  text.erase(scene, sceneElement.size());
  // In its usual place at the end the scene element would be lost with the cut, and there would be
  // nothing to say which visual scene to build.
  text.insert(text.find("<library_effects>"), sceneElement);
  d.extraNodes = "<node id=\"n2\"><instance_geometry url=\"#tri\"/>";
  // "</node>" is 7 characters, so n1 is kept whole. The second node breaks off inside an
  // attribute, so its instance is never completed and the one object counted is n1's.
  text = text.substr(0, text.find("</node>") + 7) + "<node id=\"n2\"><instance_geometry url=\"#tr";
  ASSERT_EQ(load(text), 0);
  EXPECT_EQ(ControlRecorder_countObjects(control), 1);
}

TEST_F(Collada, HostileDocumentsAreRefusedOrBounded) {
  // Small even when expanded: a is 10 characters, b is 8 x 10 = 80 and c is 8 x 80 = 640.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE COLLADA [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><COLLADA><asset>&c;</asset></COLLADA>";
  const std::string external =
      "<?xml version=\"1.0\"?><!DOCTYPE COLLADA [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><COLLADA>&x;</COLLADA>";
  // Declares no entity at all, so the refusal is shown to cover a bare document type as well.
  const std::string doctype = "<?xml version=\"1.0\"?><!DOCTYPE COLLADA><COLLADA/>";
  for (const std::string &doc : {laughs, external, doctype}) {
    EXPECT_EQ(load(doc), 1);
    EXPECT_EQ(control, nullptr);
  }

  // Element text beyond its cap refuses the document.
  Doc d;
  // 17 MiB of spaces ahead of nine good numbers: the values themselves are fine, which leaves the
  // length as the reason for the refusal.
  d.positions = std::string(17 << 20, ' ') + "0 0 0 1 0 0 0 1 0";
  EXPECT_EQ(load(d.text()), 1);
  EXPECT_EQ(control, nullptr);

  // Counts far beyond what the document holds.
  d = Doc();
  d.floatCount = "2000000000";
  // The stated counts are far larger than the lists. Seven indices make the triangles 0 1 2 and 2
  // 1 0, and the 5 left over is too few for a third, so two faces are expected.
  d.triangles = R"(<triangles count="1000000000"><input semantic="VERTEX" source="#verts" offset="0"/><p>0 1 2 2 1 0 5</p></triangles>)";
  ASSERT_EQ(load(d.text()), 0);
  ASSERT_NE(firstObject(), nullptr);
  EXPECT_EQ(firstObject()->faceLists[0]->faceCount, 2);

  // Indices outside the mesh skip their triangle only.
  d = Doc();
  // With three vertices the valid indices are 0 to 2. The 7 spoils the second triangle and the -1
  // the third, which leaves one face.
  d.triangles = R"(<triangles count="3"><input semantic="VERTEX" source="#verts" offset="0"/><p>0 1 2 0 1 7 2 -1 0</p></triangles>)";
  ASSERT_EQ(load(d.text()), 0);
  EXPECT_EQ(firstObject()->faceLists[0]->faceCount, 1);

  // A library holds its own kind of record only: a node inside the
  // geometries is not taken for a geometry.
  d = Doc();
  std::string text = d.text();
  text.insert(text.find("<geometry id"), "<node id=\"stray\"><instance_geometry url=\"#tri\"/></node><material id=\"m2\"/>");
  ASSERT_EQ(load(text), 0);
  EXPECT_EQ(ControlRecorder_countObjects(control), 1);

  // Nodes that instance each other end.
  d = Doc();
  d.extraNodes = R"(<node id="a"><instance_node url="#b"/><instance_geometry url="#tri"/></node><node id="b"><instance_node url="#a"/></node>)";
  ASSERT_EQ(load(d.text()), 0);
  // n1, then a (with b, which cannot take a again), then b (with a inside).
  EXPECT_EQ(ControlRecorder_countObjects(control), 3);

  // Deep nesting is cut off, not followed: what lies below the cut is
  // ignored.
  d = Doc();
  std::string deep;
  for (int i = 0; i < 5000; i++) deep += "<node>";
  // The instance sits at the very bottom, so following the nesting all the way would give a second
  // object. The count of 1 is n1 alone.
  deep += "<instance_geometry url=\"#tri\"/>";
  for (int i = 0; i < 5000; i++) deep += "</node>";
  d.extraNodes = deep;
  ASSERT_EQ(load(d.text()), 0);
  EXPECT_EQ(ControlRecorder_countObjects(control), 1);
}

TEST_F(Collada, FailuresWhileBuildingControlsLeaveNothingBehind) {
  Doc d;
  d.extraNodes = R"(<node><instance_geometry url="#tri"/></node><node><instance_geometry url="#tri"/></node>)";
  // The root and three nodes make four controls, so the loop fails every creation in turn, from
  // the root to the last panel.
  for (int at = 1; at <= 4; at++) {
    recorder.failCreateAt = at;
    // Reset so that failCreateAt is measured from the start of this load and not across the
    // earlier ones.
    recorder.created = 0;
    EXPECT_EQ(load(d.text()), 1) << at;
    EXPECT_EQ(control, nullptr);
    EXPECT_EQ(recorder.live, 0);
  }
  recorder.failCreateAt = 0;
  // Creation works again here. Failing the second add means that one panel has already been
  // attached, so the cleanup has to deal with a partly joined tree.
  recorder.failAddAt = 2;
  recorder.added = 0;
  EXPECT_EQ(load(d.text()), 1);
  EXPECT_EQ(recorder.live, 0);
}

/* ---- textured materials ------------------------------------------------------------------ */

// A w x h RGB PNG of one colour.
void writePng(const std::string &path, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::string row;
  // Three bytes a pixel, matching the 8-bit RGB header. The row is built once and written h times,
  // as the image has a single colour.
  for (int x = 0; x < w; x++) row += {(char)r, (char)g, (char)b};
  for (int y = 0; y < h; y++) png_write_row(png, (png_const_bytep)row.data());
  png_write_end(png, info);
  // Frees both libpng structures but not the FILE, which stays the caller's to close.
  png_destroy_write_struct(&png, &info);
  fclose(f);
}

class TexturedCollada : public EngineThreads {
protected:
  std::string dir;
  void SetUp() override {
    EngineThreads::SetUp();
    char tmpl[] = "/tmp/kelda-daetex-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    mkdir((dir + "/models").c_str(), 0700);
    // The folder and both variables are set up before the file system starts. The read-only
    // variable is removed so that a value inherited from the environment cannot affect the test.
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    unsetenv("KELDA_DIRECTORY_RO");
    run([this] {
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
      // The 5-6-5 format matches the 16-bit values that the drawing tests compare, such as 0x07E0
      // for full green.
      ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
      ASSERT_EQ(Image_registerDecoder(ctx, Image_Png_getDecoder()), 0);
    });
  }
  void TearDown() override {
    run([this] {
      // The reverse of the order in SetUp(): images were started on top of the file system, so
      // they finish first.
      Image_finalise(ctx);
      Fs_finalise(ctx, Fs_Systems_registerLegacy);
    });
    EngineThreads::TearDown();
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  // The name is relative to the temporary folder. A subfolder in it must exist already, as
  // "models" does from SetUp().
  void writeFile(const std::string &name, const std::string &text) {
    FILE *f = fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  std::string urlOf(const std::string &name) { return "file:///" + name; } // within the engine folder
};

Doc texturedDoc(const std::string &file) {
  Doc d;
  // The texture is found in two steps: the surface parameter names the image id img, and the image
  // library gives that id its file.
  d.effectExtra = R"(<newparam sid="surf"><surface type="2D"><init_from>img</init_from></surface></newparam>)";
  d.imageLibrary = "<library_images><image id=\"img\"><init_from>" + file + "</init_from></image></library_images>";
  d.positions = "-1 -1 0  1 -1 0  -1 1 0";
  d.matrix = "1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1";
  // Two inputs, so the indices come in pairs of position and texture coordinate: 0 0, 1 1 and 2 2
  // are three corners. The source "uv" is not in this document until withUvs() adds it.
  d.triangles = R"(<triangles count="1" material="mat"><input semantic="VERTEX" source="#verts" offset="0"/>)"
                R"(<input semantic="TEXCOORD" source="#uv" offset="1"/><p>0 0 1 1 2 2</p></triangles>)";
  return d;
}

std::string withUvs(std::string text) {
  const std::string uv = R"(<source id="uv"><float_array id="uv-array" count="6">0 0 1 0 0 1</float_array>)"
                         R"(<technique_common><accessor source="#uv-array" count="3" stride="2"><param name="S" type="float"/><param name="T" type="float"/></accessor></technique_common></source>)";
  // The source must lie inside the mesh, and the spot before "<vertices" is. A text without that
  // tag makes insert() throw, as find() then returns npos.
  text.insert(text.find("<vertices"), uv);
  return text;
}

TEST_F(TexturedCollada, TexturesDrawThroughRealImagesAndStayInsideTheDocumentsFolder) {
  writePng(dir + "/models/green.png", 8, 4, 0, 255, 0);
  // A real, readable image one level above the models, so a reference that did get out of the
  // folder would find something to load and the object would end up textured.
  writePng(dir + "/secret.png", 8, 4, 255, 0, 0);
  writeFile("models/model.dae", withUvs(texturedDoc("green.png").text()));
  // The files are named after the character code of the reference's first letter: bad46, bad47,
  // bad104 and bad115. The loop that loads them works out the same names, so the first letters
  // have to differ.
  for (const char *bad : {"../secret.png", "/etc/secret.png", "http://example.com/x.png", "sub/..%2F..%2Fsecret.png"})
    writeFile(std::string("models/bad") + std::to_string(bad[0]) + ".dae", withUvs(texturedDoc(bad).text()));
  run([this] {
    ControlRecorder recorder;
    ControlRecorder_start(&recorder);
    IUnknownBaseClass *out = nullptr;
    Url *url = Url_createFromUtf8(urlOf("models/model.dae").c_str());
    ASSERT_EQ(Content_Collada_load(recorder.manager, nullptr, url, &out), 0);
    Url_destroy(url);
    RecordedControl *root = (RecordedControl *)out;
    ASSERT_NE(root->firstChild, nullptr);
    FXCore3D_Object *o = root->firstChild->object;
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->faceLists[0]->renderStyle, FXCORE3D_STYLE_TEXTURED);
    ASSERT_NE(o->textureData, nullptr);
    // Texture coordinates in texels of the 8 x 4 image, v from the top,
    // in the reversed corner order.
    EXPECT_EQ(o->faceLists[0]->faces[0].texCoords[1][0], 8);
    EXPECT_EQ(o->faceLists[0]->faces[0].texCoords[0][1], 0);
    EXPECT_EQ(o->faceLists[0]->faces[0].texCoords[2][1], 4);

    // Drawn through a camera, the triangle shows the image's green.
    Scene3D *scene = Scene3D_createScene(nullptr, nullptr, nullptr);
    Vector eye = {0, 0, -5 * One, One};
    ASSERT_EQ(Camera_create(&scene->camera, &eye, 32, 32), 0);
    Scene3D_Node *node = Scene3D_createNode(scene->root, o, nullptr);
    FXCore *core = nullptr;
    FXBuffer *b = nullptr;
    // The FXCore calls report success as 1, unlike the loader and the camera, which return 0.
    ASSERT_EQ(FXCore_initialise(&core), 1);
    FXCore_setCullMode(core, 0);
    ASSERT_EQ(FXCore_FXBuffer_create(&b, 32, 32, 0, FXBUFFER_COLOUR), 1);
    // Two bytes a pixel. Clearing first means that any green counted below was put there by the
    // drawing.
    memset(b->pixels, 0, 32 * 32 * 2);
    Scene3D_drawScene(core, b, scene, &b->clip);
    int green = 0;
    for (int i = 0; i < 32 * 32; i++) green += b->pixels[i] == 0x07E0;
    EXPECT_GT(green, 20);
    // The scene node borrows the object from the loaded tree, so it is taken out and destroyed
    // before that tree is released at the end.
    Scene3D_removeNodeFromHierarchy(node);
    Scene3D_destroyNode(node);
    Camera_destroy(scene->camera);
    Scene3D_destroyScene(&scene);
    FXCore_FXBuffer_destroy(b);
    FXCore_finalise(core);
    IUnknownBaseClass_release(out);

    // Texture references that leave the folder or name another place are
    // not opened: the triangles stay untextured.
    for (const char *bad : {"../secret.png", "/etc/secret.png", "http://example.com/x.png", "sub/..%2F..%2Fsecret.png"}) {
      Url *u = Url_createFromUtf8(urlOf(std::string("models/bad") + std::to_string(bad[0]) + ".dae").c_str());
      out = nullptr;
      // A refused texture does not fail the model: loading still returns 0 and the panel is built
      // in its plain colour.
      ASSERT_EQ(Content_Collada_load(recorder.manager, nullptr, u, &out), 0) << bad;
      Url_destroy(u);
      RecordedControl *r = (RecordedControl *)out;
      ASSERT_NE(r->firstChild, nullptr);
      EXPECT_EQ(r->firstChild->object->faceLists[0]->renderStyle, FXCORE3D_STYLE_GOURAUD) << bad;
      EXPECT_EQ(r->firstChild->object->textureData, nullptr) << bad;
      IUnknownBaseClass_release(out);
    }
    EXPECT_EQ(recorder.live, 0);
    ControlRecorder_stop(&recorder);
  });
}

TEST_F(TexturedCollada, ImageTexturesFromAUrl) {
  writePng(dir + "/blue.png", 4, 4, 0, 0, 255);
  run([this] {
    // A 16 x 16 square with its top edge first, so that the mapping's corners, given in texels of
    // the 4 x 4 image, run clockwise from the top left.
    Vector c[4] = {{0, 16 * One, 0, One}, {16 * One, 16 * One, 0, One}, {16 * One, 0, 0, One}, {0, 0, 0, One}};
    const int32_t mapping[8] = {0, 0, 3, 0, 3, 3, 0, 3};
    uint8_t colours[4][4];
    memset(colours, 255, sizeof colours);
    FXCore3D_Object *o = nullptr;
    ASSERT_EQ(FXCore3D_createQuad(&o, c, mapping, colours, nullptr, 1, FXCORE3D_STYLE_TEXTURED), 1);
    // The object colour and the corner colours are all white, which leaves the image as the source
    // of the blue.
    memset(o->colour, 255, 4);
    Url *url = Url_createFromUtf8(urlOf("blue.png").c_str());
    ASSERT_EQ(FX_ImageTex_setupImageTextureFromUrl(ctx, o, url), 0);
    Url_destroy(url);
    Camera cam = {};
    Matrix_setIdentityMatrix(&cam.view);
    Matrix_setIdentityMatrix(&cam.projection);
    Matrix_setIdentityMatrix(&cam.viewport);
    // Turns y over and shifts it by 24, so y = 16 lands on row 8 and y = 0 on row 24. The pixel
    // checked below, column 8 of row 16, is the middle of the square.
    cam.viewport.m[5] = -One;
    cam.viewport.m[13] = 24 * One;
    cam.eye = {0, 0, -100 * One, One};
    FXCore *core = nullptr;
    FXBuffer *b = nullptr;
    ASSERT_EQ(FXCore_initialise(&core), 1);
    FXCore_setCullMode(core, 0);
    ASSERT_EQ(FXCore_FXBuffer_create(&b, 24, 24, 0, FXBUFFER_COLOUR), 1);
    memset(b->pixels, 0, 24 * 24 * 2);
    FXCore3D_drawObj(core, b, o, &cam, nullptr, &b->clip);
    EXPECT_EQ(b->pixels[16 * 24 + 8], 0x001F);
    FXCore3D_destroyObj(o);
    FXCore_FXBuffer_destroy(b);
    FXCore_finalise(core);
  });
}

/* ---- the corpus ----------------------------------------------------------------------------- */

// Objects and triangles counted once from the files (triangle sets that
// use their mesh's vertices, in the scene's nodes and node instances).
struct CorpusCase {
  const char *file;
  // The value load() should return. With 1 there is no tree, so both counts are 0; with 0 the
  // counts may still be 0, when only the root is built.
  int result;
  int objects;
  int64_t triangles;
};

const CorpusCase kCorpus[] = {
    {"Cinema4D.dae", 0, 3, 1296},
    {"cube_triangulate.dae", 0, 1, 12},
    {"cube_with_2UVs.DAE", 0, 1, 12},
    {"regr01.dae", 0, 6, 172},
    {"sphere_triangulate.dae", 0, 1, 760},
    {"cameras.dae", 0, 0, 0},
    {"duck.dae", 0, 0, 0}, // polygon lists only
    {"initFrom.dae", 1, 0, 0},
    {"sidResolveTest.dae", 1, 0, 0},
    {"badFile.dae", 1, 0, 0},
    {"quotesProblem.dae", 1, 0, 0},
};

TEST_F(Collada, CorpusModelsBuildTheirCountedScenes) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  for (const CorpusCase &c : kCorpus) {
    std::string path = CorpusDir() + "/dae/" + c.file;
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    // The extension passed is load()'s default "dae" whatever the file is called, so the
    // upper-case name in the table does not test the extension check.
    EXPECT_EQ(load(text), c.result) << c.file;
    EXPECT_EQ(ControlRecorder_countObjects(control), c.objects) << c.file;
    EXPECT_EQ(ControlRecorder_countTriangles(control), c.triangles) << c.file;
    if (c.result == 0) {
      // One control for each object and one for the root. A refused document has no root, so the
      // check is left out there.
      EXPECT_EQ(ControlRecorder_countControls(control), c.objects + 1) << c.file;
    }
  }
}

} // namespace
