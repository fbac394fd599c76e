// VML drawings (legacy shapes of spreadsheets and documents), in their
// least form so far: a reader state that follows the shape elements of a
// VML part as an object stack, so that a reader can tie its own data to
// the shape being read and give each shape a position; shapes are not
// drawn yet. The list of comma-separated numbers of VML attributes and
// anchors is read in full.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/ooxml/ooxml_context.h"

struct Kelda_Context;
struct Opc_Rels;

// One shape of the part: its position once placed (16.16 inches).
typedef struct Vml_Object {
  int32_t x, y;
  int positioned;
  int32_t depth; // element depth at which it opened
  struct Vml_Object *next;
} Vml_Object;

// The objects of a part, the innermost open one last.
typedef struct Vml_StackObj {
  Vml_Object **open;
  int32_t openCount, openCapacity;
} Vml_StackObj;

typedef struct Vml_Info {
  struct Kelda_Context *context;
  Edr *document;
  char **prefixes; // the reader's namespace prefixes (not owned)
  Vml_Object *objects, *last; // every object, in document order
  int32_t objectCount;
  Vml_StackObj stack;
  int32_t depth;
} Vml_Info;

// Most objects one part may hold; more are refused with 1.
enum { Vml_MaxObjects = 100000 };

// A new reader state; 16 without out, 1 out of memory.
int Vml_Info_create(struct Kelda_Context *context, Edr *document, char **prefixes, Vml_Info **out);
// Frees the state and its objects; null allowed.
void Vml_Info_destroy(Vml_Info *vml);
// Opens a top-level object (the part itself). 0, 16, 1.
int Vml_startObject(Vml_Info *vml);
// The events of the part. A shape element (v:shape, v:rect, v:oval,
// v:line, v:roundrect, v:arc, v:curve, v:polyline, v:image, v:group)
// opens an object, its end closes it. 0, 16, 1.
int Vml_startElement(Vml_Info *vml, OoxmlTagId tag, const char *name, const char **attributes);
int Vml_endElement(Vml_Info *vml);
int Vml_characterData(Vml_Info *vml, const char *text, int length);
// Draws the part's shapes into group: nothing yet (0).
int Vml_emitShape(Vml_Info *vml, Edr_Obj group, struct Opc *package, struct Opc_Rels *rels, const char *spid);
// The innermost open object, or null.
Vml_Object *Vml_StackObj_getLastData(const Vml_StackObj *stack);
// Places an object. 0, 16 without one.
int Vml_updateObjPosition(Vml_Object *object, int32_t x, int32_t y);
// Up to ten comma-separated numbers of text into a new array (*count of
// them; spaces after the commas are skipped); a formula reference ("@"
// and a number) gives 0 without an object. 0, 16 for null arguments, 1 out
// of memory. An empty text gives no array and a count of 0.
int Vml_parseNumbersList(Vml_Object *object, const char *text, int32_t **values, int32_t *count);
