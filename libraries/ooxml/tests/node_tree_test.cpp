// The node tree: building from a part's XML with source references, and
// editing (insert positions, modification marks, branch freeing).
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "libraries/ooxml/node_tree.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/wordml/wordml_tags.h"

namespace {

// This is a whole attribute with its quotes, ready to be spliced into a start tag. Without it the
// prefix w is unbound and no w: element would become a node.
const char kW[] = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
const OoxmlTagId kP = W_p, kR = W_r, kT = W_t, kBody = W_body, kDocument = W_document;

// The expat callbacks get their user data as void *. The casts here hold because each parser in
// these tests that uses them is created with an XmlParser as its data argument.
void start(void *data, const char *name, const char **attributes) {
  XmlParser_parserElementStart((XmlParser *)data, name, attributes);
}
void end(void *data, const char *) { XmlParser_parserElementEnd((XmlParser *)data); }
void text(void *data, const char *s, int n) { XmlParser_parserCharacterDataHandler((XmlParser *)data, s, n); }

// Builds a tree from xml fed in pieces of chunk bytes; 0 or the error.
int build(XmlParser *data, const std::string &xml, bool offsets = true, size_t chunk = 7) {
  XmlParser_createParserData(data, Ooxml_nameTables);
  XML_Parser parser = nullptr;
  int err = Ooxml_Parser_create(data, nullptr, &parser);
  if (err != 0) return err;
  // With offsets false the builder writes no references of its own, so a test can check that a
  // Quarel:srcRef attribute found in the XML is dropped.
  if (offsets) XmlParser_storeOffsets(data, parser);
  XML_SetElementHandler(parser, start, end);
  XML_SetCharacterDataHandler(parser, text);
  // The last piece carries the final flag and ends the loop. 20 bytes in chunks of 7 go in as 7, 7
  // and 6, the 6 being final; 14 bytes go in as 7 and 7, with no empty feed after them. The <=
  // lets an empty string still get one final feed.
  for (size_t at = 0; err == 0 && at <= xml.size(); at += chunk) {
    size_t n = std::min(chunk, xml.size() - at);
    err = Ooxml_Parser_feed(parser, xml.data() + at, n, at + n >= xml.size());
    // The element handlers return nothing, so they leave their failures in data->error. A feed can
    // succeed while the tree has failed, and the loop must stop then too.
    if (err == 0) err = data->error;
    if (at + n >= xml.size()) break;
  }
  // Only the XML parser goes here. The tree stays in data, and the caller frees it with
  // XmlParser_destroyXMLParserData, also after a failed build.
  Ooxml_Parser_destroy(parser);
  return err;
}

std::string attr(const NodeMngr_Node *node, const char *name) {
  // A missing attribute becomes the text "(none)", since a std::string must not be built from a
  // null pointer.
  const char *v = NodeMngr_findXmlAttrValue(name, node);
  return v != nullptr ? v : "(none)";
}

// Tag ids along the chain, as text.
std::string chain(const NodeMngr *m) {
  std::string out;
  for (const NodeMngr_Node *n = m->first; n != nullptr; n = n->next) {
    // A node with text shows as that text instead of its id. The mask keeps the low 24 bits, the
    // index within a namespace, so 0x4000142 would print as 322. Each entry ends in a space, and
    // so do the expected strings.
    out += (n->text != nullptr ? n->text : std::to_string(n->tagId & 0xFFFFFF)) + " ";
  }
  return out;
}

TEST(NodeTree, BuilderKeepsKnownElementsTextAndPrefixScopes) {
  // The root carries two attributes that the builder must not keep and one, w:a, that it must. The
  // body then mixes an unknown element, text on both sides of a child, and a paragraph that binds
  // w to another namespace.
  const std::string xml = std::string("<w:document ") + kW + " Quarel:srcRef=\"0-999\" KeldaXML=\"&lt;x/&gt;\" w:a=\"1\">"
                          "<w:body>"
                          "<x:unknown xmlns:x=\"urn:other\"><w:p><w:t>lost</w:t></w:p>gone</x:unknown>"
                          "<w:p>before<w:r><w:t>in</w:t></w:r>after</w:p>"
                          "<w:p xmlns:w=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><w:t>not word</w:t></w:p>"
                          "<w:p><w:t>word again</w:t></w:p>"
                          "</w:body></w:document>";
  XmlParser data;
  ASSERT_EQ(build(&data, xml, false), 0);
  NodeMngr_Node *root = data.manager.first;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->tagId, kDocument);
  EXPECT_EQ(attr(root, "Quarel:srcRef"), "(none)");
  EXPECT_EQ(attr(root, "KeldaXML"), "(none)");
  EXPECT_EQ(attr(root, "w:a"), "1");
  NodeMngr_Node *body = NodeMngr_findChildNode(root, kBody);
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->childCount, 2); // the unknown element and the rebound paragraph make nothing
  NodeMngr_Node *p = body->children[0];
  // The text before and after the run is joined on the paragraph. It also arrives in pieces,
  // because build feeds 7 bytes at a time.
  EXPECT_STREQ(p->text, "beforeafter");
  EXPECT_STREQ(NodeMngr_findChildNode(NodeMngr_findChildNode(p, kR), kT)->text, "in");
  // This paragraph follows the one that rebound w. Finding its text shows that the binding ended
  // with that element and w means WordprocessingML again.
  EXPECT_STREQ(NodeMngr_findChildNode(body->children[1], kT)->text, "word again");
  // "gone" stood inside the unknown element, so it must not end up as text of the nearest known
  // ancestor.
  EXPECT_EQ(body->text, nullptr);
  auto index = [](OoxmlTagId tag) { return std::to_string(tag & 0xFFFFFF); };
  // The first paragraph and both w:t nodes have text and appear as such; document, body, the run
  // and the second paragraph appear as indexes. The order is that of the start tags.
  EXPECT_EQ(chain(&data.manager), index(kDocument) + " " + index(kBody) + " beforeafter " + index(kR) + " in " + index(kP) +
                                      " word again ");
  XmlParser_destroyXMLParserData(&data);
}

TEST(NodeTree, SourceReferencesStartAt128BytesAndEditsRemoveThemUpwards) {
  // <w:p> children of exactly 127 and 128 bytes.
  auto paragraph = [](size_t size) {
    std::string s = "<w:p><w:t>";
    // The opening tags take 10 bytes and the closing tags 12, so size 127 gets 105 letters and
    // size 128 gets 106.
    s.append(size - s.size() - 12, 'x');
    return s + "</w:t></w:p>";
  };
  const std::string head = std::string("<w:document ") + kW + "><w:body>";
  const std::string xml = head + paragraph(127) + paragraph(128) + paragraph(200) + "</w:body></w:document>";
  ASSERT_EQ(paragraph(127).size(), 127u);
  XmlParser data;
  data.tagsOfInterest = AutoArray{};
  ASSERT_EQ(build(&data, xml), 0);
  NodeMngr_Node *root = data.manager.first;
  NodeMngr_Node *body = root->children[0];
  ASSERT_EQ(body->childCount, 3);
  char expected[40];
  // A reference is the start offset and the byte length, both in hexadecimal. The second paragraph
  // starts 127 bytes after the head and its length of 128 is written as 80.
  snprintf(expected, sizeof expected, "%zx-%x", head.size() + 127, 128);
  // One byte below the limit there is no reference, so the two paragraphs pin the limit from both
  // sides.
  EXPECT_EQ(attr(body->children[0], "Quarel:srcRef"), "(none)");
  EXPECT_EQ(attr(body->children[1], "Quarel:srcRef"), expected);
  snprintf(expected, sizeof expected, "0-%zx", xml.size());
  EXPECT_EQ(attr(root, "Quarel:srcRef"), expected);

  // An edit of a grandchild clears the marks above it, not beside it.
  NodeMngr_Node *t = body->children[2]->children[0];
  // The 200-byte paragraph leaves 189 bytes for its w:t, enough for a reference of its own.
  // Without this check the loop below could pass on a node that never had one.
  ASSERT_NE(attr(t, "Quarel:srcRef"), "(none)");
  ASSERT_EQ(NodeMngr_nodeAddAttribute(t, "w:space", "preserve"), 1);
  for (NodeMngr_Node *n : {t, body->children[2], body, root}) EXPECT_EQ(attr(n, "Quarel:srcRef"), "(none)");
  // The sibling's bytes in the source are still what the node says, so its reference must survive.
  EXPECT_NE(attr(body->children[1], "Quarel:srcRef"), "(none)");
  // Setting or removing the reference itself marks nothing.
  NodeMngr_Node *p = body->children[1];
  // This w:t takes 117 bytes and had no reference. Adding and removing one must not count as an
  // edit, or the paragraph above would lose its own.
  ASSERT_EQ(NodeMngr_nodeAddAttribute(p->children[0], "Quarel:srcRef", "1-2"), 1);
  ASSERT_EQ(NodeMngr_nodeRemoveAttribute(p->children[0], "Quarel:srcRef"), 1);
  EXPECT_NE(attr(p, "Quarel:srcRef"), "(none)");
  XmlParser_destroyXMLParserData(&data);
}

TEST(NodeTree, EveryKindOfChangeMarksTheNodeModified) {
  // With 200 letters both the w:t (211 bytes) and the paragraph around it are long enough to get a
  // reference.
  const std::string xml = std::string("<w:p ") + kW + " w:a=\"1\"><w:t>" + std::string(200, 'x') + "</w:t></w:p>";
  // Some rows are less plain than they look. Removing an attribute that does not exist still
  // counts as a change, and copying the attributes of p must not carry its source reference over
  // to t.
  const struct {
    const char *what;
    void (*change)(NodeMngr_Node *p, NodeMngr_Node *t);
  } changes[] = {
      {"clear attributes", [](NodeMngr_Node *, NodeMngr_Node *t) { NodeMngr_nodeClearAttributes(t); }},
      {"clear text", [](NodeMngr_Node *, NodeMngr_Node *t) { NodeMngr_setNodeCharData(t, nullptr, 0); }},
      {"set text", [](NodeMngr_Node *, NodeMngr_Node *t) { NodeMngr_setNodeCharData(t, "abc", 2); }},
      {"remove attribute", [](NodeMngr_Node *, NodeMngr_Node *t) { NodeMngr_nodeRemoveAttribute(t, "none"); }},
      {"copy attributes", [](NodeMngr_Node *p, NodeMngr_Node *t) { NodeMngr_copyNodeXmlAttributes(p, t); }},
      {"remove child", [](NodeMngr_Node *p, NodeMngr_Node *t) { NodeMngr_removeChildNode(p, t); }},
      {"free branch", [](NodeMngr_Node *, NodeMngr_Node *t) { NodeMngr_destroyBranch(t, 0); }},
  };
  for (const auto &c : changes) {
    SCOPED_TRACE(c.what);
    // Each change gets a freshly built tree, because the one before has already removed the
    // references.
    XmlParser data;
    ASSERT_EQ(build(&data, xml), 0);
    NodeMngr_Node *p = data.manager.first;
    NodeMngr_Node *t = p->children[0];
    ASSERT_NE(attr(t, "Quarel:srcRef"), "(none)");
    ASSERT_NE(attr(p, "Quarel:srcRef"), "(none)");
    c.change(p, t);
    // The node is read after the change, even where it was removed from its parent or its branch
    // was freed. Freeing with 0 as the second argument keeps the node itself and frees what is
    // below it.
    EXPECT_EQ(attr(t, "Quarel:srcRef"), "(none)");
    EXPECT_EQ(attr(p, "Quarel:srcRef"), "(none)");
    XmlParser_destroyXMLParserData(&data);
  }
  // Clearing and adding one leaves exactly one attribute.
  NodeMngr m;
  NodeMngr_initialise(&m);
  // Attributes come as name and value in turn, ended by a null pointer, so this list holds two.
  const char *attributes[] = {"a", "1", "b", "2", nullptr};
  NodeMngr_Node *n = NodeMngr_createNode(&m, kP, attributes);
  ASSERT_EQ(n->attributeCount, 2);
  NodeMngr_nodeClearAttributes(n);
  ASSERT_EQ(NodeMngr_nodeAddAttribute(n, "c", "3"), 1);
  EXPECT_EQ(n->attributeCount, 1);
  EXPECT_EQ(attr(n, "c"), "3");
  // An empty attribute name is refused with 0, where a successful call gives 1.
  EXPECT_EQ(NodeMngr_nodeAddAttribute(n, "", "3"), 0);
  NodeMngr_finalise(&m);
}

TEST(NodeTree, InsertPositionsKeepTheChainInDocumentOrder) {
  NodeMngr m;
  NodeMngr_initialise(&m);
  const char *none[] = {nullptr};
  NodeMngr_Node *root = NodeMngr_createNode(&m, 1, none);
  NodeMngr_Node *b = NodeMngr_insertCreateNode(&m, root, NodeMngr_FirstChild, 3, none); // no children yet: last
  // The chain links all nodes in document order, so each insertion must find its place there as
  // well as among the children. From "1 3" it becomes "1 2 3" here, "1 2 3 5" with c, "1 2 3 4 5"
  // with b1 and "1 2 21 3 4 5" with a0.
  NodeMngr_Node *a = NodeMngr_insertCreateNode(&m, b, NodeMngr_Before, 2, none);
  NodeMngr_Node *c = NodeMngr_insertCreateNode(&m, b, NodeMngr_After, 5, none);
  NodeMngr_Node *b1 = NodeMngr_insertCreateNode(&m, b, NodeMngr_LastChild, 4, none);
  NodeMngr_Node *a0 = NodeMngr_insertCreateNode(&m, a, NodeMngr_FirstChild, 21, none);
  NodeMngr_Node *d = NodeMngr_insertCreateNode(&m, c, NodeMngr_LastChild, 6, none); // ends the chain
  NodeMngr_Node *d1 = NodeMngr_insertCreateNode(&m, d, NodeMngr_LastChild, 7, none);
  ASSERT_TRUE(a && b && c && b1 && a0 && d && d1);
  // 9 is not one of the insert positions. The call gives null and leaves no node behind, as the
  // chain without an 8 shows.
  EXPECT_EQ(NodeMngr_insertCreateNode(&m, b, 9, 8, none), nullptr);
  EXPECT_EQ(chain(&m), "1 2 21 3 4 5 6 7 ");
  ASSERT_EQ(root->childCount, 3);
  EXPECT_EQ(root->children[0], a);
  EXPECT_EQ(root->children[2], c);
  // The two questions take their arguments in opposite order: isAncestorNode has the lower node
  // first, isDescendantNode the upper one.
  EXPECT_TRUE(NodeMngr_isAncestorNode(d1, root));
  EXPECT_TRUE(NodeMngr_isDescendantNode(root, d1));
  EXPECT_FALSE(NodeMngr_isDescendantNode(a, d1));

  // Only the node is copied, not its child 4. Placed before c, the copy must follow the whole
  // subtree of b in the chain, hence "3 4 3 5".
  NodeMngr_Node *copy = NodeMngr_copyNodeInsert(&m, b, c, NodeMngr_Before);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->childCount, 0);
  EXPECT_EQ(chain(&m), "1 2 21 3 4 3 5 6 7 ");

  // Freeing the subtree at the chain's end frees every descendant.
  ASSERT_EQ(NodeMngr_destroyBranch(c, 0), 1);
  EXPECT_EQ(chain(&m), "1 2 21 3 4 3 5 ");
  EXPECT_EQ(m.last, c);
  // With 1 the node goes along with its branch. Both b and its child 4 leave the chain, the 3 that
  // remains is the copy, and the root drops from four children to three.
  ASSERT_EQ(NodeMngr_destroyBranch(b, 1), 1);
  EXPECT_EQ(chain(&m), "1 2 21 3 5 ");
  EXPECT_EQ(root->childCount, 3);
  // A node added after the frees goes to the end of the chain.
  NodeMngr_Node *e = NodeMngr_insertCreateNode(&m, c, NodeMngr_After, 9, none);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(chain(&m), "1 2 21 3 5 9 ");
  // The current node is e, the one created last, so the text lands there without the node being
  // named.
  EXPECT_EQ(NodeMngr_setCurrentNodeCharData(&m, "txt", 3), 1);
  EXPECT_STREQ(e->text, "txt");
  NodeMngr_finalise(&m);
}

TEST(NodeTree, IteratorsFilterByExactTagIdAndAttributesByLocalName) {
  NodeMngr m;
  NodeMngr_initialise(&m);
  const char *none[] = {nullptr};
  const char *withNs[] = {"r:embed", "rId7", nullptr};
  NodeMngr_Node *root = NodeMngr_createNode(&m, 0x4000000, withNs);
  for (OoxmlTagId id : {0u, 5u, 0u, 0x12000000u}) NodeMngr_insertCreateNode(&m, root, NodeMngr_LastChild, id, none);
  // 0 is a real tag id here and not a wildcard: of the children 0, 5, 0 and 0x12000000 exactly two
  // match.
  NodeMngr_ChildIterator *it = NodeMngr_createChildIterator(root, 0);
  int found = 0;
  while (NodeMngr_Node *n = NodeMngr_getNext(it)) {
    EXPECT_EQ(n->tagId, 0u);
    found++;
  }
  EXPECT_EQ(found, 2);
  // An iterator that has run out keeps answering null.
  EXPECT_EQ(NodeMngr_getNext(it), nullptr);
  NodeMngr_destroyChildIterator(it);
  // This look-up skips the prefix of r:embed, while the plain one below needs the full name as
  // written.
  EXPECT_STREQ(NodeMngr_findXmlAttrValueNoNs("embed", root), "rId7");
  EXPECT_EQ(NodeMngr_findXmlAttrValue("embed", root), nullptr);
  NodeMngr_finalise(&m);
}

TEST(NodeTree, CollectedNodesAndBuilderErrors) {
  XmlParser data;
  XmlParser_createParserData(&data, Ooxml_nameTables);
  // The tag is registered before parsing, since nodes are collected while they are built.
  ASSERT_TRUE(AutoArray_add(&data.tagsOfInterest, kT));
  XML_Parser parser = nullptr;
  ASSERT_EQ(Ooxml_Parser_create(&data, nullptr, &parser), 0);
  XML_SetElementHandler(parser, start, end);
  const std::string xml = std::string("<w:p ") + kW + "><w:t>a</w:t><w:r><w:t>b</w:t></w:r></w:p>";
  ASSERT_EQ(Ooxml_Parser_feed(parser, xml.data(), xml.size(), 1), 0);
  ASSERT_EQ(data.collected.count, 2u);
  // Collected nodes keep document order, so the second is the w:t inside the run. The array points
  // into the tree, which is why the parent can be followed.
  EXPECT_EQ(((NodeMngr_Node *)data.collected.items[1])->parent->tagId, kR);
  Ooxml_Parser_destroy(parser);
  // An end without an open element.
  XmlParser_parserElementEnd(&data);
  EXPECT_EQ(data.error, Ooxml_Error_Parse);
  XmlParser_destroyXMLParserData(&data);

  // A document type declaration ends the build before any node is made.
  const std::string doctype = std::string("<!DOCTYPE w:p [<!ENTITY e \"x\">]><w:p ") + kW + ">&e;</w:p>";
  // The same data is used again after being destroyed, which works because build sets it up anew.
  EXPECT_EQ(build(&data, doctype), Ooxml_Error_Parse);
  EXPECT_EQ(data.manager.first, nullptr);
  XmlParser_destroyXMLParserData(&data);
}

} // namespace
