// Builds drawing records in memory for the tests: atoms and containers as
// byte vectors, little-endian.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <vector>

typedef std::vector<unsigned char> Bytes;

static inline void put16(Bytes &b, uint32_t v) {
  b.push_back((unsigned char)v);
  b.push_back((unsigned char)(v >> 8));
}
static inline void put32(Bytes &b, uint32_t v) {
  put16(b, v);
  put16(b, v >> 16);
}
static inline Bytes words(std::initializer_list<uint32_t> values) {
  Bytes b;
  for (uint32_t v : values) put32(b, v);
  return b;
}
// A record: header (version, instance, type, body length), then the body.
static inline Bytes record(uint32_t type, uint32_t instance, const Bytes &body, uint32_t version = 0) {
  Bytes b;
  put16(b, version | instance << 4);
  put16(b, type);
  put32(b, (uint32_t)body.size());
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
static inline Bytes join(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes &p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}
static inline Bytes container(uint32_t type, std::initializer_list<Bytes> children, uint32_t instance = 0) {
  return record(type, instance, join(children), 0xF);
}
