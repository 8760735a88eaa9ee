#pragma once
// What vorn-scpi --discover prints: one line per instrument for people, or a JSON array
// for scripts.

#include "discovery/search.h"

#include <string>
#include <vector>

namespace vorn::cli {

// "10.0.0.5:5025  MAKER MODEL SERIAL  VXI-11+mDNS  TCPIP0::10.0.0.5::5025::SOCKET", one line
// each (LF-terminated); an
// instrument that did not answer *IDN? shows "(no answer to *IDN?)" instead of its names.
std::string discoveryLines(const std::vector<discovery::Found>& found);
// [{"address":"10.0.0.5","port":5025,"maker":...,"model":...,"serial":...,
//   "identified":true,"found_by":["vxi-11","mdns"],"instance":"...","resource":"..."}], one LF
// at the end;
// an instrument that did not answer has "identified":false and null names.
std::string discoveryJson(const std::vector<discovery::Found>& found);

} // namespace vorn::cli
