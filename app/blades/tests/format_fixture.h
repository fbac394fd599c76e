// Shared by the format controls' tests: the widget fixture's real UE2
// controls, a UI model that gives the spinner, radio group, slider, style
// toggles and swatches known sizes, and the stand-in file-viewer control
// (viewer_fixture.h) behind the application's file-viewer handle.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/blades/tests/viewer_fixture.h"
#include "app/blades/tests/widget_fixture.h"
#include "ui/ue2/document/ue2_fileviewer.h"

namespace formattest {

inline const char *Model = R"(
image.spinner-image { width: 10; height: 10; }
image.spinner-highlight-tile { width: 10; height: 40; }
image.spinner-shad { width: 10; height: 10; }
image.spinner-selected { width: 12; height: 20; }
.spinner-panel { width: 10; height: 10; }
label.spinner-label { width: 50; height: 16; }
button.radioGroup { width: 10; height: 10; }
image.blade-radio-left { width: 4; height: 30; }
image.blade-radio-separator { width: 2; height: 30; }
image.blade-radio-right { width: 6; height: 30; }
image.opt-a { width: 30; height: 30; }
image.opt-a-pressed { width: 30; height: 30; }
image.blade-properties-align-left { width: 30; height: 30; }
image.blade-properties-align-left-pressed { width: 30; height: 30; }
image.blade-properties-align-centre { width: 30; height: 30; }
image.blade-properties-align-centre-pressed { width: 30; height: 30; }
image.blade-properties-align-right { width: 30; height: 30; }
image.blade-properties-align-right-pressed { width: 30; height: 30; }
panel.textStyles { width: 10; height: 10; }
image.blade-properties-bold { width: 24; height: 20; }
image.blade-properties-italic { width: 20; height: 20; }
image.blade-properties-underline { width: 22; height: 20; }
.labelSliderPanel { width: 200; height: 40; }
.labelSlider { width: 150; height: 30; }
.labelSliderTrack { width: 10; height: 10; }
button.labelSliderThumb { width: 20; height: 20; }
image.labelSliderTrackLeft { width: 5; height: 8; }
image.labelSliderTrackMiddle { width: 10; height: 6; }
image.labelSliderTrackRight { width: 7; height: 8; }
image.labelSliderTrackTop { width: 8; height: 5; }
image.labelSliderTrackBottom { width: 8; height: 7; }
label.labelSliderLabel { width: 50; height: 16; }
image.blade-properties-colour { width: 30; height: 30; }
image.blade-properties-transparent { width: 30; height: 30; }
panel.colourMargin { width: 4; height: 6; }
panel.colourMarginNarrow { width: 0; height: 0; }
)";

// The stand-in document.
using StyleDoc = viewertest::StandIn;
using viewertest::engineText;

class FormatTest : public widgettest::WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    write("blades/format.model", modelText());
    run([&] {
      ASSERT_EQ(UE2Application_loadModel(app, "format.model"), nullptr);
      viewer = viewertest::create(app, ctx, &state);
      ASSERT_NE(viewer, nullptr);
      record.blades.fileViewer = viewer;
      UE2Panel_create(app, nullptr, 0, 0, 0, &panel);
      UE2Control_setDimensions(&panel->control, 400, 300);
    });
  }
  void TearDown() override {
    run([&] {
      UE2Panel_destroy(panel);
      record.blades.fileViewer = nullptr;
      UE2FileViewer_destroy(viewer);
    });
    viewertest::standIn = nullptr;
    WidgetTest::TearDown();
  }
  // The widget model with the format controls' entries after it, one
  // property a line; with from given, its first occurrence becomes to.
  static std::string modelText(const std::string &from = "", const std::string &to = "") {
    std::string entries = Model;
    if (!from.empty()) entries.replace(entries.find(from), from.size(), to);
    std::string model = widgettest::Model;
    for (char c : entries) {
      model += c;
      if (c == '{' || c == ';') model += '\n';
    }
    return model;
  }
  // A release at (x, y) in the control's parent's space.
  static ControlEvent_Pointer at(int32_t x, int32_t y) { return {{x, y, 0, 0, 0, 0, 0}}; }
  // A control's size and place, read on the engine's thread.
  int32_t width(void *control) {
    int32_t w = 0;
    run([&] { w = WidgetTest::width(control); });
    return w;
  }
  int32_t height(void *control) {
    int32_t h = 0;
    run([&] { h = WidgetTest::height(control); });
    return h;
  }
  int32_t xOf(void *control) {
    int32_t x = 0;
    run([&] { x = position(control).first; });
    return x;
  }
  int32_t yOf(void *control) {
    int32_t y = 0;
    run([&] { y = position(control).second; });
    return y;
  }
  int32_t children(UE2Panel *p) {
    int32_t n = -1;
    run([&] { UE2Error_destroy(UE2Panel_getControlCount(p, &n)); });
    return n;
  }
  int32_t visible(void *control) {
    int32_t v = -1;
    run([&] { UE2Error_destroy(UE2Control_getVisible((UE2Control *)control, &v)); });
    return v;
  }
  StyleDoc state;
  UE2FileViewer *viewer = nullptr;
  UE2Panel *panel = nullptr;
};

} // namespace formattest
