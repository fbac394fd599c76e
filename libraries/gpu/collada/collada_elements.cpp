// The COLLADA element records and their handlers.
#include "libraries/gpu/collada/collada_elements.h"

#include <string.h>

#include "libraries/gpu/collada/collada.h"
#include "libraries/images/image.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/platform/print/pal_number.h"

namespace {

// Red, green, blue, alpha: an opaque light grey. libraryStart copies it into both colours of a new
// material, so a material whose effect gives no diffuse colour still has one to draw with.
const uint8_t DefaultColour[4] = {200, 200, 200, 255};


// The value of the first attribute of that name, or null.
const char *attribute(const char **attributes, const char *name) {
  if (attributes == nullptr) return nullptr;
  // expat passes attributes as one flat null-terminated array of alternating names and values,
  // {"id", "a", "name", "b", null}, hence the step of two and the value at i + 1.
  for (int i = 0; attributes[i]; i += 2)
    if (strcmp(attributes[i], name) == 0) return attributes[i + 1];
  return nullptr;
}

// A private copy of an attribute into *out: 1, or 0 when the attribute is
// there but cannot be copied.
int copyAttribute(const char **attributes, const char *name, char **out) {
  const char *v = attribute(attributes, name);
  *out = nullptr;
  // A missing attribute counts as success with *out null, so a 0 from here means a failed copy and
  // the callers drop the record they are building.
  if (v == nullptr) return 1;
  *out = Ustring_strdup(v);
  return *out != nullptr;
}

// Goes straight to strcmp, so neither argument may be null; callers test optional attributes
// first.
int is(const char *a, const char *b) { return strcmp(a, b) == 0; }

// The record is zero-filled and no constructor runs: strings start null, counts and flags 0, which
// is what lets the destroyers take a half-built record. An SList member still needs SList_init
// before its first append, because Collada_append writes through ring.previous.
template <typename T> T *newRecord() {
  T *r = (T *)Pal_Mem_calloc(1, sizeof(T));
  return r;
}

// Maps a 0..1 colour component to a byte, cutting off the fraction: 0.5 gives 127.5 and so 127,
// 1.0 gives 255, and values outside the range are clamped.
uint8_t colourByte(float v) {
  float p = 255.0f * v;
  // Written as a negated test so that a NaN, which compares false with everything, also ends up as
  // 0 and does not reach the integer cast.
  if (!(p > 0.0f)) return 0;
  if (p >= 255.0f) return 255;
  return (uint8_t)(int)p;
}

typedef void (*DestroyFn)(void *record);

// Passes the list node itself to destroy, which casts it to its record type. A record kept in one
// of these lists must therefore have its link as its first member.
void destroyList(SList *list, DestroyFn destroy) {
  SList_Node *n = Collada_first(list);
  while (n) {
    // Read before the destroyer runs, because destroy frees the memory that holds the link.
    SList_Node *next = Collada_next(list, n);
    destroy(n);
    n = next;
  }
  // Leaves an empty ring in place of pointers to freed nodes, so the list can be appended to or
  // destroyed again.
  SList_init(list);
}

/* ---- destroyers ----------------------------------------------------------------------- */

void destroyBinding(void *r) {
  Collada_Binding *b = (Collada_Binding *)r;
  Pal_Mem_free(b->symbol);
  Pal_Mem_free(b->target);
  Pal_Mem_free(b);
}

// Also used by createInstance on a partly filled record, whose strings may still be null.
void destroyInstance(void *r) {
  Collada_Instance *i = (Collada_Instance *)r;
  Pal_Mem_free(i->name);
  Pal_Mem_free(i->url);
  destroyList(&i->bindings, destroyBinding);
  Pal_Mem_free(i);
}

void destroyNode(void *r);

// Recurses through the children. createNode gives depth 0 to a top node and refuses depths above
// Collada_MaxNodeDepth, so at most 65 levels are on the call stack. The root and current pointers
// are borrowed: current points at an instance that goes with one of the two instance lists.
void destroyNode(void *r) {
  Collada_Node *n = (Collada_Node *)r;
  if (n == nullptr) return;
  Pal_Mem_free(n->id);
  Pal_Mem_free(n->name);
  Pal_Mem_free(n->layer);
  destroyList(&n->geometryInstances, destroyInstance);
  destroyList(&n->nodeInstances, destroyInstance);
  destroyList(&n->children, destroyNode); // nesting is bounded at parse time
  Pal_Mem_free(n);
}

void destroyVisualScene(void *r) {
  Collada_VisualScene *v = (Collada_VisualScene *)r;
  Pal_Mem_free(v->id);
  Pal_Mem_free(v->name);
  destroyList(&v->nodes, destroyNode);
  Pal_Mem_free(v);
}

void destroyAccessor(void *r) {
  Collada_Accessor *a = (Collada_Accessor *)r;
  // A source that had no usable accessor element passes null here.
  if (a == nullptr) return;
  Pal_Mem_free(a->source);
  Pal_Mem_free(a);
}

void destroySource(void *r) {
  Collada_Source *s = (Collada_Source *)r;
  Pal_Mem_free(s->id);
  Pal_Mem_free(s->values);
  Pal_Mem_free(s->arrayId);
  destroyAccessor(s->accessor);
  Pal_Mem_free(s);
}

void destroyInput(void *r) {
  Collada_Input *i = (Collada_Input *)r;
  Pal_Mem_free(i->source);
  Pal_Mem_free(i);
}

void destroyVertices(void *r) {
  Collada_Vertices *v = (Collada_Vertices *)r;
  // Null is accepted because meshStart destroys the previous record before storing a new one, and
  // the first time there is none.
  if (v == nullptr) return;
  Pal_Mem_free(v->id);
  destroyList(&v->inputs, destroyInput);
  Pal_Mem_free(v);
}

void destroyTriangles(void *r) {
  Collada_Triangles *t = (Collada_Triangles *)r;
  destroyList(&t->inputs, destroyInput);
  Pal_Mem_free(t->name);
  Pal_Mem_free(t->material);
  Pal_Mem_free(t->indices);
  Pal_Mem_free(t);
}

void destroyMesh(void *r) {
  Collada_Mesh *m = (Collada_Mesh *)r;
  // A geometry without a mesh element, for example one holding a convex_mesh, has a null mesh.
  if (m == nullptr) return;
  destroyList(&m->sources, destroySource);
  destroyList(&m->triangles, destroyTriangles);
  destroyVertices(m->vertices);
  Pal_Mem_free(m);
}

void destroyGeometry(void *r) {
  Collada_Geometry *g = (Collada_Geometry *)r;
  Pal_Mem_free(g->id);
  Pal_Mem_free(g->name);
  destroyMesh(g->mesh);
  Pal_Mem_free(g);
}

void destroyMaterial(void *r) {
  Collada_Material *m = (Collada_Material *)r;
  Pal_Mem_free(m->id);
  Pal_Mem_free(m->name);
  Pal_Mem_free(m->effect);
  Pal_Mem_free(m); // the image belongs to the root's loaded images
}

void destroyEffect(void *r) {
  Collada_Effect *e = (Collada_Effect *)r;
  Pal_Mem_free(e->id);
  Pal_Mem_free(e->name);
  Pal_Mem_free(e->surfaceParam);
  Pal_Mem_free(e->imageId);
  Pal_Mem_free(e->currentParam);
  Pal_Mem_free(e);
}

void destroyImage(void *r) {
  Collada_Image *i = (Collada_Image *)r;
  Pal_Mem_free(i->id);
  Pal_Mem_free(i->name);
  Pal_Mem_free(i->file);
  Pal_Mem_free(i);
}

// The item destroyer is a template argument so that each instantiation has the plain DestroyFn
// signature destroyList wants. childName is not freed: it points at a string literal in the
// Libraries table.
template <DestroyFn item> void destroyLibrary(void *r) {
  Collada_Library *l = (Collada_Library *)r;
  destroyList(&l->items, item);
  Pal_Mem_free(l);
}

void destroyLoadedImage(void *r) {
  Collada_LoadedImage *l = (Collada_LoadedImage *)r;
  Image_destroy(l->image);
  Pal_Mem_free(l->name);
  Pal_Mem_free(l);
}

// The entry owns its copy of the id but not the node, which belongs to a visual scene, a parent
// node or a node library.
void destroyNodeEntry(void *r) {
  Collada_NodeEntry *e = (Collada_NodeEntry *)r;
  Pal_Mem_free(e->id);
  Pal_Mem_free(e);
}

/* ---- handlers ----------------------------------------------------------------------------- */

void inputStart(Collada_Parser *, const char *, const char **, void *) {}


// Appends an input to list and pushes its (empty) handler.
void addInput(Collada_Parser *parser, SList *list, const char **attributes) {
  Collada_Input *input = nullptr;
  // An input without semantic or source, or with a semantic the importer does not use, is dropped
  // here and gets no handler.
  if (!Collada_Input_create(&input, attributes)) return;
  // Appended before the handler is pushed, so the list owns the record even if the push fails. The
  // same order is used for the parts of a mesh.
  Collada_append(list, &input->link);
  Collada_Parser_attach(parser, "input", inputStart, nullptr, input);
}

void verticesStart(Collada_Parser *parser, const char *name, const char **attributes, void *item) {
  if (is(name, "input")) addInput(parser, &((Collada_Vertices *)item)->inputs, attributes);
}

void trianglesStart(Collada_Parser *parser, const char *name, const char **attributes, void *item) {
  Collada_Triangles *t = (Collada_Triangles *)item;
  if (!is(name, "input")) return;
  // Counted before addInput decides whether to keep the input, so one with an unused semantic such
  // as COLOR still counts and inputCount can exceed the length of the inputs list. The test stops
  // the counter from overflowing.
  if (t->inputCount < INT32_MAX) t->inputCount++;
  addInput(parser, &t->inputs, attributes);
}

// Called for the end of nested elements as well as for its own, so the name decides: "triangles"
// pops this handler, "p" delivers the index list.
void trianglesEnd(Collada_Parser *parser, const char *name, void *item) {
  Collada_Triangles *t = (Collada_Triangles *)item;
  if (is(name, "triangles")) {
    Collada_Parser_detach(parser);
  } else if (is(name, "p") && t->indices == nullptr) {
    // The first pass just counts the numbers, so the array is sized by what the text holds and not
    // by the count attribute. "0 1 2" gives n = 3, and the second pass then fills three entries.
    int n = Collada_Parser_textToIntArray(parser, nullptr, 0);
    // An empty list leaves indices null, so a later p element that does hold numbers can still
    // supply them.
    if (n <= 0) return;
    t->indices = (int32_t *)Pal_Mem_malloc(sizeof(int32_t) * (size_t)n);
    // indexCount stays 0 when the allocation fails, which keeps it in step with the null array.
    if (t->indices == nullptr) return;
    t->indexCount = Collada_Parser_textToIntArray(parser, t->indices, n);
  }
}

void accessorStart(Collada_Parser *, const char *name, const char **attributes, void *item) {
  Collada_Accessor *a = (Collada_Accessor *)item;
  // The limit keeps paramCount within the params array; further param elements are ignored.
  if (!is(name, "param") || a->paramCount >= Collada_MaxParams) return;
  const char *n = attribute(attributes, "name");
  if (n == nullptr) return;
  // Params are kept by position. A name that is not recognised stores 0 and so holds its place: X,
  // Y, W becomes X, Y, 0.
  a->params[a->paramCount++] = is(n, "X")   ? Collada_Param_X
                               : is(n, "Y") ? Collada_Param_Y
                               : is(n, "Z") ? Collada_Param_Z
                               : is(n, "S") ? Collada_Param_S
                               : is(n, "T") ? Collada_Param_T
                                            : 0;
}

void sourceStart(Collada_Parser *parser, const char *name, const char **attributes, void *item) {
  Collada_Source *s = (Collada_Source *)item;
  if (is(name, "float_array")) {
    // A float_array with no attributes at all is passed over, and numbers read from an earlier
    // array stay.
    if (attributes == nullptr || attributes[0] == nullptr) return;
    // A later float_array replaces the earlier one. With valueKind back at 0, Collada_Source_array
    // answers null until sourceEnd has stored the new numbers.
    Pal_Mem_free(s->values);
    s->values = nullptr;
    s->valueKind = 0;
    s->valueCount = 0;
    const char *count = attribute(attributes, "count");
    int32_t n = count ? Pal_atoi(count) : 0;
    // Remembered until the element ends, when the text is complete. A missing, zero or negative
    // count becomes 0, and sourceEnd then stores nothing.
    s->declaredCount = n > 0 ? n : 0;
    Pal_Mem_free(s->arrayId);
    s->arrayId = Ustring_strdup(attribute(attributes, "id"));
  } else if (is(name, "accessor")) {
    Collada_Accessor *a = nullptr;
    if (!Collada_Accessor_create(&a, attributes)) return;
    // The new accessor is given to the source only once its handler is pushed. If that fails it is
    // freed here and the source keeps the accessor it had.
    if (!Collada_Parser_attach(parser, "accessor", accessorStart, nullptr, a)) {
      destroyAccessor(a);
      return;
    }
    // A second accessor element replaces the first, which has to be freed before its pointer is
    // overwritten.
    destroyAccessor(s->accessor);
    s->accessor = a;
  }
}

void sourceEnd(Collada_Parser *parser, const char *name, void *item) {
  Collada_Source *s = (Collada_Source *)item;
  if (is(name, "source")) {
    Collada_Parser_detach(parser);
  } else if (is(name, "float_array") && s->declaredCount > 0 && s->values == nullptr) {
    // The array holds the numbers present, never more than it declares.
    int present = Collada_Parser_textToFloatArray(parser, nullptr, 0);
    // Takes the smaller number: count="9" over six numbers gives 6, and count="3" over six numbers
    // gives 3. A large declared count alone therefore cannot cause a large allocation.
    int32_t n = present < s->declaredCount ? present : s->declaredCount;
    // Cleared before the early returns, so the count is used up even if nothing gets stored. The
    // end of a later float_array that sourceStart passed over then finds 0 and is skipped.
    s->declaredCount = 0;
    if (n <= 0) return;
    s->values = (float *)Pal_Mem_calloc((size_t)n, sizeof(float));
    if (s->values == nullptr) return;
    // Kind 2 marks a float array. Collada_Source_array tests for it, so it is set only after the
    // allocation has succeeded.
    s->valueKind = 2;
    s->valueCount = n;
    Collada_Parser_textToFloatArray(parser, s->values, n);
  }
}

void meshStart(Collada_Parser *parser, const char *name, const char **attributes, void *item) {
  Collada_Mesh *m = (Collada_Mesh *)item;
  if (is(name, "source")) {
    Collada_Source *s = nullptr;
    if (!Collada_Source_create(&s, attributes)) return;
    Collada_append(&m->sources, &s->link);
    Collada_Parser_attach(parser, "source", sourceStart, sourceEnd, s);
  } else if (is(name, "triangles")) {
    Collada_Triangles *t = nullptr;
    if (!Collada_Triangles_create(&t, attributes)) return;
    Collada_append(&m->triangles, &t->link);
    Collada_Parser_attach(parser, "triangles", trianglesStart, trianglesEnd, t);
  } else if (is(name, "vertices")) {
    Collada_Vertices *v = nullptr;
    if (!Collada_Vertices_create(&v, attributes)) return;
    // The last vertices element of a mesh wins. The replacement exists by now, so a failed
    // creation above leaves the earlier record in place.
    destroyVertices(m->vertices);
    m->vertices = v;
    Collada_Parser_attach(parser, "vertices", verticesStart, nullptr, v);
  }
}

void geometryStart(Collada_Parser *parser, const char *name, const char **, void *item) {
  Collada_Geometry *g = (Collada_Geometry *)item;
  if (!is(name, "mesh") || g->mesh) return; // convex_mesh and later meshes are ignored
  Collada_Mesh *m = newRecord<Collada_Mesh>();
  if (m == nullptr) return;
  // newRecord only zeroes the memory, so both rings must be set up before meshStart can append to
  // them.
  SList_init(&m->sources);
  SList_init(&m->triangles);
  // Stored before the handler is pushed, so destroyGeometry frees the mesh whether or not the push
  // succeeds.
  g->mesh = m;
  Collada_Parser_attach(parser, "mesh", meshStart, nullptr, m);
}

// Shared by instance_geometry, instance_node and instance_visual_scene. The url is required, since
// it is what the instance refers to; the name is optional. The caller owns the result and puts it
// in a list.
Collada_Instance *createInstance(const char **attributes) {
  const char *url = attribute(attributes, "url");
  if (url == nullptr) return nullptr;
  Collada_Instance *i = newRecord<Collada_Instance>();
  if (i == nullptr) return nullptr;
  SList_init(&i->bindings);
  // Copied with its leading '#', which Collada_idMatches skips when the reference is looked up.
  i->url = Ustring_strdup(url);
  if (i->url == nullptr || !copyAttribute(attributes, "name", &i->name)) {
    destroyInstance(i);
    return nullptr;
  }
  return i;
}

void ignoreStart(Collada_Parser *, const char *, const char **, void *) {}
void nodeStart(Collada_Parser *parser, const char *name, const char **attributes, void *item);
void nodeEnd(Collada_Parser *parser, const char *name, void *item);

// A node record attached under the element name "node", or null.
Collada_Node *createNode(Collada_Parser *parser, const char **attributes, Collada_Root *root, int32_t depth) {
  // The top node has depth 0, so depths 0 to 64 are accepted and the 65th nested level below it is
  // refused. This limit also bounds the recursion in destroyNode.
  if (depth > Collada_MaxNodeDepth) {
    // Too deep: everything inside is ignored, and the node's own end pops
    // this handler rather than its parent's.
    Collada_Parser_attach(parser, "node", ignoreStart, nullptr, nullptr);
    return nullptr;
  }
  Collada_Node *n = nullptr;
  if (!Collada_Node_create(&n, attributes)) return nullptr;
  n->depth = depth;
  // Kept so that nodeStart can register nested nodes with the same root.
  n->root = root;
  // Registers the node by id so that an instance_node reference can find it wherever it is nested.
  // A node without an id is left out of the registry.
  Collada_Root_addNodeInstance(root, n, n->id);
  Collada_Parser_attach(parser, "node", nodeStart, nodeEnd, n);
  return n;
}

void nodeStart(Collada_Parser *parser, const char *name, const char **attributes, void *item) {
  Collada_Node *n = (Collada_Node *)item;
  if (is(name, "instance_material")) {
    // current is the instance whose element is open. A material binding outside of one has nothing
    // to belong to and is ignored.
    if (n->current == nullptr) return;
    const char *symbol = attribute(attributes, "symbol");
    const char *target = attribute(attributes, "target");
    if (symbol == nullptr || target == nullptr) return;
    Collada_Binding *b = newRecord<Collada_Binding>();
    if (b == nullptr) return;
    // Both copies are tried before either is tested; destroyBinding then frees whichever one
    // succeeded.
    b->symbol = Ustring_strdup(symbol);
    b->target = Ustring_strdup(target);
    if (b->symbol == nullptr || b->target == nullptr) {
      destroyBinding(b);
      return;
    }
    Collada_append(&n->current->bindings, &b->link);
  } else if (is(name, "instance_geometry") || is(name, "instance_node")) {
    Collada_Instance *i = createInstance(attributes);
    if (i == nullptr) return;
    Collada_append(is(name, "instance_geometry") ? &n->geometryInstances : &n->nodeInstances, &i->link);
    // An instance gets no handler of its own, so the elements inside it arrive at this node.
    // current tells the instance_material branch which instance they belong to, until nodeEnd
    // clears it.
    n->current = i;
  } else if (is(name, "node")) {
    // The child's handler is already pushed when this returns. A null child, because it was too
    // deep or memory ran out, is simply not linked in.
    Collada_Node *child = createNode(parser, attributes, n->root, n->depth + 1);
    if (child) Collada_append(&n->children, &child->link);
  }
}

void nodeEnd(Collada_Parser *parser, const char *name, void *item) {
  Collada_Node *n = (Collada_Node *)item;
  if (is(name, "node")) {
    Collada_Parser_detach(parser);
  } else if (is(name, "instance_geometry") || is(name, "instance_node")) {
    n->current = nullptr;
  } else if (is(name, "matrix")) {
    float v[16];
    // Anything but exactly 16 numbers leaves the matrix as it was, which is the identity from
    // Collada_Node_create unless an earlier matrix was read.
    if (Collada_Parser_textToFloatArray(parser, nullptr, 0) != 16) return;
    if (Collada_Parser_textToFloatArray(parser, v, 16) != 16) return;
    for (int r = 0; r < 4; r++)
      for (int c = 0; c < 4; c++) {
        // Converts to 16.16 fixed point, 1.0 becoming 65536, and transposes. COLLADA writes
        // matrices row by row with the translation in the last column, so the x translation v[3]
        // (c = 0, r = 3) lands in m[12].
        float f = 65536.0f * v[4 * c + r];
        // Clamped first, because converting an out-of-range float to int32_t is undefined.
        // 2147483520 is the largest float below 2^31, so 40000.0, scaled to 2621440000, becomes
        // INT32_MAX.
        n->matrix.m[4 * r + c] = f >= 2147483520.0f ? INT32_MAX : f <= -2147483648.0f ? INT32_MIN : (int32_t)f;
      }
  }
}

void visualSceneStart(Collada_Parser *parser, const char *name, const char **attributes, void *item) {
  Collada_VisualScene *v = (Collada_VisualScene *)item;
  if (!is(name, "node")) return;
  // Nodes directly under a visual scene start at depth 0; createNode pushes the handler and the
  // scene's list takes ownership.
  Collada_Node *n = createNode(parser, attributes, Collada_Parser_root(parser), 0);
  if (n) Collada_append(&v->nodes, &n->link);
}

void materialStart(Collada_Parser *, const char *name, const char **attributes, void *item) {
  Collada_Material *m = (Collada_Material *)item;
  if (is(name, "instance_effect")) {
    const char *url = attribute(attributes, "url");
    if (url == nullptr) return;
    // The last instance_effect of a material wins. The url is kept with its '#', as
    // Collada_Effects_find accepts it that way.
    Pal_Mem_free(m->effect);
    m->effect = Ustring_strdup(url);
  } else if (is(name, "setparam")) {
    const char *ref = attribute(attributes, "ref");
    if (ref && is(ref, "DIFFUSE")) m->diffusePending = 1;
  }
}

void materialEnd(Collada_Parser *parser, const char *name, void *item) {
  Collada_Material *m = (Collada_Material *)item;
  if (is(name, "material")) {
    Collada_Parser_detach(parser);
  } else if (is(name, "setparam") && m->diffusePending) {
    float c[3];
    if (Collada_Parser_textToFloatArray(parser, nullptr, 0) == 3 && Collada_Parser_textToFloatArray(parser, c, 3) == 3) {
      for (int i = 0; i < 3; i++) m->paramColour[i] = colourByte(c[i]);
      m->paramColour[3] = 255;
      memcpy(m->diffuse, m->paramColour, 4);
    }
    m->diffusePending = 0;
  }
}

void effectStart(Collada_Parser *, const char *name, const char **attributes, void *item) {
  Collada_Effect *e = (Collada_Effect *)item;
  if (is(name, "newparam")) {
    // Holds the sid of the newparam being read. It moves to surfaceParam if a 2D surface inside
    // names an image, and is freed when the newparam ends otherwise.
    Pal_Mem_free(e->currentParam);
    e->currentParam = Ustring_strdup(attribute(attributes, "sid"));
    e->inNewparam = 1;
  } else if (is(name, "surface")) {
    const char *type = attribute(attributes, "type");
    // Lets effectEnd accept an init_from only inside a surface of type "2D" within a newparam;
    // other surface types are ignored.
    if (e->inNewparam && type) e->surface2D = is(type, "2D");
  } else if (is(name, "diffuse")) {
    // Colour elements also occur under other shading terms such as ambient and specular. This flag
    // limits effectEnd to the one under diffuse.
    e->inDiffuse = 1;
  }
}

// Undoes the flags effectStart sets as their elements close, and reads values at the end of the
// element that holds them, when its text is complete.
void effectEnd(Collada_Parser *parser, const char *name, void *item) {
  Collada_Effect *e = (Collada_Effect *)item;
  if (is(name, "effect")) {
    Collada_Parser_detach(parser);
  } else if (is(name, "newparam")) {
    Pal_Mem_free(e->currentParam);
    e->currentParam = nullptr;
    e->inNewparam = 0;
    e->surface2D = 0;
  } else if (is(name, "surface")) {
    e->surface2D = 0;
  } else if (is(name, "diffuse")) {
    e->inDiffuse = 0;
  } else if (is(name, "color") && e->inDiffuse) {
    float c[4];
    // Needs exactly four numbers, red, green, blue and alpha. Any other count leaves the colour
    // unread.
    if (Collada_Parser_textToFloatArray(parser, nullptr, 0) == 4 && Collada_Parser_textToFloatArray(parser, c, 4) == 4) {
      for (int i = 0; i < 4; i++) e->diffuse[i] = colourByte(c[i]);
      // Separates a colour that was read as black from no colour at all, since both would be zero
      // bytes in the record.
      e->diffuseRead = 1;
    }
  } else if (is(name, "init_from") && e->surface2D) {
    // Copied before the old id is freed, so a failed copy keeps the image found earlier.
    char *id = Ustring_strdup(Collada_Parser_text(parser));
    if (id == nullptr) return;
    Pal_Mem_free(e->imageId);
    e->imageId = id;
    Pal_Mem_free(e->surfaceParam);
    // Ownership of the sid moves to surfaceParam. Without the null that follows, the end of the
    // newparam would free the string a second time.
    e->surfaceParam = e->currentParam;
    e->currentParam = nullptr;
  }
}

// The first init_from supplies the file reference; later ones in the same image are ignored
// because file is already set.
void imageEnd(Collada_Parser *parser, const char *name, void *item) {
  Collada_Image *i = (Collada_Image *)item;
  if (is(name, "image")) Collada_Parser_detach(parser);
  else if (is(name, "init_from") && i->file == nullptr) i->file = Ustring_strdup(Collada_Parser_text(parser));
}

void noStart(Collada_Parser *, const char *, const char **, void *) {}

// Records with an "id" and a "name": geometry, visual scene, material,
// effect and image.
template <typename T> T *createNamed(const char **attributes, int idRequired) {
  // With idRequired set, a record without an id is refused, as nothing could refer to it.
  // Otherwise its id stays null and it matches no reference.
  if (idRequired && attribute(attributes, "id") == nullptr) return nullptr;
  T *r = newRecord<T>();
  if (r == nullptr) return nullptr;
  // Only the id needs freeing on failure: name is null both when the id copy failed, since the
  // record starts zeroed, and when its own copy failed.
  if (!copyAttribute(attributes, "id", &r->id) || !copyAttribute(attributes, "name", &r->name)) {
    Pal_Mem_free(r->id);
    Pal_Mem_free(r);
    return nullptr;
  }
  return r;
}

void libraryStart(Collada_Parser *parser, const char *name, const char **attributes, void *item);

// Ties a library element to the element it may contain and to its list in Collada_Root, so that
// rootStart can treat all library kinds alike.
struct LibraryKind {
  const char *libraryName;
  const char *childName;
  size_t rootList; // offset of the root's list
};

// A new kind needs a row here, a branch in libraryStart for its child element, and a list in the
// root that Collada_Root_create initialises and Collada_Root_destroy empties.
const LibraryKind Libraries[] = {
    {"library_geometries", "geometry", offsetof(Collada_Root, geometryLibraries)},
    {"library_visual_scenes", "visual_scene", offsetof(Collada_Root, visualSceneLibraries)},
    {"library_effects", "effect", offsetof(Collada_Root, effectLibraries)},
    {"library_materials", "material", offsetof(Collada_Root, materialLibraries)},
    {"library_images", "image", offsetof(Collada_Root, imageLibraries)},
    {"library_nodes", "node", offsetof(Collada_Root, nodeLibraries)},
};

void libraryStart(Collada_Parser *parser, const char *name, const char **attributes, void *item) {
  Collada_Library *l = (Collada_Library *)item;
  // Set once a record has been created and its handler pushed; the append at the end then gives it
  // to the library. A record whose handler could not be pushed is destroyed in its branch, so it
  // is not left without an owner.
  SList_Node *child = nullptr;
  if (!is(name, l->childName)) {
    return; // a library holds records of its own kind only
  } else if (is(name, "geometry")) {
    Collada_Geometry *g = nullptr;
    Collada_Geometry_create(&g, attributes);
    if (g && Collada_Parser_attach(parser, "geometry", geometryStart, nullptr, g)) child = &g->link;
    else if (g) destroyGeometry(g);
  } else if (is(name, "visual_scene")) {
    Collada_VisualScene *v = nullptr;
    Collada_VisualScene_create(&v, attributes);
    // createNamed does not set up lists, so this must come before visualSceneStart can append
    // nodes to the scene.
    if (v) SList_init(&v->nodes);
    if (v && Collada_Parser_attach(parser, "visual_scene", visualSceneStart, nullptr, v)) child = &v->link;
    else if (v) destroyVisualScene(v);
  } else if (is(name, "effect")) {
    Collada_Effect *e = nullptr;
    Collada_Effect_create(&e, attributes);
    if (e && Collada_Parser_attach(parser, "effect", effectStart, effectEnd, e)) child = &e->link;
    else if (e) destroyEffect(e);
  } else if (is(name, "material")) {
    Collada_Material *m = nullptr;
    Collada_Material_create(&m, attributes);
    if (m) {
      // paramColour is the material's own colour and diffuse the one in effect. Both need the
      // default, because Collada_Material_setDiffuse can copy the first over the second.
      memcpy(m->paramColour, DefaultColour, 4);
      memcpy(m->diffuse, DefaultColour, 4);
    }
    if (m && Collada_Parser_attach(parser, "material", materialStart, materialEnd, m)) child = &m->link;
    else if (m) destroyMaterial(m);
  } else if (is(name, "image")) {
    Collada_Image *i = nullptr;
    Collada_Image_create(&i, attributes);
    if (i && Collada_Parser_attach(parser, "image", noStart, imageEnd, i)) child = &i->link;
    else if (i) destroyImage(i);
  } else if (is(name, "node")) {
    // Unlike the other branches there is nothing to push or destroy here: createNode has already
    // pushed the handler and registered the node by its id.
    Collada_Node *n = createNode(parser, attributes, Collada_Parser_root(parser), 0);
    if (n) child = &n->link;
  }
  if (child) Collada_append(&l->items, child);
}

// Collects the visual scenes the document asks to show, in document order. One without a url is
// skipped.
void sceneStart(Collada_Parser *, const char *name, const char **attributes, void *item) {
  Collada_SceneRecord *s = (Collada_SceneRecord *)item;
  if (!is(name, "instance_visual_scene")) return;
  Collada_Instance *i = createInstance(attributes);
  if (i) Collada_append(&s->instances, &i->link);
}

void destroySceneRecord(Collada_SceneRecord *s) {
  // rootStart passes the previous scene, which is null for the first scene element.
  if (s == nullptr) return;
  destroyList(&s->instances, destroyInstance);
  Pal_Mem_free(s);
}

void rootStart(Collada_Parser *parser, const char *name, const char **, void *item) {
  Collada_Root *root = (Collada_Root *)item;
  for (const LibraryKind &k : Libraries) {
    if (!is(name, k.libraryName)) continue;
    Collada_Library *l = newRecord<Collada_Library>();
    if (l == nullptr) return;
    SList_init(&l->items);
    l->childName = k.childName;
    // Steps to the list by its byte offset from the table. Appending before the push makes the
    // root the owner in either case, and a library element that occurs twice simply gives two
    // entries.
    Collada_append((SList *)((char *)root + k.rootList), &l->link);
    Collada_Parser_attach(parser, k.libraryName, libraryStart, nullptr, l);
    return;
  }
  if (is(name, "scene")) {
    Collada_SceneRecord *s = newRecord<Collada_SceneRecord>();
    if (s == nullptr) return;
    SList_init(&s->instances);
    // If there is more than one scene element the last one wins.
    destroySceneRecord(root->scene);
    root->scene = s;
    Collada_Parser_attach(parser, "scene", sceneStart, nullptr, s);
  }
}

} // namespace

/* ---- records from their attributes ---------------------------------------------------------- */

int Collada_Input_create(Collada_Input **out, const char **attributes) {
  *out = nullptr;
  const char *semantic = attribute(attributes, "semantic");
  const char *source = attribute(attributes, "source");
  if (semantic == nullptr || source == nullptr) return 0;
  int kind = is(semantic, "POSITION")   ? Collada_Semantic_Position
             : is(semantic, "VERTEX")   ? Collada_Semantic_Vertex
             : is(semantic, "NORMAL")   ? Collada_Semantic_Normal
             : is(semantic, "TEXCOORD") ? Collada_Semantic_TexCoord
                                        : 0;
  // Zero stands for a semantic the importer has no use for, such as TANGENT, and the input is
  // refused.
  if (kind == 0) return 0;
  Collada_Input *input = newRecord<Collada_Input>();
  if (input == nullptr) return 0;
  input->semantic = kind;
  input->source = Ustring_strdup(source);
  if (input->source == nullptr) {
    Pal_Mem_free(input);
    return 0;
  }
  const char *set = attribute(attributes, "set");
  const char *offset = attribute(attributes, "offset");
  // Both attributes are optional and count as 0 when absent. Inputs inside a vertices element, for
  // instance, carry no offset.
  input->set = set ? Pal_atoi(set) : 0;
  input->offset = offset ? Pal_atoi(offset) : 0;
  *out = input;
  return 1;
}

int Collada_Accessor_create(Collada_Accessor **out, const char **attributes) {
  *out = nullptr;
  const char *count = attribute(attributes, "count");
  const char *source = attribute(attributes, "source");
  // An accessor without a count or a source cannot be applied to any array, so it is refused.
  if (count == nullptr || source == nullptr) return 0;
  Collada_Accessor *a = newRecord<Collada_Accessor>();
  if (a == nullptr) return 0;
  a->source = Ustring_strdup(source);
  if (a->source == nullptr) {
    Pal_Mem_free(a);
    return 0;
  }
  a->count = Pal_atoi(count);
  const char *offset = attribute(attributes, "offset");
  const char *stride = attribute(attributes, "stride");
  a->offset = offset ? Pal_atoi(offset) : 0;
  // By the COLLADA rule value p of entry i lies at offset + i * stride + p. A missing stride
  // therefore means one number per entry, and a missing offset a start at the first number.
  a->stride = stride ? Pal_atoi(stride) : 1;
  *out = a;
  return 1;
}

int Collada_Source_create(Collada_Source **out, const char **attributes) {
  *out = nullptr;
  const char *id = attribute(attributes, "id");
  // Inputs name their source by id, so one without an id could not be reached.
  if (id == nullptr) return 0;
  Collada_Source *s = newRecord<Collada_Source>();
  if (s == nullptr) return 0;
  s->id = Ustring_strdup(id);
  if (s->id == nullptr) {
    Pal_Mem_free(s);
    return 0;
  }
  *out = s;
  return 1;
}

int Collada_Triangles_create(Collada_Triangles **out, const char **attributes) {
  *out = nullptr;
  const char *count = attribute(attributes, "count");
  if (count == nullptr) return 0;
  Collada_Triangles *t = newRecord<Collada_Triangles>();
  if (t == nullptr) return 0;
  // Has to precede the copies below, as destroyTriangles walks this list when one of them fails.
  SList_init(&t->inputs);
  // The number of triangles the document claims. The indices actually read are counted separately
  // in indexCount.
  t->count = Pal_atoi(count);
  if (!copyAttribute(attributes, "material", &t->material) || !copyAttribute(attributes, "name", &t->name)) {
    destroyTriangles(t);
    return 0;
  }
  *out = t;
  return 1;
}

int Collada_Vertices_create(Collada_Vertices **out, const char **attributes) {
  *out = nullptr;
  const char *id = attribute(attributes, "id");
  if (id == nullptr) return 0;
  Collada_Vertices *v = newRecord<Collada_Vertices>();
  if (v == nullptr) return 0;
  SList_init(&v->inputs);
  v->id = Ustring_strdup(id);
  if (v->id == nullptr) {
    // A plain free is enough here, as the id is null and the input list is still empty.
    Pal_Mem_free(v);
    return 0;
  }
  *out = v;
  return 1;
}

int Collada_Node_create(Collada_Node **out, const char **attributes) {
  *out = nullptr;
  Collada_Node *n = newRecord<Collada_Node>();
  if (n == nullptr) return 0;
  // A node that has no matrix element keeps this, so it sits exactly where its parent puts it.
  Matrix_setIdentityMatrix(&n->matrix);
  SList_init(&n->geometryInstances);
  SList_init(&n->nodeInstances);
  SList_init(&n->children);
  // Evaluation stops at the first failed copy. The fields not reached are still null, so
  // destroyNode can clean up the partly filled record.
  if (!copyAttribute(attributes, "id", &n->id) || !copyAttribute(attributes, "name", &n->name) ||
      !copyAttribute(attributes, "layer", &n->layer)) {
    destroyNode(n);
    return 0;
  }
  *out = n;
  return 1;
}

void Collada_Root_addNodeInstance(Collada_Root *root, Collada_Node *node, const char *id) {
  // A node without an id cannot be the target of a reference, so it gets no entry.
  if (root == nullptr || node == nullptr || id == nullptr) return;
  // Registration is best effort: if memory runs out the node stays in the scene but cannot be
  // found by reference.
  Collada_NodeEntry *e = newRecord<Collada_NodeEntry>();
  if (e == nullptr) return;
  e->id = Ustring_strdup(id);
  e->node = node;
  if (e->id)
    Collada_append(&root->nodeRegistry, &e->link);
  else
    Pal_Mem_free(e);
}

int Collada_Geometry_create(Collada_Geometry **out, const char **attributes) {
  *out = createNamed<Collada_Geometry>(attributes, 0);
  return *out != nullptr;
}

int Collada_VisualScene_create(Collada_VisualScene **out, const char **attributes) {
  *out = createNamed<Collada_VisualScene>(attributes, 0);
  return *out != nullptr;
}

int Collada_Effect_create(Collada_Effect **out, const char **attributes) {
  *out = createNamed<Collada_Effect>(attributes, 0);
  return *out != nullptr;
}

int Collada_Material_create(Collada_Material **out, const char **attributes) {
  *out = createNamed<Collada_Material>(attributes, 1);
  return *out != nullptr;
}

int Collada_Image_create(Collada_Image **out, const char **attributes) {
  *out = createNamed<Collada_Image>(attributes, 1);
  return *out != nullptr;
}



/* ---- lists and references ------------------------------------------------------------------ */

void Collada_append(SList *list, SList_Node *node) {
  SList_Node *tail = list->ring.previous;
  node->key = 0;
  node->next = &list->ring;
  node->previous = tail;
  tail->next = node;
  list->ring.previous = node;
}

// An empty ring points at itself, which is reported as null so that loops can test for the end in
// the usual way.
SList_Node *Collada_first(const SList *list) {
  return list->ring.next == &list->ring ? nullptr : list->ring.next;
}

SList_Node *Collada_next(const SList *list, const SList_Node *node) {
  return node->next == &list->ring ? nullptr : node->next;
}

// Returns a pointer into the argument, not a copy: "#mesh1" gives its tail "mesh1". A reference
// without '#' comes back unchanged, and null stays null.
const char *Collada_skipHash(const char *reference) {
  return reference && reference[0] == '#' ? reference + 1 : reference;
}

// Case-sensitive, and only the reference loses its '#'. Null on either side is no match, so
// records without an id are passed over.
int Collada_idMatches(const char *id, const char *reference) {
  return id && reference && strcmp(id, Collada_skipHash(reference)) == 0;
}

/* ---- the root ---------------------------------------------------------------------------- */

int Collada_Root_create(Kelda_Context *context, const Url *url, Collada_Root **out, const char **) {
  if (out == nullptr) return 0;
  *out = nullptr;
  Collada_Root *root = newRecord<Collada_Root>();
  if (root == nullptr) return 0;
  root->context = context;
  // Borrowed, like the context: Collada_Root_destroy frees neither, so both must outlive the root.
  root->url = url;
  // Until Collada_Root_ownsScene clears it, destroying the root also tells each object group to
  // destroy its objects.
  root->ownsObjects = 1;
  // Every list of the root belongs here, since a zeroed ring cannot be appended to, and also in
  // Collada_Root_destroy, or its records would leak.
  SList *lists[] = {&root->geometryLibraries, &root->visualSceneLibraries, &root->effectLibraries,
                    &root->materialLibraries, &root->imageLibraries,       &root->nodeLibraries,
                    &root->loadedImages,      &root->nodeRegistry,         &root->objectGroups};
  for (SList *l : lists) SList_init(l);
  *out = root;
  return 1;
}

int Collada_Root_attach(Collada_Parser *parser, const char *name, Collada_Root *root) {
  return Collada_Parser_attach(parser, name, rootStart, nullptr, root);
}

// Libraries go before the loaded images and the node registry, though both are referred to across
// them. That works because destroyMaterial leaves its image alone and destroyNodeEntry does not
// touch its node.
void Collada_Root_destroy(Collada_Root *root) {
  if (root == nullptr) return;
  destroyList(&root->geometryLibraries, destroyLibrary<destroyGeometry>);
  destroyList(&root->visualSceneLibraries, destroyLibrary<destroyVisualScene>);
  destroyList(&root->effectLibraries, destroyLibrary<destroyEffect>);
  destroyList(&root->materialLibraries, destroyLibrary<destroyMaterial>);
  destroyList(&root->imageLibraries, destroyLibrary<destroyImage>);
  destroyList(&root->nodeLibraries, destroyLibrary<destroyNode>);
  destroyList(&root->loadedImages, destroyLoadedImage);
  destroyList(&root->nodeRegistry, destroyNodeEntry);
  // Written out instead of using destroyList because the group destroyer takes the ownership flag
  // as a second argument. The next link is again read before the group goes.
  SList_Node *g = Collada_first(&root->objectGroups);
  while (g) {
    SList_Node *next = Collada_next(&root->objectGroups, g);
    Collada_ObjectGroup_destroy((Collada_ObjectGroup *)g, root->ownsObjects);
    g = next;
  }
  destroySceneRecord(root->scene);
  Pal_Mem_free(root);
}

// Must be called before the root is destroyed, which is when the flag is read; 0 leaves the
// objects to whoever took over the scene.
void Collada_Root_ownsScene(Collada_Root *root, int flag) {
  if (root) root->ownsObjects = flag;
}

// Takes "#id" or "id". Entries are in registration order, so with duplicate ids the node that
// started first in the document is returned.
Collada_Node *Collada_Root_findNodeInstance(Collada_Root *root, const char *reference) {
  if (root == nullptr || reference == nullptr) return nullptr;
  COLLADA_FOREACH(Collada_NodeEntry, e, &root->nodeRegistry)
  if (Collada_idMatches(e->id, reference)) return e->node;
  return nullptr;
}

/* ---- accessors ------------------------------------------------------------------------------ */

const char *Collada_Node_name(const Collada_Node *node) { return node ? node->name : nullptr; }
const char *Collada_Vertices_id(const Collada_Vertices *vertices) { return vertices ? vertices->id : nullptr; }
int Collada_Input_isType(const Collada_Input *input, int semantic) { return input && input->semantic == semantic; }
const char *Collada_Input_source(const Collada_Input *input) { return input ? input->source : nullptr; }
int32_t Collada_Input_offset(const Collada_Input *input) { return input ? input->offset : 0; }
int32_t Collada_Triangles_getCount(const Collada_Triangles *t) { return t ? t->count : 0; }
const char *Collada_Triangles_material(const Collada_Triangles *t) { return t ? t->material : nullptr; }
const char *Collada_Material_effect(const Collada_Material *m) { return m ? m->effect : nullptr; }
int Collada_Material_resolved(const Collada_Material *m) { return m ? m->resolved : 0; }
void Collada_Material_setResolved(Collada_Material *m) {
  if (m) m->resolved = 1;
}
Image_Handle *Collada_Material_image(const Collada_Material *m) { return m ? m->image : nullptr; }
// Stores the pointer without taking ownership and without freeing an earlier image; the images are
// freed through the root's loadedImages.
void Collada_Material_setImage(Collada_Material *m, Image_Handle *image) {
  if (m) m->image = image;
}
// Points at the four bytes inside the record, so the result is valid as long as the material and
// changes with setDiffuse.
const uint8_t *Collada_Material_diffuse(const Collada_Material *m) { return m ? m->diffuse : nullptr; }
void Collada_Material_setDiffuse(Collada_Material *m, const uint8_t *colour) {
  // A null colour falls back to the material's own paramColour. Collada_Effect_diffuse answers
  // null when an effect has no diffuse colour, so its result can be passed on directly.
  if (m) memcpy(m->diffuse, colour ? colour : m->paramColour, 4);
}
const uint8_t *Collada_Effect_diffuse(const Collada_Effect *e) { return e && e->diffuseRead ? e->diffuse : nullptr; }
const char *Collada_Effect_imageId(const Collada_Effect *e) { return e ? e->imageId : nullptr; }
const char *Collada_Image_file(const Collada_Image *i) { return i ? i->file : nullptr; }
// Null until a float_array with at least one number has been stored, so callers must test it
// before reading values.
const float *Collada_Source_array(const Collada_Source *s) { return s && s->valueKind == 2 ? s->values : nullptr; }
int32_t Collada_Accessor_getCount(const Collada_Accessor *a) { return a ? a->count : 0; }

// These tests accept a reference with or without its leading '#', and a null record or reference
// gives 0.
int Collada_Geometry_isUrl(const Collada_Geometry *g, const char *r) { return g && Collada_idMatches(g->id, r); }
int Collada_VisualScene_isUrl(const Collada_VisualScene *v, const char *r) { return v && Collada_idMatches(v->id, r); }
int Collada_Material_isUrl(const Collada_Material *m, const char *r) { return m && Collada_idMatches(m->id, r); }
int Collada_Effect_isUrl(const Collada_Effect *e, const char *r) { return e && Collada_idMatches(e->id, r); }
int Collada_Image_isUrl(const Collada_Image *i, const char *r) { return i && Collada_idMatches(i->id, r); }
int Collada_Source_is(const Collada_Source *s, const char *r) { return s && Collada_idMatches(s->id, r); }

// Returns the first match in document order, or null, also for a null reference. The items are
// read as materials, so the library must be one made for library_materials; the two functions
// below have the same rule for effects and images.
Collada_Material *Collada_Materials_find(Collada_Library *library, const char *reference) {
  if (library == nullptr) return nullptr;
  COLLADA_FOREACH(Collada_Material, m, &library->items)
  if (Collada_Material_isUrl(m, reference)) return m;
  return nullptr;
}

Collada_Effect *Collada_Effects_find(Collada_Library *library, const char *reference) {
  if (library == nullptr) return nullptr;
  COLLADA_FOREACH(Collada_Effect, e, &library->items)
  if (Collada_Effect_isUrl(e, reference)) return e;
  return nullptr;
}

Collada_Image *Collada_Images_find(Collada_Library *library, const char *reference) {
  if (library == nullptr) return nullptr;
  COLLADA_FOREACH(Collada_Image, i, &library->items)
  if (Collada_Image_isUrl(i, reference)) return i;
  return nullptr;
}
