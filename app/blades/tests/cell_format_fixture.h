// Shared by the number-format panels' and the cell format blade's tests:
// the widget fixture's real controls and model with the entries the panels
// name, the stand-in file-viewer control (viewer_fixture.h) holding the
// selected cells' code, resource strings that answer "S<number>"
// (with the device's two date codes and red negative styles as the
// application has them), a host text entry that answers what the test
// sets, and a blade manager over the record.
#pragma once

#include <string>
#include <vector>

#include "app/blades/blades/blade_manager.h"
#include "app/blades/controls/spinner.h"
#include "app/blades/tests/viewer_fixture.h"
#include "app/blades/tests/widget_fixture.h"
#include "ui/component/application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/interfaces/ctrl_fileviewer.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace cellformattest {

using widgettest::text;

inline const char *Model = R"(
panel.default {
 width: 10;
 height: 10;
}
panel.numberFormat {
 width: 100;
 height: 30;
}
button.numberFormat {
 width: 100;
 height: 30;
}
label.numberFormat {
 width: 60;
 height: 20;
}
image.numberFormat-not-pressed {
 width: 16;
 height: 12;
}
image.numberFormat-tick-not-selected {
 width: 16;
 height: 12;
}
image.numberFormat-plus-not-selected {
 width: 16;
 height: 12;
}
margin.numberFormat.panel {
 x: 4;
 y: 5;
}
margin.numberFormat.label {
 x: 3;
 y: 2;
}
margin.numberFormat.image {
 x: 6;
 y: 1;
}
label.cellFormat {
 width: 50;
 height: 18;
}
image.spinner-image {
 width: 10;
 height: 10;
}
image.spinner-highlight-tile {
 width: 10;
 height: 40;
}
image.spinner-shad {
 width: 10;
 height: 10;
}
.spinner-panel {
 width: 10;
 height: 10;
}
label.spinner-label {
 width: 50;
 height: 16;
}
)";

// The stand-in spreadsheet control (viewer_fixture.h) and the host's text
// entry.
struct Sheet : viewertest::StandIn {
  std::string entry;              // what the host's text entry answers
  bool entryCancelled = false;
  std::vector<std::string> prompts; // "<initial text>|<prompt>" of each entry asked
};
inline Sheet sheet;

// Resource strings: the device's codes, red negative styles, else "S<id>".
inline IErrorClass *resourceString(IApplicationClass *, int32_t id, char **out) {
  std::string s = "S" + std::to_string(id);
  if (id == 391) s = "d/m/yyyy";
  if (id == 392) s = "d/m/yyyy h:mm";
  if (id == 351 || id == 353) s = "Red-1" + std::to_string(id);
  *out = viewertest::engineText(s);
  return nullptr;
}

// The host's text entry: (record, initial, prompt, …) → the answer.
inline char *hostEntry(void *, const char *initial, const char *prompt, int, int, int, int, int) {
  sheet.prompts.push_back(std::string(initial != nullptr ? initial : "") + "|" + (prompt != nullptr ? prompt : ""));
  if (sheet.entryCancelled) return nullptr;
  return viewertest::engineText(sheet.entry);
}

class CellFormatTest : public widgettest::WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    sheet = Sheet();
    write("blades/cellformat.model", std::string(widgettest::Model) + Model);
    record.hostCallbacks[UE2FileViewerApp_StringRequest] = {(void *)hostEntry, &record};
    UE2FileViewerApp_fillBladesHost(&record);
    run([&] {
      ASSERT_EQ(UE2Application_loadModel(app, "cellformat.model"), nullptr);
      IApplication_Methods *m = IApplication_methods(app->application);
      savedString = m->getResourceString;
      m->getResourceString = resourceString;
      record.blades.fileViewer = viewertest::create(app, ctx, &sheet);
      ASSERT_NE(record.blades.fileViewer, nullptr);
      ASSERT_EQ(UE2Panel_create(app, nullptr, 0, 0, 0, &parent), nullptr);
      ASSERT_EQ(UE2Control_setDimensions(&parent->control, 160, 120), nullptr);
      ASSERT_EQ(text(BladeManager_create(app, parent, nullptr, &record.blades.bladeManager)), "");
    });
  }
  void TearDown() override {
    run([&] {
      BladeManager_destroy(record.blades.bladeManager);
      record.blades.bladeManager = nullptr;
      UE2Panel_destroy(parent);
      UE2FileViewer_destroy(record.blades.fileViewer);
      record.blades.fileViewer = nullptr;
      IApplication_methods(app->application)->getResourceString = savedString;
    });
    viewertest::standIn = nullptr;
    WidgetTest::TearDown();
  }
  // On the engine's thread: the captions of a spinner's options in order.
  static std::vector<std::string> captions(Spinner *s) {
    std::vector<std::string> out;
    for (int32_t i = 0; s != nullptr && i < s->count; i++) {
      char *t = nullptr;
      if (s->options[i].label != nullptr) UE2Error_destroy(UE2Label_getText(s->options[i].label, &t));
      out.push_back(t != nullptr ? t : "");
      UE2Mem_free(t);
    }
    return out;
  }
  // The current option's ID (-1 for none).
  static int32_t current(Spinner *s) {
    return s != nullptr && s->current >= 0 && s->current < s->count ? s->options[s->current].optionId : -1;
  }
  // A tap on option ID id, as the wheel reports it.
  static void choose(Spinner *s, int32_t id) {
    for (int32_t i = 0; i < s->count; i++)
      if (s->options[i].optionId == id) {
        s->current = i;
        if (s->callback != nullptr) s->callback(s->application, s, id, Spinner_ReasonSelected, s->userData);
        return;
      }
    ADD_FAILURE() << "no option " << id;
  }
  IErrorClass *(*savedString)(IApplicationClass *, int32_t, char **) = nullptr;
  UE2Panel *parent = nullptr;
};

} // namespace cellformattest
