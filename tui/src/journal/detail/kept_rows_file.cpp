/*
 * Keeps the journal's unwritten rows in JSON-lines files beside the database, and works on each
 * file only through a descriptor that holds an exclusive flock. open first looks at the name with
 * lstat, then opens it without following links and without blocking, and checks the open file's
 * type, owner and link count. It then takes the lock within a deadline and makes sure the name
 * still points at the locked file, starting over when a replay removed it in between. append,
 * read_lines and remove all act on that locked descriptor, and the lock lasts until the destructor
 * closes it.
 */
#include "journal/detail/kept_rows_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrelin::tui {

namespace {

// The pause between tries of the non-blocking lock, repeated until open's deadline passes.
constexpr auto kLockRetry = std::chrono::milliseconds(10);
constexpr std::string_view kStem = "orders-pending";
constexpr std::string_view kExtension = ".jsonl";

// Gives each KeptFileRefusal a message for std::error_code, so a refusal travels the same path as
// an errno failure and can still be told apart by is_refusal.
class RefusalCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "kept rows file"; }
    std::string message(int value) const override {
        switch (static_cast<KeptFileRefusal>(value)) {
            case KeptFileRefusal::SymbolicLink: return "a symbolic link";
            case KeptFileRefusal::HardLinked: return "a file with other hard links";
            case KeptFileRefusal::NotRegular: return "not a regular file";
            case KeptFileRefusal::OtherOwner: return "another user's file";
            case KeptFileRefusal::Locked: return "locked by another program";
        }
        return "refused";
    }
};

// A single static instance: categories compare by address, so every refusal must carry this same
// object for is_refusal to match it.
const RefusalCategory& refusal_category() {
    static const RefusalCategory category;
    return category;
}

// Reads errno at once, so callers must take it straight after the failing call.
std::error_code last_error() { return {errno, std::generic_category()}; }

// A write may take fewer bytes than asked or be broken by a signal, so the loop goes on from where
// it stopped. Either all of text is written or an error comes back.
std::error_code write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Whether the path still names the file the descriptor holds: a replay may
// have removed it between our open and our lock.
bool still_named(int fd, const std::filesystem::path& path) {
    struct stat held {};
    struct stat named {};
    // A failed lstat, for example once the name is gone, also counts as not named.
    if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// A regular file of this user's, alone under its name, made 0600.
std::error_code check_own(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return last_error();
    if (!S_ISREG(info.st_mode)) return KeptFileRefusal::NotRegular;
    if (info.st_uid != ::geteuid()) return KeptFileRefusal::OtherOwner;
    if (info.st_nlink > 1) return KeptFileRefusal::HardLinked;
    // Only the permission bits are compared, so a 0644 file is changed to 0600 here, while a 0600
    // file needs no chmod.
    if ((info.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) return last_error();
    return {};
}

// What the name itself shows: a link, a file that is not regular, another
// user's file. Nothing there yet is no refusal.
std::error_code refuse_by_name(const std::filesystem::path& path) {
    struct stat info {};
    // Any lstat failure, not only ENOENT, lets the open go ahead; the open then reports its own
    // error.
    if (::lstat(path.c_str(), &info) != 0) return {};
    if (S_ISLNK(info.st_mode)) return KeptFileRefusal::SymbolicLink;
    if (!S_ISREG(info.st_mode)) return KeptFileRefusal::NotRegular;
    if (info.st_uid != ::geteuid()) return KeptFileRefusal::OtherOwner;
    return {};
}

// Retries every kLockRetry until the deadline. With a wait of zero, one try is made, and a held
// lock is refused as Locked at once.
std::error_code lock(int fd, std::chrono::steady_clock::time_point deadline) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return last_error();
        if (std::chrono::steady_clock::now() >= deadline) return KeptFileRefusal::Locked;
        std::this_thread::sleep_for(kLockRetry);
    }
    return {};
}

// The n of orders-pending-{n}.jsonl, or 0 for another name.
std::size_t kept_file_number(std::string_view name) {
    if (!name.starts_with(kStem) || !name.ends_with(kExtension)) return 0;
    name.remove_prefix(kStem.size());
    name.remove_suffix(kExtension.size());
    // Example: -12 gives 12, while -012, a bare - and -1a all give 0, so a leading zero never
    // makes a second name for the same number.
    if (!name.starts_with('-') || name.size() < 2 || name[1] == '0') return 0;
    std::size_t n = 0;
    const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
    return error == std::errc{} && end == name.data() + name.size() ? n : 0;
}

}  // namespace

std::error_code make_error_code(KeptFileRefusal refusal) {
    return {static_cast<int>(refusal), refusal_category()};
}

bool is_refusal(const std::error_code& error) { return error.category() == refusal_category(); }

std::filesystem::path kept_rows_path(const std::filesystem::path& database) {
    return database.parent_path() / (std::string(kStem) + std::string(kExtension));
}

std::filesystem::path numbered_kept_rows_path(const std::filesystem::path& database,
                                              std::size_t n) {
    return database.parent_path() /
           (std::string(kStem) + "-" + std::to_string(n) + std::string(kExtension));
}

std::vector<std::filesystem::path> kept_rows_files(const std::filesystem::path& database) {
    std::vector<std::pair<std::size_t, std::filesystem::path>> numbered;
    std::vector<std::filesystem::path> files;
    const std::filesystem::path primary = kept_rows_path(database);
    std::error_code ec;
    // A directory that cannot be read, or fails partway, just ends the list with what was found;
    // no error is reported.
    for (std::filesystem::directory_iterator it(database.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::filesystem::path& entry = it->path();
        if (entry.filename() == primary.filename()) {
            files.push_back(entry);
        } else if (const std::size_t n = kept_file_number(entry.filename().native()); n > 0) {
            numbered.emplace_back(n, entry);
        }
    }
    // Sorting by number puts 2 before 10, where a name sort would put 10 first.
    std::ranges::sort(numbered);
    for (auto& [n, path] : numbered) files.push_back(std::move(path));
    return files;
}

std::expected<KeptRowsFile, std::error_code> KeptRowsFile::open(const std::filesystem::path& path,
                                                                Create create,
                                                                std::chrono::milliseconds wait) {
    // One deadline covers all rounds of the loop below, so the total wait for the lock stays
    // within `wait`.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Non-blocking: a FIFO in its place must not hold the journal up.
    int flags = O_RDWR | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
    if (create != Create::No) flags |= O_CREAT;
    if (create == Create::New) flags |= O_EXCL;
    for (;;) {
        // Seen before the open, so a device or a FIFO is never opened.
        if (auto refused = refuse_by_name(path)) return std::unexpected(refused);
        // The mode 0600 applies only when O_CREAT makes the file; an existing file keeps its mode
        // until check_own.
        const int fd = ::open(path.c_str(), flags, 0600);
        if (fd < 0) {
            const std::error_code failed = last_error();
            // O_NOFOLLOW makes a link in the last part of the path fail with ELOOP. It is reported
            // as a refusal, so the caller moves on to a numbered file.
            if (failed == std::errc::too_many_symbolic_link_levels)
                return std::unexpected(KeptFileRefusal::SymbolicLink);
            if (failed == std::errc::is_a_directory)
                return std::unexpected(KeptFileRefusal::NotRegular);
            // Put there since the look: what it is says why.
            if (auto refused = refuse_by_name(path)) return std::unexpected(refused);
            return std::unexpected(failed);
        }
        // Wrapped before the checks so that every early return below closes the descriptor.
        KeptRowsFile file(fd, path);
        if (auto refused = check_own(fd)) return std::unexpected(refused);
        if (auto locked = lock(fd, deadline)) return std::unexpected(locked);
        if (still_named(fd, path)) return file;
        // Removed by a replay: a new file is ours to make, even where it had to be new.
        if (create == Create::No) {
            return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
        }
        // On the next round, a file another program made in the gap is opened rather than failing
        // with EEXIST; if none is there, O_CREAT still makes one.
        flags &= ~O_EXCL;
    }
}

KeptRowsFile::KeptRowsFile(KeptRowsFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

// The swap hands this object's old descriptor to `other`, whose destructor then closes it and
// releases its lock.
KeptRowsFile& KeptRowsFile::operator=(KeptRowsFile&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(path_, other.path_);
    return *this;
}

KeptRowsFile::~KeptRowsFile() {
    // Closing the last descriptor releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

std::error_code KeptRowsFile::append(std::string_view lines) {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return last_error();
    // A last byte that is not a line end marks a line cut short; a line end is written first so
    // the new lines do not join it.
    if (info.st_size > 0) {
        char last = '\n';
        if (::pread(fd_, &last, 1, info.st_size - 1) < 0) return last_error();
        if (last != '\n') {
            if (auto ec = write_all(fd_, "\n")) return ec;
        }
    }
    if (auto ec = write_all(fd_, lines)) return ec;
    // Returns only once the lines are on disk, so a caller may count them as kept.
    if (::fsync(fd_) != 0) return last_error();
    return {};
}

std::error_code KeptRowsFile::read_lines(const std::function<bool(std::string_view)>& line) {
    // Reads with pread from offset 0, whatever the append position. A line longer than the buffer
    // is gathered in carried across reads.
    std::array<char, 65536> buffer{};
    // The start of a line the last read cut.
    std::string carried;
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (n == 0) break;
        offset += n;
        std::string_view rest(buffer.data(), static_cast<std::size_t>(n));
        for (std::size_t end = rest.find('\n'); end != std::string_view::npos;
             end = rest.find('\n')) {
            bool go_on = false;
            // When nothing is carried, the line is passed straight from the buffer without a copy.
            if (carried.empty()) {
                go_on = line(rest.substr(0, end));
            } else {
                carried.append(rest.substr(0, end));
                go_on = line(carried);
                carried.clear();
            }
            // A false from the callback ends the read with no error.
            if (!go_on) return {};
            rest.remove_prefix(end + 1);
        }
        carried.append(rest);
    }
    // A last line with no line end is still passed; the callback's result no longer matters here.
    if (!carried.empty()) line(carried);
    return {};
}

std::error_code KeptRowsFile::remove() {
    // Only the name goes; the descriptor and its lock stay until this object is destroyed. A
    // program then waiting on the lock finds, through still_named, that the file is gone.
    if (::unlink(path_.c_str()) != 0) return last_error();
    return {};
}

}  // namespace ostrelin::tui
