#pragma once
// Every time limit of the instrument link, in one place. An instrument that stops
// answering must fail a call after a bounded time instead of freezing the window.

#include <chrono>

namespace vorn::link::waits {

// A connect that gets no answer (a wrong address on the local net) gives up after this.
inline constexpr std::chrono::milliseconds kTcpConnect{3000};
// A link tried only because another refused (HiSLIP after a refused raw port), on a host
// that may not offer it at all: a host that drops its port costs no more than this before
// the next one is tried, and a real instrument on the local net opens well within it.
inline constexpr std::chrono::milliseconds kFallbackConnect{1000};
// Longest silence between two received bytes; an instrument needs a few seconds to
// render its screen before the first byte of the block.
inline constexpr std::chrono::milliseconds kTcpIdle{10000};
// Longest time a send may stay blocked on a peer that does not read.
inline constexpr std::chrono::milliseconds kTcpSend{10000};
// Every USB transfer of a read or write; the screen query's reply needs the same
// rendering time as over TCP.
inline constexpr std::chrono::milliseconds kUsbTransfer{5000};
// The drain in close ends on the first transfer that brings nothing in this time. It
// only collects what the instrument has queued already, which a device hands over at the
// next (micro)frame, within 1 ms; a silent drain costs every close this long.
inline constexpr std::chrono::milliseconds kUsbDrain{20};

// A USBTMC control request (GET_CAPABILITIES, a step of the abort sequence); the abort
// after a failed read takes at most a few of these.
inline constexpr std::chrono::milliseconds kUsbControl{1000};
// The most an instrument that does not answer *IDN? costs a link, once: it then gets the
// default screen query.
inline constexpr std::chrono::milliseconds kIdentityWait{2000};

} // namespace vorn::link::waits
