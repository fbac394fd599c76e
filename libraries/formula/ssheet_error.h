// The formula engine's error codes: one block, shared by the compiler, the
// printer, the token walk, the evaluator and the sheet edits that refuse
// to split an attached object or an array formula.
#pragma once

enum {
  SSheet_Err_Block = 0x6700,
  SSheet_Err_Name = 0x6700,      // #NAME?; also a token the walk cannot read
  SSheet_Err_Value = 0x6701,     // #VALUE!
  SSheet_Err_Ref = 0x6702,       // #REF!
  SSheet_Err_Num = 0x6703,       // #NUM!
  SSheet_Err_Null = 0x6704,      // #NULL!
  SSheet_Err_NA = 0x6705,        // #N/A
  SSheet_Err_Div0 = 0x6706,      // #DIV/0!
  SSheet_Err_Circular = 0x6707,  // a circular reference
  SSheet_Err_EditSpansObject = 0x6708, // a row or column edit through an object attached to cells
  SSheet_Err_EditSpansArray = 0x6709,  // a row or column edit through an array formula
  SSheet_Err_Syntax = 0x670A,    // a formula that cannot be compiled or printed
  SSheet_Err_NoName = 0x670B,    // a function number without a name
  SSheet_Err_BadNames = 0x670C,  // a localised name list with a missing or empty name
  SSheet_Err_NameCount = 0x670D  // a localised name list of the wrong length
};

// General codes the formula engine answers with.
enum {
  SSheet_Err_PastEnd = 14 // position at or past the end; output that does not fit
};
