// Feeds arbitrary bytes to the XML walker, whole and in small chunks, and
// builds a tree from the callbacks. Seeds: XML parts of the corpus packages.
#include <stddef.h>
#include <stdint.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/streams/xml_tree.h"
#include "libraries/streams/xml_walk.h"

namespace {

// Builds an XmlTree from Xml_Walk callbacks, then clones and frees it. The tree travels as the
// walker's user data, and walk owns both objects. Each input is parsed twice, whole and in pieces
// of 7 bytes, so tokens are also split across calls. An element deeper than level 50 still enters
// the tree but asks the walker to skip; a root element has no parent name.
int onStart(Xml_Walk *w, Xml_Walk_Node *node, int *, int *skip) {
  XmlTree *tree = (XmlTree *)Xml_Walk_getUserData(w);
  Xml_Walk_Node *parent = Xml_Walk_Node_getParent(node);
  if (Xml_Walk_Node_getLevel(node) > 50) *skip = 1;
  return XmlTree_startElement(tree, parent ? Xml_Walk_Node_getName(parent) : nullptr,
                              Xml_Walk_Node_getName(node),
                              (const char **)Xml_Walk_Node_getAttributes(node));
}

int onEnd(Xml_Walk *w, Xml_Walk_Node *, int *) {
  return XmlTree_endElement(Xml_Walk_getUserData(w));
}

int onChars(Xml_Walk *w, Xml_Walk_Node *, const char *text, int length) {
  return XmlTree_charData(Xml_Walk_getUserData(w), text, length);
}

// chunk must not be 0, or the loop would never advance. A size of 20 with chunk 7 is fed as 7, 7
// and 6.
void walk(const uint8_t *data, size_t size, size_t chunk) {
  XmlTree *tree;
  if (XmlTree_create(&tree) != 0) return;
  Xml_Walk *w;
  if (Xml_Walk_create(&w) == 0) {
    Xml_Walk_setUserData(w, tree);
    Xml_Walk_registerStartElementEvent(w, onStart);
    Xml_Walk_registerEndElementEvent(w, onEnd);
    Xml_Walk_registerCharDataEvent(w, onChars);
    int r = 0;
    for (size_t i = 0; i < size && r == 0; i += chunk)
      r = Xml_Walk_parse(w, (const char *)data + i, size - i < chunk ? size - i : chunk, 0);
    // The empty last call marks the end of input and is made only if no piece failed.
    if (r == 0) Xml_Walk_parse(w, "", 0, 1);
    Xml_Walk_destroy(w);
  }
  XmlTree *copy;
  // Cloning also runs after a failed parse, on whatever was built.
  if (XmlTree_clone(tree, &copy) == 0) XmlTree_destroy(copy);
  XmlTree_destroy(tree);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  walk(data, size, size == 0 ? 1 : size);
  walk(data, size, 7);
  return 0;
}
