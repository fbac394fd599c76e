// The OOXML document agent: recognition by MIME type or main content type,
// start-up of the readers, and translation through the reader of the kind.
#include "libraries/presentationml/agent/ooxml_agent.h"

#include "libraries/core/agent_list.h"
#include "libraries/drawingml/drawingml.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/file.h"
#include "libraries/streams/file_zip.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/ooxml/wordml/document_reader.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/presentationml/agent/ooxml_agent_internal.h"
#include "libraries/presentationml/ppml_seams.h"
#include "libraries/spreadsheetml/spreadsheetml.h"
#include "libraries/strings/text/ustring.h"

namespace {

const uint32_t PackKey = 0x6F786D6C; // "oxml"
const char Prefix[] = "application/vnd.openxmlformats-officedocument.";
// The array size counts the terminating null, which must not take part in the comparison.
const size_t PrefixLength = sizeof Prefix - 1; // 46

// Content-type and MIME-type suffixes of the four kinds, in table order.
struct Kind {
  uint32_t fileType;
  // The type recorded for the main part inside the package; it ends in main+xml, unlike the MIME
  // type of the file as a whole, so the two columns cannot stand in for each other.
  const char *contentType;
  const char *mimeType;
};
// A suffix is compared as a whole, so at most one row matches and the order does not affect the
// result.
const Kind Kinds[] = {
    {DA_Ooxml_Docx, "wordprocessingml.document.main+xml", "wordprocessingml.document"},
    {DA_Ooxml_Pptx, "presentationml.presentation.main+xml", "presentationml.presentation"},
    {DA_Ooxml_Ppsx, "presentationml.slideshow.main+xml", "presentationml.slideshow"},
    {DA_Ooxml_Xlsx, "spreadsheetml.sheet.main+xml", "spreadsheetml.sheet"},
};

// The suffix of type after the common prefix, or null when type is no
// longer than the prefix or does not begin with it (case ignored).
const uint16_t *suffixOf(const uint16_t *type) {
  // A type equal to the bare prefix is refused too, so a suffix that is returned has at least one
  // character.
  if (type == nullptr || (size_t)ustrlen(type) <= PrefixLength) return nullptr;
  if (ustrncasecmpchar(type, Prefix, PrefixLength) != 0) return nullptr;
  // The result points into the caller's string and is valid only as long as that string is.
  return type + PrefixLength;
}

int packUp(Kelda_Context *ctx, DocumentAgent *) { return Fs_initialiseMultiple(ctx, Fs_Systems_registerPackFss, PackKey); }
void packDown(Kelda_Context *ctx) { Fs_finaliseMultiple(ctx, Fs_Systems_registerPackFss, PackKey); }
int wordmlUp(Kelda_Context *, DocumentAgent *) { return Wordml_initialise(); }
void wordmlDown(Kelda_Context *) { Wordml_finalise(0); }
int presentationmlUp(Kelda_Context *ctx, DocumentAgent *agent) { return Presentationml_initialise(ctx, agent); }
void presentationmlDown(Kelda_Context *) { Presentationml_finalise(); }
int spreadsheetmlUp(Kelda_Context *, DocumentAgent *) { return Spreadsheetml_initialise(); }
void spreadsheetmlDown(Kelda_Context *) { Spreadsheetml_finalise(); }
// The DrawingML readers keep no engine-wide state: their handle is null.
int drawingmlUp(Kelda_Context *, DocumentAgent *) {
  // This call yields no error to pass on, so the step always reports success.
  Drawingml_initialise();
  return 0;
}
void drawingmlDown(Kelda_Context *) { Drawingml_finalise(nullptr); }

// The pack file system must stay at index 0, because DA_Ooxml_finalise takes that entry down last
// by its index. The loops call all DA_Ooxml_StepCount entries without checking for null.
const DA_Ooxml_Step Steps[DA_Ooxml_StepCount] = {
    {packUp, packDown},
    {wordmlUp, wordmlDown},
    {presentationmlUp, presentationmlDown},
    {spreadsheetmlUp, spreadsheetmlDown},
    {drawingmlUp, drawingmlDown},
};

// The steps of ctx's engine: a test's, or the agent's own.
const DA_Ooxml_Step *stepsOf(Kelda_Context *ctx) {
  // The table is looked up at each start and stop, so a table exchanged in between changes which
  // down functions run.
  const Ppml_Seams *seams = Ppml_seams(ctx);
  return seams != nullptr && seams->agentSteps != nullptr ? seams->agentSteps : Steps;
}

} // namespace

int DA_Ooxml_initialise(Kelda_Context *ctx, DocumentAgent *agent) {
  if (agent == nullptr) return Error_MissingArgument;
  // The record is filled before the steps run, because they receive the agent.
  agent->evaluateMimeType = DA_Ooxml_evaluateMimeType;
  agent->evaluateContent = DA_Ooxml_evaluateContent;
  agent->translate = DA_Ooxml_translate;
  agent->finalise = DA_Ooxml_finalise;
  agent->data = nullptr;
  agent->enabled = 1;
  const DA_Ooxml_Step *steps = stepsOf(ctx);
  for (int i = 0; i < DA_Ooxml_StepCount; i++) {
    int err = steps[i].up(ctx, agent);
    // The failing step is not taken down itself, so it must clean up after its own failure. If
    // step 2 fails, steps 1 and 0 go down, in that order.
    if (err != 0) {
      while (--i >= 0) steps[i].down(ctx);
      // Everything is already down here, and a later finalise through the record would take the
      // steps down a second time.
      agent->finalise = nullptr;
      return err;
    }
  }
  return 0;
}

void DA_Ooxml_finalise(Kelda_Context *ctx, DocumentAgent *) {
  // Readers first, in start-up order, the pack file system last.
  const DA_Ooxml_Step *steps = stepsOf(ctx);
  for (int i = 1; i < DA_Ooxml_StepCount; i++) steps[i].down(ctx);
  steps[0].down(ctx);
}

int DA_Ooxml_Test_setSteps(Kelda_Context *ctx, const DA_Ooxml_Step *steps) {
  Ppml_Seams *seams = Ppml_makeSeams(ctx);
  if (seams == nullptr) return Error_OutOfMemory;
  // Only the pointer is kept, so the table must outlive its use; null brings back the agent's own
  // steps.
  seams->agentSteps = steps;
  return 0;
}

int DA_Ooxml_evaluateMimeType(Kelda_Context *, DocumentAgent *, const uint16_t *mimeType, int *score) {
  if (score == nullptr) return 0;
  *score = 0;
  // A null MIME type gives a null suffix and so ends with score 0.
  const uint16_t *suffix = suffixOf(mimeType);
  if (suffix == nullptr) return 0;
  for (const Kind &k : Kinds)
    if (ustrcasecmpchar(suffix, k.mimeType) == 0) {
      *score = 100;
      break;
    }
  return 0;
}

int DA_Ooxml_evaluateContent(Kelda_Context *ctx, DocumentAgent *, File *file, int *score, uint32_t *fileType) {
  // The outputs are cleared before the arguments are checked, so a refused call leaves no old
  // score behind.
  if (score != nullptr) *score = 0;
  if (fileType != nullptr) *fileType = 0;
  if (file == nullptr || score == nullptr) return Error_MissingArgument;
  Opc *package = nullptr;
  int err = Opc_createFromFile(ctx, file, Opc_Mode_Read, &package);
  // Both pointers start as null because the clean-up below runs whether or not the package could
  // be opened.
  uint16_t *type = nullptr;
  if (err == 0) err = Ooxml_Opc_getMainContentType(package, &type);
  if (err == 0) {
    const uint16_t *suffix = suffixOf(type);
    for (const Kind &k : Kinds) {
      if (suffix == nullptr) break;
      if (ustrcasecmpchar(suffix, k.contentType) == 0) {
        *score = 100;
        if (fileType != nullptr) *fileType = k.fileType;
        break;
      }
    }
  }
  // The suffix pointed into this string, so it is freed only after the comparisons.
  Pal_Mem_free(type);
  Opc_destroy(package);
  // Anything but lack of memory means the file is no package of ours.
  int result = err == Error_OutOfMemory ? err : 0;
  // The rewind comes after the package is destroyed and also after a failure. Lack of memory takes
  // precedence over a failed seek in the result.
  int seek = File_setPos(file, 0);
  return result != 0 ? result : seek;
}

int DA_Ooxml_translate(Kelda_Context *ctx, DocumentAgent *agent, void *, File *file, void *docWord, void *root) {
  Edr *doc = (Edr *)docWord;
  int err = Edr_setSourceProperties(doc, file);
  Ooxml_Context *ooxml = nullptr;
  if (err == 0) err = Ooxml_Context_create(ctx, file, doc, root, &ooxml);
  // A creation that succeeds without giving a context is turned into an error, since the switch
  // reads its file type.
  if (err == 0 && ooxml == nullptr) err = Error_MissingArgument;
  if (err == 0) {
    switch (ooxml->fileType) {
    case DA_Ooxml_Docx: err = Wordml_translateDoc(ooxml); break;
    case DA_Ooxml_Pptx:
    case DA_Ooxml_Ppsx: err = Presentationml_translateDoc(ooxml); break;
    case DA_Ooxml_Xlsx: err = Spreadsheetml_translateDoc(ooxml); break;
    default: err = DA_Ooxml_Err_UnsupportedKind; break;
    }
  }
  // A reader that keeps the context for later pages owns it from here.
  void *kept = doc != nullptr ? Edr_getAgentContext(doc) : nullptr;
  // The context counts as handed over only if the document loads on demand and holds an agent
  // context other than itself. In all other cases, errors included, it is destroyed here.
  bool handedOver = doc != nullptr && Edr_getOnDemandLoading(doc) && kept != nullptr && kept != doc;
  if (!handedOver) Ooxml_Context_destroy(ooxml);
  (void)agent;
  // The file is closed on every path, and a failed close does not change the result of the
  // translation.
  if (File_close(file) == Error_OutOfMemory) Error_setIgnoreErrOom();
  return err;
}
