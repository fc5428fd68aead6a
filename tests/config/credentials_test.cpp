// The credential rules over an in-memory store: messages, hints, write order.

#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/credentials.hpp"
#include "platform/memory_credential_backend.hpp"

namespace ostrelin {
namespace {

using platform::CredentialResult;
using platform::CredentialStatus;
using platform::MemoryCredentialBackend;

// Each test gets a fresh in-memory store installed as the process-wide credential backend, so
// save_credentials and load_credentials reach it without being passed a store.
class CredentialsTest : public ::testing::Test {
protected:
    void SetUp() override { platform::set_credential_backend(store_); }
    // Cleared after each test so no later test reads a store owned by a finished fixture.
    void TearDown() override { platform::set_credential_backend(nullptr); }

    // The same object the code under test writes to, so the test can read entries and inject
    // failures on it directly.
    std::shared_ptr<MemoryCredentialBackend> store_ = std::make_shared<MemoryCredentialBackend>();
};

TEST_F(CredentialsTest, SaveThenLoadReturnsBothTexts) {
    // Non-ASCII text, an emoji and spaces must come back byte for byte; entries live under service
    // "ostrelin" with keys "username" and "password".
    ASSERT_TRUE(save_credentials("Zoë 🙂", "pä$$ wörd").has_value());
    EXPECT_EQ(store_->entry("ostrelin", "username"), "Zoë 🙂");
    EXPECT_EQ(load_credentials().value(), (Credentials{"Zoë 🙂", "pä$$ wörd"}));
    // Empty strings are valid credentials and come back as empty, not as missing.
    ASSERT_TRUE(save_credentials("", "").has_value());
    EXPECT_EQ(load_credentials().value(), (Credentials{"", ""}));
}

TEST_F(CredentialsTest, LoadFailuresCarryDescriptionAndHint) {
    struct Case {
        CredentialStatus status;
        std::string expected;
    };
    // Each expected text is "Failed to load credentials: ", the status description, " — ", then a
    // hint chosen by status; the backend's "no bus" follows the description for NoBackend and
    // Other but not for NotFound.
    const Case cases[] = {
        {CredentialStatus::NotFound,
         "Failed to load credentials: No matching entry found in secure storage — No credentials "
         "saved. Open Settings and enter your broker username/password."},
        {CredentialStatus::NoBackend,
         "Failed to load credentials: Couldn't access platform secure storage: no bus — No keyring "
         "backend available. Make sure a Secret Service provider (such as GNOME Keyring or "
         "KeePassXC) is running and that this build has credential store support."},
        {CredentialStatus::Other,
         "Failed to load credentials: Platform secure storage failure: no bus — Check that your OS "
         "keyring service is running."},
    };
    for (const Case& c : cases) {
        // Every later get returns this result, so load_credentials sees the case's status.
        store_->fail_gets(CredentialResult{c.status, {}, "no bus"});
        EXPECT_EQ(load_credentials().error(), Error::config(c.expected));
    }
}

TEST_F(CredentialsTest, MissingPasswordHasItsOwnMessage) {
    // Only the username exists, so the password read reports NotFound, with its own prefix and no
    // hint.
    ASSERT_TRUE(store_->set("ostrelin", "username", "ann").status == CredentialStatus::Found);
    EXPECT_EQ(load_credentials().error(),
              Error::config("Failed to load password from keyring: No matching entry found in "
                            "secure storage"));
}

TEST_F(CredentialsTest, FailedUsernameWriteLeavesThePasswordAlone) {
    ASSERT_TRUE(save_credentials("old", "old-pw").has_value());
    store_->fail_sets(CredentialResult{CredentialStatus::Other, {}, "locked"});
    EXPECT_EQ(save_credentials("new", "new-pw").error(),
              Error::config("Failed to save username to keyring: Platform secure storage failure: "
                            "locked"));
    // Three writes in all: username and password from the first save, then the refused username
    // write, so no password write was tried after the username failed.
    EXPECT_EQ(store_->set_calls(), 3u);
    store_->fail_sets(std::nullopt);
    EXPECT_EQ(load_credentials().value(), (Credentials{"old", "old-pw"}));
}

// The store's limit counts UTF-16 code units: a character outside the basic
// plane counts twice.
TEST_F(CredentialsTest, PasswordOverTheLimitFailsAfterTheUsernameWasWritten) {
    struct Case {
        std::string password;
        bool fits;
    };
    std::string emoji_1280;
    // 640 emoji at two UTF-16 units each make 1280 units, exactly the limit, though the string
    // holds 2560 UTF-8 bytes.
    for (int i = 0; i < 640; ++i) emoji_1280 += "🙂";
    // The last case has 1281 bytes because "é" takes two in UTF-8, but it is 1280 UTF-16 units and
    // fits; emoji_1280 plus "a" reaches 1281 units and is refused.
    const Case cases[] = {
        {std::string(1280, 'a'), true},
        {std::string(1281, 'a'), false},
        {emoji_1280, true},
        {emoji_1280 + "a", false},
        {std::string(1280, 'a').replace(0, 1, "é"), true},
    };
    for (const Case& c : cases) {
        // Each case starts from a known pair, so a refused password can be checked against
        // "before-pw".
        ASSERT_TRUE(save_credentials("before", "before-pw").has_value());
        auto saved = save_credentials("after", c.password);
        // The username is written first and stays written even when the password is then refused.
        EXPECT_EQ(store_->entry("ostrelin", "username"), "after");
        if (c.fits) {
            EXPECT_TRUE(saved.has_value());
            EXPECT_EQ(store_->entry("ostrelin", "password"), c.password);
        } else {
            EXPECT_EQ(saved.error(), Error::config("Failed to save password to keyring: Attribute "
                                                   "'password' is longer than platform limit of "
                                                   "1280 chars"));
            // A refused password leaves the earlier one, so this store now pairs the new username
            // with the old password.
            EXPECT_EQ(store_->entry("ostrelin", "password"), "before-pw");
        }
    }
}

// Refusals name the entry they are about and leave the store as it was.
TEST_F(CredentialsTest, SecretsTheStoreCannotHoldAreRefusedByEntry) {
    using namespace std::string_literals;
    struct Case {
        std::string username, password, expected;
    };
    const Case cases[] = {
        {"ann", "pass\0word"s,
         "Failed to save password to keyring: Attribute 'password' contains a NUL character, "
         "which secure storage cannot hold"},
        {"a\0nn"s, "pw",
         "Failed to save username to keyring: Attribute 'username' contains a NUL character, "
         "which secure storage cannot hold"},
        {std::string(1281, 'u'), "pw",
         "Failed to save username to keyring: Attribute 'username' is longer than platform limit "
         "of 1280 chars"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(save_credentials("before", "before-pw").has_value());
        // Whichever entry is refused, the message names it.
        EXPECT_EQ(save_credentials(c.username, c.password).error(), Error::config(c.expected));
        // The stored password stays "before-pw" whether the password itself was refused or the
        // username failed before it.
        EXPECT_EQ(store_->entry("ostrelin", "password"), "before-pw");
    }
}

// A refused password puts the earlier username back, or removes the new one,
// so the store never pairs a new username with an old password.
TEST_F(CredentialsTest, SaveTogetherStoresBothOrNeither) {
    using namespace std::string_literals;
    struct Case {
        bool stored_before;
        std::string username, password;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {true, "ann", "pw", std::nullopt},
        {true, "ann", "pass\0word"s,
         "Failed to save password to keyring: Attribute 'password' contains a NUL character, "
         "which secure storage cannot hold"},
        {false, "ann", "pass\0word"s,
         "Failed to save password to keyring: Attribute 'password' "
         "contains a NUL character, which secure storage cannot hold"},
        {false, "ann", std::string(1281, 'p'),
         "Failed to save password to keyring: Attribute 'password' is longer than platform limit "
         "of 1280 chars"},
        {true, "a\0nn"s, "pw",
         "Failed to save username to keyring: Attribute 'username' contains a NUL character, "
         "which secure storage cannot hold"},
    };
    for (const Case& c : cases) {
        // A new store per case, so a case with stored_before false really starts empty.
        store_ = std::make_shared<MemoryCredentialBackend>();
        platform::set_credential_backend(store_);
        if (c.stored_before) {
            ASSERT_TRUE(save_credentials("before", "before-pw").has_value());
        }
        const auto saved = save_credentials_together(c.username, c.password);
        if (!c.error) {
            EXPECT_TRUE(saved.has_value());
            EXPECT_EQ(load_credentials().value(), (Credentials{c.username, c.password}));
            continue;
        }
        EXPECT_EQ(saved.error(), Error::config(*c.error));
        if (c.stored_before) {
            // A refused save with an earlier pair puts that pair back, whether the password or the
            // username was refused.
            EXPECT_EQ(load_credentials().value(), (Credentials{"before", "before-pw"}));
        } else {
            // With nothing stored before, neither entry remains, so the username written first was
            // removed again.
            EXPECT_EQ(store_->entry("ostrelin", "username"), std::nullopt);
            EXPECT_EQ(store_->entry("ostrelin", "password"), std::nullopt);
        }
    }
}

// Credentials the store refused serve this process until a save succeeds.
TEST_F(CredentialsTest, HeldCredentialsServeUntilTheNextSuccessfulSave) {
    using namespace std::string_literals;
    ASSERT_TRUE(save_credentials("stored", "stored-pw").has_value());
    // This password holds a NUL the store refuses, yet the held pair wins over the stored one on
    // load.
    hold_session_credentials({"ann", "pass\0word"s});
    EXPECT_EQ(load_credentials().value(), (Credentials{"ann", "pass\0word"s}));
    // The NUL makes this save fail, which does not drop the held pair.
    EXPECT_FALSE(save_credentials("bob", "bad\0"s).has_value());
    EXPECT_EQ(load_credentials().value(), (Credentials{"ann", "pass\0word"s}))
        << "a failed save keeps them";
    // Only a successful save replaces the held pair with what the store now holds.
    ASSERT_TRUE(save_credentials("bob", "bob-pw").has_value());
    EXPECT_EQ(load_credentials().value(), (Credentials{"bob", "bob-pw"}));
}

}  // namespace
}  // namespace ostrelin
