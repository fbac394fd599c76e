// The COLLADA importer building its control tree through the real control
// manager: a corpus model becomes 3D panels whose scene holds the model's
// nodes, meshes and triangles.
#include "ui/interfaces/tests/manager_fixture.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "libraries/files/file_memory.h"
#include "libraries/files/url.h"
#include "libraries/gpu/gpu_scene.h"
#include "libraries/gpu/fx_object.h"
#include "libraries/start/file_registrars.h"
#include "ui/controls/graphics/mesh.h"
#include "ui/controls/graphics/scene3d.h"
#include "ui/interfaces/content_load.h"

namespace {

class ColladaImport : public ManagerTest {
protected:
  std::string bytes;
  // A memory file holding a corpus file's bytes, or null without the corpus.
  Url *corpus(const char *file) {
    FILE *f = fopen((std::string(KELDA_CORPUS_DIR) + "/dae/" + file).c_str(), "rb");
    if (!f) return nullptr;
    bytes.clear();
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    fclose(f);
    Url *url = nullptr;
    EXPECT_EQ(FileFss_registerMemoryFile(ctx, bytes.data(), bytes.size(), "dae", &url), 0);
    return url;
  }
  static int64_t triangles(UIControl_Control *c) {
    UIControl_Mesh *mesh = (UIControl_Mesh *)c->mesh;
    int64_t n = mesh && mesh->object3d ? UIControl_Mesh_getNumTriangles(mesh) : 0;
    for (int i = 0; c && UIControl_Control_isContainer(c) && i < Collection_getCount(((UIControl_Container *)c)->children); i++)
      n += triangles((UIControl_Control *)Collection_get(((UIControl_Container *)c)->children, i));
    return n;
  }
};

} // namespace

TEST_F(ColladaImport, ACorpusModelBecomesThreeDPanelsInOneScene) {
  ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
  struct {
    const char *file;
    int64_t triangles;
  } cases[] = {{"cube_triangulate.dae", 12}, {"sphere_triangulate.dae", 760}, {"regr01.dae", 172}};
  for (auto &k : cases) {
    SCOPED_TRACE(k.file);
    Url *url = corpus(k.file);
    if (!url) {
      Fs_finalise(ctx, Fs_Systems_registerLegacy);
      GTEST_SKIP() << "no corpus";
    }
    IUnknownBaseClass *out = nullptr;
    ASSERT_EQ(Content_load(&m->base, nullptr, url, &out), 0);
    Url_destroy(url);
    ASSERT_NE(out, nullptr);
    IControlBaseClass *top = (IControlBaseClass *)out;
    UIControl_Control *c = top->data.implementation;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(UIControl_Panel_Internal_get3dMode((UIControl_Panel *)c), 1);
    UIControl_Scene3D *scene = UIControl_Scene3D_fromControl(c);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->scene, nullptr);
    // The model's root node is the scene's root; every child panel is
    // nested in it, without a scene of its own.
    EXPECT_EQ(scene->scene->root, c->node3d);
    int children = Collection_getCount(((UIControl_Container *)c)->children);
    EXPECT_GT(children, 0);
    for (int i = 0; i < children; i++) {
      UIControl_Control *child = (UIControl_Control *)Collection_get(((UIControl_Container *)c)->children, i);
      UIControl_Scene3D *nested = UIControl_Scene3D_fromControl(child);
      ASSERT_NE(nested, nullptr);
      EXPECT_EQ(nested->scene, nullptr);
      ASSERT_NE(child->node3d, nullptr);
      EXPECT_EQ(((Scene3D_Node *)child->node3d)->parent, scene->scene->root);
    }
    EXPECT_EQ(triangles(c), k.triangles);
    IUnknown_release(out);
  }
  Fs_finalise(ctx, Fs_Systems_registerLegacy);
}
