// The real libsecret backend on its file store (no D-Bus needed), and what a
// user finds with secret-tool afterwards.

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/credentials.hpp"
#include "platform/detail/secret_service_backend.hpp"

namespace ostrelin {
namespace {

namespace fs = std::filesystem;

// libsecret reads these once, at its first call, so they are set before any test.
class FileKeyring : public ::testing::Environment {
public:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ostrelin-keyring-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        setenv("SECRET_BACKEND", "file", 1);
        setenv("SECRET_FILE_TEST_PATH", (dir_ / "keyring").c_str(), 1);
        setenv("SECRET_FILE_TEST_PASSWORD", "test-master", 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Written by another process before this one opens the file: the file
        // store reads the file once and refuses to write after outside changes.
        ASSERT_EQ(std::system("printf 'from-tool' | secret-tool store --label=tool service "
                              "ostrelin-tool username password"),
                  0);
    }
    void TearDown() override { fs::remove_all(dir_); }

private:
    fs::path dir_;
};

[[maybe_unused]] ::testing::Environment* const keyring =
    ::testing::AddGlobalTestEnvironment(new FileKeyring);

// Output and exit status of a shell command run with this process's environment.
std::pair<std::string, int> run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    std::string output;
    std::array<char, 256> buffer{};
    for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;) {
        output.append(buffer.data(), n);
    }
    return {output, WEXITSTATUS(pclose(pipe.release()))};
}

// Each test uses its own service name, so the tests share nothing but the file.
TEST(SecretServiceBackend, StoresReplacesAndFindsEntries) {
    platform::SecretServiceBackend backend;
    using platform::CredentialStatus;
    EXPECT_EQ(backend.get("ostrelin-a", "username").status, CredentialStatus::NotFound);
    EXPECT_EQ(backend.set("ostrelin-a", "username", "Zoë 🙂").status, CredentialStatus::Found);
    EXPECT_EQ(backend.set("ostrelin-a", "username", "Zoë 🙃").status, CredentialStatus::Found);
    const auto found = backend.get("ostrelin-a", "username");
    EXPECT_EQ(found.status, CredentialStatus::Found);
    EXPECT_EQ(found.value, "Zoë 🙃");
    EXPECT_EQ(backend.get("ostrelin-a", "password").status, CredentialStatus::NotFound);
    EXPECT_EQ(backend.get("ostrelin-b", "username").status, CredentialStatus::NotFound);

    EXPECT_EQ(backend.remove("ostrelin-a", "username").status, CredentialStatus::Found);
    EXPECT_EQ(backend.get("ostrelin-a", "username").status, CredentialStatus::NotFound);
    EXPECT_EQ(backend.remove("ostrelin-a", "username").status, CredentialStatus::Found)
        << "nothing left to remove";
}

TEST(SecretServiceBackend, FindsAndReplacesWhatSecretToolStored) {
    platform::SecretServiceBackend backend;
    const auto found = backend.get("ostrelin-tool", "password");
    EXPECT_EQ(found.status, platform::CredentialStatus::Found) << found.message;
    EXPECT_EQ(found.value, "from-tool");

    ASSERT_EQ(backend.set("ostrelin-tool", "password", "from-program").status,
              platform::CredentialStatus::Found);
    const auto [listing, status] =
        run("secret-tool search --all service ostrelin-tool username password 2>&1");
    EXPECT_EQ(status, 0);
    EXPECT_THAT(listing,
                ::testing::HasSubstr("label = password.ostrelin-tool\nsecret = from-program\n"));
    EXPECT_THAT(listing, ::testing::Not(::testing::HasSubstr("from-tool")));
    // As the tool left it, for the next run of this test in the same process.
    ASSERT_EQ(backend.set("ostrelin-tool", "password", "from-tool").status,
              platform::CredentialStatus::Found);
}

// The remaining tests use the program's own service, one after the other.
TEST(Credentials, ThroughTheRealStore) {
    EXPECT_EQ(load_credentials().error().message(),
              "Failed to load credentials: No matching entry found in secure storage — No "
              "credentials saved. Open Settings and enter your broker username/password.");

    ASSERT_TRUE(save_credentials("jürgen@example.com", "p@ss wörd ✓").has_value());
    EXPECT_EQ(load_credentials().value(), (Credentials{"jürgen@example.com", "p@ss wörd ✓"}));

    // A user finds the same texts with the standard tool.
    EXPECT_EQ(run("secret-tool lookup service ostrelin username password"),
              (std::pair<std::string, int>{"p@ss wörd ✓", 0}));
    EXPECT_EQ(run("secret-tool lookup service ostrelin username username"),
              (std::pair<std::string, int>{"jürgen@example.com", 0}));

    const std::string too_long(1281, 'x');
    EXPECT_EQ(save_credentials("new-user", too_long).error().message(),
              "Failed to save password to keyring: Attribute 'password' is longer than platform "
              "limit of 1280 chars");
    EXPECT_EQ(load_credentials().value(), (Credentials{"new-user", "p@ss wörd ✓"}));

    // Nothing stored, as at the start.
    platform::SecretServiceBackend backend;
    EXPECT_EQ(backend.remove("ostrelin", "username").status, platform::CredentialStatus::Found);
    EXPECT_EQ(backend.remove("ostrelin", "password").status, platform::CredentialStatus::Found);
}

}  // namespace
}  // namespace ostrelin
