// Drawings, pictures, OLE objects and text boxes of a .doc document.
#include "libraries/word/word_drawing.h"

#include <string.h>

#include "libraries/drawing/edr_picture.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/drawing/escher/escher_emit.h"
#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/wmf/wmf.h"
#include "libraries/word/word_support.h"
#include "libraries/word/word_table.h"

namespace {

// SpaEntry already includes the four-byte position that goes with each anchor, while TxbxEntry97
// and BkdEntry are the bare entry sizes and readTxbxPlcf adds the four bytes itself. A table of n
// entries holds n + 1 positions first and then n entries, so two anchors take 3 * 4 + 2 * 26 = 64
// bytes.
enum { FspaSize = 26, SpaEntry = FspaSize + 4, TxbxEntry97 = 22, BkdEntry = 6 };

// Shape properties the text boxes and drawn objects read.
enum {
  Prop_dxTextLeft = 0x0081, Prop_dyTextTop = 0x0082, Prop_dxTextRight = 0x0083, Prop_dyTextBottom = 0x0084,
  Prop_txflTextFlow = 0x0088, Prop_dxWrapDistLeft = 0x0384, Prop_dyWrapDistTop = 0x0385,
  Prop_dxWrapDistRight = 0x0386, Prop_dyWrapDistBottom = 0x0387, Prop_posrelv = 0x0392,
  Prop_groupBooleans = 0x03BF, Prop_lTxid = 0x0080
};

// The largest box a text box may have: 22 inches.
const int32_t MaxTextBox = 0x160000;

// EMUs to 16.16 inches, truncated (text insets) or rounded (wrap margins).
int32_t emuToInches(int64_t emu) { return Pal_saturate32(emu * 65536 / 914400); }
// Half the divisor is added before dividing, and negative values are mirrored so that halves round
// away from zero on both sides. The default wrap margin of 114300 EMUs gives 114300 * 65536 /
// 914400 = 8192, an eighth of an inch.
int32_t emuToInchesRounded(int64_t emu) {
  int64_t n = emu * 65536;
  return Pal_saturate32(n >= 0 ? (n + 457200) / 914400 : -((-n + 457200) / 914400));
}

const Escher_Property *prop(const Escher_Shape *s, uint32_t id) { return Escher_Properties_findProp(id, s->properties); }

// A shape property, else from the shape's tertiary pairs; 0 in *found when
// neither has it.
uint32_t shapeValue(const Escher_Shape *s, uint32_t id, uint32_t otherwise) {
  const Escher_Property *p = prop(s, id);
  // A property of the right id but not of number type is passed over, since its value cannot be
  // read as a number; the search then goes on in the tertiary pairs.
  if (p != nullptr && p->type == Escher_PropType_Number) return p->value.number;
  // The mask drops the top two bits of a stored id, which are flags and not part of the property
  // number. The first matching pair wins.
  for (uint32_t i = 0; i < s->tertiaryCount; i++)
    if ((s->tertiaryPairs[i].id & 0x3FFF) == id) return s->tertiaryPairs[i].value;
  return otherwise;
}

// The property becomes a child at the end of the group, unlike applyRule, which sets the style of
// the group itself. Its place among the children therefore depends on when this is called.
int addStyle(Edr *doc, Edr_Obj group, Edr_Style_Property *p) {
  return Edr_Primitive_style(doc, group, Edr_InsertPosition_LastChild, nullptr, p);
}

int addPosition(Edr *doc, Edr_Obj group, int32_t x, int32_t y) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyPosition(&p, Edr_StyleP_Position, Edr_StyleV__PositionedOrigins, x, y);
  return addStyle(doc, group, &p);
}

// Interns the rule (taken) and gives it to group as its style; *name (may
// be null) receives the style's name.
int applyRule(MSWord_DocumentBuilder *builder, Edr_Obj group, Edr_StyleRule **rule, int32_t *name = nullptr) {
  // The id starts at 0, so *name is defined even when interning fails. Callers still destroy their
  // rule pointer afterwards, on success and on failure alike, which is why the rule is passed by
  // address.
  int32_t id = 0;
  int err = MSWord_Styling_intern(builder->styling, rule, &id);
  if (err == 0) err = Edr_Obj_setGroupStyle(builder->doc, group, id);
  if (name != nullptr) *name = id;
  return err;
}

// A new group of type as the last child of parent.
int newGroup(Edr *doc, Edr_Obj parent, int32_t type, Edr_Obj *out) {
  *out = nullptr;
  // When setting the type fails, *out already holds the new group, so the caller has to release it
  // on the error path too. A type of 0 leaves the group's type as it was created.
  int err = Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, 0, out);
  if (err == 0 && type != 0) err = Edr_Obj_setGroupType(doc, *out, type);
  return err;
}

// Clearing the pointer makes a second call do nothing, so cleanup code can run on every path
// without tracking which groups were created.
void release(Edr *doc, Edr_Obj *obj) {
  if (*obj != nullptr) Edr_Obj_releaseHandle(doc, *obj);
  *obj = nullptr;
}

} // namespace

/* ---- anchors and the drawing group ------------------------------------------------------- */

int buildEscherInfo(wordDocInfo *info) {
  int err = buildSpa(info);
  if (err == 0) err = buildDggInfo(info);
  return err;
}

// Slot 0 holds the anchors of the main text and slot 1 those of the headers, the same numbering
// getFSPA uses. Each slot is freed and emptied before it is read, so a repeated call replaces the
// tables, and an absent table leaves a null pointer with a count of 0.
int buildSpa(wordDocInfo *info) {
  static const int pairs[2] = {WordFib_PlcspaMom, WordFib_PlcspaHdr};
  for (int k = 0; k < 2; k++) {
    Pal_Mem_free(info->spa[k]);
    info->spa[k] = nullptr;
    info->spaCount[k] = 0;
    WordFcLcb where = info->fib.pair[pairs[k]];
    if (where.lcb < 4) continue; // too short to hold a table: empty
    int err = MSWord_readTable(info->tableStream, where.fc, where.lcb, &info->spa[k]);
    if (err != 0) return err;
    // The extra closing position is taken off before dividing: 64 bytes give (64 - 4) / 30 = 2
    // anchors. A remainder is ignored, and 4 to 33 bytes give a count of 0, which getFSPA treats
    // as having no anchor.
    info->spaCount[k] = (int32_t)((where.lcb - 4) / SpaEntry);
  }
  return 0;
}

int buildDggInfo(wordDocInfo *info) {
  WordFcLcb where = info->fib.pair[WordFib_DggInfo];
  if (where.lcb == 0 || info->fib.wIdent != Word_Ident8) return 0;
  if (info->tableStream == nullptr) return Word_Err_NoStream;
  // The end is computed in 64 bits so that a large offset plus length cannot wrap round and pass
  // the size check below.
  uint64_t end = (uint64_t)where.fc + where.lcb;
  if (end > Ole_stream_size(info->tableStream)) return Ole_Err_EndOfStream;
  int err = Ole_stream_seek(info->tableStream, where.fc, 0);
  if (err != 0) return err;
  MSWord_DocumentBuilder *builder = (MSWord_DocumentBuilder *)info->builder;
  // The drawing group is read from the stream's current position, hence the seek before it. The
  // drawings are then read one after another from where this call leaves the stream. The callback
  // given here is what later adds text boxes while shapes are emitted.
  err = Escher_create(info->context, builder != nullptr ? builder->doc : nullptr, info->tableStream, info->wordStream,
                      &info->escher, MSWord_shapeCallback, nullptr, builder);
  if (err != 0) return err;
  uint32_t count = info->escher->drawingsSaved;
  if (count == 0) return 0;
  // The array has room for the number of drawings the group announces, but drawingCount rises only
  // for those read successfully. Destruction walks drawingCount, so the unused tail stays null and
  // untouched.
  info->drawings = (Escher_Drawing **)Pal_Mem_calloc(count, sizeof(Escher_Drawing *));
  if (info->drawings == nullptr) return 1;
  int kept = 0;
  for (uint32_t i = 0; i < count; i++) {
    // The announced count may exceed what the table range holds, so reading also stops at the end
    // of that range.
    if (Ole_stream_tell(info->tableStream) >= end) break;
    // One byte stands before each drawing's records. It has to be consumed to reach them, but its
    // value is not used.
    uint8_t label = 0;
    err = Ole_stream_readUInt8(info->tableStream, &label);
    Escher_Drawing *drawing = nullptr;
    if (err == 0) err = Escher_readDrawing(info->escher, &drawing);
    if (err == 0) {
      info->drawings[info->drawingCount++] = drawing;
      continue;
    }
    // An error that may be suppressed is noted in kept and ends the loop with the earlier drawings
    // still in place; any other error is returned at once.
    err = MSWord_suppressError(err, &kept);
    if (err != 0) return err;
    break; // the records after a damaged drawing cannot be found again
  }
  // A noted error can still come back from here although the drawings read so far remain usable in
  // info.
  return kept;
}

// Drawings are destroyed before the Escher object they were read through, the order
// officeDrawingPicture also follows. Pointers and counts are reset so that later lookups find
// empty tables instead of freed memory.
void MSWord_destroyEscherInfo(wordDocInfo *info) {
  if (info == nullptr) return;
  for (uint32_t i = 0; i < info->drawingCount; i++) Escher_Drawing_destroy(info->drawings[i]);
  Pal_Mem_free(info->drawings);
  info->drawings = nullptr;
  info->drawingCount = 0;
  Escher_destroy(info->escher);
  info->escher = nullptr;
  for (int k = 0; k < 2; k++) {
    Pal_Mem_free(info->spa[k]);
    info->spa[k] = nullptr;
    info->spaCount[k] = 0;
  }
}

int getFSPA(int32_t cp, WordFSPA *fspa, wordDocInfo *info) {
  // The result is zeroed first, so a caller that gets an error still sees defined values.
  memset(fspa, 0, sizeof *fspa);
  // Anchor tables exist for the main text and the headers alone; in other stories the lookup fails
  // before a table is touched.
  int k = info->currentStory == WordStory_Main ? 0 : info->currentStory == WordStory_Headers ? 1 : -1;
  if (k < 0) return Word_Err_NoStream;
  int32_t n = info->spaCount[k];
  const uint8_t *table = info->spa[k];
  if (n <= 0 || table == nullptr) return Word_Err_NoAnchor;
  // Table positions count from the start of their story, whereas cp counts from the start of the
  // document. With a story starting at 1000, cp 1050 is looked up as 50.
  int64_t relative = (int64_t)cp - info->storyStart[info->currentStory];
  for (int32_t i = 0; i < n; i++) {
    // Each anchor covers the half-open range from its own position to the next. With positions 10,
    // 50 and 80, a relative position of 50 belongs to the second anchor, not the first. Reading
    // position i + 1 is valid for the last anchor because the table has n + 1 positions.
    int32_t from = readInt32NoInc(table + 4 * (size_t)i), to = readInt32NoInc(table + 4 * ((size_t)i + 1));
    if (from <= relative && relative < to) {
      // The anchor records follow the whole position array. For n = 2 and i = 1 the record starts
      // at byte 4 * 3 + 26 = 38.
      const uint8_t *at = table + 4 * ((size_t)n + 1) + FspaSize * (size_t)i;
      MSWord_readFSPA(&at, fspa);
      return 0;
    }
  }
  return Word_Err_NoAnchor;
}

/* ---- text boxes ----------------------------------------------------------------------------- */

int MSWord_shapeCallback(void *user, Edr_Obj parent, Escher_Shape *shape, const BoundingBox *anchor, int32_t) {
  MSWord_DocumentBuilder *builder = (MSWord_DocumentBuilder *)user;
  if (builder == nullptr) return Word_Err_NoBuilder;
  const Escher_Property *txid = prop(shape, Escher_Prop_lTxid);
  // Sizes are taken in 64 bits because the difference of two 32-bit coordinates may not fit in 32.
  int64_t w = (int64_t)anchor->x1 - anchor->x0, h = (int64_t)anchor->y1 - anchor->y0;
  // A shape without text, without an anchor, larger than the limit or without a numeric text id
  // gets no text box. That is a normal outcome and returns 0, so drawing of the shape goes on.
  if (shape->clientTextbox.length == 0 || !(shape->flags & Escher_ShapeFlag_HaveAnchor) || w > MaxTextBox ||
      h > MaxTextBox || txid == nullptr || txid->type != Escher_PropType_Number)
    return 0;
  Edr *doc = builder->doc;
  int64_t x = anchor->x0, y = anchor->y0;
  // Insets, default 0.1 inch left and right, 0.05 inch top and bottom.
  int64_t left = emuToInches(shapeValue(shape, Prop_dxTextLeft, 91440)),
          right = emuToInches(shapeValue(shape, Prop_dxTextRight, 91440)),
          top = emuToInches(shapeValue(shape, Prop_dyTextTop, 45720)),
          bottom = emuToInches(shapeValue(shape, Prop_dyTextBottom, 45720));
  // Insets apply on an axis only when they leave some room; otherwise the box keeps its full
  // extent there. For a box one inch wide (65536) with default insets of 6553 each, x moves by
  // 6553 and the width becomes 52430.
  if (left + right < w) x += left, w -= left + right;
  if (top + bottom < h) y += top, h -= top + bottom;
  static const int32_t angles[6] = {0, 90, -90, 90, 0, 90};
  uint32_t flow = shapeValue(shape, Prop_txflTextFlow, 0);
  // Flow values beyond the table are treated as horizontal text, which also keeps the index within
  // the array.
  int32_t angle = flow >= 1 && flow <= 5 ? angles[flow] : 0;
  if (angle != 0) {
    // Turned text needs a box with width and height exchanged about the same centre. For 4 by 2
    // inches at (0, 0), d is 1 inch: the box moves to (1, -1) and becomes 2 by 4, still centred on
    // (2, 1). The rotation added to the rule below then turns it back over the original area.
    int64_t d = (w - h) / 2;
    x += d, y -= d;
    int64_t t = w;
    w = h, h = t;
  }
  Edr_Obj box = nullptr;
  // The position goes into the parent ahead of the box group, so it precedes the box among the
  // parent's children.
  int err = addPosition(doc, parent, Pal_saturate32(x), Pal_saturate32(y));
  if (err == 0) err = newGroup(doc, parent, MSWord_Group_TextBox, &box);
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_Width, Pal_saturate32(w));
  if (err == 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_Height, Pal_saturate32(h));
  if (err == 0 && angle != 0) {
    // The identity turned by minus the angle (a quarter turn either way).
    int32_t *words = (int32_t *)Pal_Mem_malloc(6 * sizeof(int32_t));
    // The six words are handed to the property and are not freed separately; destroying the
    // property below is what ends their use here.
    if (words == nullptr) {
      err = 1;
    } else {
      Wasp_Transform turn;
      Wasp_Transform_setId(&turn);
      // The angle is passed as 16.16 degrees, so a 90 degree flow becomes -90 * 65536.
      Wasp_Transform_rotate(&turn, -angle * 65536);
      words[0] = turn.a, words[1] = turn.b, words[2] = turn.c, words[3] = turn.d, words[4] = turn.tx;
      words[5] = turn.ty;
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyTransform(&p, Edr_StyleP_KeldaTransform, words);
      err = Edr_StyleRule_addProperty(rule, &p);
      Edr_Style_destroyProperty(&p);
    }
  }
  // Text of the automatic colour is black in a box as on the page: the
  // box stands after the shape's own colour (its fill), which its text
  // would otherwise take.
  if (err == 0) err = MSWord_Rule_addColour(rule, Edr_StyleP_Color, MSWord_Edr_Support_getColor(1));
  // On a text box, KeldaListImageId is the shape id.
  if (err == 0) err = MSWord_Rule_addNumber(rule, Edr_StyleP_KeldaListImageId, (int32_t)shape->spid);
  if (err == 0) err = MSWord_Rule_addNumber(rule, Edr_StyleP_KeldaWordTextId, (int32_t)txid->value.number);
  if (err == 0) err = applyRule(builder, box, &rule);
  // The rule is destroyed whether or not the steps above succeeded, because an error may have left
  // it created but not yet interned.
  Edr_StyleRule_destroy(rule);
  // The text: story (lTxid >> 16) - 1, chain position in the low 16 bits.
  wordDocInfo *info = builder->info;
  // An id of 0x00020001 names story 1 and chain position 1. An id below 0x10000 gives -1, and the
  // box then stays without text.
  int32_t story = (int32_t)(txid->value.number >> 16) - 1;
  if (err == 0 && story >= 0 && info != nullptr) {
    int32_t start = 0, end = 0;
    err = getTxbxTextSttEndCp(story, (int32_t)(txid->value.number & 0xFFFF), info, &start, &end);
    // The story being read decides both the text box table and the range of text: boxes anchored
    // in headers have their own text story after that of the main text boxes.
    int header = info->currentStory == WordStory_Headers;
    int64_t base = info->storyStart[header ? WordStory_HeaderTextboxes : WordStory_Textboxes];
    int64_t limit = info->storyStart[header ? WordStory_End : WordStory_HeaderTextboxes];
    // The table's positions are relative to the text box story, so base is added, and the range
    // must end within that story. The last character is left out by passing end - 1; a box holding
    // just that one character therefore gets no text.
    if (err == 0 && end > start && base + end <= limit)
      err = MSWord_Edr_TextBox_addText(doc, (int32_t)(base + start), (int32_t)(base + end - 1), box, info);
    // An id that names no entry in the table leaves an empty box and does not stop the drawing.
    if (err == Word_Err_BadTextbox) err = 0;
  }
  release(doc, &box);
  return err;
}

// entrySize is the size of the data beside each position and may be 0 for a table of positions
// alone. With 56 bytes and 22-byte entries the count is (56 - 4) / 26 = 2. On success the caller
// owns *bytes; on an error or for an absent table it is null and the count is 0.
int readTxbxPlcf(uint8_t **bytes, int32_t *count, uint32_t entrySize, uint32_t fc, uint32_t lcb, wordDocInfo *info) {
  *bytes = nullptr;
  *count = 0;
  if (lcb == 0) return 0;
  if (lcb < 4) return Word_Err_ShortTextboxTable;
  uint8_t *table = (uint8_t *)Pal_Mem_malloc(lcb);
  if (table == nullptr) return 1;
  uint32_t got = 0;
  int err = Ole_stream_readBlockFrom(info->tableStream, fc, lcb, &got, table);
  // A partial read is reported as a short table whether the stream signalled its end or returned
  // success. Other stream errors keep their own code.
  if ((err == 0 || err == Ole_Err_EndOfStream) && got != lcb) err = Word_Err_ShortTextboxTable;
  if (err != 0) {
    Pal_Mem_free(table);
    return err;
  }
  *bytes = table;
  *count = (int32_t)((lcb - 4) / (entrySize + 4));
  return 0;
}

int buildTextBoxPlcfs(wordDocInfo *info) {
  static const struct {
    int slot, pair;
    uint32_t entry;
  } tables[4] = {{WordTxbx_Main, WordFib_PlcftxbxTxt, TxbxEntry97},
                 {WordTxbx_Header, WordFib_PlcfHdrtxbxTxt, TxbxEntry97},
                 {WordTxbx_MainBkd, WordFib_PlcftxbxBkd, BkdEntry},
                 {WordTxbx_HeaderBkd, WordFib_PlcftxbxHdrBkd, BkdEntry}};
  // Old tables are freed first, so building again does not leak them. If a later table fails to
  // load, those already read stay in info until destroyTextBoxPlcfs is called.
  destroyTextBoxPlcfs(info);
  int word97 = info->fib.wIdent == Word_Ident8;
  for (const auto &t : tables) {
    // Files before Word 97 store bare positions in these tables, so the entry size is 0 and each
    // story costs four bytes.
    uint32_t entry = t.entry == TxbxEntry97 && !word97 ? 0 : t.entry;
    WordFcLcb where = info->fib.pair[t.pair];
    if (!word97 && t.entry == BkdEntry) continue; // Word 6 files have no break tables
    int err = readTxbxPlcf(&info->txbx[t.slot], &info->txbxCount[t.slot], entry, where.fc, where.lcb, info);
    if (err != 0) return err;
  }
  return 0;
}

void destroyTextBoxPlcfs(wordDocInfo *info) {
  if (info == nullptr) return;
  for (int k = 0; k < 4; k++) {
    Pal_Mem_free(info->txbx[k]);
    info->txbx[k] = nullptr;
    info->txbxCount[k] = 0;
  }
}

int getTxbxTextSttEndCp(int32_t story, int32_t chainPosition, wordDocInfo *info, int32_t *start, int32_t *end) {
  *start = *end = 0;
  // The current story selects the table, so it must still be that of the text holding the anchor
  // and not the text box story. The positions returned are relative to the text box story.
  int header = info->currentStory == WordStory_Headers;
  int slot = header ? WordTxbx_Header : WordTxbx_Main;
  const uint8_t *table = info->txbx[slot];
  int32_t n = info->txbxCount[slot];
  // This check also protects the reads below: a valid story index guarantees that its own
  // position, the next one and its entry all lie in the table.
  if (story < 0 || story >= n || table == nullptr) return Word_Err_BadTextbox;
  int32_t from = readInt32NoInc(table + 4 * (size_t)story), to = readInt32NoInc(table + 4 * ((size_t)story + 1));
  *start = from;
  *end = to;
  // Without entries there is no chain information, so the whole range of the story is the answer.
  if (info->fib.wIdent != Word_Ident8) return 0; // no FTXBXS entries
  // The first four bytes of an entry give the number of boxes linked in the chain that share this
  // story's text.
  int32_t boxes = readInt32NoInc(table + 4 * ((size_t)n + 1) + TxbxEntry97 * (size_t)story);
  // A single box takes the whole story, and so does a chain position of 0xFFFF.
  if (boxes <= 1 || chainPosition == 0xFFFF) return 0;
  info->linkedTextBoxes = 1;
  int bkdSlot = header ? WordTxbx_HeaderBkd : WordTxbx_MainBkd;
  const uint8_t *bkd = info->txbx[bkdSlot];
  int32_t m = info->txbxCount[bkdSlot];
  for (int32_t i = 0; bkd != nullptr && i < m; i++) {
    // The chain's first break is the one that starts where the story starts; later boxes follow it
    // in order. With breaks at 0, 100, 140 and 180 and a story starting at 100, chain position 1
    // gives the range 140 to 180, while position 2 lies past the three descriptors and gives an
    // empty range.
    if (readInt32NoInc(bkd + 4 * (size_t)i) != from) continue;
    int64_t at = (int64_t)i + chainPosition;
    if (at + 1 > m) {
      // Past the break descriptors: the box shows nothing.
      *end = *start;
      return 0;
    }
    *start = readInt32NoInc(bkd + 4 * (size_t)at);
    *end = readInt32NoInc(bkd + 4 * (size_t)(at + 1));
    return 0;
  }
  // When no break starts at the story's position, the box keeps the range of the whole story set
  // above.
  return 0;
}

int MSWord_Edr_TextBox_addText(Edr *doc, int32_t start, int32_t end, Edr_Obj group, wordDocInfo *info) {
  MSWord_DocumentBuilder *builder = (MSWord_DocumentBuilder *)info->builder;
  if (builder == nullptr || builder->addText == nullptr || doc == nullptr || group == nullptr)
    return Word_Err_NoBuilder;
  if (end <= start) return 0;
  // Text boxes inside text boxes stop at the second level.
  if (builder->textBoxDepth >= 2) return 0;
  // A box nested in a header's text box also belongs to the header text box story, so the choice
  // covers both header stories.
  int kind = info->currentStory == WordStory_Headers || info->currentStory == WordStory_HeaderTextboxes
                 ? WordStory_HeaderTextboxes
                 : WordStory_Textboxes;
  // Anchor and text box lookups go by currentStory. It is put back after the nested text, on
  // failure as well, so that the outer text continues with its own tables. The depth counter is
  // balanced in the same way.
  int saved = info->currentStory;
  builder->textBoxDepth++;
  int err = builder->addText(builder->reader, group, start, end, kind);
  builder->textBoxDepth--;
  info->currentStory = saved;
  return err;
}

/* ---- pictures ------------------------------------------------------------------------------- */

namespace {

// Releases what a paragraph held and clears the slots.
void releaseDrawn(Edr *doc, MSWord_DrawnObject *drawn) {
  // The slots are zeroed after the handles are released, so an empty holder can be passed again
  // without effect.
  if (drawn == nullptr) return;
  release(doc, &drawn->positioned);
  release(doc, &drawn->outer);
  memset(drawn, 0, sizeof *drawn);
}

// The rule of a picture box: KeldaListImageId = fcPic (a picture's bytes in
// its stream), unless the run is an OLE object, which carries the object
// and field properties instead.
int pictureBoxRule(MSWord_RunContext *run, Edr_StyleRule *rule) {
  // For an OLE run without an object tag this adds nothing, and the box then carries neither an
  // image id nor an object property.
  if (run->chp->fOle2) return addOleObjectStyle(run, rule, run->builder);
  return MSWord_Rule_addNumber(rule, Edr_StyleP_KeldaListImageId, run->chp->fcPic);
}

// A picture's size from its header: the goal size (twips) times the scale
// (per mille).
void pictureSize(const uint8_t *header, int32_t *width, int32_t *height) {
  // The header must reach at least byte 36 for these reads; the header size check in
  // MSWord_Edr_Embedded_picture ensures this. A goal width of one inch (65536) with mx at 500
  // gives 65536 * 500 / 1000 = 32768, half an inch. Products are formed in 64 bits, and negative
  // sizes become 0.
  int32_t dxaGoal = readInt16NoInc(header + 28), dyaGoal = readInt16NoInc(header + 30);
  uint16_t mx = readUint16NoInc(header + 32), my = readUint16NoInc(header + 34);
  int64_t w = (int64_t)MSWord_twipsToInches(dxaGoal, 0) * mx / 1000;
  int64_t h = (int64_t)MSWord_twipsToInches(dyaGoal, 0) * my / 1000;
  *width = w < 0 ? 0 : Pal_saturate32(w);
  *height = h < 0 ? 0 : Pal_saturate32(h);
}

// A picture without a blip frames the floating drawn object the paragraph
// holds: the drawn object moves into the picture's box with the box's style,
// wrapping and size, and the box draws a hairline frame around it.
int frameDrawnObject(MSWord_RunContext *run, Edr_Obj outer, Edr_Obj box, int32_t boxStyle, uint16_t wrap,
                     uint16_t sides, int32_t width, int32_t height) {
  Edr *doc = run->builder->doc;
  MSWord_DrawnObject *drawn = run->drawn;
  // The lock covers the internal insert alone and is dropped before the result is checked, so a
  // failed insert cannot leave the document locked.
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  err = Edr_insertObjectInternal(doc, box, Edr_InsertPosition_LastChild, drawn->outer, drawn->outer, 0, nullptr);
  Edr_writeUnlockDocument(doc);
  if (err == 0) err = Edr_Obj_setGroupStyle(doc, drawn->outer, boxStyle);
  if (err == 0) err = Edr_Obj_setPictureTextWrap(doc, drawn->outer, wrap, sides, 0);
  if (err == 0) err = Edr_Obj_setPictureSize(doc, drawn->outer, width, height);
  if (err == 0) err = Edr_Obj_setGroupType(doc, outer, MSWord_Group_Shape);
  // The right and bottom edges are summed in 64 bits and saturated, since the anchor offset and
  // the size come from the file and may overflow together.
  const int32_t l = drawn->left, t = drawn->top, r = Pal_saturate32((int64_t)l + drawn->width),
                b = Pal_saturate32((int64_t)t + drawn->height);
  if (err == 0) err = addPosition(doc, box, l, b);
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  // The same property object is refilled for type, colour and width, and each is added to the box
  // before the path so that the styles precede it among the children.
  Edr_Style_setPropertyType(&p, Edr_StyleP_KeldaPathStyle, Edr_StyleV_Stroked);
  if (err == 0) err = addStyle(doc, box, &p);
  static const uint8_t clear[4] = {0, 0, 0, 0};
  Edr_Style_setPropertyColor(&p, Edr_StyleP_KeldaStrokeColor, clear);
  if (err == 0) err = addStyle(doc, box, &p);
  Edr_Style_setPropertyLength(&p, Edr_StyleP_KeldaStrokeWidth, 1000);
  if (err == 0) err = addStyle(doc, box, &p);
  Wasp_Path *path = nullptr;
  if (err == 0) err = Wasp_Path_create(&path, 0x10000);
  if (err == 0) err = Wasp_Path_moveTo(path, l, t);
  if (err == 0) err = Wasp_Path_lineTo(path, l, b);
  if (err == 0) err = Wasp_Path_lineTo(path, r, b);
  if (err == 0) err = Wasp_Path_lineTo(path, r, t);
  if (err == 0) err = Wasp_Path_close(path);
  if (err == 0) {
    // The path is handed over here whatever the result, so the pointer is cleared to keep the
    // destroy below from freeing it a second time. That destroy handles a path whose construction
    // stopped half way.
    err = Edr_Primitive_path(doc, box, Edr_InsertPosition_LastChild, nullptr, path);
    path = nullptr;
  }
  Wasp_Path_destroy(path);
  // This still needs the positioned handle, so it comes before the release, which empties the
  // paragraph's slots.
  if (err == 0) err = Edr_Obj_setPictureTextWrap(doc, drawn->positioned, wrap, sides, 0);
  releaseDrawn(doc, drawn);
  return err;
}

// An Office-drawing picture (mm 100): the shape group that follows the
// header at offset, drawn into a picture box of width by height.
int officeDrawingPicture(MSWord_RunContext *run, Ole_stream *stream, uint32_t offset, int32_t width, int32_t height) {
  MSWord_DocumentBuilder *builder = run->builder;
  Edr *doc = builder->doc;
  const WordPAP *pap = run->pap;
  Edr_Obj outer = nullptr, box = nullptr;
  int err = newGroup(doc, run->container, MSWord_Group_Picture, &outer);
  if (err == 0) err = newGroup(doc, outer, MSWord_Group_Plain, &box);
  // Wrapping: positioned paragraphs keep their frame's, others are inline.
  uint16_t wrap = Edr_StyleV_Inline, sides = 0;
  // A paragraph counts as positioned when it has a vertical offset and its two anchor codes are
  // not both 3. A null pap means an inline picture.
  int positioned = pap != nullptr && pap->dyaAbs != 0 && !(pap->pcVert == 3 && pap->pcHorz == 3);
  if (err == 0 && positioned) {
    err = Edr_Obj_setGroupType(doc, outer, MSWord_Group_PositionedPicture);
    // Anchor codes other than 1 and 2 fall back to the margin vertically and to the column
    // horizontally.
    uint16_t v = pap->pcVert == 1 ? Edr_StyleV_Page : pap->pcVert == 2 ? Edr_StyleV_Paragraph : Edr_StyleV_Margin;
    uint16_t h = pap->pcHorz == 1 ? Edr_StyleV_Margin : pap->pcHorz == 2 ? Edr_StyleV_Page : Edr_StyleV_Column;
    if (err == 0)
      err = Edr_Obj_setPicturePosition(doc, box, v, h, MSWord_twipsToInches(pap->dyaAbs, 1),
                                       MSWord_twipsToInches(pap->dxaAbs, 1));
    // The remaining wr values leave the inline wrap set above, although the group is already
    // marked as a positioned picture.
    if (pap->wr == 0 || pap->wr == 2) wrap = Edr_StyleV_Square, sides = Edr_StyleV_BothSides;
    else if (pap->wr == 4) wrap = Edr_StyleV_Tight, sides = Edr_StyleV_BothSides;
    else if (pap->wr == 5) wrap = Edr_StyleV_Through, sides = Edr_StyleV_BothSides;
  }
  if (err == 0) err = Edr_Obj_setPictureTextWrap(doc, box, wrap, sides, 0);
  if (err == 0) err = Edr_Obj_setPictureSize(doc, box, width, height);
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  // A box is a block of its size in the line; a hidden one is not shown.
  if (err == 0)
    err = MSWord_Rule_addKeyword(rule, Edr_StyleP_Display, run->chp->fVanish ? Edr_StyleV_None : Edr_StyleV_Block);
  // The picture's offset is recorded even when the run is an OLE object, unlike in pictureBoxRule,
  // where the object properties replace it.
  if (err == 0) err = MSWord_Rule_addNumber(rule, Edr_StyleP_KeldaListImageId, run->chp->fcPic);
  if (err == 0) err = addOleObjectStyle(run, rule, builder);
  int32_t boxStyle = 0;
  // The interned style id is kept because frameDrawnObject may give the same style to the drawn
  // object it moves into this box.
  if (err == 0) err = applyRule(builder, box, &rule, &boxStyle);
  Edr_StyleRule_destroy(rule);
  Escher *escher = nullptr;
  // The shape records start right after the picture header, and the reader takes them from the
  // stream's current position.
  if (err == 0) err = Ole_stream_seek(stream, offset, 0);
  if (err == 0)
    err = Escher_createMSWordPicture(builder->info->context, doc, stream, &escher, MSWord_shapeCallback, builder);
  Escher_Drawing *drawing = escher != nullptr ? escher->pictureDrawing : nullptr;
  if (err == 0 && drawing != nullptr && drawing->shapeCount > 0) {
    // The first shape alone decides: with a blip property it is drawn as the picture, without one
    // the picture can serve as a frame. If the paragraph holds no drawn object either, the box
    // stays empty but keeps its size.
    Escher_Property *pib = Escher_Properties_findProp(Escher_Prop_pib, drawing->shapes[0].properties);
    if (pib != nullptr) {
      // The picture's own blip is the first of its one-entry store.
      pib->value.number = 1;
      BoundingBox rect = {0, 0, width, height};
      err = Escher_emitShape(doc, box, escher, drawing, 0, &rect, 0);
    } else if (run->drawn != nullptr && run->drawn->outer != nullptr) {
      err = frameDrawnObject(run, outer, box, boxStyle, wrap, sides, width, height);
    }
  }
  // These run on every path past the stream reading, failed ones included, with the drawing going
  // before the Escher object it came from.
  Escher_Drawing_destroy(drawing);
  Escher_destroy(escher);
  release(doc, &box);
  release(doc, &outer);
  return err;
}

} // namespace

void MSWord_Edr_Paragraph_releaseDrawnObject(Edr *doc, MSWord_DrawnObject *drawn) { releaseDrawn(doc, drawn); }

int addOleObjectStyle(MSWord_RunContext *run, Edr_StyleRule *rule, MSWord_DocumentBuilder *) {
  // A tag of 0 marks a run without an object, so nothing is added and callers need not test for
  // it.
  if (run->objectTag == 0) return 0;
  int err = MSWord_Rule_addNumber(rule, Edr_StyleP_KeldaWordTagObj, run->objectTag);
  // Outside a field the object carries its tag alone; the code, type and level properties are
  // added for a positive field level.
  if (err != 0 || run->fieldLevel <= 0) return err;
  if (run->fieldCode != nullptr && run->fieldCodeLength > 0) {
    // Lengths count 16-bit units, so the byte size is doubled, and one more unit holds the
    // terminating zero. The copy is handed to the property and goes with it, not through a free of
    // its own.
    uint16_t *copy = (uint16_t *)Pal_Mem_malloc(((size_t)run->fieldCodeLength + 1) * 2);
    if (copy == nullptr) return 1;
    memcpy(copy, run->fieldCode, (size_t)run->fieldCodeLength * 2);
    copy[run->fieldCodeLength] = 0;
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyString(&p, Edr_StyleP_KeldaWordFieldCode, copy, run->fieldCodeLength);
    err = Edr_StyleRule_addProperty(rule, &p);
    Edr_Style_destroyProperty(&p);
  }
  if (err == 0) err = MSWord_Rule_addNumber(rule, Edr_StyleP_KeldaWordFieldType, run->fieldType);
  if (err == 0) err = MSWord_Rule_addNumber(rule, Edr_StyleP_KeldaWordFieldBegin, run->fieldLevel);
  return err;
}

// The metafile is drawn into a frame group inside an outer picture group, both inline. Size,
// wrapping and style are set before parsing, so a metafile that fails to parse still leaves its
// box in the text. bytes stays the caller's and may be null, which gives an empty box.
int handleWMF(MSWord_RunContext *run, const BoundingBox *box, int32_t width, int32_t height, const uint8_t *bytes,
              uint32_t length, MSWord_DocumentBuilder *builder) {
  Edr *doc = builder->doc;
  Edr_Obj outer = nullptr, frame = nullptr;
  int err = newGroup(doc, run->container, MSWord_Group_Picture, &outer);
  if (err == 0) err = newGroup(doc, outer, MSWord_Group_Plain, &frame);
  if (err == 0) err = Edr_Obj_setPictureSize(doc, frame, width, height);
  if (err == 0) err = Edr_Obj_setPictureTextWrap(doc, frame, Edr_StyleV_Inline, 0, 0);
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = MSWord_Rule_addKeyword(rule, Edr_StyleP_Display, Edr_StyleV_Block);
  if (err == 0) err = pictureBoxRule(run, rule);
  if (err == 0) err = applyRule(builder, frame, &rule);
  Edr_StyleRule_destroy(rule);
  if (err == 0 && bytes != nullptr && length > 0) {
    const int32_t rect[4] = {box->x0, box->y0, box->x1, box->y1};
    err = WMF_parse(bytes, length, doc, frame, rect, nullptr, 0, 0);
  }
  release(doc, &frame);
  release(doc, &outer);
  return err;
}

int MSWord_Edr_Embedded_picture(MSWord_RunContext *run) {
  wordDocInfo *info = run->builder->info;
  Ole_stream *stream = info->dataStream;
  if (stream == nullptr) return Word_Err_NoStream;
  uint32_t fcPic = (uint32_t)run->chp->fcPic, size = Ole_stream_size(stream);
  uint8_t head[6];
  uint32_t got = 0;
  // The first six bytes hold the picture's total length and its header size. They are read alone
  // so that both can be checked before the rest is fetched.
  int err = Ole_stream_readBlockFrom(stream, fcPic, sizeof head, &got, head);
  if (err == 0 && got != sizeof head) err = Ole_Err_EndOfStream;
  if (err != 0) return err;
  uint32_t lcb = readUint32NoInc(head);
  uint16_t cbHeader = readUint16NoInc(head + 4);
  // The exact match also bounds the later read: neither 68 nor 58 exceeds the 68-byte header
  // buffer, and both cover the fields pictureSize reads.
  uint16_t expected = info->fib.wIdent == Word_Ident8 ? 68 : 58;
  if (cbHeader != expected) return Word_Err_PictureHeader;
  // The whole picture must lie in its stream before anything is read.
  if (lcb < cbHeader) return Word_Err_PictureHeader;
  // The sum is 64-bit, so an offset near the 32-bit limit cannot wrap round and appear to lie
  // inside the stream.
  if ((uint64_t)fcPic + lcb > size) return Ole_Err_EndOfStream;
  uint8_t header[68];
  err = Ole_stream_readBlockFrom(stream, fcPic, cbHeader, &got, header);
  if (err == 0 && got != cbHeader) err = Ole_Err_EndOfStream;
  if (err != 0) return err;
  uint16_t mm = readUint16NoInc(header + 6);
  // These two kinds are refused, each with its own error code, before any group is created, so the
  // document is left as it was.
  if (mm == 98) return Word_Err_PictureMm98;
  if (mm == 99) return Word_Err_PictureMm99;
  int32_t width = 0, height = 0;
  pictureSize(header, &width, &height);
  if (mm == 100) return officeDrawingPicture(run, stream, fcPic + cbHeader, width, height);
  // This cannot go below zero, because lcb was checked against the header size above. A length of
  // 0 leaves data null, and handleWMF then makes an empty box.
  uint32_t length = lcb - cbHeader;
  uint8_t *data = nullptr;
  if (length > 0) {
    data = (uint8_t *)Pal_Mem_malloc(length);
    if (data == nullptr) return 1;
    err = Ole_stream_readBlockFrom(stream, fcPic + cbHeader, length, &got, data);
    if (err == 0 && got != length) err = Ole_Err_EndOfStream;
  }
  BoundingBox box = {0, 0, width, height};
  if (err == 0) err = handleWMF(run, &box, width, height, data, length, run->builder);
  Pal_Mem_free(data);
  return err;
}

int MSWord_Edr_Embedded_ole2Object(wordDocInfo *info, MSWord_RunContext *run) {
  // The object's storage: "_" and fcPic in decimal, in "ObjectPool".
  uint16_t name[16];
  char digits[12];
  int n = 0;
  // Digits are produced from the lowest up and copied in reverse, so 1234 becomes "_1234". The
  // loop body runs at least once, giving "_0" for zero. A 32-bit value has at most ten digits, so
  // the name needs twelve units with its underscore and terminator and fits in sixteen.
  uint32_t v = (uint32_t)run->chp->fcPic;
  do {
    digits[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v != 0);
  int k = 0;
  name[k++] = '_';
  while (n > 0) name[k++] = (uint16_t)digits[--n];
  name[k] = 0;
  static const uint16_t pool[] = {'O', 'b', 'j', 'e', 'c', 't', 'P', 'o', 'o', 'l', 0};
  static const uint16_t picName[] = {3, 'P', 'I', 'C', 0};
  static const uint16_t metaName[] = {3, 'M', 'E', 'T', 'A', 0};
  uint32_t poolId = 0, objectId = 0;
  // The search goes down step by step, from the root to the pool and then to the object's storage.
  // A failure at either level skips all the stream work below.
  int err = Ole_entry_find(info->docFile, 0, &poolId, pool);
  if (err == 0) err = Ole_entry_find(info->docFile, poolId, &objectId, name);
  Ole_stream *pic = nullptr, *meta = nullptr;
  uint8_t scale[52];
  uint32_t got = 0;
  if (err == 0) err = Ole_stream_openByName(info->docFile, &pic, objectId, picName);
  // Fifty bytes are just enough for the vertical scale, whose two bytes start at offset 48. A
  // shorter stream is treated as an error.
  if (err == 0) err = Ole_stream_readBlockFrom(pic, 0, 50, &got, scale);
  if (err == 0 && got < 50) err = Ole_Err_EndOfStream;
  uint8_t *bytes = nullptr;
  uint32_t size = 0;
  if (err == 0) err = Ole_stream_openByName(info->docFile, &meta, objectId, metaName);
  if (err == 0) {
    size = Ole_stream_size(meta);
    // An empty stream still gets a one-byte buffer, so a null pointer here can only mean that the
    // allocation failed.
    bytes = (uint8_t *)Pal_Mem_malloc(size != 0 ? size : 1);
    if (bytes == nullptr) err = 1;
  }
  if (err == 0) err = Ole_stream_readBlockFrom(meta, 0, size, &got, bytes);
  if (err == 0 && got != size) err = Ole_Err_EndOfStream;
  // Only anisotropic metafiles (mm 8) are placed; fewer than 8 bytes
  // place nothing.
  if (err == 0 && size >= 8 && readUint16NoInc(bytes) == 8) {
    // The extents are in hundredths of a millimetre, 2540 to the inch, and the scales are per
    // mille. An xExt of 5080 with sx at 500 gives 131072 * 500 / 1000 = 65536, one inch.
    uint16_t sx = readUint16NoInc(scale + 44), sy = readUint16NoInc(scale + 48);
    int64_t xExt = readInt16NoInc(bytes + 2), yExt = readInt16NoInc(bytes + 4);
    int64_t w = xExt * 65536 / 2540 * sx / 1000, h = yExt * 65536 / 2540 * sy / 1000;
    int32_t width = w < 0 ? 0 : Pal_saturate32(w), height = h < 0 ? 0 : Pal_saturate32(h);
    BoundingBox box = {0, 0, width, height};
    // The eight bytes skipped are the placement header read above; the metafile proper follows
    // them.
    err = handleWMF(run, &box, width, height, bytes + 8, size - 8, run->builder);
  }
  Pal_Mem_free(bytes);
  (void)Ole_stream_close(&meta); // frees it: fails only for a stream of another file
  (void)Ole_stream_close(&pic); // frees it: fails only for a stream of another file
  return err;
}

/* ---- drawn objects -------------------------------------------------------------------------- */

int MSWord_Edr_Embedded_officeArt(MSWord_RunContext *run, int32_t cp) {
  MSWord_DocumentBuilder *builder = run->builder;
  wordDocInfo *info = builder->info;
  Edr *doc = builder->doc;
  WordFSPA fspa;
  int err = getFSPA(cp, &fspa, info);
  if (err != 0) return err;
  // The shape with the anchor's id; its ordinal over all drawings is its
  // z-order.
  Escher_Drawing *drawing = nullptr;
  int index = -1;
  int32_t ordinal = 0;
  // The ordinal keeps counting across drawings, so the second shape of the second drawing gets 5
  // when the first has three shapes. The inner break leaves one drawing's shapes, and the test on
  // index ends the outer loop.
  for (uint32_t d = 0; d < info->drawingCount && index < 0; d++) {
    Escher_Drawing *candidate = info->drawings[d];
    if (candidate == nullptr) continue;
    for (uint32_t s = 0; s < candidate->shapeCount; s++) {
      ordinal++;
      if (candidate->shapes[s].spid == (uint32_t)fspa.spid) {
        drawing = candidate;
        index = (int)s;
        break;
      }
    }
  }
  // An anchor whose shape is not found adds nothing to the document and is not an error.
  if (drawing == nullptr || info->escher == nullptr) return 0;
  const Escher_Shape *shape = &drawing->shapes[index];
  // A header's drawing below the header's top distance is not placed (not
  // drawn): it is kept hidden, for a save to write its anchor again; but a
  // text box, whose text the header's text boxes would have to carry too.
  bool hidden = info->currentStory == WordStory_Headers && fspa.yaTop > info->dyaHdrTop;
  if (hidden && shapeValue(shape, Prop_lTxid, 0) != 0) return 0;
  int32_t left = MSWord_twipsToInches(fspa.xaLeft, 0), top = MSWord_twipsToInches(fspa.yaTop, 0),
          right = MSWord_twipsToInches(fspa.xaRight, 0), bottom = MSWord_twipsToInches(fspa.yaBottom, 0);
  // An anchor may give its edges in reverse order, so the size is the absolute difference. The
  // position still comes from the left and top fields as stored.
  int64_t w = (int64_t)right - left, h = (int64_t)bottom - top;
  int32_t width = Pal_saturate32(w < 0 ? -w : w), height = Pal_saturate32(h < 0 ? -h : h);
  // Three nested groups are used: the outer one is the picture, the middle one carries position,
  // size, wrapping and style, and the innermost receives the shape's content.
  Edr_Obj outer = nullptr, positioned = nullptr, holder = nullptr;
  err = newGroup(doc, run->container, MSWord_Group_Picture, &outer);
  if (err == 0) err = newGroup(doc, outer, MSWord_Group_Plain, &positioned);
  if (err == 0) err = newGroup(doc, positioned, MSWord_Group_Plain, &holder);
  // As an example, flags of 0x0074 give bx 2, by 2 and wr 3: placed from the column and the
  // paragraph, with text not wrapping round it.
  int bx = (fspa.flags >> 1) & 3, by = (fspa.flags >> 3) & 3, wr = (fspa.flags >> 5) & 15, wrk = (fspa.flags >> 9) & 15;
  int belowText = (fspa.flags >> 14) & 1;
  uint16_t horizontal = bx == 0 ? Edr_StyleV_Margin : bx == 1 ? Edr_StyleV_Page : Edr_StyleV_Column;
  uint16_t vertical = by == 0 ? Edr_StyleV_Margin : by == 1 ? Edr_StyleV_Page : Edr_StyleV_Paragraph;
  // The shape's own property overrides the vertical origin taken from the anchor's flags.
  if (shapeValue(shape, Prop_posrelv, 0) == 1) vertical = Edr_StyleV_Page;
  uint16_t wrap;
  switch (wr) {
  case 0:
  case 2: wrap = Edr_StyleV_Square; break;
  case 1: wrap = Edr_StyleV_TopAndBottom; break;
  case 3:
    // Without wrapping the object lies over or under the text. Either the anchor's flag or bit
    // 0x20 of the shape's group booleans is enough to put it behind.
    wrap = belowText || (shapeValue(shape, Prop_groupBooleans, 0) & 0x20) ? Edr_StyleV_Behind : Edr_StyleV_Front;
    break;
  case 4: wrap = Edr_StyleV_Tight; break;
  case 5: wrap = Edr_StyleV_Through; break;
  default: wrap = Edr_StyleV_TopAndBottom; break;
  }
  uint16_t sides = 0;
  // The side matters only where text runs beside the object; for the other kinds it stays 0, as it
  // does for a wrk value above 3.
  if (wr == 0 || wr == 2 || wr == 4 || wr == 5) {
    static const uint16_t bySide[4] = {Edr_StyleV_BothSides, Edr_StyleV_LeftSide, Edr_StyleV_RightSide,
                                       Edr_StyleV_LargestSide};
    sides = wrk < 4 ? bySide[wrk] : 0;
  }
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = MSWord_Rule_addKeyword(rule, Edr_StyleP_Display, hidden ? Edr_StyleV_None : Edr_StyleV_Block);
  // Wrap distances are left out for wr 3, where text does not flow round the object. When the
  // shape gives none, the defaults are an eighth of an inch left and right and zero above and
  // below.
  if (err == 0 && wr != 3) {
    static const struct {
      int32_t property;
      uint32_t id, otherwise;
    } margins[4] = {{Edr_StyleP_MarginLeft, Prop_dxWrapDistLeft, 114300},
                    {Edr_StyleP_MarginTop, Prop_dyWrapDistTop, 0},
                    {Edr_StyleP_MarginRight, Prop_dxWrapDistRight, 114300},
                    {Edr_StyleP_MarginBottom, Prop_dyWrapDistBottom, 0}};
    for (const auto &m : margins)
      if (err == 0)
        err = MSWord_Rule_addLength(rule, m.property, emuToInchesRounded(shapeValue(shape, m.id, m.otherwise)));
  }
  // On a drawn object, KeldaListImageId is the anchor's shape id.
  if (err == 0) err = MSWord_Rule_addNumber(rule, Edr_StyleP_KeldaListImageId, fspa.spid);
  if (err == 0) err = MSWord_Rule_addNumber(rule, Edr_StyleP_Zindex, ordinal);
  // The box is placed before its shape is drawn: a shape that fails to draw
  // still leaves its place on the page.
  if (!hidden) MSWord_Edr_Paragraph_releaseDrawnObject(doc, run->drawn);
  if (err == 0) err = Edr_Obj_setPicturePosition(doc, positioned, vertical, horizontal, top, left);
  if (err == 0) err = Edr_Obj_setPictureSize(doc, positioned, width, height);
  if (err == 0) err = Edr_Obj_setPictureTextWrap(doc, positioned, wrap, sides, 0);
  if (err == 0) err = applyRule(builder, positioned, &rule);
  Edr_StyleRule_destroy(rule);
  // The drawing result is kept apart from err so that a shape that fails to draw can be reported
  // while its placed box is still handed to the paragraph.
  int drawn = 0;
  if (err == 0 && !hidden) {
    BoundingBox box = {0, 0, width, height};
    drawn = Escher_emitShape(doc, holder, info->escher, drawing, index, &box, 0);
  }
  // The innermost group is needed only while the shape is emitted; the paragraph keeps the other
  // two.
  release(doc, &holder);
  // The paragraph holds the placed object, also when its shape did not draw.
  if (err == 0 && !hidden && run->drawn != nullptr && drawn != 1 && drawn != 51) {
    // The two handles pass to the paragraph here, so this path returns without releasing them;
    // releaseDrawn does it later. Results 1 and 51 do not reach this point and take the normal
    // cleanup below, as do hidden objects and runs without a holder.
    run->drawn->outer = outer;
    run->drawn->positioned = positioned;
    run->drawn->left = left;
    run->drawn->top = top;
    run->drawn->width = width;
    run->drawn->height = height;
    return drawn;
  }
  release(doc, &positioned);
  release(doc, &outer);
  // An error from building the box takes precedence; otherwise the result of drawing the shape is
  // returned, which is 0 for a hidden object.
  return err != 0 ? err : drawn;
}
