// The fonts the tests give the engine: one folder per font package that
// scripts/setup installs (liberation2, dejavu, droid, nanum), each holding
// that package's own files, made by the build in its tree
// (cmake/test_fonts.cmake). A test that measures where text falls, how wide
// it is or what pixels it leaves installs these, never a folder of the
// system, which may hold other packages' faces as well.
#pragma once

#include <string>

// The folder of one set ("dejavu"), with a trailing slash.
std::string KeldaTest_fontFolder(const char *set);
// The same as a URL of the host's whole file system ("file://root/...").
std::string KeldaTest_fontFolderUrl(const char *set);
