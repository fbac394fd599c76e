// Shared by the list, opacity, cell and line controls' and the format blades' tests: the
// widget fixture's real controls and model, with the model entries the format
// controls name, and the stand-in file-viewer control (viewer_fixture.h)
// behind the application's record.
#pragma once

#include <string>

#include "app/blades/tests/viewer_fixture.h"
#include "app/blades/tests/widget_fixture.h"
#include "ui/ue2/document/ue2_fileviewer.h"

namespace selectiontest {

using widgettest::text;

// The format controls' model: blades and panels of known sizes.
inline const char *FormatModel = R"(
blade.listStyles {
 width: 10;
 height: 100;
}
blade.cellDimensions {
 width: 10;
 height: 160;
}
blade.colourPicker {
 width: 10;
 height: 100;
}
blade.colourPicker.one-line {
 height: 70;
}
blade.colourPicker.two-line {
 height: 130;
}
blade.colourPicker.three-line {
 height: 190;
}
blade.colourPicker.opacitySlider {
 width: 10;
 height: 50;
}
blade.colourPicker.dummyPadding {
 x: 6;
 y: 4;
}
panel.cellMerge {
 width: 10;
 height: 10;
}
panel.cellDimensions {
 width: 300;
 height: 60;
}
margin.cellDimensions.slider {
 width: 20;
 height: 10;
}
image.blade-input-box-width {
 width: 200;
 height: 40;
}
image.blade-input-box-height {
 width: 200;
 height: 40;
}
button.radioGroup {
 width: 10;
 height: 10;
}
image.blade-properties-colour {
 width: 40;
 height: 40;
}
panel.colourMargin {
 width: 4;
 height: 4;
}
button.blade-properties-merge {
 width: 48;
 height: 44;
}
)";

// The stand-in file-viewer control's state.
using Document = viewertest::StandIn;
inline Document doc;

class SelectionTest : public widgettest::WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    doc = Document();
    write("blades/format.model", std::string(widgettest::Model) + FormatModel);
    run([&] {
      ASSERT_EQ(UE2Application_loadModel(app, "format.model"), nullptr);
      record.blades.fileViewer = viewertest::create(app, ctx, &doc);
      ASSERT_NE(record.blades.fileViewer, nullptr);
    });
  }
  void TearDown() override {
    run([&] { UE2FileViewer_destroy(record.blades.fileViewer); });
    record.blades.fileViewer = nullptr;
    viewertest::standIn = nullptr;
    WidgetTest::TearDown();
  }
};

} // namespace selectiontest
