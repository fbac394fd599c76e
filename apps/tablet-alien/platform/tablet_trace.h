// Text the host writes to its terminal (the debug output, its own
// messages): names and addresses come from outside, so their control
// characters are shown escaped and cannot start a line of their own or
// reach the terminal as commands.
#pragma once

#include <string>

// text with every control character (C0, DEL, C1) and every byte that is
// not part of well-formed UTF-8 written as \xNN; a final line feed is kept
// when keepFinalNewline is set.
std::string Tablet_printable(const char *text, bool keepFinalNewline = false);
