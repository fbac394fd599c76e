// The state the network keeps on the engine context.
//
// Network_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Network); Network_slot(ctx) finds it. The slot starts zeroed
// with the context: each field is zero (a pointer null) until this library's
// start sets it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct CloudTest;
struct Cookies;
struct GoogleDocsFss_PathMap;
struct HttpVeneerState;
struct Navigator;
struct NetMan;
struct OAuthSigner;
struct TcpCache;
struct TcpContext;

struct Network_Slot {
  // The TCP layer's context; null until Tcp_initialise
  struct TcpContext *tcp;
  // The keep-alive pool; null until TcpCache_initialise
  struct TcpCache *tcpCache;
  // User-agent settings; null until Navigator_initialise
  struct Navigator *navigator;
  // The cloud self-test record; null in normal operation
  struct CloudTest *cloudTest;
  // Signs requests to registered cloud hosts; null when none
  struct OAuthSigner *oauthSigner;
  // The HTTP client's shared record; null until HttpVeneer_initialise
  struct HttpVeneerState *httpVeneer;
  // The network manager; null until NetMan_initialise
  struct NetMan *netMan;
  // The online-documents path map; null until first used
  struct GoogleDocsFss_PathMap *docsPathMap;
  // The cookie store (cookies.h); null while absent
  struct Cookies *cookies;
};
static_assert(sizeof(Network_Slot) <= sizeof(Kelda_LibrarySlot),
              "Network_Slot outgrows its slot: keep a pointer to a record of "
              "its own there (kelda_context.h)");

inline Network_Slot *Network_slot(Kelda_Context *ctx) {
  return (Network_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Network);
}
inline const Network_Slot *Network_slot(const Kelda_Context *ctx) {
  return (const Network_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Network);
}
