// QVServer fills its hooks once at start; this test program does it before its first test, so
// every test starts with them whatever ran before it.

#include "apps/qvserver/server_wiring.h"

#include <gtest/gtest.h>

namespace {

class ServerWiring : public ::testing::Environment {
    void SetUp() override { wireServerEngine(); }
};

[[maybe_unused]] const ::testing::Environment* const wiring = ::testing::AddGlobalTestEnvironment(new ServerWiring);

}  // namespace
