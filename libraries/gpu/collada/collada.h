// The COLLADA importer: a ".dae" model becomes a Scene3D, which the UI's
// content loader (ui/interfaces/content_load.h) turns into a tree of 3D panel
// controls, each holding a scene node and, where the model has geometry, a
// mesh object.
//
// The reader streams the document through expat and keeps a stack of
// element handlers: each recognised element pushes its record's handler,
// so the record sees the elements nested inside it, and elements nobody
// recognises are seen by their nearest recognised ancestor. After the
// parse the records are turned into a Scene3D (collada_scene.cpp), and the
// scene's nodes into controls.
//
// Model files are untrusted. A document with a DOCTYPE is refused (so no
// entity is ever declared or fetched); element text is capped; number
// lists are bounded by what the document holds; indices and accessor
// reads stay inside their arrays; node instancing is depth-limited and
// acyclic; texture files must be relative references under the
// document's folder, and their number per document is capped.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct File;
struct Kelda_Context;
struct Scene3D;
struct Url;
struct Collada_Root;
struct Collada_AttachInfo;
struct Collada_Parser;

enum {
  Collada_MaxText = 16 << 20,        // bytes of character data in one element
  Collada_MaxNodeDepth = 64,         // nesting and instancing depth of nodes
  Collada_MaxImages = 32,            // texture files opened per document
  Collada_MaxVertexCopies = 1 << 20, // vertices over all objects of a document
  Collada_MaxTriangles = 1 << 20     // triangles over all objects of a document
};

typedef void (*Collada_StartFn)(Collada_Parser *parser, const char *name, const char **attributes,
                                void *workItem);
typedef void (*Collada_EndFn)(Collada_Parser *parser, const char *name, void *workItem);

/* ---- the reader ----------------------------------------------------------------------- */

// 1 with a reader over the open document, or 0 (nothing left behind).
int Collada_Parser_create(Kelda_Context *context, const Url *url, Collada_Parser **out);
// Reads the whole document; the scene it describes, or null (also for a
// refused document).
Scene3D *Collada_Parser_parse(Collada_Parser *parser);
void Collada_Parser_destroy(Collada_Parser *parser);
// Pushes a handler for the element name: 1, or 0 (stack unchanged).
int Collada_Parser_attach(Collada_Parser *parser, const char *elementName, Collada_StartFn start,
                          Collada_EndFn end, void *workItem);
// Pops the current handler (its work item is not freed).
int Collada_Parser_detach(Collada_Parser *parser);
// The character data collected since the last element start or end.
char *Collada_Parser_text(Collada_Parser *parser);
Collada_Root *Collada_Parser_root(Collada_Parser *parser);
const Url *Collada_Parser_url(Collada_Parser *parser);
Kelda_Context *Collada_Parser_context(Collada_Parser *parser);
void Collada_Parser_ownsScene(Collada_Parser *parser, int flag);
// Number lists of the collected text, split on XML white space. With null
// values the count of numbers; otherwise at most maximum are written and
// their count returned. 0 for a null parser or text.
int Collada_Parser_textToIntArray(Collada_Parser *parser, int32_t *values, int maximum);
int Collada_Parser_textToFloatArray(Collada_Parser *parser, float *values, int maximum);

/* ---- handler records -------------------------------------------------------------------- */

Collada_AttachInfo *Collada_AttachInfo_create(Collada_AttachInfo *parent, const char *name,
                                              Collada_StartFn start, Collada_EndFn end, void *workItem);
void Collada_AttachInfo_destroy(Collada_AttachInfo *info);
Collada_AttachInfo *Collada_AttachInfo_parent(const Collada_AttachInfo *info);
Collada_StartFn Collada_AttachInfo_getStart(const Collada_AttachInfo *info);
Collada_EndFn Collada_AttachInfo_getEnd(const Collada_AttachInfo *info);
void *Collada_AttachInfo_workItem(const Collada_AttachInfo *info);
int Collada_AttachInfo_isElement(const Collada_AttachInfo *info, const char *name);
