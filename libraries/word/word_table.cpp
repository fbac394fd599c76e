// Word tables into the document.
#include "libraries/word/word_table.h"

#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/word/word_support.h"

namespace {
// Builds table, row group, row and cell groups from a run of Word paragraphs, and turns property
// lists into shared style rules. MSWord_Edr_Table_getParent opens the groups a paragraph needs and
// closes those it has left, while MSWord_Edr_Table_checkState records cell and row ends that take
// effect at the next getParent call. A row is therefore styled late, once its properties have
// arrived and it is known whether another row follows. Each nesting level has its own state,
// linked through inner. Styling errors don't stop the table: they collect in the state until
// MSWord_Edr_Table_finalise returns the first.
int isInterned(const Edr_StyleRule *candidate, void *styling) {
  return Edr_StyleRule_getSimpleSelector(candidate) >= ((const MSWord_Styling *)styling)->firstStyle;
}
} // namespace

// Resets only the lookup index. The sheet is destroyed separately by
// MSWord_Edr_Styling_releaseState.
void MSWord_Styling_release(MSWord_Styling *styling) {
  if (styling != nullptr) Edr_StyleRuleIndex_reset(&styling->index);
}

// Swaps a rule for the id of an equal rule in the sheet, adding it under a new id if there is
// none. Only rules numbered firstStyle or above are accepted as equal, so the sheet's
// lower-numbered styles are never shared this way. *rule is null on return in every case, success
// or failure; a null rule gives id 0.
int MSWord_Styling_intern(MSWord_Styling *s, Edr_StyleRule **rule, int32_t *id) {
  *id = 0;
  if (*rule == nullptr) return 0;
  Edr_StyleSheet_lock(s->sheet);
  Edr_StyleRule *equal = nullptr;
  Edr_StyleRuleIndex_find(&s->index, s->sheet, *rule, isInterned, s, &equal);
  if (equal != nullptr) {
    // The id is read while the sheet is still locked, as equal points at a rule found in that
    // sheet.
    int32_t name = Edr_StyleRule_getSimpleSelector(equal);
    Edr_StyleSheet_unlock(s->sheet);
    Edr_StyleRule_destroy(*rule);
    *rule = nullptr;
    *id = name;
    return 0;
  }
  Edr_StyleSheet_unlock(s->sheet);
  int err = Edr_StyleRule_setStyleNameSelector(*rule, s->nextStyle);
  if (err == 0) err = Edr_StyleSheet_addRule(s->sheet, rule);
  // The number is used up only on success, so a failed add leaves it for the next rule.
  if (err == 0) *id = s->nextStyle++;
  Edr_StyleRule_destroy(*rule);
  *rule = nullptr;
  return err;
}

namespace {

// The looks whose shading is not 8/1/0 throughout: icoFore/icoBack/ipat
// for positions 0-15.
struct Look {
  uint8_t look;
  const char *shading;
};
// Each string must hold 16 triples, because lookShading reads on to the requested position without
// checking for the end. In 16/8/1 pattern 1 means all foreground, giving colour 16, a grey of 192.
// In 1/8/5 a quarter of black over white gives 191.
const Look Looks[] = {
    {3, "1/8/1 1/8/1 1/8/1 1/8/1 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0"},
    {5, "12/8/1 12/8/1 12/8/1 12/8/1 16/8/1 8/1/0 8/1/0 8/1/0 16/8/1 8/1/0 8/1/0 8/1/0 16/8/1 8/1/0 8/1/0 8/1/0"},
    {6, "9/8/1 9/8/1 9/8/1 9/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1"},
    {7, "9/8/8 9/8/8 9/8/8 9/8/8 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0"},
    {8, "1/8/1 1/8/1 1/8/1 1/8/1 9/8/1 10/8/1 10/8/1 10/8/1 9/8/1 10/8/1 10/8/1 10/8/1 9/8/1 10/8/1 10/8/1 10/8/1"},
    {9, "13/8/1 13/8/1 13/8/1 13/8/1 7/8/4 7/8/4 7/8/4 7/8/4 7/8/4 7/8/4 7/8/4 7/8/4 7/8/4 7/8/4 7/8/4 7/8/4"},
    {10, "1/8/1 10/8/1 10/8/1 10/8/1 10/8/1 10/8/5 10/8/5 10/8/5 10/8/1 10/8/5 10/8/5 10/8/5 10/8/1 10/8/5 10/8/5 10/8/5"},
    {11, "1/8/5 7/8/5 1/8/5 1/8/5 1/8/5 7/8/5 1/8/5 1/8/5 1/8/5 7/8/5 1/8/5 1/8/5 1/8/5 7/8/5 1/8/5 1/8/5"},
    {12, "9/8/1 9/8/1 9/8/1 9/8/1 1/8/6 4/8/5 1/8/6 1/8/6 1/8/6 4/8/5 1/8/6 1/8/6 1/8/6 4/8/5 1/8/6 1/8/6"},
    {13, "9/8/1 9/8/1 9/8/1 9/8/1 16/8/1 1/8/3 16/8/1 16/8/1 16/8/1 1/8/3 16/8/1 16/8/1 16/8/1 1/8/3 16/8/1 16/8/1"},
    {14, "1/8/1 1/8/1 1/8/1 1/8/1 10/8/8 1/8/3 10/8/8 10/8/8 10/8/8 1/8/3 10/8/8 10/8/8 10/8/8 1/8/3 10/8/8 10/8/8"},
    {15, "16/8/1 0/0/0 16/8/1 16/8/1 16/8/1 0/0/0 16/8/1 16/8/1 16/8/1 0/0/0 16/8/1 16/8/1 16/8/1 0/0/0 16/8/1 16/8/1"},
    {18, "7/8/6 7/8/6 7/8/6 7/8/6 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0"},
    {19, "7/8/6 7/8/6 7/8/6 7/8/6 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0"},
    {23, "9/8/1 9/8/1 9/8/1 9/8/1 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0"},
    {24, "16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0"},
    {25, "10/11/11 10/11/11 10/11/11 10/11/11 4/8/4 4/8/4 4/8/4 4/8/4 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0"},
    {27, "15/8/1 15/8/1 15/8/1 15/8/1 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0"},
    {29, "1/8/8 1/8/8 1/8/8 1/8/8 1/8/5 1/8/5 1/8/5 1/8/5 1/8/8 1/8/8 1/8/8 1/8/8 1/8/8 1/8/8 1/8/8 1/8/8"},
    {30, "16/8/1 16/8/1 16/8/1 16/8/1 1/8/4 1/8/4 1/8/4 1/8/4 7/8/5 7/8/5 7/8/5 7/8/5 7/8/5 7/8/5 7/8/5 7/8/5"},
    {31, "7/8/1 7/8/1 7/8/1 7/8/1 7/8/5 7/8/5 7/8/5 7/8/5 6/8/8 6/8/8 6/8/8 6/8/8 6/8/8 6/8/8 6/8/8 6/8/8"},
    {32, "16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1"},
    {33, "16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1 16/8/1"},
    {34, "16/8/1 16/8/8 16/8/1 16/8/1 16/8/1 16/8/8 16/8/1 16/8/1 16/8/1 16/8/8 16/8/1 16/8/1 16/8/1 16/8/8 16/8/1 16/8/1"},
    {35, "1/8/4 1/8/4 1/8/4 1/8/4 1/8/2 1/8/2 1/8/2 1/8/2 1/8/4 1/8/4 1/8/4 1/8/4 1/8/4 1/8/4 1/8/4 1/8/4"},
    {37, "1/8/1 1/8/1 1/8/1 1/8/1 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0"},
    {38, "8/1/0 8/1/0 8/1/0 8/1/0 14/8/5 14/8/5 14/8/5 14/8/5 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0 8/1/0"},
    {39, "8/1/0 8/1/0 8/1/0 8/1/0 11/8/5 8/1/0 8/1/0 8/1/0 11/8/5 8/1/0 8/1/0 8/1/0 11/8/5 8/1/0 8/1/0 8/1/0"},
};

// Reads one number and steps over the single separator after it, slash or space. At the end of the
// string the pointer stays on the terminator.
int readNumber(const char **p) {
  int n = 0;
  while (**p >= '0' && **p <= '9') n = n * 10 + (*(*p)++ - '0');
  if (**p != 0) (*p)++;
  return n;
}

// Twips to 16.16 inches: 720 becomes 32768, half an inch. The product needs 64 bits, since 32768
// twips would already overflow 32.
int32_t toInches(int32_t twips) { return (int32_t)((int64_t)twips * 65536 / 1440); }





// Keeps the first error and lets the work go on. A later out-of-memory error is only reported
// through Error_setIgnoreErrOom.
void note(MSWord_TableState *t, int err) {
  if (err == 0) return;
  if (t->error == 0) t->error = err;
  else if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// Gives a group one more rule: a group already styled keeps its style and
// gains the new one's properties through a second rule.
int styleGroup(MSWord_TableState *t, Edr_Obj group, Edr_StyleRule **rule) {
  int32_t id = 0;
  int err = MSWord_Styling_intern(t->styling, rule, &id);
  // Interning has taken the rule by now, so the caller's pointer is null. The group refers to the
  // style by id, and cells with equal properties share one rule.
  if (err == 0 && id != 0) err = Edr_Obj_setGroupStyle(t->doc, group, id);
  return err;
}

// Edges one unit apart count as the same: 5000 matches 5001 but not 5002. This lets merged cells
// line up across rows whose edges differ slightly.
int near(int32_t a, int32_t b) { return a - b <= 1 && b - a <= 1; }

// Ends the open vertical merge with these edges, if there is one, and writes its row count on the
// cell that started it. A merge that never grew past one row gets no span property.
void closeSpan(MSWord_TableState *t, int32_t left, int32_t right) {
  if (left == right) return;
  for (MSWord_RowSpan &s : t->spans) {
    if (s.cell == nullptr || !near(s.left, left) || !near(s.right, right)) continue;
    if (s.rows >= 2) {
      Edr_StyleRule *rule = nullptr;
      int err = Edr_StyleRule_create(&rule);
      if (err == 0) err = MSWord_Rule_addNumber(rule, Edr_StyleP_KeldaTableRowSpan, s.rows);
      if (err == 0) err = styleGroup(t, s.cell, &rule);
      Edr_StyleRule_destroy(rule);
      note(t, err);
    }
    // The slot owns this handle, claimed in cellRule. A null cell marks the slot as free again.
    Edr_Obj_releaseHandle(t->doc, s.cell);
    s.cell = nullptr;
    return;
  }
}

// Every slot before the current one is already empty, so the first match closeSpan finds is the
// current slot itself. Slots are opened only for cells with left != right, which closeSpan
// requires.
void closeAllSpans(MSWord_TableState *t) {
  for (MSWord_RowSpan &s : t->spans)
    if (s.cell != nullptr) closeSpan(t, s.left, s.right);
}

// The column span of a cell from the boundaries known.
void spanColumns(MSWord_TableState *t, Edr_Obj cell, int32_t left, int32_t right) {
  // bounds holds the left edges seen so far. With 0, 2000 and 4000, a cell from 0 to 4000 has 2000
  // strictly inside and spans 2 columns; the edge at its right end isn't counted.
  int32_t n = 1;
  int known = 0;
  for (int32_t i = 0; i < t->boundCount; i++) {
    if (t->bounds[i] > left && t->bounds[i] < right) n++;
    if (t->bounds[i] == left) known = 1;
  }
  // A left edge can be absent only once bounds has filled up; the count then rests on the inner
  // edges alone.
  if (!known && n > 0) n--;
  if (n < 2) return;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err == 0) err = MSWord_Rule_addNumber(rule, Edr_StyleP_KeldaTableColSpan, n);
  if (err == 0) err = styleGroup(t, cell, &rule);
  Edr_StyleRule_destroy(rule);
  note(t, err);
}

// Column spans wait until the table closes, because a later row may still add a boundary inside an
// earlier cell.
void spanRecorded(MSWord_TableState *t) {
  for (int32_t i = 0; i < t->recordedCount; i++) {
    spanColumns(t, t->recorded[i].cell, t->recorded[i].left, t->recorded[i].right);
    Edr_Obj_releaseHandle(t->doc, t->recorded[i].cell);
    t->recorded[i].cell = nullptr;
  }
  t->recordedCount = 0;
}

// Row kinds: 1 first, 2 and 3 alternating, 4 last, 5 the only row. rowCount already includes the
// row being styled, so rows 2, 3 and 4 give 2, 3 and 2.
int rowKindOf(const MSWord_TableState *t, int last) {
  int32_t n = t->rowCount;
  if (n == 1) return last ? 5 : 1;
  if (last) return 4;
  int32_t k = n - 2;
  // Look 25 alternates in pairs: rows 2 and 3 are kind 2, rows 4 and 5 kind 3.
  if (t->finished.tlp.itl == 25) k /= 2;
  return k % 2 == 0 ? 2 : 3;
}

// The cell's side border, falling back on the table's borders.
const WordBRC *cellBorder(const WordTAP *tap, int side, int kind, int cell, int cells) {
  const WordBRC *own = &tap->rgtc[cell].brc[side];
  // Types 0 and 255 both count as not set on the cell itself.
  if (own->brcType != 0 && own->brcType != 255) return own;
  const WordBRC *top = &tap->rgbrcTable[0], *left = &tap->rgbrcTable[1], *bottom = &tap->rgbrcTable[2],
                *right = &tap->rgbrcTable[3], *insideH = &tap->rgbrcTable[4], *insideV = &tap->rgbrcTable[5];
  // The table's outer borders apply only at its edges, found by row kind for top and bottom and by
  // cell index for left and right. A null result makes addBorder add nothing.
  switch (side) {
  case 0:
    if (kind == 1 || kind == 5) return top;
    return insideH->brcType != 0 ? insideH : nullptr;
  case 1:
    if (cell == 0) return left;
    if (insideH->brcType == 0) return nullptr;
    if (insideH->brcType == 255 && insideV->brcType != 0) return insideV;
    return insideH;
  case 2:
    if (kind == 4 || kind == 5) return bottom;
    return insideH->brcType != 0 ? insideH : nullptr;
  default:
    if (cell == cells - 1) return right;
    return insideH->brcType != 0 ? insideH : nullptr;
  }
}

// Fills the rule of one cell from the row properties in t->finished. It also opens, extends or
// closes vertical merges in t->spans, so it must run once per cell, with the rows in document
// order.
int cellRule(MSWord_TableState *t, int i, int kind, Edr_StyleRule *rule) {
  WordTAP *tap = &t->finished;
  // The count comes from the document, so it is held to 0 up to the size of the cell arrays before
  // being used.
  int cells = tap->itcMac < 0 ? 0 : tap->itcMac > (int)MSWord_Table_Cells ? (int)MSWord_Table_Cells : (int)tap->itcMac;
  const WordTC *tc = &tap->rgtc[i];
  int32_t left = tap->rgdxaCenter[i], right = tap->rgdxaCenter[i + 1];
  int32_t width = right - left;
  int err = MSWord_Rule_addKeyword(rule, Edr_StyleP_Display, Edr_StyleV_TableCell);
  if (err == 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_Width, toInches(width < 0 ? 0 : width));
  // Half of the gap goes on each side of a cell, so two neighbours together make up the whole gap.
  int32_t gap = toInches((int16_t)tap->dxaGapHalf);
  if (err == 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_PaddingLeft, gap);
  if (err == 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_PaddingRight, gap);
  uint16_t flags = tc->flags;
  // 0x40 starts a vertical merge and 0x20 continues one. With both set the cell starts a new
  // merge, as 0x40 is tested first.
  if (err == 0 && (flags & 0x40)) {
    err = MSWord_Rule_addKeyword(rule, Edr_StyleP_KeldaTableCellVerticalMerging, Edr_StyleV_FirstVerticallyMergedCell);
    if (left != right) {
      // A merge still open with the same edges ends here; otherwise the rows below would be added
      // to the old one.
      closeSpan(t, left, right);
      MSWord_RowSpan *slot = nullptr;
      for (MSWord_RowSpan &s : t->spans)
        if (s.cell == nullptr) {
          slot = &s;
          break;
        }
      // With every slot taken the span is dropped and the table goes on.
      if (slot != nullptr && Edr_Obj_claimHandle(t->doc, t->cells[i], &slot->cell) == 0) {
        slot->rows = 1;
        slot->left = left;
        slot->right = right;
      }
    }
  } else if (err == 0 && (flags & 0x20)) {
    err = MSWord_Rule_addKeyword(rule, Edr_StyleP_KeldaTableCellVerticalMerging, Edr_StyleV_VerticallyMergedCell);
    if (left != right)
      for (MSWord_RowSpan &s : t->spans)
        if (s.cell != nullptr && near(s.left, left) && near(s.right, right)) {
          // Counts this row in: a starting cell followed by two continued ones reaches 3.
          s.rows++;
          break;
        }
  } else if (err == 0) {
    // An unmerged cell between the same edges ends the merge above it.
    closeSpan(t, left, right);
  }
  if (err == 0 && (flags & 1)) err = MSWord_Rule_addKeyword(rule, Edr_StyleP_KeldaTableCellHorizontalMerging, Edr_StyleV_FirstHorizontallyMergedCell);
  else if (err == 0 && (flags & 2)) err = MSWord_Rule_addKeyword(rule, Edr_StyleP_KeldaTableCellHorizontalMerging, Edr_StyleV_HorizontallyMergedCell);
  static const uint16_t aligns[4] = {Edr_StyleV_Top, Edr_StyleV_Middle, Edr_StyleV_Bottom, Edr_StyleV_Baseline};
  // Bits 7 and 8 pick the alignment: 0x80 gives index 1, Middle, and 0x100 gives index 2, Bottom.
  if (err == 0) err = MSWord_Rule_addKeyword(rule, Edr_StyleP_VerticalAlign, aligns[(flags >> 7) & 3]);
  // Background.
  uint32_t look = tap->tlp.itl > 42 ? 0 : tap->tlp.itl;
  if (err == 0 && look == 0) {
    err = MSWord_Rule_addColour(rule, Edr_StyleP_BackgroundColor, MSWord_Edr_Support_getShadingColor(tap, i, 1));
  } else if (err == 0 && (tap->tlp.grfatl & 0x02)) {
    // Makes getShadingColor read rgshd80. The flag belongs to the row's copy, so it stays cleared
    // for the remaining cells too.
    tap->fShdW10 = 0;
    uint32_t colour = 0;
    if (tap->tlp.grfatl & 0x08) {
      colour = MSWord_Edr_Support_getShadingColor(tap, i, 1);
    } else if (tap->rgshd80[0].icoFore == 1 && tap->rgshd80[0].icoBack == 8) {
      WordSHD80 shd = MSWord_Edr_Table_lookShading(look, MSWord_Edr_Table_lookPosition(&tap->tlp, kind, i, cells));
      colour = MSWord_Edr_Support_getTextShadingColor(&shd, nullptr, 1);
    } else {
      colour = MSWord_Edr_Support_getShadingColor(tap, i, 1);
    }
    err = MSWord_Rule_addColour(rule, Edr_StyleP_BackgroundColor, colour);
  }
  for (int side = 0; side < 4 && err == 0; side++)
    err = MSWord_Edr_Support_addBorder(cellBorder(tap, side, kind, i, cells), side, rule);
  // Diagonals come from the cell alone, with no table border to fall back on. Entries 4 and 5 map
  // to property sides 6 and 7.
  if (err == 0 && tc->brc[4].brcType != 0) err = MSWord_Edr_Support_addBorder(&tc->brc[4], 6, rule);
  if (err == 0 && tc->brc[5].brcType != 0) err = MSWord_Edr_Support_addBorder(&tc->brc[5], 7, rule);
  return err;
}

void closeInner(MSWord_TableState *t);

void styleRow(MSWord_TableState *t, int last) {
  // Inner tables must close first, as their baseParent is one of the cell handles let go below.
  closeInner(t);
  if (t->row == nullptr) return;
  WordTAP *tap = &t->finished;
  int kind = rowKindOf(t, last);
  int cells = tap->itcMac < 0 ? 0 : tap->itcMac > (int)MSWord_Table_Cells ? (int)MSWord_Table_Cells : (int)tap->itcMac;
  // Only cells that were both opened and described by the row properties are styled; any others
  // are just released.
  int32_t count = t->cellCount < cells ? t->cellCount : cells;
  for (int32_t i = 0; i < count; i++) {
    if (t->cells[i] == nullptr) continue;
    Edr_StyleRule *rule = nullptr;
    int err = Edr_StyleRule_create(&rule);
    if (err == 0) err = cellRule(t, (int)i, kind, rule);
    if (err == 0) err = styleGroup(t, t->cells[i], &rule);
    Edr_StyleRule_destroy(rule);
    // An error on one cell is noted and the next cell is still styled.
    note(t, err);
  }
  // Column spans.
  for (int32_t i = 0; i < count; i++) {
    int32_t left = tap->rgdxaCenter[i];
    int known = 0;
    for (int32_t k = 0; k < t->boundCount; k++) known |= t->bounds[k] == left;
    // Every left edge goes in once, by exact comparison; when bounds is full, new edges are
    // dropped.
    if (!known && t->boundCount < MSWord_Table_Cells) t->bounds[t->boundCount++] = left;
  }
  for (int32_t i = 0; i < t->cellCount; i++) {
    if (t->cells[i] == nullptr) continue;
    // Recording passes the handle on to spanRecorded. Once the list is full, the span is worked
    // out at once from the boundaries known so far.
    if (i < count && t->recordedCount < MSWord_Table_Recorded) {
      MSWord_RecordedCell *r = &t->recorded[t->recordedCount++];
      r->cell = t->cells[i];
      r->left = tap->rgdxaCenter[i];
      r->right = tap->rgdxaCenter[i + 1];
    } else {
      if (i < count) spanColumns(t, t->cells[i], tap->rgdxaCenter[i], tap->rgdxaCenter[i + 1]);
      Edr_Obj_releaseHandle(t->doc, t->cells[i]);
    }
    t->cells[i] = nullptr;
  }
  // The row.
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  int32_t first = cells > 0 ? tap->rgdxaCenter[0] : 0;
  if (tap->jc == 1) first = 0; // a centred row is placed by the table
  if (err == 0 && first != 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_MarginLeft, toInches(first));
  int32_t height = toInches((int16_t)tap->dyaRowHeight);
  // A negative height is a fixed one: -400 twips becomes 18204 with overflow hidden. A height of 0
  // sets no property.
  if (err == 0 && height < 0) {
    err = MSWord_Rule_addKeyword(rule, Edr_StyleP_Overflow, Edr_StyleV_Hidden);
    height = -height;
  }
  if (err == 0 && height != 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_Height, height);
  // A row without indent or height gets no style.
  if (err == 0 && !Edr_StyleRule_isEmpty(rule)) err = styleGroup(t, t->row, &rule);
  Edr_StyleRule_destroy(rule);
  note(t, err);
  Edr_Obj_releaseHandle(t->doc, t->row);
  t->row = nullptr;
  t->cellCount = 0;
  t->nextCell = 0;
  t->rowComplete = 0;
}

// Drops every handle and inner table without styling anything. baseParent is borrowed from the
// caller or the outer cell and so isn't released. Counters other than recordedCount are left to
// the memset in MSWord_Edr_Table_initialise.
void releaseAll(MSWord_TableState *t) {
  for (Edr_Obj &c : t->cells)
    if (c != nullptr) Edr_Obj_releaseHandle(t->doc, c), c = nullptr;
  for (int32_t i = 0; i < t->recordedCount; i++) Edr_Obj_releaseHandle(t->doc, t->recorded[i].cell);
  t->recordedCount = 0;
  for (MSWord_RowSpan &s : t->spans)
    if (s.cell != nullptr) Edr_Obj_releaseHandle(t->doc, s.cell), s.cell = nullptr;
  if (t->row != nullptr) Edr_Obj_releaseHandle(t->doc, t->row);
  if (t->body != nullptr) Edr_Obj_releaseHandle(t->doc, t->body);
  if (t->table != nullptr) Edr_Obj_releaseHandle(t->doc, t->table);
  t->row = t->body = t->table = nullptr;
  if (t->inner != nullptr) {
    releaseAll(t->inner);
    Pal_Mem_free(t->inner);
    t->inner = nullptr;
  }
}

void closeTable(MSWord_TableState *t);

// Closes the table open in the current cell (and any inside it); its
// styling error is kept as the outer table's.
void closeInner(MSWord_TableState *t) {
  MSWord_TableState *in = t->inner;
  if (in == nullptr) return;
  closeTable(in);
  // closeTable keeps error across its reset, so it can still be read here before the state is
  // freed.
  note(t, in->error);
  t->inner = nullptr;
  Pal_Mem_free(in);
}


void closeTable(MSWord_TableState *t) {
  closeInner(t);
  if (t->table == nullptr) return;
  // The last row goes first, since it adds its boundaries and cells for spanRecorded and its rows
  // to the open merges closed further down.
  styleRow(t, 1);
  spanRecorded(t);
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  // Alignment of the whole table follows the last row properties received; values other than 0, 1
  // and 2 set none.
  int16_t jc = t->finished.jc;
  if (err == 0 && (jc == 0 || jc == 1 || jc == 2))
    err = MSWord_Rule_addKeyword(rule, Edr_StyleP_TextAlign, jc == 1 ? Edr_StyleV_Center : jc == 2 ? Edr_StyleV_Right : Edr_StyleV_Left);
  if (err == 0) err = styleGroup(t, t->table, &rule);
  Edr_StyleRule_destroy(rule);
  note(t, err);
  closeAllSpans(t);
  releaseAll(t);
  // The reset below clears the whole state, so the error is carried over by hand.
  int error = t->error;
  MSWord_Edr_Table_initialise(t);
  t->error = error;
}

int group(MSWord_TableState *t, Edr_Obj parent, int32_t type, Edr_Obj *out) {
  int err = Edr_Primitive_group(t->doc, parent, Edr_InsertPosition_LastChild, 0, out);
  if (err == 0) err = Edr_Obj_setGroupType(t->doc, *out, type);
  return err;
}

} // namespace

// Positions run in fours: 0-3 first row, 4-7 and 8-11 the alternating rows, 12-15 last row. Within
// each four come first column, odd, even and last column, so kind 3 with i = 2 of 5 cells gives
// 10. The flags for heading rows, heading column and last column matter only for kinds 1, 2 and 5.
// In a one-cell row the cell counts as first.
int MSWord_Edr_Table_lookPosition(const WordTLP *tlp, int kind, int i, int cells) {
  int hdrRows = tlp->grfatl & 0x20, hdrCols = tlp->grfatl & 0x80, lastCol = tlp->grfatlHigh & 1;
  int last = i == cells - 1;
  switch (kind) {
  case 1:
  case 5:
    if (i == 0) return hdrRows ? 0 : hdrCols ? 4 : 9;
    if (last) return hdrRows ? 3 : lastCol ? 7 : 9;
    if (i % 2) return hdrRows ? 1 : 9;
    return hdrRows ? 2 : 0;
  case 2:
    if (i == 0) return hdrCols ? 4 : 9;
    if (last) return lastCol ? 7 : 9;
    return i % 2 ? 5 : 6;
  case 3: return i == 0 ? 8 : last ? 11 : i % 2 ? 9 : 10;
  default: return i == 0 ? 12 : last ? 15 : i % 2 ? 13 : 14;
  }
}

WordSHD80 MSWord_Edr_Table_lookShading(uint32_t look, int position) {
  // 8/1/0 is what any look without an entry uses; getTextShadingColor turns it into opaque white.
  WordSHD80 shd = {8, 1, 0};
  if (look > 42 || position < 0 || position > 15) return shd;
  for (const Look &l : Looks) {
    if (l.look != look) continue;
    const char *p = l.shading;
    // Triples are read from the start and overwrite each other, so the one at position is left in
    // shd.
    for (int k = 0; k <= position; k++) {
      shd.icoFore = (uint8_t)readNumber(&p);
      shd.icoBack = (uint8_t)readNumber(&p);
      shd.ipat = (uint8_t)readNumber(&p);
    }
    break;
  }
  return shd;
}

// itap counts only inside a table, where 0 and 1 both mean the outermost. Deeper nesting than
// MSWord_Table_Depth is folded into the deepest level.
int MSWord_Edr_Table_depth(const WordPAP *pap) {
  if (!pap->fInTable) return 0;
  if (pap->itap <= 1) return 1;
  return pap->itap < MSWord_Table_Depth ? (int)pap->itap : (int)MSWord_Table_Depth;
}

int MSWord_Edr_Table_isRowEnd(const WordPAP *pap) {
  int depth = MSWord_Edr_Table_depth(pap);
  // The outermost level and the inner ones carry their row-end mark in different flags.
  return depth == 1 ? pap->fTtp != 0 : depth > 1 && pap->fInnerTtp != 0;
}

// The state must be zeroed or in use beforehand, because releaseAll reads its pointers. doc,
// styling and baseParent survive the reset; errors, counts and boundaries do not.
int MSWord_Edr_Table_initialise(MSWord_TableState *t) {
  releaseAll(t);
  Edr *doc = t->doc;
  MSWord_Styling *styling = t->styling;
  Edr_Obj base = t->baseParent;
  memset(t, 0, sizeof *t);
  t->doc = doc;
  t->styling = styling;
  t->baseParent = base;
  initTAP(&t->finished);
  return 0;
}

namespace {

// The cell of the table at this level that a paragraph depth levels down
// goes under, or, for a deeper paragraph, a cell of a table inside it.
int parentAt(MSWord_TableState *t, int depth, Edr_Obj *parent) {
  int err = 0;
  if (t->table == nullptr) {
    err = group(t, t->baseParent, MSWord_Group_Table, &t->table);
    if (err == 0) err = group(t, t->table, MSWord_Group_TableRowGroup, &t->body);
    if (err != 0) {
      // A half-opened table is dropped, so the next table paragraph starts afresh instead of
      // finding a table without a body.
      releaseAll(t);
      return err;
    }
  }
  // A further paragraph at this level proves the finished row isn't the last. The last row is
  // styled by closeTable instead.
  if (t->rowComplete) styleRow(t, 0);
  if (t->row == nullptr) {
    t->rowCount++;
    err = group(t, t->body, MSWord_Group_TableRow, &t->row);
    if (err != 0) return err;
    t->cellCount = 0;
    t->nextCell = 1;
  }
  if (t->nextCell) {
    // A table nested in the previous cell can't go on into the new one.
    closeInner(t);
    // Cells past the row's slots share the last one.
    if (t->cellCount < MSWord_Table_Cells) t->cellCount++;
    t->nextCell = 0;
  }
  int32_t i = t->cellCount - 1;
  if (t->cells[i] == nullptr) {
    err = group(t, t->row, MSWord_Group_TableCell, &t->cells[i]);
    if (err != 0) return err;
  }
  Edr_Obj cell = t->cells[i];
  if (depth <= 1) {
    // A paragraph lying directly in this cell ends any table nested there, so a later nested table
    // becomes a separate one.
    closeInner(t);
    *parent = cell;
    return 0;
  }
  if (t->inner != nullptr && t->inner->baseParent != cell) closeInner(t);
  if (t->inner == nullptr) {
    // Zeroed memory is required by MSWord_Edr_Table_initialise, which releases old handles first.
    MSWord_TableState *in = (MSWord_TableState *)Pal_Mem_calloc(1, sizeof *in);
    if (in == nullptr) return Error_OutOfMemory;
    in->doc = t->doc;
    in->styling = t->styling;
    in->baseParent = cell;
    MSWord_Edr_Table_initialise(in);
    t->inner = in;
  }
  // Goes one level down at a time, opening missing tables, rows and cells on the way.
  return parentAt(t->inner, depth - 1, parent);
}

} // namespace

// Outside a table the parent is baseParent, and any table still open is closed. The returned error
// covers only opening groups; styling errors wait for MSWord_Edr_Table_finalise.
int MSWord_Edr_Table_getParent(MSWord_ParagraphContext *p, Edr_Obj *parent) {
  MSWord_TableState *t = p->table;
  *parent = t->baseParent;
  int depth = MSWord_Edr_Table_depth(p->pap);
  if (depth == 0) {
    closeTable(t);
    return 0;
  }
  return parentAt(t, depth, parent);
}

int MSWord_Edr_Table_checkState(MSWord_ParagraphContext *p) {
  MSWord_TableState *t = p->table;
  int depth = MSWord_Edr_Table_depth(p->pap);
  if (depth == 0) {
    closeTable(t);
    return 0;
  }
  for (int k = 1; k < depth; k++) {
    if (t->inner == nullptr) return 0; // nothing open that deep
    t = t->inner;
  }
  int rowEnd = MSWord_Edr_Table_isRowEnd(p->pap);
  // An inner table's cells end with paragraph marks that say so.
  int cellEnd = p->cellEnd || (depth > 1 && p->pap->fInnerTableCell);
  // Only marks are set here; the next paragraph at this level opens the new cell.
  if (cellEnd || rowEnd) t->nextCell = 1;
  if (rowEnd) {
    t->rowComplete = 1;
    // Without row properties the previous row's stay in place, or the initial ones for a first
    // row.
    if (p->tap != nullptr) t->finished = *p->tap;
  }
  return 0;
}

int MSWord_Edr_Table_finalise(MSWord_TableState *t) {
  closeTable(t);
  int err = t->error;
  // Cleared so that the state can be used again without reporting the same error twice.
  t->error = 0;
  return err;
}

/* ---- property lists ----------------------------------------------------------------------- */

void MSWord_Edr_StyleRule_initialise(MSWord_Edr_StyleList *list) {
  list->properties = nullptr;
  list->count = list->capacity = 0;
}

// Leaves an empty list that can be filled or finalised again. The list must have been initialised
// before.
void MSWord_Edr_StyleRule_finalise(MSWord_Edr_StyleList *list) {
  if (list == nullptr) return;
  for (int32_t i = 0; i < list->count; i++) Edr_Style_destroyProperty(&list->properties[i]);
  Pal_Mem_free(list->properties);
  MSWord_Edr_StyleRule_initialise(list);
}

int MSWord_Edr_StyleRule_addStyle(MSWord_Edr_StyleList *list, const Edr_Style_Property *property, MSWord_Styling *) {
  // Type 0 means no property and counts as success.
  if (property->type == 0) return 0;
  if (list->count == list->capacity) {
    int32_t capacity = list->capacity + 10;
    Edr_Style_Property *grown =
        (Edr_Style_Property *)Pal_Mem_realloc(list->properties, (size_t)capacity * sizeof *grown);
    if (grown == nullptr) return 1;
    // Stored only after the null check, so a failed growth leaves the list's pointer and count as
    // they were.
    list->properties = grown;
    list->capacity = capacity;
  }
  Edr_Style_Property *p = &list->properties[list->count];
  memset(p, 0, sizeof *p);
  int err = Edr_Style_copyProperty(p, property);
  // Counted only once copied, so finalise never destroys a half-made property.
  if (err == 0) list->count++;
  return err;
}

// A null list gives a null rule and an empty list an empty one, both with success. On failure the
// partial rule is destroyed and *rule is null.
int MSWord_Edr_StyleRule_createEdrRule(const MSWord_Edr_StyleList *list, Edr_StyleRule **rule, MSWord_Styling *) {
  *rule = nullptr;
  if (list == nullptr) return 0;
  int err = Edr_StyleRule_create(rule);
  for (int32_t i = 0; err == 0 && i < list->count; i++) err = Edr_StyleRule_addProperty(*rule, &list->properties[i]);
  if (err != 0) {
    Edr_StyleRule_destroy(*rule);
    *rule = nullptr;
  }
  return err;
}

int MSWord_Edr_StyleRule_getReference(const MSWord_Edr_StyleList *list, int32_t *styleNameId, MSWord_Styling *state) {
  *styleNameId = 0;
  // An empty list gives id 0 and adds no rule to the sheet.
  if (list == nullptr || list->count == 0) return 0;
  Edr_StyleRule *rule = nullptr;
  int err = MSWord_Edr_StyleRule_createEdrRule(list, &rule, state);
  if (err == 0) err = MSWord_Styling_intern(state, &rule, styleNameId);
  Edr_StyleRule_destroy(rule);
  return err;
}

// Converts the border on a temporary rule through addBorder and copies the resulting properties
// into the list, so both forms share one conversion. An absent border leaves the rule empty and
// the list unchanged.
int MSWord_Edr_StyleRule_addBorderStyle(const WordBRC *brc, int side, MSWord_Edr_StyleList *list, MSWord_Styling *state) {
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err == 0) err = MSWord_Edr_Support_addBorder(brc, side, rule);
  int32_t types[3];
  for (int k = 0; err == 0 && MSWord_Edr_Support_borderProperties(side, types) && k < 3; k++) {
    const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, types[k]);
    if (p != nullptr) err = MSWord_Edr_StyleRule_addStyle(list, p, state);
  }
  Edr_StyleRule_destroy(rule);
  return err;
}

int MSWord_Edr_StyleRule_addBrcpBrcl(int brcp, int brcl, MSWord_Edr_StyleList *list, MSWord_Styling *state) {
  if (brcp == 0) return 0;
  WordBRC brc;
  initBRC(&brc);
  // Line code 0 becomes border type 1, Solid; code 2 becomes type 3, Double.
  brc.brcType = (uint8_t)(brcl + 1);
  brc.ico = 0;
  brc.autoColour = 255;
  // Widths are 16.16 inches: 65536 / 72 = 910.
  brc.width = 910; // one point
  static const struct {
    int brcp;
    int sides[4];
  } codes[] = {{1, {0, -1, -1, -1}}, {2, {2, -1, -1, -1}}, {15, {0, 2, 1, 3}}, {16, {1, -1, -1, -1}}};
  for (const auto &c : codes) {
    if (c.brcp != brcp) continue;
    int err = 0;
    // A side of -1 ends the list. Code 15 draws top, bottom, left and right; a code not in the
    // table adds nothing.
    for (int k = 0; k < 4 && err == 0 && c.sides[k] >= 0; k++)
      err = MSWord_Edr_StyleRule_addBorderStyle(&brc, c.sides[k], list, state);
    return err;
  }
  return 0;
}

// Setting sheet to null makes a second call harmless. The index is left to MSWord_Styling_release.
void MSWord_Edr_Styling_releaseState(MSWord_Styling *state) {
  if (state == nullptr) return;
  if (state->sheet != nullptr) Edr_StyleSheet_destroy(state->sheet);
  state->sheet = nullptr;
}
