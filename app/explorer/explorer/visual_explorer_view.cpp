/*
 * Builds and runs the user-interface half of the explorer on one shared VisualExplorer record,
 * whose ui part holds the bound controls, the handlers and the entry slots. Creating loads a root
 * panel, configuring looks up its children by numeric id and hooks up callbacks, and the panel and
 * entry modules then fill the grid. Changing options or size clears the entries, lays them out
 * afresh and restarts from highlight 0. Saving, loading and deleting choose between local, Dropbox
 * and Google Docs handling by the URL. The data source, connection and application must be in
 * place before create, and destroy must run before the record is built again.
 */
#include "app/explorer/explorer/visual_explorer_view.h"

#include <string.h>

#include "app/explorer/explorer/explorer_entry.h"
#include "app/explorer/explorer/explorer_listing.h"
#include "app/explorer/explorer/explorer_nav.h"
#include "app/explorer/explorer/explorer_panel.h"
#include "app/explorer/explorer/visual_explorer_index.h"
#include "app/explorer/explorer/visual_explorer_volumes.h"
#include "libraries/files/file_path.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/containers/arraylist.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2/ue2_fs.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/panels/ue2_mathpath.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/panels/ue2_slider.h"

namespace {

const char kOverride[] = "file://localhost/visualexplorer.rsc";

// Accepts a null explorer, so argument checks can build their error before they know whether there
// is a client.
UE2Error *invalid(VisualExplorer *x, const char *text) {
  return UE2Error_create(x != nullptr ? x->client : nullptr, 0, UE2Error_BadArgument, text, nullptr);
}

// The child of panel with control id, with a reference; null when none.
UE2Control *childOf(UE2Panel *panel, int32_t id) {
  // A null panel gives null, which lets configure look up children without testing each parent. A
  // failed lookup is reported rather than returned, so callers see a missing control as null.
  if (panel == nullptr) return nullptr;
  UE2Control *c = nullptr;
  UE2Error_report(UE2Panel_getControl(panel, id, &c));
  return c;
}

// Loads resource definition id of file as a panel.
UE2Error *loadPanel(VisualExplorer *x, const char *file, int32_t id, UE2Panel **out) {
  *out = nullptr;
  // The application hands back a handle of the control's own type.
  void *handle = nullptr;
  if (UE2Error *e = UE2Application_getResourceControl(x->application, file, id, &handle)) return e;
  UE2Control *c = (UE2Control *)handle;
  // A null handle without an error is treated as an allocation failure.
  if (c == nullptr) return UE2Error_createOutOfMemory(x->client);
  // The conversion hands on the same reference instead of adding one. On success the panel stands
  // for c, and on failure c is still ours and has to be destroyed here.
  UE2Panel *p = UE2Panel_fromControl(c, 0);
  if (p == nullptr) {
    UE2Control_destroy(c);
    return invalid(x, "VisualExplorer_create invalid resource");
  }
  *out = p;
  return nullptr;
}

Kelda_Context *engineOf(VisualExplorer *x) {
  return x->client != nullptr ? UE2Client_getKeldaContext(x->client) : nullptr;
}

// Covers indexes 0 to 20, though configure fills just 1 to 20. Each slot is reset after its button
// is released, so a second call finds empty slots.
void releaseButtons(VisualExplorer *x) {
  for (int32_t i = 0; i <= 20; i++) {
    UE2Button_destroy(x->ui.buttons[i].button);
    x->ui.buttons[i] = VisualExplorerButtonSlot{};
  }
}

// The slider's value is used directly as the row to highlight. Redraw is suspended around the
// change, and because errors are reported instead of returned, the matching resume runs even when
// the highlight fails.
void sliderCb(uintptr_t, uintptr_t, uintptr_t value, uintptr_t, void *data) {
  VisualExplorer *x = (VisualExplorer *)data;
  if (x == nullptr) return;
  UE2Error_report(UE2Application_suspendRedraw(x->application));
  UE2Error_report(VisualExplorer_Panel_setHighlight(x, (int32_t)value, 0));
  UE2Error_report(UE2Application_resumeRedraw(x->application));
}

// Setting bit 0x20 folds ASCII letters to lower case and leaves '.' and '/' as they are, so
// ".zip/" is found in "A.ZIP/b". The test for the terminator keeps the inner loop from running
// past the end of text. An empty text never matches.
bool containsNoCase(const char *text, const char *part) {
  size_t n = strlen(part);
  for (const char *p = text; *p != 0; p++) {
    size_t i = 0;
    while (i < n && p[i] != 0 && (p[i] | 0x20) == (part[i] | 0x20)) i++;
    if (i == n) return true;
  }
  return false;
}

// Resets the layout after the entries went back to their pools.
UE2Error *relayout(VisualExplorer *x, int32_t cellWidth, int32_t cellHeight) {
  // The grid is sized first, then slots are reserved, and only then is the populated range emptied
  // and row 0 highlighted. A failure at one step skips the rest, so the range is not reset over
  // slots that were not reserved.
  UE2Error *e = VisualExplorer_Panel_resize(x, cellWidth, cellHeight);
  int32_t count = 0;
  if (e == nullptr) e = VisualExplorer_reserve(x, &count);
  if (e == nullptr) {
    x->populatedFirst = x->populatedLast = 0;
    // The same starting value that create gives, so the slider's fade state begins anew with the
    // layout.
    x->ui.sliderAlpha = -1;
    e = VisualExplorer_Panel_setHighlight(x, 0, 1);
  }
  return e;
}

} // namespace

/* ---- life cycle ---- */

UE2Error *VisualExplorer_configure(VisualExplorer *x) {
  // Without a root panel there is nothing to bind, and that is not an error.
  if (x == nullptr || x->ui.root == nullptr) return nullptr;
  UE2Error *e = nullptr;
  // Configure may run again on the same root, so each earlier reference is released before its
  // replacement is stored.
  UE2Panel_destroy(x->ui.inner);
  x->ui.inner = UE2Panel_fromControl(childOf(x->ui.root, 1), 0);
  if (x->ui.inner != nullptr) {
    UE2Control *grid = childOf(x->ui.inner, 2), *path = childOf(x->ui.inner, 6), *third = childOf(x->ui.inner, 7);
    // Conversion to a grid or path can fail when the resource holds another kind of control. The
    // plain control reference is then released here, since no typed pointer carries it.
    UE2Grid *g = UE2Grid_fromControl(grid, 0);
    UE2MathPath *p = UE2MathPath_fromControl(path, 0);
    if (g == nullptr) UE2Control_destroy(grid);
    if (p == nullptr) UE2Control_destroy(path);
    // The grid, path and third control are handed to the panel module once. On a later configure
    // the existing ones stay in use, and the references just fetched are dropped so they do not
    // pile up.
    if (x->ui.grid == nullptr) {
      e = VisualExplorer_Panel_init(x, g, p, third, VisualExplorer_gridSelectCb, VisualExplorer_gridHighlightCb,
                                    VisualExplorer_gridRangeCb, VisualExplorer_gridScrollCb,
                                    VisualExplorer_pinchZoomCb);
    } else {
      UE2Grid_destroy(g);
      UE2MathPath_destroy(p);
      UE2Control_destroy(third);
    }
    UE2Control *slider = childOf(x->ui.inner, 3);
    UE2Slider_destroy(x->ui.slider);
    x->ui.slider = UE2Slider_fromControl(slider, 0);
    if (x->ui.slider == nullptr) UE2Control_destroy(slider);
    // The handler gets x as its context, so the record must stay at the same address for as long
    // as the slider lives.
    if (e == nullptr && x->ui.slider != nullptr) e = UE2Slider_setOnValueChangedHandler(x->ui.slider, sliderCb, x);
  }
  if (e == nullptr) {
    UE2Control *title = childOf(x->ui.root, 5);
    UE2Label_destroy(x->ui.title);
    x->ui.title = UE2Label_fromControl(title, 0);
    if (x->ui.title == nullptr) UE2Control_destroy(title);
  }
  if (e == nullptr && x->ui.grid != nullptr) e = UE2Grid_setOnGestureHandler(x->ui.grid, VisualExplorer_gestureCb, x);
  if (e == nullptr) {
    UE2Panel_destroy(x->ui.buttonPanel);
    x->ui.buttonPanel = UE2Panel_fromControl(childOf(x->ui.root, 4), 0);
    // The old slots are emptied even if the new root has no button panel, so no button of an
    // earlier layout stays reachable by id.
    releaseButtons(x);
    int32_t count = 0;
    if (x->ui.buttonPanel != nullptr) e = UE2Panel_getControlCount(x->ui.buttonPanel, &count);
    // Walks the button panel by position, but files each button under its control id. A child with
    // id 7 at position 0 lands in slot 7, while ids outside 1 to 20 are passed over.
    for (int32_t i = 0; e == nullptr && i < count; i++) {
      UE2Control *holder = nullptr;
      int32_t id = 0;
      e = UE2Panel_getControlByIndex(x->ui.buttonPanel, i, &holder);
      if (e == nullptr) e = UE2Control_getID(holder, &id);
      // The panel shares the holder's reference, so the single destroy of holder at the end of the
      // loop body covers both.
      UE2Panel *panel = UE2Panel_fromControl(holder, 0);
      if (e == nullptr && id >= 1 && id <= 20 && panel != nullptr) {
        UE2Button *button = nullptr;
        e = VisualExplorer_Button_getButton(panel, &button);
        if (e == nullptr && button != nullptr) {
          VisualExplorerButtonSlot *slot = &x->ui.buttons[id];
          // If two children carry the same id, the later one takes the slot and the earlier button
          // is released.
          UE2Button_destroy(slot->button);
          slot->button = button;
          slot->select = VisualExplorer_buttonSelectCb;
          // Read from the options at binding time, which is why create stores them before it calls
          // configure.
          slot->rollover = (x->options & VisualExplorer_Option_Rollover) != 0;
          // The control keeps the address of its slot, so the slots must stay where they are while
          // the buttons live.
          e = UE2Control_setData(&button->control, (intptr_t)slot);
          if (e == nullptr) e = VisualExplorer_Button_configure(button, id, x);
        }
      }
      UE2Control_destroy(holder);
    }
  }
  // Checked last, so the title and buttons are bound even when the inner panel is missing. A
  // missing title, slider or button panel is not an error here.
  if (e == nullptr && x->ui.inner == nullptr) e = invalid(x, "VisualExplorer_configure invalid resource");
  return e;
}

UE2Error *VisualExplorer_create(VisualExplorer *x, const char *resourceFile, int32_t resourceId, uint32_t options) {
  if (x == nullptr || resourceFile == nullptr || x->application == nullptr)
    return UE2Error_create(x != nullptr ? x->client : nullptr, 0, UE2Error_BadArgument, "Explorer[create]", nullptr);
  // Reported apart from the bad-argument case above, so the caller can tell that the data side has
  // not been set up.
  if (x->dataSource == nullptr || x->connection == nullptr)
    return UE2Error_create(x->client, 0, UE2Error_BadArgument, "Explorer[datasource]", nullptr);
  x->ui.slotCapacity = 0;
  x->ui.baseId = 1000;
  x->ui.localOverride = 1;
  x->ui.sliderAlpha = -1;
  // The copy is made before the old name is freed, so running out of memory leaves the previous
  // name in place.
  char *file = UE2String_duplicate(resourceFile);
  if (file == nullptr) return UE2Error_createOutOfMemory(x->client);
  UE2Mem_free(x->ui.resourceFile);
  x->ui.resourceFile = file;
  x->options = options;
  if (x->volumes != nullptr) ArrayListPtr_destroy(&x->volumes);
  UE2Error *e = VisualExplorer_findVolumes(x, &x->volumes);
  if (e != nullptr) return e;

  // loadPanel overwrites ui.root without releasing it, so an earlier root must have gone through
  // VisualExplorer_destroy first. Any failure here, including a resource that is not a panel,
  // leads to the fallback below.
  UE2Error *local = loadPanel(x, kOverride, 1000, &x->ui.root);
  if (local != nullptr) {
    UE2Error_dropExpected(local); // no override panel: the base one serves
    x->ui.baseId = resourceId;
    x->ui.localOverride = 0;
    if ((e = loadPanel(x, resourceFile, resourceId, &x->ui.root))) return e;
  }
  // A lookup installed by the caller beforehand is kept; the default fills in only when there is
  // none.
  if (x->stringLookup == nullptr) x->stringLookup = VisualExplorer_resourceString;
  e = VisualExplorer_configure(x);
  // The entries are loaded from whichever file supplied the root panel, so panel and entry layouts
  // match.
  if (e == nullptr)
    e = VisualExplorer_Entry_initialise(x, 0, x->ui.localOverride ? kOverride : resourceFile);
  if (e == nullptr) {
    Kelda_Context *ctx = engineOf(x);
    // Without a client or context the setting is 0, the same as when the property is absent.
    x->ui.gpu = ctx != nullptr ? (int32_t)Pal_Properties_getInt(ctx, ctx->properties, "Quarel_gpuRendering", 0) : 0;
  }
  return e;
}

UE2Error *VisualExplorer_setMode(VisualExplorer *x, uint32_t options) {
  if (x == nullptr)
    return UE2Error_create(nullptr, 0, UE2Error_BadArgument, "VisualExplorer_setMode invalid resource", nullptr);
  x->options = options;
  // Clearing comes first because the loop below walks the pool, and entries still on show have to
  // be returned to it before they can be laid out again.
  UE2Error *e = VisualExplorer_clear(x);
  // Each pooled entry is laid out once with the new options.
  for (int32_t i = 0; e == nullptr && x->ui.inner != nullptr; i++) {
    UE2Control *c = VisualExplorer_Entry_enumerate(x, i);
    if (c == nullptr) break;
    e = UE2Panel_addControl(x->ui.inner, c);
    if (e == nullptr) e = UE2Panel_update(x->ui.inner);
    // Runs even when the update failed, so no pooled entry stays attached to the inner panel.
    UE2Error_report(UE2Panel_removeControl(x->ui.inner, c));
  }
  // The containers' own controls are destroyed rather than pooled.
  if (e == nullptr) e = VisualExplorer_Panel_clear(x, nullptr);
  if (e == nullptr) e = relayout(x, 0, 0);
  return e;
}

UE2Error *VisualExplorer_resize(VisualExplorer *x, UE2Panel *parent) {
  if (x == nullptr) return nullptr;
  // Running animations are released before the controls they work on are cleared. A template
  // animation cut short this way no longer reaches its own end, so its finishing step is called
  // directly.
  UE2Animation_release(&x->ui.cdAnimation);
  if (x->ui.templateAnimation != nullptr) {
    UE2Animation_release(&x->ui.templateAnimation);
    UE2Error_report(VisualExplorer_finishTemplateView(x));
  }
  int32_t a = 0, b = 0;
  // The scroll position must be read before the clear loses it. Only the second value is put back
  // at the end, with negatives raised to 0: 120 returns as 120, -15 as 0.
  UE2Error *e = VisualExplorer_Panel_getScrollDetails(x, &a, &b);
  if (e == nullptr) e = VisualExplorer_clear(x);
  if (e == nullptr && parent != nullptr) e = UE2Panel_update(parent);
  if (e == nullptr) e = relayout(x, 0, 0);
  if (e == nullptr) e = VisualExplorer_Panel_setScrollDetails(x, 0, b > 0 ? b : 0);
  return e;
}

void VisualExplorer_destroy(VisualExplorer *x) {
  if (x == nullptr) return;
  for (int32_t i = 0; i < x->ui.slotCount; i++) {
    // Entries go before the panels and before Entry_finalise ends the entry module's state. Slot
    // texts and the slot array belong to Pal_Mem, while the resource file name belongs to UE2Mem,
    // so the two free calls must not be swapped.
    VisualExplorer_Entry_destroy(x, x->ui.slots[i].control);
    Pal_Mem_free(x->ui.slots[i].text);
  }
  Pal_Mem_free(x->ui.slots);
  x->ui.slots = nullptr;
  x->ui.slotCount = x->ui.slotCapacity = 0;
  UE2Animation_release(&x->ui.selectAnimation);
  UE2Animation_release(&x->ui.templateAnimation);
  UE2Animation_release(&x->ui.cdAnimation);
  UE2Animation_release(&x->ui.propertyAnimation);
  // Dependents go first: the result set before its statement, and the zip connection before its
  // data source.
  UE2ResultSet_destroy(x->resultSet);
  UE2Statement_destroy(x->statement);
  x->resultSet = nullptr;
  x->statement = nullptr;
  UE2Connection_destroy(x->zipConnection);
  UE2DataSource_destroy(x->zipDataSource);
  x->zipConnection = nullptr;
  x->zipDataSource = nullptr;
  // The cloud services' connections and the open dialog, while the root
  // panel holding it is still there.
  VisualExplorer_Dropbox_finalise(x);
  VisualExplorer_GoogleDocs_finalise(x);
  // The snapshot is a child of the root panel, so it is detached before its own reference is
  // dropped.
  if (x->ui.snapshot != nullptr && x->ui.root != nullptr)
    UE2Error_report(UE2Panel_removeControl(x->ui.root, &x->ui.snapshot->control));
  UE2Image_destroy(x->ui.snapshot);
  x->ui.snapshot = nullptr;
  // The containers (and the fade on them) go before the panels holding them.
  VisualExplorer_Panel_clear(x, nullptr);
  VisualExplorer_Panel_destroy(x);
  UE2Panel_destroy(x->ui.buttonPanel);
  UE2Panel_destroy(x->ui.inner);
  UE2Label_destroy(x->ui.title);
  UE2Slider_destroy(x->ui.slider);
  UE2Panel_destroy(x->ui.root);
  // The pointers are cleared because the record outlives this call and may be given to create
  // again. The registered handlers are left as they are.
  x->ui.buttonPanel = x->ui.inner = x->ui.root = nullptr;
  x->ui.title = nullptr;
  x->ui.slider = nullptr;
  VisualExplorer_Entry_finalise(x);
  releaseButtons(x);
  UE2Mem_free(x->ui.resourceFile);
  x->ui.resourceFile = nullptr;
  if (x->volumes != nullptr) ArrayListPtr_destroy(&x->volumes);
}

void VisualExplorer_finalise(VisualExplorer **explorer) {
  if (explorer == nullptr || *explorer == nullptr) return;
  // The user interface goes first because its teardown still uses the record that finaliseData
  // then disposes of.
  VisualExplorer_destroy(*explorer);
  VisualExplorer_finaliseData(explorer);
}

/* ---- handlers ---- */

#define VX_SETTER3(Name, Field, Type)                                                                          \
  UE2Error *VisualExplorer_set##Name##Handler(VisualExplorer *x, Type fn, uint32_t flags, void *context) {     \
    if (x != nullptr) {                                                                                        \
      x->ui.Field.fn = fn;                                                                                     \
      x->ui.Field.flags = flags;                                                                               \
      x->ui.Field.context = context;                                                                           \
    }                                                                                                          \
    return nullptr;                                                                                            \
  }
// The same as the setter above for handlers that carry no flags.
#define VX_SETTER2(Name, Field, Type)                                                                          \
  UE2Error *VisualExplorer_set##Name##Handler(VisualExplorer *x, Type fn, void *context) {                     \
    if (x != nullptr) {                                                                                        \
      x->ui.Field.fn = fn;                                                                                     \
      x->ui.Field.context = context;                                                                           \
    }                                                                                                          \
    return nullptr;                                                                                            \
  }
// Each setter replaces the previous handler and its context together. A null explorer is ignored
// and still returns no error.
VX_SETTER3(Select, select, VisualExplorer_SelectFn)
VX_SETTER3(Action, action, VisualExplorer_ActionFn)
VX_SETTER3(Highlight, highlight, VisualExplorer_HighlightFn)
VX_SETTER3(MouseHold, mouseHold, VisualExplorer_SelectFn)
VX_SETTER3(Populate, populate, VisualExplorer_PopulateFn)
VX_SETTER2(Notify, notify, VisualExplorer_NotifyFn)
VX_SETTER2(Scroll, scroll, VisualExplorer_ScrollFn)
VX_SETTER2(Error, error, VisualExplorer_ErrorFn)
#undef VX_SETTER3
#undef VX_SETTER2

UE2Error *VisualExplorer_setBusyHandler(VisualExplorer *x, VisualExplorer_BusyFn fn, void *context) {
  if (x == nullptr) return invalid(nullptr, "VisualExplorer_setBusyHandler invalid params");
  x->ui.busy.fn = fn;
  x->ui.busy.context = context;
  return nullptr;
}

UE2Error *VisualExplorer_setPinchThreshold(VisualExplorer *x, int32_t threshold) {
  if (x != nullptr) x->ui.pinchThreshold = threshold;
  return nullptr;
}

UE2Error *VisualExplorer_setQuerySortOrder(VisualExplorer *x, int32_t order) {
  if (x != nullptr) x->sortOrder = order;
  return nullptr;
}

// Calls are not counted: two shows followed by one hide reach the handler as 1, 1, 0, so the
// handler must do any nesting itself.
void VisualExplorer_showBusy(VisualExplorer *x) {
  if (x != nullptr && x->ui.busy.fn != nullptr) x->ui.busy.fn(x->ui.busy.context, 1);
}

void VisualExplorer_hideBusy(VisualExplorer *x) {
  if (x != nullptr && x->ui.busy.fn != nullptr) x->ui.busy.fn(x->ui.busy.context, 0);
}

/* ---- view ---- */

UE2Control *VisualExplorer_control(VisualExplorer *x, int32_t n) {
  if (x == nullptr) return nullptr;
  switch (n) {
  case 0: return x->ui.root != nullptr ? &x->ui.root->control : nullptr;
  case 1: return x->ui.title != nullptr ? &x->ui.title->control : nullptr;
  case 2: return x->ui.buttonPanel != nullptr ? &x->ui.buttonPanel->control : nullptr;
  case 3: return x->ui.inner != nullptr ? &x->ui.inner->control : nullptr;
  // Grid and slider embed a panel, which in turn embeds the control, hence the extra step compared
  // with the plain panels.
  case 4: return x->ui.grid != nullptr ? &x->ui.grid->panel.control : nullptr;
  case 5: return x->ui.slider != nullptr ? &x->ui.slider->panel.control : nullptr;
  default: return nullptr;
  }
}

UE2Error *VisualExplorer_getCwd(VisualExplorer *x, char **copy) {
  if (copy != nullptr) *copy = nullptr;
  if (x == nullptr || copy == nullptr) return invalid(x, "VisualExplorer_getCwd invalid params");
  // No current folder is a normal state: the result is null without an error, so callers must test
  // the copy as well.
  if (x->cwd == nullptr) return nullptr;
  *copy = UE2String_duplicate(x->cwd);
  return *copy != nullptr ? nullptr : UE2Error_createOutOfMemory(x->client);
}

UE2Error *VisualExplorer_setFocus(VisualExplorer *x) { return VisualExplorer_Panel_setFocus(x); }

UE2Error *VisualExplorer_setPanelEnabled(VisualExplorer *x, int32_t on) { return VisualExplorer_Panel_setEnabled(x, on); }

// Unlike setPanelEnabled, this also resumes the path's animation, and only once enabling has
// succeeded.
UE2Error *VisualExplorer_enablePanel(VisualExplorer *x) {
  UE2Error *e = VisualExplorer_Panel_setEnabled(x, 1);
  if (e == nullptr && x != nullptr && x->ui.path != nullptr) e = UE2MathPath_resumeAnimation(x->ui.path);
  return e;
}

UE2Error *VisualExplorer_enableScrollHandler(VisualExplorer *x, int32_t on) {
  return VisualExplorer_Panel_enableScrollHandler(x, on);
}

UE2Error *VisualExplorer_setButtonEnabled(VisualExplorer *x, int32_t id, int32_t on) {
  // Ids outside 1 to 20 and slots without a button are ignored silently, so callers can switch
  // buttons that a given layout lacks.
  if (x == nullptr || id < 1 || id > 20 || x->ui.buttons[id].button == nullptr) return nullptr;
  return VisualExplorer_Button_enable(x->ui.buttons[id].button, on);
}

int VisualExplorer_isInVisibleRange(VisualExplorer *x, int32_t index) {
  if (x == nullptr || x->ui.grid == nullptr || index < x->firstVisible) return 0;
  int32_t gw = 0, gh = 0, ew = 0, eh = 0;
  UE2Error_report(UE2Grid_getDimensions(x->ui.grid, &gw, &gh));
  // The first visible entry serves as the measure for all rows. If its slot or control is missing,
  // the height stays 0 and the answer below is no.
  if (x->firstVisible >= 0 && x->firstVisible < x->ui.slotCount && x->ui.slots[x->firstVisible].control != nullptr)
    UE2Error_report(UE2Control_getDimensions(x->ui.slots[x->firstVisible].control, &ew, &eh));
  // An entry of no height tells nothing of how many rows fit.
  if (eh <= 0) return 0;
  // The division counts whole rows only. With first row 10, grid height 400 and entry height 90,
  // four rows fit, so 10 to 13 are in range and a partly shown row 14 is not. The 64-bit sum
  // cannot overflow for large indexes.
  return (int64_t)index < (int64_t)x->firstVisible + gh / eh;
}

/* ---- capabilities ---- */

int VisualExplorer_isWriteable(VisualExplorer *x) {
  if (x == nullptr) return 0;
  // The listing modes are tested first and win over a cloud bit set at the same time. For the
  // cloud modes only a login status of exactly 1 counts as writeable.
  if (x->mode & (VisualExplorer_Mode_Home | VisualExplorer_Mode_Recent | VisualExplorer_Mode_Templates)) return 0;
  if (x->mode & VisualExplorer_Mode_Dropbox) return x->dropboxLoggedIn == 1;
  if (x->mode & VisualExplorer_Mode_GoogleDocs) return x->googleDocsLoggedIn == 1;
  return 1;
}

int VisualExplorer_supportsCopyRename(VisualExplorer *x) {
  if (x == nullptr) return 0;
  // Stricter than isWriteable: the cloud modes are refused even when logged in.
  return (x->mode & (VisualExplorer_Mode_Home | VisualExplorer_Mode_Recent | VisualExplorer_Mode_Templates |
                     VisualExplorer_Mode_Dropbox | VisualExplorer_Mode_GoogleDocs)) == 0;
}

int VisualExplorer_canSave(VisualExplorer *x, const char *url, void *) {
  if (x == nullptr || url == nullptr) return 1;
  int needsExport = 0;
  if (FilePath_isGoogledocs(url, &needsExport)) return VisualExplorer_GoogleDocs_canSave(x, url);
  // The trailing slash matters: "a.zip/b.doc" lies inside an archive and cannot be saved in place,
  // while "a.zip" itself passes.
  return containsNoCase(url, ".zip/") ? 0 : 1;
}

int VisualExplorer_canSaveAs(VisualExplorer *x, const char *url) {
  if (x == nullptr || url == nullptr) return 1;
  return VisualExplorer_GoogleDocs_canSaveAs(x, url);
}

UE2Error *VisualExplorer_substituteSaveFile(VisualExplorer *x, const char *url, char **local) {
  if (local != nullptr) *local = nullptr;
  if (x == nullptr || url == nullptr || local == nullptr) return nullptr;
  return VisualExplorer_GoogleDocs_substituteSaveFile(x, url, local);
}

// For a URL outside Google Docs, name is left untouched and no error is returned, so the caller's
// value stands.
UE2Error *VisualExplorer_updateDisplayName(VisualExplorer *x, const char *url, char **name) {
  if (x == nullptr || url == nullptr) return nullptr;
  char *root = VisualExplorer_googleDocsRoot(x);
  bool google = root != nullptr && strncmp(url, root, 23) == 0;
  UE2Mem_free(root);
  return google ? VisualExplorer_GoogleDocs_updateDisplayName(x, url, name) : nullptr;
}

UE2Error *VisualExplorer_getFileToLoad(VisualExplorer *x, VisualExplorerEntryInfo *info, char **url) {
  if (x == nullptr || info == nullptr || url == nullptr) return invalid(x, "VisualExplorer_getFileToLoad invalid params");
  // The caller must initialise *url, since a value already there ends the search. Otherwise
  // Dropbox is asked first, then Google Docs, and the entry's own path is copied last. An entry
  // with no path can leave *url null without an error.
  if (*url != nullptr) return nullptr;
  UE2Error *e = VisualExplorer_Dropbox_getFileToLoad(x, info, url);
  if (e == nullptr && *url == nullptr) e = VisualExplorer_GoogleDocs_getFileToLoad(x, info, url);
  if (e == nullptr && *url == nullptr && info->path != nullptr) {
    *url = UE2String_duplicate(info->path);
    if (*url == nullptr) e = UE2Error_createOutOfMemory(x->client);
  }
  return e;
}

UE2Error *VisualExplorer_getStorageLocation(VisualExplorer *x, const char *url, char **text) {
  if (text != nullptr) *text = nullptr;
  if (x == nullptr || url == nullptr || text == nullptr)
    return invalid(x, "VisualExplorer_getStorageLocation invalid parameters");
  char *dropbox = VisualExplorer_dropboxRoot(x), *google = VisualExplorer_googleDocsRoot(x);
  // The general string is the default, and it also serves when a cloud root is null and cannot be
  // compared.
  int number = 161;
  if (dropbox != nullptr && strncmp(url, dropbox, 26) == 0)
    number = 158;
  else if (google != nullptr && strncmp(url, google, 24) == 0)
    number = 159;
  UE2Mem_free(dropbox);
  UE2Mem_free(google);
  return UE2Application_getResourceString(x->application, number, text);
}

int VisualExplorer_getDropboxLoginStatus(VisualExplorer *x) { return x != nullptr ? x->dropboxLoggedIn : 0; }
int VisualExplorer_getGoogleDocsLoginStatus(VisualExplorer *x) { return x != nullptr ? x->googleDocsLoggedIn : 0; }

/* ---- files ---- */

int VisualExplorer_fileExists(VisualExplorer *x, const char *url) {
  if (x == nullptr || url == nullptr) return 0;
  int32_t exists = 0;
  UE2Error *e = UE2Fs_fileExists(x->client, url, &exists);
  // A failed check is reported and answered as 0, so 0 can also mean that the file's existence
  // could not be determined.
  if (e != nullptr) {
    UE2Error_report(e);
    return 0;
  }
  return exists != 0;
}

UE2Error *VisualExplorer_renameFile(VisualExplorer *x, const char *from, const char *to) {
  if (from == nullptr || to == nullptr) return UE2Error_createErrorNum(x != nullptr ? x->client : nullptr, 8);
  UE2Error *e = UE2Fs_rename(x != nullptr ? x->client : nullptr, from, to);
  // The file keeps its history under the new name; an index that could not
  // follow loses only that (the next scan records the new name).
  if (e == nullptr) UE2Error_report(VisualExplorer_moveIndexRows(x, from, to));
  return e;
}

// Copying leaves the index alone, unlike renaming, which moves the rows to the new name.
UE2Error *VisualExplorer_copyFile(VisualExplorer *x, const char *from, const char *to) {
  if (from == nullptr || to == nullptr) return UE2Error_createErrorNum(x != nullptr ? x->client : nullptr, 8);
  return UE2Fs_copy(x != nullptr ? x->client : nullptr, from, to);
}

UE2Error *VisualExplorer_deleteFile(VisualExplorer *x, const char *url, void *, int32_t *deleted) {
  // Set to 1 in advance and lowered only for Google Docs, so it says something about the file only
  // when no error is returned.
  if (deleted != nullptr) *deleted = 1;
  if (x == nullptr || url == nullptr) return invalid(x, "VisualExplorer_deleteFile invalid params");
  int needsExport = 0;
  // Nothing is removed for a Google Docs URL. Success comes back with *deleted at 0, so callers
  // must check the flag as well as the error.
  if (FilePath_isGoogledocs(url, &needsExport)) {
    if (deleted != nullptr) *deleted = 0;
    return nullptr;
  }
  int api = 0;
  if (FilePath_isDropbox(url, &api)) {
    // Dropbox URLs are percent-encoded before the delete, while other URLs are passed on as given.
    // The encoded copy is freed before the result is returned, whether or not the delete worked.
    char *encoded = FilePath_percentEncode(url, 8);
    if (encoded == nullptr)
      return UE2Error_create(x->client, 0, 1, "VisualExplorer_deleteFile percent encode path failed", nullptr);
    UE2Error *e = UE2Fs_delete(x->client, encoded);
    Pal_Mem_free(encoded);
    return e;
  }
  return UE2Fs_delete(x->client, url);
}
