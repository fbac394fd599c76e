// The compound-file tests' in-memory file service, built into this program
// for the drawing record tests that read and write compound files.
#include "libraries/word/tests/ole_test_util.cpp"
