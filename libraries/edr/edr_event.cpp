/*
 * Drops the information event and returns 0, whatever the arguments.
 */
#include "libraries/edr/edr_event.h"

int Edr_Event_dispatchInfoActual(Kelda_Context *ctx, int kind, Edr *doc, int32_t value) {
  (void)ctx;
  (void)kind;
  (void)doc;
  (void)value;
  return 0;
}
