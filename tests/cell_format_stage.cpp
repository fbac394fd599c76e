// A test-only stage of the start build (tests/start_glue.cpp): with
// KELDA_START_CELLFORMAT set, once the first document (a spreadsheet) has
// settled, the cell format blade acts on its cells through the real
// file-viewer control, on the UE2 event thread. The stage looks for the
// cells showing "1234.5" and "45000.25" by selecting points down the
// sheet's left side ("CellFormat: cell <text> <code>"), then, with the
// first selected, slides the cell format blade up and chooses currency,
// and with the second chooses date and the country whose first date is
// "m/d;@". After each it writes the code the cell holds, read back through
// the engine ("CellFormat: currency <code>", "CellFormat: date <code>"),
// the blade staying up for the script's screenshot, and saves the sheet
// in place ("CellFormat: save started"). With KELDA_START_CELLFORMAT=read
// it only reads the two cells' codes back, the second found as the cell
// under the first ("CellFormat: cell below <text> <code>"). "CellFormat: done" ends the
// stage.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades/cell_format_blade.h"
#include "app/blades/controls/spinner.h"
#include "app/fileviewer/fileviewer_app.h"
#include "libraries/platform/alien_services.h"
#include "ui/component/ue2/ue2_event.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/document/ue2_fileviewer.h"

bool CellFormatStage_start(UE2FileViewerApp *app);
bool CellFormatStage_busy();

namespace {

UE2FileViewerApp *viewer = nullptr;
bool started = false, applied = false, finished = false, reshown = false;

void trace(const std::string &line) { AlienDebug_output(("CellFormat: " + line + "\n").c_str()); }

std::string codeOf() {
  char *code = nullptr;
  UE2Error *e = UE2FileViewer_getSelectionCellFormat(viewer->blades.fileViewer, &code);
  std::string s = e != nullptr ? "(read failed)" : code != nullptr ? code : "(none)";
  UE2Error_destroy(e);
  UE2Mem_free(code);
  return s;
}

int foundX = 0, foundY = 0;

// The text of the cell under (x, y), selected; "" for none.
std::string cellText(int x, int y) {
  UE2Error_destroy(UE2FileViewer_setSelectionPoint(viewer->blades.fileViewer, 4, x, y));
  char *text = nullptr;
  UE2Error *e = UE2FileViewer_getSelectionText(viewer->blades.fileViewer, &text);
  std::string s = e == nullptr && text != nullptr ? text : "";
  UE2Error_destroy(e);
  UE2Mem_free(text);
  return s;
}

// Selects the first cell below the one found last whose text differs.
bool selectBelow() {
  std::string first = cellText(foundX, foundY);
  for (int y = foundY + 6; y < 600; y += 6) {
    std::string text = cellText(foundX, y);
    if (!text.empty() && text != first) {
      trace("cell below " + text + " " + codeOf());
      return true;
    }
  }
  trace("no cell below");
  return false;
}

// Selects the cell showing text, looked for down and across the sheet's
// top left; false when none does.
bool selectCell(const char *wanted) {
  for (int y = 8; y < 400; y += 6) {
    for (int x = 8; x < 300; x += 24) {
      foundX = x, foundY = y;
      UE2Error_destroy(UE2FileViewer_setSelectionPoint(viewer->blades.fileViewer, 4, x, y));
      char *text = nullptr;
      UE2Error *e = UE2FileViewer_getSelectionText(viewer->blades.fileViewer, &text);
      bool found = e == nullptr && text != nullptr && strstr(text, wanted) != nullptr;
      UE2Error_destroy(e);
      UE2Mem_free(text);
      if (found) {
        trace(std::string("cell ") + wanted + " " + codeOf());
        return true;
      }
    }
  }
  trace(std::string("no cell ") + wanted);
  return false;
}

// A tap on option id of a spinner, as its wheel reports one.
void choose(Spinner *s, int32_t id) {
  UE2Error_destroy(Spinner_setSelectionById(s, id, 1));
  if (s->callback != nullptr) s->callback(s->application, s, id, Spinner_ReasonSelected, s->userData);
}

void run(void *) {
  const char *mode = getenv("KELDA_START_CELLFORMAT");
  bool readOnly = mode != nullptr && strcmp(mode, "read") == 0;
  bool first = selectCell("1234.5") || selectCell("1,234.5");
  if (readOnly) {
    // A date cell gives its text as the date it shows.
    if (first) selectBelow();
    trace("done");
    finished = true;
    return;
  }
  CellFormatBlade *blade = viewer->cellFormatBlade;
  UE2Error *e = blade == nullptr ? CellFormatBlade_create(viewer->application, viewer->blades.mainWindow, nullptr, viewer,
                                                          &viewer->cellFormatBlade)
                                 : nullptr;
  blade = viewer->cellFormatBlade;
  if (e == nullptr && blade != nullptr) e = BladeManager_showBlade(viewer->blades.bladeManager, &blade->base);
  trace(std::string("blade ") + (e == nullptr ? "shown" : "failed"));
  UE2Error_destroy(e);
  if (blade != nullptr && first) {
    choose(blade->categorySpinner, 6);
    trace("currency " + codeOf());
  }
  if (blade != nullptr && selectCell("45000.25")) {
    UE2Error_destroy(CellFormatBlade_setFormatDetails(blade));
    choose(blade->categorySpinner, 8);
    if (blade->detailSpinners[0] != nullptr) choose(blade->detailSpinners[0], 2);
    trace("date " + codeOf());
  }
  UE2Error *saved = UE2FileViewer_saveDocument(viewer->blades.fileViewer, viewer->documentPath);
  trace(std::string("save ") + (saved == nullptr ? "started" : "failed"));
  UE2Error_destroy(saved);
  viewer->closeAction = viewer->shutdownCloseAction = 2;
  applied = true;
}

// Once the viewer has settled after the changes (its selection blade came
// up as the cells were chosen), the cell format blade and its sub-blade go
// on top again for the script's screenshot.
void reshow(void *) {
  CellFormatBlade *blade = viewer->cellFormatBlade;
  if (blade != nullptr) {
    UE2Error_destroy(BladeManager_showBlade(viewer->blades.bladeManager, &blade->base));
    if (blade->subBlade != nullptr)
      UE2Error_destroy(BladeManager_showBlade(viewer->blades.bladeManager, &blade->subBlade->base));
  }
  trace("done");
  finished = true;
}

} // namespace

// Starts the stage once, for the settled viewer; false when it is not asked
// for or has already run.
bool CellFormatStage_start(UE2FileViewerApp *app) {
  if (started && applied && !reshown) {
    reshown = true;
    UE2Event_post(app->engineContext, reshow, nullptr, nullptr);
    return true;
  }
  if (started || getenv("KELDA_START_CELLFORMAT") == nullptr || app == nullptr || app->blades.fileViewer == nullptr)
    return false;
  started = true;
  viewer = app;
  UE2Event_post(app->engineContext, run, nullptr, nullptr);
  return true;
}

// True from the start until the last step has run.
bool CellFormatStage_busy() { return started && !finished; }
