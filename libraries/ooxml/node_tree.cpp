// The XML node tree and its builder; see node_tree.h.
#include "libraries/ooxml/node_tree.h"

#include <string.h>

#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/ooxml_values.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_scan.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

// Builds a tree of known XML elements and lets callers edit it. Parser events drive the builder: a
// start creates a node and pushes a frame, text goes to the top frame's node, and an end pops the
// frame and puts back the prefixes it displaced. The manager's chain runs through next in document
// order and owns the nodes; the children arrays only point at them, so edits must keep both in
// step. Large elements also carry their position in the source text, which an edit removes from
// the node and its ancestors. The first builder error is kept and stops later events.
struct XmlParser_Frame {
  NodeMngr_Node *node;
  char **saved; // prefixes the element displaced, or null
  int64_t start;
  XmlParser_Frame *below;
};

namespace {

// Holds an element's place in the source as "start-length" in hex. Its presence means the element
// still matches that text, so edits remove it through markModifiedNode.
const char kSourceRef[] = "Quarel:srcRef";
const char kRawXml[] = "KeldaXML";

// Names sit at even indexes and values at odd ones. The node is left with an empty list, ready to
// be filled again.
void freeAttributes(NodeMngr_Node *node) {
  for (int i = 0; i < 2 * node->attributeCount; i++) Pal_Mem_free(node->attributes[i]);
  Pal_Mem_free(node->attributes);
  node->attributes = nullptr;
  node->attributeCount = 0;
}

// Frees this node alone. Its children stay allocated and the chain is not updated, so the caller
// must unlink it or be walking the chain.
void freeNode(NodeMngr_Node *node) {
  freeAttributes(node);
  Pal_Mem_free(node->text);
  Pal_Mem_free(node->children);
  Pal_Mem_free(node);
}

// The result counts pairs: name at 2 * i, value at 2 * i + 1.
int findAttribute(const NodeMngr_Node *node, const char *name) {
  for (int i = 0; i < node->attributeCount; i++) {
    if (Pal_strcmp(node->attributes[2 * i], name) == 0) return i;
  }
  return -1;
}

// Closes the gap by moving the later pairs down: removing pair 1 of 3 moves 2 pointers from index
// 4 to index 2. The array is freed with its last pair, so an empty list is a null pointer.
void removeAttributeAt(NodeMngr_Node *node, int i) {
  Pal_Mem_free(node->attributes[2 * i]);
  Pal_Mem_free(node->attributes[2 * i + 1]);
  memmove(node->attributes + 2 * i, node->attributes + 2 * i + 2,
          (size_t)(node->attributeCount - i - 1) * 2 * sizeof(char *));
  if (--node->attributeCount == 0) {
    Pal_Mem_free(node->attributes);
    node->attributes = nullptr;
  }
}

// The node and its ancestors no longer match their source text.
void markModifiedNode(NodeMngr_Node *node) {
  // An ancestor's source text encloses this node's, so it is out of date too. The walk does not
  // stop at a node without a reference: short elements never get one, while their parents may have
  // one.
  for (; node != nullptr; node = node->parent) {
    int i = findAttribute(node, kSourceRef);
    if (i >= 0) removeAttributeAt(node, i);
  }
}

// Sets or appends an attribute without marking anything.
bool setAttribute(NodeMngr_Node *node, const char *name, const char *value) {
  // The new value is copied before the old one is freed, so a failure leaves the attribute as it
  // was, and value may even point at the old text.
  char *v = Ustring_strdup(value);
  if (v == nullptr) return false;
  int i = findAttribute(node, name);
  if (i >= 0) {
    Pal_Mem_free(node->attributes[2 * i + 1]);
    node->attributes[2 * i + 1] = v;
    return true;
  }
  char *n = Ustring_strdup(name);
  char **grown = n != nullptr ? (char **)Pal_Mem_realloc(node->attributes, (size_t)(node->attributeCount + 1) * 2 *
                                                                               sizeof(char *))
                              : nullptr;
  if (grown == nullptr) {
    Pal_Mem_free(n);
    Pal_Mem_free(v);
    return false;
  }
  // The array pointer and count change only once both copies and the larger array exist; until
  // then the node is untouched.
  node->attributes = grown;
  grown[2 * node->attributeCount] = n;
  grown[2 * node->attributeCount + 1] = v;
  node->attributeCount++;
  return true;
}

// Copies of an expat attribute array; false when memory fails (node keeps
// what was copied).
bool copyAttributes(NodeMngr_Node *node, const char *const *attributes, int count) {
  // The node must have no attributes yet, because the array pointer is overwritten.
  if (count == 0) return true;
  node->attributes = (char **)Pal_Mem_calloc((size_t)count * 2, sizeof(char *));
  if (node->attributes == nullptr) return false;
  for (int i = 0; i < count; i++) {
    node->attributes[2 * i] = Ustring_strdup(attributes[2 * i]);
    node->attributes[2 * i + 1] = Ustring_strdup(attributes[2 * i + 1]);
    // Counted before the check, so that freeAttributes also reaches a pair of which only one half
    // was copied.
    node->attributeCount = i + 1;
    if (node->attributes[2 * i] == nullptr || node->attributes[2 * i + 1] == nullptr) return false;
  }
  return true;
}

int countAttributes(const char *const *attributes) {
  // The list is name, value, name, value and a closing null. A null list counts as empty, which
  // NodeMngr_copyNodeInsert relies on.
  int n = 0;
  while (attributes != nullptr && attributes[2 * n] != nullptr) n++;
  return n;
}

// A node on no chain and under no parent.
NodeMngr_Node *newNode(NodeMngr *manager, OoxmlTagId tagId, const char *const *attributes) {
  // Zeroed memory gives null links, no text and no children. The manager is recorded here, but it
  // owns the node only once placeNew has linked it.
  NodeMngr_Node *node = (NodeMngr_Node *)Pal_Mem_calloc(1, sizeof *node);
  if (node == nullptr) return nullptr;
  node->tagId = tagId;
  node->manager = manager;
  if (!copyAttributes(node, attributes, countAttributes(attributes))) {
    freeNode(node);
    return nullptr;
  }
  return node;
}

// A null previous means the end of the chain. Both paths keep manager->last on the final node,
// which later appends depend on.
void linkAfter(NodeMngr *manager, NodeMngr_Node *previous, NodeMngr_Node *node) {
  if (previous == nullptr) {
    node->next = nullptr;
    if (manager->last != nullptr) manager->last->next = node;
    else manager->first = node;
    manager->last = node;
    return;
  }
  node->next = previous->next;
  previous->next = node;
  if (manager->last == previous) manager->last = node;
}

// Follows last children down to the node that ends the subtree in document order; a childless node
// is its own answer. A new node that comes after the subtree is chained behind this one.
NodeMngr_Node *lastOfSubtree(NodeMngr_Node *node) {
  while (node->childCount > 0) node = node->children[node->childCount - 1];
  return node;
}

// index runs from 0 to childCount, the latter meaning append. Only the array and the parent
// pointer change; the chain and the source references are left to the caller.
bool insertChildNodeInPos(NodeMngr_Node *parent, NodeMngr_Node *child, int index) {
  if (parent->childCount == parent->childCapacity) {
    // Grows 4, 8, 16 and so on. If memory fails, the old array and capacity stay valid.
    int capacity = parent->childCapacity == 0 ? 4 : parent->childCapacity * 2;
    NodeMngr_Node **grown =
        (NodeMngr_Node **)Pal_Mem_realloc(parent->children, (size_t)capacity * sizeof *grown);
    if (grown == nullptr) return false;
    parent->children = grown;
    parent->childCapacity = capacity;
  }
  memmove(parent->children + index + 1, parent->children + index,
          (size_t)(parent->childCount - index) * sizeof *parent->children);
  parent->children[index] = child;
  parent->childCount++;
  child->parent = parent;
  return true;
}

// Places a new node relative to reference, in the tree and on the chain.
bool insertNode(NodeMngr *manager, NodeMngr_Node *reference, int position, NodeMngr_Node *node) {
  if (position == NodeMngr_FirstChild && reference->childCount == 0) position = NodeMngr_LastChild;
  NodeMngr_Node *parent;
  NodeMngr_Node *previous;
  int index;
  switch (position) {
  case NodeMngr_Before:
  case NodeMngr_After: {
    parent = reference->parent;
    // Without a parent there is no children array to place into, so the node goes to the end of
    // the chain for Before and After alike.
    if (parent == nullptr) {
      linkAfter(manager, nullptr, node);
      return true;
    }
    int at = 0;
    for (int i = 0; i < parent->childCount; i++) {
      if (parent->children[i] == reference) {
        at = i;
        break;
      }
    }
    index = position == NodeMngr_Before ? at : at + 1;
    // The chain predecessor is the end of the preceding sibling's subtree, or the parent when
    // there is none. With children A (holding a1) and B, a node placed before B gets index 1 and
    // follows a1, not A.
    previous = index == 0 ? parent : lastOfSubtree(parent->children[index - 1]);
    break;
  }
  case NodeMngr_FirstChild:
    parent = reference;
    index = 0;
    previous = reference;
    break;
  case NodeMngr_LastChild:
    parent = reference;
    index = reference->childCount;
    previous = lastOfSubtree(reference);
    break;
  default:
    return false;
  }
  // The array comes first because it can fail; the chain is touched only after that, so a failure
  // leaves the tree unchanged.
  if (!insertChildNodeInPos(parent, node, index)) return false;
  linkAfter(manager, previous, node);
  markModifiedNode(parent);
  return true;
}

// Takes over the node: it is linked or, on failure, freed. A null node passes through, so callers
// can hand over newNode's result directly. The placed node becomes current, the one
// NodeMngr_setCurrentNodeCharData appends to.
NodeMngr_Node *placeNew(NodeMngr *manager, NodeMngr_Node *reference, int position, NodeMngr_Node *node) {
  if (node == nullptr) return nullptr;
  if (reference == nullptr) {
    linkAfter(manager, nullptr, node);
  } else if (!insertNode(manager, reference, position, node)) {
    freeNode(node);
    return nullptr;
  }
  manager->current = node;
  return node;
}

// A parser may deliver one run of text in several pieces, so each is added behind the last. text
// needs no terminator, and on failure the old text stays.
bool appendText(NodeMngr_Node *node, const char *text, size_t length) {
  size_t old = node->text != nullptr ? strlen(node->text) : 0;
  char *grown = (char *)Pal_Mem_realloc(node->text, old + length + 1);
  if (grown == nullptr) return false;
  memcpy(grown + old, text, length);
  grown[old + length] = 0;
  node->text = grown;
  return true;
}

} // namespace

/* ---- the node manager ---------------------------------------------------------- */

int NodeMngr_initialise(NodeMngr *manager) {
  // Resets without freeing anything; a manager that holds nodes needs NodeMngr_destroyAllNodes
  // instead.
  if (manager == nullptr) return 0;
  *manager = NodeMngr{};
  return 1;
}

// Walks the chain and not the tree, so nodes without a parent are freed too and depth does not
// matter. The manager ends up empty and can be used again.
void NodeMngr_destroyAllNodes(NodeMngr *manager) {
  if (manager == nullptr) return;
  NodeMngr_Node *node = manager->first;
  while (node != nullptr) {
    NodeMngr_Node *next = node->next;
    freeNode(node);
    node = next;
  }
  *manager = NodeMngr{};
}

int NodeMngr_finalise(NodeMngr *manager) {
  NodeMngr_destroyAllNodes(manager);
  return 1;
}

// Appends to the chain and sets no parent; the builder follows up with NodeMngr_addChildNode.
// attributes may be an empty list but not null.
NodeMngr_Node *NodeMngr_createNode(NodeMngr *manager, OoxmlTagId tagId, const char **attributes) {
  if (manager == nullptr || attributes == nullptr) return nullptr;
  return placeNew(manager, nullptr, 0, newNode(manager, tagId, attributes));
}

// Fills only the children array and the parent pointer. The child must already be in its right
// place on the chain and have no other parent; the builder meets this by creating nodes in
// document order.
int NodeMngr_addChildNode(NodeMngr_Node *parent, NodeMngr_Node *child) {
  if (parent == nullptr || child == nullptr) return 0;
  return insertChildNodeInPos(parent, child, parent->childCount) ? 1 : 0;
}

NodeMngr_Node *NodeMngr_insertCreateNode(NodeMngr *manager, NodeMngr_Node *reference, int position,
                                         OoxmlTagId tagId, const char **attributes) {
  if (manager == nullptr || attributes == nullptr) return nullptr;
  // The position matters only with a reference. Without one the node is appended to the chain.
  if (reference != nullptr && (position < NodeMngr_Before || position > NodeMngr_LastChild)) return nullptr;
  return placeNew(manager, reference, position, newNode(manager, tagId, attributes));
}

// Copies the tag, attributes and text of one node; its children are not copied.
NodeMngr_Node *NodeMngr_copyNodeInsert(NodeMngr *manager, NodeMngr_Node *source, NodeMngr_Node *reference,
                                       int position) {
  if (manager == nullptr || source == nullptr) return nullptr;
  if (reference != nullptr && (position < NodeMngr_Before || position > NodeMngr_LastChild)) return nullptr;
  // Created without attributes because the source's array has no closing null to count by;
  // copyAttributes gets the stored count instead.
  NodeMngr_Node *node = newNode(manager, source->tagId, nullptr);
  if (node == nullptr) return nullptr;
  if (!copyAttributes(node, source->attributes, source->attributeCount) ||
      (source->text != nullptr && (node->text = Ustring_strdup(source->text)) == nullptr)) {
    freeNode(node);
    return nullptr;
  }
  return placeNew(manager, reference, position, node);
}

int NodeMngr_copyNodeXmlAttributes(NodeMngr_Node *source, NodeMngr_Node *target) {
  if (source == nullptr || target == nullptr) return 0;
  // A source without attributes leaves the target's own in place and still succeeds.
  if (source->attributeCount == 0) return 1;
  freeAttributes(target);
  bool ok = copyAttributes(target, source->attributes, source->attributeCount);
  // This also drops a source reference that was just copied, since it describes the source node's
  // text and not the target's.
  markModifiedNode(target);
  return ok ? 1 : 0;
}

// Detaches without freeing: the child keeps its subtree and its place on the chain, so the manager
// still frees it in the end. A parent with no children gives 1, while one that has children but
// not this one gives 0.
int NodeMngr_removeChildNode(NodeMngr_Node *parent, NodeMngr_Node *child) {
  if (parent == nullptr || child == nullptr) return 0;
  if (parent->childCount == 0) return 1;
  for (int i = 0; i < parent->childCount; i++) {
    if (parent->children[i] != child) continue;
    memmove(parent->children + i, parent->children + i + 1,
            (size_t)(parent->childCount - i - 1) * sizeof *parent->children);
    parent->childCount--;
    // Must come before the parent pointer is cleared, as the walk to the ancestors goes through
    // it.
    markModifiedNode(child);
    child->parent = nullptr;
    markModifiedNode(parent);
    return 1;
  }
  return 0;
}

// Frees the descendants of node, and node itself when remove is set and it has a parent; a
// parentless node stays. Memory is needed only for marking, so a failure is found before anything
// is unlinked or freed, though the source references are gone by then.
int NodeMngr_destroyBranch(NodeMngr_Node *node, int remove) {
  if (node == nullptr) return 0;
  NodeMngr *manager = node->manager;
  markModifiedNode(node);
  // Mark the descendants through the children arrays (an explicit stack:
  // deep trees do not recurse), then unlink and free them in one pass over
  // the chain.
  NodeMngr_Node **stack = nullptr;
  size_t count = 0, capacity = 0;
  for (int i = 0; i < node->childCount; i++) {
    if (count == capacity) {
      capacity = capacity == 0 ? 16 : capacity * 2;
      NodeMngr_Node **grown = (NodeMngr_Node **)Pal_Mem_realloc(stack, capacity * sizeof *grown);
      if (grown == nullptr) {
        Pal_Mem_free(stack);
        // No node is marked as doomed yet, so there is nothing to undo.
        return 0;
      }
      stack = grown;
    }
    stack[count++] = node->children[i];
  }
  bool ok = true;
  while (count > 0) {
    NodeMngr_Node *n = stack[--count];
    n->doomed = 1;
    for (int i = 0; i < n->childCount; i++) {
      if (count == capacity) {
        // Doubling is enough here: the loop runs only after a push, so the capacity is at least
        // 16.
        capacity *= 2;
        NodeMngr_Node **grown = (NodeMngr_Node **)Pal_Mem_realloc(stack, capacity * sizeof *grown);
        if (grown == nullptr) {
          ok = false;
          break;
        }
        stack = grown;
      }
      stack[count++] = n->children[i];
    }
    if (!ok) break;
  }
  Pal_Mem_free(stack);
  if (!ok) {
    // Leave everything in place: clear the marks.
    for (NodeMngr_Node *n = manager->first; n != nullptr; n = n->next) n->doomed = 0;
    return 0;
  }
  // The array goes now, while its entries are still on the chain; the sweep below frees the nodes
  // themselves.
  Pal_Mem_free(node->children);
  node->children = nullptr;
  node->childCount = node->childCapacity = 0;
  NodeMngr_Node *parent = node->parent;
  if (remove && parent != nullptr) {
    for (int i = 0; i < parent->childCount; i++) {
      if (parent->children[i] == node) {
        memmove(parent->children + i, parent->children + i + 1,
                (size_t)(parent->childCount - i - 1) * sizeof *parent->children);
        parent->childCount--;
        break;
      }
    }
    node->doomed = 1;
  }
  NodeMngr_Node *previous = nullptr;
  // One pass over the whole chain, so the cost follows the size of the document and not of the
  // branch. previous stays on the last node kept.
  for (NodeMngr_Node *n = manager->first; n != nullptr;) {
    NodeMngr_Node *next = n->next;
    if (n->doomed) {
      if (previous != nullptr) previous->next = next;
      else manager->first = next;
      // Otherwise the next text appended through the manager would go to freed memory.
      if (manager->current == n) manager->current = nullptr;
      freeNode(n);
    } else {
      previous = n;
    }
    n = next;
  }
  // The last survivor, or null when the chain is now empty.
  manager->last = previous;
  return 1;
}

// Replaces the text, where NodeMngr_setCurrentNodeCharData appends. Null text or a length below 1
// clears it.
int NodeMngr_setNodeCharData(NodeMngr_Node *node, const char *text, int length) {
  if (node == nullptr) return 0;
  markModifiedNode(node);
  if (text == nullptr || length <= 0) {
    Pal_Mem_free(node->text);
    node->text = nullptr;
    return 1;
  }
  // Copied before the old text is freed, so a failure keeps the old text and the input may point
  // into it.
  char *copy = Ustring_strndup(text, (size_t)length);
  if (copy == nullptr) return 0;
  Pal_Mem_free(node->text);
  node->text = copy;
  return 1;
}

// Appends to the node placed last and leaves source references alone. It fails when there is no
// current node, as after that node was destroyed.
int NodeMngr_setCurrentNodeCharData(NodeMngr *manager, const char *text, int length) {
  if (manager == nullptr || text == nullptr || length < 1 || manager->current == nullptr) return 0;
  return appendText(manager->current, text, (size_t)length) ? 1 : 0;
}

int NodeMngr_nodeAddAttribute(NodeMngr_Node *node, const char *name, const char *value) {
  if (node == nullptr || name == nullptr || value == nullptr || name[0] == 0) return 0;
  if (!setAttribute(node, name, value)) return 0;
  // Setting the source reference itself must not mark the node, since marking would remove it
  // again at once.
  if (Pal_strcmp(name, kSourceRef) != 0) markModifiedNode(node);
  return 1;
}

// Removing a name that is not there succeeds and still marks the node as modified.
int NodeMngr_nodeRemoveAttribute(NodeMngr_Node *node, const char *name) {
  if (node == nullptr || name == nullptr) return 0;
  int i = findAttribute(node, name);
  if (i >= 0) removeAttributeAt(node, i);
  if (Pal_strcmp(name, kSourceRef) != 0) markModifiedNode(node);
  return 1;
}

int NodeMngr_nodeClearAttributes(NodeMngr_Node *node) {
  if (node == nullptr) return 0;
  freeAttributes(node);
  markModifiedNode(node);
  return 1;
}

// The result points into the node and lasts only until that attribute is changed or the node is
// freed.
const char *NodeMngr_findXmlAttrValue(const char *name, const NodeMngr_Node *node) {
  if (name == nullptr || node == nullptr) return nullptr;
  int i = findAttribute(node, name);
  return i >= 0 ? node->attributes[2 * i + 1] : nullptr;
}

// The first match in list order wins, so two attributes that differ only in prefix give the
// earlier one.
const char *NodeMngr_findXmlAttrValueNoNs(const char *localName, const NodeMngr_Node *node) {
  if (localName == nullptr || node == nullptr) return nullptr;
  for (int i = 0; i < node->attributeCount; i++) {
    if (Ooxml_Util_compareElementName(node->attributes[2 * i], localName) == 0) return node->attributes[2 * i + 1];
  }
  return nullptr;
}

// Looks at direct children only and returns the first with this tag.
NodeMngr_Node *NodeMngr_findChildNode(const NodeMngr_Node *node, OoxmlTagId tagId) {
  if (node == nullptr) return nullptr;
  for (int i = 0; i < node->childCount; i++) {
    if (node->children[i]->tagId == tagId) return node->children[i];
  }
  return nullptr;
}

// The caller frees the iterator with NodeMngr_destroyChildIterator. It points at the node without
// owning it, so the node must outlive it.
NodeMngr_ChildIterator *NodeMngr_createChildIterator(NodeMngr_Node *node, OoxmlTagId tagId) {
  if (node == nullptr) return nullptr;
  NodeMngr_ChildIterator *it = (NodeMngr_ChildIterator *)Pal_Mem_calloc(1, sizeof *it);
  if (it == nullptr) return nullptr;
  it->node = node;
  it->tagId = tagId;
  return it;
}

// position is the index after the last match: for children tagged A, B, A a search for A returns
// 0, then 2, then null. Removing an earlier child in between shifts the rest, and one may be
// passed over.
NodeMngr_Node *NodeMngr_getNext(NodeMngr_ChildIterator *it) {
  if (it == nullptr) return nullptr;
  for (int i = it->position; i < it->node->childCount; i++) {
    if (it->node->children[i]->tagId == it->tagId) {
      it->position = i + 1;
      return it->node->children[i];
    }
  }
  return nullptr;
}

void NodeMngr_destroyChildIterator(NodeMngr_ChildIterator *it) { Pal_Mem_free(it); }

// Tells whether candidate lies above node. A node is not its own ancestor.
int NodeMngr_isAncestorNode(const NodeMngr_Node *node, const NodeMngr_Node *candidate) {
  if (node == nullptr || candidate == nullptr) return 0;
  for (const NodeMngr_Node *p = node->parent; p != nullptr; p = p->parent) {
    if (p == candidate) return 1;
  }
  return 0;
}

int NodeMngr_isDescendantNode(const NodeMngr_Node *node, const NodeMngr_Node *candidate) {
  return NodeMngr_isAncestorNode(candidate, node);
}

/* ---- the builder ----------------------------------------------------------------- */

namespace {

// Tells the builder whether an element displaced any prefix; if not, its frame needs no array.
bool savedAny(char *const *saved) {
  for (int k = 0; k < Ooxml_Slot_Count; k++) {
    if (saved[k] != nullptr) return true;
  }
  return false;
}

// Closes the innermost element; end is the offset just past it. Only elements longer than 127
// bytes get a reference: a start of 4096 and a length of 300 give "1000-12c". setAttribute is used
// directly because it marks nothing.
void popNode(XmlParser *data, int64_t end) {
  XmlParser_Frame *frame = data->top;
  data->top = frame->below;
  if (data->offsetsParser != nullptr && end - frame->start > 127) {
    char value[40];
    // Parts come from archives without 64-bit sizes: offsets fit 32 bits.
    Pal_sprintf(value, "%x-%x", (unsigned)frame->start, (unsigned)(end - frame->start));
    if (!setAttribute(frame->node, kSourceRef, value) && data->error == 0) data->error = Error_OutOfMemory;
  }
  if (frame->saved != nullptr) {
    Ooxml_restoreXmlns(frame->saved, data->prefixes);
    Pal_Mem_free(frame->saved);
  }
  Pal_Mem_free(frame);
}

} // namespace

// Starts with no open element, no error and no offsets. The name table is kept by pointer, so it
// must outlive the parse.
int XmlParser_createParserData(XmlParser *data, const Ooxml_NameTable *names) {
  if (data == nullptr) return 0;
  memset(data, 0, sizeof *data);
  AutoArray_initialise(&data->collected);
  AutoArray_initialise(&data->tagsOfInterest);
  NodeMngr_initialise(&data->manager);
  data->names = names;
  return 1;
}

// Set this before parsing begins: an element opened without a parser records 0 as its start. With
// no parser, no source references are written.
void XmlParser_storeOffsets(XmlParser *data, XML_Parser parser) {
  if (data != nullptr) data->offsetsParser = parser;
}

void XmlParser_parserElementStart(XmlParser *data, const char *name, const char **attributes) {
  if (data == nullptr || data->error != 0 || name == nullptr) return;
  char *saved[Ooxml_Slot_Count] = {};
  // Namespace declarations come before the tag lookup because an element may use a prefix it
  // declares itself. saved receives the bindings they displace.
  if (!Ooxml_processXmlns(saved, data->prefixes, attributes, 0)) {
    data->error = Error_OutOfMemory;
    return;
  }
  // The root's bindings hold for the part and after it.
  if (data->top == nullptr) Ooxml_keepNewXmlns(saved);
  int64_t start = 0;
  if (data->offsetsParser != nullptr) start = data->lastOffset = XML_GetCurrentByteIndex(data->offsetsParser);
  // Inside an unknown element only the depth is counted, so known elements below it are dropped
  // too. For an unknown a holding b the depth goes 1, 2, 1, 0, and building resumes after a ends.
  if (data->skipDepth > 0) {
    data->skipDepth++;
  } else {
    OoxmlTagId id = Ooxml_getTagId(name, data->prefixes, data->names);
    if (id == Ooxml_TagId_Unknown) {
      data->skipDepth = 1;
    } else {
      // The file's own reserved attributes never reach the tree.
      int count = countAttributes(attributes);
      // Room for the names, the values and the closing null. The strings are only borrowed:
      // NodeMngr_createNode copies them before the array is freed.
      const char **kept = (const char **)Pal_Mem_malloc(((size_t)count * 2 + 1) * sizeof(char *));
      NodeMngr_Node *node = nullptr;
      if (kept != nullptr) {
        int n = 0;
        for (int i = 0; i < count; i++) {
          if (Pal_strcmp(attributes[2 * i], kSourceRef) == 0 || Pal_strcmp(attributes[2 * i], kRawXml) == 0) continue;
          kept[n++] = attributes[2 * i];
          kept[n++] = attributes[2 * i + 1];
        }
        kept[n] = nullptr;
        node = NodeMngr_createNode(&data->manager, id, kept);
        Pal_Mem_free(kept);
      }
      XmlParser_Frame *frame = node != nullptr ? (XmlParser_Frame *)Pal_Mem_calloc(1, sizeof *frame) : nullptr;
      if (node == nullptr || frame == nullptr ||
          (data->top != nullptr && !NodeMngr_addChildNode(data->top->node, node))) {
        // Only the frame is freed here. A node that was created is already on the manager's chain
        // and is freed with it.
        Pal_Mem_free(frame);
        data->error = Ooxml_Error_Parse;
      } else {
        frame->node = node;
        frame->start = start;
        frame->below = data->top;
        data->top = frame;
        if (savedAny(saved)) {
          frame->saved = (char **)Pal_Mem_malloc(sizeof saved);
          if (frame->saved == nullptr) {
            data->error = Error_OutOfMemory;
          } else {
            memcpy(frame->saved, saved, sizeof saved);
            // The frame now owns the saved bindings. Clearing the local array keeps the restore at
            // the end of this function from undoing them while the element is still open.
            memset(saved, 0, sizeof saved);
          }
        }
        // Collects nodes whose tag was asked for, in document order. The array only points at
        // them, and the break adds a node once even if its tag is listed twice.
        for (uint32_t i = 0; data->error == 0 && i < data->tagsOfInterest.count; i++) {
          if ((OoxmlTagId)data->tagsOfInterest.items[i] == id) {
            if (!AutoArray_add(&data->collected, (uintptr_t)node)) data->error = Error_OutOfMemory;
            break;
          }
        }
      }
    }
  }
  // Declarations of a skipped element (or one whose frame failed) last only
  // for its start.
  Ooxml_restoreXmlns(saved, data->prefixes);
}

void XmlParser_parserElementEnd(XmlParser *data) {
  if (data == nullptr || data->error != 0) return;
  int64_t end = 0;
  // The index of the end tag plus its length gives the offset just past it: a 6-byte tag at 500
  // ends the element at 506.
  if (data->offsetsParser != nullptr) {
    end = data->lastOffset =
        XML_GetCurrentByteIndex(data->offsetsParser) + XML_GetCurrentByteCount(data->offsetsParser);
  }
  // Ends inside a skipped part have no frame, so only the depth goes down.
  if (data->skipDepth > 0) {
    data->skipDepth--;
    return;
  }
  // An end with no open element is a parse error, not a pop from an empty stack.
  if (data->top == nullptr) {
    data->error = Ooxml_Error_Parse;
    return;
  }
  popNode(data, end);
}

void XmlParser_parserCharacterDataHandler(XmlParser *data, const char *text, int length) {
  if (data == nullptr || text == nullptr || length <= 0 || data->error != 0 || data->skipDepth > 0) return;
  // Text outside the root has no node to go to and is ignored without an error.
  if (data->top == nullptr) return;
  if (!appendText(data->top->node, text, (size_t)length)) data->error = Ooxml_Error_Parse;
}

void XmlParser_destroyXMLParserData(XmlParser *data) {
  if (data == nullptr) return;
  // Frames remain only when parsing stopped midway. Innermost first, each puts back what it
  // displaced, so the prefixes unwind in the reverse of the order they were set. No source
  // references are written for these unfinished elements.
  while (data->top != nullptr) {
    XmlParser_Frame *frame = data->top;
    data->top = frame->below;
    if (frame->saved != nullptr) {
      Ooxml_restoreXmlns(frame->saved, data->prefixes);
      Pal_Mem_free(frame->saved);
    }
    Pal_Mem_free(frame);
  }
  // Also clears the root's bindings, which stay in force after its end.
  Ooxml_clearXmlns(data->prefixes);
  NodeMngr_finalise(&data->manager);
  AutoArray_finalise(&data->collected);
  AutoArray_finalise(&data->tagsOfInterest);
  // Leaves no stale pointers behind; XmlParser_createParserData must run again before the next
  // use.
  memset(data, 0, sizeof *data);
}
