/*
 * Joins path text only; whether the set's folder exists is not checked.
 */
#include "libraries/core/tests/support/test_fonts.h"

std::string KeldaTest_fontFolder(const char *set) { return std::string(KELDA_TEST_FONTS_DIR) + "/" + set + "/"; }

std::string KeldaTest_fontFolderUrl(const char *set) { return "file://root" + KeldaTest_fontFolder(set); }
