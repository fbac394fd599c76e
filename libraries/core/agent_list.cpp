// The document agent registry; see agent_list.h.
#include "libraries/core/agent_list.h"

#include <string.h>

#include "libraries/core/core_slot.h"
#include "libraries/files/file.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/text/ustring.h"

namespace {

AgentList *listOf(Kelda_Context *ctx) { return ctx != nullptr ? Core_slot(ctx)->agents : nullptr; }

// Only a shut-down and running out of memory end a walk; other failures of
// an agent's test pass over the agent.
int systemError(Kelda_Context *ctx, int err) {
  // The shutdown test comes first, so during a shutdown whatever the agent returned turns into
  // Error_Shutdown; an out-of-memory code replaced that way is still signalled.
  if (Pal_Thread_testShutdown(ctx) != 0) {
    Error_signalOomIfOom(err);
    return Error_Shutdown;
  }
  return err == Error_Shutdown || err == Error_OutOfMemory ? err : 0;
}

// The best agent by MIME type; 0 or a system error.
int typeTest(Kelda_Context *ctx, AgentList *list, const uint16_t *mime, DocumentAgent **winner, int *best) {
  *winner = nullptr;
  *best = 0;
  if (list == nullptr) return 0;
  // A score of 100 ends the walk. With scores 30, 100, 100 the second agent wins and the third is
  // not asked.
  for (DocumentAgent *a = list->head; a != nullptr && *best < 100; a = a->next) {
    int score = 0;
    int err = a->evaluateMimeType(ctx, a, mime, &score);
    if (err != 0) {
      err = systemError(ctx, err);
      if (err != 0) return err;
      continue;
    }
    if (score > *best) {
      *best = score;
      *winner = a;
    }
  }
  return 0;
}

// Empty takes two proofs: the reported length must be 0, and a read asking for one byte must then
// yield none. An unknown length or a failing read counts as not empty. The read can move the file
// position, so the caller goes back to 0 afterwards.
bool isEmpty(File *file) {
  void *value = nullptr;
  if (File_getInfo(file, File_Info_Length, &value) != 0 || value == nullptr || *(const uint64_t *)value != 0)
    return false;
  const unsigned char *data;
  size_t length = 0;
  int err = File_read(file, 1, &data, &length);
  if (err != 0) {
    Error_signalOomIfOom(err);
    return false;
  }
  (void)File_readDone(file, 0);
  return length == 0;
}

} // namespace

int AgentList_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return Error_MissingArgument;
  AgentList *list = (AgentList *)Pal_Mem_calloc(1, sizeof(AgentList));
  if (list == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(ctx, &list->mutex);
  if (err != 0) {
    Pal_Mem_free(list);
    return err;
  }
  // The list is published only once its mutex exists, so a failed start leaves no half-made list
  // for listOf to hand out.
  Core_slot(ctx)->agents = list;
  return 0;
}

void AgentList_finalise(Kelda_Context *ctx) {
  AgentList *list = listOf(ctx);
  if (list == nullptr) return;
  // Two passes: each finalise runs while all records are still linked, and memory is freed only
  // afterwards. The slot is cleared at the end, so a second call finds no list and returns.
  for (DocumentAgent *a = list->head; a != nullptr; a = a->next) {
    if (a->finalise != nullptr) a->finalise(ctx, a);
  }
  while (list->head != nullptr) {
    DocumentAgent *next = list->head->next;
    Pal_Mem_free(list->head);
    list->head = next;
  }
  Pal_Thread_doMutexDestroy(&list->mutex);
  Pal_Mem_free(list);
  Core_slot(ctx)->agents = nullptr;
}

// The fill function works on a record on the stack, and success copies that record to the heap. An
// agent must therefore not keep the address it was given during fill; the later calls pass the
// address of the copy.
int AgentList_initialiseAgent(Kelda_Context *ctx, AgentList_FillFn fill) {
  AgentList *list = listOf(ctx);
  if (list == nullptr || fill == nullptr) return Error_MissingArgument;
  // Taken before fill runs, because fill may register agents itself. Those land behind this tail
  // and ahead of the outer agent, and on failure the loop below removes entries until this tail is
  // last again.
  DocumentAgent *rememberedTail = list->tail;
  DocumentAgent scratch;
  memset(&scratch, 0, sizeof scratch);
  int err = fill(ctx, &scratch);
  if (err == 0 && (scratch.evaluateMimeType == nullptr || scratch.evaluateContent == nullptr ||
                   scratch.translate == nullptr || scratch.finalise == nullptr))
    err = Error_BadArgument;
  if (err == 0) {
    DocumentAgent *agent = (DocumentAgent *)Pal_Mem_malloc(sizeof(DocumentAgent));
    if (agent == nullptr) {
      err = Error_OutOfMemory;
    } else {
      *agent = scratch;
      agent->next = nullptr;
      // The lock covers only the linking. Fill has to run outside it, since a nested registration
      // locks the same mutex.
      Pal_Thread_doMutexLock(&list->mutex);
      if (list->tail == nullptr) list->head = agent;
      else list->tail->next = agent;
      list->tail = agent;
      Pal_Thread_doMutexUnlock(&list->mutex);
      return 0;
    }
  }
  if (scratch.finalise != nullptr) scratch.finalise(ctx, &scratch);
  // Every agent the fill function registered of its own is undone too,
  // the most recent first.
  while (list->tail != rememberedTail && list->tail != nullptr) {
    Pal_Thread_doMutexLock(&list->mutex);
    DocumentAgent *last = list->tail;
    DocumentAgent *before = nullptr;
    // The links run forward only, so the predecessor is found by walking from the head. If there
    // is none, the last agent was also the only one and the list becomes empty.
    for (DocumentAgent *a = list->head; a != nullptr && a != last; a = a->next) before = a;
    if (before == nullptr) list->head = nullptr;
    else before->next = nullptr;
    list->tail = before;
    Pal_Thread_doMutexUnlock(&list->mutex);
    if (last->finalise != nullptr) last->finalise(ctx, last);
    Pal_Mem_free(last);
  }
  return err;
}

int AgentList_evaluateContent(Kelda_Context *ctx, File *file, const uint16_t **mime, DocumentAgent **agent) {
  *mime = nullptr;
  *agent = nullptr;
  void *value = nullptr;
  int err = File_getInfo(file, File_Info_HttpStatus, &value);
  // File_Err_UnknownItem only means that there is no status to look at; err stays set and so keeps
  // the 205 test below from using value.
  if (err != 0 && err != File_Err_UnknownItem) return err;
  bool empty = isEmpty(file);
  (void)File_setPos(file, 0);
  if (err == 0 && value != nullptr && *(const uint32_t *)value == 205 && empty) return AgentList_Err_EmptyReset;
  if (empty && Pal_Properties_getInt(ctx, ctx->properties, "Quarel_AllowEmptyFiles", 1) == 0) {
    const Url *url = nullptr;
    err = File_getUrl(file, &url);
    if (err != 0) return err;
    if (url == nullptr || Url_getScheme(url) != Url_SchemeAbout) return AgentList_Err_NoData;
  }
  AgentList *list = listOf(ctx);
  if (list == nullptr || list->head == nullptr) return AgentList_Err_NoData;

  DocumentAgent *chosen = nullptr;
  uint32_t chosenType = File_Type_Unknown;
  int best = 0;
  bool anySucceeded = false;
  for (DocumentAgent *a = list->head; a != nullptr && best < 100; a = a->next) {
    // Only this walk looks at enabled. A disabled agent can still be chosen through typeTest, by
    // MIME type or file name.
    if (!a->enabled) continue;
    // Each test starts at the beginning of the file.
    (void)File_setPos(file, 0);
    int score = 0;
    uint32_t type = File_Type_Unknown;
    err = a->evaluateContent(ctx, a, file, &score, &type);
    if (err != 0) {
      err = systemError(ctx, err);
      if (err != 0) return err;
      continue;
    }
    anySucceeded = true;
    if (score > best) {
      best = score;
      chosen = a;
      chosenType = type;
    }
  }
  (void)File_setPos(file, 0);
  if (!anySucceeded) return AgentList_Err_NoData;
  bool contentFound = best > 0;
  const uint16_t *lastMime = nullptr;
  DocumentAgent *mimeWinner = nullptr, *nameWinner = nullptr;
  if (best < 100) {
    value = nullptr;
    err = File_getInfo(file, File_Info_MimeType, &value);
    if (err != 0) return err;
    const uint16_t *fileMime = (const uint16_t *)value;
    if (fileMime != nullptr) {
      lastMime = fileMime;
      int score = 0;
      err = typeTest(ctx, list, fileMime, &mimeWinner, &score);
      if (err != 0) return err;
      // Only a strictly higher score replaces the earlier choice. With content 40, MIME type 70
      // and name 70, the MIME type's agent takes over from the content's and the name's agent does
      // not replace it.
      if (score > best) {
        best = score;
        chosen = mimeWinner;
        chosenType = File_getTypeFromMimeString(fileMime, (size_t)ustrlen(fileMime));
      }
    }
  }
  // The name test is skipped only if some content test scored and best is 100, be it from content
  // or MIME type. Without a content match it runs even after a MIME score of 100, because the
  // comparison of the two winners below needs its result.
  if (!(contentFound && best == 100)) {
    value = nullptr;
    err = File_getInfo(file, File_Info_SuggestedName, &value);
    if (err != 0) return err;
    const uint16_t *nameMime = nullptr;
    uint32_t type = File_getTypeFromFileExtension((const uint16_t *)value, &nameMime);
    Pal_Mem_free(value);
    if (nameMime == nullptr || type == File_Type_Unknown) type = File_getTypeFromFile(file, &nameMime);
    lastMime = nameMime;
    int score = 0;
    err = typeTest(ctx, list, nameMime, &nameWinner, &score);
    if (err != 0) return err;
    if (score > best) {
      best = score;
      chosen = nameWinner;
      chosenType = type;
    }
  }
  if (chosen == nullptr) {
    *mime = lastMime;
    return AgentList_Err_Unrecognised;
  }
  // A content score above 0 makes this comparison unnecessary. Without one, the MIME type and the
  // name must lead to the same agent.
  if (!contentFound && mimeWinner != nameWinner) return AgentList_Err_Inconclusive;
  *agent = chosen;
  File_getMimeStringFromType(chosenType, mime);
  return 0;
}
