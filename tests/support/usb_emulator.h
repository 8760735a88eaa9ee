#pragma once
// An emulated USB instrument on a umockdev testbed: sysfs records and /dev/bus/usb nodes
// that the real libusb path lists, opens and talks to, with an ioctl handler of ours that
// answers every usbdevfs request the way the kernel and the instrument would. The
// instrument answers as the simulated oscilloscope does (scope_commands.h): "*IDN?" and
// the screen query with the same 1920 x 1080 BMP block.
//
// The process must run under umockdev's preload library: call reexecUnderUmockdev() first
// thing in main. Programs started from such a process (vorn-scpi) see the same testbed.
// The handler runs on umockdev's own thread; every method here may be called from any
// thread.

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
};

struct EmulatedUsbBehaviour {
    // Between the end of a query and the first byte of its answer.
    std::chrono::milliseconds replyDelay{0};
    // A slow instrument: each IN transfer carries at most this many bytes of an answer
    // (0: no limit), and the next one comes dripPause after it.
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
};

class UsbEmulator {
public:
    UsbEmulator();
    ~UsbEmulator();
    UsbEmulator(const UsbEmulator&) = delete;
    UsbEmulator& operator=(const UsbEmulator&) = delete;

    using Id = int;
    // Plugs in an instrument on bus 1 at the next free address (from 2 on).
    Id add(UsbFamily family, const std::string& product, EmulatedUsbBehaviour behaviour = {});
    // Also plugs a vanished device in again, and forgets what it received and a reply not
    // yet read.
    void setBehaviour(Id id, EmulatedUsbBehaviour behaviour);
    // Its answer to the screen query, in place of the BMP.
    void setScreen(Id id, std::string body);
    std::uint8_t address(Id id) const;

    std::string received(Id id) const; // every byte written to endpoint 0x01
    std::size_t inRequests(Id id) const; // IN transfers submitted to endpoint 0x81
    std::size_t largestIn(Id id) const;  // the most bytes one of them asked for
    bool unplugged(Id id) const;
    bool kernelDriverBound(Id id) const;
    int detaches(Id id) const;   // the kernel driver taken off the interface
    int reattaches(Id id) const; // and given back
    int resets(Id id) const;
    int claimed(Id id) const;                                    // interfaces claimed now
    bool waitIdle(Id id, std::chrono::milliseconds limit) const; // no interface claimed

    struct Device; // one instrument's state, shared with the handler

private:
    template <typename Fn>
    auto inspect(Id id, Fn fn) const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vorn::test
