// Shared by the DrawingML tests: node trees made from XML text, drawing
// contexts fed from XML text as a reader feeds them, and an OOXML context
// over a package made with Python's zipfile.
#pragma once

#include <gtest/gtest.h>
#include <expat.h>

#include <string>
#include <vector>

#include "libraries/drawingml/drawingml_autoshape.h"
#include "libraries/drawingml/drawingml_tags.h"
#include "libraries/ooxml/node_tree.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/platform/memory/pal_mem.h"

// Namespace declarations most fixtures need on their root element.
#define DML_NS                                                                                                       \
  "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "                                              \
  "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "                                         \
  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "                                \
  "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "                              \
  "xmlns:lc=\"http://schemas.openxmlformats.org/drawingml/2006/lockedCanvas\""

// A node tree of XML text; root() is its first element.
class Dom {
public:
  explicit Dom(const std::string &xml) {
    XmlParser_createParserData(&data, Ooxml_nameTables);
    XML_Parser p = nullptr;
    if (Ooxml_Parser_create(&data, nullptr, &p) != 0) return;
    XML_SetElementHandler(
        p, [](void *u, const XML_Char *n, const XML_Char **a) { XmlParser_parserElementStart((XmlParser *)u, n, a); },
        [](void *u, const XML_Char *) { XmlParser_parserElementEnd((XmlParser *)u); });
    XML_SetCharacterDataHandler(
        p, [](void *u, const XML_Char *t, int n) { XmlParser_parserCharacterDataHandler((XmlParser *)u, t, n); });
    error = Ooxml_Parser_feed(p, xml.data(), xml.size(), 1);
    Ooxml_Parser_destroy(p);
  }
  ~Dom() { XmlParser_destroyXMLParserData(&data); }
  NodeMngr_Node *root() { return data.manager.first; }
  // The first node with a local name of the DrawingML main namespace.
  NodeMngr_Node *find(const char *local) {
    OoxmlTagId t = Drawingml_tagOf(Ooxml_Slot_DrawingMain, local);
    for (NodeMngr_Node *n = root(); n != nullptr; n = n->next)
      if (n->tagId == t) return n;
    return nullptr;
  }
  XmlParser data;
  int error = -1;
};

// Feeds the elements of xml to a context as a reader does; the first
// failing event's code, 0 when all were taken.
inline int FeedContext(Drawingml_AutoShape *c, const std::string &xml) {
  struct State {
    Drawingml_AutoShape *c;
    int err;
  } s = {c, 0};
  XML_Parser p = nullptr;
  if (Ooxml_Parser_create(&s, nullptr, &p) != 0) return 1;
  XML_SetElementHandler(
      p,
      [](void *u, const XML_Char *n, const XML_Char **a) {
        State *s = (State *)u;
        if (s->err == 0) s->err = Drawingml_AutoShape_addStartElement(s->c, n, a);
      },
      [](void *u, const XML_Char *) {
        State *s = (State *)u;
        if (s->err == 0) s->err = Drawingml_AutoShape_addEndElement(s->c);
      });
  XML_SetCharacterDataHandler(p, [](void *u, const XML_Char *t, int n) {
    State *s = (State *)u;
    if (s->err == 0) s->err = Drawingml_AutoShape_addCharacterData(s->c, t, n);
  });
  int err = Ooxml_Parser_feed(p, xml.data(), xml.size(), 1);
  Ooxml_Parser_destroy(p);
  return s.err != 0 ? s.err : err;
}

// An OOXML context without package or document, enough for contexts and
// the drawing builder.
struct BareOoxml {
  Ooxml_Context ooxml;
  char *prefixes[Ooxml_Slot_Count] = {};
  BareOoxml() {
    memset(&ooxml, 0, sizeof ooxml);
    for (int k = 0; k < Ooxml_Slot_Count; k++) ooxml.names[k] = Ooxml_nameTables[k];
  }
};
