// An editable tree of XML elements keyed by tag id, and its builder.
//
// NodeMngr owns every node it made. Nodes lie on one chain in document
// order (a node, then its subtree, then its next sibling), which makes
// freeing linear. Each node holds its tag id, copies of its attributes and
// text, its parent and an array of children.
//
// A builder asked for byte offsets gives every element whose text in the
// part is at least 128 bytes long the attribute "Quarel:srcRef" with the
// value "<start>-<length>" (hexadecimal bytes). Any change to a node removes
// that attribute from the node and its ancestors ("modified"), so a writer
// may copy the source bytes of a node that still carries it. Incoming
// attributes of the reserved names "Quarel:srcRef" and "KeldaXML" are
// dropped by the builder.
//
// XmlParser builds a tree from expat events: the owner's handlers pass the
// events on. Only elements of known names make nodes; an unknown element is
// skipped with its whole subtree and text. Errors are recorded in the
// record's error field (1 memory, Ooxml_Error_Parse structure), which the
// owner reads after each chunk.
#pragma once

#include <expat.h>
#include <stdint.h>

#include "libraries/ooxml/ooxml_context.h"
#include "libraries/strings/containers/autoarray.h"

typedef struct NodeMngr NodeMngr;

typedef struct NodeMngr_Node {
  OoxmlTagId tagId;
  char **attributes;       // name, value, name, value ... (2 x attributeCount)
  int attributeCount;
  char *text;              // NUL-terminated, or null
  struct NodeMngr_Node *parent;
  struct NodeMngr_Node **children;
  int childCount;
  int childCapacity;
  struct NodeMngr_Node *next; // in document order
  NodeMngr *manager;
  int doomed;                 // while a branch is being freed
} NodeMngr_Node;

struct NodeMngr {
  NodeMngr_Node *first;
  NodeMngr_Node *last;
  NodeMngr_Node *current; // the node made last
};

enum {
  NodeMngr_Before = 0,
  NodeMngr_After = 1,
  NodeMngr_FirstChild = 2,
  NodeMngr_LastChild = 3
};

typedef struct NodeMngr_ChildIterator {
  NodeMngr_Node *node;
  int position;
  OoxmlTagId tagId;
} NodeMngr_ChildIterator;

// Functions returning int answer 1 on success, 0 on failure or a null
// argument.
int NodeMngr_initialise(NodeMngr *manager);
int NodeMngr_finalise(NodeMngr *manager);
void NodeMngr_destroyAllNodes(NodeMngr *manager);
// A new node with copies of attributes (name, value, ..., null), at the end
// of the chain and without parent.
NodeMngr_Node *NodeMngr_createNode(NodeMngr *manager, OoxmlTagId tagId, const char **attributes);
int NodeMngr_addChildNode(NodeMngr_Node *parent, NodeMngr_Node *child);
// A new node placed before or after reference among its siblings, or as its
// first or last child (NodeMngr_Before ...); a null reference is
// NodeMngr_createNode. Other positions make nothing (null).
NodeMngr_Node *NodeMngr_insertCreateNode(NodeMngr *manager, NodeMngr_Node *reference, int position,
                                         OoxmlTagId tagId, const char **attributes);
// A copy of source (tag id, attributes, text; no children) placed the same way.
NodeMngr_Node *NodeMngr_copyNodeInsert(NodeMngr *manager, NodeMngr_Node *source,
                                       NodeMngr_Node *reference, int position);
int NodeMngr_copyNodeXmlAttributes(NodeMngr_Node *source, NodeMngr_Node *target);
// Detaches child; it stays owned by the manager.
int NodeMngr_removeChildNode(NodeMngr_Node *parent, NodeMngr_Node *child);
// Frees node's descendants, and with remove set (and a parent) node itself.
int NodeMngr_destroyBranch(NodeMngr_Node *node, int remove);
// Replaces the text with a copy of length bytes; no text or length 0
// clears it.
int NodeMngr_setNodeCharData(NodeMngr_Node *node, const char *text, int length);
// Appends to the text of the node made last.
int NodeMngr_setCurrentNodeCharData(NodeMngr *manager, const char *text, int length);
int NodeMngr_nodeAddAttribute(NodeMngr_Node *node, const char *name, const char *value);
int NodeMngr_nodeRemoveAttribute(NodeMngr_Node *node, const char *name);
int NodeMngr_nodeClearAttributes(NodeMngr_Node *node);
const char *NodeMngr_findXmlAttrValue(const char *name, const NodeMngr_Node *node);
// By local name: an attribute "r:embed" is found as "embed".
const char *NodeMngr_findXmlAttrValueNoNs(const char *localName, const NodeMngr_Node *node);
NodeMngr_Node *NodeMngr_findChildNode(const NodeMngr_Node *node, OoxmlTagId tagId);
NodeMngr_ChildIterator *NodeMngr_createChildIterator(NodeMngr_Node *node, OoxmlTagId tagId);
NodeMngr_Node *NodeMngr_getNext(NodeMngr_ChildIterator *iterator);
void NodeMngr_destroyChildIterator(NodeMngr_ChildIterator *iterator);
// Whether candidate is a proper ancestor (descendant) of node.
int NodeMngr_isAncestorNode(const NodeMngr_Node *node, const NodeMngr_Node *candidate);
int NodeMngr_isDescendantNode(const NodeMngr_Node *node, const NodeMngr_Node *candidate);

typedef struct XmlParser_Frame XmlParser_Frame;

typedef struct XmlParser {
  int error;
  XmlParser_Frame *top;
  NodeMngr manager;
  AutoArray collected;      // nodes whose tag id is one of tagsOfInterest
  AutoArray tagsOfInterest; // filled by the owner
  int skipDepth;
  char *prefixes[Ooxml_Slot_Count];
  const Ooxml_NameTable *names;
  int64_t lastOffset;
  XML_Parser offsetsParser; // null when no offsets are wanted
} XmlParser;

int XmlParser_createParserData(XmlParser *data, const Ooxml_NameTable *names);
void XmlParser_storeOffsets(XmlParser *data, XML_Parser parser);
void XmlParser_parserElementStart(XmlParser *data, const char *name, const char **attributes);
void XmlParser_parserElementEnd(XmlParser *data);
void XmlParser_parserCharacterDataHandler(XmlParser *data, const char *text, int length);
// Frees the whole tree and the record's storage.
void XmlParser_destroyXMLParserData(XmlParser *data);
