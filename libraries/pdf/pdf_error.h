// Error codes of the PDF reader (block 0x1700, 5888-5986). Unknown
// predictors use EStream_Error_BadPredictor of libraries/streams/estream.h.
#pragma once

#include "libraries/platform/error.h"

enum {
  PDF_Error_NoHeader = Error_Pdf + 0,          // 5888 no "%PDF-" near the start
  PDF_Error_NoTail = Error_Pdf + 1,            // 5889 no "%%EOF"/"startxref" at the end
  PDF_Error_NotCatalog = Error_Pdf + 2,        // 5890 /Root is not a /Catalog
  PDF_Error_BadXrefEntry = Error_Pdf + 4,      // 5892 damaged cross-reference data
  PDF_Error_BadXref = Error_Pdf + 5,           // 5893 not an /XRef stream; tokens pending
  PDF_Error_NoObjectStream = Error_Pdf + 9,    // 5897 compressed object without its stream
  PDF_Error_StringMissing = Error_Pdf + 12,    // 5900
  PDF_Error_IntMissing = Error_Pdf + 13,       // 5901 a required number is missing
  PDF_Error_FloatMissing = Error_Pdf + 14,     // 5902
  PDF_Error_NameMissing = Error_Pdf + 15,      // 5903
  PDF_Error_BoolMissing = Error_Pdf + 16,      // 5904
  PDF_Error_ArrayMissing = Error_Pdf + 17,     // 5905
  PDF_Error_TagMissing = Error_Pdf + 18,       // 5906
  PDF_Error_NotString = Error_Pdf + 20,        // 5908
  PDF_Error_NotInt = Error_Pdf + 21,           // 5909
  PDF_Error_NotFloat = Error_Pdf + 22,         // 5910
  PDF_Error_NotName = Error_Pdf + 23,          // 5911
  PDF_Error_NotBool = Error_Pdf + 24,          // 5912
  PDF_Error_NotTag = Error_Pdf + 25,           // 5913
  PDF_Error_DictMissing = Error_Pdf + 26,      // 5914
  PDF_Error_NotDict = Error_Pdf + 27,          // 5915
  PDF_Error_NotArray = Error_Pdf + 32,         // 5920
  PDF_Error_LengthMissing = Error_Pdf + 33,    // 5921
  PDF_Error_NoLength = Error_Pdf + 34,         // 5922 object kind without a length
  PDF_Error_BadStream = Error_Pdf + 55,        // 5943 missing stream, bad /Filter or contents
  PDF_Error_UnknownFilter = Error_Pdf + 58,    // 5946 a filter outside the named four
  PDF_Error_UnknownOperator = Error_Pdf + 67,  // 5955
  PDF_Error_LeftOver = Error_Pdf + 68,         // 5956 more operands than the operator takes
  PDF_Error_StackFull = Error_Pdf + 69,        // 5957 more operands than the interpreter's stack holds
  PDF_Error_TooFew = Error_Pdf + 70,           // 5958 an operator given too few operands
  PDF_Error_NoSavedState = Error_Pdf + 73,     // 5961 Q without its q
  PDF_Error_LineCap = Error_Pdf + 74,          // 5962 a line cap outside 0-2
  PDF_Error_LineJoin = Error_Pdf + 75,         // 5963 a line join outside 0-2
  PDF_Error_NoWhitePoint = Error_Pdf + 80,     // 5968 a Lab space without /WhitePoint
  PDF_Error_BadTJ = Error_Pdf + 81,            // 5969 a TJ array element neither number nor string
  PDF_Error_UnknownFontType = Error_Pdf + 82,  // 5970 a font /Subtype not known
  PDF_Error_Syntax = Error_Pdf + 83,           // 5971 a syntax error, an object past a limit, or a reference loop
  PDF_Error_UnsupportedColourSpace = Error_Pdf + 84, // [unsupported] 5972
  PDF_Error_BadEncryption = Error_Pdf + 85,    // [protected] 5973 encrypted other than by the standard handler, versions 1 and 2 (RC4)
  PDF_Error_BadDifferences = Error_Pdf + 86,   // 5974 a /Differences element of the wrong kind
  PDF_Error_NoFile = Error_Pdf + 87,           // 5975 indirect object without a file
  PDF_Error_BadWidths = Error_Pdf + 88,        // 5976 CID widths out of range
  PDF_Error_NoImageData = Error_Pdf + 89,      // 5977
  PDF_Error_EmptyFontProgram = Error_Pdf + 90, // 5978 an embedded font stream decoding to nothing
  PDF_Error_BadType0Encoding = Error_Pdf + 91, // 5979 a Type 0 /Encoding neither name nor stream
  PDF_Error_PasswordCancelled = Error_Pdf + 92, // [protected] 5980
  PDF_Error_NotSupported = Error_Pdf + 93,     // [unsupported] 5981 a font set on an interpreter without a graphics state
  PDF_Error_NoPages = Error_Pdf + 94,          // 5982
  PDF_Error_UnknownFunction = Error_Pdf + 95,  // 5983 a function type other than 0, 2, 3
  PDF_Error_BadFunction = Error_Pdf + 96,      // 5984 missing entries, short samples, nesting
  PDF_Error_NestedObjectStream = Error_Pdf + 97, // 5985
  PDF_Error_NotInObjectStream = Error_Pdf + 98,  // 5986
  PDF_Error_Last = Error_Pdf + 98
};
