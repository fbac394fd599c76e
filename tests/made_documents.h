// Small documents the whole-system tests make for themselves, so that they
// run without the corpus.
#pragma once

#include <string>
#include <utility>
#include <vector>

// A stored (uncompressed) ZIP archive of the members, in order.
std::string MadeDocuments_zip(const std::vector<std::pair<std::string, std::string>> &members);

// A minimal word-processing package (content types, relationships and the
// main part) whose body holds the given WordprocessingML paragraphs.
std::string MadeDocuments_wordPackage(const std::string &bodyXml);
