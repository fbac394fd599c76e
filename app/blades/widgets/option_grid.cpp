// The option grid's records, building, layout arithmetic, enabling,
// visibility and accessors.
#include "app/blades/widgets/option_grid.h"

#include <string.h>

#include "app/blades/widgets/widget_util.h"
#include "app/blades/blades_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// Picks the panel resource that fixes an option's width and height for a style. An unlisted style
// value is not an error: it falls through to the standard panel, and OptionGrid_create does not
// check the value either.
const char *optionPanelName(int style) {
  switch (style) {
  case OptionGrid_StyleNarrow: return "panel.optionGridNarrow";
  case OptionGrid_StyleWide: return "panel.optionGridWide";
  case OptionGrid_StyleCallout: return "panel.optionGridCallout";
  case OptionGrid_StyleExact: return "panel.optionGridExact";
  default: return "panel.optionGrid";
  }
}

// The panel whose size is an option's nominal size: the exact style's
// options measure as standard ones.
const char *nominalPanelName(int style) {
  return style == OptionGrid_StyleExact ? "panel.optionGrid" : optionPanelName(style);
}

// Kinds 1 to 9 map to an image. The paired kinds share one picture and differ in which edge of the
// option they sit on, as separatorLeads decides. Any other kind gives null, which addGridOption
// takes as "no separator" rather than as an error.
const char *separatorImageName(int kind) {
  switch (kind) {
  case 1:
  case 2: return "blade-separator";
  case 3: return "blade-separator-fade";
  case 4:
  case 5: return "topbar-separator";
  case 6:
  case 7: return "topbar-separator-callout";
  case 8: return "tablet-separator-gap";
  case 9: return "tablet-separator-bar";
  default: return nullptr;
  }
}

// True for the kinds drawn at the left edge of their option. Each shares its image with the kind
// one below it: 2 with 1, 5 with 4, 7 with 6. positionOption and the spacer handling in
// OptionGrid_setDimensions both rely on the stored result.
int separatorLeads(int kind) { return kind == 2 || kind == 5 || kind == 7; }

BladesHost *appRecord(UE2Application *application) { return Blades_hostOf(application); }

// Takes a caller's control out of its option panel before the panel goes,
// so that the caller's handle does not point at a dead parent.
void releaseCustom(GridOption *o) {
  if (o->customControl != nullptr && o->panel != nullptr)
    UE2Error_report(UE2Panel_removeControl(o->panel, o->customControl));
}

// Destroys what an option made (its drag first) and clears the slot.
void destroyOption(OptionGrid *grid, GridOption *o) {
  OptionGrid_endDrag(grid, o);
  releaseCustom(o);
  UE2Panel_destroy(o->panel);
  UE2Image_destroy(o->image);
  UE2Image_destroy(o->dragGhost);
  UE2Control_destroy(UE2Control_from(o->label));
  UE2Image_destroy(o->separator);
  // Zeroing leaves no pointer to a destroyed control behind. The slot itself stays in the array,
  // so closing the hole is the caller's job, as OptionGrid_removeOption does with its memmove.
  memset(o, 0, sizeof *o);
}

// A linear search that returns the first match, so with duplicate IDs the later options cannot be
// reached. Spacers are stored with ID 0, hence a search for 0 can find a spacer. The pointer
// refers into the options array and goes stale once an option is added or removed.
GridOption *findOption(OptionGrid *grid, int optionId) {
  if (grid == nullptr) return nullptr;
  for (unsigned i = 0; i < grid->count; i++)
    if (grid->options[i].optionId == optionId) return &grid->options[i];
  return nullptr;
}

// Null and "" count as blank, and so does a run of spaces; a tab or any other character does not.
// The " " that captionText returns for a missing caption is therefore blank and leaves labelsBlank
// set.
bool blankText(const char *text) {
  for (const char *p = text; p != nullptr && *p != 0; p++)
    if (*p != ' ') return false;
  return true;
}

// The caption text of a string ID: the resource string, or " " for 0 (and
// for a string the application does not have). A new string, or null when
// memory runs out.
char *captionText(UE2Application *application, int captionId) {
  char *text = nullptr;
  if (captionId != 0) UE2Error_report(UE2Application_getResourceString(application, captionId, &text));
  if (text != nullptr) {
    // The resource string and the returned text come from different allocators. The copy lets
    // callers use Pal_Mem_free on every result, whichever branch produced it, while the original
    // goes back through UE2Mem_free.
    char *copy = (char *)Pal_Mem_malloc(strlen(text) + 1);
    if (copy != nullptr) strcpy(copy, text);
    UE2Mem_free(text);
    return copy;
  }
  char *blank = (char *)Pal_Mem_malloc(2);
  if (blank != nullptr) strcpy(blank, " ");
  return blank;
}

// Holds the controls of an option under construction until every step has succeeded. The null
// defaults tell the failure path in addGridOption which pieces were made.
struct Parts {
  UE2Panel *panel = nullptr;
  UE2Image *image = nullptr;
  UE2Label *label = nullptr;
  UE2Image *separator = nullptr;
  UE2Panel *gapPanel = nullptr;
};

// Undoes a half-built option. The caller's custom control is detached before its panel is
// destroyed and is not destroyed itself, so after a failed add the caller still owns it.
void destroyParts(Parts &p, UE2Control *custom) {
  if (custom != nullptr && p.panel != nullptr) UE2Error_report(UE2Panel_removeControl(p.panel, custom));
  UE2Panel_destroy(p.panel);
  UE2Image_destroy(p.image);
  UE2Control_destroy(UE2Control_from(p.label));
  UE2Image_destroy(p.separator);
  UE2Panel_destroy(p.gapPanel);
}

// The step every add operation shares.
UE2Error *addGridOption(OptionGrid *grid, const char *imageName, UE2Control *custom, int captionId, int optionId,
                        uint32_t flags, int separatorKind) {
  // An empty name means "no image". A table row with an empty name and no spacer flag therefore
  // ends in the "nothing to add" error below.
  if (imageName != nullptr && imageName[0] == 0) imageName = nullptr;
  // An image and a custom control exclude each other unless the spacer flag is set.
  if (grid == nullptr || (imageName != nullptr && custom != nullptr && (flags & GridOption_Spacer) == 0))
    return Widget_error(grid != nullptr ? grid->application : nullptr, "addGridOption invalid params");
  UE2Application *application = grid->application;
  // Doubling takes the array from its first 5 slots to 10, then 20. It depends on the capacity
  // never being 0, which OptionGrid_create ensures. Growth may move the array, so GridOption
  // pointers must not be kept across an add.
  if (grid->count == grid->capacity) {
    unsigned capacity = grid->capacity * 2;
    // Drags in flight end first: their animations and ghosts belong to
    // slots that are about to move.
    for (unsigned i = 0; i < grid->count; i++) OptionGrid_endDrag(grid, &grid->options[i]);
    GridOption *grown = (GridOption *)Pal_Mem_realloc(grid->options, capacity * sizeof(GridOption));
    // When realloc fails the old block is still valid and grid->options still points to it. That
    // is why the pointer and the capacity are stored only after this test.
    if (grown == nullptr) return Widget_memoryError(application, "addGridOption realloc fail");
    // Realloc leaves the added part uninitialised, so the new slots are cleared to match the
    // zeroed ones from calloc.
    memset(grown + grid->capacity, 0, (capacity - grid->capacity) * sizeof(GridOption));
    grid->options = grown;
    grid->capacity = capacity;
  }
  Parts p;
  int32_t pw = 0, ph = 0, gw = 0, gh = 0;
  int homeY = 0;
  // From here on a null e means success so far. Each step runs only while e is null, so the first
  // failure skips the rest and reaches the single cleanup block near the end.
  UE2Error *e = UE2Panel_create(application, optionPanelName(grid->style), 0, 0, 0, &p.panel);
  if (e == nullptr) e = UE2Panel_setClipping(p.panel, 0);
  if (e == nullptr) e = UE2Panel_getDimensions(p.panel, &pw, &ph);
  // For the first option gw and gh stay 0, so the empty grid control's own size does not add to
  // the width and height computed below.
  if (e == nullptr && grid->count > 0) e = UE2Grid_getDimensions(grid->gridControl, &gw, &gh);
  // A plain spacer has no content. It gets a panel but no handlers and no label, and it starts as
  // neither enabled nor visible.
  bool content = imageName != nullptr || custom != nullptr;
  if (e == nullptr) {
    if (imageName != nullptr) {
      e = UE2Image_create(application, imageName, 0, 0, 0, &p.image);
      if (e == nullptr) e = UE2Panel_addControl(p.panel, UE2Control_from(p.image));
      if (e == nullptr) e = UE2Image_setInteractionStyle(p.image, (flags & GridOption_Draggable) ? 9 : 0);
    } else if (custom != nullptr) {
      e = UE2Panel_addControl(p.panel, custom);
    } else if ((flags & GridOption_Spacer) == 0) {
      e = Widget_error(application, "addGridOption nothing to add");
    }
  }
  int32_t gap = 0;
  if (e == nullptr && separatorKind != 0 && separatorImageName(separatorKind) != nullptr) {
    // Kind 9 needs space around its bar. The gap panel is created just to read its width; it is
    // never added to the option and is destroyed on success and on failure alike.
    if (separatorKind == 9) {
      int32_t unused = 0;
      e = UE2Panel_create(application, "tablet-separator-gap", 0, 0, 0, &p.gapPanel);
      if (e == nullptr) e = UE2Panel_getDimensions(p.gapPanel, &gap, &unused);
    }
    if (e == nullptr) e = UE2Image_create(application, separatorImageName(separatorKind), 0, 0, 0, &p.separator);
    if (e == nullptr) e = UE2Panel_addControl(p.panel, UE2Control_from(p.separator));
  }
  BladesHost *record = appRecord(application);
  if (e == nullptr && content) {
    if (flags & GridOption_Interactive) {
      e = UE2Panel_setOnDragOverHandler(p.panel, OptionGrid_onDragOverCallback, grid, 1 | 2 | 4);
      if (e == nullptr) e = UE2Panel_setOnMouseHandler(p.panel, OptionGrid_onMouseCallback, grid, 4 | 8 | 32);
    }
    // The label is created for each option with content, even where it is not added to the panel
    // below. OptionGrid_updateOptionLabel can then set text without asking about the screen type.
    if (e == nullptr) e = UE2Label_create(application, "blade-actions-label", 0, 0, 0, &p.label);
    if (e == nullptr) {
      char *text = captionText(application, captionId);
      if (text == nullptr) e = Widget_memoryError(application, "addGridOption calloc failed");
      else {
        // One non-blank caption switches the whole grid to the layout with room for captions.
        // Nothing in the grid's own code sets the flag again after creation, even if that option
        // is later removed.
        if (grid->labelsBlank && !blankText(text)) grid->labelsBlank = 0;
        e = UE2Label_setText(p.label, text);
        Pal_Mem_free(text);
      }
    }
    // On WQVGA the label stays outside the panel, so it is destroyed on its own as part of the
    // option and not left to the panel.
    if (e == nullptr && !BladesHost_useWQVGA(record)) e = UE2Panel_addControl(p.panel, UE2Control_from(p.label));
  }
  // The exact style shrinks the panel to its content plus separator. Take a 40x30 image, a kind 9
  // bar of 2x50 and a gap of 5: sw becomes 12 and sx 45, the image moves down (50-30)/2 = 10, the
  // bar goes to (45, 0), and the panel ends as 52x50.
  if (e == nullptr && grid->style == OptionGrid_StyleExact) {
    int32_t w = 0, h = 0, sw = 0, sh = 0;
    if (p.image != nullptr) e = UE2Image_getDimensions(p.image, &w, &h);
    else if (custom != nullptr) e = UE2Control_getDimensions(custom, &w, &h);
    if (e == nullptr && p.separator != nullptr) e = UE2Image_getDimensions(p.separator, &sw, &sh);
    int32_t sx = w;
    // The gap is counted twice in the width, once on each side of the bar, but only once in the
    // bar's x position.
    if (separatorKind == 9) {
      sw += 2 * gap;
      sx += gap;
    }
    // Without a separator the panel is just the content's size. A spacer without content has w and
    // h of 0, so its panel becomes 0x0 until OptionGrid_setDimensions gives it a share of the
    // spare width.
    if (e == nullptr && p.separator == nullptr) {
      pw = w, ph = h;
    } else if (e == nullptr && h > sh) {
      e = UE2Image_setPosition(p.separator, sx, (h - sh) / 2);
      pw = w + sw, ph = h;
    } else if (e == nullptr) {
      if (p.image != nullptr) {
        e = UE2Image_setPosition(p.image, 0, (sh - h) / 2);
        homeY = (sh - h) / 2;
      } else if (custom != nullptr) {
        e = UE2Control_setPosition(custom, 0, (sh - h) / 2);
      }
      if (e == nullptr) e = UE2Image_setPosition(p.separator, sx, 0);
      pw = w + sw, ph = sh;
    }
    if (e == nullptr) e = UE2Panel_setDimensions(p.panel, pw, ph);
  }
  // The control grows sideways by the new panel and takes the greater height: a grid of 100x80
  // plus a panel of 60x90 gives 160x90. This is a provisional size that OptionGrid_setDimensions
  // replaces.
  if (e == nullptr) e = UE2Grid_setDimensions(grid->gridControl, gw + pw, gh > ph ? gh : ph);
  if (e == nullptr) e = UE2Grid_addControl(grid->gridControl, UE2Control_from(p.panel));
  // Dragging needs an image, so the flag has no effect here on a custom control. The mouse handler
  // is put on the image, while the panel around it gets its own drag support value.
  if (e == nullptr && (flags & GridOption_Draggable) && p.image != nullptr) {
    e = UE2Panel_setDragSupport(p.panel, 2);
    if (e == nullptr) e = UE2Image_setDragSupport(p.image, 1);
    if (e == nullptr) e = UE2Image_setOnMouseHandler(p.image, OptionGrid_optionMouseHandler, grid, 64 | 128 | 256);
  }
  // The panel is taken out of the grid before it is destroyed, so that the grid control keeps no
  // dead child. The count has not been raised yet, so the option list is as it was before the
  // call.
  if (e != nullptr) {
    if (p.panel != nullptr && grid->gridControl != nullptr)
      UE2Error_report(UE2Grid_removeControl(grid->gridControl, UE2Control_from(p.panel)));
    destroyParts(p, custom);
    return e;
  }
  UE2Panel_destroy(p.gapPanel);
  // The slot is filled only now that nothing can fail any more. Other methods see the option once
  // count goes up, and by then its record is complete.
  GridOption *o = &grid->options[grid->count];
  memset(o, 0, sizeof *o);
  o->panel = p.panel;
  o->image = p.image;
  o->label = p.label;
  o->separator = p.separator;
  o->customControl = custom;
  o->isCustom = custom != nullptr;
  o->optionId = optionId;
  o->flags = flags;
  // Both flags start in the state the new controls are in, because enable and show do nothing when
  // the requested state equals the stored one.
  o->enabled = o->visible = content ? 1 : 0;
  o->separatorLeading = separatorLeads(separatorKind);
  o->homeY = homeY;
  grid->count++;
  // The exact style keeps one column per option as options arrive. The option is already in the
  // list, so a failure here is reported and not returned.
  if (grid->style == OptionGrid_StyleExact)
    UE2Error_report(UE2Grid_setColumnCount(grid->gridControl, (int32_t)grid->count));
  return nullptr;
}

// Places one option's content, caption and separator in its panel.
UE2Error *positionOption(OptionGrid *grid, GridOption *o) {
  // Reads the panel's current size, so the panel must have its final dimensions first. Free height
  // is split evenly around the content and, where the grid has captions, the label.
  int32_t PW = 0, PH = 0;
  UE2Error *e = UE2Panel_getDimensions(o->panel, &PW, &PH);
  if (e != nullptr) return e;
  BladesHost *record = appRecord(grid->application);
  // A custom control takes precedence over an image when both are present.
  UE2Control *content = o->customControl != nullptr ? o->customControl : UE2Control_from(o->image);
  if ((o->flags & GridOption_Spacer) == 0 && content != nullptr) {
    int32_t cw = 0, ch = 0, lw = 0, lh = 0;
    e = UE2Control_getDimensions(content, &cw, &ch);
    if (e != nullptr) return e;
    int32_t m = record != nullptr ? record->iconBorder : 0;
    // The divisor is the number of gaps: above and below the content makes 2, and a caption adds
    // one between content and label. Without captions the label is not measured, so lh stays 0 and
    // takes no room.
    unsigned d = 2;
    if (!grid->labelsBlank) {
      // The picture's own border counts as empty space, so the layout uses the smaller inner
      // height. Half the border is taken off y again further down.
      ch -= 2 * m;
      if (o->label != nullptr && (e = UE2Control_getDimensions(UE2Control_from(o->label), &lw, &lh)) != nullptr) return e;
      d = 3;
    }
    // With PH 80, ch 40, lh 12 and a border of 4, ch becomes 32 and the gap (80-44)/3 = 12. The
    // content then goes to y = 12-2 = 10 and the label to 80-12-12 = 56. Content taller than the
    // panel gives gap 0; testing first keeps a negative difference out of the unsigned division.
    int32_t gap = lh + ch < PH ? (int32_t)((unsigned)(PH - (lh + ch)) / d) : 0;
    int32_t y = gap;
    // On a tight tablet panel the content is set directly on top of the caption, and what rounding
    // leaves over goes above it. With PH 50, lh 12 and ch 33 the gap is 1 and y is 4, so the
    // content ends at 37, where the label begins. Content that is too tall gets a negative y and
    // overflows at the top.
    if (BladesHost_useTablet(record) && gap <= 2) y = PH - lh - ch - gap;
    int32_t x = grid->style == OptionGrid_StyleExact ? 0 : (PW - cw) / 2;
    if (!grid->labelsBlank) y -= (int32_t)((unsigned)m >> 1);
    if ((e = UE2Control_setPosition(content, x, y)) != nullptr) return e;
    // Records the resting position just given to the content, and must stay equal to it.
    o->homeX = x;
    o->homeY = y;
    if (o->label != nullptr && (e = UE2Control_setPosition(UE2Control_from(o->label), (PW - lw) / 2, PH - lh - gap)) != nullptr)
      return e;
  }
  if (o->separator != nullptr) {
    int32_t sw = 0, sh = 0;
    if ((e = UE2Image_getDimensions(o->separator, &sw, &sh)) != nullptr) return e;
    // A leading separator sits at the left edge, any other one ends at the right edge, and both
    // are centred vertically. In a 100x80 panel a 2x50 bar goes to (0, 15) or (98, 15).
    e = UE2Image_setPosition(o->separator, o->separatorLeading ? 0 : PW - sw, (PH - sh) / 2);
  }
  return e;
}

// Counts the options that take a full share of the width. Hidden and disabled ones are included,
// so hiding an option does not close the space it takes.
unsigned nonSpacers(OptionGrid *grid) {
  unsigned n = 0;
  for (unsigned i = 0; i < grid->count; i++)
    if ((grid->options[i].flags & GridOption_Spacer) == 0) n++;
  return n;
}

// Disabling is shown by dimming image, custom control and label to alpha 63. The stored flag
// changes only after each step has succeeded, so a call that failed partway can be repeated and is
// not stopped by the "already in that state" test.
UE2Error *enable(OptionGrid *grid, GridOption *o, int on) {
  // Any non-zero value becomes 1. Without this, a value such as 4 would never compare equal to the
  // stored 1.
  on = on != 0;
  if (o->enabled == on) return nullptr;
  int32_t alpha = on ? 255 : 63;
  UE2Error *e = nullptr;
  if (o->image != nullptr) e = UE2Image_setAlpha(o->image, alpha);
  // With GridOption_KeepCustomAlpha the custom control's alpha is left alone; the option's label
  // is dimmed all the same.
  if (e == nullptr && o->customControl != nullptr && (o->flags & GridOption_KeepCustomAlpha) == 0)
    e = UE2Control_setAlpha(o->customControl, alpha);
  if (e == nullptr && o->label != nullptr) e = UE2Control_setAlpha(UE2Control_from(o->label), alpha);
  if (e == nullptr) o->enabled = on;
  (void)grid;
  return e;
}

// Hides or shows image, label and custom control, but not the panel or the separator. A hidden
// option therefore keeps its place in the row. As in enable, the flag is updated only when all
// steps worked.
UE2Error *show(GridOption *o, int on) {
  on = on != 0;
  if (o->visible == on) return nullptr;
  UE2Error *e = nullptr;
  if (o->image != nullptr) e = UE2Image_setVisible(o->image, on);
  if (e == nullptr && o->label != nullptr) e = UE2Control_setVisible(UE2Control_from(o->label), on);
  if (e == nullptr && o->customControl != nullptr) e = UE2Control_setVisible(o->customControl, on);
  if (e == nullptr) o->visible = on;
  return e;
}

} // namespace

/* ---- creation and destruction --------------------------------------------------------------- */

UE2Error *OptionGrid_create(UE2Application *application, OptionGrid_OptionCallback selectCallback,
                            OptionGrid_OptionCallback dragEnterCallback, OptionGrid_OptionCallback dropCallback,
                            OptionGrid_OptionCallback dragExitCallback, OptionGrid_DragCallback dragCallback, int style,
                            void *userData, OptionGrid **out) {
  // The result is cleared before the checks, so a failing call leaves null in the caller's
  // pointer. Only the select callback is required; the four others may be null at this point.
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || selectCallback == nullptr || out == nullptr)
    return Widget_error(application, "OptionGrid_create invalid params");
  OptionGrid *grid = (OptionGrid *)Pal_Mem_calloc(1, sizeof *grid);
  if (grid == nullptr) return Widget_memoryError(application, "OptionGrid_create calloc failed");
  grid->options = (GridOption *)Pal_Mem_calloc(5, sizeof(GridOption));
  if (grid->options == nullptr) {
    Pal_Mem_free(grid);
    return Widget_memoryError(application, "OptionGrid_create calloc 2 failed");
  }
  grid->capacity = 5;
  grid->application = application;
  grid->selectCallback = selectCallback;
  grid->dragEnterCallback = dragEnterCallback;
  grid->dropCallback = dropCallback;
  grid->dragExitCallback = dragExitCallback;
  grid->dragCallback = dragCallback;
  grid->style = style;
  grid->userData = userData;
  grid->rowCount = 1;
  // A grid starts in the layout without captions. The first non-blank caption clears this.
  grid->labelsBlank = 1;
  UE2Error *e = UE2Grid_create(application, nullptr, 0, 0, 0, &grid->gridControl);
  if (e == nullptr) e = UE2Grid_setType(grid->gridControl, 0x3002);
  if (e == nullptr) e = UE2Grid_setBorder(grid->gridControl, nullptr);
  if (e == nullptr) e = UE2Grid_setBackground(grid->gridControl, nullptr);
  if (e == nullptr) e = UE2Grid_setCellSize(grid->gridControl, -1, -1);
  if (e == nullptr) e = UE2Grid_setClipping(grid->gridControl, 0);
  if (e == nullptr) e = UE2Grid_setRowCount(grid->gridControl, 1);
  if (e == nullptr) e = UE2Grid_setColumnCount(grid->gridControl, 1);
  // OptionGrid_destroy can take the half-built grid because calloc left count at 0, so its option
  // loop does not run. The error e is kept and returned after the cleanup.
  if (e != nullptr) {
    OptionGrid_destroy(grid);
    return e;
  }
  *out = grid;
  return nullptr;
}

void OptionGrid_destroy(OptionGrid *grid) {
  if (grid == nullptr) return;
  // The lozenge goes first, while the options and the grid control still exist. The option
  // controls follow, then the array that holds them, and the grid record comes last because each
  // earlier step reads it.
  OptionGrid_destroyLozenge(grid);
  for (unsigned i = 0; i < grid->count; i++) destroyOption(grid, &grid->options[i]);
  Pal_Mem_free(grid->options);
  UE2Grid_destroy(grid->gridControl);
  Pal_Mem_free(grid);
}

/* ---- adding and removing --------------------------------------------------------------------- */

UE2Error *OptionGrid_addOption(OptionGrid *grid, const char *imageName, int captionId, int optionId,
                               int separatorKind) {
  if (grid == nullptr || imageName == nullptr) return Widget_error(grid, "OptionGrid_addOption invalid params");
  return addGridOption(grid, imageName, nullptr, captionId, optionId, GridOption_Interactive, separatorKind);
}

UE2Error *OptionGrid_addOptions(OptionGrid *grid, const GridOptionProperties *table, unsigned count) {
  if (grid == nullptr || table == nullptr || count == 0) return Widget_error(grid, "OptionGrid_addOptions invalid params");
  return OptionGrid_addOptionsWithProperties(grid, table, count, GridOption_Interactive);
}

// Adds rows in order and stops at the first error. Rows added before it stay in the grid, so a
// failed call can leave part of the table behind.
UE2Error *OptionGrid_addOptionsWithProperties(OptionGrid *grid, const GridOptionProperties *table, unsigned count,
                                              uint32_t flags) {
  if (grid == nullptr || table == nullptr || count == 0)
    return Widget_error(grid, "OptionGrid_addOptionsWithProperties invalid params");
  for (unsigned i = 0; i < count; i++) {
    const GridOptionProperties *p = &table[i];
    UE2Error *e;
    // ID 1 in a table marks a spacer; the row's other fields and the flags argument are ignored.
    // The spacer is stored with ID 0, so looking up 1 does not find it.
    if (p->optionId == 1) {
      e = OptionGrid_addSpacer(grid);
    } else {
      // The name is a fixed 64-byte field: never read past it.
      char name[sizeof p->imageName + 1];
      memcpy(name, p->imageName, sizeof p->imageName);
      name[sizeof p->imageName] = 0;
      e = addGridOption(grid, name, nullptr, p->captionId, p->optionId, flags, p->separatorKind);
    }
    if (e != nullptr) return e;
  }
  return nullptr;
}

// The control is borrowed. It becomes a child of the option's panel, but removing the option or
// destroying the grid only detaches it, and the caller remains responsible for destroying it.
UE2Error *OptionGrid_addCustomOption(OptionGrid *grid, UE2Control *control, int captionId, int optionId,
                                     uint32_t flags, int separatorKind) {
  if (grid == nullptr) return Widget_error((OptionGrid *)nullptr, "addGridOption invalid params");
  if (control == nullptr) return Widget_error(grid, "OptionGrid_addCustomOption invalid params");
  return addGridOption(grid, nullptr, control, captionId, optionId, flags, separatorKind);
}

UE2Error *OptionGrid_addSpacer(OptionGrid *grid) {
  if (grid == nullptr) return Widget_error(grid, "OptionGrid_addSpacer invalid params");
  return addGridOption(grid, nullptr, nullptr, 0, 0, GridOption_Spacer, 0);
}

UE2Error *OptionGrid_removeOption(OptionGrid *grid, int optionId) {
  if (grid == nullptr) return Widget_error(grid, "OptionGrid_removeOption invalid params");
  GridOption *o = findOption(grid, optionId);
  if (o == nullptr) return Widget_error(grid, "OptionGrid_removeOption control not found");
  // The engine's list is changed first. If it refuses, the call returns with the option untouched;
  // otherwise the panel has left the grid before destroyOption destroys it.
  UE2Error *e = UE2Grid_removeControl(grid->gridControl, UE2Control_from(o->panel));
  if (e != nullptr) return e;
  destroyOption(grid, o);
  unsigned index = (unsigned)(o - grid->options);
  // Moves the later options down by one, which keeps their order. Removing index 1 of 4 moves
  // 4-1-1 = 2 records; removing the last one moves none.
  memmove(o, o + 1, (grid->count - index - 1) * sizeof *o);
  grid->count--;
  // After the move the old last slot still holds copies of pointers now owned by the slot before
  // it. Clearing it keeps a single owner for each control.
  memset(&grid->options[grid->count], 0, sizeof *o);
  return nullptr;
}

// An absent option counts as success here, whereas OptionGrid_removeOption reports an error for
// it.
UE2Error *OptionGrid_removeOptionIfContains(OptionGrid *grid, int optionId) {
  if (grid == nullptr) return Widget_error(grid, "OptionGrid_removeOptionIfContains invalid params");
  return findOption(grid, optionId) != nullptr ? OptionGrid_removeOption(grid, optionId) : nullptr;
}

int OptionGrid_doesContainOption(OptionGrid *grid, int optionId) { return findOption(grid, optionId) != nullptr; }

UE2Error *OptionGrid_getNumberOfOptions(OptionGrid *grid, unsigned *out) {
  if (out != nullptr) *out = 0;
  if (grid == nullptr || out == nullptr) return Widget_error(grid, "OptionGrid_getNumberOfOptions invalid params");
  *out = grid->count;
  return nullptr;
}

/* ---- layout ---------------------------------------------------------------------------------- */

UE2Error *OptionGrid_setRowCount(OptionGrid *grid, int rows) {
  if (grid == nullptr || rows < 1) return Widget_error(grid, "OptionGrid_setRowCount invalid params");
  // The number is only stored. The grid keeps its present arrangement until the next
  // OptionGrid_setDimensions, which reads it.
  grid->rowCount = rows;
  return nullptr;
}

UE2Error *OptionGrid_getRowCount(OptionGrid *grid, int *out) {
  if (out != nullptr) *out = 0;
  if (grid == nullptr || out == nullptr) return Widget_error(grid, "OptionGrid_getRowCount invalid params");
  *out = grid->rowCount;
  return nullptr;
}

// Measures by building a temporary panel for the style and reading its size, so it works without a
// grid. The outputs are written only on success and are 0 otherwise.
UE2Error *OptionGrid_getOptionDimensions(UE2Application *application, int style, int *width, int *height) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (application == nullptr || width == nullptr || height == nullptr)
    return Widget_error(application, "OptionGrid_getOptionDimensions invalid params");
  UE2Panel *panel = nullptr;
  UE2Error *e = UE2Panel_create(application, nominalPanelName(style), 0, 0, 0, &panel);
  int32_t w = 0, h = 0;
  if (e == nullptr) e = UE2Panel_getDimensions(panel, &w, &h);
  UE2Panel_destroy(panel);
  if (e == nullptr) *width = w, *height = h;
  return e;
}

// Divides the total nominal width of the non-spacer options by the width, rounding up. Five
// options of 100 in a width of 320 give (319+500)/320 = 2 rows. The result is not stored; a caller
// passes it to OptionGrid_setRowCount.
UE2Error *OptionGrid_getRowsForWidth(OptionGrid *grid, int width, int *out) {
  if (out != nullptr) *out = 0;
  if (grid == nullptr || out == nullptr) return Widget_error(grid, "OptionGrid_getRowsForWidth invalid params");
  int ow = 0, oh = 0;
  UE2Error *e = OptionGrid_getOptionDimensions(grid->application, grid->style, &ow, &oh);
  if (e != nullptr) return e;
  // No width yet: one row, as a new grid has.
  if (width <= 0) {
    *out = 1;
    return nullptr;
  }
  // Spacers add nothing to the total, since they only use width that is left over. With no other
  // options the total is 0 and so is the result.
  unsigned total = (unsigned)(ow > 0 ? ow : 0) * nonSpacers(grid);
  *out = (int)(((unsigned)width - 1 + total) / (unsigned)width);
  return nullptr;
}

// Sets the size of each panel first, then the grid's columns and rows, and places the contents
// last. An empty grid returns at once, leaving the control's size unchanged.
UE2Error *OptionGrid_setDimensions(OptionGrid *grid, int width, int height) {
  if (grid == nullptr) return Widget_error(grid, "OptionGrid_setDimensions invalid params");
  if (grid->count == 0) return nullptr;
  int ow = 0, oh = 0;
  UE2Error *e = OptionGrid_getOptionDimensions(grid->application, grid->style, &ow, &oh);
  if (e != nullptr) return e;
  int rows = grid->rowCount > 0 ? grid->rowCount : 1;
  // An empty box (a screen not measured yet): the grid takes it and the
  // options stay where they are.
  if (width <= 0 || height <= 0)
    return UE2Grid_setDimensions(grid->gridControl, width > 0 ? width : 0, height > 0 ? height : 0);
  // Rows keep their nominal height unless they do not fit. Two rows of 80 in a height of 100
  // shrink to 50 each; extra height is not handed out to the rows.
  if (rows * oh > height) oh = height / rows;
  if ((e = UE2Grid_setDimensions(grid->gridControl, width, height)) != nullptr) return e;
  unsigned n = nonSpacers(grid), s = grid->count - n;
  int spare = 0, spacerWidth = 0;
  if (s > 0) {
    // Spacers share what the options leave over. A width of 500 with three options of 100 and two
    // spacers leaves 200, so each spacer gets 100. If the options already need more than the
    // width, the spacers collapse to 0.
    spare = width - ow * (int)n;
    if (spare <= 0) spare = 0;
    else spacerWidth = spare / (int)s;
    for (unsigned i = 0; i < grid->count; i++) {
      GridOption *o = &grid->options[i];
      // Each separator is shown again before the test below may hide it, which undoes an earlier
      // layout. The order holds because a spacer at i hides the separator at i-1, and that one has
      // already been passed.
      if (o->separator != nullptr && (e = UE2Image_setVisible(o->separator, 1)) != nullptr) return e;
      if ((o->flags & GridOption_Spacer) == 0) continue;
      if ((e = UE2Panel_setDimensions(o->panel, spacerWidth, oh)) != nullptr) return e;
      // A spacer may carry a custom control, which is stretched to fill it.
      if (o->customControl != nullptr && (e = UE2Control_setDimensions(o->customControl, spacerWidth, oh)) != nullptr)
        return e;
      // Once a spacer has collapsed, its neighbours touch. If the left one has a separator on its
      // right edge and the right one on its left edge, two bars would stand side by side, so the
      // left one is hidden.
      if (spacerWidth == 0 && i > 0 && i + 1 < grid->count) {
        GridOption *before = &grid->options[i - 1], *after = &grid->options[i + 1];
        if (after->separator != nullptr && after->separatorLeading && before->separator != nullptr &&
            !before->separatorLeading && (e = UE2Image_setVisible(before->separator, 0)) != nullptr)
          return e;
      }
    }
  }
  int columns, optionWidth, used;
  if (rows == 1) {
    columns = (int)grid->count;
    // With spare width the options keep about their nominal size: (500-200)/3 = 100. Without it
    // they are squeezed: three options of 100 in a width of 250 get 83 each, and used becomes 249.
    optionWidth = n > 0 ? (width - spare) / (int)n : 0;
    used = (int)n * optionWidth + spare;
  } else {
    // Rounds up so that all options fit into the rows: five options in two rows give (1+5)/2 = 3
    // columns. A grid holding only spacers would give 0, which is raised to 1 before the division
    // by columns.
    columns = (int)(((unsigned)rows - 1 + n) / (unsigned)rows);
    if (columns == 0) columns = 1;
    optionWidth = width / columns;
    used = columns * optionWidth;
  }
  if (columns == 0) columns = 1;
  for (unsigned i = 0; i < grid->count; i++) {
    GridOption *o = &grid->options[i];
    // Spacers are skipped because the loop above has already given them their width.
    if ((o->flags & GridOption_Spacer) == 0 && (e = UE2Panel_setDimensions(o->panel, optionWidth, oh)) != nullptr)
      return e;
  }
  if ((e = UE2Grid_setColumnCount(grid->gridControl, columns)) != nullptr) return e;
  if ((e = UE2Grid_setRowCount(grid->gridControl, rows)) != nullptr) return e;
  if ((e = UE2Grid_setCellSize(grid->gridControl, -1, -1)) != nullptr) return e;
  // The control ends up as large as its cells, not as the box asked for. Three columns in a width
  // of 320 are 106 each, so the control becomes 318 wide.
  if ((e = UE2Grid_setDimensions(grid->gridControl, used, rows * oh)) != nullptr) return e;
  // This has to come after the panels are resized, because positionOption centres within the panel
  // size it reads back.
  for (unsigned i = 0; i < grid->count; i++)
    if ((e = positionOption(grid, &grid->options[i])) != nullptr) return e;
  return nullptr;
}

// Asks for just the nominal width of the non-spacer options and one nominal height. No width is
// left over, so the spacers collapse to 0.
UE2Error *OptionGrid_resetDimensions(OptionGrid *grid) {
  if (grid == nullptr) return Widget_error(grid, "OptionGrid_resetDimensions invalid params");
  int ow = 0, oh = 0;
  UE2Error *e = OptionGrid_getOptionDimensions(grid->application, grid->style, &ow, &oh);
  if (e != nullptr) return e;
  return OptionGrid_setDimensions(grid, ow * (int)nonSpacers(grid), oh);
}

UE2Error *OptionGrid_resize(OptionGrid *grid, int width, int height) {
  if (grid == nullptr) return Widget_error(grid, "OptionGrid_resize invalid params");
  UE2Error *e = OptionGrid_setDimensions(grid, width, height);
  // The lozenge is recentred only after the layout has succeeded, since the options may have
  // moved. OptionGrid_setDimensions on its own does not do this.
  if (e == nullptr) e = OptionGrid_recentreLozenge(grid);
  return e;
}

/* ---- state of one option ----------------------------------------------------------------------- */

UE2Error *OptionGrid_enableOption(OptionGrid *grid, int optionId, int on) {
  if (grid == nullptr) return Widget_error(grid, "OptionGrid_enableOption invalid params");
  GridOption *o = findOption(grid, optionId);
  if (o == nullptr) return Widget_error(grid, "OptionGrid_enableOption control not found");
  return enable(grid, o, on);
}

// Does nothing and reports success when the option is absent, for callers that do not know which
// options a grid holds.
UE2Error *OptionGrid_enableOptionIfContained(OptionGrid *grid, int optionId, int on) {
  if (grid == nullptr) return Widget_error(grid, "OptionGrid_enableOptionIfContained invalid params");
  GridOption *o = findOption(grid, optionId);
  return o != nullptr ? enable(grid, o, on) : nullptr;
}

UE2Error *OptionGrid_setVisibleOption(OptionGrid *grid, int optionId, int visible) {
  if (grid == nullptr) return Widget_error(grid, "OptionGrid_setVisibleOption invalid params");
  GridOption *o = findOption(grid, optionId);
  if (o == nullptr) return Widget_error(grid, "OptionGrid_setVisibleOption control not found");
  return show(o, visible);
}

UE2Error *OptionGrid_setVisibleOptionIfContained(OptionGrid *grid, int optionId, int visible) {
  if (grid == nullptr) return Widget_error(grid, "OptionGrid_setVisibleOptionIfContained invalid params");
  GridOption *o = findOption(grid, optionId);
  return o != nullptr ? show(o, visible) : nullptr;
}

UE2Error *OptionGrid_updateOptionImage(OptionGrid *grid, const char *imageName, int optionId) {
  if (grid == nullptr || imageName == nullptr) return Widget_error(grid, "OptionGrid_udpateOptionImage invalid params");
  GridOption *o = findOption(grid, optionId);
  if (o == nullptr) return Widget_error(grid, "OptionGrid_udpateOptionImage option not found");
  // The old picture's drag ends with it.
  OptionGrid_endDrag(grid, o);
  // The old image is destroyed before the new one is created. If creation then fails, the option
  // has a null image, which enable, show and OptionGrid_applyEffectToOption skip.
  if (o->image != nullptr) {
    UE2Error_report(UE2Panel_removeControl(o->panel, UE2Control_from(o->image)));
    UE2Image_destroy(o->image);
    o->image = nullptr;
  }
  UE2Image *image = nullptr;
  UE2Error *e = UE2Image_create(grid->application, imageName, 0, 0, 0, &image);
  if (e == nullptr) e = UE2Panel_addControl(o->panel, UE2Control_from(image));
  if (e == nullptr) e = UE2Image_setInteractionStyle(image, 0);
  // The new image starts with none of the old one's settings, so a draggable option needs its
  // interaction style, drag support and mouse handler again, with the same values as in
  // addGridOption.
  if (e == nullptr && (o->flags & GridOption_Draggable)) {
    e = UE2Image_setInteractionStyle(image, 9);
    if (e == nullptr) e = UE2Image_setDragSupport(image, 1);
    if (e == nullptr) e = UE2Image_setOnMouseHandler(image, OptionGrid_optionMouseHandler, grid, 64 | 128 | 256);
  }
  if (e != nullptr) {
    if (image != nullptr) UE2Error_report(UE2Panel_removeControl(o->panel, UE2Control_from(image)));
    UE2Image_destroy(image);
    return e;
  }
  o->image = image;
  e = positionOption(grid, o);
  // A new image starts undimmed, and calling enable would return early because the stored state
  // has not changed. The dimming is therefore applied directly, with the same alpha.
  if (e == nullptr && !o->enabled) e = UE2Image_setAlpha(image, 63);
  return e;
}

UE2Error *OptionGrid_updateOptionLabel(OptionGrid *grid, const char *text, int optionId) {
  if (grid == nullptr || text == nullptr) return Widget_error(grid, "OptionGrid_updateOptionLabel invalid params");
  GridOption *o = findOption(grid, optionId);
  if (o == nullptr) return Widget_error(grid, "OptionGrid_updateOptionLabel invalid resultId");
  if (o->label == nullptr) return Widget_error(grid, "OptionGrid_updateOptionLabel invalid params");
  // Must happen before positionOption, which chooses its layout by this flag. Only this option is
  // moved here; the others take up the caption layout at the next OptionGrid_setDimensions.
  if (grid->labelsBlank && !blankText(text)) grid->labelsBlank = 0;
  UE2Error *e = UE2Label_setText(o->label, text);
  if (e == nullptr) e = positionOption(grid, o);
  return e;
}

// Turns the ID into a temporary string and passes it on. ID 0 gives " ", which empties the caption
// without counting as a visible one.
UE2Error *OptionGrid_updateOptionLabelId(OptionGrid *grid, int captionId, int optionId) {
  if (grid == nullptr) return Widget_error(grid, "OptionGrid_updateOptionLabelId invalid params");
  char *text = captionText(grid->application, captionId);
  if (text == nullptr) return Widget_memoryError(grid->application, "OptionGrid_updateOptionLabelId calloc failed");
  UE2Error *e = OptionGrid_updateOptionLabel(grid, text, optionId);
  Pal_Mem_free(text);
  return e;
}

UE2Error *OptionGrid_applyEffectToOption(OptionGrid *grid, int optionId, void *effect) {
  if (grid == nullptr) return Widget_error(grid, "OptionGrid_applyEffectToOption invalid params");
  GridOption *o = findOption(grid, optionId);
  if (o == nullptr) return Widget_error(grid, "OptionGrid_applyEffectToOption control not found");
  // An option without an image, such as a spacer or a custom option, has nothing to apply the
  // effect to, and that counts as success.
  if (o->image == nullptr) return nullptr;
  return UE2Image_applyEffect(o->image, effect);
}

/* ---- accessors -------------------------------------------------------------------------------- */

UE2Error *OptionGrid_getOptionControl(OptionGrid *grid, int optionId, UE2Control **out) {
  if (out != nullptr) *out = nullptr;
  if (grid == nullptr || out == nullptr) return Widget_error(grid, "OptionGrid_getOptionControl invalid params");
  GridOption *o = findOption(grid, optionId);
  if (o == nullptr) return Widget_error(grid, "OptionGrid_getOptionControl control not found");
  *out = UE2Control_from(o->panel);
  return nullptr;
}

// Shared by the two bounds accessors; name is the public function's name, used to build its error
// text. All outputs that are not null are zeroed first, so a failed call leaves no old values in
// them.
static UE2Error *boundsOf(OptionGrid *grid, int optionId, bool image, int *x, int *y, int *w, int *h,
                          const char *name) {
  int *outs[4] = {x, y, w, h};
  for (int *p : outs)
    if (p != nullptr) *p = 0;
  char text[96];
  if (grid == nullptr || x == nullptr || y == nullptr || w == nullptr || h == nullptr) {
    Widget_name(text, sizeof text, name, " invalid params");
    return Widget_error(grid, text);
  }
  GridOption *o = findOption(grid, optionId);
  UE2Control *c = o == nullptr ? nullptr : image ? UE2Control_from(o->image) : UE2Control_from(o->panel);
  // Testing the control instead of the option lets one check cover both a missing option and a
  // null control.
  if (c == nullptr) {
    Widget_name(text, sizeof text, name, " control not found");
    return Widget_error(grid, text);
  }
  int32_t bx = 0, by = 0, bw = 0, bh = 0;
  UE2Error *e = UE2Control_getRenderBounds(c, &bx, &by, &bw, &bh);
  if (e == nullptr) *x = bx, *y = by, *w = bw, *h = bh;
  return e;
}

UE2Error *OptionGrid_getOptionRenderBounds(OptionGrid *grid, int optionId, int *x, int *y, int *width, int *height) {
  return boundsOf(grid, optionId, false, x, y, width, height, "OptionGrid_getOptionRenderBounds");
}

// Measures the image, which carries the drag handler, and not the panel, which marks the option's
// place in the grid.
UE2Error *OptionGrid_getDraggedOptionPosition(OptionGrid *grid, int optionId, int *x, int *y, int *width,
                                              int *height) {
  return boundsOf(grid, optionId, true, x, y, width, height, "OptionGrid_getDraggedOptionPosition");
}

UE2Error *OptionGrid_makeControlDroppable(OptionGrid *grid, UE2Control *control, int optionId) {
  if (grid == nullptr || control == nullptr) return Widget_error(grid, "OptionGrid_makeControlDroppable invalid params");
  GridOption *o = findOption(grid, optionId);
  if (o == nullptr) return Widget_error(grid, "OptionGrid_makeControlDroppable control not found");
  return UE2Control_addDragOverCandidate(UE2Control_from(o->panel), control);
}

UE2Error *OptionGrid_getControl(OptionGrid *grid, UE2Control **out) {
  if (out != nullptr) *out = nullptr;
  if (grid == nullptr || out == nullptr) return Widget_error(grid, "OptionGrid_getControl invalid params");
  // The caller receives a reference of its own and has to release it when done.
  UE2Control_addRef(UE2Control_from(grid->gridControl));
  *out = UE2Control_from(grid->gridControl);
  return nullptr;
}

// The panel only hosts the grid control. OptionGrid_destroy still destroys that control, whether
// or not the grid was added to a panel.
UE2Error *OptionGrid_addToPanel(UE2Panel *panel, OptionGrid *grid) {
  if (panel == nullptr || grid == nullptr) return Widget_error(grid, "OptionGrid_addToPanel invalid params");
  return UE2Panel_addControl(panel, UE2Control_from(grid->gridControl));
}

UE2Error *OptionGrid_removeFromPanel(UE2Panel *panel, OptionGrid *grid) {
  if (panel == nullptr || grid == nullptr) return Widget_error(grid, "OptionGrid_removeFromPanel invalid params");
  return UE2Panel_removeControl(panel, UE2Control_from(grid->gridControl));
}

UE2Error *OptionGrid_hitTest(OptionGrid *grid, int x, int y, int *out) {
  if (out != nullptr) *out = 0;
  if (grid == nullptr || out == nullptr) return Widget_error(grid, "OptionGrid_hitTest invalid params");
  int32_t hit = 0;
  UE2Error *e = UE2Control_hitTest(UE2Control_from(grid->gridControl), x, y, &hit);
  *out = hit;
  return e;
}

// Reports the control's actual size, which can be smaller than the one last requested because
// OptionGrid_setDimensions trims it to whole cells.
UE2Error *OptionGrid_getDimensions(OptionGrid *grid, int *width, int *height) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (grid == nullptr || width == nullptr || height == nullptr)
    return Widget_error(grid, "OptionGrid_getDimensions invalid params");
  int32_t w = 0, h = 0;
  UE2Error *e = UE2Grid_getDimensions(grid->gridControl, &w, &h);
  *width = w, *height = h;
  return e;
}

UE2Error *OptionGrid_getPosition(OptionGrid *grid, int *x, int *y) {
  if (x != nullptr) *x = 0;
  if (y != nullptr) *y = 0;
  if (grid == nullptr || x == nullptr || y == nullptr) return Widget_error(grid, "OptionGrid_getPosition invalid params");
  int32_t px = 0, py = 0;
  UE2Error *e = UE2Control_getPosition(UE2Control_from(grid->gridControl), &px, &py);
  *x = px, *y = py;
  return e;
}

UE2Error *OptionGrid_setPosition(OptionGrid *grid, int x, int y) {
  if (grid == nullptr) return Widget_error(grid, "OptionGrid_setPosition invalid params");
  return UE2Control_setPosition(UE2Control_from(grid->gridControl), x, y);
}
