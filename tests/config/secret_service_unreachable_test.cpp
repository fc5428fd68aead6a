// A store out of reach reports itself unavailable: first with no session bus
// at all, then (in a child process) on a private bus where no Secret Service
// runs and none can be started.

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/credentials.hpp"

namespace ostrelin {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Set in the child that runs on the private bus.
constexpr const char* kOnPrivateBus = "OSTRELIN_TEST_ON_PRIVATE_BUS";

class NoSecretService : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("SECRET_BACKEND", "service", 1);
        if (!std::getenv(kOnPrivateBus)) {
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ostrelin-bus", 1);
        }
        unsetenv("DISPLAY");
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new NoSecretService);

TEST(SecretServiceUnreachable, LoadAndSaveReportNoBackend) {
    const std::string loaded = load_credentials().error().message();
    EXPECT_THAT(loaded, StartsWith("Failed to load credentials: Couldn't access platform secure "
                                   "storage: "));
    EXPECT_THAT(loaded, HasSubstr(" — No keyring backend available. "));
    // The bus itself answers that no Secret Service is there (not a time-out).
    if (std::getenv(kOnPrivateBus)) {
        EXPECT_THAT(loaded, HasSubstr("org.freedesktop.secrets"));
    }

    EXPECT_THAT(save_credentials("u", "p").error().message(),
                StartsWith("Failed to save username to keyring: Couldn't access platform secure "
                           "storage: "));
}

TEST(SecretServiceUnreachable, OnABusWithoutSecretService) {
    if (std::getenv(kOnPrivateBus)) GTEST_SKIP() << "already on the private bus";
    std::string dir = (fs::temp_directory_path() / "ostrelin-bus-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    // No <servicedir>: nothing can be activated, so no real keyring is touched.
    const fs::path bus_config = fs::path(dir) / "session.conf";
    std::ofstream(bus_config) << "<busconfig><type>session</type><listen>unix:dir=" << dir
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow "
                                 "eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string command =
        std::string(kOnPrivateBus) + "=1 dbus-run-session --config-file=" + bus_config.string() +
        " -- " + self + " --gtest_filter=SecretServiceUnreachable.LoadAndSaveReportNoBackend" +
        " > " + dir + "/out.txt 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream out(fs::path(dir) / "out.txt");
    const std::string output((std::istreambuf_iterator<char>(out)), {});
    EXPECT_EQ(status, 0) << output;
    EXPECT_THAT(output, HasSubstr("[  PASSED  ] 1 test"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ostrelin
