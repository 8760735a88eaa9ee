#pragma once
// What each kind of link offers the factory (factory.h). A kind is a description struct
// in its own folder, with these functions beside it, found by argument-dependent look-up:
//   makePort(const L&)           its port, closed
//   linkText(const L&)           the instrument as people name it, for the failure lines
//   resourceOf(const L&)         its resource string
// and where the kind has them:
//   fallbackOf(const L&, Status) another link to try when its port did not open with that
//   needsDriver(const L&)        the system holds the device with a driver the USB library
//                                cannot use (Windows without WinUSB)

#include <string>

namespace vorn::link {

// The link to try instead, and the notice that says so once it has opened.
template <typename L>
struct Fallback {
    L link;
    std::string notice;
};

} // namespace vorn::link
