// Drawing contexts: a reader that meets a drawing forwards the events of
// its subtree to a context, which builds a node tree of it; configured with
// a theme, a target group, services and a bounding box, one context (or an
// array of contexts describing one placeholder shape at rising precedence)
// is drawn into document objects.
//
// Contexts pass from new (0) to collecting (1) on the first start event and
// to complete (2) when the reader says the subtree is done.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/node_tree.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/drawing/escher/escher_drawing.h"

struct Drawingml_Theme;
struct Edr_Object;
struct AutoArray;

// Service slot 0: resolves a relationship id to its target part name into
// buffer (size bytes, UTF-8): 1 when written; else 0 with *status the size
// needed (0 or more) or negative when the id does not exist.
typedef int (*Drawingml_RelsFn)(void *data, const char *id, char *buffer, int size, int *status);
// Service slot 1: draws an embedded object given its graphic-data child, the
// box {left, top, right, bottom} and the part name of its VML drawing.
typedef int (*Drawingml_OleFn)(Ooxml_Context *ooxml, NodeMngr_Node *object, struct Edr_Object *group,
                               const int32_t box[4], const uint16_t *vmlPart);
typedef void (*Drawingml_ServiceFn)(void);

enum { Drawingml_State_New = 0, Drawingml_State_Collecting = 1, Drawingml_State_Complete = 2 };

// Most elements one drawing may hold; past it the drawing is refused with 1.
enum { Drawingml_AutoShape_MaxNodes = 100000 };

typedef struct Drawingml_AutoShape {
  Ooxml_Context *ooxml;
  struct Drawingml_Theme *theme; // not owned, may be null
  int32_t styleName;
  int32_t page;
  void *owner;
  struct Edr_Object *target; // not owned
  int state;
  int32_t *box; // owned {left, top, right, bottom} 16.16, or null
  XmlParser parser;
  int32_t nodes;
  struct {
    Drawingml_ServiceFn handler;
    void *data;
  } services[2];
} Drawingml_AutoShape;

// prefixes: the eighteen namespace prefixes in force in the reader's parser
// (copied). 1 on success, 0 otherwise (out cleared).
int Drawingml_AutoShape_createContext(Drawingml_AutoShape **out, Ooxml_Context *ooxml, char **prefixes, void *owner,
                                      struct Edr_Object *target, struct Drawingml_Theme *theme);
int Drawingml_AutoShape_addStartElement(Drawingml_AutoShape *c, const char *name, const char **attributes);
int Drawingml_AutoShape_addEndElement(Drawingml_AutoShape *c);
int Drawingml_AutoShape_addCharacterData(Drawingml_AutoShape *c, const char *text, int length);
// 1 when the context was collecting (it is complete now), else 0.
int Drawingml_AutoShape_setDataComplete(Drawingml_AutoShape *c);
int Drawingml_AutoShape_addTheme(Drawingml_AutoShape *c, struct Drawingml_Theme *theme);
int Drawingml_AutoShape_setEdrGroup(Drawingml_AutoShape *c, struct Edr_Object *group);
int Drawingml_AutoShape_setPageNumber(Drawingml_AutoShape *c, int32_t page);
int Drawingml_AutoShape_setStyleId(Drawingml_AutoShape *c, const char *styleName);
int Drawingml_AutoShape_registerServiceHandler(Drawingml_AutoShape *c, int slot, Drawingml_ServiceFn handler,
                                               void *data);
// box: {left, top, right, bottom} in 16.16 inches, copied.
int Drawingml_AutoShape_setBoundingBox(Drawingml_AutoShape *c, const int32_t *box);
// Rewrites the position of the drawing's transforms to box (16.16 inches).
int Drawingml_AutoShape_setXfrm(Drawingml_AutoShape *c, const int32_t *box);
// The uri of the first a:graphicData of the contexts, or null.
const char *Drawingml_AutoShape_getDrawingType(Drawingml_AutoShape **contexts, int count);
int Drawingml_AutoShape_createDefaultShape(Drawingml_AutoShape **out, Ooxml_Context *ooxml, char **prefixes,
                                           void *owner, struct Edr_Object *target);
void Drawingml_AutoShape_destroyContext(Drawingml_AutoShape **c);
// Destroys every context of an array of context pointers, then the array.
void Drawingml_AutoShape_destroyContextArray(struct AutoArray *contexts);

// Draws count contexts into the first one's target group. 51 when the
// engine thread is told to stop between shapes.
int Drawingml_AutoShape_draw(Drawingml_AutoShape **contexts, int count);
// The emitter's callback: the DrawingML text of a shape into parent.
int DrawingML_AutoShape_text(void *user, struct Edr_Object *parent, Escher_Shape *shape, const BoundingBox *anchor,
                             int32_t rotation);
int DrawingML_AutoShape_preProcessText(Ooxml_Context *ooxml, struct Drawingml_Theme *theme, Drawingml_AutoShape *c);

struct Drawingml_EscherDrawing;
struct Edr_Style_Gradient;
// The shape-property walk from start over its subtree onto the drawing's
// last record; *next receives the node after the subtree. Always 1.
int Drawingml_getShapeProperties(Drawingml_AutoShape *c, NodeMngr_Node *start, struct Drawingml_EscherDrawing *d,
                                 NodeMngr_Node **next);
int Drawingml_Autoshape_getGradientFill(struct Edr_Style_Gradient **gradient, Ooxml_Context *ooxml,
                                        NodeMngr_Node *node, struct Drawingml_Theme *theme);
struct Escher_FillDescription;
// The a:gradFill child of node as a fill description (null without one),
// for callers that make the gradient themselves; the caller frees it with
// Escher_FillDescription_destroy.
int Drawingml_Autoshape_getGradientFillDescription(struct Escher_FillDescription **description, Ooxml_Context *ooxml,
                                                   NodeMngr_Node *node, struct Drawingml_Theme *theme);
