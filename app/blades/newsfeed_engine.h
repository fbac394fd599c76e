// The news-feed engine component ("newsfeedEng"), in its least form: a
// component under the news-feed engine's interface id that the component
// manager files and releases, holding no feeds yet.
#pragma once

struct Kelda_Context;
struct IUnknownBaseClass;

// 0, 8 for a null context or out, 1 when memory runs out (*out null).
int NewsfeedEngine_create(struct Kelda_Context *ctx, struct IUnknownBaseClass **out);
