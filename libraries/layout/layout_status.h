// Layout's result codes. Besides the generic codes of error.h, a layout
// step ends with one of the statuses below; several of them are not failures
// but tell the caller where layout goes next (the next area, line, column
// or page). Layout_isError tells the two apart.
#pragma once

#include "libraries/platform/error.h"

enum {
  Layout_Status_NoSuchPage = Error_Layout + 0x01,     // 4097: the page does not exist
  Layout_Status_NoRoom = Error_Layout + 0x03,         // 4099: no room in the current area
  Layout_Status_BlockEndsLine = Error_Layout + 0x04,  // 4100: a block-level object ends the line
  Layout_Status_LineBreak = Error_Layout + 0x05,      // 4101
  Layout_Status_ColumnBreak = Error_Layout + 0x06,    // 4102
  Layout_Status_PageBreak = Error_Layout + 0x07,      // 4103: page or section break
  Layout_Status_NothingToShow = Error_Layout + 0x08,  // 4104
  Layout_Status_FloatsOnly = Error_Layout + 0x0B,     // 4107: a line that held only floats
  Layout_Status_ReflowMismatch = Error_Layout + 0x11, // 4113: reflow part not at the cursor
  Layout_Status_RestartDone = Error_Layout + 0x13,    // 4115: the restart's page is finished
  // A branch cut off for lack of stack (after information event 34): a
  // failure, so the section stays changed.
  Layout_Status_StackExhausted = Error_Layout + 0x14  // 4116
};

// Information events sent by layout.
enum {
  Layout_Info_PageAdded = 1,
  Layout_Info_PagesRemoved = 2,
  Layout_Info_StackExhausted = 34,
  Layout_Info_PageCut = 35
};

// 1 when status is a failure, 0 for success and for the flow statuses
// above (a restart that finished its page counts as success). The
// rasteriser's "path unusable" code is a flow status too: layout skips the
// path and goes on.
static inline int Layout_isError(int status) {
  if (status == 0) return 0;
  if (status >= Layout_Status_NoSuchPage + 2 && status <= Layout_Status_RestartDone) return 0;
  if (status == Error_Wasp + 0x0A) return 0;
  return 1;
}
