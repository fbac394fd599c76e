// A small document agent for the whole-system tests, registered by the
// test build of the viewer after the engine's own agents. It claims only
// files whose first line is "kelda-test-blocks"; each further line is an
// inline style: the first styles the page's section, every later one a
// group inside it, in order. A line the style parser refuses fails the
// load with the parser's code; so does a file over 64 KiB (the agent's
// own limit, Error_BadArgument).
#include "tests/blocks_agent.h"

#include <stdint.h>

#include <string>
#include <vector>

#include "libraries/core/agent_list.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/files/file.h"
#include "libraries/platform/error.h"
#include "libraries/styles/css.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

const char Magic[] = "kelda-test-blocks";
const size_t MagicLength = sizeof Magic - 1;
const size_t MaxBytes = 64 * 1024;

// The magic, then a line end.
int evaluateContent(Kelda_Context *, DocumentAgent *, File *file, int *score, uint32_t *type) {
  const unsigned char *data = nullptr;
  size_t length = 0;
  *score = 0;
  int err = File_read(file, MagicLength + 1, &data, &length);
  if (err != 0) return err;
  // A loan may hold more than was asked for: only what was asked counts.
  bool mine = length >= MagicLength + 1 && std::string((const char *)data, MagicLength) == Magic &&
              (data[MagicLength] == '\n' || data[MagicLength] == '\r');
  File_readDone(file, 0);
  if (mine) {
    *score = 100;
    *type = 29; // text/plain
  }
  return 0;
}

int evaluateMimeType(Kelda_Context *, DocumentAgent *, const uint16_t *, int *score) {
  *score = 0;
  return 0;
}

// A group under parent styled by the line's declarations.
int styledGroup(Kelda_Context *ctx, Edr *doc, Edr_Obj parent, const std::string &css, Edr_Obj *group) {
  int err = Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, 0, group);
  if (err != 0) return err;
  Edr_StyleRule *rule = nullptr;
  err = Edr_StyleRule_create(&rule);
  if (err != 0) return err;
  std::vector<uint16_t> text(css.begin(), css.end());
  err = css_parseline(ctx, text.data(), (long)text.size(), rule);
  if (err == 0) return Edr_Obj_setGroupInlineStyleRule(doc, *group, rule);
  Edr_StyleRule_destroy(rule);
  return err;
}

int translate(Kelda_Context *ctx, DocumentAgent *, void *, File *file, void *docWord, void *rootWord) {
  Edr *doc = (Edr *)docWord;
  Edr_Obj root = (Edr_Obj)rootWord;
  std::string bytes;
  int err = 0;
  for (;;) {
    const unsigned char *data = nullptr;
    size_t length = 0;
    err = File_read(file, 4096, &data, &length);
    if (err != 0 || length == 0) break;
    bytes.append((const char *)data, length);
    File_readDone(file, length);
    if (bytes.size() > MaxBytes) {
      err = Error_BadArgument;
      break;
    }
  }
  File_close(file);
  if (err != 0) return err;
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    if (end > at) lines.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  // The document's own style sheet, which the inline styles join.
  Edr_StyleSheet *sheet = nullptr;
  err = Edr_StyleSheet_create(ctx, Edr_StyleSheet_Author, &sheet);
  if (err == 0) err = Edr_StyleData_addStyleSheet(doc->styleData, sheet);
  if (err != 0) return err;
  Edr_Obj section = nullptr;
  for (size_t i = 1; i < lines.size() && err == 0; i++) {
    Edr_Obj group = nullptr;
    err = styledGroup(ctx, doc, section != nullptr ? section : root, lines[i], &group);
    if (section == nullptr)
      section = group;
    else
      Edr_Obj_releaseHandle(doc, group);
  }
  Edr_Obj_releaseHandle(doc, section);
  return err;
}

void finalise(Kelda_Context *, DocumentAgent *) {}

} // namespace

int BlocksAgent_fill(Kelda_Context *, DocumentAgent *agent) {
  agent->evaluateMimeType = evaluateMimeType;
  agent->evaluateContent = evaluateContent;
  agent->translate = translate;
  agent->finalise = finalise;
  agent->enabled = 1;
  return 0;
}
