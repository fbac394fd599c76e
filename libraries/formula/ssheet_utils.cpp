#include "libraries/formula/ssheet_utils.h"

int SSheet_Utils_getColumnRefString(int column, int flags, char *buffer) {
  if (buffer == nullptr) return 0;
  buffer[0] = '\0';
  if (column < 0 || flags != 0) return 0;
  char reversed[SSheet_Utils_MaxColumnRef];
  int n = 0;
  long c = (long)column + 1; // bijective base 26
  while (c > 0 && n < SSheet_Utils_MaxColumnRef - 1) {
    long r = (c - 1) % 26;
    reversed[n++] = (char)('A' + r);
    c = (c - 1) / 26;
  }
  for (int i = 0; i < n; i++) buffer[i] = reversed[n - 1 - i];
  buffer[n] = '\0';
  return n;
}
