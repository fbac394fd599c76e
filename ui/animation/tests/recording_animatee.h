// A recording animatee for the animation tests: keeps every message it is
// sent and answers gets of size 4 from its property values.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "libraries/display/animatee.h"

struct RecordingAnimatee {
  Animatee animatee;
  struct Message {
    uint32_t word;
    intptr_t value;
    int32_t size;
    bool operator==(const Message &o) const {
      return word == o.word && value == o.value && size == o.size;
    }
  };
  std::vector<Message> messages;
  std::map<uint32_t, int32_t> values; // answered by gets; sets of size 0 update them
  std::vector<std::string> *trace = nullptr; // shared log, with name
  const char *name = "out";
  int destroyed = 0;
  bool answerGets = true;

  static int message(Animatee *a, uint32_t word, intptr_t value, int32_t size) {
    RecordingAnimatee *r = (RecordingAnimatee *)a;
    if (r->trace != nullptr) r->trace->push_back(r->name);
    uint32_t property = word & Animatee_PropertyMask;
    if ((word & Animatee_Get) != 0) {
      auto it = r->values.find(property);
      if (!r->answerGets || it == r->values.end() || size != 4) return 0;
      *(int32_t *)value = it->second;
      return 1;
    }
    r->messages.push_back({word, value, size});
    if (size == 0) r->values[property] = (int32_t)value;
    return 1;
  }
  static void destroy(Animatee *a) { ((RecordingAnimatee *)a)->destroyed++; }

  explicit RecordingAnimatee(Kelda_Context *ctx = nullptr) {
    Animatee_initialise(&animatee, ctx, message, destroy);
  }
  // The values of the size-0 sets of one property, in order.
  std::vector<int32_t> setsOf(uint32_t property) const {
    std::vector<int32_t> out;
    for (const Message &m : messages)
      if ((m.word & Animatee_PropertyMask) == property && m.size == 0) out.push_back((int32_t)m.value);
    return out;
  }
};
