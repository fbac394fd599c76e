// The PDI reader: personal-data-interchange records (name, parameters,
// value) in logical lines, nested into entities by BEGIN and END records.
//
// The reader tokenises a NUL-terminated 8-bit text in place and allocates
// nothing. Pdi_parse walks the lines and reports each registered entity
// that begins to a callback, which may read the records and parameters
// that follow with Pdi_record and Pdi_property. Values are decoded as
// plain text, quoted-printable (bytes of 128 and up only) or base64.
//
// Output buffers come with an in/out capacity: at most capacity - 1 bytes
// and a NUL are stored (never past the end), and the capacity word receives
// the token's full length; a capacity below 1 fails the read.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
  Pdi_MaxEntities = 20, // name slots; at most 19 entities open
  Pdi_MaxDepth = 19,
  Pdi_NameSize = 80
};

enum {
  Pdi_Encoding_Plain = 1,
  Pdi_Encoding_QuotedPrintable = 2,
  Pdi_Encoding_Base64 = 3
};

enum {
  Pdi_State_Between = 0,
  Pdi_State_Name = 1,
  Pdi_State_ParamName = 2,
  Pdi_State_ParamValue = 3,
  Pdi_State_Value = 4
};

enum {
  Pdi_Position_Next = 1,        // the line after the current line
  Pdi_Position_Current = 2,     // the current line
  Pdi_Position_AfterRecord = 3, // the line after the record start
  Pdi_Position_InEntity = 4,    // as 3, refusing entity boundaries
  Pdi_Position_Record = 5       // the record start again
};

typedef struct Pdi Pdi;
typedef int (*Pdi_CompareFn)(const char *a, const char *b);
// Called when an entity begins; 0 stops the parse (which then succeeds).
typedef int (*Pdi_EntityFn)(Pdi *reader, void *data, int depth, const char *name);

struct Pdi {
  const char *entityNames[Pdi_MaxEntities];
  int depth;
  int stack[Pdi_MaxEntities];
  int state;
  int defaultEncoding;
  const char *text;
  const char *currentLine;
  const char *recordStart;
  const char *cursor;
  Pdi_CompareFn compare;
  Pdi_EntityFn callback;
  void *callbackData;
};

// Registers up to 18 entity names (the list ends with a null). 1, or 0
// for an empty text, no compare function or too many names.
int Pdi_init(Pdi *reader, Pdi_CompareFn compare, Pdi_EntityFn callback, void *data, const char *text,
             ...);
// 1 at the end of the text or when the callback stops it; 0 on an END with
// no open entity or a 20th level.
int Pdi_parse(Pdi *reader);
int Pdi_record(Pdi *reader, int position, char *name, int *nameCapacity, char *value,
               int *valueCapacity);
int Pdi_property(Pdi *reader, int first, char *name, int *nameCapacity, char *value,
                 int *valueCapacity);
// Reads the token at the cursor into out (may be null: skipped); the state
// in which it started. length: in/out capacity as above.
int Pdi_token(Pdi *reader, int encoding, char *out, int *length);
const char *Pdi_line(Pdi *reader, const char *from);
const char *Pdi_entity(Pdi *reader);
const char *Pdi_validate(Pdi *reader);
