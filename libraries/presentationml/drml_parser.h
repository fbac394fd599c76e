// The DrawingML SAX parser of the direct presentation reader. A part is
// streamed through expat; element tables say, for each element that may
// occur inside a given element, which start and end handler run for it and
// which table describes its own content. Every recognised open element is
// a node on a stack carrying a zero-filled record whose kind and size its
// table gives; handlers reach the record they need through a checked
// search for the nearest ancestor of that kind. Elements without a row are
// skipped with their whole subtree. The first error recorded wins; after
// it, later elements are skipped and every open node still gets its end
// handler so that handlers release what they hold.
//
// One table set (Drml_Parser_Tables) serves one translation: tables are
// not written during a parse (character handlers live on the node).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/ooxml/ooxml_context.h"

struct Opc_Rels;
struct Url;

typedef struct Drml_Parser Drml_Parser;
typedef struct Drml_Parser_Node Drml_Parser_Node;
typedef struct Drml_Parser_Table Drml_Parser_Table;

// attributes: name, value, ..., null (names as written, e.g. "r:id").
typedef void (*Drml_Parser_StartFn)(Drml_Parser_Node *node, const char **attributes);
typedef void (*Drml_Parser_EndFn)(Drml_Parser_Node *node);
// text: length bytes of UTF-8, not terminated; a run may come in pieces.
typedef void (*Drml_Parser_CharFn)(Drml_Parser_Node *node, const char *text, int length);

// The kinds of node records. Every record begins with its kind.
enum {
  Drml_Record_None = 0,
  Drml_Record_Shape,      // Drml_ShapeContext
  Drml_Record_SpPr,       // Drml_SpPrContext
  Drml_Record_Colour,     // Drml_ColorContext
  Drml_Record_Gradient,   // Drml_GradientContext
  Drml_Record_Path,       // Drml_PathContext
  Drml_Record_Line,       // Drml_LineContext
  Drml_Record_PictureFill, // Drml_PictureFillContext
  Drml_Record_StyleList,  // Drml_StyleListContext
  Drml_Record_FontScheme, // Drml_FontSchemeContext
  Drml_Record_Property,   // Drml_PropertyContext (paragraph and run properties)
  Drml_Record_TextStyle,  // Drml_TextStyleContext (list levels)
  Drml_Record_Id,         // a 32-bit word (lists of slide ids)
  Drml_Record_TableStyle, // Drml_TableStyleContext (the table-styles part)
  Drml_Record_Transition, // Ppml_TransitionContext
  Drml_Record_KindCount
};

// The unknown-element id: in a table's last row it makes a wildcard.
#define Drml_Parser_Wildcard Ooxml_TagId_Unknown

// Row flags.
enum {
  // A row without a child table gives its node no record unless it asks
  // for one: its content shares the matching table, not its data.
  Drml_Row_KeepRecord = 1
};

typedef struct Drml_Parser_TableEntry {
  OoxmlTagId tag;
  Drml_Parser_StartFn start;
  Drml_Parser_EndFn end;
  Drml_Parser_Table *child; // null: the content is looked up in the same table
  int32_t flags;
} Drml_Parser_TableEntry;

struct Drml_Parser_Table {
  int32_t kind;                  // record kind of the nodes whose table this is
  uint32_t userDataSize;         // sizeof the record, 0 for none
  Drml_Parser_CharFn characters; // copied to each node, or null
  int32_t rowCount;
  Drml_Parser_TableEntry *rows;
};

enum { Drml_Parser_MaxRows = 400 };

// The DrawingML element tables. Creators fill one table from the next free
// row and return the row after their last.
typedef struct Drml_Parser_Tables {
  Drml_Parser_Table pPr, rPr, lvl, clr, gSp, spc, clrTrans, sp, av, ln, spPr, tc, tcPr, pStyle, custGeom, pathLst, path,
      txBody, p, r, t, nvSpPr, nvGrpSpPr, theme, tableStyles, clrScheme, fontScheme, extraClrScheme, fillStyleLst,
      lnStyleLst, gradient, blipFill, pattFill, unprocessed;
  Drml_Parser_TableEntry rows[Drml_Parser_MaxRows];
  int32_t rowsUsed;
} Drml_Parser_Tables;

/* ---- parsing ---- */

// Streams partName (absolute, 16-bit) of package through the tables from
// rootTable. prefixes: the caller's 18 namespace-prefix slots (the parser
// stores strings in them; the caller frees them). rels: the part's
// relationships, opened by the caller (may be null). 0 or the first error:
// 30214 for XML that is not well-formed, 32768 for a root element the root
// table does not know, 1 out of memory, or a handler's error.
int Drml_Parser_parse(void *globalUserData, const uint16_t *partName, char **prefixes, Ooxml_Context *ooxmlContext,
                      Opc *package, struct Opc_Rels *rels, Drml_Parser_Table *rootTable);
// The same over bytes in memory (tests and fuzzing; no package).
int Drml_Parser_parseBytes(void *globalUserData, const char *bytes, size_t length, char **prefixes,
                           Ooxml_Context *ooxmlContext, struct Opc_Rels *rels, Drml_Parser_Table *rootTable);

/* ---- node accessors ---- */

void *Drml_Parser_userData(Drml_Parser_Node *node);
void *Drml_Parser_globalUserData(Drml_Parser_Node *node);
Drml_Parser_Node *Drml_Parser_parent(Drml_Parser_Node *node);
Ooxml_Context *Drml_Parser_ooxmlContext(Drml_Parser_Node *node);
struct Opc_Rels *Drml_Parser_rels(Drml_Parser_Node *node);
OoxmlTagId Drml_Parser_tagId(Drml_Parser_Node *node);
// The qualified name as written; only while the node's start handler runs.
const char *Drml_Parser_tagName(Drml_Parser_Node *node);
Drml_Parser_Table *Drml_Parser_getTable(Drml_Parser_Node *node);
// The record of kind of node or of its nearest ancestor holding one, or
// null: handlers find their target here, never by a fixed distance.
void *Drml_Parser_findRecord(Drml_Parser_Node *node, int32_t kind);
// The node whose record findRecord would give, or null.
Drml_Parser_Node *Drml_Parser_findRecordNode(Drml_Parser_Node *node, int32_t kind);
// Installs (or, with null, removes) the character handler of this node.
void Drml_Parser_setCharacterHandler(Drml_Parser_Node *node, Drml_Parser_CharFn fn);
// The part's shape counter before incrementing it: 0, 1, 2 ... per part.
uint32_t Drml_Parser_getNextShapeId(Drml_Parser_Node *node);
// The part's relationship id (8-bit) as a new Url in *url (the caller
// destroys it): internal targets resolved to their pack Url, external ones
// as written. An unknown id gives 0 and no Url.
int Drml_Parser_resolveRel(Drml_Parser_Node *node, const char *relId, struct Url **url);
// The absolute part name of an internal relationship (a new string), or
// null (*name) for an unknown or external one.
int Drml_Parser_resolveRelPartName(Drml_Parser_Node *node, const char *relId, uint16_t **name);
// Records code when nothing is recorded yet (0 records nothing); an error
// already recorded stays, a later out of memory is marked as dropped.
// Non-zero when an error is pending.
int Drml_Parser_checkError(Drml_Parser_Node *node, int code);

/* ---- tables ---- */

// A new table set, or null when out of memory.
Drml_Parser_Tables *Drml_Parser_Tables_create(void);
void Drml_Parser_Tables_destroy(Drml_Parser_Tables *tables);

// Appends a row to table (rows of one table must be consecutive); the next
// free row, or -1 when the set is full.
int Drml_Parser_Tables_addRow(Drml_Parser_Tables *set, Drml_Parser_Table *table, int row, OoxmlTagId tag,
                              Drml_Parser_StartFn start, Drml_Parser_EndFn end, Drml_Parser_Table *child,
                              int32_t flags);
// Starts a table at row with its record kind and size.
void Drml_Parser_Tables_begin(Drml_Parser_Table *table, Drml_Parser_TableEntry *rows, int row, int32_t kind,
                              uint32_t size);

// The creators, in the order Drml_Parser_Tables_create calls them.
int Drml_Parser_Tables_pPr_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_rPr_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_lvl_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_clr_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_gSp_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_spc_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_clrTrans_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_sp_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_av_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_ln_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_spPr_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_tc_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_tcPr_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_pStyle_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_custGeom_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_pathLst_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_path_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_txBody_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_p_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_r_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_t_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_nvSpPr_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_nvGrpSpPr_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_theme_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_tableStyles_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_clrScheme_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_fontScheme_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_extraClrScheme_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_fillStyleLst_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_lnStyleLst_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_gradient_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_blipFill_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_pattFill_create(Drml_Parser_Tables *set, int row);
int Drml_Parser_Tables_unprocessed_create(Drml_Parser_Tables *set, int row);

// The tag id of a local name of a namespace slot.
OoxmlTagId Drml_tag(int slot, const char *localName);
#define Drml_A(name) Drml_tag(Ooxml_Slot_DrawingMain, name)
#define Drml_P(name) Drml_tag(Ooxml_Slot_Presentation, name)
