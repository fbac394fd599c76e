// Cell-reference texts of spreadsheets.
#pragma once

enum { SSheet_Utils_MaxColumnRef = 8 }; // bytes a column reference may need, NUL included

// Writes the letters of 0-based column ("A" … "Z", "AA" …) and a NUL into
// buffer (SSheet_Utils_MaxColumnRef bytes). flags must be 0. The number of
// letters, or 0 when the column cannot be named (negative, or flags set).
int SSheet_Utils_getColumnRefString(int column, int flags, char *buffer);
