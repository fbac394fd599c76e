// The records the parts of the drawing layout share: the context of one
// drawing pass, the context of one shape with its property-value array and
// container stack, and the helpers over them.
#pragma once

#include <stdint.h>

#include "libraries/layout/static_object.h"
#include "libraries/platform/alien_types.h"
#include "libraries/rasteriser/box.h"

typedef struct Edr Edr;
struct Edr_Object;
struct Edr_Style_Context;
struct Edr_Style_Palette;
struct Edr_Style_Property;
struct Edr_DrawingInfo;
struct Layout_State;
struct Layout_Container;
struct Wasp_Path;
struct Wasp_Transform;
struct Renderer_PathStyle;
struct Image_Handle;

enum { Drawing_ValueCount = 776 }; // one slot per style property number

typedef struct Layout_DrawingContext {
  Kelda_Context *ctx;
  Edr *doc;
  struct Edr_Object *drawing;
  struct Edr_DrawingInfo *info;
  struct Edr_Style_Palette *palette; // in force: a private copy owned by the pass
  int32_t masterPlaceholder;         // placeholders are not drawn
  struct Layout_State *state;
  struct Edr_Style_Context *style;
  struct Edr_Style_Property **values; // Drawing_ValueCount slots
  struct Layout_Container *top;
  int32_t keyBackground, keyMasterBackground, keyMasterObjects, keyMasterScheme;
  int32_t docType;
  int32_t drawingml;
  int32_t masterDepth; // master passes entered, at most two (layout, then master)
  int32_t pageNumber;  // 1-based, for slide-number fields
} Layout_DrawingContext;

// One entry of a shape's container stack.
typedef struct Shape_ContainerEntry {
  struct Layout_Container *head;    // the sibling chain
  struct Layout_Container *parent;  // null: the top container's chain
  struct Layout_Container *current; // objects go here
  Edr_Layout_StaticObject *last;    // last object added to current
} Shape_ContainerEntry;

typedef struct ShapeContext {
  Layout_DrawingContext *dc;
  struct Edr_Style_Property **values;
  struct Edr_Object *shape;
  BoundingBox box; // drawing coordinates; x0 > x1 or y0 > y1 after a flip
  int32_t rotation; // accumulated, 16.16 degrees
  int32_t width, height;
  int32_t hflip, vflip; // in force from enclosing groups
  Shape_ContainerEntry *stack;
  int32_t count, capacity;
  int32_t depth;
} ShapeContext;

/* ---- shape state ---- */

const struct Edr_Style_Property *Layout_Drawing_getProperty(struct Edr_Style_Property *const *values, int32_t n);
// The property's number, or def when it is missing or not a number.
int32_t Drawing_number(struct Edr_Style_Property *const *values, int32_t n, int32_t def);
int Drawing_hasNumber(struct Edr_Style_Property *const *values, int32_t n);
// The keyword of a property (0 when missing).
uint16_t Drawing_keyword(struct Edr_Style_Property *const *values, int32_t n);
// A length property: a plain number is EMU (to 16.16 inches), a length as
// it is, missing the default.
int32_t number2length(const struct Edr_Style_Property *p, int32_t def);
double getAdj(struct Edr_Style_Property *const *values, int32_t n, double def);
// colour word to colour through the drawing context's palette.
void Layout_Drawing_getEdrColour(ShapeContext *sc, int32_t word, Layout_Colour *out);

int shapeContainer_initState(ShapeContext *sc, struct Layout_Container *head, struct Layout_Container *parent,
                             struct Layout_Container *current);
Shape_ContainerEntry *getContainerContext(ShapeContext *sc, int32_t offset);
int insertContainerAsLastChild(ShapeContext *sc, struct Layout_Container *container);
int insertContainerAheadOf(ShapeContext *sc, struct Layout_Container *container);
void popContainer(ShapeContext *sc);
void insertShapeObject(ShapeContext *sc, Edr_Layout_StaticObject *object);
// A new container from the layout state's current one; 0 or 1.
int Drawing_newContainer(Layout_DrawingContext *dc, struct Layout_Container **out);

void Shape_clearValues(struct Edr_Style_Property **values);
int Shape_setupStyles(ShapeContext *sc);
// Applies object's rules into values; merge ORs boolean collections.
int applyRules(struct Edr_Style_Property **values, Layout_DrawingContext *dc, struct Edr_Object *object, int merge);
int isBooleanCollection(int32_t type);
void ShapeContext_finalise(ShapeContext *sc);
// 1 with *box when the shape's anchor properties give a valid box.
int getShapeBox(struct Edr_Style_Property *const *values, BoundingBox *box, int *client);

/* ---- drawing ---- */

int drawShape(ShapeContext *sc);
int drawTextBox(ShapeContext *sc);
int storePlaceholderText(Layout_DrawingContext *dc, struct Edr_Object *object, int *skip);

// Hands an outline to the containers: fill, picture, line. The path is
// always consumed.
int displayPath(ShapeContext *sc, struct Wasp_Path *path, int picture, const struct Renderer_PathStyle *fill,
                const Layout_Colour *fillColour, const struct Renderer_PathStyle *stroke,
                const Layout_Colour *lineColour, const struct Wasp_Transform *shapeTransform, Point centre,
                int32_t rotation, int gradient);
// A copy of path attributes (with their own dash pattern); null when out of
// memory.
struct Renderer_PathStyle *PathAttrs_copy(const struct Renderer_PathStyle *attrs);
int simulateBrightnessContrast(struct Edr_Style_Property *const *values);
// One image stretched over box (layout space), or as the fill of path
// (taken when ownsPath) carrying the crop fractions (left, bottom, right,
// top); transform (may be null) is the object's own. The image gets a
// reference of its own.
int addImage(ShapeContext *sc, struct Wasp_Path *path, const BoundingBox *box, const int32_t *crop, uint16_t flip,
             struct Image_Handle *image, const Layout_Colour *colour, const struct Wasp_Transform *transform,
             int ownsPath, int asFill, int tiling, int32_t sx, int32_t sy, int32_t tx, int32_t ty);
// Plays a metafile blip into box (layout space) in the current container,
// which takes transform (may be null) as its own. A metafile that cannot
// be played draws nothing: 0. 1 out of memory.
int addWmf(ShapeContext *sc, const BoundingBox *box, const uint8_t *data, uint32_t length,
           const struct Wasp_Transform *transform);

/* ---- DrawingML preset paths ---- */

struct Edr_ShapeDefinition;
enum { Drawing_MaxGuides = 256 };

// The guide workspace of one shape: its size (document units), the
// definition's constants and the results computed so far.
typedef struct Drawing_GuideWorkspace {
  int32_t w, h, ss;
  const int32_t *constants;
  int32_t constantCount;
  int32_t count;
  double results[Drawing_MaxGuides];
} Drawing_GuideWorkspace;

// The value of operand code index (built-ins, results, constants).
double getArg(const Drawing_GuideWorkspace *ws, int index);
// Runs the guide program [program, end) until its end byte.
int Drawing_runGuides(Drawing_GuideWorkspace *ws, const uint8_t *program, const uint8_t *end,
                      struct Edr_Style_Property *const *values);
int makeAndDisplayPath(ShapeContext *sc, const struct Edr_ShapeDefinition *def, const struct Renderer_PathStyle *fill,
                       const Layout_Colour *fillColour, const struct Renderer_PathStyle *stroke,
                       const Layout_Colour *strokeColour, const struct Wasp_Transform *shapeTransform, Point centre,
                       int32_t rotation, int gradient);

/* ---- free-form geometry ---- */

typedef struct Drawing_PathElement {
  int32_t noFill, noLine, hasFillColour, hasLineColour;
  Layout_Colour fillColour, lineColour;
  struct Wasp_Path *path;
  struct Drawing_PathElement *next;
} Drawing_PathElement;

// The element list (in drawing order) of a free-form shape; *list null when
// nothing is drawn. 0 or a path error.
int Layout_Drawing_createFreeformPath(ShapeContext *sc, const struct Edr_Style_Property *vertices,
                                      const struct Edr_Style_Property *segments, Drawing_PathElement **list);
void destroyPathsElement(Drawing_PathElement *list);
double adjustAngle(double angle, double wR, double hR);

// Double to integer: NaN gives 0, values clamp to +-2^30.
int32_t Drawing_toInt(double v);
// 1 when the object's box moved by its offset (dx, dy) still fits 32-bit
// coordinates; an object placed outside them cannot be joined into a block
// box or drawn, so its caller leaves it out.
int Drawing_placedBoxFits(const Edr_Layout_StaticObject *object);
