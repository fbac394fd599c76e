// Spreadsheet style sheets, worksheet rules, headers and footers.
#include "libraries/formula/ssheet_edr.h"

#include <stddef.h>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// The style names, sorted, so that the dictionary gives them ids 1-9.
const char StyleDict[] = "block\0document\0footersection\0headersection\0table\0tablecellcenter\0"
                         "tablecellleft\0tablecellright\0tablerow\0";

// Indexed by style-name id, so the order must match both StyleDict and the SSheet_Style enum. Slot
// 0 is empty because ids start at 1.
const char *const StyleNames[SSheet_Style_Count] = {
    nullptr, "block", "document", "footersection", "headersection", "table", "tablecellcenter",
    "tablecellleft", "tablecellright", "tablerow"};

// Which length a rule carries.
enum Length { NoLength, TopMargin, BottomMargin, FullWidth, ThirdWidth };

// One style rule in table form. A zero textAlign or verticalAlign means that makeRule leaves the
// property out, while display is set for each row.
struct RuleRow {
  int name;
  int display, textAlign, verticalAlign;
  // The two file kinds place the footer differently: its margin goes above the section for xls and
  // below it for xlsx.
  Length xlsLength, xlsxLength;
};

// Rows are matched to ids through their name field, not their position, but block and document
// must stay the first two: SSheet_Edr_createBasicStyleSheet takes just that many rows.
const RuleRow RuleData[9] = {
    {SSheet_Style_Block, Edr_StyleV_Block, 0, 0, NoLength, NoLength},
    {SSheet_Style_Document, Edr_StyleV_Block, 0, 0, NoLength, NoLength},
    {SSheet_Style_FooterSection, Edr_StyleV_Block, 0, 0, TopMargin, BottomMargin},
    {SSheet_Style_HeaderSection, Edr_StyleV_Block, 0, 0, TopMargin, TopMargin},
    {SSheet_Style_Table, Edr_StyleV_Table, 0, 0, FullWidth, FullWidth},
    {SSheet_Style_TableRow, Edr_StyleV_TableRow, 0, 0, NoLength, NoLength},
    {SSheet_Style_TableCellLeft, Edr_StyleV_TableCell, Edr_StyleV_Left, Edr_StyleV_Top, ThirdWidth, ThirdWidth},
    {SSheet_Style_TableCellCenter, Edr_StyleV_TableCell, Edr_StyleV_Center, Edr_StyleV_Top, ThirdWidth, ThirdWidth},
    {SSheet_Style_TableCellRight, Edr_StyleV_TableCell, Edr_StyleV_Right, Edr_StyleV_Top, ThirdWidth, ThirdWidth},
};

int addKeyword(Edr_StyleRule *rule, int type, int value) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyType(&p, type, (uint16_t)value);
  return Edr_StyleRule_addProperty(rule, &p);
}

int addLength(Edr_StyleRule *rule, int type, int32_t length) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyLength(&p, type, length);
  return Edr_StyleRule_addProperty(rule, &p);
}

// One row of the rule table as a rule selected by the style-name id.
int makeRule(const RuleRow &row, int32_t selector, int xlsx, int32_t width, int32_t headerMargin,
             int32_t footerMargin, Edr_StyleRule **out) {
  *out = nullptr;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err != 0) return err;
  err = Edr_StyleRule_setStyleNameSelector(rule, selector);
  if (err == 0) err = addKeyword(rule, Edr_StyleP_Display, row.display);
  if (err == 0 && row.textAlign != 0) err = addKeyword(rule, Edr_StyleP_TextAlign, row.textAlign);
  if (err == 0 && row.verticalAlign != 0) err = addKeyword(rule, Edr_StyleP_VerticalAlign, row.verticalAlign);
  // Rows other than the header section get the footer margin here, which matters only for the
  // footer section, the one other row with a margin length.
  int32_t margin = row.name == SSheet_Style_HeaderSection ? headerMargin : footerMargin;
  // After an error the switch is steered to NoLength, so that no later call overwrites err.
  switch (err == 0 ? (xlsx ? row.xlsxLength : row.xlsLength) : NoLength) {
  case TopMargin: err = addLength(rule, Edr_StyleP_MarginTop, margin); break;
  case BottomMargin: err = addLength(rule, Edr_StyleP_MarginBottom, margin); break;
  case FullWidth: err = addLength(rule, Edr_StyleP_Width, width); break;
  // A third of the table for each of the three cells: a width of 491520 (7.5 inches) gives 163840
  // (2.5 inches).
  case ThirdWidth: err = addLength(rule, Edr_StyleP_Width, width / 3); break;
  default: break;
  }
  if (err != 0) {
    Edr_StyleRule_destroy(rule);
    return err;
  }
  *out = rule;
  return 0;
}

// Has to run before rules are added with the built-in ids, since their selectors are the ids this
// dictionary gives to the style names.
int installDictionary(Edr *doc) {
  Ustrdict *dict = Ustrdict_create(StyleDict);
  if (dict == nullptr) return Error_OutOfMemory;
  return Edr_setStringDictionary(doc, dict);
}

// Makes the first count rows into rules of sheet. With ids null the selectors are the built-in
// name ids; otherwise ids, indexed by name id, supplies the sheet's own ones. Stops at the first
// error, with the earlier rules already in the sheet.
int addRows(Edr_StyleSheet *sheet, const RuleRow *rows, int count, const int32_t *ids, int xlsx, int32_t width,
            int32_t headerMargin, int32_t footerMargin) {
  for (int i = 0; i < count; i++) {
    // Left unset here because makeRule stores null before anything can fail, so the destroy below
    // gets either null or what addRule left in the pointer.
    Edr_StyleRule *rule;
    int err = makeRule(rows[i], ids != nullptr ? ids[rows[i].name] : rows[i].name, xlsx, width, headerMargin,
                       footerMargin, &rule);
    if (err == 0) err = Edr_StyleSheet_addRule(sheet, &rule);
    Edr_StyleRule_destroy(rule);
    if (err != 0) return err;
  }
  return 0;
}

/* ---- header and footer sections ---------------------------------------------------------- */

struct Section {
  Edr *doc;
  Edr_Obj cell;      // the section's cell
  Edr_Obj container; // the cell, or the open superscript or subscript group
  // Formatting state that the toggling codes flip. buildTable starts each section with all of it
  // off, so bold in the left section does not reach the centre one.
  int bold, italic, strike, underlineU, underlineE, script; // script: 0, 1 super, 2 sub
};

int addText(Section *s, const uint16_t *text, int count) {
  if (count <= 0) return 0;
  return Edr_Primitive_text(s->doc, s->container, 2, nullptr, text, count);
}

// Widens a short 8-bit text unit by unit and cuts it at 31 characters. The callers pass a single
// "&" or a page number, which both fit.
int addTextChar(Section *s, const char *text) {
  uint16_t units[32];
  int n = 0;
  for (; text[n] != '\0' && n < 31; n++) units[n] = (uint8_t)text[n];
  return addText(s, units, n);
}

int addStyle(Section *s, int type, int value) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyType(&p, type, (uint16_t)value);
  return Edr_Primitive_style(s->doc, s->container, 2, nullptr, &p);
}

// Starts a group for superscript or subscript text, or returns to the cell.
int setScript(Section *s, int script) {
  // A group is closed before another opens, so superscript and subscript do not nest. The
  // container points at the new group only once that exists; if making it fails, it is still the
  // cell and the caller has no group to release.
  if (s->container != s->cell) Edr_Obj_releaseHandle(s->doc, s->container);
  s->container = s->cell;
  s->script = script;
  if (script == 0) return 0;
  Edr_Obj group = nullptr;
  int err = Edr_Primitive_group(s->doc, s->cell, 2, 0, &group);
  if (err != 0) return err;
  s->container = group;
  Edr_Style_Property p = {};
  Edr_Style_setPropertyType(&p, Edr_StyleP_VerticalAlign, (uint16_t)(script == 1 ? Edr_StyleV_Super : Edr_StyleV_Sub));
  return Edr_Primitive_style(s->doc, group, 2, nullptr, &p);
}

int isSectionCode(uint16_t c) {
  c = utoupper(c);
  return c == 'L' || c == 'C' || c == 'R';
}

// False for the terminating 0, so loops that run over digits stop at the end of the text.
int isDigit(uint16_t c) { return c >= '0' && c <= '9'; }

// Contains the 8-bit needle, ignoring case, within units [from, to).
int containsWord(const uint16_t *from, const uint16_t *to, const char *needle) {
  // Compares just two units, so needle must be two lower-case letters. "ld" finds "Bold", and "li"
  // finds both "Italic" and "Oblique".
  for (const uint16_t *p = from; p + 2 <= to; p++)
    if (utolower(p[0]) == needle[0] && utolower(p[1]) == needle[1]) return 1;
  return 0;
}

// Builds one section from *p up to the next section code (left at *p) or
// the end.
int buildSection(Section *s, const uint16_t **cursor, const uint16_t *sheetName, int32_t pageNumber) {
  const uint16_t *p = *cursor;
  int err = 0;
  while (err == 0 && *p != 0) {
    if (*p != '&') {
      const uint16_t *start = p;
      while (*p != 0 && *p != '&') p++;
      err = addText(s, start, (int)(p - start));
      continue;
    }
    uint16_t code = p[1];
    // A lone "&" at the end is dropped. Stepping over it puts the cursor on the terminator, which
    // ends the loop in buildTable too.
    if (code == 0) {
      p++;
      break;
    }
    // Leaves before p moves, so buildTable finds the "&" and the letter and can choose the next
    // cell.
    if (isSectionCode(code)) break;
    uint16_t upper = utoupper(code);
    p += 2;
    if (code == '&') {
      err = addTextChar(s, "&");
    } else if (upper == 'A') {
      if (sheetName != nullptr && sheetName[0] != 0) err = addText(s, sheetName, ustrlen(sheetName));
    } else if (upper == 'P') {
      int64_t page = pageNumber;
      // An offset counts only when a digit follows the sign: on page 3 "&P+2" gives "5", while
      // "&P-x" gives "3" followed by the text "-x".
      if ((*p == '+' || *p == '-') && isDigit(p[1])) {
        int sign = *p == '-' ? -1 : 1;
        int64_t n = 0;
        for (p++; isDigit(*p); p++)
          if (n < 100000000) n = n * 10 + (*p - '0'); // larger offsets stop growing
        page += sign * n;
      }
      char text[24];
      usnprintfchar(text, sizeof text, "%qd", (long long)page);
      err = addTextChar(s, text);
    } else if (upper == 'B') {
      s->bold = !s->bold;
      err = addStyle(s, Edr_StyleP_FontWeight, s->bold ? Edr_StyleV_Bold : Edr_StyleV_Normal);
    } else if (upper == 'I') {
      s->italic = !s->italic;
      err = addStyle(s, Edr_StyleP_FontStyle, s->italic ? Edr_StyleV_Italic : Edr_StyleV_Normal);
    } else if (upper == 'S') {
      s->strike = !s->strike;
      // Strikethrough and underline are separate properties, so turning one off leaves the other
      // as it was.
      err = addStyle(s, Edr_StyleP_TextDecoration, s->strike ? Edr_StyleV_LineThrough : Edr_StyleV_None);
    } else if (upper == 'U' || upper == 'E') {
      // "&U" and "&E" keep separate flags but write the same property, so the later code decides
      // what is shown.
      int *toggle = upper == 'U' ? &s->underlineU : &s->underlineE;
      *toggle = !*toggle;
      err = addStyle(s, Edr_StyleP_KeldaUnderlineType, *toggle ? Edr_StyleV_Underline : Edr_StyleV_None);
    } else if (upper == 'X' || upper == 'Y') {
      int script = upper == 'X' ? 1 : 2;
      // The same code again returns to normal text; the other code switches straight from
      // superscript to subscript or back.
      err = setScript(s, s->script == script ? 0 : script);
    } else if (isDigit(code)) {
      p--; // the digits start at the code
      int32_t points = 0;
      const uint16_t *digits = p;
      while (isDigit(*p)) {
        // Growth stops once the size is over 409, so a long run of digits cannot overflow, yet the
        // whole run is consumed and does not appear as text.
        if (points <= 409) points = points * 10 + (*p - '0');
        p++;
      }
      // Sizes above 409 or written with more than three digits are ignored. Points become 16.16
      // inches: 12 gives 12 * 65536 / 72 = 10922, a sixth of an inch.
      if (points <= 409 && p - digits <= 3) {
        Edr_Style_Property prop = {};
        Edr_Style_setPropertyLength(&prop, Edr_StyleP_FontSize, points * 65536 / 72);
        err = Edr_Primitive_style(s->doc, s->container, 2, nullptr, &prop);
      }
    } else if (code == '"') {
      // The quoted text is a font name, a comma and style words, as in "Arial,Bold Italic".
      // Without a closing quote it runs to the end of the codes.
      const uint16_t *start = p;
      while (*p != 0 && *p != '"') p++;
      const uint16_t *end = p;
      if (*p == '"') p++;
      const uint16_t *comma = start;
      while (comma < end && *comma != ',') comma++;
      // The family is set only when a comma follows a non-empty name. With no comma the word range
      // is empty as well, so bold and italic are both turned off below.
      if (comma < end && comma > start) {
        uint16_t *family = ustrndup(start, (size_t)(comma - start));
        // Returns without moving the caller's cursor, which does no harm because buildTable stops
        // on the error and still releases an open script group.
        if (family == nullptr) return Error_OutOfMemory;
        Edr_Style_Property prop = {};
        Edr_Style_setPropertyString(&prop, Edr_StyleP_FontFamily, family, (int32_t)(comma - start));
        err = Edr_Primitive_style(s->doc, s->container, 2, nullptr, &prop);
        Edr_Style_destroyProperty(&prop);
      }
      const uint16_t *words = comma < end ? comma + 1 : end;
      // The flags are set from the words rather than flipped, so a "&B" after "Arial,Bold" turns
      // bold off.
      s->bold = containsWord(words, end, "ld");
      s->italic = containsWord(words, end, "li");
      if (err == 0) err = addStyle(s, Edr_StyleP_FontWeight, s->bold ? Edr_StyleV_Bold : Edr_StyleV_Normal);
      if (err == 0) err = addStyle(s, Edr_StyleP_FontStyle, s->italic ? Edr_StyleV_Italic : Edr_StyleV_Normal);
    }
    // "&D", "&T", "&F", "&N" and unknown codes give nothing.
  }
  *cursor = p;
  return err;
}

// Builds the table of a header or footer: names are the style-name ids of
// table, row, left, centre and right; xlsx keeps leading text and unknown
// section codes in the centre.
int buildTable(Edr *doc, Edr_Obj parent, const uint16_t *sheetName, int32_t pageNumber, const uint16_t *codes,
               const int32_t names[5], int xlsx) {
  // The release loop at the end runs after errors too, so handles not yet made must hold null
  // rather than an unset value.
  Edr_Obj table = nullptr, row = nullptr, cells[3] = {nullptr, nullptr, nullptr};
  int err = Edr_Primitive_group(doc, parent, 2, 0, &table);
  if (err == 0) err = Edr_Primitive_group(doc, table, 2, 0, &row);
  for (int i = 0; err == 0 && i < 3; i++) err = Edr_Primitive_group(doc, row, 2, 0, &cells[i]);
  const uint16_t *p = codes;
  while (err == 0 && *p != 0) {
    int which = -1;
    if (p[0] == '&' && p[1] != 0 && isSectionCode(p[1])) {
      uint16_t c = utoupper(p[1]);
      which = c == 'L' ? 0 : c == 'C' ? 1 : 2;
      p += 2;
    } else if (xlsx) {
      // Nothing is consumed here: text or a code ahead of the first section code goes to
      // buildSection as it stands, for the centre cell.
      which = 1;
    } else {
      // Text before the first section code is dropped.
      while (*p != 0 && !(p[0] == '&' && p[1] != 0 && isSectionCode(p[1]))) p += (p[0] == '&' && p[1] != 0) ? 2 : 1;
      // The skip above moves two units over a code pair, so in "&&Left" the second "&" is not
      // taken for the start of a left section.
      continue;
    }
    // Formatting starts afresh for each section code, but the cell is the same one when a code
    // comes again: "&Lone&Ctwo&Lthree" puts both "one" and "three" in the left cell.
    Section s = {doc, cells[which], cells[which], 0, 0, 0, 0, 0, 0};
    err = buildSection(&s, &p, sheetName, pageNumber);
    if (s.container != s.cell) Edr_Obj_releaseHandle(doc, s.container);
  }
  // Same order as names: table, row, left, centre, right. The two arrays are paired by index.
  Edr_Obj groups[5] = {table, row, cells[0], cells[1], cells[2]};
  for (int i = 0; err == 0 && i < 5; i++) err = Edr_Obj_setGroupStyle(doc, groups[i], names[i]);
  for (Edr_Obj g : groups) Edr_Obj_releaseHandle(doc, g);
  return err;
}

} // namespace

int SSheet_Edr_createStyleSheet(Kelda_Context *context, Edr *doc, int32_t width, int32_t height,
                                const int32_t *footerMargin, const int32_t *headerMargin, Edr_StyleSheet **sheet) {
  if (sheet == nullptr) return Error_MissingArgument;
  *sheet = nullptr;
  if (context == nullptr || doc == nullptr) return Error_MissingArgument;
  int err = installDictionary(doc);
  if (err != 0) return err;
  Edr_StyleSheet *made = nullptr;
  err = Edr_StyleSheet_create(context, 2, &made);
  if (err != 0) return err;
  // The footer margin comes before the header margin in this function's parameters, but after it
  // in the call to addRows.
  int32_t header = headerMargin != nullptr ? *headerMargin : height / 3;
  int32_t footer = footerMargin != nullptr ? *footerMargin : height / 3;
  err = addRows(made, RuleData, 9, nullptr, 0, width, header, footer);
  if (err == 0) err = Edr_addStyleSheet(doc, made);
  if (err != 0) {
    Edr_StyleSheet_destroy(made);
    return err;
  }
  *sheet = made;
  return 0;
}

int SSheet_Edr_createBasicStyleSheet(Kelda_Context *context, Edr *doc, Edr_StyleSheet **sheet) {
  if (sheet == nullptr) return Error_MissingArgument;
  *sheet = nullptr;
  if (context == nullptr || doc == nullptr) return Error_MissingArgument;
  int err = installDictionary(doc);
  if (err != 0) return err;
  Edr_StyleSheet *made = nullptr;
  err = Edr_StyleSheet_create(context, 2, &made);
  if (err != 0) return err;
  // Neither row carries a length, so the zero width and margins are not used.
  err = addRows(made, RuleData, 2, nullptr, 0, 0, 0, 0); // block and document
  if (err == 0) err = Edr_addStyleSheet(doc, made);
  if (err != 0) {
    Edr_StyleSheet_destroy(made);
    return err;
  }
  *sheet = made;
  return 0;
}

// Adds to a rule the caller owns and stops at the first error. Properties added before the error
// stay in the rule.
int SSheet_Edr_addWorksheetRule(Edr_StyleRule *rule, int32_t masterPage, int32_t top, int32_t left, int32_t bottom,
                                int32_t right, int32_t width, int32_t, const int32_t *widthWanted, int hidden) {
  if (rule == nullptr) return Error_MissingArgument;
  static const uint8_t White[4] = {255, 255, 255, 255};
  Edr_Style_Property p = {};
  Edr_Style_setPropertyColor(&p, Edr_StyleP_BackgroundColor, White);
  int err = Edr_StyleRule_addProperty(rule, &p);
  if (err == 0) err = addKeyword(rule, Edr_StyleP_Display, hidden ? Edr_StyleV_None : Edr_StyleV_Block);
  if (err == 0) {
    Edr_Style_Property m = {};
    Edr_Style_setPropertyNumber(&m, Edr_StyleP_KeldaMasterPageFirst, masterPage);
    err = Edr_StyleRule_addProperty(rule, &m);
  }
  if (err == 0) err = addLength(rule, Edr_StyleP_MarginTop, top);
  if (err == 0) err = addLength(rule, Edr_StyleP_MarginBottom, bottom);
  if (err == 0) err = addLength(rule, Edr_StyleP_MarginLeft, left);
  if (err == 0) err = addLength(rule, Edr_StyleP_MarginRight, right);
  // widthWanted is only tested for null; the length written is width, not the value it points to.
  if (err == 0 && widthWanted != nullptr) err = addLength(rule, Edr_StyleP_Width, width);
  // No page height: the sheet is one page that grows to hold all of it.
  if (err == 0) err = addKeyword(rule, Edr_StyleP_Height, Edr_StyleV_None);
  return err;
}

// sheetName may be null here, in which case "&A" adds nothing. The groups use the shared style
// names, so their look comes from the rules that SSheet_Edr_createStyleSheet installs.
int SSheet_Edr_createHeaderOrFooterTable(Edr *doc, Edr_Obj parent, const uint16_t *sheetName, int32_t pageNumber,
                                         const uint16_t *codes) {
  if (doc == nullptr || codes == nullptr) return Error_MissingArgument;
  const int32_t names[5] = {SSheet_Style_Table, SSheet_Style_TableRow, SSheet_Style_TableCellLeft,
                            SSheet_Style_TableCellCenter, SSheet_Style_TableCellRight};
  return buildTable(doc, parent, sheetName, pageNumber, codes, names, 0);
}

int SSheet_Edr_createSheetHeaderOrFooter(Edr *doc, Edr_Obj parent, Edr_StyleSheet *styleSheet,
                                         const uint16_t *sheetName, int32_t sheetIndex, const uint16_t *codes,
                                         int32_t width, int32_t headerMargin, int32_t footerMargin,
                                         int32_t ids[SSheet_Style_Count]) {
  if (doc == nullptr || styleSheet == nullptr || sheetName == nullptr || codes == nullptr || ids == nullptr)
    return Error_MissingArgument;
  int err = 0;
  // Names and rules are made once per sheet. On later calls width and the margins are not used,
  // because the rules already hold them.
  if (ids[0] == 0 && ids[SSheet_Style_Table] == 0) {
    // Ids are collected here and copied out only after the last step succeeds, so a failed first
    // call leaves ids empty and the next call tries again.
    int32_t made[SSheet_Style_Count] = {};
    for (int i = 1; err == 0 && i < SSheet_Style_Count; i++) {
      char name[40];
      // The sheet number makes the name unique: "table3" for sheet 3. The longest,
      // "tablecellcenter" with an 11-character number, fits the 40 bytes.
      usnprintfchar(name, sizeof name, "%s%d", StyleNames[i], (int)sheetIndex);
      err = Edr_Dict_addCharString(doc, name, &made[i]);
    }
    if (err == 0) err = addRows(styleSheet, RuleData, 9, made, 1, width, headerMargin, footerMargin);
    // Kind 0 is the header's master page group and kind 1 the footer's; each gets the section
    // style that carries its margin.
    for (int kind = 0; err == 0 && kind < 2; kind++) {
      Edr_Obj page = nullptr;
      err = Edr_getMasterPageGroup(doc, sheetIndex, kind, &page);
      if (err == 0) err = Edr_Obj_setGroupStyle(doc, page, made[kind == 0 ? SSheet_Style_HeaderSection
                                                                         : SSheet_Style_FooterSection]);
      Edr_Obj_releaseHandle(doc, page);
    }
    if (err != 0) return err;
    made[0] = 1; // the slot is filled
    for (int i = 0; i < SSheet_Style_Count; i++) ids[i] = made[i];
  }
  const int32_t names[5] = {ids[SSheet_Style_Table], ids[SSheet_Style_TableRow], ids[SSheet_Style_TableCellLeft],
                            ids[SSheet_Style_TableCellCenter], ids[SSheet_Style_TableCellRight]};
  // sheetIndex is also passed as the page number, so it is what "&P" prints.
  return buildTable(doc, parent, sheetName, sheetIndex, codes, names, 1);
}

int SSheet_Edr_isObjEditable(Edr *doc, Edr_Obj obj, int *editable) {
  if (doc == nullptr || obj == nullptr || editable == nullptr) return Error_MissingArgument;
  *editable = 1;
  Edr_Obj current = nullptr;
  // Claims a handle of its own, so the loop can release each object it leaves without touching the
  // caller's handle.
  int err = Edr_Obj_claimHandle(doc, obj, &current);
  while (err == 0 && current != nullptr) {
    if (Edr_Obj_isGroupOfType(doc, current, 1)) {
      *editable = 0;
      break;
    }
    Edr_Obj parent = nullptr;
    // The parent is fetched before the current handle is given up. Above the topmost object it is
    // null, which ends the walk with *editable still 1.
    err = Edr_Obj_getParent(doc, current, &parent);
    Edr_Obj_releaseHandle(doc, current);
    current = parent;
  }
  // Needed for the break above, which leaves with the handle of the type 1 group still held.
  Edr_Obj_releaseHandle(doc, current);
  return err;
}
