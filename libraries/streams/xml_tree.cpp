/*
 * Builds an element tree from start, end and character-data calls, replays it through calls of the
 * same shapes, and copies a tree by replaying it into a new one. The current pointer is the build
 * position: a start moves it down to the new element, an end moves it up to the parent, and text
 * goes to the element it points at. Elements own copies of their strings and text, so callers may
 * reuse their buffers. Walking and freeing follow the parent and sibling links instead of the call
 * stack.
 */
#include "libraries/streams/xml_tree.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

// One piece of text, allocated as the struct plus length bytes, so bytes runs past its declared
// size. No terminating null is added; length is the only bound.
struct XmlTree_Chunk {
  XmlTree_Chunk *next;
  int length;
  char bytes[1];
};

struct XmlTree_Element {
  XmlTree_Element *nextSibling;
  XmlTree_Element *previousSibling;
  XmlTree_Element *firstChild;
  XmlTree_Element *lastChild;
  XmlTree_Element *parent;
  XmlTree_Chunk *firstChunk;
  XmlTree_Chunk *lastChunk;
  char *name;
  char **attributes;
};

namespace {

void freeFields(XmlTree_Element *e) {
  for (XmlTree_Chunk *c = e->firstChunk; c != nullptr;) {
    XmlTree_Chunk *next = c->next;
    Pal_Mem_free(c);
    c = next;
  }
  // The array is allocated zeroed with one slot more than its strings, so this also works on a
  // half-filled one: if the third of four copies failed, two are freed and the null in slot 2 ends
  // the loop.
  if (e->attributes != nullptr) {
    for (char **a = e->attributes; *a != nullptr; a++) Pal_Mem_free(*a);
    Pal_Mem_free(e->attributes);
  }
  Pal_Mem_free(e->name);
  Pal_Mem_free(e);
}

// Frees an element and everything below it, children first, without
// recursion (documents can nest deeper than the stack allows).
void freeElement(XmlTree_Element *top) {
  XmlTree_Element *e = top;
  while (e != nullptr) {
    if (e->firstChild != nullptr) {
      e = e->firstChild;
      continue;
    }
    XmlTree_Element *parent = e->parent;
    // next is read before e is freed. Moving the parent's firstChild along is what lets the climb
    // end: for A with children B and C, B goes and A points to C, C goes and A points to null, so
    // A is then freed as a leaf.
    XmlTree_Element *next = e == top ? nullptr : (e->nextSibling != nullptr ? e->nextSibling : parent);
    if (e != top && parent != nullptr) parent->firstChild = e->nextSibling;
    freeFields(e);
    e = next;
  }
}

} // namespace

// A null current with a null root means nothing was added yet; with a root set it means the root
// element has ended, and further starts, ends and text are refused.
struct XmlTree {
  XmlTree_Element *root;
  XmlTree_Element *current;
};

int XmlTree_create(XmlTree **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = (XmlTree *)Pal_Mem_calloc(1, sizeof(XmlTree));
  return *out == nullptr ? Error_OutOfMemory : 0;
}

int XmlTree_startElement(void *treeData, const char *, const char *name,
                         const char **attributes) {
  XmlTree *tree = (XmlTree *)treeData;
  if (tree == nullptr || name == nullptr) return Error_MissingArgument;
  if (tree->root != nullptr && tree->current == nullptr) return XmlTree_Error_NoElement;

  // The element is completed before it is linked in, so running out of memory leaves the tree as
  // it was.
  XmlTree_Element *e = (XmlTree_Element *)Pal_Mem_calloc(1, sizeof *e);
  if (e == nullptr) return Error_OutOfMemory;
  e->name = Ustring_strdup(name);
  int error = e->name == nullptr ? Error_OutOfMemory : 0;
  size_t count = 0;
  while (attributes != nullptr && attributes[count] != nullptr) count++;
  if (error == 0 && count > 0) {
    e->attributes = (char **)Pal_Mem_calloc(count + 1, sizeof(char *));
    if (e->attributes == nullptr) error = Error_OutOfMemory;
    for (size_t i = 0; error == 0 && i < count; i++) {
      e->attributes[i] = Ustring_strdup(attributes[i]);
      if (e->attributes[i] == nullptr) error = Error_OutOfMemory;
    }
  }
  if (error != 0) {
    freeElement(e);
    return error;
  }

  if (tree->root == nullptr) {
    tree->root = e;
  } else {
    XmlTree_Element *parent = tree->current;
    e->parent = parent;
    e->previousSibling = parent->lastChild;
    if (parent->lastChild != nullptr)
      parent->lastChild->nextSibling = e;
    else
      parent->firstChild = e;
    parent->lastChild = e;
  }
  tree->current = e;
  return 0;
}

int XmlTree_endElement(void *treeData) {
  XmlTree *tree = (XmlTree *)treeData;
  if (tree == nullptr) return Error_MissingArgument;
  if (tree->current == nullptr) return XmlTree_Error_NoElement;
  tree->current = tree->current->parent;
  return 0;
}

int XmlTree_charData(void *treeData, const char *bytes, int length) {
  XmlTree *tree = (XmlTree *)treeData;
  if (tree == nullptr || (bytes == nullptr && length > 0)) return Error_MissingArgument;
  if (tree->current == nullptr) return XmlTree_Error_NoElement;
  if (length < 0) return Error_BadArgument;
  // A length of 0 still stores a chunk, which replays as a call with length 0.
  XmlTree_Chunk *c = (XmlTree_Chunk *)Pal_Mem_malloc(sizeof(XmlTree_Chunk) + (size_t)length);
  if (c == nullptr) return Error_OutOfMemory;
  c->next = nullptr;
  c->length = length;
  if (length > 0) memcpy(c->bytes, bytes, (size_t)length);
  XmlTree_Element *e = tree->current;
  if (e->lastChunk != nullptr)
    e->lastChunk->next = c;
  else
    e->firstChunk = c;
  e->lastChunk = c;
  return 0;
}

// Depth first without recursion: start and character data on the way down,
// end on the way up.
static int visit(XmlTree_Element *root, XmlTree_StartFn start, XmlTree_EndFn end,
                 XmlTree_CharDataFn charData, void *user) {
  XmlTree_Element *e = root;
  int r;
  for (;;) {
    if (start != nullptr &&
        (r = start(user, e->parent != nullptr ? e->parent->name : nullptr, e->name,
                   (const char **)e->attributes)) != 0)
      return r;
    if (charData != nullptr)
      for (XmlTree_Chunk *c = e->firstChunk; c != nullptr; c = c->next)
        if ((r = charData(user, c->bytes, c->length)) != 0) return r;
    if (e->firstChild != nullptr) {
      e = e->firstChild;
      continue;
    }
    // Each pass ends one element, then moves to its sibling or climbs to end the parent too. The
    // root test comes first so that the walk stays within root's subtree.
    for (;;) {
      if (end != nullptr && (r = end(user)) != 0) return r;
      if (e == root) return 0;
      if (e->nextSibling != nullptr) {
        e = e->nextSibling;
        break;
      }
      e = e->parent;
    }
  }
}

int XmlTree_iterate(XmlTree *tree, XmlTree_StartFn start, XmlTree_EndFn end,
                    XmlTree_CharDataFn charData, void *user) {
  if (tree == nullptr) return Error_MissingArgument;
  if (tree->root == nullptr) return 0;
  return visit(tree->root, start, end, charData, user);
}

int XmlTree_clone(XmlTree *tree, XmlTree **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (tree == nullptr) return 0;
  XmlTree *copy;
  int error = XmlTree_create(&copy);
  if (error != 0) return error;
  // The build functions serve as replay functions, with copy as their user data. The replay ends
  // every element, so copy's current is null afterwards even if tree still has open ones.
  error = XmlTree_iterate(tree, XmlTree_startElement, XmlTree_endElement, XmlTree_charData, copy);
  if (error != 0) {
    XmlTree_destroy(copy);
    return error;
  }
  *out = copy;
  return 0;
}

void XmlTree_destroy(XmlTree *tree) {
  if (tree == nullptr) return;
  if (tree->root != nullptr) freeElement(tree->root);
  Pal_Mem_free(tree);
}
