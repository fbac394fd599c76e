// The shared DrawingML steps that text bodies, charts and unknown elements
// use: anchors copied between shapes, text-body lookups, text objects,
// paragraph and run attribute converters, the theme for charts and the
// groups kept for unknown elements.
#include <string.h>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_text.h"
#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/presentationml/pptx_internal.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

int addLength(Edr_StyleRule *rule, int32_t type, int32_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLength(&p, type, value);
  return Edr_StyleRule_addProperty(rule, &p);
}

// There are 914400 EMU to an inch, and lengths are kept in 1/65536 inch, so "914400" becomes
// 65536, the same value as the 0x10000 tab width that Drml_Parser_PPr_atts starts from.
int32_t emuLength(const char *value) { return Drml_fix(Pal_atoi64(value), 914400); }

} // namespace

// Reads the source's client anchor and writes it to the destination as its child anchor. The box
// comes back as left, top, right, bottom in the anchor's own units. It is zeroed before the other
// checks, so a caller gets an empty box when a context, a rule or the position is missing. That
// case returns 0, not an error.
int Drml_Common_copyBoundingBox(Drml_ShapeContext *destination, Drml_ShapeContext *source, int32_t box[4]) {
  if (box != nullptr) memset(box, 0, 4 * sizeof(int32_t));
  if (destination == nullptr || source == nullptr || source->attrRule == nullptr || destination->attrRule == nullptr)
    return 0;
  const Edr_Style_Property *pos = Edr_StyleRule_getProperty(source->attrRule, Edr_StyleP_Drawing_ClientAnchorPos);
  const Edr_Style_Property *size = Edr_StyleRule_getProperty(source->attrRule, Edr_StyleP_Drawing_ClientAnchorSize);
  int err = 0;
  int32_t x = 0, y = 0;
  if (pos != nullptr && pos->valueCode == Edr_StyleV__PositionedOrigins) {
    x = pos->value.i, y = pos->extra.i;
    err = Drml_addPosition(destination->attrRule, Edr_StyleP_Drawing_ChildAnchorPos, x, y);
    // Until a size is found the box is a single point, with right and bottom equal to left and
    // top.
    if (box != nullptr) box[0] = x, box[1] = y, box[2] = x, box[3] = y;
  }
  // A size without a position still counts: x and y are then 0, so the box starts at the origin.
  if (err == 0 && size != nullptr && size->valueCode == Edr_StyleV__PositionedOrigins) {
    err = Drml_addPosition(destination->attrRule, Edr_StyleP_Drawing_ChildAnchorSize, size->value.i, size->extra.i);
    if (box != nullptr) {
      // The sum is made in 64 bits so the addition cannot overflow. Position (65536, 131072) with
      // size (196608, 65536) gives the box 65536, 131072, 262144, 196608.
      box[2] = (int32_t)((int64_t)x + size->value.i);
      box[3] = (int32_t)((int64_t)y + size->extra.i);
    }
  }
  return err;
}

// Walks the direct children and takes the first group whose type is the wanted name or
// "DefaultText". Finding none is a success with a null child, so callers must test the pointer as
// well as the result. No reference is claimed here; a caller that edits the group claims its own,
// as Drml_Table_tcEnd does.
int Drml_Common_findTxBodySubGroup(Edr *doc, Edr_Obj group, int isBody, Edr_Obj *child) {
  if (child == nullptr) return Error_MissingArgument;
  *child = nullptr;
  // The results of the two lookups are not checked. A name left at 0 cannot match, because the
  // loop refuses groups of type 0.
  int32_t wanted = 0, fallback = 0;
  Edr_Dict_findCharString(doc, isBody ? "TxBody" : "TxOther", &wanted);
  Edr_Dict_findCharString(doc, "DefaultText", &fallback);
  for (Edr_Obj o = Edr_getFirstObjectInGroup(group); o != nullptr; o = Edr_getNextObjectInGroup(o)) {
    if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
    int32_t type = Edr_getGroupData(o)->type;
    if (type != 0 && (type == wanted || type == fallback)) {
      *child = o;
      return 0;
    }
  }
  return 0;
}

// Answers yes or no with no error path: a failed lookup or a drawing without a master slide reads
// as "not a master".
int Drml_Common_ancestorIsMaster(Edr *doc, Edr_Obj drawing) {
  Edr_Obj slide = nullptr;
  if (Edr_Drawing_masterSlideFromDrawing(doc, drawing, &slide) != 0 || slide == nullptr) return 0;
  return Drml_Common_groupHasPartName(slide, "slideMaster");
}

void Drml_Common_rprColorStart(Drml_Parser_Node *node) {
  Drml_ColorContext *c = (Drml_ColorContext *)Drml_Parser_userData(node);
  if (c == nullptr || c->kind != Drml_Record_Colour) return;
  const uint8_t black[4] = {0, 0, 0, 255};
  // Opaque black is set before the child elements are read, so text has a colour even if they name
  // none.
  Drml_Colour_preset(c, Drml_ColourOwner_Text, Edr_StyleP_Color, black);
}

void Drml_Common_pPrEnd(Drml_Parser_Node *node) {
  Drml_PropertyContext *c = (Drml_PropertyContext *)Drml_Parser_userData(node);
  if (c == nullptr || c->kind != Drml_Record_Property) return;
  // The search starts at the parent because this node's own record holds the properties, not the
  // shape that receives them.
  Drml_ShapeContext *owner = (Drml_ShapeContext *)Drml_Parser_findRecord(Drml_Parser_parent(node), Drml_Record_Shape);
  if (!Drml_Parser_checkError(node, 0) && c->rule != nullptr && !Edr_StyleRule_isEmpty(c->rule) && owner != nullptr &&
      owner->group != nullptr) {
    int err = Edr_Obj_setGroupInlineStyleRule(owner->doc, owner->group, c->rule); // taken also on failure
    // The setter has taken the rule even if it failed, so the pointer is cleared before the error
    // is reported. Otherwise the destroy below would free it a second time.
    c->rule = nullptr;
    Drml_Parser_checkError(node, err);
  }
  // Frees a rule that was not handed over: after a parse error, when it is empty, or when there is
  // no shape group to take it.
  Edr_StyleRule_destroy(c->rule);
  c->rule = nullptr;
}

void Drml_Common_text(Drml_Parser_Node *node, Edr *doc, Edr_Obj group, const char *text, int length) {
  if (Drml_Parser_checkError(node, 0) || doc == nullptr || group == nullptr || length <= 0) return;
  Pptx_Shared *shared = Drml_shared(node);
  uint16_t *wide = nullptr;
  int err = Uconv_toUnicodeN(text, (size_t)length, &wide, 1, shared != nullptr ? shared->ctx : nullptr);
  if (err == 0) {
    // The length passed in counts input bytes, while Drml_Common_text16 wants 16-bit units, so the
    // converted text is measured again up to its terminator. The two differ as soon as a character
    // takes more than one byte.
    int32_t n = 0;
    while (wide[n] != 0) n++;
    Drml_Common_text16(node, doc, group, wide, n);
  }
  Pal_Mem_free(wide);
  Drml_Parser_checkError(node, err);
}

// Adds the text as the last child of the group, then reads the group's inline rule, adds the font
// family and sets the rule again. It does nothing if the parser already holds an error, so a
// failure earlier in the part stops further text.
void Drml_Common_text16(Drml_Parser_Node *node, Edr *doc, Edr_Obj group, const uint16_t *text, int32_t length) {
  if (Drml_Parser_checkError(node, 0) || doc == nullptr || group == nullptr || text == nullptr || length <= 0) return;
  Pptx_Shared *shared = Drml_shared(node);
  Edr_Obj made = nullptr;
  int err = Edr_Primitive_text(doc, group, Edr_InsertPosition_LastChild, &made, text, length);
  // The handle is not needed after the insertion and is given back at once, also when the
  // insertion reported an error but still made an object.
  if (made != nullptr) Edr_Obj_releaseHandle(doc, made);
  if (err == 0) {
    // The theme's minor Latin face unless something names another.
    Edr_StyleRule *rule = nullptr;
    err = Edr_Obj_getGroupInlineStyleRule(doc, group, &rule);
    // A group without an inline rule gives null here, and a new rule is made so that the font has
    // somewhere to go.
    if (err == 0 && rule == nullptr) err = Edr_StyleRule_create(&rule);
    uint16_t *face = nullptr;
    if (err == 0) err = Uconv_toUnicode("-lt", &face, 1, shared != nullptr ? shared->ctx : nullptr);
    if (err == 0) {
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      // The property takes over the string, which is why face is cleared next and
      // Edr_Style_destroyProperty releases it. The 3 is the length of "-lt" and must change with
      // it.
      Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, face, 3);
      face = nullptr;
      err = Edr_StyleRule_addProperty(rule, &p);
      Edr_Style_destroyProperty(&p);
    }
    Pal_Mem_free(face);
    if (err == 0) {
      err = Edr_Obj_setGroupInlineStyleRule(doc, group, rule);
      rule = nullptr;
    }
    Edr_StyleRule_destroy(rule);
  }
  Drml_Parser_checkError(node, err);
}

// Turns paragraph attributes into style properties and stops at the first failure. The level is
// written only when "lvl" is present and the caller passed a pointer, so the caller must set its
// own default. Attribute names not listed here are skipped.
int Drml_Parser_PPr_atts(Edr_StyleRule *rule, const char **attributes, int32_t *level) {
  if (rule == nullptr) return Error_MissingArgument;
  int err = 0;
  int32_t marL = 0, tab = 0x10000;
  for (const char **a = attributes; err == 0 && a != nullptr && a[0] != nullptr; a += 2) {
    const char *name = a[0], *v = a[1];
    if (strcmp(name, "algn") == 0) {
      // Both "just" and "dist" become justified text; "l" and unknown values fall through to left.
      uint16_t k = strcmp(v, "r") == 0 ? Edr_StyleV_Right : strcmp(v, "ctr") == 0 ? Edr_StyleV_Center
                   : strcmp(v, "just") == 0 || strcmp(v, "dist") == 0 ? Edr_StyleV_Justify : Edr_StyleV_Left;
      err = Drml_addKeyword(rule, Edr_StyleP_TextAlign, k);
    } else if (strcmp(name, "rtl") == 0) {
      err = Drml_addKeyword(rule, Edr_StyleP_Direction, Drml_parseBool(v) ? Edr_StyleV_Rtl : Edr_StyleV_Ltr);
    } else if (strcmp(name, "defTabSz") == 0) {
      err = addLength(rule, Edr_StyleP_KeldaTabstopOffset, marL);
      int32_t t = emuLength(v);
      // A negative tab size is raised to 0.
      tab = t < 0 ? 0 : t;
    } else if (strcmp(name, "fontAlgn") == 0) {
      uint16_t k = strcmp(v, "t") == 0 ? Edr_StyleV_Super : strcmp(v, "b") == 0 ? Edr_StyleV_Sub : Edr_StyleV_Baseline;
      err = Drml_addKeyword(rule, Edr_StyleP_VerticalAlign, k);
    } else if (strcmp(name, "indent") == 0) {
      err = addLength(rule, Edr_StyleP_TextIndent, emuLength(v));
    } else if (strcmp(name, "marL") == 0) {
      marL = emuLength(v);
      err = addLength(rule, Edr_StyleP_MarginLeft, marL);
    } else if (strcmp(name, "marR") == 0) {
      err = addLength(rule, Edr_StyleP_MarginRight, emuLength(v));
    } else if (strcmp(name, "lvl") == 0 && level != nullptr) {
      *level = Drml_attrInt(v);
    }
  }
  // Written after the loop so that the tab width is set even when there is no "defTabSz"; it is
  // then one inch.
  if (err == 0) err = addLength(rule, Edr_StyleP_KeldaTabstopWidth, tab);
  return err;
}

// Turns run attributes into style properties, stopping at the first failure. An explicit "off"
// such as b="0" writes the normal keyword instead of nothing, which keeps it distinct from an
// absent attribute.
int Drml_Parser_RPr_atts(Edr_StyleRule *rule, const char **attributes) {
  if (rule == nullptr) return Error_MissingArgument;
  int err = 0;
  for (const char **a = attributes; err == 0 && a != nullptr && a[0] != nullptr; a += 2) {
    const char *name = a[0], *v = a[1];
    if (strcmp(name, "b") == 0) {
      err = Drml_addKeyword(rule, Edr_StyleP_FontWeight, Drml_parseBool(v) ? Edr_StyleV_Bold : Edr_StyleV_Normal);
    } else if (strcmp(name, "i") == 0) {
      err = Drml_addKeyword(rule, Edr_StyleP_FontStyle, Drml_parseBool(v) ? Edr_StyleV_Italic : Edr_StyleV_Normal);
    } else if (strcmp(name, "u") == 0) {
      err = Drml_addKeyword(rule, Edr_StyleP_KeldaUnderlineType,
                            (uint16_t)Drawingml_Enums_toEdr(Edr_StyleP_KeldaUnderlineType, v));
    } else if (strcmp(name, "strike") == 0) {
      // Single and double strike both become one line-through; another value, such as "noStrike",
      // writes None.
      int through = strcmp(v, "sngStrike") == 0 || strcmp(v, "dblStrike") == 0;
      err = Drml_addKeyword(rule, Edr_StyleP_TextDecoration, through ? Edr_StyleV_LineThrough : Edr_StyleV_None);
    } else if (strcmp(name, "cap") == 0) {
      // Small capitals are a font variant, while full capitals are a text transform, so the two
      // cases write different properties.
      if (strcmp(v, "small") == 0)
        err = Drml_addKeyword(rule, Edr_StyleP_FontVariant, Edr_StyleV_SmallCaps);
      else
        err = Drml_addKeyword(rule, Edr_StyleP_TextTransform, strcmp(v, "all") == 0 ? Edr_StyleV_Uppercase : Edr_StyleV_None);
    } else if (strcmp(name, "sz") == 0) {
      // Sizes come in hundredths of a point, 7200 to the inch. sz="1800" is 18 points, a quarter
      // inch, and is stored as 16384.
      err = addLength(rule, Edr_StyleP_FontSize, Drml_fix(Pal_atoi64(v), 7200));
    } else if (strcmp(name, "baseline") == 0) {
      int32_t b = Drml_attrInt(v);
      // Only the sign is used: 30000 gives superscript, -25000 subscript, and 0 writes no
      // property. The size of the shift is dropped.
      if (b != 0) err = Drml_addKeyword(rule, Edr_StyleP_VerticalAlign, b > 0 ? Edr_StyleV_Super : Edr_StyleV_Sub);
    } else if (strcmp(name, "lang") == 0) {
      uint16_t *text = nullptr;
      err = Uconv_toUnicode(v, &text, 1, nullptr);
      if (err == 0) {
        int32_t n = 0;
        while (text[n] != 0) n++;
        Edr_Style_Property p;
        Edr_Style_clearProperty(&p);
        // The property owns the text from here on, so destroying the property is what frees it.
        Edr_Style_setPropertyString(&p, Edr_StyleP_KeldaLanguage, text, n);
        err = Edr_StyleRule_addProperty(rule, &p);
        Edr_Style_destroyProperty(&p);
      } else {
        err = Error_OutOfMemory;
      }
    }
  }
  return err;
}

// Follows the package to its main part, from there to the relationship of type "theme", and parses
// that part into a new theme. On success the caller owns the theme and has to finalise and free
// it. After the argument check, a failure leaves the output null.
int Drml_getDrawingmlThemeContext(Ooxml_Context *ooxmlContext, Drawingml_Theme **theme) {
  if (ooxmlContext == nullptr || theme == nullptr) return Error_MissingArgument;
  *theme = nullptr;
  uint16_t *mainPart = nullptr, *themePart = nullptr;
  Opc_Rels *rels = nullptr;
  int err = Ooxml_Opc_getMainTargetName(ooxmlContext->package, &mainPart);
  if (err == 0) err = Opc_Rels_open(ooxmlContext->package, mainPart, &rels);
  if (err == 0) err = Ooxml_Opc_getTargetName(rels, "theme", 1, &themePart);
  // A lookup may succeed and still give no name. A presentation without a theme is therefore
  // turned into an error here, before a null part name can reach the initialiser.
  if (err == 0 && themePart == nullptr) err = Error_NotFound;
  Drawingml_Theme *t = nullptr;
  if (err == 0) {
    t = (Drawingml_Theme *)Pal_Mem_calloc(1, sizeof(Drawingml_Theme));
    // Drawingml_Theme_initialise reports success as non-zero, the reverse of the error codes
    // around it.
    if (t == nullptr || !Drawingml_Theme_initialise(t, ooxmlContext, themePart)) err = Error_OutOfMemory;
  }
  if (err == 0) err = Drawingml_Theme_parse(t);
  Opc_Rels_discard(rels);
  Pal_Mem_free(mainPart);
  Pal_Mem_free(themePart);
  if (err != 0) {
    // Finalise also runs after a failed initialise or parse; the zeroed allocation gives it null
    // fields where nothing was set.
    if (t != nullptr) Drawingml_Theme_finalise(t);
    Pal_Mem_free(t);
    return err;
  }
  *theme = t;
  return 0;
}

void Drml_Common_unprocessedStart(Drml_Parser_Node *node, const char **attributes, Edr *doc, Kelda_Context *ctx,
                                  Edr_Obj parentGroup) {
  Drml_ShapeContext *c = (Drml_ShapeContext *)Drml_Parser_userData(node);
  if (c == nullptr || doc == nullptr || parentGroup == nullptr || Drml_Parser_checkError(node, 0)) return;
  c->doc = doc;
  c->ctx = ctx;
  const char *name = Drml_Parser_tagName(node);
  Debug_printf("unprocessed %s\n", name != nullptr ? name : "");
  // The group's handle stays in the context while the element is open, and
  // Drml_Common_unprocessedEnd gives it back. The rule below sets display to none, so the content
  // is kept in the tree without being shown.
  int err = Edr_Primitive_group(doc, parentGroup, Edr_InsertPosition_LastChild, 0, &c->group);
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = Drml_addKeyword(rule, Edr_StyleP_Display, Edr_StyleV_None);
  if (err == 0) {
    err = Edr_Obj_setGroupInlineStyleRule(doc, c->group, rule);
    rule = nullptr;
  }
  Edr_StyleRule_destroy(rule);
  int32_t type = 0;
  // The tag name becomes the group's type through the dictionary. Without a name the type stays 0
  // and the group is left untyped.
  if (err == 0 && name != nullptr && *name != 0) err = Edr_Dict_addCharString(doc, name, &type);
  if (err == 0 && type != 0) err = Edr_Obj_setGroupType(doc, c->group, type);
  for (const char **a = attributes; err == 0 && a != nullptr && a[0] != nullptr; a += 2) {
    uint16_t *key = nullptr, *value = nullptr;
    err = Uconv_toUnicode(a[0], &key, 1, ctx);
    if (err == 0) err = Uconv_toUnicode(a[1], &value, 1, ctx);
    // Attributes are stored as name and value strings on the group. Both converted strings are
    // freed in each pass, whether or not the property was set.
    if (err == 0) err = Edr_Obj_setW3CPropertyString(doc, c->group, key, value);
    Pal_Mem_free(key);
    Pal_Mem_free(value);
  }
  Drml_Parser_checkError(node, err);
}

// Gives up the handle but leaves the group in the document. Clearing the pointer keeps a second
// call from releasing it again.
void Drml_Common_unprocessedEnd(Drml_Parser_Node *node) {
  Drml_ShapeContext *c = (Drml_ShapeContext *)Drml_Parser_userData(node);
  if (c == nullptr || c->group == nullptr) return;
  Edr_Obj_releaseHandle(c->doc, c->group);
  c->group = nullptr;
}

int Drml_getDateFormat(int32_t formatNumber, const uint16_t *language, const Pal_tm *time, uint16_t **text) {
  if (text == nullptr) return 0;
  *text = nullptr;
  // Only the exact tags "ja-JP" and "zh-CN" choose a language: a longer or
  // non-ASCII tag reads as English.
  char tag[8] = "";
  size_t n = 0;
  // Copies at most seven units and leaves room for the terminator.
  while (language != nullptr && language[n] != 0 && n < sizeof tag - 1) {
    tag[n] = language[n] < 0x80 ? (char)language[n] : '?';
    n++;
  }
  tag[n] = 0;
  // Units left over mean the tag was cut, so it is emptied instead of being compared by its first
  // seven characters. A tag of eight units ends up as "", one of seven is kept whole.
  if (language != nullptr && language[n] != 0) tag[0] = 0;
  return Drawingml_formatDate(formatNumber, tag, time, text);
}
