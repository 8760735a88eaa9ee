#pragma once
// An emulated USB instrument on a umockdev testbed: sysfs records and /dev/bus/usb nodes
// that the real libusb path lists, opens and talks to, with an ioctl handler of ours that
// answers every usbdevfs request the way the kernel and the instrument would. The
// instrument answers as the simulated oscilloscope does (scope_commands.h): "*IDN?" and
// the screen query with the same 1920 x 1080 BMP block; a USBTMC one wraps the same bytes
// in the class's messages (DEV_DEP_MSG_OUT, REQUEST_DEV_DEP_MSG_IN, DEV_DEP_MSG_IN) and
// answers its control requests (GET_CAPABILITIES, the abort of a Bulk-IN transfer).
//
// The process must run under umockdev's preload library: call reexecUnderUmockdev() first
// thing in main. Programs started from such a process (vorn-scpi) see the same testbed.
// The handler runs on umockdev's own thread; every method here may be called from any
// thread.

#include "support/scope_kinds.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vorn::test {

// Runs the program again under umockdev-wrapper unless it already runs under it; returns
// only in the process that does.
void reexecUnderUmockdev(char** argv);

enum class UsbFamily {
    Qex, // 3068:0017, bulk endpoints, 512-byte packets
    Wyl, // 04cc:121c, interrupt endpoints, 64-byte packets
    // Of no family: feed:5c0e, ids in no table, a USBTMC (USB488) interface 0 with bulk OUT
    // 0x02, bulk IN 0x86 (512-byte packets) and interrupt IN 0x83.
    Usbtmc,
};

struct EmulatedUsbBehaviour {
    // An instrument of that kind answers instead (scope_kinds.h); not owned, it must outlive
    // the behaviour's use.
    KindInstrument* kind = nullptr;
    // Between the end of a query and the first byte of its answer.
    std::chrono::milliseconds replyDelay{0};
    // A slow instrument: each IN transfer (USBTMC: each DEV_DEP_MSG_IN) carries at most
    // this many bytes of an answer (0: no limit), and the next one comes dripPause after it.
    std::size_t dripBytes = 0;
    std::chrono::milliseconds dripPause{0};
    // The device vanishes after this many bulk or interrupt transfers (0: never).
    int unplugAfterTransfers = 0;
    // A kernel driver holds the interface until it is detached.
    bool kernelDriver = false;
    // The kernel's one-step detach-and-claim; false: an older kernel, where libusb asks
    // for the driver, disconnects it and claims in three steps.
    bool disconnectClaim = true;
    bool resetFails = false;
    // Another program holds the interface: claiming it is refused (busy).
    bool claimedElsewhere = false;
    // As a real host controller does: the device sends whole packets, and an IN transfer
    // with no room for the next one fails with an overflow. Otherwise every transfer gets
    // exactly what fits.
    bool wholePackets = false;
    // USBTMC faults of the first DEV_DEP_MSG_IN: a bTag that answers no request; a
    // TransferSize this many bytes larger than what follows; a stall of the Bulk-IN
    // endpoint, until a clear halt of it; a stall of the Bulk-OUT endpoint at the
    // REQUEST_DEV_DEP_MSG_IN that asks for it, until a clear halt of that one; this many
    // DEV_DEP_MSG_IN before it that carry no data and no EOM (an abort ends them).
    bool wrongTag = false;
    std::size_t sizeBeyond = 0;
    bool stallIn = false;
    bool stallRequest = false;
    std::size_t emptyTransfers = 0;
    // The block's data in the answer to the screen query, in place of the BMP (when not empty).
    std::string screen{};
};

class UsbEmulator {
public:
    UsbEmulator();
    ~UsbEmulator();
    UsbEmulator(const UsbEmulator&) = delete;
    UsbEmulator& operator=(const UsbEmulator&) = delete;

    using Id = int;
    // Plugs in an instrument on bus 1 at the next free address (from 2 on); serial: its
    // serial number string (none when empty).
    Id add(UsbFamily family, const std::string& product, EmulatedUsbBehaviour behaviour = {},
           const std::string& serial = {});
    // Also plugs a vanished device in again, and forgets what it received and a reply not
    // yet read.
    void setBehaviour(Id id, EmulatedUsbBehaviour behaviour);
    // Changes only the reply delay, keeping everything else (the state of a transfer too).
    void setReplyDelay(Id id, std::chrono::milliseconds delay);
    std::uint8_t address(Id id) const;

    std::string received(Id id) const; // every command byte written (USBTMC: the messages' data)
    std::size_t inRequests(Id id) const; // IN transfers submitted to the bulk or interrupt IN endpoint
    std::size_t largestIn(Id id) const;  // the most bytes one of them asked for
    bool unplugged(Id id) const;
    bool kernelDriverBound(Id id) const;
    int detaches(Id id) const;   // the kernel driver taken off the interface
    int reattaches(Id id) const; // and given back
    int resets(Id id) const;
    int claimed(Id id) const;                                    // interfaces claimed now
    int aborts(Id id) const;        // USBTMC: Bulk-IN transfers aborted (INITIATE_ABORT_BULK_IN)
    int haltsCleared(Id id) const;  // clear halt requests
    std::string tags(Id id) const;  // USBTMC: the bTag of every message received, in order
    bool waitIdle(Id id, std::chrono::milliseconds limit) const; // no interface claimed

    struct Device; // one instrument's state, shared with the handler

private:
    template <typename Fn>
    auto inspect(Id id, Fn fn) const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vorn::test
