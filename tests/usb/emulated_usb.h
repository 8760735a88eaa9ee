#pragma once
// The emulated instruments shared by the tests of one process: libusb keeps the device
// list it found at its start, so the devices are plugged in once, before it starts, and
// each test sets the behaviour it needs.

#include "support/usb_emulator.h"

#include <gtest/gtest.h>

namespace vorn::test {

inline constexpr const char* kQexProduct = "QEX 示波器";
inline constexpr const char* kWylProduct = "WYL-2000";

struct EmulatedBus {
    UsbEmulator emulator;
    // Plugged in second, listed second: the window lists the first family first.
    UsbEmulator::Id wyl = emulator.add(UsbFamily::Wyl, kWylProduct);
    UsbEmulator::Id qex = emulator.add(UsbFamily::Qex, kQexProduct);
};

inline EmulatedBus& emulatedBus()
{
    static EmulatedBus bus;
    return bus;
}

class EmulatedUsbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        emu().setBehaviour(bus().qex, {});
        emu().setBehaviour(bus().wyl, {});
    }
    static EmulatedBus& bus() { return emulatedBus(); }
    static UsbEmulator& emu() { return emulatedBus().emulator; }
};

} // namespace vorn::test
