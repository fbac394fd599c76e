// A test-only stage of the start build (tests/start_glue.cpp): with
// KELDA_START_FORMAT set, once the first document has settled, the format
// controls act on its selection through the real file-viewer control, one
// step after another on the UE2 event thread. The selection is the first
// line of the page: the first word found down its left side, stretched to
// the line's end ("Format: selection <text>").
//
// Each step writes "Format: <step> <what the control sent> | <the
// selection's style read back>", and after each undo "Format: undo <step>
// <style read back>", so that a test sees the document's own style hold a
// change and lose it again. Steps: bold (the style toggle, twice), align
// (the right option), font (a family and a size in one transaction) and
// colour (the swatch #0070C0 of the text colours). "Format: undos <n>"
// tells the undo count after the font step. Then the colour is set again
// and kept with the bold the first undo left ("Format: kept <style>"),
// and the document is saved in place ("Format: save started"). With
// KELDA_START_FORMAT=read the stage only reads the style of the selection
// back ("Format: read <style>"). "Format: done" ends the stage. With
// KELDA_START_FORMAT=spin (or plain) the stage only puts up a wheel of 200
// options for a measured flick ("Format: wheel <mode>").
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "app/blades/controls/colour_picker.h"
#include "app/blades/controls/font_name_size.h"
#include "app/blades/controls/format_style.h"
#include "app/blades/controls/radio_group.h"
#include "app/blades/controls/spinner.h"
#include "app/blades/controls/text_align.h"
#include "app/fileviewer/fileviewer_app.h"
#include "libraries/platform/alien_services.h"
#include "ui/component/ue2/ue2_event.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/panels/ue2_panel.h"

bool FormatStage_start(UE2FileViewerApp *app);
bool FormatStage_busy();

namespace {

UE2FileViewerApp *viewer = nullptr;
bool started = false, finished = false;

void trace(const std::string &line) { AlienDebug_output(("Format: " + line + "\n").c_str()); }

std::string styleOf(const char *request) {
  char *reply = nullptr;
  UE2Error *e = FormatStyle_query(viewer->application, request, &reply);
  std::string s = e != nullptr ? "(query failed)" : reply != nullptr ? reply : "(no reply)";
  UE2Error_destroy(e);
  UE2Mem_free(reply);
  return s;
}

// The declarations the step sent, read from the undo count and the style.
void report(const std::string &step, const std::string &sent, const char *request) {
  trace(step + " " + sent + " | " + styleOf(request));
}

void undo(const std::string &step, const char *request) {
  UE2Error_destroy(UE2FileViewer_undoOperation(viewer->blades.fileViewer));
  trace("undo " + step + " " + styleOf(request));
}

int32_t undos() {
  int32_t n = -1;
  UE2Error_destroy(UE2FileViewer_getNumberOfUndoOperations(viewer->blades.fileViewer, &n));
  return n;
}

void release(UE2Control *control, void (*handler)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *), void *data) {
  int32_t x = 0, y = 0;
  UE2Error_destroy(UE2Control_getPosition(control, &x, &y));
  ControlEvent_Pointer p = {{x + 2, y + 2, 0, 0, 0, 0, 0}};
  handler(0, (uintptr_t)control, 4, (uintptr_t)&p, data);
  handler(0, (uintptr_t)control, 8, (uintptr_t)&p, data);
}

// The measured wheel: 200 options in a 300 × 400 spinner at (90, 200) over
// the document, its grid snapping rows under the band ("spin") or, as the
// baseline, the same grid scrolling freely ("plain"). It stays up for the
// script's flick and goes with the viewer.
Spinner *wheel = nullptr;

void showWheel(bool snapping) {
  UE2Application *application = viewer->application;
  UE2Error *e = Spinner_create(application, nullptr, nullptr, Spinner_StyleMarkLeft, Spinner_FlagSettle, &wheel);
  char caption[24];
  for (int i = 0; e == nullptr && i < 200; i++) {
    snprintf(caption, sizeof caption, "Option %d", i + 1);
    e = Spinner_addOption(wheel, caption, i);
  }
  if (e == nullptr) e = Spinner_setDimensions(wheel, 300, 400);
  if (e == nullptr) e = Spinner_setPosition(wheel, 90, 200);
  if (e == nullptr && !snapping) e = UE2Grid_setType(wheel->grid, 0);
  if (e == nullptr) e = Spinner_addToPanel((UE2Panel *)viewer->blades.mainWindow, wheel);
  trace(std::string("wheel ") + (e == nullptr ? (snapping ? "spin" : "plain") : "failed"));
  UE2Error_destroy(e);
}

void run(void *) {
  UE2Application *application = viewer->application;
  UE2FileViewer *fv = viewer->blades.fileViewer;
  const char *wanted = getenv("KELDA_START_FORMAT");
  if (wanted != nullptr && (strcmp(wanted, "spin") == 0 || strcmp(wanted, "plain") == 0)) {
    showWheel(strcmp(wanted, "spin") == 0);
    finished = true;
    return;
  }
  // The first paragraph's first word, looked for along each row from the
  // left, then the selection stretched to the end of its line.
  std::string selected;
  for (int i = 0; i < 66 * 30 && selected.empty(); i++) {
    int y = 10 + i / 30 * 6, x = 10 + i % 30 * 8;
    UE2Error_destroy(UE2FileViewer_setSelectionPoint(fv, 4, x, y));
    char *text = nullptr;
    UE2Error *e = UE2FileViewer_getSelectionText(fv, &text);
    // The stage works on the document's first paragraph, "Formats over a
    // document".
    if (e == nullptr && text != nullptr && strncmp(text, "Formats", 7) == 0) {
      selected = text;
      // The line's end: the rightmost point along the row that still
      // lengthens the selection.
      for (int end = 470; end > x; end -= 8) {
        UE2Error_destroy(UE2FileViewer_setSelectionPoint(fv, 1, end, y));
        char *longer = nullptr;
        if (UE2FileViewer_getSelectionText(fv, &longer) == nullptr && longer != nullptr &&
            strlen(longer) > selected.size()) {
          selected = longer;
          UE2Mem_free(longer);
          break;
        }
        UE2Mem_free(longer);
      }
    }
    UE2Mem_free(text);
    UE2Error_destroy(e);
  }
  trace("selection " + selected);
  const char *mode = getenv("KELDA_START_FORMAT");
  if (mode != nullptr && strcmp(mode, "read") == 0) {
    trace("read " + styleOf("font-weight,color"));
    trace("done");
    finished = true;
    UE2Error_destroy(UE2FileViewer_cancelSelection(fv));
    return;
  }

  // Bold, twice: on, then off again from the bold selection.
  TextStyles *styles = nullptr;
  UE2Error_destroy(TextStyles_create(application, 0, &styles));
  if (styles != nullptr) {
    UE2Error_destroy(TextStyles_setControls(styles, nullptr));
    trace("bold shown " + std::to_string(styles->boldState));
    TextStyles_toggle(styles, 1);
    report("bold", styles->boldState ? "font-weight:700" : "font-weight:400", "font-weight");
    TextStyles_toggle(styles, 1);
    report("bold", styles->boldState ? "font-weight:700" : "font-weight:400", "font-weight");
    undo("bold", "font-weight");
    UE2Error_destroy(TextStyles_destroy(styles));
  }

  TextAlign *align = nullptr;
  UE2Error_destroy(TextAlign_create(application, 0, &align));
  if (align != nullptr) {
    int32_t code = -1;
    UE2Error_destroy(TextAlign_getControlsAlign(application, nullptr, &code));
    trace("align shown " + std::to_string(code));
    release((UE2Control *)align->group->options[2].button, RadioGroup_onMouse, align->group);
    report("align", "text-align:right", "text-align");
    undo("align", "text-align");
    UE2Error_destroy(TextAlign_destroy(align));
  }

  FontNameSize *font = nullptr;
  UE2Error_destroy(FontNameSize_create(application, 0, &font));
  if (font != nullptr) {
    int before = undos();
    int family = -1;
    for (int i = 0; i < font->familyCount; i++)
      if (strcmp(font->familyNames[i], "Courier New") == 0) family = i;
    font->families->callback(application, font->families, family, Spinner_ReasonSelected, font->families->userData);
    font->sizes->callback(application, font->sizes, 105, Spinner_ReasonSelected, font->sizes->userData);
    UE2Error_destroy(FontNameSize_completeTransaction(font));
    report("font", "font-family:\"Courier New\" font-size:10.5pt", "font-family,font-size");
    trace("undos " + std::to_string(undos() - before));
    undo("font", "font-family,font-size");
    UE2Error_destroy(FontNameSize_destroy(font));
  }

  // The colour once more, kept with the bold: the viewer saves them on exit.
  ColourPicker *picker = nullptr;
  UE2Error_destroy(ColourPicker_create(application, ColourPicker_Text, 0, nullptr, nullptr, &picker));
  if (picker != nullptr) {
    UE2Error_destroy(ColourPicker_setDimensions(picker, 400, 200));
    release((UE2Control *)picker->swatches[6].cell, ColourPicker_onMouse, picker);
    report("colour", "color:#0070c0", "color");
    undo("colour", "color");
    release((UE2Control *)picker->swatches[6].cell, ColourPicker_onMouse, picker);
    UE2Error_destroy(ColourPicker_destroy(picker));
  }
  trace("kept " + styleOf("font-weight,color"));
  // Saved in place; the viewer then closes without asking.
  UE2Error *saved = UE2FileViewer_saveDocument(fv, viewer->documentPath);
  trace(std::string("save ") + (saved == nullptr ? "started" : "failed"));
  UE2Error_destroy(saved);
  viewer->closeAction = viewer->shutdownCloseAction = 2;
  trace("done");
  finished = true;
  // The selection goes: the view redraws, and the redraw tells the script
  // the viewer is idle again.
  UE2Error_destroy(UE2FileViewer_cancelSelection(fv));
}

} // namespace

// Starts the stage once, for the settled viewer; false when it is not asked
// for or has already run.
bool FormatStage_start(UE2FileViewerApp *app) {
  if (started || getenv("KELDA_START_FORMAT") == nullptr || app == nullptr || app->blades.fileViewer == nullptr)
    return false;
  started = true;
  viewer = app;
  UE2Event_post(app->engineContext, run, nullptr, nullptr);
  return true;
}

// True from the start until the last step has run.
bool FormatStage_busy() { return started && !finished; }
