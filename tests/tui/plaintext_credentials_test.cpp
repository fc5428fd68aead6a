// The start-up move of plaintext credentials from config.toml into the store.

#include "startup/detail/plaintext_credentials.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "config/credentials.hpp"
#include "platform/memory_credential_backend.hpp"
#include "support/read_file.hpp"

namespace ostrelin::tui {
namespace {

namespace fs = std::filesystem;
using ostrelin::testing::read_file;
using namespace std::string_literals;

// Each test gets a fresh temporary directory and an in-memory store installed as the platform's
// credential backend. TearDown clears the saved pair and removes the backend, so no test sees
// another test's secrets or files.
class PlaintextCredentials : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ostrelin-move-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX inside the buffer itself, which is why
        // pattern.data() is passed and pattern is read back into dir afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        platform::set_credential_backend(store);
    }
    void TearDown() override {
        // A successful save ends what the session held.
        (void)save_credentials("", "");
        // This runs only after the save above, so that save reaches this test's store before the
        // backend is taken away.
        platform::set_credential_backend(nullptr);
        fs::remove_all(dir);
    }

    // A file with the pair written as TOML text, read back into a record.
    Config config_with(const std::string& username, const std::string& password) {
        // The same text goes to disk and to the parser, so the record and the file always agree;
        // value() fails the test if the text does not parse.
        std::ofstream(file()) << text_with(username, password);
        return parse_config(text_with(username, password)).value();
    }
    static std::string text_with(const std::string& username, const std::string& password) {
        return "[broker]\nbase_url = \"https://dx.example\"\nusername = \"" + username +
               "\"\npassword = \"" + password + "\"\n";
    }

    fs::path dir;
    fs::path file() const { return dir / "config.toml"; }
    std::shared_ptr<platform::MemoryCredentialBackend> store =
        std::make_shared<platform::MemoryCredentialBackend>();
};

TEST_F(PlaintextCredentials, StoredPairLeavesTheFile) {
    Config config = config_with("alice", "s3cr3t");
    // A nullopt result means there is nothing to tell the user. The record loses both fields, the
    // store holds the password, and the file no longer contains it.
    EXPECT_EQ(move_plaintext_credentials(config, file()), std::nullopt);
    EXPECT_FALSE(config.broker.username || config.broker.password);
    EXPECT_EQ(store->entry("ostrelin", "password"), "s3cr3t");
    EXPECT_EQ(read_file(file()).find("s3cr3t"), std::string::npos);
}

// The store refusing either secret: said, nothing stored, the file as it
// was, and this session still signs in with the pair from the file.
TEST_F(PlaintextCredentials, ASecretTheStoreRefusesIsSaidAndKeptForTheSession) {
    // The *_toml fields are the text written to the file, and username/password are what parsing
    // yields and what load_credentials must give back.
    struct Case {
        std::string username_toml, password_toml, username, password, reason;
    };
    const Case cases[] = {
        {"alice", "pa\\u0000ss", "alice", "pa\0ss"s,
         "Failed to save password to keyring: Attribute 'password' contains a NUL character, "
         "which secure storage cannot hold"},
        {std::string(1281, 'u'), "pw", std::string(1281, 'u'), "pw",
         "Failed to save username to keyring: Attribute 'username' is longer than platform limit "
         "of 1280 chars"},
    };
    for (const Case& c : cases) {
        Config config = config_with(c.username_toml, c.password_toml);
        const std::string before = read_file(file());
        EXPECT_EQ(move_plaintext_credentials(config, file()),
                  "Credentials were not stored in the keyring: " + c.reason + " — they stay in " +
                      file().string() + "\n");
        EXPECT_EQ(read_file(file()), before);
        EXPECT_EQ(store->entry("ostrelin", "username"), std::nullopt);
        EXPECT_EQ(store->entry("ostrelin", "password"), std::nullopt);
        // The refused pair is still served for this session, even though the record's fields are
        // cleared on the next line.
        EXPECT_EQ(load_credentials().value(), (Credentials{c.username, c.password}));
        EXPECT_FALSE(config.broker.username || config.broker.password);
    }
}

// Only a whole pair is stored; a password on its own is said, not kept.
TEST_F(PlaintextCredentials, APartOfThePairIsNeitherStoredNorKept) {
    // An empty username counts as no username, so both the "password alone" and "empty username"
    // cases get this line.
    const std::string said = "config.toml has a password but no username — it was not used\n";
    const struct {
        const char* name;
        std::string broker;
        std::optional<std::string> line;
    } cases[] = {
        {"password alone", "password = \"pw\"\n", said},
        {"empty username", "username = \"\"\npassword = \"pw\"\n", said},
        {"username alone", "username = \"alice\"\n", std::nullopt},
        {"empty password", "username = \"alice\"\npassword = \"\"\n", std::nullopt},
        {"both empty", "username = \"\"\npassword = \"\"\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "[broker]\nbase_url = \"https://dx.example\"\n" + c.broker;
        std::ofstream(file()) << text;
        Config config = parse_config(text).value();
        // Only a password with no usable username produces a message. A username without a
        // password, or both empty, returns nullopt silently. In every case the file stays
        // byte-for-byte the same and nothing reaches the store.
        EXPECT_EQ(move_plaintext_credentials(config, file()), c.line);
        EXPECT_EQ(read_file(file()), text);
        EXPECT_FALSE(config.broker.username || config.broker.password);
        EXPECT_EQ(store->entry("ostrelin", "username"), std::nullopt);
        EXPECT_EQ(store->entry("ostrelin", "password"), std::nullopt);
    }
}

TEST_F(PlaintextCredentials, AStoreFailureOnTheUsernameWritesNothing) {
    // Every save now fails with the NoBackend status and the detail "no bus". The expected message
    // names the username step and carries that detail.
    store->fail_sets(
        platform::CredentialResult{platform::CredentialStatus::NoBackend, {}, "no bus"});
    Config config = config_with("alice", "s3cr3t");
    const std::string before = read_file(file());
    EXPECT_EQ(move_plaintext_credentials(config, file()),
              "Credentials were not stored in the keyring: Failed to save username to keyring: "
              "Couldn't access platform secure storage: no bus — they stay in " +
                  file().string() + "\n");
    EXPECT_EQ(read_file(file()), before);
    // With saves working again, load_credentials still returns the pair taken from the file for
    // this session.
    store->fail_sets(std::nullopt);
    EXPECT_EQ(load_credentials().value(), (Credentials{"alice", "s3cr3t"}));
}

}  // namespace
}  // namespace ostrelin::tui
