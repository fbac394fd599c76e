// The tag ids of the DrawingML, PresentationML and spreadsheet-drawing
// names the DrawingML layer reads, looked up once by name in the OOXML
// name tables, and small helpers over the node trees they label.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/node_tree.h"
#include "libraries/ooxml/ooxml_context.h"

#define DRAWINGML_TAG_LIST(X)                                                                                        \
  X(A, srgbClr) X(A, sysClr) X(A, scrgbClr) X(A, prstClr) X(A, hslClr) X(A, schemeClr) X(A, alpha) X(A, alphaMod)  \
  X(A, alphaOff) X(A, blue) X(A, blueMod) X(A, blueOff) X(A, comp) X(A, gamma) X(A, gray) X(A, green)              \
  X(A, greenMod) X(A, greenOff) X(A, hue) X(A, hueMod) X(A, hueOff) X(A, inv) X(A, invGamma) X(A, lum)            \
  X(A, lumMod) X(A, lumOff) X(A, red) X(A, redMod) X(A, redOff) X(A, sat) X(A, satMod) X(A, satOff) X(A, shade)   \
  X(A, tint) X(A, clrScheme) X(A, fontScheme) X(A, fmtScheme) X(A, majorFont) X(A, minorFont) X(A, latin) X(A, ea) \
  X(A, cs) X(A, fillStyleLst) X(A, lnStyleLst) X(A, solidFill) X(A, gradFill) X(A, gsLst) X(A, gs) X(A, lin)       \
  X(A, path) X(A, ln) X(A, prstDash) X(A, noFill) X(A, xfrm) X(A, off) X(A, ext) X(A, chOff) X(A, chExt)            \
  X(A, graphic) X(A, graphicData) X(A, grpSp) X(A, grpSpPr) X(A, sp) X(A, cxnSp) X(A, pic) X(A, spPr) X(A, style)   \
  X(A, lnRef) X(A, fillRef) X(A, fontRef) X(A, prstGeom) X(A, blip) X(A, blipFill) X(A, srcRect) X(A, custGeom)    \
  X(A, pathLst) X(A, moveTo) X(A, lnTo) X(A, cubicBezTo) X(A, arcTo) X(A, quadBezTo) X(A, close) X(A, pt)           \
  X(A, pattFill) X(A, bgClr) X(A, grpFill) X(A, headEnd) X(A, tailEnd) X(A, bevel) X(A, miter) X(A, gd) X(A, avLst) \
  X(A, bodyPr) X(A, normAutofit) X(A, txSp) X(A, txBody) X(A, buBlip) X(A, tile) X(A, fillToRect) X(A, graphicFrame) X(A, tbl) \
  X(A, p) X(A, pPr) X(A, r) X(A, rPr) X(A, br) X(A, fld) X(A, t) X(A, endParaRPr) X(A, defRPr) X(A, buNone)         \
  X(A, buChar) X(A, buAutoNum) X(A, buFont) X(A, buClr) X(A, buSzPct) X(A, tabLst) X(A, tab) X(A, lnSpc)           \
  X(A, spcBef) X(A, spcAft) X(A, spcPts) X(A, spcPct) X(A, lstStyle) X(A, defPPr) X(A, lvl1pPr) X(A, lvl2pPr)       \
  X(A, lvl3pPr) X(A, lvl4pPr) X(A, lvl5pPr) X(A, lvl6pPr) X(A, lvl7pPr) X(A, lvl8pPr) X(A, lvl9pPr) X(A, extLst)    \
  X(A, overrideClrMapping) X(A, theme) X(A, dk1) X(A, lt1) X(A, dk2) X(A, lt2) X(A, accent1) X(A, accent2)         \
  X(A, accent3) X(A, accent4) X(A, accent5) X(A, accent6) X(A, hlink) X(A, folHlink) X(A, nvSpPr) X(A, cNvPr)       \
  X(P, sp) X(P, cxnSp) X(P, pic) X(P, grpSp) X(P, grpSpPr) X(P, spPr) X(P, xfrm) X(P, style) X(P, blipFill)         \
  X(P, bgPr) X(P, bgRef) X(P, txBody) X(P, graphicFrame) X(P, nvSpPr) X(P, cNvPr) X(P, clrMap) X(P, bg)             \
  X(XDR, sp) X(XDR, cxnSp) X(XDR, pic) X(XDR, grpSp) X(XDR, grpSpPr) X(XDR, spPr) X(XDR, xfrm) X(XDR, style)         \
  X(XDR, blipFill) X(XDR, txBody) X(XDR, graphicFrame) X(XDR, nvSpPr) X(XDR, cNvPr)                                 \
  X(PIC, pic) X(PIC, blipFill) X(PIC, spPr) X(LC, lockedCanvas) X(C, chart) X(W, clrSchemeMapping)

typedef struct Drawingml_Tags {
#define DRAWINGML_TAG_FIELD(ns, name) OoxmlTagId ns##_##name;
  DRAWINGML_TAG_LIST(DRAWINGML_TAG_FIELD)
#undef DRAWINGML_TAG_FIELD
} Drawingml_Tags;

// The table, filled on first use; every name of the list is known to the
// OOXML name tables (a missing one reads as Ooxml_TagId_Unknown).
const Drawingml_Tags *Drawingml_tags(void);
// The tag id of a local name in a namespace slot, or Ooxml_TagId_Unknown.
OoxmlTagId Drawingml_tagOf(int slot, const char *localName);
// The local name of a tag id, or "".
const char *Drawingml_tagName(OoxmlTagId tag);

// The first child with the tag, or null (null node allowed).
NodeMngr_Node *Drawingml_child(const NodeMngr_Node *node, OoxmlTagId tag);
// The first child whose tag is one of count tags (in child order).
NodeMngr_Node *Drawingml_childOf(const NodeMngr_Node *node, const OoxmlTagId *tags, int count);
int Drawingml_isOneOf(OoxmlTagId tag, const OoxmlTagId *tags, int count);
// The attribute by local name (any prefix), or null.
const char *Drawingml_attr(const NodeMngr_Node *node, const char *localName);
// Decimal attribute: *value set and 1 when present, else 0 and *value
// untouched.
int Drawingml_attrInt(const NodeMngr_Node *node, const char *localName, int32_t *value);
// "true"/"1" true, "false"/"0" false; absent or other text gives dflt.
int Drawingml_attrBool(const NodeMngr_Node *node, const char *localName, int dflt);
// The node after node's subtree in document order, or null.
NodeMngr_Node *Drawingml_nextAfterSubtree(const NodeMngr_Node *node);

// Parses a part of package (bytes null) or length bytes into dom, at most
// maxNodes elements (1 beyond them). The XML parser's errors (30214 for
// markup that is not well-formed or declares a document type), the part
// layer's errors, or the tree's own.
int Drawingml_parseDom(XmlParser *dom, Opc *package, const uint16_t *partName, const char *bytes, size_t length,
                       int maxNodes);
