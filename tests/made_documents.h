// Small documents the whole-system tests make for themselves, so that they
// run without the corpus.
#pragma once

#include <string>
#include <utility>
#include <vector>

// A stored (uncompressed) ZIP archive of the members, in order.
std::string MadeDocuments_zip(const std::vector<std::pair<std::string, std::string>> &members);

// A minimal word-processing package (content types, relationships and the
// main part) whose body holds the given WordprocessingML paragraphs, with
// headXml between the document's and the body's start tags.
std::string MadeDocuments_wordPackage(const std::string &bodyXml, const std::string &headXml = "");

// One sheet of a made workbook: its name, its visibility (0 visible, 1
// hidden, 2 very hidden) and the text of its cell A1 (ASCII).
struct MadeDocuments_Sheet {
  std::string name;
  int visibility = 0;
  std::string text;
};

// A minimal spreadsheet package with the sheets in order, hidden ones
// marked with the workbook's sheet state.
std::string MadeDocuments_sheetPackage(const std::vector<MadeDocuments_Sheet> &sheets);

// A minimal binary workbook (BIFF8 records in the "Workbook" stream of a
// compound file) with the sheets in order, hidden ones marked in their
// sheet records.
std::string MadeDocuments_binaryWorkbook(const std::vector<MadeDocuments_Sheet> &sheets);

// A minimal presentation package of one slide (a 10 x 7.5 inch page) whose
// shape tree holds slideTreeXml (p:sp, p:graphicFrame ... elements, with
// the namespaces a, r, p and c declared), on a master and layout of no
// shapes of their own. slideRelsXml adds Relationship elements to the
// slide's relationships and parts adds members (name, data), each given
// a content type by overrides (name, type).
std::string MadeDocuments_presentationPackage(
    const std::string &slideTreeXml, const std::string &slideRelsXml = "",
    const std::vector<std::pair<std::string, std::string>> &parts = {},
    const std::vector<std::pair<std::string, std::string>> &overrides = {});

// A PNG of width x height 8-bit RGB pixels (rgb holds 3 bytes a pixel, row
// by row from the top), its data in stored (uncompressed) deflate blocks.
std::string MadeDocuments_png(int width, int height, const std::string &rgb);

// A PDF of one US Letter page for each text, in order, each page showing
// its text at the top in 72-point Helvetica.
std::string MadeDocuments_pdf(const std::vector<std::string> &pageTexts);
// A PDF of the given objects, numbered from 1 in order (object 1 the
// catalog), with its cross-reference table and trailer.
std::string MadeDocuments_pdfObjects(const std::vector<std::string> &objects);
