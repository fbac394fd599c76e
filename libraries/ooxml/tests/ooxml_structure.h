// Test support for the structural round trip of OOXML saves: every element
// and attribute of every XML part of a source package compared with its
// saved copy by ooxml_structure.py, against a written list of the losses a
// save is allowed to make.
#pragma once

#include <stdio.h>
#include <string.h>

#include <string>

namespace ooxml_structure {

// Runs the comparison over pairs ("name<TAB>source<TAB>saved" lines) with
// allowed ("pattern | reason" lines), both written into workDir. Returns the
// losses no line allows and the lines that allowed nothing, one per line
// ("LOSS ..." / "UNUSED ..."), empty when the saves kept everything else.
// How often each line was used goes to the standard output.
inline std::string Losses(const std::string &allowed, const std::string &pairs, const std::string &workDir) {
  std::string allowedPath = workDir + "/structure-allowed.txt", pairsPath = workDir + "/structure-pairs.txt";
  for (const auto &[path, body] : {std::pair{allowedPath, allowed}, std::pair{pairsPath, pairs}}) {
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) return "cannot write " + path;
    fwrite(body.data(), 1, body.size(), f);
    fclose(f);
  }
  std::string cmd = "/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/ooxml/tests/ooxml_structure.py' compare '" +
                    allowedPath + "' '" + pairsPath + "' 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "cannot run the comparison";
  std::string out, used;
  char line[8192];
  while (fgets(line, sizeof line, p) != nullptr) (strncmp(line, "USED ", 5) == 0 ? used : out) += line;
  if (pclose(p) != 0) out += "the comparison failed\n";
  fputs(used.c_str(), stdout);
  return out;
}

} // namespace ooxml_structure
