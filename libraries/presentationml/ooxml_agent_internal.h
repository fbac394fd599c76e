// The agent's start-up steps, in the order they run; their finalisers run in
// reverse. Tests replace entries to make a step fail.
#pragma once

struct Kelda_Context;
struct DocumentAgent;

typedef struct DA_Ooxml_Step {
  int (*up)(struct Kelda_Context *ctx, struct DocumentAgent *agent);
  void (*down)(struct Kelda_Context *ctx);
} DA_Ooxml_Step;

enum { DA_Ooxml_StepCount = 5 };
extern DA_Ooxml_Step DA_Ooxml_steps[DA_Ooxml_StepCount];
