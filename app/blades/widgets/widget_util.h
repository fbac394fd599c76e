// Small helpers the widgets share: their error texts and the discarding of
// errors that a step may ignore.
#pragma once

#include <stddef.h>

#include "app/blades/widgets/option_grid.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"

// An argument or lookup error with the operation's text.
inline UE2Error *Widget_error(UE2Application *application, const char *text) {
  return UE2Error_create(application != nullptr ? application->client : nullptr, 4, UE2Error_BadArgument, text,
                         nullptr);
}
inline UE2Error *Widget_error(OptionGrid *grid, const char *text) {
  return Widget_error(grid != nullptr ? grid->application : nullptr, text);
}
// An allocation failure with the operation's text.
inline UE2Error *Widget_memoryError(UE2Application *application, const char *text) {
  return UE2Error_create(application != nullptr ? application->client : nullptr, 4, 1, text, nullptr);
}
// "<name><tail>" into out.
inline void Widget_name(char *out, size_t size, const char *name, const char *tail) {
  size_t n = 0;
  const char *parts[2] = {name, tail};
  for (const char *p : parts)
    for (; *p != 0 && n + 1 < size; p++) out[n++] = *p;
  if (size > 0) out[n] = 0;
}
