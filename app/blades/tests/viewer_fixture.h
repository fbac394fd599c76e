// Shared by the format controls', format blades' and cell format tests: a
// file-viewer control of the tests' own, put behind the application's record
// in place of a document. It keeps the selection's style as a table of
// properties: a query of a comma-separated list answers "name:value" for
// each name it holds, joined by ";" (the engine's own lists,
// "-kelda-font-families" and "-kelda-bg-colors", when the table holds no
// such name, answer the text the test sets as it stands), and a
// declaration "name:value" sets one. It keeps the selected table's
// column and row sizes and the selected cells' number format code too.
// Everything the controls ask and send is logged, the edit transactions
// opened and closed are counted, and each kind of call can be made to fail.
#pragma once

#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "ui/component/ierror.h"
#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/ctrl_fileviewer.h"
#include "ui/ue2/document/ue2_fileviewer.h"

namespace viewertest {

struct StandIn {
  std::map<std::string, std::string> style; // the selection's property values
  std::string families;                     // the "-kelda-font-families" answer ("": none)
  std::string colours;                      // the "-kelda-bg-colors" answer ("": none)
  std::vector<std::string> asked;           // style queries, in order
  std::vector<std::string> sent;            // declarations, in order
  int started = 0, stopped = 0;             // edit transactions
  int32_t columnSize = 0, rowSize = 0;
  std::vector<std::string> table; // "column N", "row N", "merge", "unmerge", "start", "stop"
  std::string code = "General";   // the selected cells' number format code
  bool noCode = false;            // the cells answer no code
  std::vector<std::string> applied; // codes set, in order
  // Nonzero: style queries, declarations, merges and code reads fail.
  int failQuery = 0, failSet = 0, failMerge = 0, failRead = 0;
  bool noReply = false; // style queries leave the text as asked
};

// The stand-in of the running test.
inline StandIn *standIn = nullptr;

// A copy in engine memory, as the engine hands out its answers.
inline char *engineText(const std::string &s) {
  char *t = (char *)UE2Mem_malloc(s.size() + 1);
  memcpy(t, s.c_str(), s.size() + 1);
  return t;
}

inline IErrorClass *fail(IControlBaseClass *o) { return IError_createError(o->base.context, 0x77); }

inline IErrorClass *getStyle(IControlBaseClass *o, char **style) {
  StandIn &d = *standIn;
  std::string names = *style != nullptr ? *style : "";
  d.asked.push_back(names);
  if (d.failQuery) return fail(o);
  if (d.noReply) return nullptr;
  if ((names == "-kelda-font-families" || names == "-kelda-bg-colors") && d.style.count(names) == 0) {
    const std::string &list = names == "-kelda-font-families" ? d.families : d.colours;
    if (!list.empty()) *style = engineText(list);
    return nullptr;
  }
  std::string reply;
  size_t at = 0;
  while (at <= names.size()) {
    size_t comma = names.find(',', at);
    std::string name = names.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    auto f = d.style.find(name);
    if (f != d.style.end()) reply += (reply.empty() ? "" : ";") + name + ":" + f->second;
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  *style = engineText(reply);
  return nullptr;
}

inline IErrorClass *setStyle(IControlBaseClass *o, const char *style) {
  StandIn &d = *standIn;
  d.sent.push_back(style);
  if (d.failSet) return fail(o);
  std::string s = style;
  size_t colon = s.find(':');
  if (colon != std::string::npos) {
    std::string value = s.substr(colon + 1);
    while (!value.empty() && value[0] == ' ') value.erase(0, 1);
    d.style[s.substr(0, colon)] = value;
  }
  return nullptr;
}

inline void fill(void *table) {
  IControlFileViewer_Methods *t = (IControlFileViewer_Methods *)table;
  IControlInteractive_Methods *base = (IControlInteractive_Methods *)table;
  *base = IControlInteractive_Template;
  IUnknownBaseClass_fillMethods(&base->common.unknown);
  base->common.unknown.queryInterface = [](IUnknownBaseClass *o, InterfaceID id) -> IUnknownBaseClass * {
    if (o == nullptr || (id != 0 && id != UE2FileViewer_InterfaceID)) return nullptr;
    IUnknownBaseClass_addRef(o);
    return o;
  };
  base->common.getID = [](IControlBaseClass *) -> int32_t { return 7; };
  t->getSelectionStyle = getStyle;
  t->setSelectionStyle = setStyle;
  t->startTransaction = [](IControlBaseClass *) -> IErrorClass * {
    standIn->started++;
    standIn->table.push_back("start");
    return nullptr;
  };
  t->stopTransaction = [](IControlBaseClass *) -> IErrorClass * {
    standIn->stopped++;
    standIn->table.push_back("stop");
    return nullptr;
  };
  t->tableGetColumnSize = [](IControlBaseClass *o, int32_t *size) -> IErrorClass * {
    if (standIn->failQuery) return fail(o);
    *size = standIn->columnSize;
    return nullptr;
  };
  t->tableGetRowSize = [](IControlBaseClass *o, int32_t *size) -> IErrorClass * {
    if (standIn->failQuery) return fail(o);
    *size = standIn->rowSize;
    return nullptr;
  };
  t->tableSetColumnSize = [](IControlBaseClass *, int32_t size) -> IErrorClass * {
    standIn->table.push_back("column " + std::to_string(size));
    standIn->columnSize = size;
    return nullptr;
  };
  t->tableSetRowSize = [](IControlBaseClass *, int32_t size) -> IErrorClass * {
    standIn->table.push_back("row " + std::to_string(size));
    standIn->rowSize = size;
    return nullptr;
  };
  t->tableMergeSelectedCells = [](IControlBaseClass *o) -> IErrorClass * {
    standIn->table.push_back("merge");
    return standIn->failMerge ? fail(o) : nullptr;
  };
  t->tableUnmergeSelectedCells = [](IControlBaseClass *o) -> IErrorClass * {
    standIn->table.push_back("unmerge");
    return standIn->failMerge ? fail(o) : nullptr;
  };
  t->getSelectionCellFormat = [](IControlBaseClass *o, char **format) -> IErrorClass * {
    if (standIn->failRead) return fail(o);
    if (!standIn->noCode) *format = engineText(standIn->code);
    return nullptr;
  };
  t->setSelectionCellFormat = [](IControlBaseClass *, const char *format) -> IErrorClass * {
    standIn->applied.push_back(format);
    standIn->code = format;
    return nullptr;
  };
}

enum : InterfaceID { StandInId = 0x10F70F7 };

// On the engine's thread: a file-viewer control over state, which the
// caller destroys with UE2FileViewer_destroy before state goes.
inline UE2FileViewer *create(UE2Application *app, Kelda_Context *ctx, StandIn *state) {
  standIn = state;
  IUnknownBaseClass *object =
      IUnknownBaseClass_new(ctx, sizeof(IControlBaseClass), StandInId, IControlFileViewer_SlotCount, fill, nullptr);
  if (object == nullptr) return nullptr;
  UE2FileViewer *viewer = UE2FileViewer_fromInterface(app, object);
  IUnknown_release(object);
  return viewer;
}

} // namespace viewertest
