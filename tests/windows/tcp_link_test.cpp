// The Windows link (Winsock) against simulated oscilloscopes on this machine's loopback:
// the test command starts them and names their ports in VORN_SIM_PORT (answers as an
// instrument), VORN_SIM_BAD_PORT (answers with no block) and VORN_FREE_PORT (nobody).
#include "core/capture/capture.h"
#include "core/link/connection.h"
#include "support/diagcapture.h"
#include "support/loopback_endpoint.h"
#include "support/scope_simulator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace vorn;

int portFrom(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : -1;
}

class WindowsTcp : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (portFrom("VORN_SIM_PORT") < 0)
            GTEST_FAIL() << "VORN_SIM_PORT is not set: run through scripts/test-windows.sh";
    }
    Status openOn(const char* portVariable)
    {
        client.reset(vorn::link::PORT::TCP, vorn::link::TcpEndpoints{test::loopbackAt(static_cast<std::uint16_t>(portFrom(portVariable)))});
        return client.open(0);
    }
    vorn::link::Scpiclient client;
    test::DiagCapture quiet;
};

TEST_F(WindowsTcp, IdentityAndTheScreenBlock)
{
    ASSERT_TRUE(openOn("VORN_SIM_PORT"));
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?"),
              vorn::link::RunResult(std::string(test::ScopeSimulator::identityLine())));
    const vorn::link::RunResult screen = capture::fetch(client);
    ASSERT_TRUE(screen.ok());
    EXPECT_TRUE(screen.value == test::ScopeSimulator::screen()) << "the block byte for byte";
}

TEST_F(WindowsTcp, FailuresSayWhy)
{
    EXPECT_EQ(openOn("VORN_FREE_PORT").why, Failure::Refused);
    ASSERT_TRUE(openOn("VORN_SIM_BAD_PORT"));
    const vorn::link::RunResult r = capture::fetch(client);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.why, Failure::NotABlock);
    EXPECT_TRUE(client.isclosed());
}

} // namespace
