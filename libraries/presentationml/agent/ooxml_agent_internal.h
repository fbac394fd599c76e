// The agent's start-up steps, in the order they run; their finalisers run in
// reverse. A test gives an engine steps of its own to make one fail.
#pragma once

struct Kelda_Context;
struct DocumentAgent;

typedef struct DA_Ooxml_Step {
  int (*up)(struct Kelda_Context *ctx, struct DocumentAgent *agent);
  void (*down)(struct Kelda_Context *ctx);
} DA_Ooxml_Step;

enum { DA_Ooxml_StepCount = 5 };
// Test seam: the agent on ctx's engine starts and stops through steps
// (DA_Ooxml_StepCount of them, kept by the caller; null: its own again);
// other engines are untouched. 0, or Error_OutOfMemory.
int DA_Ooxml_Test_setSteps(struct Kelda_Context *ctx, const DA_Ooxml_Step *steps);
