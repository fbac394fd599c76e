// Error codes of the presentation reader, editor and saver (block 0x1800).
#pragma once

enum {
  PPT_Err_Damaged = 6144,         // a record of the wrong type or length, a bad count or reference
  PPT_Err_Encrypted = 6145,       // [protected] the presentation is encrypted
  PPT_Err_NoDocumentStream = 6146, // no "PowerPoint Document" stream
  PPT_Err_NoCurrentUser = 6147,   // [unsupported] no "Current User" stream or atom: a PowerPoint file older than 97
  PPT_Err_BadMasterList = 6148,   // a master-list entry is not a slide persist atom, or announces texts
  PPT_Err_NotInDictionary = 6150, // a text type or level name missing from the document's dictionary
  PPT_Err_NotEditableText = 6151  // the object is not inside editable text
};
