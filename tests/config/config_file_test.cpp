// Saving, locating and loading config.toml on the real file system.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config.hpp"
#include "platform/file_replace.hpp"
#include "support/read_file.hpp"

namespace ostrelin {
namespace {

namespace fs = std::filesystem;
using ostrelin::testing::read_file;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Binary mode stops any newline translation, and the default open mode truncates an existing file.
// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before the next line runs.
void write_text(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder per test, and the three environment variables that decide the
// default path, restored afterwards.
class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so dir_ is read from the modified pattern only
        // after the call.
        std::string pattern = (fs::temp_directory_path() / "ostrelin-config-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        for (const char* name : {"APPDATA", "XDG_CONFIG_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            // nullopt records "unset" as distinct from an empty value, so TearDown can restore
            // each variable exactly.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        // Restoring before removing the folder means later tests see the original environment even
        // if this test changed the variables.
        for (const auto& [name, value] : saved_) set_env(name.c_str(), value);
        fs::remove_all(dir_);
    }
    static void set_env(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    fs::path dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

Config full_config() {
    Config config;
    // Quotes, a backslash, control characters and DEL make the saver escape them and the loader
    // read them back unchanged; the non-ASCII URL, the tab, the newline, the negative id and the
    // extreme floats serve the same purpose.
    config.theme = "dark \"night\" \\ \x1b[0m\x7f";
    config.broker = {BrokerType::Ibkr, "https://x/ü", "127.0.0.1:4002", -12,
                     std::nullopt,     std::nullopt};
    config.account = {"ACC\t1", true};
    config.tui = {250, "~/debug\nlog"};
    config.hotkeys = {{"Alt+1", "limit_sell", 1.0, 0.05},
                      {"Shift+X", "close_position", std::nullopt, std::nullopt},
                      {"Alt+3", "limit_buy", 1e16, -1.5e-7}};
    return config;
}

TEST_F(ConfigFileTest, SavedRecordsReadBackUnchanged) {
    Config no_hotkeys = full_config();
    no_hotkeys.hotkeys.clear();
    Config bare;  // defaults: six hotkeys, no optional value
    bare.broker.base_url = "u";
    Config infinite = bare;
    infinite.hotkeys = {{"k", "a", std::numeric_limits<double>::infinity(), 0.0}};

    const fs::path path = dir_ / "config.toml";
    // bare keeps the six default hotkeys and no_hotkeys has none, so the round trip must tell "no
    // bindings" apart from "defaults".
    for (const Config& config : {full_config(), no_hotkeys, bare}) {
        ASSERT_TRUE(config.save(path.string()).has_value());
        auto back = load_config(path);
        // On failure the message and the written text are printed together.
        ASSERT_TRUE(back.has_value()) << back.error().message() << "\n" << read_file(path);
        EXPECT_EQ(*back, config) << read_file(path);
    }
    // Written as TOML's inf, and refused when read back like any hand-written one.
    ASSERT_TRUE(infinite.save(path).has_value());
    // Infinity can be written but not loaded: the load applies the same finite-quantity check to
    // saved files as to hand-written ones.
    EXPECT_THAT(load_config(path).error().message(),
                HasSubstr("hotkey 1 (\"k\"): `quantity` must be a finite number above 0, got inf"));
}

TEST_F(ConfigFileTest, SaveDropsCredentialsCommentsAndUnknownKeys) {
    const fs::path path = dir_ / "config.toml";
    write_text(path,
               "# my settings\nextra = 1\n[broker]\nbase_url = \"https://x\"\nusername = \"ann\"\n"
               "password = \"secret\"\n[tui]\nrefresh_ms = 40 # fast\n");
    auto read = load_config(path);
    ASSERT_TRUE(read.has_value());
    ASSERT_TRUE(read->save(path.string()).has_value());

    const std::string text = read_file(path);
    // Every comment line, the unknown key and both credentials must vanish, so "#" must not occur
    // anywhere in the saved text.
    for (const char* gone : {"username", "password", "ann", "secret", "#", "extra"}) {
        EXPECT_THAT(text, Not(HasSubstr(gone))) << text;
    }
    Config expected = *read;
    // Only the credentials differ from what was loaded; every other field survives the rewrite.
    expected.broker.username.reset();
    expected.broker.password.reset();
    EXPECT_EQ(load_config(path).value(), expected);
}

// Keys as written, in order: table headers and key names only.
std::vector<std::string> written_keys(const std::string& text) {
    // Captures a table header ([x] or [[x]]) or a bare word at the start of a line. For example,
    // `base_url = "u"` yields base_url and `[[hotkeys]]` yields itself, while lines starting any
    // other way are skipped.
    static const std::regex line(R"(^(\[\[?\w+\]\]?|\w+) ?=?)");
    std::vector<std::string> keys;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);) {
        std::smatch match;
        if (std::regex_search(row, match, line)) keys.push_back(match[1]);
    }
    return keys;
}

TEST_F(ConfigFileTest, SaveWritesKeysInFieldOrderAndOptionalOnesOnlyWhenPresent) {
    Config sparse;
    sparse.broker.base_url = "u";
    sparse.broker.username = "ann";
    sparse.hotkeys = {{"k", "a", std::nullopt, 1.0}};
    const fs::path sparse_path = dir_ / "sparse.toml";
    ASSERT_TRUE(sparse.save(sparse_path.string()).has_value());
    // The username is set but absent from the expected keys, so credentials are never written.
    // Unset optional keys (theme, account id, debug_log, quantity) are left out, while allow_live
    // and refresh_ms always appear.
    EXPECT_EQ(written_keys(read_file(sparse_path)),
              (std::vector<std::string>{"[broker]", "broker_type", "base_url", "[account]",
                                        "allow_live", "[tui]", "refresh_ms", "[[hotkeys]]", "key",
                                        "action", "price_offset"}));

    Config none = full_config();
    none.hotkeys.clear();
    const fs::path full_path = dir_ / "full.toml";
    ASSERT_TRUE(none.save(full_path.string()).has_value());
    // An empty hotkey list is written as a top-level hotkeys key. The reader tests show that an
    // empty array reads as no bindings, whereas a missing key reads as the six defaults.
    EXPECT_EQ(written_keys(read_file(full_path)),
              (std::vector<std::string>{"theme", "hotkeys", "[broker]", "broker_type", "base_url",
                                        "gateway_address", "client_id", "[account]", "id",
                                        "allow_live", "[tui]", "refresh_ms", "debug_log"}));
}

TEST_F(ConfigFileTest, SaveWithoutPathWritesTheDefaultLocation) {
    setenv("APPDATA", (dir_ / "appdata").c_str(), 1);
    Config config;
    config.broker.base_url = "u";
    // Both a default-constructed path and an empty one mean "the default location". Removing the
    // folder first makes each save create it again.
    for (const fs::path& path : {fs::path(), fs::path("")}) {
        fs::remove_all(dir_ / "appdata");
        ASSERT_TRUE(config.save(path).has_value());
        EXPECT_EQ(load_config(dir_ / "appdata" / "ostrelin" / "config.toml").value(), config);
    }
    unsetenv("APPDATA");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    // With all three variables unset, save() has nowhere to go and reports the same message
    // config_path gives.
    EXPECT_EQ(config.save().error().message(), "Cannot determine APPDATA directory");
}

TEST_F(ConfigFileTest, FailedSavesReportAndLeaveTheFileAsItWas) {
    Config config;
    config.broker.base_url = "u";
    const fs::path blocker = dir_ / "file";
    write_text(blocker, "keep");

    // The parent of sub is a regular file, so creating the config folder fails before anything is
    // written.
    auto no_dir = config.save((blocker / "sub" / "config.toml").string());
    ASSERT_FALSE(no_dir.has_value());
    EXPECT_THAT(no_dir.error().message(), StartsWith("Failed to create config directory " +
                                                     (blocker / "sub").string() + ": "));

    auto is_dir = config.save(dir_.string());
    ASSERT_FALSE(is_dir.has_value());
    EXPECT_EQ(is_dir.error().message(), "Failed to write " + dir_.string() + ": Is a directory");

    Config too_slow = config;
    // refresh_ms at u64 max is above the largest TOML integer, which is the signed 64-bit maximum
    // the reader tests accept, so serializing fails.
    too_slow.tui.refresh_ms = std::numeric_limits<std::uint64_t>::max();
    auto unserializable = too_slow.save(blocker.string());
    ASSERT_FALSE(unserializable.has_value());
    EXPECT_THAT(unserializable.error().message(), StartsWith("Failed to serialize config: "));
    // Serialization fails before the file is touched, so the existing file keeps its text.
    EXPECT_EQ(read_file(blocker), "keep");

    Config bad_text = config;
    // Text that is not UTF-8 is likewise refused without touching the existing file.
    bad_text.account.id = "\xff";
    EXPECT_FALSE(bad_text.save(blocker.string()).has_value());
    EXPECT_EQ(read_file(blocker), "keep");
}

// Fails the chosen call with ENOSPC, as a full disk would.
class FailingCalls : public platform::FileCalls {
public:
    // Selects the single call that fails; the other calls pass through to the base
    // platform::FileCalls.
    enum class Fail { Write, Fsync, Rename };
    explicit FailingCalls(Fail which) : which_(which) {}
    ssize_t write(int fd, const void* data, std::size_t size) override {
        // A short write first, so the failure comes mid-file.
        if (which_ == Fail::Write)
            return written_++ == 0 ? platform::FileCalls::write(fd, data, 1) : fail();
        return platform::FileCalls::write(fd, data, size);
    }
    int fsync(int fd) override {
        return which_ == Fail::Fsync ? fail() : platform::FileCalls::fsync(fd);
    }
    int rename(const char* from, const char* to) override {
        return which_ == Fail::Rename ? fail() : platform::FileCalls::rename(from, to);
    }

private:
    static int fail() {
        // ENOSPC is what makes the error text "No space left on device".
        errno = ENOSPC;
        return -1;
    }
    Fail which_;
    int written_ = 0;
};

TEST_F(ConfigFileTest, FailedWriteLeavesTheOldFileByteForByte) {
    const fs::path path = dir_ / "config.toml";
    const std::string old_text = "# mine\n[broker]\nbase_url = \"old\"\npassword = \"p\"\n";
    Config config;
    config.broker.base_url = "new";
    for (auto which :
         {FailingCalls::Fail::Write, FailingCalls::Fail::Fsync, FailingCalls::Fail::Rename}) {
        write_text(path, old_text);
        FailingCalls calls(which);
        auto saved = config.save(path, calls);
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().message(),
                  "Failed to write " + path.string() + ": No space left on device");
        EXPECT_EQ(read_file(path), old_text);
        // No temporary file is left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    }
    // The same record saves normally through the default calls, so each failure above came from
    // the injected call alone.
    ASSERT_TRUE(config.save(path).has_value());
    EXPECT_EQ(load_config(path).value(), config);
}

TEST_F(ConfigFileTest, SaveKeepsTheModeAndCreatesNewFilesPrivate) {
    Config config;
    config.broker.base_url = "u";
    const auto mode_of = [](const fs::path& p) {
        struct stat info {};
        ::stat(p.c_str(), &info);
        return info.st_mode & 07777;
    };
    const fs::path fresh = dir_ / "new" / "config.toml";
    ASSERT_TRUE(config.save(fresh).has_value());
    // A newly created config file is readable only by its owner.
    EXPECT_EQ(mode_of(fresh), 0600u);

    const fs::path shared = dir_ / "shared.toml";
    write_text(shared, "x");
    ::chmod(shared.c_str(), 0640);
    ASSERT_TRUE(config.save(shared).has_value());
    // An existing file keeps its 0640 mode across the replacement.
    EXPECT_EQ(mode_of(shared), 0640u);
    EXPECT_EQ(load_config(shared).value(), config);
}

mode_t mode_of(const fs::path& p) {
    struct stat info {};
    ::lstat(p.c_str(), &info);
    return info.st_mode & 07777;
}

Config record(std::string base_url) {
    Config config;
    config.broker.base_url = std::move(base_url);
    return config;
}

// Dotfiles linked into place: the save rewrites the final target and the
// links stay as they were.
TEST_F(ConfigFileTest, SaveThroughSymlinksRewritesTheTargetAndKeepsTheLinks) {
    struct Case {
        const char* name;
        // Created in order, each pair being a link's name in home and its text. Relative text
        // resolves against home, so ../dotfiles/... reaches the dotfiles folder.
        std::vector<std::pair<std::string, std::string>> links;  // link in home -> text
        std::string target;                                      // in dotfiles
        // false leaves the final target missing, so the link dangles and the save must create the
        // target.
        bool exists;
    };
    const std::string dotfiles = (dir_ / "dotfiles").string();
    const Case cases[] = {
        {"absolute", {{"config.toml", dotfiles + "/a.toml"}}, "a.toml", true},
        {"relative", {{"config.toml", "../dotfiles/b.toml"}}, "b.toml", true},
        {"chained",
         {{"config.toml", "step.toml"}, {"step.toml", "../dotfiles/c.toml"}},
         "c.toml",
         true},
        {"dangling", {{"config.toml", "../dotfiles/d.toml"}}, "d.toml", false},
    };
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "dotfiles");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [link, text] : c.links) {
            // create_symlink fails on an existing name, and config.toml is reused by every case,
            // so it is removed first.
            fs::remove(dir_ / "home" / link);
            fs::create_symlink(text, dir_ / "home" / link);
        }
        const fs::path target = dir_ / "dotfiles" / c.target;
        if (c.exists) {
            write_text(target, "[broker]\nbase_url = \"old\"\npassword = \"s3cr3t\"\n");
            ::chmod(target.c_str(), 0640);
        }
        ASSERT_TRUE(record("new").save(dir_ / "home" / "config.toml").has_value());
        for (const auto& [link, text] : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir_ / "home" / link)) << link;
            EXPECT_EQ(fs::read_symlink(dir_ / "home" / link), text);
        }
        EXPECT_EQ(load_config(target).value(), record("new"));
        EXPECT_THAT(read_file(target), Not(HasSubstr("s3cr3t")));
        // Existing targets were given 0640 and keep it, while the target created through the
        // dangling link gets the private 0600.
        EXPECT_EQ(mode_of(target), c.exists ? 0640u : 0600u);
    }
    // Nothing else was written: no temporary file, no file in a link's place.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "dotfiles"), fs::directory_iterator()),
              4);
    // home holds only config.toml and step.toml, both still links.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "home"), fs::directory_iterator()), 2);
}

// What must not be replaced is refused with the file left as it was.
TEST_F(ConfigFileTest, SaveRefusesReadOnlyFilesAndWhatIsNotARegularFile) {
    const fs::path read_only = dir_ / "read-only.toml";
    const fs::path fifo = dir_ / "fifo.toml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path loop = dir_ / "loop.toml";
    // loop.toml and loop2.toml point at each other, so resolving either fails with ELOOP.
    fs::create_symlink("loop2.toml", loop);
    fs::create_symlink("loop.toml", dir_ / "loop2.toml");
    const fs::path to_read_only = dir_ / "to-read-only.toml";
    fs::create_symlink("read-only.toml", to_read_only);
    const std::string text = "[broker]\nbase_url = \"old\"\n";
    struct Case {
        fs::path path;
        std::string reason;
    };
    const Case cases[] = {
        {read_only, "Permission denied"},
        {to_read_only, "Permission denied"},
        {fifo, "not a regular file"},
        {loop, "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        // read_only is recreated at 0444 for every case and removed afterwards. to_read_only is
        // therefore checked against a file in the same state.
        write_text(read_only, text);
        ::chmod(read_only.c_str(), 0444);
        auto saved = record("new").save(c.path);
        ASSERT_FALSE(saved.has_value()) << c.path;
        EXPECT_EQ(saved.error().message(), "Failed to write " + c.path.string() + ": " + c.reason);
        EXPECT_EQ(read_file(read_only), text);
        EXPECT_EQ(mode_of(read_only), 0444u);
        ::chmod(read_only.c_str(), 0644);
        fs::remove(read_only);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    // The four entries left are the FIFO and the three links; read_only was removed by the last
    // iteration.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 4)
        << "no temporary file left";
}

// A user who may not write the file may not replace it either, even where
// the folder would let a rename through.
TEST_F(ConfigFileTest, SaveAsAnotherUserLeavesTheFileAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ::chmod(dir_.c_str(), 0755);
    const fs::path open_folder = dir_ / "shared";
    fs::create_directories(open_folder);
    ::chmod(open_folder.c_str(), 0777);
    const fs::path file = open_folder / "config.toml";
    write_text(file, "[broker]\nbase_url = \"root's\"\n");
    ::chmod(file.c_str(), 0644);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, because after setuid drops root the process could no longer
        // call setgid. Exit code 2 marks a failed switch.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        auto saved = record("mine").save(file);
        ::_exit(!saved && saved.error().message() ==
                              "Failed to write " + file.string() + ": Permission denied"
                    ? 0
                    : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent confirms the file still holds its original record.
    EXPECT_EQ(load_config(file).value(), record("root's"));
}

TEST_F(ConfigFileTest, SaveKeepsTheOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
    const fs::path file = dir_ / "config.toml";
    write_text(file, "x");
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(record("u").save(file).has_value());
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
}

// Even a umask that takes the owner's own write and search bits (0277).
TEST_F(ConfigFileTest, FoldersTheSaveMakesAreTheUsersAloneWhateverTheUmask) {
    // 0277 removes the owner's write and search bits, so plain mkdir would give 0500 folders that
    // could not be entered. The folders must still come out 0700. std::to_string prints 0277 as
    // 191, so that folder is named kept-191.
    for (const mode_t umask : {mode_t{0}, mode_t{0277}}) {
        SCOPED_TRACE(umask);
        const fs::path kept = dir_ / ("kept-" + std::to_string(umask));
        fs::create_directories(kept);
        ::chmod(kept.c_str(), 0755);
        const mode_t saved = ::umask(umask);
        const auto result = record("u").save(kept / "made" / "deeper" / "config.toml");
        ::umask(saved);
        ASSERT_TRUE(result.has_value()) << result.error().message();
        EXPECT_EQ(mode_of(kept), 0755u) << "an existing folder keeps its mode";
        EXPECT_EQ(mode_of(kept / "made"), 0700u);
        EXPECT_EQ(mode_of(kept / "made" / "deeper"), 0700u);
        EXPECT_EQ(mode_of(kept / "made" / "deeper" / "config.toml"), 0600u);
    }
}

// A path that is not UTF-8 is a file name like any other.
TEST_F(ConfigFileTest, SaveAndLoadANonUtf8Path) {
    // APPDATA is set so that a non-UTF-8 path wrongly treated as absent would land under appdata;
    // the final check confirms it did not.
    setenv("APPDATA", (dir_ / "appdata").c_str(), 1);
    const fs::path odd = dir_ / "conf\xff\xfe.toml";
    Config config;
    config.broker.base_url = "u";
    ASSERT_TRUE(config.save(odd).has_value());
    EXPECT_EQ(load_config(odd).value(), config);
    EXPECT_FALSE(fs::exists(dir_ / "appdata"));
}

TEST_F(ConfigFileTest, LoadRefusesWhatIsNotASmallRegularFile) {
    // A character device like /dev/zero would never reach end of file, so it is refused by type
    // before being read.
    EXPECT_EQ(load_config("/dev/zero").error().message(),
              "Failed to read /dev/zero: not a regular file");

    // Opening a FIFO for reading would wait for a writer.
    const fs::path fifo = dir_ / "fifo.toml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(load_config(fifo).error().message(),
              "Failed to read " + fifo.string() + ": not a regular file");

    const fs::path big = dir_ / "big.toml";
    write_text(big, "[broker]\nbase_url = \"u\"\n");
    // 16 MiB plus 1 is 16777217 bytes. The zero padding leaves a valid start, so the size alone
    // triggers the refusal.
    fs::resize_file(big, 16 * 1024 * 1024 + 1);
    EXPECT_EQ(load_config(big).error().message(),
              "Failed to read " + big.string() + ": larger than 16 MiB");
}

TEST_F(ConfigFileTest, DefaultPathFollowsTheEnvironment) {
    struct Case {
        std::optional<std::string> appdata, xdg, home;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"/a", "/x", "/h", "/a/ostrelin/config.toml"},
        {"/a/", std::nullopt, std::nullopt, "/a/ostrelin/config.toml"},
        {"", "/x", "/h", "ostrelin/config.toml"},
        {std::nullopt, "/x", "/h", "/x/ostrelin/config.toml"},
        {std::nullopt, "relative", "/h", "/h/.config/ostrelin/config.toml"},
        {std::nullopt, "", "/h", "/h/.config/ostrelin/config.toml"},
        {"\xff", std::nullopt, "/h", "/h/.config/ostrelin/config.toml"},
    };
    for (const Case& c : cases) {
        set_env("APPDATA", c.appdata);
        set_env("XDG_CONFIG_HOME", c.xdg);
        set_env("HOME", c.home);
        auto path = config_path();
        ASSERT_TRUE(path.has_value()) << c.expected;
        EXPECT_EQ(path->string(), c.expected);
    }
    unsetenv("APPDATA");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "", 1);
    // An empty HOME counts as absent, so with all three unusable config_path fails.
    EXPECT_EQ(config_path().error(), Error::config("Cannot determine APPDATA directory"));
}

TEST_F(ConfigFileTest, LoadNamesTheFileInEveryFailure) {
    const fs::path missing = dir_ / "missing.toml";
    EXPECT_EQ(load_config(missing).error(),
              Error::config("Config file not found: " + missing.string() +
                            ". Copy config.example.toml to " + missing.string()));

    EXPECT_THAT(load_config(dir_).error().message(),
                StartsWith("Failed to read " + dir_.string() + ": "));

    const fs::path binary = dir_ / "binary.toml";
    // Bytes that are not valid UTF-8 fail at the read stage, before any parsing.
    write_text(binary, "[broker]\nbase_url = \"\xc3\x28\"\n");
    EXPECT_EQ(load_config(binary).error().message(),
              "Failed to read " + binary.string() + ": stream did not contain valid UTF-8");

    const fs::path wrong = dir_ / "wrong.toml";
    write_text(wrong, "[broker]\n");
    // A parse failure names the file and keeps the reader's line and column.
    EXPECT_EQ(load_config(wrong).error().message(),
              "Failed to parse " + wrong.string() +
                  ": missing field `base_url` in table `broker` at line 1, column 1");
}

// TEST rather than TEST_F, because no environment is changed. The shipped example must load, hold
// no credentials and list exactly the default hotkeys.
TEST(ExampleConfig, ReadsWithEveryTable) {
    auto example = load_config(fs::path(OSTRELIN_SOURCE_DIR) / "config.example.toml");
    ASSERT_TRUE(example.has_value()) << example.error().message();
    EXPECT_FALSE(example->broker.base_url.empty());
    EXPECT_FALSE(example->broker.username.has_value());
    EXPECT_FALSE(example->broker.password.has_value());
    EXPECT_EQ(example->hotkeys, default_hotkeys());
}

}  // namespace
}  // namespace ostrelin
