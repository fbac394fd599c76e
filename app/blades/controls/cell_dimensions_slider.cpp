// The cell dimensions slider.
#include "app/blades/controls/cell_dimensions_slider.h"

#include "app/blades/blades_util.h"
#include "app/blades/controls/format_style.h"
#include "app/blades/controls/label_slider.h"
#include "app/blades/widgets/widget_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// The largest size shown: 30 cm in tenths.
const int32_t MaximumTenths = 300;

// Runs as both the drag-end and the click handler that CellDimensionsSlider_create installs, with
// the control itself as data. It converts the slider's tenths and stores them as the column width
// or row height. A type other than those two writes nothing.
UE2Error *writeSize(LabelSlider *, int32_t value, void *data) {
  CellDimensionsSlider *control = (CellDimensionsSlider *)data;
  if (control == nullptr || (control->type != CellDimensionsSlider_Width && control->type != CellDimensionsSlider_Height))
    return nullptr;
  int32_t size = CellDimensionsSlider_sizeFromTenths(value);
  UE2FileViewer *viewer = FormatStyle_viewer(control->application);
  // Declared before the viewer call and alive until the return, so the size change happens while
  // the hold is in place.
  Blades_RedrawHold hold(control->application);
  // A failure from the viewer is destroyed here and the handler still returns null, so a size that
  // can't be set is dropped silently and the slider keeps the value the user chose.
  UE2Error_destroy(control->type == CellDimensionsSlider_Width ? UE2FileViewer_tableSetColumnSize(viewer, size)
                                                               : UE2FileViewer_tableSetRowSize(viewer, size));
  return nullptr;
}

// Measures a named style element by building a throwaway panel from it, reading its size and
// destroying it. Only the two numbers outlive the call, and on failure they may still hold what
// the caller put there, which is why the caller starts them at zero.
UE2Error *modelSize(UE2Application *application, const char *name, int32_t *width, int32_t *height) {
  UE2Panel *panel = nullptr;
  UE2Error *e = UE2Panel_create(application, name, 0, 0, 0, &panel);
  if (e == nullptr) e = UE2Control_getDimensions((UE2Control *)panel, width, height);
  UE2Panel_destroy(panel);
  return e;
}

} // namespace

// Multiplying by 25.4 turns 16.16 inches into 16.16 tenths of a centimetre. One inch is 65536,
// which scales to 1664614: whole part 25, fraction 26214, below the half of 32768, so 25 is shown,
// or 2.5 cm.
int32_t CellDimensionsSlider_tenthsFromSize(int32_t size) {
  // Sizes from the document are held to 0..30 cm before they become
  // unsigned, so a huge or negative size shows the end of the scale.
  double scaled = (double)size * 2.54 * 10.0;
  const double top = (double)MaximumTenths * 65536.0;
  scaled = scaled < 0.0 ? 0.0 : scaled > top ? top : scaled;
  // Converting a double outside the range of uint32_t is undefined in C++, so the clamp has to
  // come first. The upper bound, 300 * 65536 = 19660800, fits easily.
  uint32_t t = (uint32_t)scaled;
  // The high 16 bits are whole tenths and the low 16 the fraction. Only a fraction above 0x8000
  // adds one.
  return (int32_t)(t / 65536 + ((t & 0xFFFF) > 0x8000 ? 1 : 0));
}

// Clamps to 0..300, then truncates to whole 16.16 units. The truncation is lost again on the way
// back: 25 tenths become 64503, which CellDimensionsSlider_tenthsFromSize scales to 1638376, or 24
// and a fraction of 65512, and rounds up to 25.
int32_t CellDimensionsSlider_sizeFromTenths(int32_t tenths) {
  int32_t v = tenths < 0 ? 0 : tenths > MaximumTenths ? MaximumTenths : tenths;
  return (int32_t)(((double)v * 65536.0) / 25.4);
}

// Builds the control in a chain where each step runs only while no error is set, so the first
// failure skips the rest and is the one returned. The out-parameter is cleared at the start and
// filled only on full success.
UE2Error *CellDimensionsSlider_create(UE2Application *application, int32_t type, CellDimensionsSlider **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr)
    return Blades_error(application, "CellDimensionsSlider_create invalid params");
  // Zeroed memory keeps the pointers of parts not yet made at null, which matters when a failed
  // build is passed to CellDimensionsSlider_destroy.
  CellDimensionsSlider *control = (CellDimensionsSlider *)Pal_Mem_calloc(1, sizeof(CellDimensionsSlider));
  if (control == nullptr) return Widget_memoryError(application, "CellDimensionsSlider_create calloc failed");
  control->application = application;
  control->type = type;
  const char *image = type == CellDimensionsSlider_Width    ? "blade-input-box-width"
                      : type == CellDimensionsSlider_Height ? "blade-input-box-height"
                                                            : nullptr;
  UE2Error *e = UE2Panel_create(application, "panel.cellDimensions", 0, 0, 0, &control->panel);
  if (e == nullptr) e = UE2Image_create(application, image, 0, 0, 0, &control->inputBox);
  if (e == nullptr) e = UE2Panel_addControl(control->panel, (UE2Control *)control->inputBox);
  if (e == nullptr) e = UE2Panel_create(application, "blade-input-box-width-slider", 0, 0, 0, &control->track);
  if (e == nullptr) e = UE2Panel_addControl(control->panel, (UE2Control *)control->track);
  if (e == nullptr) e = UE2Panel_setClipping(control->panel, 0);
  // The slider works directly in tenths from 1 to 300, the unit writeSize receives. Its parent is
  // the track, so the track must exist by now.
  if (e == nullptr)
    e = LabelSlider_create(application, control->track, 1, MaximumTenths, 1, 1, 10, 1, nullptr, "cm",
                           LabelSlider_LabelRight, LabelSlider_LeftToRight, LabelSlider_FillParent,
                           LabelSlider_Logarithmic, &control->labelSlider);
  if (e == nullptr) e = LabelSlider_setLabelColour(control->labelSlider, 0);
  if (e == nullptr) e = LabelSlider_setLogarithmicProperty(control->labelSlider, 2.5, 50, 2, 100, 5);
  // The record is handed over as handler data, so it must stay allocated for as long as the label
  // slider exists.
  if (e == nullptr) e = LabelSlider_setOnMouseDragEndHandler(control->labelSlider, writeSize, control);
  if (e == nullptr) e = LabelSlider_setOnMouseClickedHandler(control->labelSlider, writeSize, control);
  // Comes last because the layout measures and moves the input box and the track made above.
  if (e == nullptr) e = CellDimensionsSlider_resize(control);
  if (e != nullptr) {
    CellDimensionsSlider_destroy(control);
    return e;
  }
  *out = control;
  return nullptr;
}

// The type is stored before the background is built, so later reads and writes use the new kind
// even if the image change fails. The slider's value isn't refreshed here;
// CellDimensionsSlider_setSlider does that.
UE2Error *CellDimensionsSlider_setType(CellDimensionsSlider *control, int32_t type) {
  if (control == nullptr) return Blades_error(nullptr, "CellDimensionsSlider_setType invalid params");
  control->type = type;
  const char *name = type == CellDimensionsSlider_Width    ? "blade-input-box-widthBackground"
                     : type == CellDimensionsSlider_Height ? "blade-input-box-heightBackground"
                                                           : nullptr;
  UE2Background *background = nullptr;
  UE2Error *e = UE2Background_create(control->application, name, &background);
  if (e == nullptr) e = UE2Control_setBackground((UE2Control *)control->inputBox, background);
  UE2Background_destroy(background);
  return e;
}

// Reads the size from the viewer and moves the slider to match. An unknown type is no error and
// changes nothing, and when the viewer fails the slider keeps its previous value.
UE2Error *CellDimensionsSlider_setSlider(CellDimensionsSlider *control) {
  if (control == nullptr) return Blades_error(nullptr, "CellDimensionsSlider_setSlider invalid params");
  if (control->type != CellDimensionsSlider_Width && control->type != CellDimensionsSlider_Height) return nullptr;
  int32_t size = 0;
  UE2FileViewer *viewer = FormatStyle_viewer(control->application);
  UE2Error *e = control->type == CellDimensionsSlider_Width ? UE2FileViewer_tableGetColumnSize(viewer, &size)
                                                            : UE2FileViewer_tableGetRowSize(viewer, &size);
  if (e != nullptr) return e;
  return LabelSlider_setValue(control->labelSlider, CellDimensionsSlider_tenthsFromSize(size));
}

// Lays out the parts from the panel's current size. With a panel 200 by 50, a box 30 high, a first
// patch margin of 40 and a model width of 10, the box becomes 200 by 30 at (0, 10) and the track
// 150 by 30 at (40, 10).
UE2Error *CellDimensionsSlider_resize(CellDimensionsSlider *control) {
  if (control == nullptr) return Blades_error(nullptr, "CellDimensionsSlider_resize invalid params");
  int32_t mw = 0, mh = 0, W = 0, H = 0, iw = 0, ih = 0, m = 0, right = 0, bottom = 0, top = 0;
  UE2Background *background = nullptr;
  UE2Error *e = modelSize(control->application, "margin.cellDimensions.slider", &mw, &mh);
  if (e == nullptr) e = UE2Control_getDimensions((UE2Control *)control->panel, &W, &H);
  if (e == nullptr) e = UE2Control_getDimensions((UE2Control *)control->inputBox, &iw, &ih);
  if (e == nullptr) e = UE2Control_getBackground((UE2Control *)control->inputBox, &background);
  // Without a background the margin stays 0 and the track starts at the panel's left edge.
  if (e == nullptr && background != nullptr) e = UE2Background_getPatchMargins(background, &m, &right, &bottom, &top);
  UE2Background_destroy(background);
  if (e == nullptr) e = UE2Control_setDimensions((UE2Control *)control->inputBox, W, ih);
  if (e == nullptr) e = UE2Control_setPosition((UE2Control *)control->inputBox, 0, (H - ih) / 2);
  int32_t trackWidth = W - m - mw;
  // A panel narrower than the two margins together would give a negative width, so it is held at
  // 0.
  if (e == nullptr) e = UE2Control_setDimensions((UE2Control *)control->track, trackWidth > 0 ? trackWidth : 0, ih);
  if (e == nullptr) e = UE2Control_setPosition((UE2Control *)control->track, m, (H - ih) / 2);
  // Follows the track's resize because the track is the label slider's parent.
  if (e == nullptr && control->labelSlider != nullptr) e = LabelSlider_resize(control->labelSlider);
  return e;
}

// The panel must take its new size first, since CellDimensionsSlider_resize reads the dimensions
// back from it.
UE2Error *CellDimensionsSlider_setDimensions(CellDimensionsSlider *control, int32_t width, int32_t height) {
  if (control == nullptr) return Blades_error(nullptr, "CellDimensionsSlider_setDimensions invalid params");
  UE2Error *e = UE2Control_setDimensions((UE2Control *)control->panel, width, height);
  return e != nullptr ? e : CellDimensionsSlider_resize(control);
}

UE2Error *CellDimensionsSlider_addToPanel(CellDimensionsSlider *control, UE2Panel *panel) {
  if (control == nullptr || panel == nullptr)
    return Blades_error(control != nullptr ? control->application : nullptr,
                        "CellDimensionsSlider_addToPanel invalid params");
  return UE2Panel_addControl(panel, (UE2Control *)control->panel);
}

// Moves just the outer panel. The box and track are placed within it, so no new layout is needed.
UE2Error *CellDimensionsSlider_setPosition(CellDimensionsSlider *control, int32_t x, int32_t y) {
  if (control == nullptr) return Blades_error(nullptr, "CellDimensionsSlider_setPosition invalid params");
  return UE2Control_setPosition((UE2Control *)control->panel, x, y);
}

UE2Error *CellDimensionsSlider_getDimensions(CellDimensionsSlider *control, int32_t *width, int32_t *height) {
  if (control == nullptr || width == nullptr || height == nullptr)
    return Blades_error(control != nullptr ? control->application : nullptr,
                        "CellDimensionsSlider_getDimensions invalid params");
  return UE2Control_getDimensions((UE2Control *)control->panel, width, height);
}

UE2Error *CellDimensionsSlider_getControl(CellDimensionsSlider *control, UE2Control **out) {
  if (control == nullptr || out == nullptr)
    return Blades_error(control != nullptr ? control->application : nullptr,
                        "CellDimensionsSlider_getControl invalid params");
  *out = (UE2Control *)control->panel;
  return nullptr;
}

// Also cleans up after a failed create, when some parts are still null. The record is freed last
// because the label slider's handlers hold it as their data and the lines above read from it.
void CellDimensionsSlider_destroy(CellDimensionsSlider *control) {
  if (control == nullptr) return;
  UE2Panel_destroy(control->track);
  LabelSlider_destroy(control->labelSlider);
  UE2Image_destroy(control->inputBox);
  UE2Panel_destroy(control->panel);
  Pal_Mem_free(control);
}
