// The DrawingML theme; see drawingml_theme.h.
#include "libraries/drawingml/drawingml_theme.h"

#include <string.h>

#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_tags.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/ooxml_values.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// The order is shared with paletteTags: Drawingml_Theme_name2index turns a name's place here into
// an index, and Drawingml_Theme_setupPalette fills the palette slot of the same number. Reorder
// both together. "accent1" is the fifth name, so its index is 4.
const char kPaletteNames[] = "dk1\0lt1\0dk2\0lt2\0accent1\0accent2\0accent3\0accent4\0accent5\0accent6\0hlink\0folHlink\0";
// These line up with the first four palette names, so "tx1" gives the index of dk1, "bg1" that of
// lt1, "tx2" that of dk2 and "bg2" that of lt2.
const char kColourMapNames[] = "tx1\0bg1\0tx2\0bg2\0";
const char kDashed[] = "dash\0dashDot\0lgDash\0lgDashDot\0lgDashDotDot\0sysDash\0sysDashDot\0sysDashDotDot\0";
const char kDotted[] = "dot\0sysDot\0";

// User data of the expat handlers. nodes counts the elements started so far, across the whole
// part.
struct ParseState {
  XmlParser *data;
  int nodes;
};

void XMLCALL onStart(void *user, const XML_Char *name, const XML_Char **attributes) {
  ParseState *s = (ParseState *)user;
  // Once an error is set no further nodes are added; afterChunk hands the same error to the
  // feeding loop, which then stops.
  if (s->data->error != 0) return;
  // Caps the size of the tree built from one part; passing the limit is reported as running out of
  // memory.
  if (++s->nodes > Drawingml_Theme_MaxNodes) {
    s->data->error = Error_OutOfMemory;
    return;
  }
  XmlParser_parserElementStart(s->data, name, attributes);
}
void XMLCALL onEnd(void *user, const XML_Char *) { XmlParser_parserElementEnd(((ParseState *)user)->data); }
void XMLCALL onChars(void *user, const XML_Char *text, int length) {
  XmlParser_parserCharacterDataHandler(((ParseState *)user)->data, text, length);
}
int afterChunk(void *user) { return ((ParseState *)user)->data->error; }

// Fills out in palette order. The ids come from the Drawingml_tags table at run time, so they are
// gathered on each call rather than kept as a constant.
void paletteTags(OoxmlTagId out[12]) {
  const Drawingml_Tags *t = Drawingml_tags();
  const OoxmlTagId tags[12] = {t->A_dk1,     t->A_lt1,     t->A_dk2,     t->A_lt2,     t->A_accent1, t->A_accent2,
                               t->A_accent3, t->A_accent4, t->A_accent5, t->A_accent6, t->A_hlink,   t->A_folHlink};
  memcpy(out, tags, sizeof tags);
}

// Reads exactly six hex digits as an opaque colour. On null, another length or a bad digit it
// returns 0 and leaves *c as it was, so callers that ignore the result keep their zeroed colour.
int hexColour(const char *text, Edr_Style_Color *c) {
  if (text == nullptr) return 0;
  size_t n = strlen(text);
  if (n != 6) return 0;
  uint32_t v = 0;
  for (size_t i = 0; i < 6; i++) {
    char ch = text[i];
    int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
    if (d < 0) return 0;
    // Each digit moves the earlier ones up four bits: "4F81BD" ends as 0x4F81BD, which splits into
    // red 79, green 129 and blue 189.
    v = v << 4 | (uint32_t)d;
  }
  c->r = (uint8_t)(v >> 16), c->g = (uint8_t)(v >> 8), c->b = (uint8_t)v, c->a = 255;
  return 1;
}

// Makes one entry per child of the scheme, in document order. parseFrom skips nodes without
// children, so the count is above zero here. An entry whose colour can't be read still has its
// tag, with the colour left at zero.
int readColourScheme(Drawingml_Theme *theme, NodeMngr_Node *scheme) {
  const Drawingml_Tags *t = Drawingml_tags();
  theme->colours = (Drawingml_ThemeColour *)Pal_Mem_calloc((size_t)scheme->childCount, sizeof *theme->colours);
  if (theme->colours == nullptr) {
    Error_setIgnoreErrOom();
    return Drawingml_Error_ColourScheme;
  }
  theme->colourCount = scheme->childCount;
  theme->colourSchemeName = Drawingml_attr(scheme, "name");
  for (int i = 0; i < scheme->childCount; i++) {
    NodeMngr_Node *entry = scheme->children[i];
    Drawingml_ThemeColour *c = &theme->colours[i];
    c->tag = entry->tagId;
    NodeMngr_Node *sys = Drawingml_child(entry, t->A_sysClr);
    // A system colour is taken from the value last recorded in the document, not looked up on the
    // running machine.
    if (sys != nullptr) hexColour(Drawingml_attr(sys, "lastClr"), &c->colour);
    else hexColour(Drawingml_attr(Drawingml_child(entry, t->A_srgbClr), "val"), &c->colour);
  }
  return 0;
}

// Each child becomes an entry found later by its tag through fontOf. The typeface pointers are
// stored just as Drawingml_attr returns them, and Drawingml_Theme_finalise frees the array but not
// the strings.
int readFontScheme(Drawingml_Theme *theme, NodeMngr_Node *scheme) {
  const Drawingml_Tags *t = Drawingml_tags();
  theme->fonts = (Drawingml_ThemeFont *)Pal_Mem_calloc((size_t)scheme->childCount, sizeof *theme->fonts);
  if (theme->fonts == nullptr) {
    Error_setIgnoreErrOom();
    return Drawingml_Error_FontScheme;
  }
  theme->fontCount = scheme->childCount;
  theme->fontSchemeName = Drawingml_attr(scheme, "name");
  for (int i = 0; i < scheme->childCount; i++) {
    NodeMngr_Node *f = scheme->children[i];
    theme->fonts[i].tag = f->tagId;
    theme->fonts[i].latin = Drawingml_attr(Drawingml_child(f, t->A_latin), "typeface");
    theme->fonts[i].eastAsian = Drawingml_attr(Drawingml_child(f, t->A_ea), "typeface");
    theme->fonts[i].complexScript = Drawingml_attr(Drawingml_child(f, t->A_cs), "typeface");
  }
  return 0;
}

int readGradient(Drawingml_FillStyle *fill, NodeMngr_Node *grad) {
  const Drawingml_Tags *t = Drawingml_tags();
  Drawingml_GradientDesc *g = (Drawingml_GradientDesc *)Pal_Mem_calloc(1, sizeof *g);
  if (g == nullptr) return Error_OutOfMemory;
  // Attached before anything else can fail, so freeFormats releases the gradient and its stops
  // after an early return.
  fill->gradient = g;
  for (int i = grad->childCount - 1; i >= 0; i--) {
    NodeMngr_Node *c = grad->children[i];
    if (c->tagId == t->A_gsLst && c->childCount > 0) {
      g->stops = (Drawingml_GradientStop *)Pal_Mem_calloc((size_t)c->childCount, sizeof *g->stops);
      if (g->stops == nullptr) return Error_OutOfMemory;
      for (int j = 0; j < c->childCount; j++) {
        NodeMngr_Node *gs = c->children[j];
        if (gs->tagId != t->A_gs) continue;
        // The slot follows stopCount rather than j, so children that aren't stops leave no gaps.
        // stopCount rises only once the colour has been read, which keeps the counted stops
        // complete.
        Drawingml_GradientStop *s = &g->stops[g->stopCount];
        Drawingml_attrInt(gs, "pos", &s->position);
        int err = Drawingml_Color_getRawColor(&s->colour, gs);
        // An unreadable colour ends this list but not the parse: the stops before it stay and the
        // function still returns 0.
        if (err != 0) break;
        g->stopCount++;
      }
    } else if (c->tagId == t->A_lin) {
      Drawingml_attrInt(c, "ang", &g->angle);
      const char *scaled = Drawingml_attr(c, "scaled");
      g->scaled = scaled != nullptr && strcmp(scaled, "1") == 0;
    }
  }
  return 0;
}

int readFills(Drawingml_Theme *theme, NodeMngr_Node *list) {
  const Drawingml_Tags *t = Drawingml_tags();
  // The first list read wins; a later one is ignored instead of replacing the array.
  if (theme->fills != nullptr) return 0;
  theme->fills = (Drawingml_FillStyle *)Pal_Mem_calloc((size_t)list->childCount, sizeof *theme->fills);
  if (theme->fills == nullptr) return Error_OutOfMemory;
  // Set before the entries are read, so that freeFormats covers the whole array if one of them
  // fails. The entries not reached are still zero from calloc.
  theme->fillCount = list->childCount;
  for (int i = 0; i < list->childCount; i++) {
    NodeMngr_Node *f = list->children[i];
    int err = 0;
    // Entry i always belongs to child i. Fills of other kinds keep a zeroed entry, so the
    // positions in the list are preserved.
    if (f->tagId == t->A_solidFill) err = Drawingml_Color_getRawColor(&theme->fills[i].colour, f);
    else if (f->tagId == t->A_gradFill && f->childCount > 0) err = readGradient(&theme->fills[i], f);
    if (err != 0) return err;
  }
  return 0;
}

int readLines(Drawingml_Theme *theme, NodeMngr_Node *list) {
  const Drawingml_Tags *t = Drawingml_tags();
  if (theme->lines != nullptr) return 0;
  theme->lines = (Drawingml_LineStyle *)Pal_Mem_calloc((size_t)list->childCount, sizeof *theme->lines);
  if (theme->lines == nullptr) return Error_OutOfMemory;
  theme->lineCount = list->childCount;
  for (int i = 0; i < list->childCount; i++) {
    NodeMngr_Node *ln = list->children[i];
    // The skipped child still takes up its zeroed entry, which keeps line indexes equal to
    // positions in the list.
    if (ln->tagId != t->A_ln) continue;
    Drawingml_LineStyle *s = &theme->lines[i];
    if (!Drawingml_attrInt(ln, "w", &s->width)) return Drawingml_Error_BadColour;
    for (int j = 0; j < ln->childCount; j++) {
      NodeMngr_Node *c = ln->children[j];
      if (c->tagId == t->A_solidFill) {
        // A fill makes the line solid until a prstDash after it says otherwise. "lgDashDot" then
        // gives dashed and "sysDot" dotted, while a preset in neither table leaves the value
        // alone.
        s->dash = Edr_StyleV_Solid;
        int err = Drawingml_Color_getRawColor(&s->colour, c);
        if (err != 0) return err;
      } else if (c->tagId == t->A_prstDash) {
        const char *v = Drawingml_attr(c, "val");
        if (Ooxml_Util_findStr(v, kDashed) > 0) s->dash = Edr_StyleV_Dashed;
        else if (Ooxml_Util_findStr(v, kDotted) > 0) s->dash = Edr_StyleV_Dotted;
      }
    }
  }
  return 0;
}

// Also used to drop an old map before a new one is set and to undo a half-built one, so it resets
// the pointer and count to leave a valid empty map.
void freeMap(Drawingml_Theme *theme) {
  for (int32_t i = 0; i < theme->mapCount; i++) {
    Pal_Mem_free(theme->map[i].scheme);
    Pal_Mem_free(theme->map[i].mapped);
  }
  Pal_Mem_free(theme->map);
  theme->map = nullptr;
  theme->mapCount = 0;
}

// Releases what each entry owns before the arrays that hold the entries. Clearing the pointers and
// counts makes a second call harmless.
void freeFormats(Drawingml_Theme *theme) {
  for (int32_t i = 0; i < theme->fillCount; i++) {
    Drawingml_Color_destroyRawColor(&theme->fills[i].colour);
    Drawingml_GradientDesc *g = theme->fills[i].gradient;
    if (g != nullptr) {
      for (int32_t j = 0; j < g->stopCount; j++) Drawingml_Color_destroyRawColor(&g->stops[j].colour);
      Pal_Mem_free(g->stops);
      Pal_Mem_free(g);
    }
  }
  Pal_Mem_free(theme->fills);
  theme->fills = nullptr;
  theme->fillCount = 0;
  for (int32_t i = 0; i < theme->lineCount; i++) Drawingml_Color_destroyRawColor(&theme->lines[i].colour);
  Pal_Mem_free(theme->lines);
  theme->lines = nullptr;
  theme->lineCount = 0;
}

// Gives the first font entry with this tag, or null when there is none, which includes a theme
// whose fonts were never read.
const Drawingml_ThemeFont *fontOf(const Drawingml_Theme *theme, OoxmlTagId tag) {
  for (int32_t i = 0; i < theme->fontCount; i++)
    if (theme->fonts[i].tag == tag) return &theme->fonts[i];
  return nullptr;
}

} // namespace

// Returns 1 on success and 0 for a null theme or when the name can't be copied. The old contents
// are overwritten, not released, so a theme in use must go through Drawingml_Theme_finalise first.
int Drawingml_Theme_initialise(Drawingml_Theme *theme, Ooxml_Context *ooxml, const uint16_t *partName) {
  if (theme == nullptr) return 0;
  memset(theme, 0, sizeof *theme);
  theme->ooxml = ooxml;
  if (partName != nullptr) {
    theme->partName = ustrdup(partName);
    if (theme->partName == nullptr) return 0;
  }
  XmlParser_createParserData(&theme->parser, ooxml != nullptr ? ooxml->names : Ooxml_nameTables);
  return 1;
}

void Drawingml_Theme_finalise(Drawingml_Theme *theme) {
  if (theme == nullptr) return;
  freeMap(theme);
  freeFormats(theme);
  Pal_Mem_free(theme->colours);
  theme->colours = nullptr;
  theme->colourCount = 0;
  Pal_Mem_free(theme->fonts);
  theme->fonts = nullptr;
  theme->fontCount = 0;
  Pal_Mem_free(theme->partName);
  theme->partName = nullptr;
  XmlParser_destroyXMLParserData(&theme->parser);
  theme->parsed = 0;
}

namespace {

// Streams the theme part (or bytes, when package is null) into the tree and
// reads the schemes from it.
int parseFrom(Drawingml_Theme *theme, Opc *package, const char *bytes, size_t length) {
  // The flag is set before any work, so a theme is read at most once: a second call returns 0
  // without reading, whatever the first one returned.
  if (theme->parsed) return 0;
  theme->parsed = 1;
  const Drawingml_Tags *t = Drawingml_tags();
  XmlParser *data = &theme->parser;
  // The tags must be registered before parsing starts, because the loop over data->collected below
  // finds the schemes through them.
  if (!AutoArray_add(&data->tagsOfInterest, t->A_clrScheme) || !AutoArray_add(&data->tagsOfInterest, t->A_fontScheme) ||
      !AutoArray_add(&data->tagsOfInterest, t->A_fmtScheme))
    return Error_OutOfMemory;
  ParseState state = {data, 0};
  XML_Parser parser = nullptr;
  int err = Ooxml_Parser_create(&state, nullptr, &parser);
  if (err != 0) return err;
  XML_SetElementHandler(parser, onStart, onEnd);
  XML_SetCharacterDataHandler(parser, onChars);
  if (package != nullptr) {
    err = Ooxml_Parser_parse(package, parser, theme->partName, afterChunk);
  } else {
    Xml_Feed feed;
    Xml_Feed_init(&feed, parser);
    for (size_t at = 0;;) {
      size_t n = length - at < 1024 ? length - at : 1024;
      // A piece shorter than 1024 bytes is marked as the last. 1500 bytes go in as 1024 and 476;
      // 2048 bytes as 1024, 1024 and a final empty piece, which is what tells the parser that the
      // input has ended.
      err = Ooxml_Parser_push(&feed, bytes + at, n, n < 1024);
      if (err == 0) err = afterChunk(&state);
      at += n;
      if (err != 0 || n < 1024) break;
    }
    Xml_Feed_finish(&feed);
  }
  Ooxml_Parser_destroy(parser);
  // An error set by the handlers takes precedence over the parser's own result, since it is the
  // cause of the stop.
  if (data->error != 0) err = data->error;
  if (err != 0) return err;

  int haveColours = 0;
  for (uint32_t i = 0; i < data->collected.count; i++) {
    NodeMngr_Node *n = (NodeMngr_Node *)data->collected.items[i];
    // An empty scheme is passed over before haveColours is set, so it doesn't keep a later, filled
    // one from being used.
    if (n->childCount == 0) continue;
    if (n->tagId == t->A_clrScheme) {
      if (haveColours) continue;
      haveColours = 1;
      err = readColourScheme(theme, n);
    } else if (n->tagId == t->A_fontScheme) {
      if (theme->fonts != nullptr) continue;
      err = readFontScheme(theme, n);
    } else if (n->tagId == t->A_fmtScheme) {
      // Runs from the last child to the first. As readFills and readLines keep the first list they
      // are given, the last list of a kind within one format scheme is the one used.
      for (int j = n->childCount - 1; j >= 0 && err == 0; j--) {
        NodeMngr_Node *c = n->children[j];
        if (c->tagId == t->A_fillStyleLst) err = readFills(theme, c);
        else if (c->tagId == t->A_lnStyleLst) err = readLines(theme, c);
      }
    }
    if (err != 0) return err;
  }
  return 0;
}

} // namespace

// Needs a context with an open package and a part name; Drawingml_Theme_parseBytes reads from
// memory and needs neither.
int Drawingml_Theme_parse(Drawingml_Theme *theme) {
  if (theme == nullptr || theme->ooxml == nullptr || theme->ooxml->package == nullptr || theme->partName == nullptr)
    return Drawingml_Error_NullArgument;
  return parseFrom(theme, theme->ooxml->package, nullptr, 0);
}

int Drawingml_Theme_parseBytes(Drawingml_Theme *theme, const char *bytes, size_t length) {
  if (theme == nullptr || (bytes == nullptr && length != 0)) return Drawingml_Error_NullArgument;
  // Null is accepted only with length 0, and is replaced so that parseFrom has a valid pointer to
  // offset.
  return parseFrom(theme, nullptr, bytes != nullptr ? bytes : "", length);
}

// The index counts the children of the colour scheme in document order. Without a theme the caller
// gets a standard colour and success, so null is a usable argument here.
int Drawingml_Theme_getColourByIndex(Drawingml_Theme *theme, int index, Edr_Style_Color *colour) {
  if (colour == nullptr) return Drawingml_Error_NullArgument;
  if (theme == nullptr) {
    Edr_Style_setStandardColor(colour, 1);
    return 0;
  }
  if (index < 0 || index >= theme->colourCount) return Drawingml_Error_NoColour;
  *colour = theme->colours[index].colour;
  return 0;
}

// Matches the name against the element tags of the scheme. The colour map isn't consulted, so a
// mapped name such as "bg1" has to be resolved through Drawingml_Theme_name2index instead.
int Drawingml_Theme_getColourByName(Drawingml_Theme *theme, const char *name, Edr_Style_Color *colour) {
  if (name == nullptr || colour == nullptr) return Drawingml_Error_NullArgument;
  if (theme == nullptr) {
    Edr_Style_setStandardColor(colour, 1);
    return 0;
  }
  OoxmlTagId tag = Drawingml_tagOf(Ooxml_Slot_DrawingMain, name);
  // The check for the unknown tag matters because entries may carry that id themselves; without it
  // an unrecognised name could match one of them.
  for (int32_t i = 0; i < theme->colourCount; i++)
    if (tag != Ooxml_TagId_Unknown && theme->colours[i].tag == tag) {
      *colour = theme->colours[i].colour;
      return 0;
    }
  return Drawingml_Error_NoColour;
}

// Applies the colour map once, then looks the result up. With bg1 mapped to lt1, "bg1" becomes
// "lt1", the second palette name, and gives 1; without a map kColourMapNames gives the same 1.
// Unknown names and null arguments return 0, which is also the index of dk1, so callers can't tell
// them apart.
uint16_t Drawingml_Theme_name2index(Drawingml_Theme *theme, const char *name) {
  if (theme == nullptr || name == nullptr) return 0;
  for (int32_t i = 0; i < theme->mapCount; i++)
    if (strcmp(theme->map[i].scheme, name) == 0) {
      name = theme->map[i].mapped;
      break;
    }
  int k = Ooxml_Util_findStr(name, kPaletteNames);
  if (k > 0) return (uint16_t)(k - 1);
  k = Ooxml_Util_findStr(name, kColourMapNames);
  if (k > 0) return (uint16_t)(k - 1);
  return 0;
}

int Drawingml_Theme_setupPalette(Drawingml_Theme *theme, Edr_Style_Property *property) {
  if (theme == nullptr || property == nullptr) return Drawingml_Error_NullArgument;
  // The palette has twelve fixed slots, so a scheme of any other size is refused before anything
  // is allocated.
  if (theme->colourCount != 12) return Ooxml_Error_Parse;
  Edr_Style_Palette *palette = nullptr;
  int err = Edr_Style_Palette_create(&palette, 12);
  if (err != 0) return err;
  OoxmlTagId tags[12];
  paletteTags(tags);
  // Colours are placed by tag, not by position, so the order of the scheme in the document doesn't
  // matter. If a tag occurs twice, the later colour is the one that stays.
  for (int32_t i = 0; i < theme->colourCount; i++)
    for (int k = 0; k < 12; k++)
      if (tags[k] == theme->colours[i].tag) Edr_Style_Palette_fill(palette, k, &theme->colours[i].colour);
  Edr_Style_setPropertyPalette(property, palette);
  return 0;
}

// *typeface is both input and output, so callers must initialise it. For a null name or one that
// isn't a theme reference, the value already there stays and counts as success if it isn't null.
// For a theme reference it is overwritten, with null if no face is found.
int Drawingml_Theme_getFont(Drawingml_Theme *theme, const char *name, const char **typeface) {
  if (theme == nullptr || theme->fonts == nullptr || typeface == nullptr) return Drawingml_Error_NullArgument;
  if (name == nullptr) return *typeface == nullptr ? Drawingml_Error_NoTypeface : 0;
  const Drawingml_Tags *t = Drawingml_tags();
  const Drawingml_ThemeFont *font = nullptr;
  const char *rest = nullptr;
  // The prefix picks the font and the rest picks the script: "+mj-ea" is the East Asian face of
  // the major font. The plain words "major" and "minor" stand for the Latin face.
  if (Ustring_strncasecmp(name, "+mj", 3) == 0) font = fontOf(theme, t->A_majorFont), rest = name + 3;
  else if (Pal_strcasecmp(name, "major") == 0) font = fontOf(theme, t->A_majorFont), rest = "-lt";
  else if (Ustring_strncasecmp(name, "+mn", 3) == 0) font = fontOf(theme, t->A_minorFont), rest = name + 3;
  else if (Pal_strcasecmp(name, "minor") == 0) font = fontOf(theme, t->A_minorFont), rest = "-lt";
  else return *typeface == nullptr ? Drawingml_Error_NoTypeface : 0;
  const char *face = nullptr;
  if (font != nullptr) {
    if (Pal_strcasecmp(rest, "-lt") == 0) face = font->latin;
    else if (Pal_strcasecmp(rest, "-ea") == 0) face = font->eastAsian;
    else if (Pal_strcasecmp(rest, "-cs") == 0) face = font->complexScript;
  }
  *typeface = face;
  return face == nullptr ? Drawingml_Error_NoTypeface : 0;
}

int Drawingml_Theme_setPpmlColorPalleteMap(Drawingml_Theme *theme, NodeMngr_Node *node) {
  const Drawingml_Tags *t = Drawingml_tags();
  if (theme == nullptr || node == nullptr || (node->tagId != t->P_clrMap && node->tagId != t->A_overrideClrMapping))
    return Drawingml_Error_NullArgument;
  // The old map goes as soon as the node is accepted, so a node without attributes leaves an empty
  // map and a failed allocation doesn't bring the old one back. A rejected node leaves the map
  // untouched.
  freeMap(theme);
  if (node->attributeCount == 0) return 0;
  theme->map = (Drawingml_ColourMapEntry *)Pal_Mem_calloc((size_t)node->attributeCount, sizeof *theme->map);
  if (theme->map == nullptr) return Error_OutOfMemory;
  for (int i = 0; i < node->attributeCount; i++) {
    Drawingml_ColourMapEntry *e = &theme->map[theme->mapCount];
    // Names and values alternate in one array: attribute i has its name at 2 * i and its value at
    // 2 * i + 1. Both are copied, and freeMap frees the copies.
    e->scheme = Ustring_strdup(node->attributes[2 * i]);
    e->mapped = Ustring_strdup(node->attributes[2 * i + 1]);
    // Counted before the check, so that freeMap also releases an entry of which only one copy
    // succeeded.
    theme->mapCount++;
    if (e->scheme == nullptr || e->mapped == nullptr) {
      freeMap(theme);
      return Error_OutOfMemory;
    }
  }
  return 0;
}

// Builds the same kind of map from a null-terminated list of names and values, translating Word's
// names into those of the palette so that Drawingml_Theme_name2index works alike for both. As
// above, the old map is dropped first.
int Drawingml_Theme_setWordmlColorPaletteMap(Drawingml_Theme *theme, OoxmlTagId tag, const char **attributes) {
  if (theme == nullptr || attributes == nullptr || tag != Drawingml_tags()->W_clrSchemeMapping)
    return Drawingml_Error_NullArgument;
  static const char *const wordNames[][2] = {{"dark1", "dk1"},        {"dark2", "dk2"},   {"followedHyperlink", "folHlink"},
                                             {"hyperlink", "hlink"}, {"light1", "lt1"}, {"light2", "lt2"}};
  freeMap(theme);
  int count = 0;
  while (attributes[2 * count] != nullptr) count++;
  if (count == 0) return 0;
  theme->map = (Drawingml_ColourMapEntry *)Pal_Mem_calloc((size_t)count, sizeof *theme->map);
  if (theme->map == nullptr) return Error_OutOfMemory;
  for (int i = 0; i < count; i++) {
    const char *name = attributes[2 * i], *value = attributes[2 * i + 1];
    // Cuts off the namespace prefix, so "w:bg1" is stored as "bg1", the form that lookups use.
    const char *colon = strrchr(name, ':');
    if (colon != nullptr) name = colon + 1;
    // "light1" becomes "lt1", so w:bg1="light1" ends as bg1 to lt1 and index 1. Values not in the
    // table, such as "accent1", already match the palette's spelling and are stored unchanged.
    for (const auto &w : wordNames)
      if (value != nullptr && strcmp(value, w[0]) == 0) value = w[1];
    Drawingml_ColourMapEntry *e = &theme->map[theme->mapCount];
    e->scheme = Ustring_strdup(name);
    e->mapped = Ustring_strdup(value != nullptr ? value : "");
    theme->mapCount++;
    if (e->scheme == nullptr || e->mapped == nullptr) {
      freeMap(theme);
      return Error_OutOfMemory;
    }
  }
  return 0;
}
