// The interpreter is not part of this build yet: content is not run.
#include "libraries/pdf/pdf_interpret.h"

int PDFInterpret_stream(PDFScanner *, PDFFile *, PDFInterpreter *, const float *, const float *, PDFObject *) {
  return PDF_Error_NotSupported;
}

int PDFInterpret_operands(PDFInterpreter *, const PDFObject **operands, int32_t *count) {
  *operands = nullptr;
  *count = 0;
  return PDF_Error_NotSupported;
}

PDFFontRef **PDFInterpret_fontRefSlot(PDFInterpreter *) { return nullptr; }
