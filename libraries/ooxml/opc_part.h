// A package part being written: the one service of the OOXML packaging that
// the XML writer needs. A part is a write operation and its state; the
// package writer that owns the part supplies both.
#pragma once

#include <stddef.h>

#include "libraries/platform/error.h"

enum {
  Opc_Part_Error_NotWritable = Error_Opc + 4 // the part has no write operation
};

typedef struct Opc_Part Opc_Part;

// Appends length bytes to the part: 0 or an error code.
typedef int (*Opc_Part_WriteFn)(Opc_Part *part, const char *bytes, size_t length);

struct Opc_Part {
  Opc_Part_WriteFn write; // null for a part that is read only
  void *data;             // the owner's
};

// Appends the bytes to the part: 16 when the part or the bytes are null,
// Opc_Part_Error_NotWritable without a write operation, otherwise the
// write operation's result.
int Opc_Part_write(Opc_Part *part, const char *bytes, size_t length);
