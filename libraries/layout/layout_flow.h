// The steps of flow layout, shared by the walk, the page code, block
// placement and text placement.
#pragma once

#include <stdint.h>

#include "libraries/layout/layout_iter.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/layout_utils.h"
#include "libraries/layout/static_object.h"
#include "libraries/layout/text_attrs.h"

struct Edr_Style_Context;
typedef struct Edr_Style_Context Edr_Style_Context;

// Bytes of free stack below which a block is cut off instead of laid out:
// 2900 bytes, plus room for what runs under one block before the next
// check (styles, text measuring, nested calls; larger in checked builds).
enum { Layout_StackGuard = 2900 + 65536 };

/* ---- text ---------------------------------------------------------------------- */

// The tab-stop record of a line.
typedef struct Layout_Tabs {
  int32_t origin;
  int32_t interval;
  int32_t lineStart;
  int32_t extent;
  const struct Edr_Style_Tabstops *stops; // the style's stops; null for none
  int32_t direction;
  int32_t spread; // above 0: stop i stands at spread × (i + 1) (a narrow reflowed line)
} Layout_Tabs;

// List markers: built when a list item's block starts (pending in the
// section's shared record), placed on the first line with content.
int Layout_Marker_build(Layout_State *state, struct Edr_Style_Context *style, struct Edr_Object *block);
// The text indent an inside marker adds (0 without a pending marker).
int32_t Layout_Marker_indent(const Layout_State *state);
// The first line's text indent with the pending marker's position applied
// (inside: after the marker; a length: the marker at that distance from the
// layout area's edge; run-in: in the hanging indent); contentLeft is the
// content's left offset in the layout area. May widen the marker's slot.
int32_t Layout_Marker_firstLineIndent(Layout_State *state, int32_t indent, int32_t contentLeft);
// Puts the pending marker into line, its slot ending where the line's first
// object starts, on baseline, with the leader of the stop its TAB reached in
// the TAB's gap. 0 (also when nothing is pending or the line is empty), or 1
// when memory runs out.
int Layout_Marker_place(Layout_State *state, struct Edr_Layout_List *line, int32_t baseline, int rtl);
// Puts the pending marker on a line that has no object (hypertext lists do
// not wait for a line with content): its top at the line's top, its slot
// ending at edge, where the line's first object would have started (its
// right end for right to left). Returns the marker's height (0 when there
// is no marker pending).
int32_t Layout_Marker_placeOnEmptyLine(Layout_State *state, struct Edr_Layout_List *line,
                                       int32_t lineTop, int32_t edge, int rtl);
void Layout_Marker_drop(Layout_State *state);
// An inside marker whose text ended in a TAB moves the first line's start
// to the block's next explicit tab stop (1/16 inch when there is none or it
// lies beyond the line); the marker keeps its place before that gap.
void Layout_Marker_tab(Layout_State *state, const struct Edr_Style_Context *style, int32_t maxWidth,
                       int32_t contentLeft, int32_t extent, int32_t direction);

int Layout_getTextAttrs(Layout_State *state, const Edr_Style_Context *style,
                        Layout_TextAttrs *attrs);
// Ascent and descent (positive) of the style's font.
int Layout_getFontHeight(Layout_State *state, const Edr_Style_Context *style, int32_t *ascent,
                         int32_t *descent);
// Makes a text static object of length units of text (copied when copy is
// set) for item, width wide with the measured box's vertical extent, and
// stores it on the line; mark: the formatting character it shows, else 0.
// sourceOffset: for a copy of the item's own characters (those of a narrow
// text), their offset in it, kept with the copy (Layout_Flag3_SourceCopy);
// -1 for any other text. 0 or an error.
int Layout_createTextObject(Layout_State *state, const Layout_TextAttrs *attrs,
                            const struct Layout_Item *item, int copy, int32_t length,
                            const uint16_t *text, int32_t width, int32_t advance,
                            const int32_t box[4], int mark = 0,
                            Edr_Layout_StaticObject **made = nullptr, int32_t sourceOffset = -1);
// With an Uppercase, Lowercase or Capitalize transform: copies text into a
// new *copy when it is still null and applies the transform to it
// (startsWord: the first unit starts a word). 0 or 1.
int Layout_conditionalCopyAndTransform(const uint16_t *text, int32_t length, int startsWord,
                                       uint16_t **copy, int32_t transform);
// Sets the box of a text object from its whole text measured without a
// width limit: {0, y0, x1, y1}, x1 0x7FFFFFFF when not all of it fits.
int Layout_setBBoxOnObject(Edr_Layout_StaticObject *object);
int Layout_processText(Layout_State *state, Layout_TextAttrs *attrs, const Layout_Tabs *tabs,
                       Layout_Item *item, int32_t lineWidth, int *pendingSpace, int *tabPending,
                       int32_t whiteSpace, int *textLeft);
int Layout_Text_consumeLineBreak(Layout_Item *item);
// Moves the item past white space other than TAB, CR and LF, taking the next
// objects from iter (may be null) while texts are used up.
int Layout_skipSpaces(Layout_State *state, Layout_Iter *iter, Layout_Item *item);
Layout_Tabs *Layout_applyTabbing(const Edr_Style_Context *style, Layout_Tabs *record,
                                 int32_t lineWidth, int reflow);
// The move of a TAB at x to the next stop (or default position when
// useDefault); *leader (may be null) is the leader of the stop it reaches,
// 0 for none.
int32_t Layout_getMoveToNextTabstop(const Layout_Tabs *record, int32_t x, int32_t lineEnd,
                                    int useDefault, int32_t lineWidth, int32_t *leader);
// Draws a leader (1 dots, 2 hyphens, 3 a line, 4 a heavy line) from x0 to x1
// on the page in the font, colour and baseline of the text object text,
// hidden when it is, as a path object stored in line. 0, or 1 when memory
// runs out.
int Layout_addLeader(Layout_State *state, struct Edr_Layout_List *line,
                     const struct Edr_Layout_StaticObject *text, int32_t x0, int32_t x1, int32_t leader);
// Draws the line of each bar stop of style's tab stops (which are no stops
// for a TAB) across a line from bottom to top on the page, its baseline at
// baseline, as path objects in the state's line list. 0, or 1 when memory
// runs out.
int Layout_addBarTabs(Layout_State *state, const struct Edr_Style_Context *style, int32_t lineWidth,
                      int32_t bottom, int32_t top, int32_t baseline);
// Gives the line's pending centred, right or decimal TAB its width, so that
// the text placed after it ends at its stop, is centred on it, or has its
// first decimal point on it (never past the line's end), and moves what
// follows the TAB by the same amount, and draws the stop's leader in the
// TAB's gap. Nothing without a pending TAB. 0 or an error.
int Layout_settleAlignedTab(Layout_State *state);
// 1 when character c (up to 126) is white space for line breaking.
int Layout_isSpace(uint16_t c);

/* ---- images -------------------------------------------------------------------- */

// An image static object for the item's image object, its box the image's
// natural size; 4104 when there is no image to show.
int Layout_makeImageUrlObject(Layout_State *state, Edr_Layout_StaticObject **out,
                              const Layout_Item *item);
// Gives the object a scaling transform so that its box is w by h; a
// negative w or h keeps the aspect ratio from the other. 0, 4104 (empty), 1.
int Layout_StaticObject_transform(Kelda_Context *ctx, Edr_Layout_StaticObject *object, int32_t w,
                                  int32_t h);
// Scales by the style's Width and Height (percentages of the layout area
// unless noArea), no wider than maxWidth when above 0. 0, 4104 or 1.
int Layout_applyScalingToImage(Layout_State *state, const Edr_Style_Context *style,
                               Edr_Layout_StaticObject *object, int32_t maxWidth, int noArea);
int Layout_Image_scaleToFit(Layout_State *state, Edr_Layout_StaticObject *object,
                            const Edr_Style_Context *style, int32_t maxWidth);
// The scale (16.16) and offset that show the part of an image between the
// fractions low and high (16.16) over size; 0 when nothing is left. A
// negative fraction adds that much empty room on its side.
int Layout_Image_cropScale(int32_t size, int32_t low, int32_t high, int32_t *scale,
                           int32_t *offset);
// Places the item's image on the line being built: 0, 4099 (the line ends;
// the image was requeued or placed at its size) or an error.
int Layout_processImage(Layout_State *state, Layout_Iter *iter, Layout_Item *item);
// As Layout_processImage with an explicit width limit: an image wider than
// the line but within the limit gives 4099 (nothing placed) in the flowing
// modes, one wider than the limit is fitted to it; never requeued.
int Layout_processImageWithin(Layout_State *state, Layout_Iter *iter, Layout_Item *item,
                              int32_t maxWidth);
// The width an image takes, margins, borders and padding included.
int Layout_Image_getWidth(Layout_State *state, const Layout_Item *item, int32_t *width);

/* ---- embedded views ------------------------------------------------------------ */

struct Wasp_Transform;
// Places a view in the line: a container of the page shows the view's
// document, carried by a hidden placeholder box. 0, 4099 (put back for the
// next line) or an error.
int Layout_processInlineView(Layout_State *state, Layout_Iter *iter, Layout_Item *item,
                             struct Edr_Object *view);
// The size of the first laid-out page of the view's document (0 by 0 when
// there is none); the parent lays out again when it changes. 0.
int Layout_getViewSize(struct Edr_Object *view, int32_t *width, int32_t *height);
// Scales width x height to newWidth, keeping the proportions; transform
// (may be null) gets the scale. Nothing happens to an empty size.
void Layout_View_scaleToWidth(int32_t newWidth, int32_t *width, int32_t *height,
                              struct Wasp_Transform *transform);
// A scaled inline group in the line: its pictures and views one after the
// other inside its margin, border and padding, or the room of an empty group
// of a set size. 0, 4099 (put back for the next line) or an error.
int Layout_processInlineScale(Layout_State *state, Layout_Iter *iter, Layout_Item *item);
// Lays the frames of a frameset (item) out from position, one below the
// other, or side by side for a horizontal frameset in pages; position moves
// past them and *size (may be null) gets the frameset's size. 0 or an error.
int Layout_processFrames(Layout_State *state, const Layout_Item *item, int32_t display,
                         Point *position, Point *size, int depth);
// A frameset block at the top of the first free area; nothing flows beside
// it. 0, 4099 (no area) or an error.
int Layout_processFrameset(Layout_State **state, struct Edr_Style_Context *style,
                           struct Edr_Object *frameset, int32_t display, struct Margin *margin);
// The hidden box that stands for container (may be null) in list: at
// position, or placed in the line when position is null. 0 or 1.
int Layout_boxForCntr(Layout_State *state, struct Edr_Layout_List *list, struct Edr_Object *object,
                      const struct Edr_Style_Context *style, int32_t width, int32_t height,
                      const Point *position, struct Layout_Container *container);

/* ---- positioned content ------------------------------------------------------- */

// Places every object iter gives (until it stops) at explicit origins: at
// (x + ox, -(y + oy)), y growing downwards from the positioned content's
// top, where (ox, oy) is the origin set by the last positioned-origins style
// object (0, 0 at first; turned by that object's KeldaTransform when
// transformOrigins). Texts align on the origin by their TextAlign and
// VerticalAlign; images hang from it when flipImages, else stand on it;
// block-level groups become text boxes there; clip style objects push and
// pop clips there. Paths, texts, images and compact texts and paths take
// their KeldaTransform. With a numeric Zindex in style the objects go to
// that z-order. 0 or an error.
int Layout_handlePositionedOrigins(Layout_State **state, Layout_Iter *iter,
                                   Edr_Style_Context *style, int32_t x, int32_t y, int flipImages,
                                   int transformOrigins);
// Gives a new static object a transform: composed after its own, or a copy
// (transform may be null: nothing happens); its box is recomputed by its
// kind. On failure the object has no transform. 0 or an error.
int Layout_copyTransform(Layout_State *state, Edr_Layout_StaticObject *object,
                         const struct Wasp_Transform *transform);

// Lays out the shapes anchored in block that text wraps around (Square,
// Tight, Through, TopAndBottom: their area is taken from the packer;
// Behind and Front: drawn under or over the page's content) at their anchor
// positions, with x, y the block's content left edge and top. 0 or an
// error; nothing for a block without such shapes.
int Layout_handleWrappingObjects(Layout_State **state, Edr_Style_Context *style,
                                 struct Edr_Object *block, int32_t x, int32_t y);

/* ---- blocks -------------------------------------------------------------------- */

int Layout_isBlockLevel(const Edr_Style_Context *style, Edr_Obj object);
int Layout_isAbsolutePosition(const Edr_Style_Context *style, Edr_Obj object);
int Layout_isStateBreak(const Edr_Style_Context *style);
int Layout_processBlockObject(Layout_State **state, const Layout_Item *item, int32_t leftInset,
                              int32_t rightInset, Margin *margin, int32_t suppressionMask);
int Layout_processBlockObjectIgnorePosition(Layout_State **state, const Layout_Item *item,
                                            Margin *margin);
int Layout_processBlockOriginal(Layout_State **state, Edr_Style_Context *style,
                                struct Edr_Object *block, Margin *margin);
int Layout_placeBlock(Layout_State **state, Edr_Obj block, Layout_Iter *iter,
                      Edr_Style_Context *style, Margin *margin);
int Layout_processClear(Layout_State *state, const Edr_Style_Context *style);
int Layout_handleFloats(Layout_State **state, Layout_Iter *iter, BoundingBox *floatBox);
// Moves to the next page, column or cell (break code 212); with area given,
// *area becomes the new packer's first free area (direction 1 or 2).
int nextPageFirstArea(Layout_State **state, BoundingBox **area, int direction,
                      const Margin *margin);
int32_t Layout_horizontalAlignment(int32_t textAlign, int32_t whiteSpace, int32_t direction,
                                   int32_t slack);
int32_t Layout_PowerPoint_lineHeight(const Layout_State *state, int32_t value);

/* ---- pages --------------------------------------------------------------------- */

int Layout_Page_initFirstState(Layout_State *state, Layout_State **page,
                               const Layout_PageSequence *record);
int Layout_Page_neverBreak(Layout_State **state, int reason, int *broke, const Margin *margin);
int Layout_masterPage(Layout_State *page, Edr_Style_Context *style);

/* ---- boxes ---------------------------------------------------------------------- */

// Stores a static object made for state into list: at its beginning when
// flags has Layout_Store_AtBeginning, else at its end.
enum { Layout_Store_AtBeginning = 2 };
void Edr_Layout_storeObject(Layout_State *state, struct Edr_Layout_List *list,
                            Edr_Layout_StaticObject *object, int flags);
// Holds the state's page open: while its page sequence's lock count is
// above 0 a page break leaves the page unfinished (a table continuing on
// the next page claims it once per page it moves on from).
void Layout_claimPageLock(Layout_State *state);
// Gives back count claims of the state's page sequence; when none is left,
// every earlier page of the section that was held open is finished, first
// to last. 0, or the finishing error (4115 when a held page was the last
// one a restart asked for).
int Layout_releasePageLock(Layout_State *state, int32_t count);
// Gives back count claims without finishing any page: for a claim that
// turned out not to be needed, or after a failure, when the walk finishes
// the held pages.
void Layout_dropPageLock(Layout_State *state, int32_t count);

// Lays a text box out at x with its top at top: its own width and height,
// content aligned to the top, middle or bottom, cut when it overflows a box
// that hides overflow. 0 or an error.
int Layout_processTextBox(Layout_State **state, const Layout_Item *item, int32_t x, int32_t top);

// A box object over box (content, padding and borders) with the style's
// borders and background: a gradient (KeldaGradient), else the background
// colour, else the shading colour; side widths from borders when given
// (null: the style's). A picture or pattern fill (KeldaFillId) adds its
// background box at the beginning of list (may be null: none). A background
// whose origin is the page goes to the page (state's page sequence) the
// first time, and the box itself stays transparent; with pageBackground a
// transparent fill becomes the default page colour. *out is null when there
// is nothing to draw or keep (unless force; named or sized boxes are kept,
// and hyperlinks with keepHyperlink). 0 or an error.
int Layout_Utils_makeBorderObject(Layout_State *state, struct Edr_Layout_List *list,
                                  const Edr_Style_Context *style, Edr_Obj source,
                                  const BoundingBox *box, const Layout_Edges *borders, int force,
                                  int pageBackground, int keepHyperlink,
                                  Edr_Layout_StaticObject **out);
