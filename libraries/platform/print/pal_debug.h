// Debug output: printf-style diagnostics and hexadecimal dumps.
//
// Everything is formatted with the engine's own printer (str_format.h: "%s"
// for 8-bit, "%S" for 16-bit text) and handed to one sink, Pal_Debug_puts,
// which discards the diagnostics in this system. Reports of failures that
// nobody else hears of (Pal_Debug_report) go through the same sink and on
// to the writer the host installs (Pal_Debug_setWriter; the viewer's host
// writes them to standard error). Tests may watch the sink with
// Pal_Debug_setCapture.
#pragma once

#include <stddef.h>

// Each passes its arguments to uvprintfchar and returns its result.
int Debug_printf(const char *format, ...);
int Debug_stackFriendlyPrintf(const char *format, ...);
int Pal_printf(const char *format, ...);
// Prints the first n bytes of text.
void Debug_puts(const char *text, int n);
// Prints count bytes from base + offset, 16 a line with their address, their
// offset and a character column; a column header line first when header is
// nonzero.
void Debug_hexDump(const void *base, size_t offset, size_t count, int header);
// Prints n bytes on one line, a blank before every fourth; null prints
// nothing.
void Debug_conciseHexDump(const void *data, size_t n);

// The sink of all debug text.
void Pal_Debug_puts(const char *text);
void Pal_Debug_initialise(void);
void Pal_Debug_finalise(void);

// A failure said to the debug output: one line (at most 511 bytes) formatted
// as Debug_printf does, which reaches the sink and the host's writer.
void Pal_Debug_report(const char *format, ...);
// The host's writer of reports (null: they are discarded with the rest).
typedef void (*Pal_Debug_WriterFn)(const char *text);
void Pal_Debug_setWriter(Pal_Debug_WriterFn fn);

// Test support: every text reaching the sink is also passed to fn (null
// stops it).
typedef void (*Pal_Debug_CaptureFn)(const char *text, void *data);
void Pal_Debug_setCapture(Pal_Debug_CaptureFn fn, void *data);
