// Test support for layout and what builds on it: a fixture with the
// document engine and the Liberation, DejaVu and Droid fonts installed, a
// builder that makes styled documents through the model's constructors
// (groups styled by CSS declarations), and a text dump of laid-out pages.
//
// Link the object library layout_test_support.
#pragma once

#include <stdint.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "libraries/edr/tests/edr_fixture.h"

struct Edr_Style_Property;

// The engine with a document manager state, files and fonts.
class FlowTest : public EdrTest {
protected:
  void SetUp() override;
  void TearDown() override;
  // Runs body on a soft thread with a new document.
  void withFlowDoc(std::function<void(Edr *&doc, Edr_Obj root)> body) { withDoc(body); }
  bool fontsReady = false;

private:
  std::string dir;
};

// Builds a document tree. Every call inserts at the end of parent; CSS
// declarations (may be null) become the group's inline style.
class FlowDoc {
public:
  FlowDoc(Edr *doc, Edr_Obj root) : doc(doc), root(root) {}
  // A section (a child group of the root).
  Edr_Obj section(const char *css = nullptr);
  // A group displayed as a block, with the declarations after "display:block".
  Edr_Obj block(Edr_Obj parent, const char *css = nullptr);
  // A block with the display keyword display (the style sheets read
  // table displays as blocks of their own context).
  Edr_Obj displayBlock(Edr_Obj parent, int32_t display, const char *css = nullptr);
  // A block holding one text.
  Edr_Obj para(Edr_Obj parent, const char *css, const char *utf8);
  // An inline group.
  Edr_Obj span(Edr_Obj parent, const char *css = nullptr);
  Edr_Obj text(Edr_Obj parent, const char *utf8);
  // An empty inline group carrying a break (a KeldaBreak keyword).
  Edr_Obj breakAfter(Edr_Obj parent, int32_t keyword);
  // Sets a property of a group's inline style, replacing one of the same
  // type (for properties without CSS).
  void keyword(Edr_Obj group, int32_t property, int32_t value);
  void length(Edr_Obj group, int32_t property, int32_t value);
  void number(Edr_Obj group, int32_t property, int32_t value);
  void add(Edr_Obj group, const Edr_Style_Property *property);
  // A line-height rule (KeldaLineHeight): kind 0 exact, 1 multiple
  // (value in percent, 16.16), 2 at least, 3 extra space.
  void lineSpec(Edr_Obj group, int32_t kind, int32_t value);
  // Tab stops (KeldaTabstopArray): positions with their alignment kinds.
  void tabStops(Edr_Obj group, std::initializer_list<std::pair<int32_t, int>> stops);
  // The header (0), footer (1) or body (2) group of master page number,
  // made when absent; held by the document.
  Edr_Obj master(int32_t number, int kind);
  // Sets the document type (a catalogue code such as 301 or 302).
  void type(int32_t docType);

  Edr *doc;
  Edr_Obj root;

private:
  bool sheet = false;
  Edr_Obj group(Edr_Obj parent, const char *display, const char *css);
};

// One line per page ("page S.P box ..."), per line ("line y ...") and per
// object: text runs with their offset, width, text, font and size; boxes
// with their box. Lengths in points with two decimals.
std::string FlowDump_pages(Edr *doc);
// The text of every page joined, one line per text line.
std::string FlowDump_text(Edr *doc);
// Lays the document out as the manager does: read lock, walk, unlock.
struct Layout_RestartRequest;
int FlowDoc_layout(Edr *doc, const Layout_RestartRequest *request = nullptr);
// Points (16.16 inches) from a number of points.
static inline int32_t FlowPt(double points) { return (int32_t)(points * 65536.0 / 72.0 + 0.5); }
// Draws page index of doc (boxes as grey outlines, text with its fonts) at
// 96 dpi into a PNG at path, for a person to look at. 0 or an error.
int FlowDraw_page(Kelda_Context *ctx, Edr *doc, int32_t index, const char *path);
