// Hit testing and links: which object lies at a document point (descending
// into framed documents), which link or other object is nearest to a point
// or first in a direction, and UI events turned into focus changes (arrow
// keys step the focus, select keys activate the focused control, pointer
// presses focus what they hit, events go on to a control holding the
// active focus). Document y grows upwards; a box's top edge is y1.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/rasteriser/box.h"

struct Edr;
struct Edr_Object;
struct Edr_Layout_Page;
struct Wasp_Screen;
struct Wasp_Transform;
typedef struct Edr_Layout_StaticObject Edr_Layout_StaticObject;

// Result of a point query on an object changed since layout.
enum { Edr_Hittest_ChangedSinceLayout = 0x617 };

// Flags of a nearest-object query.
enum {
  Edr_Nearest_Focusable = 0x1,
  Edr_Nearest_Groups = 0x4,
  Edr_Nearest_ModeMask = 0xE,
  Edr_Nearest_Strict = 0x20,
  Edr_Nearest_Geometric = 0x40,
  Edr_Nearest_Annotations = 0x80,
  Edr_Nearest_NoAnnotations = 0x100,
  Edr_Nearest_ThisPage = 0x200,
  Edr_Nearest_Editable = 0x800,
  Edr_Nearest_EditableSelected = 0x1000,
  Edr_Nearest_Content = 0x2000
};

// UI events and keys.
enum { Edr_UI_KeyDown = 16, Edr_UI_KeyUp = 17, Edr_UI_PointerDown = 32, Edr_UI_PointerUp = 33 };
enum {
  Edr_UIKey_Up = 0x10001,
  Edr_UIKey_Down = 0x10002,
  Edr_UIKey_Left = 0x10003,
  Edr_UIKey_Right = 0x10004,
  Edr_UIKey_Select = 0x10007
};

typedef struct Edr_UIEvent {
  int32_t kind;
  int32_t code; // key code or button
  int32_t x, y;
} Edr_UIEvent;

typedef struct Edr_Hittest {
  struct Edr *doc;
  int32_t resolution; // the scratch screen has 96 × resolution pixels to the inch
  int32_t scale; // 16.16
  int32_t keyDownCount; // -1 when no key is held
  Kelda_Context *context;
  struct Wasp_Screen *scratch; // 10 × 10 pixels for exact path tests
} Edr_Hittest;

// The scratch screen's point queries land on this pixel.
enum { Edr_Hittest_ScratchPixel = 5 };

// 0, 1 (no memory) or the scratch screen's error (nothing is returned).
int Edr_Hittest_create(Kelda_Context *ctx, struct Edr *doc, int32_t resolution, Edr_Hittest **out);
void Edr_Hittest_destroy(Edr_Hittest *tester);
void Edr_Hittest_setScale(Edr_Hittest *tester, int32_t scale);
void Edr_Hittest_changeDoc(Edr_Hittest *tester, struct Edr *doc);

// The object at *point on page (the last drawn wins): *obj claimed, *point
// made relative to it, its laid-out object and box, text offset and after
// flag. With a screen, path objects (and, for class 0x1000, selection
// decorations) are tested exactly at pixel screenPoint of the screen, page
// coordinates drawn through transform; without one paths hit by their box.
// 0, 1559 (changed since layout) or an error; *obj null on failure.
int Edr_Layout_getObjectAtDocPoint(struct Edr *doc, struct Edr_Object **obj, Point *point,
                                   Edr_Layout_StaticObject **area, BoundingBox *box,
                                   struct Wasp_Screen *screen, int32_t *textOffset, int *after,
                                   Point screenPoint, const struct Wasp_Transform *transform,
                                   struct Edr_Layout_Page *page, uint32_t classFlags);
// The transform that draws page coordinates for tester so that point lands
// inside its scratch pixel.
void Edr_Hittest_getTransform(const Edr_Hittest *tester, Point point,
                              struct Wasp_Transform *transform);
// As above through the page's views: *innerDoc (optional, a new reference)
// is the document the object was found in, *point relative to it.
int Edr_Hittest_getObjectAtDocPoint(Edr_Hittest *tester, struct Edr_Object **obj,
                                    struct Edr **innerDoc, Point *point,
                                    Edr_Layout_StaticObject **area, int32_t *textOffset,
                                    int *after, struct Edr_Layout_Page *page, uint32_t classFlags);
// The object nearest *point by the flags' mode (page and the following
// pages and their framed documents unless flags has 0x200); reference box
// ref. *obj claimed, *objDoc a new reference. 0 or an error. Class 0x1000
// finds nothing while the selection is a caret, and, given a renderer
// screen, the transform drawing the page on it and the page holding the
// selection's decorations, nothing unless *point lies inside a drawn
// selection there.
int Edr_Layout_getNearestLinkObject(struct Edr *doc, struct Edr_Object **obj, Point *point,
                                    Edr_Layout_StaticObject **area, BoundingBox *box,
                                    int32_t *textOffset, int *after,
                                    struct Edr_Layout_Page *page, const BoundingBox *ref,
                                    uint32_t flags, struct Edr **objDoc,
                                    struct Wasp_Screen *screen = nullptr,
                                    const struct Wasp_Transform *transform = nullptr,
                                    struct Edr_Layout_Page *decorationPage = nullptr);
// The first text of a group whose text is only paragraph and line marks (an
// empty paragraph), claimed; null where the group holds other text or none.
// 0 or an error.
int Edr_Layout_getEmptyParagraphMark(struct Edr *doc, struct Edr_Object *group,
                                     struct Edr_Object **mark);
// 1 when the event was consumed.
int Edr_Hittest_handleUIEvent(Edr_Hittest *tester, struct Edr_Layout_Page *page,
                              const Edr_UIEvent *event, const BoundingBox *visible);
