// The chart substream reader of binary workbooks (xls_chart.h): the chart
// block with its frames, series, texts and axis groups, the chart's cached
// cells, and the refresh of series values from the cells they name.
//
// Blocks are BEGIN ... END pairs. The reader walks the blocks it knows by
// their place (a fixed nesting of at most five), and skips every other
// block by counting BEGIN and END records, so hostile nesting costs no
// stack. Record bodies are read into one buffer whose bytes past the body
// are zero: fixed fields of a short record read as 0.
#include "libraries/excel/xls_chart.h"

#include <float.h>
#include <string.h>

#include "libraries/drawing/chart/edr_chart.h"
#include "libraries/excel/numfmt/number_format.h"
#include "libraries/excel/workbook.h"
#include "libraries/excel/xls_bytes.h"
#include "libraries/excel/xls_reader.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/drawing/escher/escher_gradient.h"
#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/streams/ole/ole.h"

namespace {

// Turns a chart substream into a Chart in one forward pass, then replaces cached values with those
// of worksheet cells still in memory. Excel_readChart sets defaults and runs the top loop; each
// block reader goes on from its BEGIN, calling step until the END, and hands inner blocks to the
// next reader down. They all share one Rd, whose header and body are overwritten by each record
// read, so fields must be copied out before the next read. Cached cells rely on the series and the
// latest SIINDEX having come first. An error stops the pass, and what was already attached stays
// in the chart.
enum : uint16_t {
  RecBof = 0x0809,
  RecEof = 0x000A,
  RecExternCount = 0x0016,
  RecExternSheet = 0x0017,
  RecNumber = 0x0203,
  RecLabel = 0x0204,
  RecChart = 0x1002,
  RecSeries = 0x1003,
  RecDataFormat = 0x1006,
  RecLineFormat = 0x1007,
  RecMarkerFormat = 0x1009,
  RecAreaFormat = 0x100A,
  RecPieFormat = 0x100B,
  RecSeriesText = 0x100D,
  RecChartFormat = 0x1014,
  RecLegend = 0x1015,
  RecBar = 0x1017,
  RecLine = 0x1018,
  RecPie = 0x1019,
  RecArea = 0x101A,
  RecScatter = 0x101B,
  RecAxis = 0x101D,
  RecTick = 0x101E,
  RecValueRange = 0x101F,
  RecAxisLineFormat = 0x1021,
  RecText = 0x1025,
  RecFontX = 0x1026,
  RecObjectLink = 0x1027,
  RecFrame = 0x1032,
  RecBegin = 0x1033,
  RecEnd = 0x1034,
  RecPlotArea = 0x1035,
  RecChart3d = 0x103A,
  RecRadar = 0x103E,
  RecSurface = 0x103F,
  RecRadarArea = 0x1040,
  RecAxisParent = 0x1041,
  RecAxesUsed = 0x1046,
  RecSerParent = 0x104A,
  RecIfmt = 0x104E,
  RecPos = 0x104F,
  RecAi = 0x1051,
  RecSerAuxErrBar = 0x105B,
  RecBopPop = 0x1061,
  RecSiIndex = 0x1065,
  RecGelFrame = 0x1066,
  RecDisplayUnits = 0x0857
};

// Returned when a record stands where it is not allowed or carries an index out of range, while 17
// is used for lengths and counts that do not fit.
constexpr int BadRecord = 0x3200;
constexpr uint32_t Slack = 64; // zeroed bytes after every body

// Folds three stream errors into 17, the code this reader also gives for a record cut short. Other
// codes pass through.
int streamError(int err) { return err == 3600 || err == 3602 || err == 3604 ? 17 : err; }

// The state of one pass. The body buffer belongs to Excel_readChart, which allocates it before the
// first record and frees it after the last.
struct Rd {
  Excel_Reader *reader;
  Ole_stream *s;
  uint16_t version;
  Chart *chart;
  uint8_t *body; // 8224 + Slack bytes
  Excel_RecordHeader h;
  uint32_t at;     // stream offset of the current header
  uint64_t budget; // cells the value vectors may still take
};

// The offset is not checked against the record length. Fixed offsets stay within the zeroed slack
// even for an empty body: the furthest, the flags of a VALUERANGE at 40, ends at byte 42 of 64.
// Variable offsets need a length check first, as in decodeChars.
uint16_t u16(const Rd &r, uint32_t off) { return Xls_le16(r.body + off); }
uint32_t u32(const Rd &r, uint32_t off) { return Xls_le32(r.body + off); }

// Copied rather than cast because the offsets need not be aligned for a double; a NUMBER keeps its
// value at 6.
double f64(const Rd &r, uint32_t off) {
  double d;
  memcpy(&d, r.body + off, 8);
  return d;
}

// The fourth byte of a stored colour is ignored and alpha set to 255, so any colour read from a
// record is opaque. Transparent defaults hold only until such a record arrives.
Edr_Style_Color rgb(const Rd &r, uint32_t off) {
  Edr_Style_Color c;
  c.r = r.body[off], c.g = r.body[off + 1], c.b = r.body[off + 2], c.a = 255;
  return c;
}

// Reads one record into the shared header and body. The offset is noted before the header is read,
// since unread goes back to it and series and links record it.
int next(Rd &r) {
  r.at = Ole_stream_tell(r.s);
  int err = Excel_readRecordHeader(r.s, &r.h);
  if (err != 0) return streamError(err);
  if (r.h.length > 0) err = streamError(Ole_stream_readGeneric(r.s, r.body, r.h.length));
  // Clears the tail on each read, because a longer record before this one leaves its bytes in the
  // buffer. A 10-byte body, for example, then gives 0 for the word at offset 10.
  memset(r.body + r.h.length, 0, Slack);
  return err;
}

// Moves the stream back so that the next call of next delivers the same record again. The header
// and body in r still hold that record until then.
int unread(Rd &r) { return streamError(Ole_stream_seek(r.s, r.at, 0)); }

// Skips the block whose BEGIN was just read, nested blocks included.
int skipBlock(Rd &r) {
  // Depth counts the open blocks and starts at 1 for the BEGIN already taken: BEGIN, END, END runs
  // 1, 2, 1, 0. On return r.h holds the closing END.
  for (uint64_t depth = 1; depth > 0;) {
    int err = next(r);
    if (err != 0) return err;
    if (r.h.type == RecBegin) depth++;
    else if (r.h.type == RecEnd) depth--;
    else if (r.h.type == RecEof) return BadRecord;
  }
  return 0;
}

// Accepts nothing between a record and its block. It overwrites the body of the record that owns
// the block, so that record's fields must be saved beforehand.
int expectBegin(Rd &r) {
  int err = next(r);
  return err != 0 ? err : r.h.type == RecBegin ? 0 : BadRecord;
}

// One step of a block loop: 1 at its END, 0 for a record to handle, or the
// error (an EOF before the END is one). A nested BEGIN is skipped here.
int step(Rd &r, int *err) {
  *err = next(r);
  // The caller's loop ends on 1 both for an error and for the END; *err is 0 only in the second
  // case.
  if (*err != 0) return 1;
  if (r.h.type == RecEnd) return 1;
  if (r.h.type == RecEof) {
    *err = BadRecord;
    return 1;
  }
  if (r.h.type == RecBegin) {
    *err = skipBlock(r);
    // A 2 means that a nested block was skipped and r.h holds its END, so the caller must go on
    // without looking at the record.
    return *err != 0 ? 1 : 2;
  }
  return 0;
}

/* ---- formats ---- */

void readLine(const Rd &r, Chart_LineFormat *l) {
  l->colour = rgb(r, 0);
  l->pattern = u16(r, 4);
  l->weight = (int16_t)u16(r, 6);
  l->flags = u16(r, 8);
  // Only BIFF8 records carry palette indexes. For older versions the field keeps what it had,
  // which for the chart and plot areas is the default set in Excel_readChart.
  if (r.version == Excel_BIFF8) l->colourIndex = u16(r, 10);
}

// Two colours of four bytes each come first, which puts the pattern at 8 and the flags at 10.
void readArea(const Rd &r, Chart_AreaFormat *a) {
  a->foreground = rgb(r, 0);
  a->background = rgb(r, 4);
  a->pattern = u16(r, 8);
  a->flags = u16(r, 10);
  if (r.version == Excel_BIFF8) {
    a->foregroundIndex = u16(r, 12);
    a->backgroundIndex = u16(r, 14);
  }
}

void readMarker(const Rd &r, Chart_MarkerFormat *m) {
  m->foreground = rgb(r, 0);
  m->background = rgb(r, 4);
  m->type = u16(r, 8);
  // The marker size follows the indexes and is likewise taken from BIFF8 only, so it stays 0 in a
  // marker of an older file.
  if (r.version == Excel_BIFF8) {
    m->foregroundIndex = u16(r, 12);
    m->backgroundIndex = u16(r, 14);
    m->size = (int32_t)u32(r, 16);
  }
}

// Opacity is a 16.16 fixed-point number where 0x10000 is fully opaque. Half, 0x8000, shifts down
// to 0x80, or 128; the full value would shift to 256 and wrap to 0, hence the separate case. A
// missing property counts as opaque.
uint8_t opacityByte(const Escher_Property *p) {
  if (p == nullptr || p->type != Escher_PropType_Number) return 255;
  return p->value.number >= 0x10000 ? 255 : (uint8_t)(p->value.number >> 8);
}

// Red is in the lowest byte: 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF. The top byte is
// dropped.
void wordColour(Edr_Style_Color *c, uint32_t word, uint8_t alpha) {
  c->r = (uint8_t)word, c->g = (uint8_t)(word >> 8), c->b = (uint8_t)(word >> 16), c->a = alpha;
}

// The fill of a GELFRAME: an Office drawing property table after an 8-byte
// header. A table that does not decode leaves no fill.
int readGelframe(const Rd &r, Escher_FillDescription **out) {
  // The first fill of a block wins, and a body with nothing after its header is no error.
  if (*out != nullptr || r.h.length <= 8) return 0;
  Escher_Properties *set = nullptr;
  // The upper 12 bits of the first header word give the number of properties: 0x0073 >> 4 is 7.
  int err = Escher_Properties_decode(r.body + 8, r.h.length - 8u, u16(r, 0) >> 4, &set);
  // Only running out of memory is passed on. Any other decoding error drops the fill and lets the
  // chart continue.
  if (err != 0) return err == 1 ? 1 : 0;
  const Escher_Property *type = Escher_Properties_findProp(Escher_Prop_fillType, set);
  auto *d = (Escher_FillDescription *)Pal_Mem_calloc(1, sizeof(Escher_FillDescription));
  if (d == nullptr) err = 1;
  if (err == 0 && type != nullptr && type->type == Escher_PropType_Number) d->fillType = (int32_t)type->value.number;
  const Escher_Property *colour = err == 0 ? Escher_Properties_findProp(Escher_Prop_fillColor, set) : nullptr;
  if (colour != nullptr && colour->type == Escher_PropType_Number) {
    d->fillColor = colour->value.number;
    wordColour(&d->first.color, colour->value.number,
               opacityByte(Escher_Properties_findProp(Escher_Prop_fillOpacity, set)));
  }
  // The gradient is read into the same description, so a failure here discards the type and colour
  // set above as well.
  if (err == 0) err = Escher_readGradient(d, set);
  // The property pointers found above point into the set, so it is destroyed only after the last
  // use of them.
  Escher_Properties_destroy(set);
  if (err != 0) {
    Escher_FillDescription_destroy(d);
    return err;
  }
  *out = d;
  return 0;
}

// Expects the BEGIN to have been read. Formats are written straight into the frame over its
// defaults, so a missing record leaves the default in place.
int readFrameBlock(Rd &r, Chart_Frame *frame) {
  int err = 0;
  // The condition does not test err, and step overwrites it, so a failing handler has to leave the
  // loop at once or its error would be lost.
  for (int at; (at = step(r, &err)) != 1;) {
    if (at == 2) continue;
    if (r.h.type == RecLineFormat) readLine(r, &frame->line);
    else if (r.h.type == RecAreaFormat) readArea(r, &frame->area);
    else if (r.h.type == RecGelFrame && (err = readGelframe(r, &frame->fill)) != 0) break;
  }
  return err;
}

/* ---- texts ---- */

// count characters at off, 16-bit when wide, inside the body: a new string.
int decodeChars(const Rd &r, uint32_t off, uint32_t count, int wide, uint16_t **out) {
  *out = nullptr;
  // Computed in 64 bits so that a large count cannot wrap.
  uint64_t need = (uint64_t)count * (wide ? 2 : 1);
  // The offset is tested first because the subtraction would wrap otherwise. With a 12-byte body
  // and offset 4, four wide characters need exactly the 8 bytes left; five need 10 and give 17.
  if (off > r.h.length || need > r.h.length - off) return 17;
  auto *t = (uint16_t *)Pal_Mem_malloc(((size_t)count + 1) * sizeof(uint16_t));
  if (t == nullptr) return 1;
  for (uint32_t i = 0; i < count; i++) t[i] = wide ? u16(r, off + 2 * i) : r.body[off + i];
  t[count] = 0;
  *out = t;
  return 0;
}

// SERIESTEXT: 0 with *text (null for an empty text unless blank is set, and
// for a record of another id).
int readSeriesText(const Rd &r, int blank, uint16_t **text) {
  *text = nullptr;
  // A record too short for its id and count is treated like one of another id: no text and no
  // error.
  if (r.h.length < 3 || u16(r, 0) != 0) return 0;
  uint32_t count = r.body[2];
  if (count == 0) {
    // Blank separates the two callers: a series may have an empty name, which replaces an earlier
    // one, while an empty title text is ignored.
    if (!blank) return 0;
    *text = (uint16_t *)Pal_Mem_calloc(1, sizeof(uint16_t));
    return *text == nullptr ? 1 : 0;
  }
  // BIFF8 puts a flag byte before the characters, whose lowest bit selects 16-bit text. Older
  // versions start the characters there, one byte each.
  if (r.version == Excel_BIFF8) return decodeChars(r, 4, count, r.body[3] & 1, text);
  return decodeChars(r, 3, count, 0, text);
}

void destroyText(Chart_Text *t) {
  if (t == nullptr) return;
  Pal_Mem_free(t->text);
  Pal_Mem_free(t);
}

// A TEXT block at level 0 (the chart) or 1 (an axis group).
int readText(Rd &r, int level, Chart_AxisGroup *group) {
  // Built from the TEXT record itself, whose body is lost as soon as expectBegin reads on.
  auto *t = (Chart_Text *)Pal_Mem_calloc(1, sizeof(Chart_Text));
  if (t == nullptr) return 1;
  t->horizontalAlign = r.body[0];
  t->verticalAlign = r.body[1];
  t->colour = rgb(r, 4);
  for (int i = 0; i < 4; i++) t->box[i] = (int32_t)u32(r, 8 + 4 * i);
  if (r.version == Excel_BIFF8) {
    t->colourIndex = u16(r, 26);
    t->rotation = (int16_t)u16(r, 30);
  }
  uint16_t link = 0;
  int err = expectBegin(r);
  for (int at; err == 0 && (at = step(r, &err)) != 1;) {
    if (at == 2) continue;
    if (r.h.type == RecObjectLink) {
      // Only this record says what the text labels. It may stand before or after the text, so the
      // link is kept and used once the block has ended.
      link = u16(r, 0);
    } else if (r.h.type == RecPos) {
      // A position record inside the block overrides the box of the TEXT record.
      for (int i = 0; i < 4; i++) t->box[i] = (int32_t)u32(r, 4 + 4 * i);
    } else if (r.h.type == RecSeriesText) {
      uint16_t *text = nullptr;
      err = readSeriesText(r, 0, &text);
      if (err == 0 && text != nullptr) {
        Pal_Mem_free(t->text);
        t->text = text;
      }
    }
  }
  // A slot is chosen only if the block was read without error; in all other cases the text is
  // destroyed below.
  Chart_Text **slot = nullptr;
  if (err == 0 && level == 0 && link == 1) {
    slot = &r.chart->title;
  } else if (err == 0 && level == 1 && group != nullptr) {
    // The axis must have been read already, because its title slot is what receives the text. A
    // title that comes before its axis is dropped.
    if (link == 2 && group->value != nullptr) slot = &group->value->title;
    // Link 3 serves two axes: the first such text goes to the category axis and the next to the
    // series axis, if there is one.
    if (link == 3) {
      if (group->category != nullptr && group->category->title == nullptr) slot = &group->category->title;
      else if (group->series != nullptr) slot = &group->series->title;
    }
  }
  // A slot that is taken keeps its first text.
  if (slot != nullptr && *slot == nullptr) *slot = t;
  else destroyText(t);
  return err;
}

/* ---- cells of the worksheets ---- */

// The worksheet of an external-sheet index whose cells are still held.
Excel_Sheet *getWrksheet(Excel_Reader *reader, uint32_t index) {
  Excel_Sheet *found = nullptr;
  // This index means the sheet being read now, in any version.
  if (index == 0xFFFF) {
    found = reader->currentSheet;
  } else {
    uint32_t position = index;
    if (reader->version == Excel_BIFF8) {
      uint16_t sheet = 0;
      int external = 0;
      // BIFF8 indexes go through the workbook's link table. An index that does not resolve, or
      // that leads to another workbook, has no cells here.
      if (CompactTable_Linked_getWorksheetIndex(reader->workbook, (int)index, &sheet, &external) != 0 || external)
        return nullptr;
      if (sheet == 0xFFFF) {
        found = reader->currentSheet;
        // Marks the sheet as found, so that the walk along the list is skipped.
        position = 0xFFFFFFFF;
      } else {
        position = sheet;
      }
    }
    if (position != 0xFFFFFFFF) {
      found = reader->sheets;
      // Running past the end of the list leaves null, so a position that is too large is simply
      // not found.
      for (uint32_t i = 0; found != nullptr && i < position; i++) found = found->next;
    }
  }
  // Only a sheet of type 0 whose read flag is still clear qualifies. For null, readAi falls back
  // on the record's own format index and a refresh leaves the cached values.
  return found != nullptr && found->type == 0 && !found->read ? found : nullptr;
}

// The text of a cell: a string's own, or its value as its format shows it.
int cellTextualValue(Excel_Reader *reader, const Excel_Cell *cell, uint16_t **text) {
  *text = nullptr;
  CompactTable_Workbook *wb = reader->workbook;
  if (cell->type == Excel_Value_String) {
    // The shared string is used only when its index is inside the table; otherwise the cell's own
    // text is taken.
    const uint16_t *s = cell->sharedString >= 0 && cell->sharedString < wb->sharedStringCount
                            ? wb->sharedStrings[cell->sharedString].text
                            : cell->text;
    if (s == nullptr) return 0;
    *text = ustrdup(s);
    return *text == nullptr ? 1 : 0;
  }
  // Other cell types have no text. The result is 0 with a null text, which callers take as nothing
  // to store.
  if (cell->type != Excel_Value_Int && cell->type != Excel_Value_Double && cell->type != Excel_Value_Bool)
    return 0;
  const CompactTable_XF *xf = Excel_getXF(reader, cell->xf);
  if (xf == nullptr) return 0;
  // A boolean is widened to an integer here because the request carries a pointer to the value.
  // This local must live until the decoder returns.
  int32_t integer = cell->type == Excel_Value_Bool ? cell->value.byte : cell->value.integer;
  DataFormatRequest rq = {};
  rq.formatIndex = xf->ifmt;
  // A format code held by the XF goes before the one looked up by index.
  rq.formatCode = xf->pfmt != nullptr ? xf->pfmt : CompactTable_Workbook_getFormatStringByIndex(wb, xf->ifmt);
  rq.kind = cell->type;
  rq.value = cell->type == Excel_Value_Double ? (const void *)&cell->value.number : (const void *)&integer;
  // The second bit tells the formatter that the workbook counts its dates from 1904.
  rq.displayFlags = 1 | (reader->date1904 ? 2 : 0);
  rq.context = reader->context;
  rq.columnWidth = 2048;
  rq.locale = Pal_getLocale();
  if (rq.locale == nullptr) return 1;
  rq.bufferSize = 255;
  DataFormatResult result = {};
  int err = CompactTable_decodeXLSDataFormat(&rq, &result);
  // The text passes to the caller, who must free it or give it to a vector.
  if (err == 0) *text = result.text;
  return err;
}

// Blank cells, texts and columns past the end of the row count as 0.0, so a numeric vector has a
// number for each cell asked for.
double cellNumber(const Excel_Row *row, uint32_t column) {
  if (column >= row->count) return 0.0;
  const Excel_Cell &c = row->cells[column];
  return c.type == Excel_Value_Double ? c.value.number : c.type == Excel_Value_Int ? (double)c.value.integer : 0.0;
}

// The values of a link that names worksheet cells, taken from those cells.
int refreshVectorValues(Excel_Reader *reader, Chart_SeriesData *link, int32_t type) {
  // The count comes from the series record and stays fixed: a refresh overwrites cells and never
  // resizes the vector. Cells it does not reach keep their cached values.
  uint32_t count = Chart_Values_getCount(link->values);
  if (count == 0) return 0;
  Edr_Chart_Reference ref;
  int err = Excel_Chart_parseFormula(link->formula, link->formulaLength, &ref);
  if (err != 0) return err;
  // Other kinds of reference name no cells to read, so their cached values stand.
  if (ref.kind != Edr_Chart_RefKind_Cell && ref.kind != Edr_Chart_RefKind_Area) return 0;
  Excel_Sheet *sheet = getWrksheet(reader, (uint32_t)ref.sheetIndex);
  if (sheet == nullptr) return 0;
  Chart_Values *v = link->values;
  uint32_t r0 = (uint32_t)ref.firstRow, r1 = (uint32_t)ref.lastRow;
  uint32_t c0 = (uint32_t)ref.firstColumn, c1 = (uint32_t)ref.lastColumn;
  if (ref.kind == Edr_Chart_RefKind_Cell) {
    const Excel_Row *row = Excel_getRow(sheet->rows, sheet->rowCount, r0);
    if (row == nullptr || row->cells == nullptr) return 0;
    // A single cell fills index 0 only. For numbers a column outside the row stores 0.0, whereas
    // the text branch below leaves the cached text.
    if (type == 1) return Chart_Values_setNumeric(cellNumber(row, c0), v, 0);
    if (c0 >= row->count) return 0;
    uint16_t *text = nullptr;
    err = cellTextualValue(reader, &row->cells[c0], &text);
    return err != 0 || text == nullptr ? err : Chart_Values_setText(text, v, 0);
  }
  // An area whose corners are reversed is left alone; the unsigned differences below would wrap.
  if (r1 < r0 || c1 < c0) return 0;
  int multiRow = r1 > r0;
  // Texts of an area with several rows come from its first column only, one for each row. An area
  // of one row gives one text for each column.
  if (type != 1 && multiRow) c1 = c0;
  // An area can span the whole sheet, so both sides are cut to the vector's size. With a count of
  // 5 and rows 10 to 100, the last row becomes 14.
  if (r1 - r0 >= count) r1 = r0 + count - 1;
  if (c1 - c0 >= count) c1 = c0 + count - 1;
  uint32_t index = 0;
  int full = 0; // numbers: the vector's last cell is reached
  for (uint32_t i = 0; i < sheet->rowCount && err == 0 && !full; i++) {
    const Excel_Row *row = sheet->rows[i];
    // Rows are sparse, so the list is filtered by row number instead of being indexed by it.
    if (row->row < r0 || row->row > r1 || row->cells == nullptr) continue;
    for (uint32_t c = c0; c <= c1 && err == 0; c++) {
      if (type == 1) {
        err = Chart_Values_setNumeric(cellNumber(row, c), v, index);
        // Numbers fill the vector row by row. With two rows of three columns and a count of 4, the
        // first row takes 0 to 2 and the next cell takes 3, which ends the walk.
        if (index + 1 < count) {
          index++;
        } else {
          full = 1;
          break;
        }
        continue;
      }
      if (c >= row->count) continue;
      uint16_t *text = nullptr;
      err = cellTextualValue(reader, &row->cells[c], &text);
      if (err != 0 || text == nullptr) break;
      // Texts are placed by their distance from the start of the area: with the first row 4, a
      // text in row 6 goes to index 2.
      uint32_t at = multiRow ? row->row - r0 : c - c0;
      // An index outside the vector is dropped without an error, and the text is freed because no
      // cell took it.
      if (at < count) err = Chart_Values_setText(text, v, at);
      else Pal_Mem_free(text);
    }
  }
  // Later cells of the area all land in the last vector cell: the last of
  // them stays, taken at once rather than by walking the rest of the area.
  for (uint32_t i = sheet->rowCount; full && err == 0 && i > 0; i--) {
    const Excel_Row *row = sheet->rows[i - 1];
    if (row->row < r0 || row->row > r1 || row->cells == nullptr) continue;
    // In the example of two rows by three columns, index 3 ends up with the third cell of the
    // second row. If the area fits the vector exactly, this writes the same value again.
    err = Chart_Values_setNumeric(cellNumber(row, c1), v, count - 1);
    break;
  }
  return err;
}

/* ---- series ---- */

// An AI record into its link of the series.
int readAi(Rd &r, Chart_Series *series) {
  // The id is the index into the links of the series, so anything above 2 has no place and is
  // ignored.
  uint8_t id = r.body[0];
  if (id > 2) return 0;
  uint32_t length = u16(r, 6);
  // The formula starts at 8, after the fixed fields. The first test guards the subtraction in the
  // second.
  if (r.h.length < 8 || length > r.h.length - 8u) return 17;
  Chart_SeriesData *link = &series->links[id];
  // A repeated AI for the same link replaces the earlier one. Pointer and length are reset
  // together, so a failed allocation leaves no length without bytes.
  Pal_Mem_free(link->formula);
  link->formula = nullptr;
  link->formulaLength = 0;
  if (length > 0) {
    link->formula = (uint8_t *)Pal_Mem_malloc(length);
    if (link->formula == nullptr) return 1;
    memcpy(link->formula, r.body + 8, length);
    link->formulaLength = (uint16_t)length;
  }
  link->recordOffset = r.at;
  link->referenceType = r.body[1];
  link->formatIndex = u16(r, 4);
  link->format = nullptr;
  CompactTable_Workbook *wb = r.reader->workbook;
  // An area's first cell gives its format; else the record's index does.
  if (length >= 9 && link->formula[0] == 0x3B) {
    Excel_Sheet *sheet = getWrksheet(r.reader, Xls_le16(link->formula + 1));
    const Excel_Cell *cell =
        sheet != nullptr ? Excel_Sheet_cell(sheet, Xls_le16(link->formula + 3), Xls_le16(link->formula + 7) & 0x3FFF)
                         : nullptr;
    const CompactTable_XF *xf = cell != nullptr ? Excel_getXF(r.reader, cell->xf) : nullptr;
    if (xf != nullptr) {
      link->formatIndex = xf->ifmt;
      link->format = xf->pfmt != nullptr ? xf->pfmt : CompactTable_Workbook_getFormatStringByIndex(wb, xf->ifmt);
      // The cell's format wins over the index stored in the record, which was set above only as a
      // fallback.
      return 0;
    }
  }
  // The first XF with the same format index supplies the code. If none has it, the format stays
  // null and only the index is known.
  for (uint32_t i = 0; wb != nullptr && i < wb->xfCount; i++)
    if (wb->xfs[i].ifmt == link->formatIndex) {
      // This pointer is borrowed from the workbook, so destroying a series leaves the format
      // alone.
      link->format = wb->xfs[i].pfmt != nullptr ? wb->xfs[i].pfmt
                                                : CompactTable_Workbook_getFormatStringByIndex(wb, link->formatIndex);
      break;
    }
  return 0;
}

// A DATAFORMAT whose record was just read, with its block when one follows,
// appended to list.
int readDataformat(Rd &r, Chart_DataFormat **list) {
  // Saved now because looking ahead for the BEGIN overwrites the body.
  uint16_t point = u16(r, 0), index = u16(r, 2), order = u16(r, 4);
  int err = next(r);
  if (err != 0) return err;
  // A DATAFORMAT without a block adds nothing to the list. The record just read belongs to the
  // caller's loop and is put back.
  if (r.h.type != RecBegin) return unread(r);
  auto *f = (Chart_DataFormat *)Pal_Mem_calloc(1, sizeof(Chart_DataFormat));
  if (f == nullptr) return 1;
  f->pointIndex = point, f->seriesIndex = index, f->seriesOrder = order;
  for (int at; (at = step(r, &err)) != 1;) {
    if (at == 2) continue;
    switch (r.h.type) {
    case RecLineFormat:
      // Allocated on first use, so a null pointer means the file gave no such format, and a
      // repeated record overwrites the same one.
      if (f->line == nullptr && (f->line = (Chart_LineFormat *)Pal_Mem_calloc(1, sizeof(Chart_LineFormat))) == nullptr)
        err = 1;
      else
        readLine(r, f->line);
      break;
    case RecAreaFormat:
      if (f->area == nullptr && (f->area = (Chart_AreaFormat *)Pal_Mem_calloc(1, sizeof(Chart_AreaFormat))) == nullptr)
        err = 1;
      else
        readArea(r, f->area);
      break;
    case RecMarkerFormat:
      if (f->marker == nullptr &&
          (f->marker = (Chart_MarkerFormat *)Pal_Mem_calloc(1, sizeof(Chart_MarkerFormat))) == nullptr)
        err = 1;
      else
        readMarker(r, f->marker);
      break;
    case RecPieFormat: f->explosion = u16(r, 0); break;
    case RecGelFrame: err = readGelframe(r, &f->fill); break;
    default: break;
    }
    if (err != 0) break;
  }
  // The new node is not in the list yet, so it is freed here and the caller's list is unchanged.
  if (err != 0) {
    Chart_destroyDataFormat(f);
    return err;
  }
  while (*list != nullptr) list = &(*list)->next;
  *list = f;
  // Added at the end, so the list keeps the order of the file, and the list owns the node from
  // here on.
  return 0;
}

int readSeries(Rd &r) {
  Chart_Series *series = Chart_createSeries();
  if (series == nullptr) return 1;
  // The record's fields are taken before expectBegin replaces the body.
  series->recordOffset = r.at;
  series->categoryType = u16(r, 0);
  series->valueType = u16(r, 2);
  // These counts only size the vectors. They are used after the block, because the AI records in
  // it decide whether the categories need a vector of their own.
  uint32_t categories = u16(r, 4), values = u16(r, 6);
  int err = expectBegin(r);
  for (int at; err == 0 && (at = step(r, &err)) != 1;) {
    if (at == 2) continue;
    switch (r.h.type) {
    case RecAi: err = readAi(r, series); break;
    case RecSeriesText: {
      uint16_t *text = nullptr;
      err = readSeriesText(r, 1, &text);
      if (err == 0 && text != nullptr) {
        // A later name replaces an earlier one.
        Pal_Mem_free(series->name);
        series->name = text;
      }
      break;
    }
    case RecDataFormat: err = readDataformat(r, &series->formats); break;
    case RecSerAuxErrBar:
      if (series->errorBar == nullptr &&
          (series->errorBar = (Chart_ErrorBar *)Pal_Mem_calloc(1, sizeof(Chart_ErrorBar))) == nullptr) {
        err = 1;
        break;
      }
      series->errorBar->type = r.body[0];
      series->errorBar->source = r.body[1];
      series->errorBar->value = f64(r, 4);
      series->errorBar->count = u16(r, 12);
      break;
    case RecSerParent: series->parent = u16(r, 0); break;
    default: break;
    }
  }
  // The vectors of one chart are bounded by what its stream can hold.
  if (values > r.budget) values = (uint32_t)r.budget;
  r.budget -= values;
  if (categories > r.budget) categories = (uint32_t)r.budget;
  // Categories without a reference share the values' vector, which has been charged already.
  if (series->links[Chart_Link_Categories].referenceType != 0) r.budget -= categories;
  if (err == 0) err = Chart_createSeriesValues(series, categories, values);
  if (err == 0) err = Chart_addSeriesToArray(&r.chart->series, &r.chart->seriesCount, series);
  // The array takes the series only when adding succeeds, so on any error it still belongs to this
  // function.
  if (err != 0) Chart_destroySeries(series);
  return err;
}

/* ---- axis groups ---- */

Chart_Axis *newAxis() {
  auto *a = (Chart_Axis *)Pal_Mem_calloc(1, sizeof(Chart_Axis));
  if (a == nullptr) return nullptr;
  // These defaults hold when the axis has no TICK or DISPLAYUNITS record. A label colour with
  // alpha 0 means none was read, since rgb always sets 255.
  a->majorTick = 2;
  a->labelPosition = 3;
  a->labelColour.a = 0;
  a->extraValue = DBL_MAX;
  return a;
}

int readAxis(Rd &r, Chart_AxisGroup *group) {
  uint16_t which = u16(r, 0);
  // 0 is the category axis, 1 the value axis and 2 the series axis.
  if (which > 2) return BadRecord;
  Chart_Axis *axis = newAxis();
  if (axis == nullptr) return 1;
  int err = expectBegin(r);
  for (int at; err == 0 && (at = step(r, &err)) != 1;) {
    if (at == 2) continue;
    switch (r.h.type) {
    case RecTick:
      axis->majorTick = r.body[0];
      axis->minorTick = r.body[1];
      axis->labelPosition = r.body[2];
      axis->labelColour = rgb(r, 4);
      break;
    case RecValueRange:
      if (axis->valueRange == nullptr &&
          (axis->valueRange = (Chart_ValueRange *)Pal_Mem_calloc(1, sizeof(Chart_ValueRange))) == nullptr) {
        err = 1;
        break;
      }
      axis->valueRange->minimum = f64(r, 0);
      axis->valueRange->maximum = f64(r, 8);
      axis->valueRange->major = f64(r, 16);
      axis->valueRange->minor = f64(r, 24);
      axis->valueRange->crossing = f64(r, 32);
      axis->valueRange->flags = u16(r, 40);
      break;
    case RecAxisLineFormat: {
      // The slot picks one of the axis's four lines. It must be read before the next record
      // replaces the body.
      uint16_t slot = u16(r, 0);
      if (slot > 3) {
        err = BadRecord;
        break;
      }
      // The line format has to follow directly. Read here, it is not met by the loop, which would
      // ignore a LINEFORMAT because nothing there says which line it is.
      err = next(r);
      if (err == 0 && r.h.type != RecLineFormat) err = BadRecord;
      if (err != 0) break;
      if (axis->lines[slot] == nullptr &&
          (axis->lines[slot] = (Chart_LineFormat *)Pal_Mem_calloc(1, sizeof(Chart_LineFormat))) == nullptr) {
        err = 1;
        break;
      }
      readLine(r, axis->lines[slot]);
      break;
    }
    case RecFontX: {
      uint32_t font = u16(r, 0);
      // Font numbers start at 1: number 5 is fonts[4]. A 0 or a number past the table leaves the
      // height unset.
      if (font >= 1 && font <= r.reader->fontCount) axis->fontHeight = r.reader->fonts[font - 1].height;
      break;
    }
    case RecIfmt: axis->formatIndex = u16(r, 0); break;
    case RecDisplayUnits: {
      Excel_Cell cell = {};
      // The value is a packed RK number, which unpacks to an integer or a double.
      setValueFromRK(u32(r, 10), &cell);
      axis->extraValue = cell.type == Excel_Value_Double ? cell.value.number
                         : cell.type == Excel_Value_Int  ? (double)cell.value.integer
                                                         : 0.0;
      break;
    }
    default: break;
    }
  }
  // A value axis thus always has a range once it is read. Its limits stay 0 and the flags have the
  // low five bits set.
  if (err == 0 && which == 1 && axis->valueRange == nullptr) {
    axis->valueRange = (Chart_ValueRange *)Pal_Mem_calloc(1, sizeof(Chart_ValueRange));
    if (axis->valueRange == nullptr) err = 1;
    else axis->valueRange->flags = 31;
  }
  if (err != 0) {
    destroyAxis(axis);
    return err;
  }
  Chart_Axis **slot = which == 0 ? &group->category : which == 1 ? &group->value : &group->series;
  // A second axis of the same kind replaces the first, together with any title it had received.
  destroyAxis(*slot);
  *slot = axis;
  return 0;
}

// The pie family draws its plot area without border or fill.
void clearPlotArea(Chart *c) {
  c->plotArea.line.pattern = 5;
  c->plotArea.line.weight = -1;
  c->plotArea.line.flags = 0;
  c->plotArea.line.colour.a = 0;
  c->plotArea.area.pattern = 0;
  c->plotArea.area.flags = 0;
  c->plotArea.area.foreground.a = 0;
}

int readLegend(Rd &r) {
  auto *l = (Chart_Legend *)Pal_Mem_calloc(1, sizeof(Chart_Legend));
  if (l == nullptr) return 1;
  // Position, size and flags come from the LEGEND record and must be saved before its block is
  // opened.
  l->x = (int32_t)u32(r, 0), l->y = (int32_t)u32(r, 4), l->width = (int32_t)u32(r, 8), l->height = (int32_t)u32(r, 12);
  l->type = r.body[16], l->spacing = r.body[17], l->flags = u16(r, 18);
  // Black lines on white apply when the legend has no frame, or its frame has no formats.
  l->frame.line.colour = {0, 0, 0, 255};
  l->frame.area.foreground = {255, 255, 255, 255};
  int err = expectBegin(r);
  for (int at; err == 0 && (at = step(r, &err)) != 1;) {
    if (at == 2 || r.h.type != RecFrame) continue;
    l->frame.type = u16(r, 0);
    err = expectBegin(r);
    if (err == 0) err = readFrameBlock(r, &l->frame);
  }
  if (err != 0) {
    Escher_FillDescription_destroy(l->frame.fill);
    Pal_Mem_free(l);
    return err;
  }
  Chart *c = r.chart;
  // The old legend goes only after the new one has been read completely, so an error leaves the
  // chart with the one it had.
  if (c->legend != nullptr) Escher_FillDescription_destroy(c->legend->frame.fill);
  Pal_Mem_free(c->legend);
  c->legend = l;
  return 0;
}

int readChartFormatBlock(Rd &r) {
  Chart *c = r.chart;
  int err = 0;
  // The type, options and flags are fields of the chart, not of the group, so with several chart
  // groups the last one read decides them.
  for (int at; (at = step(r, &err)) != 1;) {
    if (at == 2) continue;
    uint16_t t = r.h.type;
    switch (t) {
    case RecDataFormat: err = readDataformat(r, &c->formats); break;
    case RecLegend: err = readLegend(r); break;
    case RecBar:
      c->option1 = (int16_t)u16(r, 0);
      c->option2 = (int16_t)u16(r, 2);
      c->typeFlags = u16(r, 4);
      // The lowest flag bit turns columns into horizontal bars.
      c->type = (c->typeFlags & 1) ? Chart_Type_HorizontalBar : Chart_Type_Column;
      break;
    case RecLine:
    case RecArea:
    case RecSurface:
      c->type = t == RecLine ? Chart_Type_Line : t == RecArea ? Chart_Type_Area : Chart_Type_Surface;
      c->typeFlags = u16(r, 0);
      break;
    case RecPie:
      c->option1 = (int16_t)u16(r, 0);
      c->option2 = (int16_t)u16(r, 2);
      // The second option makes the difference: 0 is a full pie, while 50, for example, gives a
      // doughnut.
      c->type = c->option2 != 0 ? Chart_Type_Doughnut : Chart_Type_Pie;
      if (r.version == Excel_BIFF8) c->typeFlags = u16(r, 4);
      clearPlotArea(c);
      break;
    case RecBopPop:
      c->type = Chart_Type_Pie;
      clearPlotArea(c);
      break;
    case RecScatter:
      c->type = Chart_Type_Scatter;
      // An empty SCATTER body keeps the flags as they were and is a plain scatter chart. With a
      // body, the lowest flag bit selects bubbles.
      if (r.h.length > 0) {
        c->typeFlags = u16(r, 4);
        if (c->typeFlags & 1) c->type = Chart_Type_Bubble;
      }
      break;
    case RecRadar:
    case RecRadarArea:
      c->type = t == RecRadar ? Chart_Type_Radar : Chart_Type_FilledRadar;
      c->typeFlags = u16(r, 0);
      break;
    case RecChart3d:
      c->is3d = 1;
      // Seven signed words stored in a row, the last at offset 12.
      for (int i = 0; i < 7; i++) c->settings3d[i] = (int16_t)u16(r, 2 * i);
      break;
    default: break;
    }
    if (err != 0) break;
  }
  return err;
}

int readAxisparentBlock(Rd &r, Chart_AxisGroup *group) {
  int err = 0;
  for (int at; (at = step(r, &err)) != 1;) {
    if (at == 2) continue;
    switch (r.h.type) {
    case RecChartFormat:
      err = expectBegin(r);
      if (err == 0) err = readChartFormatBlock(r);
      break;
    case RecAxis: err = readAxis(r, group); break;
    case RecText: err = readText(r, 1, group); break;
    case RecPlotArea:
      // PLOTAREA has no data used here; it announces that the FRAME right after it belongs to the
      // plot area. Any other record in that place is an error.
      err = next(r);
      if (err == 0 && r.h.type != RecFrame) err = BadRecord;
      if (err != 0) break;
      r.chart->plotArea.type = u16(r, 0);
      err = expectBegin(r);
      if (err == 0) err = readFrameBlock(r, &r.chart->plotArea);
      break;
    default: break;
    }
    if (err != 0) break;
  }
  return err;
}

int readChartBlock(Rd &r) {
  Chart *c = r.chart;
  int err = 0;
  for (int at; (at = step(r, &err)) != 1;) {
    if (at == 2) continue;
    switch (r.h.type) {
    case RecFrame:
      c->chartArea.type = u16(r, 0);
      err = expectBegin(r);
      if (err == 0) err = readFrameBlock(r, &c->chartArea);
      break;
    case RecSeries: err = readSeries(r); break;
    case RecText: err = readText(r, 0, nullptr); break;
    case RecAxisParent: {
      uint16_t which = u16(r, 0);
      if (which > 1) {
        err = BadRecord;
        break;
      }
      // The primary group is part of the chart, but the secondary exists only after an AXESUSED
      // record with 2, so that record must come first.
      Chart_AxisGroup *group = which == 0 ? &c->primary : c->secondary;
      int32_t position[4];
      // Copied out now, since opening the block overwrites the body.
      for (int i = 0; i < 4; i++) position[i] = (int32_t)u32(r, 2 + 4 * i);
      err = expectBegin(r);
      if (err != 0) break;
      if (group == nullptr) { // a secondary group AXESUSED did not announce
        err = skipBlock(r);
        break;
      }
      group->x = position[0], group->y = position[1], group->width = position[2], group->height = position[3];
      err = readAxisparentBlock(r, group);
      break;
    }
    case RecAxesUsed: {
      uint16_t used = u16(r, 0);
      if (used != 1 && used != 2) {
        err = BadRecord;
        break;
      }
      // Starts the primary group afresh, so a repeated AXESUSED does not leak axes. The pointers
      // are cleared because the group lives on.
      destroyAxis(c->primary.category);
      destroyAxis(c->primary.value);
      destroyAxis(c->primary.series);
      c->primary.category = c->primary.value = c->primary.series = nullptr;
      // Gives the group a way back to its chart; the secondary one gets the same link below.
      c->primary.chart = c;
      if (used == 2 && c->secondary == nullptr) {
        c->secondary = (Chart_AxisGroup *)Pal_Mem_calloc(1, sizeof(Chart_AxisGroup));
        if (c->secondary == nullptr) err = 1;
        else c->secondary->chart = c;
      }
      break;
    }
    default: break;
    }
    if (err != 0) break;
  }
  return err;
}

/* ---- cached cells ---- */

int setCell(Chart_Values *v, uint32_t index, double number, uint16_t *text) {
  return text != nullptr ? Chart_Values_setText(text, v, index) : Chart_Values_setNumeric(number, v, index);
}

int readCachedCell(Rd &r) {
  Chart *c = r.chart;
  if (c->seriesCount == 0) return 0;
  // The cache is a table in which each series has a column and the row gives the point within it.
  uint32_t row = u16(r, 0), column = u16(r, 2);
  int label = r.h.type == RecLabel;
  uint16_t *text = nullptr;
  double number = 0;
  if (label) {
    uint32_t count = u16(r, 6);
    // An empty label changes nothing. It also ensures that a label reaching setCell has a text and
    // is not stored as a number.
    if (count == 0) return 0;
    int err = r.version == Excel_BIFF8 ? decodeChars(r, 9, count, r.body[8] & 1, &text)
                                       : decodeChars(r, 8, count, 0, &text);
    if (err != 0) return err;
  } else {
    // The double takes bytes 6 to 13. Without this check, a short record would store a number made
    // up partly of padding.
    if (r.h.length < 14) return 17;
    number = f64(r, 6);
  }
  // Columns beyond the last series are ignored; the decoded text is still owned here and must be
  // freed, as on each early return below.
  if (column >= c->seriesCount) {
    Pal_Mem_free(text);
    return 0;
  }
  Chart_Series *s = c->series[column];
  int want = label ? 3 : 1;
  if (r.version == Excel_BIFF8) {
    // BIFF8 keeps separate tables, and the last SIINDEX says which one this cell is in: 1 for
    // values, 2 for categories. Cells under any other kind are ignored.
    if (c->seriesIndexKind != 1 && c->seriesIndexKind != 2) {
      Pal_Mem_free(text);
      return 0;
    }
    int values = c->seriesIndexKind == 1;
    // The kind of cell must agree with the type the series declared, text for 3 and numbers for 1.
    if ((values ? s->valueType : s->categoryType) != want) {
      Pal_Mem_free(text);
      return BadRecord;
    }
    // The row is the index in the vector. One past its end gives error 8, which ends the reading.
    return setCell(s->links[values ? Chart_Link_Values : Chart_Link_Categories].values, row, number, text);
  }
  if (r.version != Excel_BIFF5) {
    Pal_Mem_free(text);
    return BadRecord;
  }
  // BIFF5 has a single table, where the rows of a column hold the categories first and the values
  // after them.
  uint32_t categories = Chart_getSeriesCategoryCount(s);
  if (label && c->seriesIndexKind != 1 && c->seriesIndexKind != 2) {
    Pal_Mem_free(text);
    return 0;
  }
  if (row < categories) {
    if (s->categoryType != want) {
      Pal_Mem_free(text);
      return BadRecord;
    }
    return setCell(s->links[Chart_Link_Categories].values, row, number, text);
  }
  uint32_t offset = categories;
  if (!label) {
    // Values follow the categories and the padding of the longest series.
    int64_t pad = 0;
    // Padding is the largest surplus of values over categories in any series. With 3 categories
    // and 5 values in one series and 4 of each in another, it is 2.
    for (uint32_t i = 0; i < c->seriesCount; i++) {
      int64_t d = (int64_t)Chart_getSeriesValueCount(c->series[i]) - Chart_getSeriesCategoryCount(c->series[i]);
      if (d > pad) pad = d;
    }
    // In that example, rows 0 to 2 of the first series are categories, rows 3 and 4 are padding
    // and are skipped, and row 5 is its first value.
    if ((int64_t)row < categories + pad) return 0;
    offset += (uint32_t)pad;
  }
  if (s->valueType != want) {
    Pal_Mem_free(text);
    return BadRecord;
  }
  // Surplus numbers are ignored. A surplus label goes on to setCell, which frees its text and
  // returns 8.
  if (row - offset >= Chart_getSeriesValueCount(s) && !label) return 0;
  return setCell(s->links[Chart_Link_Values].values, row - offset, number, text);
}

/* ---- BIFF5 external sheets ---- */

int readExternCount(Rd &r) {
  Chart *c = r.chart;
  // The count may be given once only; a second one would replace an array already in use.
  if (c->externNames != nullptr || c->externExpected != 0) return 17;
  uint32_t count = u16(r, 0);
  if (count == 0) return 0;
  c->externNames = (uint16_t **)Pal_Mem_calloc(count, sizeof(uint16_t *));
  if (c->externNames == nullptr) return 1;
  // Counts down as names arrive. Together with externCount it always adds up to the array's size,
  // which keeps each store inside the array.
  c->externExpected = (uint16_t)count;
  return 0;
}

int readExternSheet(Rd &r) {
  Chart *c = r.chart;
  // A name needs a slot announced by EXTERNCOUNT, so one too many is an error.
  if (c->externExpected == 0 || r.h.length < 1) return 17;
  uint32_t length = r.body[0];
  if (length > r.h.length - 1u) return 17;
  // The first character can be a marker for the kind of name. The values 2, 3 and 4 are accepted
  // as they are; all others must pass the test below.
  uint8_t kind = length > 0 ? r.body[1] : 0;
  if (kind != 2 && kind != 3 && kind != 4) {
    // An encoded name: at least its type and one character, and a "]".
    if (length < 2 || memchr(r.body + 1, ']', length) == nullptr) return 17;
  }
  uint16_t *name = nullptr;
  // The marker is kept as the first character of the stored name.
  int err = decodeChars(r, 1, length, 0, &name);
  if (err != 0) return err;
  c->externNames[c->externCount++] = name;
  c->externExpected--;
  return 0;
}

} // namespace

// Fills a chart that the caller created and keeps owning. After an error the chart may be partly
// filled, and Chart_destroy handles that state.
int Excel_readChart(Excel_Reader *reader, Excel_Sheet *sheet, Chart *chart) {
  if (reader == nullptr || chart == nullptr || reader->stream == nullptr) return 16;
  (void)sheet; // a chart sheet's drawing holds nothing that is shown
  Rd r = {};
  r.reader = reader;
  r.s = reader->stream;
  r.version = reader->version;
  r.chart = chart;
  r.body = (uint8_t *)Pal_Mem_malloc(8224 + Slack);
  if (r.body == nullptr) return 1;
  // Defaults before reading.
  chart->offset = Ole_stream_tell(r.s);
  chart->length = 0;
  chart->context = reader->context;
  chart->palette = reader->workbook != nullptr ? reader->workbook->palette : nullptr;
  // Defaults are set before any record so that the readers only need to overwrite what the file
  // states.
  chart->chartArea.line = {{0, 0, 0, 255}, 77, 0, 0, 1};
  chart->chartArea.area = {{255, 255, 255, 255}, {0, 0, 0, 255}, 1, 78, 77, 1};
  chart->plotArea.line = {{128, 128, 128, 255}, 23, 0, 0, 0};
  chart->plotArea.area = {{192, 192, 192, 255}, {0, 0, 0, 255}, 1, 22, 79, 0};
  // Holds unless a bar or pie record brings its own second option.
  chart->option2 = 50;
  uint32_t size = Ole_stream_size(r.s);
  // Each cached value takes room in the stream, so the bytes left from here on limit the vector
  // cells of all series together. A chart at 1000 in a stream of 5000 bytes may use 4000.
  r.budget = size > chart->offset ? size - chart->offset : 0;
  int err = 0;
  while (err == 0) {
    err = next(r);
    if (err != 0) break;
    // Only an EOF at this level ends the chart normally; inside a block it is an error.
    if (r.h.type == RecEof) break;
    switch (r.h.type) {
    case RecChart:
      for (int i = 0; i < 4; i++) chart->box[i] = (int32_t)u32(r, 4 * i) / 72;
      err = expectBegin(r);
      if (err == 0) err = readChartBlock(r);
      break;
    // Stays in force for the cells that follow, until the next SIINDEX.
    case RecSiIndex: chart->seriesIndexKind = u16(r, 0); break;
    case RecNumber:
    case RecLabel: err = readCachedCell(r); break;
    case RecExternCount:
      // BIFF8 has its sheet references in the workbook's table, so these records count only in
      // older versions.
      if (r.version != Excel_BIFF8) err = readExternCount(r);
      break;
    case RecExternSheet:
      if (r.version != Excel_BIFF8) err = readExternSheet(r);
      break;
    // A substream inside the chart is passed over whole, so its EOF is not taken for the end of
    // the chart.
    case RecBof: err = Excel_skipSubstream(r.s); break;
    case RecBegin: err = skipBlock(r); break;
    default: break;
    }
  }
  // Each name that was announced must have arrived.
  if (err == 0 && chart->externExpected != 0) err = 17;
  if (err == 0) {
    // At this point r.at is the offset of the EOF header, so the length covers the records before
    // it but not the EOF itself.
    if (r.at < chart->offset) err = 14;
    else chart->length = r.at - chart->offset;
  }
  // Series naming worksheet cells take their current values.
  for (uint32_t i = 0; err == 0 && i < chart->seriesCount; i++) {
    Chart_Series *s = chart->series[i];
    Chart_SeriesData *v = &s->links[Chart_Link_Values], *k = &s->links[Chart_Link_Categories];
    // Runs after the pass because it overwrites what the cached cells stored. Reference type 2
    // marks a link whose formula names cells.
    if (v->referenceType == 2 && v->formula != nullptr) err = refreshVectorValues(reader, v, s->valueType);
    // A shared vector was refreshed as values just above; doing it again as categories would
    // overwrite those values.
    if (err == 0 && k->referenceType == 2 && k->formula != nullptr && k->values != v->values)
      err = refreshVectorValues(reader, k, s->categoryType);
  }
  // Reached by both the error path and the normal one, so the buffer is freed in a single place.
  Pal_Mem_free(r.body);
  return err;
}
