// The real libusb path on Windows (here Wine's bus, which holds no instrument): listing
// finds nothing and opening fails cleanly.
#include "core/instrument/instrument.h"
#include "core/link/connection.h"
#include "core/link/usb/devices.h"
#include "support/diagcapture.h"

#include <gtest/gtest.h>

namespace {

using namespace vorn;

TEST(WindowsUsb, AnEmptyBusListsNothingAndOpensNothing)
{
    test::DiagCapture quiet;
    vorn::link::Scpiclient client;
    ASSERT_TRUE(client.reset(vorn::link::PORT::USB, vorn::link::usb::familyMatchers()));
    EXPECT_TRUE(client.connections().empty());
    EXPECT_EQ(client.open(0).why, Failure::DeviceNotFound);
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?").why, Failure::NotOpen);
}

} // namespace
