// Reading a test's files: a file's bytes whole, through the stream buffer
// in one go (a walk of it a character at a time costs far more in the
// sanitizer build than what the test does with it).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The bytes of the file at path; empty when it cannot be read.
inline std::string KeldaTest_readFile(const std::filesystem::path &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream bytes;
  if (f) bytes << f.rdbuf();
  return bytes.str();
}
