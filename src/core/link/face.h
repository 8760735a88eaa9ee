#pragma once
// What each kind of link offers the factory (factory.h). A kind is a description struct
// in its own folder, with these functions beside it, found by argument-dependent look-up:
//   makePort(const L&)           its port, closed
//   linkText(const L&)           the instrument as people name it, for the failure lines
//   resourceOf(const L&)         its resource string
// and where the kind has them:
//   fallbackOf(const L&, Status) the links to try in turn when its port did not open with
//                                that (Fallbacks: one row per kind, each where it applies)
//   needsDriver(const L&)        the system holds the device with a driver the USB library
//                                cannot use (Windows without WinUSB)

#include <optional>
#include <string>
#include <tuple>

namespace vorn::link {

// The link to try instead, and the notice that says so once it has opened.
template <typename L>
struct Fallback {
    L link;
    std::string notice;
};

// The links a kind falls back to, in the order they are tried; the first that opens is
// the link. An empty row is not tried.
template <typename... L>
using Fallbacks = std::tuple<std::optional<Fallback<L>>...>;

} // namespace vorn::link
