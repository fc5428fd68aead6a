// Start-up of the real binary: command line, configuration errors and the
// move of plaintext credentials into the credential store.

#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/read_file.hpp"
#include "support/side_by_side.hpp"

namespace ostrelin::testing {
namespace {

namespace fs = std::filesystem;

// Combined output of one run and its exit status; run_shell always replaces the -1 default with
// what pclose reports.
struct Outcome {
    std::string output;
    int status = -1;
};

// Runs the binary through the shell with `env` settings; stdout and stderr
// are collected together, stdin is not a terminal.
Outcome run_shell(const std::string& command) {
    // The pclose deleter closes the pipe if the function leaves early; on the normal path the
    // pointer is released at the end so pclose's return value can be read.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    Outcome outcome;
    std::array<char, 512> buffer{};
    // Reads 512-byte chunks until fread returns 0, at end of output or on error, so output holds
    // everything the command wrote.
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;) {
        outcome.output.append(buffer.data(), n);
    }
    // release() hands the stream to pclose exactly once; pclose waits for the shell, and
    // WEXITSTATUS takes its exit code, which is the binary's own as it is the last command.
    outcome.status = WEXITSTATUS(pclose(pipe.release()));
    return outcome;
}

Outcome run_binary(const std::string& env, const std::string& args) {
    // OSTRELIN_BIN_DIR is a string literal joined to the program name at compile time; stdin from
    // /dev/null makes start-up see no terminal, and 2>&1 puts standard error into the same pipe.
    // Arguments are split by the shell, so a path with odd bytes must be quoted by the caller.
    return run_shell(env + " " + OSTRELIN_BIN_DIR "/ostrelin-tui " + args + " </dev/null 2>&1");
}

// Each test gets its own temporary folder serving as HOME, APPDATA parent and keyring location, so
// runs side by side never share state.
class Startup : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in the buffer in place, which is why the string's data is
        // passed and then taken as the folder path.
        std::string pattern = (fs::temp_directory_path() / "ostrelin-startup-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    // Removes the whole folder, including the keyring file, symlinks and any FIFO a test made.
    void TearDown() override { fs::remove_all(dir); }

    // A clean environment: HOME and the keyring file under the test folder.
    std::string env() const {
        // env -i drops the inherited environment, so only these settings reach the program;
        // secret_lookup and the secret-tool call prefix the same string, so they read the same
        // keyring file with the same master password.
        return "env -i PATH=/usr/bin:/bin HOME=" + dir.string() +
               " APPDATA=" + (dir / "appdata").string() +
               " SECRET_BACKEND=file SECRET_FILE_TEST_PATH=" + (dir / "keyring").string() +
               " SECRET_FILE_TEST_PASSWORD=test-master";
    }
};

// Starts of their own: side by side, as each sanitized start takes a while.
template <std::size_t N>
std::array<Outcome, N> run_side_by_side(
    const std::array<std::pair<std::string, std::string>, N>& starts) {
    // One slot per start; each callback writes only its own index, so the parallel runs share
    // nothing.
    std::array<Outcome, N> outcomes;
    side_by_side(
        N, [&](std::size_t i) { outcomes[i] = run_binary(starts[i].first, starts[i].second); });
    return outcomes;
}

TEST_F(Startup, HelpAndVersionExitZero) {
    // Structured bindings name the two results in the order of the starts: index 0 is --help,
    // index 1 is -V.
    const auto [help, version] = run_side_by_side<2>({{{env(), "--help"}, {env(), "-V"}}});
    EXPECT_EQ(help.status, 0);
    for (const char* text :
         {"Quorvane TUI", "-c,--config CONFIG", "Path to config file", "--debug-log DEBUG_LOG",
          "Write debug logs to this file (overrides config tui.debug_log)", "-h,--help",
          "Print help", "-V,--version", "Print version"}) {
        EXPECT_NE(help.output.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.output.starts_with("ostrelin-tui 0.9.341 (")) << version.output;
}

TEST_F(Startup, UsageErrorsExitTwo) {
    // Unknown option, -c and --debug-log with no value, and a stray positional argument: each must
    // be a usage error with status 2.
    const std::array<std::pair<std::string, std::string>, 4> starts = {
        {{env(), "--bogus"}, {env(), "-c"}, {env(), "--debug-log"}, {env(), "extra"}}};
    const std::array<Outcome, 4> outcomes = run_side_by_side(starts);
    for (std::size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(outcomes[i].status, 2) << starts[i].second;
}

TEST_F(Startup, ConfigurationErrorsExitOneWithBothPrefixes) {
    const fs::path missing = dir / "missing.toml";
    const fs::path bad = dir / "bad.toml";
    // A broker_type value the parser does not accept, so the error text must name the unknown
    // variant.
    std::ofstream(bad) << "[broker]\nbroker_type = \"IBKR\"\nbase_url = \"https://x\"\n";
    // Explicit missing file, unparsable file, default location with nothing there, and an
    // environment with neither HOME nor APPDATA.
    const auto [not_found, parse, default_path, nowhere] =
        run_side_by_side<4>({{{env(), "-c " + missing.string()},
                              {env(), "-c " + bad.string()},
                              {env(), ""},
                              {"env -i PATH=/usr/bin:/bin", ""}}});
    EXPECT_EQ(not_found.status, 1);
    EXPECT_EQ(not_found.output,
              "Config error: config error: Config file not found: " + missing.string() +
                  ". Copy config.example.toml to " + missing.string() + "\n");

    EXPECT_EQ(parse.status, 1);
    EXPECT_TRUE(parse.output.starts_with("Config error: config error: Failed to parse " +
                                         bad.string() + ": "))
        << parse.output;
    EXPECT_NE(parse.output.find("unknown variant `IBKR`"), std::string::npos) << parse.output;

    EXPECT_EQ(default_path.status, 1);
    // With no -c the default path is APPDATA/ostrelin/config.toml, built from the APPDATA the
    // fixture sets.
    EXPECT_NE(default_path.output.find((dir / "appdata" / "ostrelin" / "config.toml").string() +
                                       ". Copy config.example.toml to "),
              std::string::npos)
        << default_path.output;

    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.output, "Config error: config error: Cannot determine APPDATA directory\n");
}

TEST_F(Startup, PlaintextCredentialsMoveIntoTheStore) {
    const fs::path file = dir / "config.toml";
    std::ofstream(file) << "# a comment\n[broker]\nbase_url = \"https://dx.example\"\n"
                           "username = \"alice\"\npassword = \"s3cr3t\"\n";
    // No terminal: start-up gets as far as the terminal set-up and fails there.
    const Outcome run = run_binary(env(), "-c " + file.string());
    // Status 1 comes from the failed terminal set-up, which happens after the credentials have
    // been moved.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.starts_with("TUI error: ")) << run.output;
    // The rewritten file keeps its other settings but holds neither the username nor the password.
    const std::string written = read_file(file);
    EXPECT_EQ(written.find("alice"), std::string::npos) << written;
    EXPECT_EQ(written.find("s3cr3t"), std::string::npos) << written;
    EXPECT_NE(written.find("https://dx.example"), std::string::npos) << written;
    // Reads the stored password back through secret-tool with the same environment; the expected
    // value has no trailing newline, and 64 bytes is ample for it.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen((env() + " secret-tool lookup service ostrelin username password").c_str(), "r"),
        &pclose);
    std::array<char, 64> buffer{};
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get());
    EXPECT_EQ(std::string(buffer.data(), n), "s3cr3t");
}

TEST_F(Startup, OneCredentialAloneIsDroppedAndTheFileKept) {
    const fs::path file = dir / "config.toml";
    const std::string text = "[broker]\nbase_url = \"https://dx.example\"\nusername = \"alice\"\n";
    std::ofstream(file) << text;
    // A username without a password is not moved: the run still fails at the terminal, and the
    // file must be byte-for-byte unchanged.
    EXPECT_EQ(run_binary(env(), "-c " + file.string()).status, 1);
    EXPECT_EQ(read_file(file), text);
}

TEST_F(Startup, ANonUtf8ConfigPathIsRewrittenWhereItWasRead) {
    // The 0xFF byte makes the path invalid UTF-8; the shell call below quotes it so it arrives as
    // one argument.
    const fs::path file = dir / "conf\xff.toml";
    std::ofstream(file) << "[broker]\nbase_url = \"https://dx.example\"\n"
                           "username = \"alice\"\npassword = \"s3cr3t\"\n";
    EXPECT_EQ(run_binary(env(), "-c '" + file.string() + "'").status, 1);
    EXPECT_EQ(read_file(file).find("s3cr3t"), std::string::npos) << read_file(file);
    // No APPDATA folder appears, so the rewrite went to the path that was read and not to a
    // default location.
    EXPECT_FALSE(fs::exists(dir / "appdata"));
}

// A full disk under the file: the old file stays whole and the user is told
// the password is still in it. Needs a private mount namespace (root).
TEST_F(Startup, AFailedCredentialRewriteIsReportedAndKeepsTheFile) {
    const fs::path mnt = dir / "mnt";
    fs::create_directories(mnt);
    const fs::path file = mnt / "config.toml";
    const std::string text =
        "[broker]\nbase_url = \"https://dx.example\"\nusername = \"alice\"\n"
        "password = \"s3cr3t\"\n";
    const fs::path seed = dir / "seed.toml";
    std::ofstream(seed) << text;
    // Inside its own mount namespace the script mounts a 16 KiB tmpfs over mnt, copies the seed
    // in, fills the rest with 64 KiB from dd so the disk is full, runs the program and prints its
    // status followed by the file; a failed mount exits 77.
    const std::string script =
        "mount -t tmpfs -o size=16k tmpfs " + mnt.string() + " || exit 77; cp " + seed.string() +
        " " + file.string() + "; dd if=/dev/zero of=" + mnt.string() +
        "/fill bs=1k count=64 2>/dev/null; " + env() + " " OSTRELIN_BIN_DIR "/ostrelin-tui -c " +
        file.string() + " </dev/null; echo status $?; cat " + file.string();
    const Outcome run = run_shell("unshare -m sh -c '" + script + "' 2>&1");
    // Skips when the mount failed or the script never reached its echo, as when unshare is not
    // permitted.
    if (run.status == 77 || run.output.find("status") == std::string::npos) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << run.output;
    }
    EXPECT_NE(
        run.output.find("Credentials were stored but could not be removed from " + file.string() +
                        ": Failed to write " + file.string() + ": No space left on device\n"),
        std::string::npos)
        << run.output;
    // cat prints right after the status line, so the unchanged text must follow "status 1"
    // directly.
    EXPECT_NE(run.output.find("status 1\n" + text), std::string::npos) << run.output;
}

// Standard error is discarded, so an entry that does not exist shows as empty output.
std::string secret_lookup(const std::string& env, const char* entry) {
    return run_shell(env + " secret-tool lookup service ostrelin username " + entry +
                     " 2>/dev/null")
        .output;
}

// Every file under `folder` that holds `text`.
std::vector<fs::path> files_holding(const fs::path& folder, const std::string& text) {
    std::vector<fs::path> found;
    // Walks every file below the folder, subfolders included, reading each in full to search for
    // the text.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && read_file(entry.path()).find(text) != std::string::npos)
            found.push_back(entry.path());
    }
    return found;
}

// A config linked in from a dotfiles folder: the target loses the
// plaintext, the link stays, and no copy of the password is left anywhere.
TEST_F(Startup, ALinkedConfigStaysLinkedAndLosesThePlaintext) {
    const fs::path dotfiles = dir / "dotfiles";
    fs::create_directories(dotfiles);
    fs::create_directories(dir / "appdata" / "ostrelin");
    const fs::path target = dotfiles / "ostrelin.toml";
    std::ofstream(target) << "[broker]\nbase_url = \"https://dx.example\"\n"
                             "username = \"alice\"\npassword = \"s3cr3t\"\n";
    ::chmod(target.c_str(), 0640);
    const fs::path link = dir / "appdata" / "ostrelin" / "config.toml";
    // The relative target resolves from the link's folder: appdata/ostrelin/../../dotfiles is the
    // dotfiles folder under the test folder.
    fs::create_symlink("../../dotfiles/ostrelin.toml", link);

    // No -c, so the program reads its default path, which is the link.
    const Outcome run = run_binary(env(), "");
    EXPECT_TRUE(run.output.starts_with("TUI error: ")) << run.output;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "../../dotfiles/ostrelin.toml");
    EXPECT_NE(read_file(target).find("https://dx.example"), std::string::npos);
    // The rewrite keeps the target's 0640 mode set above.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(secret_lookup(env(), "password"), "s3cr3t");
    // The streamed message with [0] is evaluated only when the expectation fails, that is when the
    // list is not empty.
    EXPECT_TRUE(files_holding(dir, "s3cr3t").empty()) << files_holding(dir, "s3cr3t")[0];
}

TEST_F(Startup, AReadOnlyConfigStaysAsItIsAndTheUserIsTold) {
    const fs::path file = dir / "config.toml";
    const std::string text =
        "[broker]\nbase_url = \"https://dx.example\"\nusername = \"alice\"\n"
        "password = \"s3cr3t\"\n";
    std::ofstream(file) << text;
    ::chmod(file.c_str(), 0444);
    const Outcome run = run_binary(env(), "-c " + file.string());
    // The output must begin with this notice, so it is written before the terminal error.
    EXPECT_TRUE(run.output.starts_with("Credentials were stored but could not be removed from " +
                                       file.string() + ": Failed to write " + file.string() +
                                       ": Permission denied\n"))
        << run.output;
    EXPECT_EQ(read_file(file), text);
    // The mode stays 0444: the program does not lift the read-only bit to write.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// The store refuses a password holding a NUL: said before the screen, the
// file as it was, nothing in the store.
TEST_F(Startup, ASecretTheStoreRefusesIsSaid) {
    const fs::path file = dir / "config.toml";
    const std::string text =
        "[broker]\nbase_url = \"https://dx.example\"\nusername = \"alice\"\n"
        "password = \"s3\\u0000cr3t\"\n";
    std::ofstream(file) << text;
    const Outcome run = run_binary(env(), "-c " + file.string());
    EXPECT_TRUE(run.output.starts_with(
        "Credentials were not stored in the keyring: Failed to save password to keyring: "
        "Attribute 'password' contains a NUL character, which secure storage cannot hold — they "
        "stay in " +
        file.string() + "\nTUI error: "))
        << run.output;
    EXPECT_EQ(read_file(file), text);
    // Neither entry is in the store: nothing of the pair was saved.
    EXPECT_EQ(secret_lookup(env(), "username"), "");
    EXPECT_EQ(secret_lookup(env(), "password"), "");
}

TEST_F(Startup, ADeviceOrFifoAsConfigIsRefused) {
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A character device and a FIFO must both be refused with the same message, with status 1 and
    // no other output.
    for (const std::string& path : {std::string("/dev/zero"), fifo.string()}) {
        const Outcome run = run_binary(env(), "-c " + path);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output,
                  "Config error: config error: Failed to read " + path + ": not a regular file\n");
    }
}

}  // namespace
}  // namespace ostrelin::testing
