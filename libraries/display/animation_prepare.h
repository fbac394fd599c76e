// Getting a display client ready to be animated. In this form there is
// nothing to prepare: animations drive clients through their own records.
#pragma once

struct Kelda_Context;
struct UnidispClient;

// 0.
int UnidispAnimation_prepareForAnimation(struct Kelda_Context *ctx, struct UnidispClient *client);
