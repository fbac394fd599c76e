// Shared by the format controls' tests: the widget fixture's real UE2
// controls, a UI model that gives the spinner, radio group, slider, style
// toggles and swatches known sizes, and a stand-in document behind the
// application's file-viewer handle. The document keeps the selection's
// style as property values: a query of a comma-separated list answers
// "name:value;" for each property it holds, its own queries
// ("-kelda-font-families", "-kelda-bg-colors") answer what the test sets,
// and every declaration the controls send is recorded and applied, with
// the transactions opened and closed counted.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/blades/tests/widget_fixture.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/application.h"
#include "ui/component/ierror.h"
#include "ui/component/iunknown.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/ctrl_fileviewer.h"
#include "ui/ue2/ue2_fileviewer.h"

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
struct StyleDoc {
  std::map<std::string, std::string> style; // the selection's property values
  std::string families;                     // the "-kelda-font-families" answer ("" : none)
  std::string colours;                      // the "-kelda-bg-colors" answer ("" : none)
  std::vector<std::string> sent;            // declarations, in order
  std::vector<std::string> queries;
  int started = 0, stopped = 0;
  int failQueries = 0; // nonzero: a query fails with this code
};
inline StyleDoc *doc = nullptr;

inline char *engineText(const std::string &s) {
  char *t = (char *)Pal_Mem_malloc(s.size() + 1);
  memcpy(t, s.c_str(), s.size() + 1);
  return t;
}

inline IErrorClass *docGet(IControlBaseClass *self, char **style) {
  std::string q = *style;
  doc->queries.push_back(q);
  if (doc->failQueries) return IError_createError(self->base.context, doc->failQueries);
  if (q == "-kelda-font-families") {
    if (!doc->families.empty()) *style = engineText(doc->families);
    return nullptr;
  }
  if (q == "-kelda-bg-colors") {
    if (!doc->colours.empty()) *style = engineText(doc->colours);
    return nullptr;
  }
  std::string answer;
  size_t at = 0;
  while (at <= q.size()) {
    size_t comma = q.find(',', at);
    std::string name = q.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    auto it = doc->style.find(name);
    if (it != doc->style.end()) answer += name + ":" + it->second + ";";
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  *style = engineText(answer);
  return nullptr;
}

inline IErrorClass *docSet(IControlBaseClass *, const char *style) {
  std::string d = style;
  doc->sent.push_back(d);
  size_t colon = d.find(':');
  if (colon != std::string::npos) {
    std::string v = d.substr(colon + 1);
    while (!v.empty() && v[0] == ' ') v.erase(0, 1);
    doc->style[d.substr(0, colon)] = v;
  }
  return nullptr;
}

inline void docFill(void *table) {
  IControlFileViewer_Methods *t = (IControlFileViewer_Methods *)table;
  IControlInteractive_Methods *base = (IControlInteractive_Methods *)table;
  *base = IControlInteractive_Template;
  IUnknownBaseClass_fillMethods(&base->common.unknown);
  base->common.getID = [](IControlBaseClass *) -> int32_t { return 77; };
  t->getSelectionStyle = docGet;
  t->setSelectionStyle = docSet;
  t->startTransaction = [](IControlBaseClass *) -> IErrorClass * {
    doc->started++;
    return nullptr;
  };
  t->stopTransaction = [](IControlBaseClass *) -> IErrorClass * {
    doc->stopped++;
    return nullptr;
  };
}

class FormatTest : public widgettest::WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    doc = &state;
    write("blades/format.model", modelText());
    run([&] {
      ASSERT_EQ(UE2Application_loadModel(app, "format.model"), nullptr);
      IUnknownBaseClass *object = IUnknownBaseClass_new(ctx, sizeof(IControlBaseClass), 0x10F70C1,
                                                        IControlFileViewer_SlotCount, docFill, nullptr);
      ASSERT_NE(object, nullptr);
      viewer = UE2FileViewer_fromInterface(app, object);
      IUnknownBaseClass_release(object);
      ASSERT_NE(viewer, nullptr);
      record.fileViewer = viewer;
      UE2Panel_create(app, nullptr, 0, 0, 0, &panel);
      UE2Control_setDimensions(&panel->control, 400, 300);
    });
  }
  void TearDown() override {
    run([&] {
      UE2Panel_destroy(panel);
      record.fileViewer = nullptr;
      UE2FileViewer_destroy(viewer);
    });
    doc = nullptr;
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
  int32_t width(void *control) {
    int32_t w = 0, h = 0;
    run([&] { UE2Error_destroy(UE2Control_getDimensions((UE2Control *)control, &w, &h)); });
    return w;
  }
  int32_t height(void *control) {
    int32_t w = 0, h = 0;
    run([&] { UE2Error_destroy(UE2Control_getDimensions((UE2Control *)control, &w, &h)); });
    return h;
  }
  int32_t xOf(void *control) {
    int32_t x = 0, y = 0;
    run([&] { UE2Error_destroy(UE2Control_getPosition((UE2Control *)control, &x, &y)); });
    return x;
  }
  int32_t yOf(void *control) {
    int32_t x = 0, y = 0;
    run([&] { UE2Error_destroy(UE2Control_getPosition((UE2Control *)control, &x, &y)); });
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
