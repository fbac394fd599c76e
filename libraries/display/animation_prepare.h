// Getting a display client ready to be animated. The animation effects layer
// (ui/animation) takes the client over in place, so that everybody who
// holds the client reaches the layer: an opacity, an animatee for numbered
// animation properties, and effects inserted on demand. The layer sits above
// the engine; it fills the hook below when the animation engine starts.
#pragma once

struct Kelda_Context;
struct UnidispClient;

struct UnidispAnimation_Hooks {
  int (*prepareForAnimation)(struct Kelda_Context *ctx, struct UnidispClient *client);
};

// 0, or 1 when memory runs out (the client then unchanged). Without the
// animation engine the client is left as it is and the answer is 0.
int UnidispAnimation_prepareForAnimation(struct Kelda_Context *ctx, struct UnidispClient *client);
