// zlib's own deflate, for tests and benchmarks that need compressed data
// made independently of the engine's glue.
#pragma once

#include <zlib.h>

#include <vector>

// Deflates in at level 6: windowBits -15 gives raw data, 15 the zlib format.
inline std::vector<unsigned char> ZlibTest_deflate(const std::vector<unsigned char> &in,
                                                   int windowBits) {
  z_stream z = {};
  deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  std::vector<unsigned char> out(deflateBound(&z, in.size()) + 16);
  z.next_in = (Bytef *)in.data();
  z.avail_in = (uInt)in.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}
