#pragma once
// The emulated instruments shared by the tests of one process: libusb keeps the device
// list it found at its start, so the devices are plugged in once, before it starts, and
// each test sets the behaviour it needs.

#include "support/usb_emulator.h"

#include <gtest/gtest.h>

namespace vorn::test {

inline constexpr const char* kQexProduct = "QEX 示波器";
inline constexpr const char* kWylProduct = "WYL-2000";
inline constexpr const char* kTmcProduct = "VORN TMC-1000";
inline constexpr const char* kTmcResource = "USB0::0xFEED::0x5C0E::TMC0001::INSTR";

struct EmulatedBus {
    UsbEmulator emulator;
    // Plugged in first, listed after the families.
    UsbEmulator::Id tmc = emulator.add(UsbFamily::Usbtmc, kTmcProduct, {}, "TMC0001");
    // Plugged in before the first family, listed after it: the window lists the first family first.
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
        emu().setBehaviour(bus().tmc, {});
    }
    static EmulatedBus& bus() { return emulatedBus(); }
    static UsbEmulator& emu() { return emulatedBus().emulator; }
};

} // namespace vorn::test
