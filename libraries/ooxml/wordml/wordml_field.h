// Fields of WordprocessingML story parts: the record of one open complex or
// simple field (its instruction, kind, progress and link target) and the
// scanners of field instructions (type word, arguments, switches). The
// document part parser keeps a stack of these records; a copy of one rides
// on the field's begin marker for the writer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/ooxml/wordml/run_pr.h"

struct Url;

// Field kinds understood.
enum { Field_Type_Page = 0, Field_Type_PageRef = 1, Field_Type_Hyperlink = 2, Field_Type_Ref = 3, Field_Type_Other = 4 };
// The last field character seen.
enum { Field_State_Begin = 0, Field_State_Separate = 1, Field_State_End = 2, Field_State_None = 3 };

typedef struct Field {
  RunPr rPr;         // the formatting of the run that held the field character
  int state;         // Field_State_*
  int type;          // Field_Type_*
  int phase;         // 0 new, 1 instruction runs, 2 result runs
  char *instruction; // UTF-8, owned; null when none yet
  size_t length;     // bytes of the instruction
  int32_t resultRuns;
  struct Url *url;   // the target of PAGEREF, HYPERLINK and REF fields, owned
  void *ffData;      // the form-field settings of the begin character, kept as read (XmlTree), owned; or null
  // The records (Wordml_Run, owned, or null) of the runs of the field's
  // begin character and of its first instruction run, as read: their
  // properties and revision ids.
  void *codeRuns[2];
} Field;

// Empties the record for a field of the type: state none, no instruction.
void Field_initialise(Field *field, int type);
// Frees what the record owns and empties it (null accepted); 0.
int Field_finalise(Field *field);
// Finalises and frees a record made by Field_copy (null accepted).
void Field_destroy(Field *field);
// A new record like the field, with copies of what it owns; 16 for a null
// field, 1 on memory exhaustion.
int Field_copy(const Field *field, Field **copy);

// The kind of an instruction from its first word, compared without case
// over the word's length with PAGE, PAGEREF, REF and HYPERLINK in turn.
int Field_Instr_getType(const char *text);
// The scanners take the text from a position and give the position after
// what they read. The type word: its start and length, or null when no
// letter comes first.
const char *Field_Instr_parseType(const char *text, const char **start, size_t *length);
// An argument (quoted or bare); *start null when none comes before a switch
// or the end. A quoted argument is given without its quotes, its escapes
// left in.
const char *Field_Instr_parseArgument(const char *text, const char **start, size_t *length);
// A switch: the backslash and at most two letters (or '!') after it; *start
// null when no backslash comes next.
const char *Field_Instr_parseSwitch(const char *text, const char **start, size_t *length);
// Only a "\*" switch and the argument after it; both null otherwise.
const char *Field_Instr_parseGfArgument(const char *text, const char **switchStart, size_t *switchLength,
                                        const char **argStart, size_t *argLength);
// The page-number keyword (UpperRoman ...) a PAGE instruction's first
// "\*" switch with a known format gives, 0 when none does.
uint16_t Field_Instr_pageFormat(const char *instruction);
// The link target of an instruction of the given kind as a new URL, or null
// when the instruction names none (*url); 1 on memory exhaustion.
int Field_Instr_url(const char *instruction, int type, struct Url **url);
