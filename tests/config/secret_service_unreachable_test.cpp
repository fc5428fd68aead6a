// With no session bus to reach, the store reports itself unavailable.

#include <stdlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/credentials.hpp"

namespace ostrelin {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class NoSessionBus : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("SECRET_BACKEND", "service", 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ostrelin-bus", 1);
        unsetenv("DISPLAY");
    }
};

[[maybe_unused]] ::testing::Environment* const bus =
    ::testing::AddGlobalTestEnvironment(new NoSessionBus);

TEST(SecretServiceUnreachable, LoadAndSaveReportNoBackend) {
    const std::string loaded = load_credentials().error().message();
    EXPECT_THAT(loaded, StartsWith("Failed to load credentials: Couldn't access platform secure "
                                   "storage: "));
    EXPECT_THAT(loaded, HasSubstr(" — No keyring backend available. "));

    EXPECT_THAT(save_credentials("u", "p").error().message(),
                StartsWith("Failed to save username to keyring: Couldn't access platform secure "
                           "storage: "));
}

}  // namespace
}  // namespace ostrelin
