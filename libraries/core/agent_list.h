// The document agent registry: the format agents an engine knows, in
// registration order, and the choice of the agent for an open file.
//
// An agent is a record of functions that recognises its format (by content,
// by MIME type, by the file name's extension) and translates a file into a
// document. Registration calls the agent's fill function with a zeroed
// record and appends a copy; a failed registration undoes the agent's own
// start-up and leaves the list as it was, nested registrations included.
// The choice asks every enabled agent's content test, then (unless one was
// certain) the MIME type's and the file name's type tests; ties go to the
// agent registered first.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/error.h"
#include "libraries/platform/thread/pal_thread.h"

struct File;

enum {
  AgentList_Err_Unrecognised = Error_Agents + 1, // [unsupported] no agent claims the file
  AgentList_Err_NoData = Error_Agents + 2,       // no agents, no usable test, or an empty file refused
  AgentList_Err_Inconclusive = Error_Agents + 3, // MIME type and name point to different agents
  AgentList_Err_EmptyReset = Error_Agents + 4    // HTTP 205 with an empty body
};

typedef struct DocumentAgent DocumentAgent;

// Scores run from 0 (not mine) to 100 (certainly mine).
struct DocumentAgent {
  int (*evaluateMimeType)(Kelda_Context *ctx, DocumentAgent *agent, const uint16_t *mime, int *score);
  int (*evaluateContent)(Kelda_Context *ctx, DocumentAgent *agent, struct File *file, int *score,
                         uint32_t *fileType);
  // (engine context, agent, load data, file, document, root group)
  int (*translate)(Kelda_Context *ctx, DocumentAgent *agent, void *loadData, struct File *file, void *doc,
                   void *rootGroup);
  int (*translatePage)(void *doc, int page);
  void (*clearPage)(void *doc, int page);
  // Optional, for a document that loads on demand whose translation left
  // pages to find: reads on until the document holds at least wanted pages
  // or its source ends; *more stays 1 while pages are left to find. 0 or
  // an error code.
  int (*findPages)(void *doc, int wanted, int *more);
  void (*onDemandCleanup)(void *doc);
  // Content the format supplies (optional): (engine context, agent,
  // document, group, &text) for the getters; the markup or text and its
  // length for the setters. Called without the document lock.
  int (*getInnerHtml)(Kelda_Context *ctx, DocumentAgent *agent, void *doc, void *group, uint16_t **text);
  int (*getInnerText)(Kelda_Context *ctx, DocumentAgent *agent, void *doc, void *group, uint16_t **text);
  int (*insertHtml)(Kelda_Context *ctx, DocumentAgent *agent, void *doc, void *target, const uint16_t *markup,
                    int length);
  int (*setInnerText)(Kelda_Context *ctx, DocumentAgent *agent, void *doc, void *group, const uint16_t *text,
                      int length);
  // Property values held by the format (optional): (document, object, id,
  // argument, &value) under the read lock, and the setter without a lock.
  int (*getPropertyValue)(void *doc, void *obj, int32_t id, void *arg, void **value);
  int (*setPropertyValue)(void *doc, void *obj, int32_t id, void *arg, void *value);
  void *isDefaultAttribute;
  int (*getBoundingBoxFromAnchor)(void *doc, const uint16_t *anchor, int32_t box[4]);
  void (*finalise)(Kelda_Context *ctx, DocumentAgent *agent);
  void *data;
  uintptr_t reserved;
  int enabled; // 0: takes no part in the content test
  // 1: a document that loads on demand keeps only the pages near the shown
  // one: its first pass gives each page beyond them back once laid out
  // (clearPage), and translatePage reads it again as the view comes to it.
  int givesPagesBack;
  DocumentAgent *next;
};

typedef struct AgentList {
  DocumentAgent *head;
  DocumentAgent *tail;
  Pal_Thread_Mutex mutex;
} AgentList;

// Fills an agent record (zeroed); 0 or an error code. It may register
// further agents of its own.
typedef int (*AgentList_FillFn)(Kelda_Context *ctx, DocumentAgent *agent);

// Makes the engine's empty list: 0 or 1.
int AgentList_initialise(Kelda_Context *ctx);
// Finalises every agent in order and frees the list.
void AgentList_finalise(Kelda_Context *ctx);
// Registers the agent fill describes: 0, 8 (a mandatory function missing),
// 1, or fill's error.
int AgentList_initialiseAgent(Kelda_Context *ctx, AgentList_FillFn fill);
// Chooses the agent for an open file: 0 with *agent and its file type's
// MIME type in *mime; 51, 1, or an AgentList_Err_ code (with 20737 *mime
// is the file's MIME type as last found, for the message).
int AgentList_evaluateContent(Kelda_Context *ctx, struct File *file, const uint16_t **mime, DocumentAgent **agent);
