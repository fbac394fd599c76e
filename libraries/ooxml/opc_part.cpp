/*
 * Hands bytes to the part's own write operation once the arguments are checked.
 */
#include "libraries/ooxml/opc_part.h"

int Opc_Part_write(Opc_Part *part, const char *bytes, size_t length) {
  if (part == nullptr || bytes == nullptr) return Error_MissingArgument;
  if (part->write == nullptr) return Opc_Part_Error_NotWritable;
  return part->write(part, bytes, length);
}
