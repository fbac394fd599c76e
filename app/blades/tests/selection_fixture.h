// Shared by the list, opacity, cell and line controls' and the format blades' tests: the
// widget fixture's real controls and model, with the model entries the format
// controls name, and a file-viewer control of the test's own behind the
// application's record. The stand-in keeps the selection's style as a
// table of properties: a query answers "name:value;..." for the names
// asked that it holds, a declaration "name:value" sets one and is logged;
// table sizes and merges are kept and logged too. Each slot can be made to
// fail.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/blades/tests/widget_fixture.h"
#include "ui/component/ierror.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/interfaces/ctrl_fileviewer.h"
#include "ui/ue2/ue2_fileviewer.h"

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

// The stand-in's state.
struct Document {
  std::map<std::string, std::string> style;
  std::vector<std::string> sent;   // declarations, in order
  std::vector<std::string> asked;  // queries, in order
  int32_t columnSize = 0, rowSize = 0;
  std::vector<std::string> table;  // "column N", "row N", "merge", "unmerge"
  int failQuery = 0, failSet = 0, failMerge = 0;
  bool noReply = false;            // queries leave the text as asked
};
inline Document doc;

inline IErrorClass *fvFail(IControlBaseClass *o) { return IError_createError(o->base.context, 0x77); }

inline char *fvCopy(const std::string &s) {
  char *t = (char *)UE2Mem_malloc(s.size() + 1);
  memcpy(t, s.c_str(), s.size() + 1);
  return t;
}

inline void fvFill(void *table) {
  IControlFileViewer_Methods *t = (IControlFileViewer_Methods *)table;
  IUnknownBaseClass_fillMethods(&t->panel.interactive.common.unknown);
  t->panel.interactive.common.unknown.queryInterface = [](IUnknownBaseClass *o, InterfaceID id) -> IUnknownBaseClass * {
    if (o == nullptr || (id != 0 && id != UE2FileViewer_InterfaceID)) return nullptr;
    IUnknownBaseClass_addRef(o);
    return o;
  };
  t->panel.interactive.common.getID = [](IControlBaseClass *) -> int32_t { return 7; };
  t->getSelectionStyle = [](IControlBaseClass *o, char **style) -> IErrorClass * {
    std::string names = *style != nullptr ? *style : "";
    doc.asked.push_back(names);
    if (doc.failQuery) return fvFail(o);
    if (doc.noReply) return nullptr;
    std::string reply;
    size_t at = 0;
    while (at <= names.size()) {
      size_t comma = names.find(',', at);
      std::string name = names.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      auto f = doc.style.find(name);
      if (f != doc.style.end()) reply += (reply.empty() ? "" : ";") + name + ":" + f->second;
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    *style = fvCopy(reply);
    return nullptr;
  };
  t->setSelectionStyle = [](IControlBaseClass *o, const char *style) -> IErrorClass * {
    doc.sent.push_back(style);
    if (doc.failSet) return fvFail(o);
    std::string s = style;
    size_t colon = s.find(':');
    if (colon != std::string::npos) doc.style[s.substr(0, colon)] = s.substr(colon + 1);
    return nullptr;
  };
  t->tableGetColumnSize = [](IControlBaseClass *o, int32_t *size) -> IErrorClass * {
    if (doc.failQuery) return fvFail(o);
    *size = doc.columnSize;
    return nullptr;
  };
  t->tableGetRowSize = [](IControlBaseClass *o, int32_t *size) -> IErrorClass * {
    if (doc.failQuery) return fvFail(o);
    *size = doc.rowSize;
    return nullptr;
  };
  t->tableSetColumnSize = [](IControlBaseClass *, int32_t size) -> IErrorClass * {
    doc.table.push_back("column " + std::to_string(size));
    doc.columnSize = size;
    return nullptr;
  };
  t->tableSetRowSize = [](IControlBaseClass *, int32_t size) -> IErrorClass * {
    doc.table.push_back("row " + std::to_string(size));
    doc.rowSize = size;
    return nullptr;
  };
  t->tableMergeSelectedCells = [](IControlBaseClass *o) -> IErrorClass * {
    doc.table.push_back("merge");
    return doc.failMerge ? fvFail(o) : nullptr;
  };
  t->tableUnmergeSelectedCells = [](IControlBaseClass *o) -> IErrorClass * {
    doc.table.push_back("unmerge");
    return doc.failMerge ? fvFail(o) : nullptr;
  };
  t->startTransaction = [](IControlBaseClass *) -> IErrorClass * {
    doc.table.push_back("start");
    return nullptr;
  };
  t->stopTransaction = [](IControlBaseClass *) -> IErrorClass * {
    doc.table.push_back("stop");
    return nullptr;
  };
}

enum : InterfaceID { FakeViewerId = 0x10F70F7 };

class SelectionTest : public widgettest::WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    doc = Document();
    write("blades/format.model", std::string(widgettest::Model) + FormatModel);
    run([&] {
      ASSERT_EQ(UE2Application_loadModel(app, "format.model"), nullptr);
      IUnknownBaseClass *object = IUnknownBaseClass_new(ctx, sizeof(IControlBaseClass), FakeViewerId,
                                                        IControlFileViewer_SlotCount, fvFill, nullptr);
      ASSERT_NE(object, nullptr);
      record.fileViewer = UE2FileViewer_fromInterface(app, object);
      IUnknown_release(object);
      ASSERT_NE(record.fileViewer, nullptr);
    });
  }
  void TearDown() override {
    run([&] { UE2FileViewer_destroy(record.fileViewer); });
    record.fileViewer = nullptr;
    WidgetTest::TearDown();
  }
  // Runs f on the engine's thread and gives the text of its error.
  template <typename F> std::string on(F f) {
    std::string s;
    run([&] { s = text(f()); });
    return s;
  }
  // On the engine's thread: a control's size and place.
  static int32_t width(void *control) {
    int32_t w = 0, h = 0;
    UE2Error_destroy(UE2Control_getDimensions((UE2Control *)control, &w, &h));
    return w;
  }
  static int32_t height(void *control) {
    int32_t w = 0, h = 0;
    UE2Error_destroy(UE2Control_getDimensions((UE2Control *)control, &w, &h));
    return h;
  }
  static std::pair<int32_t, int32_t> position(void *control) {
    int32_t x = 0, y = 0;
    UE2Error_destroy(UE2Control_getPosition((UE2Control *)control, &x, &y));
    return {x, y};
  }
};

} // namespace selectiontest
