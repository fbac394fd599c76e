// The words of a PDF with their boxes, read from the XHTML that pdftotext
// writes with -bbox or -bbox-layout: the whole-system tests and the simple
// framework's tests place what the viewer shows or finds against them.
// Header-only plain C++ with no harness behind it, so that any test program
// can use it.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

struct PdfTextWord {
  int page = -1; // counted from 0; -1 before the first page
  std::string text;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // points, y down from the page's top
};

// The value of the attribute name="…" within tag (the text of one start
// tag); 0 where the tag has none.
inline double PdfTextWords_attribute(const std::string &tag, const char *name) {
  size_t at = tag.find(" " + std::string(name) + "=\"");
  return at == std::string::npos ? 0.0 : atof(tag.c_str() + at + strlen(name) + 3);
}

// Every <word> of the output in order, with the page it stands on and its
// box (an attribute the word lacks reads 0); its text is taken as written,
// entities and all. The words end at one whose tag or element is left
// open. pageWidth, when given, receives the first page's width (0 without
// a page).
inline std::vector<PdfTextWord> PdfTextWords_parse(const std::string &xhtml, double *pageWidth) {
  std::vector<PdfTextWord> words;
  if (pageWidth != nullptr) *pageWidth = 0;
  int page = -1;
  for (size_t at = 0; at < xhtml.size();) {
    size_t nextPage = xhtml.find("<page ", at), nextWord = xhtml.find("<word ", at);
    if (nextPage == std::string::npos && nextWord == std::string::npos) break;
    if (nextPage < nextWord) {
      size_t close = xhtml.find('>', nextPage);
      if (close == std::string::npos) break;
      if (++page == 0 && pageWidth != nullptr)
        *pageWidth = PdfTextWords_attribute(xhtml.substr(nextPage, close - nextPage), "width");
      at = close + 1;
      continue;
    }
    size_t close = xhtml.find('>', nextWord), end = xhtml.find("</word>", nextWord);
    if (close == std::string::npos || end == std::string::npos || end < close) break;
    std::string tag = xhtml.substr(nextWord, close - nextWord);
    PdfTextWord w;
    w.page = page;
    w.text = xhtml.substr(close + 1, end - close - 1);
    w.x0 = PdfTextWords_attribute(tag, "xMin"), w.y0 = PdfTextWords_attribute(tag, "yMin");
    w.x1 = PdfTextWords_attribute(tag, "xMax"), w.y1 = PdfTextWords_attribute(tag, "yMax");
    words.push_back(w);
    at = end + strlen("</word>");
  }
  return words;
}

// Runs command, a pdftotext call writing its output to standard output,
// and parses what it writes (nothing when it cannot run).
inline std::vector<PdfTextWord> PdfTextWords_run(const std::string &command, double *pageWidth) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buffer[8192];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return PdfTextWords_parse(out, pageWidth);
}
