// One PDF page in the document model: the page-tree walk with inherited
// attributes, the page's section group with its anchor name and size rule,
// its content through the interpreter, annotation appearances and links.
#include <stdio.h>
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_domref.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/files/url.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_font.h"
#include "libraries/pdf/pdf_interpret.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_page.h"
#include "libraries/pdf/pdf_resource.h"
#include "libraries/pdf/pdf_stream.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/path.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Turns points (1/72 inch) into 1/65536 inch, rounding by the added half. 72 points give 65536,
// and a page width of 612 gives 557056.
int32_t toUnits(double v) { return PDF_floatToInt(v * 65536.0 / 72.0 + 0.5); }

// True for quarter turns, where the displayed width and height change places.
int isRotated(int32_t r) { return r == 90 || r == -90 || r == 270 || r == -270; }

// The value of a key the page needs: 0 and the value (null when absent), or
// the lookup's own error.
int lookupRequired(PDFFile *pdf, PDFObject *dict, int32_t key, PDFObject **v) {
  *v = nullptr;
  int err = PDFLookup_Dictionary(pdf, key, dict, v);
  if (err != 0) *v = nullptr;
  return err;
}

// The value of an optional key, null when absent or unreadable. A value
// that could not be read for want of memory is not taken for an absent
// one: the failure is kept as the page's outcome.
PDFObject *lookup(PDFFile *pdf, PDFObject *dict, int32_t key) {
  PDFObject *v = nullptr;
  int err = lookupRequired(pdf, dict, key, &v);
  if (err == Error_OutOfMemory || err == Error_Shutdown) PDFFile_ignoreError(pdf, err);
  return v;
}

// An absent object is a success with name -1, so callers can tell a missing /Type from one with
// the wrong value.
int nameOf(PDFFile *pdf, PDFObject *o, int32_t *name) {
  *name = -1;
  return o != nullptr ? PDFInterpret_Name(pdf, o, name) : 0;
}

// An absent or unreadable box leaves the inherited one in place. The corners may come in either
// order and are sorted: [612 792 0 0] is stored as 0 0 612 792.
void merge_rect(PDFFile *pdf, PDFObject *node, int32_t key, float *box) {
  PDFObject *v = lookup(pdf, node, key);
  float r[4];
  if (v == nullptr || PDFLookup_Array_AsFloats(pdf, v, 4, r) != 0) return;
  box[0] = r[0] < r[2] ? r[0] : r[2];
  box[2] = r[0] < r[2] ? r[2] : r[0];
  box[1] = r[1] < r[3] ? r[1] : r[3];
  box[3] = r[1] < r[3] ? r[3] : r[1];
}

// Lays one node's attributes over those gathered so far. It has to run from the root down with the
// page last, so that the nearest value wins. The resources pushed here are removed by the
// PDFResource_Clear at the end of PDFDisplay_PageNumber.
int mergegraphicscontext(PDFFile *pdf, PDFPageRecord *page, PDFObject *node) {
  merge_rect(pdf, node, PDFName_MediaBox, page->mediaBox);
  merge_rect(pdf, node, PDFName_CropBox, page->cropBox);
  merge_rect(pdf, node, PDFName_BleedBox, page->bleedBox);
  merge_rect(pdf, node, PDFName_TrimBox, page->trimBox);
  merge_rect(pdf, node, PDFName_ArtBox, page->artBox);
  PDFObject *res = lookup(pdf, node, PDFName_Resources);
  int err = res != nullptr ? PDFResource_Push(pdf, res) : 0;
  PDFObject *rot = lookup(pdf, node, PDFName_Rotate);
  int32_t r = 0;
  if (rot != nullptr && PDFInterpret_Number_int(pdf, rot, &r) == 0) page->rotate = r;
  return err;
}

// ---- the page index ----

int grow(PDFPageIndexEntry **list, int32_t *capacity, int32_t count) {
  if (count < *capacity) return 0;
  int32_t more = *capacity < 64 ? 64 : *capacity * 2;
  // The result goes to a separate pointer because a failed realloc leaves the old block allocated;
  // the list and its entries then remain valid. Capacity runs 64, 128, 256 and so on.
  PDFPageIndexEntry *bigger = (PDFPageIndexEntry *)Pal_Mem_realloc(*list, (size_t)more * sizeof **list);
  if (bigger == nullptr) return Error_OutOfMemory;
  *list = bigger;
  *capacity = more;
  return 0;
}

int addEntry(PDFPageIndexEntry **list, int32_t *count, int32_t *capacity, PDFPageIndexEntry e) {
  int err = grow(list, capacity, *count);
  // The count moves only after room was found, so a failure leaves the list consistent.
  if (err == 0) (*list)[(*count)++] = e;
  return err;
}

// Whether a kid is an inner node (1) or a page (0): by its /Type, else by
// whether it has /Kids.
int kindOf(PDFFile *pdf, PDFObject *kid, int *inner) {
  PDFObject *typeObject = nullptr, *kids = nullptr;
  int32_t type = -1;
  int err = lookupRequired(pdf, kid, PDFName_Type, &typeObject);
  if (err == 0) err = nameOf(pdf, typeObject, &type);
  if (err == 0) err = lookupRequired(pdf, kid, PDFName_Kids, &kids);
  if (err != 0) return err;
  if (type == PDFName_Pages) *inner = 1;
  else if (type == PDFName_Page) *inner = 0;
  else if (type != -1) return PDF_Error_NodeType;
  else *inner = kids != nullptr;
  return 0;
}

// A page read for the index goes back to the file: the pages are read
// again one by one as they are built, and holding them all would cost a
// record per page.
void dropLeaf(PDFFile *pdf, PDFObject *kid) {
  if (kid->entry != nullptr && kid->entry->cached == kid && !(kid->entry->typeAndFlags & PDFXref_Locked))
    PDFFile_clearXref(pdf, kid);
}

// An inner node of the tree stays read for the file's life: each page is
// reached again from the root through the nodes' /Kids, and a node read
// anew for every page would cost the whole of its /Kids each time (a flat
// tree of n pages would be read n times over).
void keepNode(PDFObject *node) {
  if (node->entry != nullptr && node->entry->cached == node) PDFObject_lock(node);
}

// Walks the tree under root, depth first, into the index until limit pages
// are found; a fault that stops the walk is kept in index->error (the
// pages found before it stay usable).
int walkTree(PDFFile *pdf, PDFPageIndex *index, PDFObject *root) {
  // An explicit stack replaces recursion, so a deep tree is limited by PDFPage_MaxTreeDepth and
  // not by the call stack. nodeIndex is the node's place in index->nodes, and next is the kid to
  // look at next.
  struct Frame {
    PDFObject *node;
    PDFObject *kids;
    int32_t nodeIndex, next, count;
  } stack[PDFPage_MaxTreeDepth];
  int depth = 0;
  // The root takes place 0 with parent -1; traversetopage climbs the parent links until it meets
  // that -1.
  int err = addEntry(&index->nodes, &index->nodeCount, &index->nodeCapacity, PDFPageIndexEntry{-1, 0, -1});
  if (err != 0) return err;
  stack[0] = Frame{root, nullptr, 0, 0, 0};
  int inner = 1;
  err = kindOf(pdf, root, &inner);
  if (err == 0 && !inner) {
    // A tree that is one page: the page is the root itself (node -1).
    int32_t number = -1, generation = -1;
    err = PDFLookup_ContainerNumber(pdf, root, &number, &generation);
    return err == 0 ? addEntry(&index->pages, &index->count, &index->capacity, PDFPageIndexEntry{-1, 0, number}) : err;
  }
  if (err == 0) keepNode(root);
  if (err == 0) err = lookupRequired(pdf, root, PDFName_Kids, &stack[0].kids);
  if (err == 0 && (stack[0].kids == nullptr || PDFObject_Length(pdf, stack[0].kids, &stack[0].count) != 0))
    err = PDF_Error_ArrayMissing;
  if (err != 0) {
    // Want of memory and shut-down say nothing about the file, so they are returned and the index
    // is discarded. Damage is a property of the file: it is kept in the index and not looked for
    // again.
    if (err == Error_OutOfMemory || err == Error_Shutdown) return err;
    index->error = err;
    return 0;
  }
  // Ends when the root's kids are used up or the page limit is reached; reaching the limit records
  // no error.
  while (depth >= 0 && index->count < index->limit) {
    Frame *f = &stack[depth];
    if (f->next >= f->count) {
      depth--;
      continue;
    }
    // Advanced before the kid is examined, so that after a descent into it this frame goes on with
    // the following kid.
    int32_t i = f->next++;
    PDFObject *kid = nullptr;
    if ((err = PDFLookup_Array(pdf, i, f->kids, &kid)) != 0) break;
    if (kid == nullptr || PDFObject_dictBody(kid) == nullptr) {
      err = PDF_Error_DictMissing;
      break;
    }
    int inner = 0;
    if ((err = kindOf(pdf, kid, &inner)) != 0) break;
    if (!inner) {
      int32_t number = -1, generation = -1;
      if ((err = PDFLookup_ContainerNumber(pdf, kid, &number, &generation)) != 0) break;
      // The entry records the parent node, the position in its /Kids and the object number, which
      // is enough to find the page again without keeping it in memory.
      if ((err = addEntry(&index->pages, &index->count, &index->capacity, PDFPageIndexEntry{f->nodeIndex, i, number})) != 0)
        break;
      // The number was read above because kid may be released here and must not be used
      // afterwards.
      dropLeaf(pdf, kid);
      continue;
    }
    // An inner node: a cycle through /Kids, or a tree too deep, is damage.
    bool cycle = depth + 1 >= PDFPage_MaxTreeDepth;
    // Only the ancestors on the stack are compared. A node met twice in separate branches is not a
    // cycle; its pages count again, within the limit.
    for (int k = 0; k <= depth && !cycle; k++) cycle = stack[k].node == kid;
    if (cycle) {
      err = PDF_Error_Syntax;
      break;
    }
    PDFObject *kids = nullptr;
    int32_t count = 0;
    if ((err = lookupRequired(pdf, kid, PDFName_Kids, &kids)) != 0) break;
    if (kids == nullptr || PDFObject_Length(pdf, kids, &count) != 0) {
      err = PDF_Error_ArrayMissing;
      break;
    }
    if ((err = addEntry(&index->nodes, &index->nodeCount, &index->nodeCapacity, PDFPageIndexEntry{f->nodeIndex, i, -1})) !=
        0)
      break;
    // Locked before its kids are visited, as the stack holds plain pointers to the node and its
    // /Kids.
    keepNode(kid);
    // nodeCount - 1 is the entry added just above, which becomes the parent for the kids of this
    // node.
    stack[++depth] = Frame{kid, kids, index->nodeCount - 1, 0, count};
  }
  if (err == Error_OutOfMemory || err == Error_Shutdown) return err;
  index->error = err;
  return 0;
}

// The index of pdf, read on first use; 0 or the walk's own failure (memory,
// shut-down), which leaves no index behind.
int pageIndexOf(PDFFile *pdf, PDFObject *root, PDFPageIndex **out) {
  *out = pdf->pageIndex;
  if (*out != nullptr) return 0;
  PDFPageIndex *index = (PDFPageIndex *)Pal_Mem_calloc(1, sizeof *index);
  if (index == nullptr) return Error_OutOfMemory;
  // A page per cross-reference entry at most: a tree that names its pages
  // over and over does not grow the index without bound.
  int64_t entries = 0;
  for (PDFXrefSection *s = pdf->xref; s != nullptr; s = s->next) entries += s->count;
  // Without cross-reference entries there is nothing to derive a bound from, and the limit is then
  // the largest int32_t.
  index->limit = entries > 0 && entries < INT32_MAX ? (int32_t)entries : INT32_MAX;
  // Attached to pdf before the walk, because PDFPageIndex_destroy finds the index there when the
  // walk fails.
  pdf->pageIndex = index;
  int err = walkTree(pdf, index, root);
  if (err != 0) PDFPageIndex_destroy(pdf);
  *out = pdf->pageIndex;
  return err;
}

// The n-th page (1-based) through the index: the nodes from the root down
// are merged into page as they are met, and the page object is found in
// its parent's /Kids.
int traversetopage(PDFFile *pdf, PDFPageRecord *page, PDFObject *root, int32_t n, PDFObject **found) {
  *found = nullptr;
  PDFPageIndex *index = nullptr;
  int err = pageIndexOf(pdf, root, &index);
  if (err != 0) return err;
  // For a page that was not found, the fault that stopped the walk is the better answer. Pages
  // before the fault still work: with damage after page 7, page 5 is built and page 9 returns the
  // kept error.
  if (n < 1 || n > index->count) return index->error != 0 ? index->error : PDF_Error_PageBeyondTree;
  const PDFPageIndexEntry *entry = &index->pages[n - 1];
  // The root itself is the page. Nothing is merged here, since the caller merges the page object's
  // own attributes afterwards.
  if (entry->node < 0) {
    *found = root;
    return 0;
  }
  int32_t chain[PDFPage_MaxTreeDepth];
  int depth = 0;
  // Collected from the parent upwards, so the loop below runs backwards to start at the root. For
  // a page under node 2, itself a kid of the root, chain is {2, 0}: the root is merged first, then
  // node 2.
  for (int32_t k = entry->node; k >= 0 && depth < PDFPage_MaxTreeDepth; k = index->nodes[k].node) chain[depth++] = k;
  PDFObject *node = root;
  for (int d = depth - 1; d >= 0; d--) {
    // The first round already has the root in node; later rounds step down through the kid
    // position stored for that node.
    if (d < depth - 1) {
      PDFObject *kids = nullptr;
      if ((err = lookupRequired(pdf, node, PDFName_Kids, &kids)) != 0) return err;
      if (kids == nullptr) return PDF_Error_ArrayMissing;
      if ((err = PDFLookup_Array(pdf, index->nodes[chain[d]].kid, kids, &node)) != 0) return err;
      if (node == nullptr || PDFObject_dictBody(node) == nullptr) return PDF_Error_DictMissing;
    }
    if ((err = mergegraphicscontext(pdf, page, node)) != 0) return err;
  }
  PDFObject *kids = nullptr;
  if ((err = lookupRequired(pdf, node, PDFName_Kids, &kids)) != 0) return err;
  if (kids == nullptr) return PDF_Error_ArrayMissing;
  if ((err = PDFLookup_Array(pdf, entry->kid, kids, found)) != 0) return err;
  // A missing or non-dictionary page clears found, so the caller does not receive an object it
  // cannot use.
  if (*found == nullptr || PDFObject_dictBody(*found) == nullptr) {
    *found = nullptr;
    return PDF_Error_DictMissing;
  }
  return 0;
}

// The 1-based index of a page: from the page index when it holds the page,
// else from its place among its ancestors' kids.
int pageIndex(PDFFile *pdf, PDFObject *pageObject, int32_t *index) {
  int32_t number = -1, generation = -1;
  // The quick way needs an object number; a page without one is placed by walking its parents
  // below.
  if (pdf->pageIndex != nullptr && PDFLookup_ContainerNumber(pdf, pageObject, &number, &generation) == 0 && number >= 0) {
    const PDFPageIndex *pages = pdf->pageIndex;
    // The page being built first: each page names itself.
    int32_t current = pdf->currentPage - 1;
    if (current >= 0 && current < pages->count && pages->pages[current].number == number) {
      *index = current + 1;
      return 0;
    }
    for (int32_t i = 0; i < pages->count; i++)
      if (pages->pages[i].number == number) {
        *index = i + 1;
        return 0;
      }
  }
  // Counts the pages in front of this one: at each level the preceding siblings add their /Count,
  // or 1 if they have none. Behind a subtree of 3 pages and one single page, the result is 1 + 3 +
  // 1 = 5.
  int32_t n = 1;
  PDFObject *node = pageObject;
  PDFObject *seen[PDFPage_MaxTreeDepth];
  for (int depth = 0;; depth++) {
    if (depth >= PDFPage_MaxTreeDepth) return PDF_Error_Syntax;
    // A /Parent chain that returns to a node already visited would not end, so it is refused as
    // damage.
    for (int i = 0; i < depth; i++)
      if (seen[i] == node) return PDF_Error_Syntax;
    seen[depth] = node;
    PDFObject *parent = nullptr, *kids = nullptr;
    int err = lookupRequired(pdf, node, PDFName_Parent, &parent);
    if (err != 0) return err;
    if (parent == nullptr || PDFObject_dictBody(parent) == nullptr) break;
    if ((err = lookupRequired(pdf, parent, PDFName_Kids, &kids)) != 0) return err;
    int32_t count = 0;
    if (kids == nullptr || PDFObject_Length(pdf, kids, &count) != 0) break;
    for (int32_t i = 0; i < count; i++) {
      PDFObject *kid = nullptr;
      if ((err = PDFLookup_Array(pdf, i, kids, &kid)) != 0) return err;
      if (kid == nullptr) return PDF_Error_DictMissing;
      // Siblings from the node onwards do not count. The node is recognised by its address, not by
      // its content.
      if (kid == node) break;
      int32_t c = 1;
      PDFObject *cv = nullptr;
      // Only memory and shut-down failures stop the count; a /Count that cannot be read otherwise
      // counts as one page.
      if ((err = lookupRequired(pdf, kid, PDFName_Count, &cv)) == Error_OutOfMemory || err == Error_Shutdown)
        return err;
      if (cv != nullptr && PDFInterpret_Number_int(pdf, cv, &c) != 0) c = 1;
      n += c;
    }
    node = parent;
  }
  *index = n;
  return 0;
}

// Page 3 becomes "page-3". makeUrl builds link targets from the same text, so group names and
// links agree.
void anchorText(int32_t n, char *buffer, size_t size) { snprintf(buffer, size, "%s%d", "page-", (int)n); }

// Writes the page's name as 16-bit units, with the terminator included in size; a name that does
// not fit is cut.
int makeAnchor(PDFFile *pdf, PDFObject *pageObject, uint16_t *out, size_t size) {
  int32_t n = 0;
  int err = pageIndex(pdf, pageObject, &n);
  if (err != 0) return err;
  char text[64];
  anchorText(n, text, sizeof text);
  size_t i = 0;
  for (; text[i] != 0 && i + 1 < size; i++) out[i] = (uint8_t)text[i];
  out[i] = 0;
  return 0;
}

// Size rules are shared by pages of one size.
int sizeRule(PDFFile *pdf, int32_t n, int32_t w, int32_t h, int32_t *selector) {
  // The selector returned is the number of the page that first had this size. If pages 1 and 3 are
  // portrait and page 2 landscape, page 1 makes rule 1, page 2 makes rule 2, and page 3 gets 1.
  for (int32_t i = 0; i < pdf->sizeRuleCount; i++) {
    if (pdf->sizeRules[i][0] == w && pdf->sizeRules[i][1] == h) {
      *selector = pdf->sizeRules[i][2];
      return 0;
    }
  }
  Edr *doc = pdf->document;
  int err = 0;
  if (pdf->pageStyleSheet == nullptr) {
    Edr_StyleSheet *sheet = nullptr;
    if ((err = Edr_StyleSheet_create(pdf->ctx, 2, &sheet)) != 0) return err;
    // The sheet has no address, so no resources to add: the document takes
    // it, and destroys it itself when it cannot.
    if ((err = Edr_addStyleSheetOnly(doc, sheet)) != 0) return err;
    // Remembered only once the document has accepted the sheet, so a failed attempt leaves null
    // and the next page tries again.
    pdf->pageStyleSheet = sheet;
  }
  Edr_StyleRule *rule = nullptr;
  if ((err = Edr_StyleRule_create(&rule)) != 0) return err;
  // The rule applies to groups of type n; the caller then gives the page's group the selector
  // returned here as its type.
  err = Edr_StyleRule_setTypeSelector(rule, n);
  Edr_Style_Property p = {};
  if (err == 0) {
    Edr_Style_setPropertyLength(&p, Edr_StyleP_Width, w);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (err == 0) {
    Edr_Style_setPropertyLength(&p, Edr_StyleP_Height, h);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (err == 0) {
    Edr_Style_Color white = {};
    Edr_Style_setStandardColor(&white, 16);
    const uint8_t rgba[4] = {white.r, white.g, white.b, white.a};
    Edr_Style_setPropertyColor(&p, Edr_StyleP_BackgroundColor, rgba);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (err == 0) {
    Edr_Style_setPropertyType(&p, Edr_StyleP_Display, Edr_StyleV_Block);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (err == 0) err = Edr_StyleSheet_addRule((Edr_StyleSheet *)pdf->pageStyleSheet, &rule);
  Edr_StyleRule_destroy(rule);
  if (err != 0) return err;
  // A full table costs only the sharing: the new rule still works, but later pages of this size
  // make rules of their own.
  if (pdf->sizeRuleCount < PDFFile_MaxSizeRules) {
    int32_t *r = pdf->sizeRules[pdf->sizeRuleCount++];
    r[0] = w;
    r[1] = h;
    r[2] = n;
  }
  *selector = n;
  return 0;
}

// ---- links ----

struct LinkRect {
  PDFFile *pdf;
  Edr_Obj parent;
  // The corners are in 1/65536 inch with x0 <= x1 and y0 <= y1; makeClickableRectangle sorts them.
  int32_t x0, y0, x1, y1;
  int32_t width;
  uint8_t r, g, b;
};

// Moves a point from PDF space, with its origin at the lower left, to the displayed page, measured
// right and down from the top left. On a 612 by 792 page (100, 700) becomes (100, 92); turned by
// 90 it becomes (700, 100). For quarter turns w and h are swapped in place, so a second point
// needs its own copies.
void rotateAndReposition(const PDFPageRecord *page, float *x, float *y, float *w, float *h) {
  float px = *x - page->cropBox[0], py = *y - page->cropBox[1];
  int32_t r = page->rotate;
  if (r == 0) {
    py = *h - py;
  } else if (r == 90 || r == -270) {
    float t = px;
    px = py;
    py = t;
    t = *w;
    *w = *h;
    *h = t;
  } else if (r == 180 || r == -180) {
    px = *w - px;
  } else if (r == 270 || r == -90) {
    float nx = *h - py, ny = *w - px;
    px = nx;
    py = ny;
    float t = *w;
    *w = *h;
    *h = t;
  }
  *x = px;
  *y = py;
}

// Encodes a share of the page as one printable character with 94 steps: 306 of 612 gives 47 and so
// character 79. Values outside the page are clamped to 32 or 126, and -1 means the total was not
// positive.
int32_t suffixChar(float v, float total) {
  if (total <= 0) return -1;
  int32_t c = PDF_floatToInt(v * 94.0f / total);
  return 32 + (c < 0 ? 0 : c > 94 ? 94 : c);
}

// "#page-N" and, for an explicit view, a suffix of five units.
int makeUrl(PDFFile *pdf, PDFObject *dest, uint16_t *out, size_t size) {
  out[0] = 0;
  PDFObject *target = dest;
  int isArray = dest != nullptr && dest->kind == PDFObject_Array;
  if (isArray && PDFLookup_Array(pdf, 0, dest, &target) != 0) return PDF_Error_Syntax;
  if (target == nullptr || PDFObject_dictBody(target) == nullptr) return PDF_Error_Syntax;
  out[0] = '#';
  // Seven units are held back so that the '#' before the anchor and the comma with four characters
  // behind it fit in the buffer.
  int err = makeAnchor(pdf, target, out + 1, size - 7);
  if (err != 0 || !isArray) return err;
  int32_t count = 0;
  // From here on a problem with the view is no error: the plain page anchor is already complete
  // and still leads to the page.
  if (PDFObject_Length(pdf, dest, &count) != 0 || count < 2) return 0;
  PDFObject *kindObject = nullptr;
  int32_t kind = -1;
  if (PDFLookup_Array(pdf, 1, dest, &kindObject) != 0 || kindObject == nullptr ||
      PDFInterpret_Name(pdf, kindObject, &kind) != 0)
    return 0;
  float v[4] = {-1, -1, -1, -1};
  // Coordinates that are null or unreadable keep this mark and get a default below, except for
  // FitR, which needs its four numbers.
  int isNull[4] = {1, 1, 1, 1};
  for (int32_t i = 2; i < count && i < 6; i++) {
    PDFObject *e = nullptr;
    if (PDFLookup_Array(pdf, i, dest, &e) == 0 && e != nullptr && PDFInterpret_Number_float(pdf, e, &v[i - 2]) == 0)
      isNull[i - 2] = 0;
  }
  // The destination page's own boxes are not merged here: the current
  // page's crop box stands for them.
  const PDFPageRecord *page = (const PDFPageRecord *)pdf->pageRecord;
  if (page == nullptr) return 0;
  float wc = page->cropBox[2] - page->cropBox[0], hc = page->cropBox[3] - page->cropBox[1];
  // The stored page size is in 1/65536 inch and already turned for rotation; it is converted back
  // to points to match the destination's numbers.
  float wd = (float)pdf->pageWidth * 72.0f / 65536.0f, hd = (float)pdf->pageHeight * 72.0f / 65536.0f;
  float x = 0, y = 0, w = 0, h = 0;
  float pw = wc, ph = hc;
  // The whole page is shown: the offsets are 0 and the size equals the total, so the suffix
  // characters are 32, 32, 126 and 126.
  if (count == 2 && (kind == PDFName_Fit || kind == PDFName_FitB)) {
    if (isRotated(page->rotate)) {
      float t = wc;
      wc = hc;
      hc = t;
    }
    w = wc;
    h = hc;
    wd = wc;
    hd = hc;
  } else if (count == 3 && (kind == PDFName_FitH || kind == PDFName_FitBH)) {
    x = page->cropBox[0];
    y = isNull[0] ? page->cropBox[1] : v[0];
    rotateAndReposition(page, &x, &y, &pw, &ph);
    w = wd;
  } else if (count == 3 && (kind == PDFName_FitV || kind == PDFName_FitBV)) {
    x = isNull[0] ? page->cropBox[0] : v[0];
    y = page->cropBox[1];
    rotateAndReposition(page, &x, &y, &pw, &ph);
    h = hd;
  } else if (count == 5 && kind == PDFName_XYZ) {
    x = isNull[0] ? page->cropBox[0] : v[0];
    y = isNull[1] ? page->cropBox[1] : v[1];
    // A zoom of 2 shows half the page each way, character 79. A zoom of 0 leaves w and h at 0,
    // which PDFDisplay_DecodeUrlAnchor reads as reaching to the page edge.
    float zoom = isNull[2] ? 1 : v[2];
    rotateAndReposition(page, &x, &y, &pw, &ph);
    if (zoom != 0) {
      w = wd / zoom;
      h = hd / zoom;
    }
  } else if (count == 6 && kind == PDFName_FitR && !isNull[0] && !isNull[1] && !isNull[2] && !isNull[3]) {
    // FitR lists left, bottom, right, top. The top left and bottom right corners are turned
    // separately and then sorted, because a rotation can change which one is smaller.
    float ax = v[0], ay = v[3], bx = v[2], by = v[1];
    float pw2 = pw, ph2 = ph;
    rotateAndReposition(page, &ax, &ay, &pw, &ph);
    rotateAndReposition(page, &bx, &by, &pw2, &ph2);
    x = ax < bx ? ax : bx;
    y = ay < by ? ay : by;
    w = ax < bx ? bx - ax : ax - bx;
    h = ay < by ? by - ay : ay - by;
  } else {
    return 0;
  }
  int32_t c[4] = {suffixChar(x, wd), suffixChar(y, hd), suffixChar(w, wd), suffixChar(h, hd)};
  // A displayed width or height of 0 gives no suffix.
  for (int i = 0; i < 4; i++)
    if (c[i] < 0) return 0;
  size_t len = 0;
  while (out[len] != 0) len++;
  // Six units are needed: the comma, four characters and the terminator.
  if (len + 6 > size) return 0;
  out[len++] = ',';
  for (int i = 0; i < 4; i++) out[len++] = (uint16_t)c[i];
  out[len] = 0;
  return 0;
}

// Handles the forms a destination can take. An array that starts with a dictionary gives the bare
// page anchor, while names and strings are looked up first and go on through makeUrl, which may
// add the view.
int resolveDest(PDFFile *pdf, PDFObject *dest, uint16_t *out, size_t size) {
  if (dest == nullptr) return PDF_Error_Syntax;
  if (dest->kind == PDFObject_Array) {
    PDFObject *first = nullptr;
    if (PDFLookup_Array(pdf, 0, dest, &first) != 0 || first == nullptr) return PDF_Error_Syntax;
    if (PDFObject_dictBody(first) != nullptr) {
      out[0] = '#';
      return makeAnchor(pdf, first, out + 1, size - 1);
    }
    return resolveDest(pdf, first, out, size);
  }
  if (dest->kind == PDFObject_Dictionary) return makeUrl(pdf, dest, out, size);
  const char *name = nullptr;
  char buffer[256];
  if (dest->kind == PDFObject_Name) {
    if (PDFInterpret_NameStr(pdf, dest, &name) != 0 || name == nullptr) return PDF_Error_Syntax;
  } else if (dest->kind == PDFObject_String) {
    PDFStringBody *s = (PDFStringBody *)dest->value.p;
    // A longer string is cut to 255 bytes so that the terminator fits.
    size_t n = s->length < sizeof buffer - 1 ? s->length : sizeof buffer - 1;
    memcpy(buffer, PDFString_bytes(s), n);
    buffer[n] = 0;
    name = buffer;
  } else {
    return PDF_Error_Syntax;
  }
  PDFObject *value = nullptr;
  // The name tree is searched first and the /Dests dictionary second; failure of the first search
  // only leads to the second.
  if (PDFLookup_NameTree(pdf, name, &value) != 0 || value == nullptr) {
    value = nullptr;
    if (PDFLookup_Dests(pdf, name, &value) != 0) value = nullptr;
  }
  // A named destination may be wrapped in a dictionary, whose /D entry then holds the actual
  // array.
  if (value != nullptr && PDFObject_dictBody(value) != nullptr && value->kind == PDFObject_Dictionary)
    value = lookup(pdf, value, PDFName_D);
  if (value == nullptr || value->kind != PDFObject_Array) return PDF_Error_Syntax;
  return makeUrl(pdf, value, out, size);
}

// Adds a positioned group with one rectangular path, either the visible stroked border or the
// filled area that takes the link. On success the caller owns the handle in out and must release
// it; on failure the handle is released here and out stays null.
int makeRectGroup(const LinkRect *link, int stroked, Edr_Obj *out) {
  PDFFile *pdf = link->pdf;
  Edr *doc = pdf->document;
  *out = nullptr;
  Edr_Obj group = nullptr;
  int err = Edr_Primitive_group(doc, link->parent, Edr_InsertPosition_LastChild, 0, &group);
  if (err != 0) return err;
  Edr_Style_Property p = {};
  Edr_Style_setPropertyPosition(&p, Edr_StyleP_Position, Edr_StyleV__PositionedOrigins, 0, 0);
  err = Edr_Primitive_style(doc, group, Edr_InsertPosition_LastChild, nullptr, &p);
  Edr_Style_destroyProperty(&p);
  if (err == 0) {
    Edr_Style_setPropertyType(&p, Edr_StyleP_KeldaPathStyle, stroked ? Edr_StyleV_Stroked : Edr_StyleV_Filled);
    err = Edr_Primitive_style(doc, group, Edr_InsertPosition_LastChild, nullptr, &p);
  }
  if (err == 0) {
    if (stroked) {
      const uint8_t c[4] = {link->r, link->g, link->b, 255};
      Edr_Style_setPropertyColor(&p, Edr_StyleP_KeldaStrokeColor, c);
      err = Edr_Primitive_style(doc, group, Edr_InsertPosition_LastChild, nullptr, &p);
      if (err == 0) {
        Edr_Style_setPropertyLength(&p, Edr_StyleP_KeldaStrokeWidth, link->width);
        err = Edr_Primitive_style(doc, group, Edr_InsertPosition_LastChild, nullptr, &p);
      }
    } else {
      // The last value is the alpha: the area is fully transparent and only serves as the
      // clickable shape.
      const uint8_t c[4] = {127, 255, 255, 0};
      Edr_Style_setPropertyColor(&p, Edr_StyleP_Color, c);
      err = Edr_Primitive_style(doc, group, Edr_InsertPosition_LastChild, nullptr, &p);
    }
  }
  Wasp_Path *path = nullptr;
  if (err == 0) err = Wasp_Path_create(&path, 0x10000);
  if (err == 0) {
    // A stroke is centred on its path, so the path moves inwards by half the width to keep the
    // border within the rectangle. Width 910 moves each side by 455.
    int32_t inset = stroked ? link->width / 2 : 0;
    BoundingBox b = {link->x0 + inset, link->y0 + inset, link->x1 - inset, link->y1 - inset};
    err = Wasp_Path_box(path, &b);
    if (err == 0) err = Edr_Primitive_path(doc, group, Edr_InsertPosition_LastChild, nullptr, path);
    else Wasp_Path_destroy(path);
  }
  if (err != 0) {
    Edr_Obj_releaseHandle(doc, group);
    return err;
  }
  *out = group;
  return 0;
}

// Maps /Rect to the page group, where y runs upwards and the top edge is 0, so y values on the
// page lie between -hd and 0. It draws the border if there is one, then returns the transparent
// area for the link.
int makeClickableRectangle(PDFFile *pdf, PDFInterpreter *in, PDFObject *annot, Edr_Obj *out) {
  *out = nullptr;
  const PDFPageRecord *page = (const PDFPageRecord *)pdf->pageRecord;
  float rect[4];
  PDFObject *r = lookup(pdf, annot, PDFName_Rect);
  int err = r != nullptr ? PDFLookup_Array_AsFloats(pdf, r, 4, rect) : PDF_Error_ArrayMissing;
  if (err != 0) return err;
  int32_t l = toUnits(rect[0] - page->cropBox[0]), b = toUnits(rect[1] - page->cropBox[1]);
  int32_t rr = toUnits(rect[2] - page->cropBox[0]), t = toUnits(rect[3] - page->cropBox[1]);
  int32_t wd = pdf->pageWidth, hd = pdf->pageHeight;
  LinkRect link = {};
  link.pdf = pdf;
  link.parent = in->target;
  int32_t rot = page->rotate;
  int32_t box[4];
  if (rot == 90 || rot == -270) {
    box[0] = b, box[1] = -l, box[2] = t, box[3] = -rr;
  } else if (rot == 180 || rot == -180) {
    box[0] = wd - rr, box[1] = -b, box[2] = wd - l, box[3] = -t;
  } else if (rot == 270 || rot == -90) {
    box[0] = wd - t, box[1] = l - hd, box[2] = wd - b, box[3] = rr - hd;
  } else {
    // On an unrotated page 792 points high, hd is 720896. An edge at 720 points is 655360 units,
    // so its y is -65536, one inch below the top.
    box[0] = l, box[1] = b - hd, box[2] = rr, box[3] = t - hd;
  }
  // Neither the order of the corners in /Rect nor the rotation guarantees a sorted box, so it is
  // sorted here for LinkRect.
  link.x0 = box[0] < box[2] ? box[0] : box[2];
  link.x1 = box[0] < box[2] ? box[2] : box[0];
  link.y0 = box[1] < box[3] ? box[1] : box[3];
  link.y1 = box[1] < box[3] ? box[3] : box[1];
  PDFObject *c = lookup(pdf, annot, PDFName_C);
  if (c != nullptr) {
    float rgb[3];
    if ((err = PDFLookup_Array_AsFloats(pdf, c, 3, rgb)) != 0) return err;
    uint8_t *dst[3] = {&link.r, &link.g, &link.b};
    for (int i = 0; i < 3; i++) {
      float v = rgb[i] > 1 ? 1 : rgb[i];
      *dst[i] = v < 0 ? 0 : (uint8_t)PDF_floatToInt(v * 255.0f + 0.5f);
    }
  }
  // The default border is one point wide: 65536 / 72 is about 910.
  link.width = 910;
  PDFObject *border = lookup(pdf, annot, PDFName_Border);
  if (border != nullptr) {
    float bw[3];
    if ((err = PDFLookup_Array_AsFloats(pdf, border, 3, bw)) != 0) return err;
    link.width = toUnits(bw[2]);
  }
  PDFObject *bs = lookup(pdf, annot, PDFName_BS);
  PDFObject *w = bs != nullptr ? lookup(pdf, bs, PDFName_W) : nullptr;
  float wv = 0;
  // The width in /BS is read after /Border and so takes precedence when both are present.
  if (w != nullptr && PDFInterpret_Number_float(pdf, w, &wv) == 0) link.width = toUnits(wv);
  // A width of 0 asks for no border, but the clickable area is still made.
  if (link.width > 0) {
    Edr_Obj border = nullptr;
    if ((err = makeRectGroup(&link, 1, &border)) != 0) return err;
    Edr_Obj_releaseHandle(pdf->document, border);
  }
  return makeRectGroup(&link, 0, out);
}

// Takes over url and destroys it on success and failure alike, so callers must not use it
// afterwards.
int attachLink(PDFFile *pdf, PDFInterpreter *in, PDFObject *annot, Url *url) {
  if (url == nullptr) return Error_OutOfMemory;
  Edr_Obj rect = nullptr;
  int err = makeClickableRectangle(pdf, in, annot, &rect);
  if (err == 0) err = Edr_Obj_setHyperlink(pdf->document, rect, url, 0);
  Edr_Obj_releaseHandle(pdf->document, rect);
  Url_destroy(url);
  return err;
}

// The first line of a link text without leading white space, or null.
Url *textUrl(PDFFile *pdf, PDFObject *o, int relative) {
  PDFStringBody *s = nullptr;
  if (o == nullptr || PDFInterpret_String(pdf, o, &s) != 0) return nullptr;
  const unsigned char *b = PDFString_bytes(s);
  uint32_t i = 0, n = s->length;
  while (i < n && (b[i] == ' ' || b[i] == '\t' || b[i] == '\n' || b[i] == '\r' || b[i] == '\f')) i++;
  uint32_t end = i;
  while (end < n && b[end] != '\n' && b[end] != '\r' && b[end] != 0) end++;
  // A text of nothing but white space gives no link.
  if (end == i) return nullptr;
  uint16_t *text = (uint16_t *)Pal_Mem_malloc((end - i + 1) * sizeof(uint16_t));
  if (text == nullptr) return nullptr;
  // Bytes are widened one to one to 16-bit units, without any character decoding.
  for (uint32_t k = i; k < end; k++) text[k - i] = b[k];
  text[end - i] = 0;
  Url *url = Url_create(text);
  Pal_Mem_free(text);
  if (url != nullptr && relative) {
    Url *source = nullptr;
    if (Edr_getSourceUrl(pdf->document, &source) == 0 && source != nullptr) {
      // A file named by the link is relative to the document's own address. If that address is not
      // available, the url is returned unresolved.
      Url *resolved = Url_resolve(source, url);
      Url_destroy(url);
      url = resolved;
    }
    Url_destroy(source);
  }
  return url;
}

// Null covers both an unresolvable destination and a failure to create the url; drawAnnotations
// then leaves out the link without failing the page.
Url *destUrl(PDFFile *pdf, PDFObject *dest) {
  uint16_t text[80];
  if (resolveDest(pdf, dest, text, 80) != 0 || text[0] == 0) return nullptr;
  return Url_create(text);
}

// For each annotation the appearance is drawn first and the link area added after it. An
// unreadable /Annots entry means there is nothing to draw, while an error returned from inside the
// loop leaves the remaining annotations out.
int drawAnnotations(PDFFile *pdf, PDFInterpreter *in, PDFObject *pageObject) {
  PDFObject *annots = lookup(pdf, pageObject, PDFName_Annots);
  int32_t count = 0;
  if (annots == nullptr || PDFObject_Length(pdf, annots, &count) != 0) return 0;
  for (int32_t i = 0; i < count; i++) {
    PDFObject *a = nullptr;
    int err = PDFLookup_Array(pdf, i, annots, &a);
    if (err != 0) return err;
    if (a == nullptr || PDFObject_dictBody(a) == nullptr) continue;
    int32_t flags = 0;
    PDFObject *f = lookup(pdf, a, PDFName_F);
    // The bits 1, 2 and 32 are the standard's Invisible, Hidden and NoView flags. An annotation
    // with one of them gets neither appearance nor link; flags that cannot be read count as none.
    if (f != nullptr && PDFInterpret_Number_int(pdf, f, &flags) == 0 && (flags & (1 | 2 | 32)) != 0) continue;
    PDFObject *ap = lookup(pdf, a, PDFName_AP);
    if (ap != nullptr) {
      PDFObject *n = lookup(pdf, ap, PDFName_N);
      PDFObject *stream = nullptr;
      if (n != nullptr && n->kind == PDFObject_Stream) {
        stream = n;
      } else if (n != nullptr && n->kind == PDFObject_Dictionary) {
        // A dictionary holds one appearance per state, such as the on and off looks of a check
        // box, and /AS names the current one.
        int32_t state = 0;
        PDFObject *as = lookup(pdf, a, PDFName_AS);
        if (as == nullptr) return PDF_Error_NameMissing;
        if ((err = PDFInterpret_Name(pdf, as, &state)) != 0) return err;
        stream = lookup(pdf, n, state);
      }
      if (stream == nullptr || stream->kind != PDFObject_Stream) continue;
      float rect[4];
      PDFObject *r = lookup(pdf, a, PDFName_Rect);
      if (r != nullptr && PDFLookup_Array_AsFloats(pdf, r, 4, rect) == 0) {
        // A failing appearance is noted on the file but does not end the loop, so the annotation's
        // link is still attached.
        if ((err = PDFXObject_form(pdf, in, rect, stream)) != 0) PDFFile_ignoreError(pdf, err);
      }
    }
    PDFObject *dest = lookup(pdf, a, PDFName_Dest);
    // A direct destination takes precedence; the action in /A is looked at only when /Dest is
    // absent.
    if (dest != nullptr) {
      Url *url = destUrl(pdf, dest);
      if (url == nullptr) continue;
      if ((err = attachLink(pdf, in, a, url)) != 0) return err;
      continue;
    }
    PDFObject *action = lookup(pdf, a, PDFName_A);
    if (action == nullptr || lookup(pdf, a, PDFName_Rect) == nullptr) continue;
    int32_t s = -1;
    if (nameOf(pdf, lookup(pdf, action, PDFName_S), &s) != 0) continue;
    Url *url = nullptr;
    if (s == PDFName_URI) {
      url = textUrl(pdf, lookup(pdf, action, PDFName_URI), 0);
    } else if (s == PDFName_GoToR) {
      PDFObject *file = lookup(pdf, action, PDFName_F);
      // The target file may be a plain string or a file specification dictionary, whose /F entry
      // holds the string.
      if (file != nullptr && file->kind == PDFObject_Dictionary) file = lookup(pdf, file, PDFName_F);
      url = textUrl(pdf, file, 1);
    } else if (s == PDFName_GoTo) {
      url = destUrl(pdf, lookup(pdf, action, PDFName_D));
    } else {
      continue;
    }
    if (url == nullptr) continue;
    if ((err = attachLink(pdf, in, a, url)) != 0) return err;
  }
  return 0;
}

// A zero-filled box, as in a fresh page record, counts as empty; this is how PDFDisplay_PageNumber
// detects boxes the file did not give.
int emptyBox(const float *b) { return b[0] >= b[2] && b[1] >= b[3]; }

} // namespace

// Builds page n, counted from 1: finds it through the page index while inherited attributes are
// merged, sets up its group, name and size, then runs content and annotations. Failures before the
// content end the page; most later ones are handed to PDFFile_ignoreError so that the rest still
// appears.
int PDFDisplay_PageNumber(PDFFile *pdf, int32_t n) {
  PDFPageRecord page = {};
  void *savedRecord = pdf->pageRecord;
  // The record lives on this stack frame, so the pointer is valid only during the call and the old
  // one is put back at the end.
  pdf->pageRecord = &page;
  Edr *doc = pdf->document;
  int err = 0;
  // Declared ahead of the first goto, because C++ does not allow a jump past an initialised
  // variable into its scope; later variables sit in blocks of their own for the same reason.
  PDFObject *pages = nullptr, *typeObject = nullptr;
  PDFObject *pageObject = nullptr;
  Edr_Obj group = nullptr;
  PDFInterpreter *in = nullptr;
  if ((err = lookupRequired(pdf, pdf->catalog, PDFName_Pages, &pages)) != 0) goto out;
  if (pages == nullptr || PDFObject_dictBody(pages) == nullptr) {
    err = PDF_Error_DictMissing;
    goto out;
  }
  {
    int32_t type = -1;
    if ((err = lookupRequired(pdf, pages, PDFName_Type, &typeObject)) != 0) goto out;
    if ((err = nameOf(pdf, typeObject, &type)) != 0) goto out;
    if (type != -1 && type != PDFName_Pages) {
      err = PDF_Error_PagesType;
      goto out;
    }
    if ((err = traversetopage(pdf, &page, pages, n, &pageObject)) != 0) goto out;
    if ((err = lookupRequired(pdf, pageObject, PDFName_Type, &typeObject)) != 0) goto out;
    if ((err = nameOf(pdf, typeObject, &type)) != 0) goto out;
    if (type != -1 && type != PDFName_Page) {
      err = PDF_Error_PageType;
      goto out;
    }
  }
  // The page's own attributes go in last, over those inherited from its ancestors.
  if ((err = mergegraphicscontext(pdf, &page, pageObject)) != 0) goto out;
  if (emptyBox(page.mediaBox)) {
    err = PDF_Error_EmptyMediaBox;
    goto out;
  }
  {
    float *boxes[4] = {page.cropBox, page.bleedBox, page.trimBox, page.artBox};
    // A missing crop, bleed, trim or art box takes the media box, so the size and link code below
    // can rely on the crop box.
    for (int i = 0; i < 4; i++)
      if (emptyBox(boxes[i])) memcpy(boxes[i], page.mediaBox, sizeof page.mediaBox);
  }
  {
    PDFObject *contents = nullptr;
    // The result is held back until the group exists, so a page with unreadable contents still
    // takes its place in the document.
    int lookupErr = PDFLookup_Dictionary(pdf, PDFName_Contents, pageObject, &contents);
    // A page built on demand already has the group made by PDFDisplay_PlaceHolder and fills that
    // one; a new group is added only if none is there.
    group = Edr_getSectionGroup(doc, n - 1);
    if (group == nullptr &&
        (err = Edr_Primitive_group(doc, (Edr_Obj)pdf->parentGroup, Edr_InsertPosition_LastChild, 0, &group)) != 0)
      goto out;
    if ((err = lookupErr) != 0) goto out;
    uint16_t anchor[64];
    int anchorErr = makeAnchor(pdf, pageObject, anchor, 64);
    // The name serves links only, so other failures leave the page unnamed and go on; memory and
    // shut-down failures end it.
    if (anchorErr == Error_OutOfMemory || anchorErr == Error_Shutdown) {
      err = anchorErr;
      goto out;
    }
    if (anchorErr == 0) {
      size_t len = 0;
      while (anchor[len] != 0) len++;
      if ((err = Edr_Obj_setGroupNameString(doc, group, anchor, len)) != 0) goto out;
    }
    int32_t h = toUnits(page.cropBox[3] - page.cropBox[1]), w = toUnits(page.cropBox[2] - page.cropBox[0]);
    if (isRotated(page.rotate)) {
      int32_t t = h;
      h = w;
      w = t;
    }
    // Must be set before the annotations run, since link rectangles and view suffixes are computed
    // from the displayed size.
    pdf->pageHeight = h;
    pdf->pageWidth = w;
    int32_t selector = 0;
    if ((err = sizeRule(pdf, n, w, h, &selector)) != 0) goto out;
    if ((err = Edr_Obj_setGroupType(doc, group, selector)) != 0) goto out;
    if ((err = PDFInterpret_init(pdf, group, &in)) != 0) goto out;
    int contentErr = PDFStream_interpret(pdf, contents, in, nullptr, nullptr, nullptr);
    // What the content left on the stack or open goes before the annotations.
    PDFInterpret_clearOpstack(pdf, in);
    // Saved graphics states the content did not restore are popped, so the annotations start from
    // the outermost state. The loop also ends if a pop fails.
    int popErr = 0;
    while (in->gs->saved != nullptr && popErr == 0) popErr = PDFInterpret_PopGState(pdf, in);
    // The content's last text and paths go before the annotations' objects.
    int flushErr = PDFGenerate_TextFlush(pdf, in);
    if (flushErr == 0) flushErr = PDFGenerate_PathFlush(pdf, in);
    if (flushErr != 0) PDFFile_ignoreError(pdf, flushErr);
    // After a shut-down nothing more is drawn. Other content errors are recorded and the
    // annotations still follow, so a page with broken content keeps its links.
    if (contentErr != Error_Shutdown) {
      if (contentErr != 0) PDFFile_ignoreError(pdf, contentErr);
      if (popErr != 0) PDFFile_ignoreError(pdf, popErr);
      int annotErr = drawAnnotations(pdf, in, pageObject);
      if (annotErr != 0) PDFFile_ignoreError(pdf, annotErr);
    } else {
      err = contentErr;
    }
  }
out:
  // Reached on success and failure alike. The interpreter goes first, then the resources and font
  // handles gathered for the page, and the group handle after them.
  if (in != nullptr && PDFInterpret_fin(pdf, in) == Error_OutOfMemory) Error_setIgnoreErrOom();
  PDFResource_Clear(pdf);
  PDFFont_clearHandles(pdf);
  if (group != nullptr) Edr_Obj_releaseHandle(doc, group);
  if (err == 0 && n == 1 && Edr_getOnDemandLoading(doc)) Edr_setPageFullyTranslated(doc, 0);
  pdf->pageRecord = savedRecord;
  return err;
}

// Adds an empty group that keeps the place of page n until it is requested; PDFDisplay_PageNumber
// later finds it as the section group.
int PDFDisplay_PlaceHolder(PDFFile *pdf, int32_t n) {
  Edr *doc = pdf->document;
  Edr_Obj group = nullptr;
  int err = Edr_Primitive_group(doc, (Edr_Obj)pdf->parentGroup, Edr_InsertPosition_LastChild, 0, &group);
  if (err != 0) return err;
  err = Edr_setPlaceHolderState(doc, n - 1, 1);
  // Type 1 is the size rule made for page 1, which is built before the placeholders, so until it
  // is built a page is assumed to have the first page's size.
  if (err == 0) err = Edr_Obj_setGroupType(doc, group, 1);
  Edr_Obj_releaseHandle(doc, group);
  return err;
}

// Reverses the suffix written by makeUrl. The box is zeroed first, so an anchor without a
// well-formed suffix gives a zero box and no error.
int PDFDisplay_DecodeUrlAnchor(void *document, const uint16_t *anchor, int32_t box[4]) {
  if (document == nullptr || anchor == nullptr || box == nullptr) return 0;
  box[0] = box[1] = box[2] = box[3] = 0;
  const uint16_t *comma = anchor;
  while (*comma != 0 && *comma != ',') comma++;
  if (*comma != ',') return 0;
  int32_t v[4];
  for (int i = 0; i < 4; i++) {
    uint16_t c = comma[1 + i];
    // This also catches a suffix that is too short: its terminator is below 32, so nothing behind
    // it is read.
    if (c < 32 || c > 126) return 0;
    v[i] = c - 32 > 94 ? 94 : c - 32;
  }
  // Exactly four characters must follow the comma; longer tails are not treated as a view.
  if (comma[5] != 0) return 0;
  static const uint16_t empty[1] = {0};
  BoundingBox b = {};
  int32_t pageNumber = 0;
  int err = Edr_Dom_getAnchorBox((Edr *)document, empty, &b, &pageNumber);
  if (err != 0) return err;
  // 64-bit arithmetic keeps the differences and the products with values up to 94 from
  // overflowing.
  int64_t W = (int64_t)b.x1 - b.x0, H = (int64_t)b.y1 - b.y0;
  int64_t x0 = b.x0 + W * v[0] / 94;
  // The suffix measures down from the top while y grows upwards here, so the offset is subtracted
  // from the upper edge. For a height of 720896, the value 47 lands 360448 below the top.
  int64_t y1 = b.y1 - H * v[1] / 94;
  // An extent of 0 means none was given and reaches to the page edge, as for XYZ with a zoom of 0.
  int64_t x1 = v[2] == 0 ? b.x1 : x0 + W * v[2] / 94;
  int64_t y0 = v[3] == 0 ? b.y0 : y1 - H * v[3] / 94;
  // Offset and extent together can pass the edge, for instance 60 + 47 steps of 94, so the result
  // is cut to the page.
  auto clamp = [](int64_t x, int32_t lo, int32_t hi) { return (int32_t)(x < lo ? lo : x > hi ? hi : x); };
  box[0] = clamp(x0, b.x0, b.x1);
  box[1] = clamp(y0, b.y0, b.y1);
  box[2] = clamp(x1, b.x0, b.x1);
  box[3] = clamp(y1, b.y0, b.y1);
  return 0;
}

// Harmless when there is no index. Clearing the pointer makes the next page request read the tree
// again.
void PDFPageIndex_destroy(PDFFile *pdf) {
  if (pdf == nullptr || pdf->pageIndex == nullptr) return;
  Pal_Mem_free(pdf->pageIndex->pages);
  Pal_Mem_free(pdf->pageIndex->nodes);
  Pal_Mem_free(pdf->pageIndex);
  pdf->pageIndex = nullptr;
}
