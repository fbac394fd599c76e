// Error codes of the .doc reader and writer (block 0xF00). The readers
// return the code they kept; the reader's driver turns a failed load into
// Word_Err_Load.
#pragma once

enum {
  Word_Err_Load = 3840,             // the load failed (the driver's summary code)
  Word_Err_CpNotInPiece = 3841,     // no piece holds the character position
  Word_Err_FcNotInPiece = 3842,     // no piece holds the file offset
  Word_Err_NoParagraphEnd = 3843,   // no paragraph mark before the story's end
  Word_Err_NotFound = 3844,         // no section, piece or page holds the position; a bad style name
  Word_Err_NotWordFile = 3845,      // [unsupported] a Word version not read: neither Word 6/95 nor Word 97-2003
  Word_Err_Encrypted = 3846,        // [protected] the document is encrypted
  Word_Err_BadListIndex = 3849,     // list index not below the list count
  Word_Err_NoSuchList = 3850,       // no list with that lsid, or no lists
  Word_Err_ShortTextboxTable = 3851, // a text-box table is shorter than its lcb
  Word_Err_BadStory = 3852,         // story type without a table, or unknown
  Word_Err_NoAnchor = 3853,         // no shape anchor at the character position
  Word_Err_BadTextbox = 3854,       // a text-box story index out of range
  Word_Err_BadFontTable = 3859,
  Word_Err_BadSectionTable = 3861,  // the section table's length is not 16n + 4
  Word_Err_ListTable = 3862,        // the list table is shorter than its count says
  Word_Err_NoLevel = 3863,          // a number placeholder names a level without a definition
  Word_Err_ShortStshi = 3864,       // style-sheet header shorter than 14 bytes
  Word_Err_ShortStyleSheet = 3865,  // the style sheet is shorter than its header
  Word_Err_BadStyleIndex = 3866,    // style index not below cstd
  Word_Err_EmptyStyle = 3867,       // empty style slot
  Word_Err_NoBuilder = 3868,        // a drawing callback without a document builder
  Word_Err_BadUpxKind = 3870,       // unknown property-list kind
  Word_Err_BadIdent = 3871,         // wIdent neither 0xA5DC nor 0xA5EC
  Word_Err_SprmGroup = 3872,        // modifier of an unknown kind (skipped by the walk)
  Word_Err_SprmUnhandled = 3873,    // modifier the handler does not act on (skipped)
  Word_Err_SprmShort = 3876,        // operand shorter than the modifier needs
  Word_Err_SprmRange = 3878,        // operand value out of range
  Word_Err_PictureHeader = 3884,    // a picture header of the wrong size for the file's version
  Word_Err_PictureMm98 = 3886,      // picture kind 98 (not shown)
  Word_Err_PictureMm99 = 3887,      // picture kind 99 (not shown)
  Word_Err_NoStream = 3891,         // no data stream, or a story without anchors
  Word_Err_FieldDepth = 3898,       // more than 20 nested fields
  Word_Err_NoFieldMark = 3902,      // no field mark at that position
  Word_Err_FieldOpen = 3903,        // a walk ended inside a field
  Word_Err_NoRowRule = 3906         // the writer met a table row without a style rule
};
