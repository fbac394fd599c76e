// Content an application loads, built by the real control manager: a
// COLLADA model becomes a 3D panel whose handle reaches the load callback
// at once; a load that fails calls nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/component/application.h"
#include "ui/interfaces/content_load.h"
#include "ui/ue2/tests/ue2_real_fixture.h"
#include "ui/ue2/panels/ue2_panel.h"

using namespace ue2test;

namespace {

// One triangle in a node: a scene panel with one child panel.
const char Triangle[] = R"(<?xml version="1.0"?><COLLADA version="1.4.1">
<library_geometries><geometry id="tri"><mesh>
<source id="pos"><float_array id="pos-array" count="9">0 0 0  1 0 0  0 1 0</float_array>
<technique_common><accessor source="#pos-array" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="verts"><input semantic="POSITION" source="#pos"/></vertices>
<triangles count="1"><input semantic="VERTEX" source="#verts" offset="0"/><p>0 1 2</p></triangles></mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="vs"><node id="n1"><instance_geometry url="#tri"/></node></visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#vs"/></scene></COLLADA>)";

// Notes the status and stores the control through data, which the test points at its own variable.
// Whoever starts a load must therefore pass the address of a pointer.
void onLoaded(UE2ClientContext *, UE2Application *, int32_t status, void *control, void *data) {
  note("loaded " + std::to_string(status));
  *(void **)data = control;
}

TEST_F(UE2RealTest, LoadedContentReachesTheCallbackAsAPanelHandle) {
  // The file is written before the load and is found again under the same path as a file URL.
  write("models/tri.dae", Triangle);
  run([&] {
    // Gives the manager the real content loader, which the loads below depend on.
    AppTest::manager->contentLoad = Content_load;
    void *loaded = nullptr;
    ASSERT_EQ(number(UE2Application_load(app, "file:///models/tri.dae", onLoaded, &loaded)), 0);
    // There is no drain() before take(), so the line is there only if the callback ran before the
    // load returned.
    EXPECT_EQ(take(), (std::vector<std::string>{"loaded 1"}));
    ASSERT_NE(loaded, nullptr);
    UE2Panel *panel = (UE2Panel *)loaded;
    int32_t id = 0, on = 0, count = 0;
    EXPECT_EQ(number(UE2Panel_getID(panel, &id)), 0);
    EXPECT_EQ(number(UE2Panel_get3dMode(panel, &on)), 0);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(number(UE2Panel_getControlCount(panel, &count)), 0);
    // The scene has a single node, which becomes the single child.
    EXPECT_EQ(count, 1);
    // The handle given to the callback is the receiver's to destroy.
    UE2Panel_destroy(panel);
    // Reset, so that null at the end proves that neither failed load stored a control.
    loaded = nullptr;
    EXPECT_NE(number(UE2Application_load(app, "file:///models/missing.dae", onLoaded, &loaded)), 0);
    // The model is good here, but a load without a callback is refused as well.
    EXPECT_NE(number(UE2Application_load(app, "file:///models/tri.dae", nullptr, nullptr)), 0);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(loaded, nullptr);
  });
}

} // namespace
