// Helpers shared by the package and relationship modules.
#pragma once

#include <stdint.h>

// Whether name is a part name: "/" followed by at least one unit.
bool Opc_isValidPartName(const uint16_t *name);
// The first error of a sequence: a clean-up result never replaces it, and a
// dropped out-of-memory result is recorded.
int Opc_keepFirstError(int first, int cleanup);
// A new 16-bit copy of UTF-8 text; bytes that are no UTF-8 become U+FFFD.
uint16_t *Opc_utf8ToUtf16(const char *text);
// A new UTF-8 copy of 16-bit text; unpaired surrogates become "?".
char *Opc_utf16ToUtf8(const uint16_t *text);

struct File;
struct Kelda_Context;
typedef struct Opc Opc;

// The package's File and engine context.
struct File *Opc_getFile(Opc *package);
struct Kelda_Context *Opc_getContext(Opc *package);
