// Small helpers the document information view's parts share: their error
// texts, the dropping of errors a step may ignore, and the halvings and
// differences that must not go below zero.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"

// An argument or lookup error with the operation's text.
inline UE2Error *DocInfo_error(UE2Application *application, const char *text) {
  return UE2Error_create(application != nullptr ? application->client : nullptr, 4, UE2Error_BadArgument, text,
                         nullptr);
}
// An allocation failure with the operation's text.
inline UE2Error *DocInfo_memoryError(UE2Application *application, const char *text) {
  return UE2Error_create(application != nullptr ? application->client : nullptr, 4, 1, text, nullptr);
}
// a - b, or 0 when b is larger: a size that would go negative is empty.
inline int32_t DocInfo_room(int32_t a, int32_t b) { return a > b ? a - b : 0; }
// (a - b) / 2 rounded toward zero, signed: the offset that centres b in a.
inline int32_t DocInfo_centre(int32_t a, int32_t b) { return (a - b) / 2; }
// An unsigned quotient that is 0 for a zero divisor.
inline int32_t DocInfo_div(int32_t a, int32_t b) {
  return b > 0 && a > 0 ? (int32_t)((uint32_t)a / (uint32_t)b) : 0;
}
