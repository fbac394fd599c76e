// The name panel: the titled frame in which the context popup shows one
// format control at a time. A small icon and a title sit on top, the
// control below; NamePanel_setContents swaps icon, title and control for a
// section kind and sizes the panel around them.
//
// Every operation returns null or a UE2Error the caller destroys; a bad
// argument gives "<operation> invalid params".
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Image;
struct UE2Label;
struct UE2Error;

// Section kinds; each has a title string and an icon.
enum {
  NamePanel_CellAlign = 0,
  NamePanel_Font = 1,
  NamePanel_BackgroundColour = 2,
  NamePanel_TextColour = 3,
  NamePanel_Insert = 4,
  NamePanel_NumberFormat = 5,
  NamePanel_Paragraph = 6,
  NamePanel_ListStyle = 7,
  NamePanel_CellSize = 8,
  NamePanel_LineColour = 9,
  NamePanel_FillColour = 10,
  NamePanel_LineCapping = 11,
  NamePanel_LineType = 12,
  NamePanel_LineThickness = 13,
  NamePanel_ShapeArrange = 14,
  NamePanel_None = 15
};

typedef struct NamePanel {
  struct UE2Application *application;
  struct UE2Panel *panel;     // "panel.namePanel"
  struct UE2Image *icon;      // null until the first section is shown
  struct UE2Label *title;     // "label.namePanel"
  struct UE2Control *content; // the section's control; one reference is the panel's
  int32_t kind;               // NamePanel_None before the first section
} NamePanel;

// *out is cleared first; the panel starts with kind NamePanel_None.
struct UE2Error *NamePanel_create(struct UE2Application *application, NamePanel **out);
// Shows a section: the kind's icon and title, the control under them. The
// name panel takes over one reference of control: it keeps it as its
// content, or drops it when that control already is the content. Kinds of
// NamePanel_None and above are refused.
struct UE2Error *NamePanel_setContents(NamePanel *panel, int32_t kind, struct UE2Control *control);
struct UE2Error *NamePanel_getType(NamePanel *panel, int32_t *out);
// The panel as a control, with a reference the caller drops.
struct UE2Error *NamePanel_getControl(NamePanel *panel, struct UE2Control **out);
// Destroys the panel and everything in it; null accepted.
void NamePanel_destroy(NamePanel *panel);
