// The engine's error codes by name: the table scripts/gen-error-names writes
// from the libraries' headers into the build tree (error_names.cpp), which
// start installs as the platform's table of names (Error_setNames), so that
// a failure can be said with its code's name, its reason in words and its
// kind.
#pragma once

#include "libraries/platform/error.h"

// Installs the table (Error_setNames); the table is static data.
void ErrorNames_install(void);
