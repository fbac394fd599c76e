// A plain-text document agent for tests and benchmarks: it claims anything
// that is not a ZIP archive, decodes the bytes (UTF-16 with a mark, UTF-8,
// else Latin-1) and makes one section holding one text object per line.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "libraries/core/agent_list.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/edr_primitive.h"
#include "libraries/files/file.h"

namespace text_agent {

inline bool validUtf8(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    // The lead byte's top bits give the sequence length, 0 for a byte that cannot lead. C3 A9
    // passes with length 2; a lone E9 at the end asks for 3 bytes, fails, and sends the text to
    // Latin-1.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; k++)
      if (((unsigned char)s[i + k] >> 6) != 2) return false;
    i += n;
  }
  return true;
}

// The agent's decoding: UTF-16 with a byte-order mark, else UTF-8 when the
// bytes are valid UTF-8, else Latin-1; lines end at CR LF, CR or LF; a NUL
// becomes U+FFFD.
inline std::vector<std::u16string> decodeLines(const std::string &bytes) {
  // Each encoding is first turned into UTF-16 here, so that one loop below splits lines for all
  // three.
  std::u16string text;
  size_t n = bytes.size();
  auto u8 = [&](size_t i) { return (unsigned char)bytes[i]; };
  if (n >= 2 && ((u8(0) == 0xFF && u8(1) == 0xFE) || (u8(0) == 0xFE && u8(1) == 0xFF))) {
    bool le = u8(0) == 0xFF;
    // Starts after the two mark bytes; an odd byte at the end is dropped.
    for (size_t i = 2; i + 1 < n; i += 2) text += (char16_t)(le ? u8(i) | u8(i + 1) << 8 : u8(i) << 8 | u8(i + 1));
  } else if (validUtf8(bytes)) {
    size_t i = n >= 3 && u8(0) == 0xEF && u8(1) == 0xBB && u8(2) == 0xBF ? 3 : 0;
    while (i < n) {
      uint32_t c = u8(i);
      // These plain comparisons suffice, and i + k stays in range, because validUtf8 has already
      // checked the lead bytes and lengths.
      size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      c = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
      for (size_t k = 1; k < len; k++) c = c << 6 | (u8(i + k) & 0x3F);
      if (c >= 0x10000) {
        // Example: U+1F600 less 0x10000 is 0xF600, whose high part 0x3D gives D83D and low part
        // 0x200 gives DE00.
        text += (char16_t)(0xD800 + ((c - 0x10000) >> 10));
        text += (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        text += (char16_t)c;
      }
      i += len;
    }
  } else {
    for (size_t i = 0; i < n; i++) text += (char16_t)u8(i);
  }
  std::vector<std::u16string> lines(1);
  for (size_t i = 0; i < text.size(); i++) {
    char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') i++;
      lines.emplace_back();
    } else {
      lines.back() += c == 0 ? u'\uFFFD' : c;
    }
  }
  // A line end closes a line and does not open another: "a\n" gives one line, "a\n\n" gives "a"
  // and an empty one. Empty input still gives one empty line.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

inline int textMime(Kelda_Context *, DocumentAgent *, const uint16_t *mime, int *score) {
  // The whole string must match, so a type with parameters after it scores 0.
  const char16_t plain[] = u"text/plain";
  *score = std::u16string((const char16_t *)mime) == plain ? 60 : 0;
  return 0;
}

// Anything but a ZIP archive may be text.
inline int textContent(Kelda_Context *, DocumentAgent *, File *file, int *score, uint32_t *type) {
  const unsigned char *data = nullptr;
  size_t length = 0;
  *score = 0;
  int err = File_read(file, 64, &data, &length);
  if (err != 0) return err;
  // The length is tested first, so a file under four bytes, even an empty one, counts as text.
  bool zip = length >= 4 && data[0] == 'P' && data[1] == 'K' && data[2] == 3 && data[3] == 4;
  File_readDone(file, 0);
  if (!zip) {
    *score = 60;
    *type = 29; // text/plain
  }
  return 0;
}

inline int textTranslate(Kelda_Context *, DocumentAgent *, void *, File *file, void *docWord, void *rootWord) {
  Edr *doc = (Edr *)docWord;
  Edr_Obj root = (Edr_Obj)rootWord;
  // The whole file is gathered before decoding, since a character may straddle two reads and the
  // choice of encoding depends on every byte.
  std::string bytes;
  int err = 0;
  for (;;) {
    const unsigned char *data = nullptr;
    size_t length = 0;
    err = File_read(file, 4096, &data, &length);
    if (err != 0 || length == 0) break;
    bytes.append((const char *)data, length);
    File_readDone(file, length);
  }
  // Reached on success and on a read error alike, so the file is closed on every path.
  File_close(file);
  if (err != 0) return err;
  Edr_Obj section = nullptr;
  err = Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &section);
  if (err != 0) return err;
  for (const std::u16string &line : decodeLines(bytes)) {
    Edr_Obj t = nullptr;
    err = Edr_Primitive_text(doc, section, Edr_InsertPosition_LastChild, &t, (const uint16_t *)line.data(),
                             (int)line.size());
    Edr_Obj_releaseHandle(doc, t);
    if (err != 0) break;
  }
  // A line that failed ends the loop with err set; the section's handle is still released, and the
  // lines already added are not taken out here.
  Edr_Obj_releaseHandle(doc, section);
  return err;
}

// Nothing to free: textFill only sets fields of the agent.
inline void textFinalise(Kelda_Context *, DocumentAgent *) {}

inline int textFill(Kelda_Context *, DocumentAgent *a) {
  a->evaluateMimeType = textMime;
  a->evaluateContent = textContent;
  a->translate = textTranslate;
  a->finalise = textFinalise;
  a->enabled = 1;
  return 0;
}

} // namespace text_agent
