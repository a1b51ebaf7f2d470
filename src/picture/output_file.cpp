/*
 * Writes an output under a hidden temporary name in its target's folder and renames it into place
 * only after the flush and the close have succeeded, so that the target holds the old file or the
 * whole new one. Open plans both names and makes the temporary, Write fills it and Commit renames
 * it; an error on the way goes through Failed, which keeps the first message and abandons the
 * temporary. A fixed table shared with a signal handler lists the temporaries in progress, and a
 * separate sweep removes those of processes that have ended. Devices and pipes are written in
 * place.
 */
#include "picture/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

namespace quexal {

namespace {

// The temporaries being written, where a signal handler can read them: a
// slot is claimed, filled, then marked ready; the handler reads ready ones.
enum SlotState : int { kFree, kFilling, kReady };
struct Unfinished {
    std::atomic<int> state{kFree};
    char path[4096];
};
Unfinished gUnfinished[16];
// A handler may interrupt the very thread that is changing a slot: an atomic built on a lock could
// then wait for itself for ever.
static_assert(std::atomic<int>::is_always_lock_free);

// The exchange from kFree lets one thread alone win a slot, and kFilling hides the path from the
// handler until its closing zero is copied. A path that doesn't fit with that zero gets no slot.
Unfinished* Remember(const std::string& path) {
    if (path.size() >= sizeof gUnfinished[0].path) return nullptr;
    for (Unfinished& u : gUnfinished) {
        int expected = kFree;
        if (!u.state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(u.path, path.c_str(), path.size() + 1);
        u.state.store(kReady);
        return &u;
    }
    return nullptr;  // more at once than a run makes: left to the run itself
}

bool Remembered(const std::string& path) {
    for (const Unfinished& u : gUnfinished)
        if (u.state.load() == kReady && path == u.path) return true;
    return false;
}

void Forget(const std::string& path) {
    for (Unfinished& u : gUnfinished)
        if (u.state.load() == kReady && path == u.path) {
            u.state.store(kFree);
            return;
        }
}

// Beside the file, hidden, and unique to this process.
std::string TemporaryNameBeside(const std::string& path) {
    const std::filesystem::path file(path);
    // Appended piece by piece: GCC 12 warns of a false overlap (-Wrestrict)
    // on a one-character literal + std::string&& in optimised builds.
    std::string name(1, '.');
    name += file.filename().string();
    name += '.';
    name += std::to_string(getpid());
    name += ".part";
    return (file.parent_path() / name).string();
}

// The signal is blocked while its handler runs, so the raised one waits until this returns and
// then ends the process by the default action; whoever started it sees a death by that signal.
extern "C" void RemoveAndEnd(int signal) {
    RemoveUnfinishedOutputs();
    ::signal(signal, SIG_DFL);
    raise(signal);
}

}  // namespace

// An empty plan.temporary tells Open and Commit to write in place. A link that leads to a regular
// file is resolved first, since renaming onto the link would replace the link and not the file it
// names.
std::string PlanOutput(const std::string& path, OutputPlan& plan) {
    plan = {path, {}};
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
        if (!S_ISREG(st.st_mode)) return {};  // a device or a pipe: in place
        std::error_code ec;
        if (std::filesystem::is_symlink(path, ec)) {
            const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
            if (!ec) plan.target = resolved.string();
        }
    }
    plan.temporary = TemporaryNameBeside(plan.target);
    return {};
}

OutputFile::~OutputFile() { Abandon(); }

// Clearing file_ and the temporary makes a second call do nothing, so the destructor may follow
// Commit or Failed. The slot is given up only after the unlink: a signal between the two still
// finds the path.
std::string OutputFile::Abandon() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    std::string left;
    if (!plan_.temporary.empty()) {
        if (unlink(plan_.temporary.c_str()) != 0 && errno != ENOENT)
            left = LeftBehind(plan_.temporary, errno);
        Forget(plan_.temporary);
        plan_.temporary.clear();
    }
    return left;
}

std::string OutputFile::Failed(int error) {
    if (failure_.empty()) {
        // Write and Commit set errno to 0 beforehand, so a stream error that sets none arrives
        // here as 0 and is reported as EIO.
        error_ = error ? error : EIO;
        failure_ = std::strerror(error_);
    }
    failure_ += Abandon();
    return failure_;
}

std::string OutputFile::Open(const std::string& path, size_t bufferBytes, Existing existing) {
    // Closes the earlier stream before buffer_ is resized below, as that stream may still be using
    // it.
    Abandon();
    path_ = path;
    existing_ = existing;
    error_ = 0;
    failure_.clear();
    if (std::string why = PlanOutput(path, plan_); !why.empty()) return failure_ = why;
    if (plan_.temporary.empty()) {
        file_ = std::fopen(plan_.target.c_str(), "wb");
    } else {
        // Another writer of this process on the same name: refused, not taken over.
        if (Remembered(plan_.temporary)) {
            // Failed calls Abandon, which would otherwise unlink the other writer's file and free
            // its slot.
            plan_.temporary.clear();
            return Failed(EEXIST);
        }
        // Never through whatever already holds the temporary name: a file left
        // by an earlier run of the same number is replaced.
        Remember(plan_.temporary);
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
        int fd = open(plan_.temporary.c_str(), flags, 0666);
        if (fd < 0 && errno == EEXIST && unlink(plan_.temporary.c_str()) == 0)
            fd = open(plan_.temporary.c_str(), flags, 0666);
        if (fd >= 0) {
            file_ = fdopen(fd, "wb");
            if (!file_) close(fd);
        }
    }
    if (!file_) {
        const int error = errno;
        if (!plan_.temporary.empty()) Forget(plan_.temporary);
        plan_.temporary.clear();  // not made, or removed just below
        return Failed(error);
    }
    // The stream writes through buffer_ without owning it, so buffer_ must stay as it is until
    // fclose; setvbuf has to come before the first write.
    if (bufferBytes > 0) {
        buffer_.resize(bufferBytes);
        std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
    }
    return {};
}

std::string OutputFile::Write(const void* data, size_t size) {
    if (!failure_.empty()) return failure_;
    if (!file_) return failure_ = std::strerror(EBADF);
    errno = 0;
    if (std::fwrite(data, 1, size, file_) != size) return Failed(errno);
    return {};
}

std::string OutputFile::Commit() {
    if (!failure_.empty()) return failure_;
    if (!file_) return failure_ = std::strerror(EBADF);
    // A full disk often shows only here, when the last buffer goes out.
    errno = 0;
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    const int flushError = errno;
    // Closed even after a failed flush, and file_ cleared before Failed can run, because Abandon
    // would close the same stream again.
    const int closed = std::fclose(file_);
    const int closeError = errno;
    file_ = nullptr;
    if (!flushed) return Failed(flushError);
    if (closed != 0) return Failed(closeError);
    if (!plan_.temporary.empty()) {
        if (existing_ == Existing::kKeep) {
            if (const int error = RenameWithoutReplacing(plan_.temporary, plan_.target))
                return Failed(error);
        } else if (std::rename(plan_.temporary.c_str(), plan_.target.c_str()) != 0) {
            return Failed(errno);
        }
        // Forgotten only once the rename is done: until then a signal must still remove the
        // temporary, and just after it the old name is simply gone.
        Forget(plan_.temporary);
        plan_.temporary.clear();
    }
    return {};
}

void RemoveUnfinishedOutputs() {
    for (Unfinished& u : gUnfinished)
        if (u.state.load() == kReady) unlink(u.path);
}

void RemoveUnfinishedOutputsOn(std::initializer_list<int> signals) {
    for (const int s : signals) {
        struct sigaction now {};
        // A signal the program ignores (SIGHUP under nohup) stays ignored.
        if (sigaction(s, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RemoveAndEnd;
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
}

// Returns 0 or the errno, EEXIST where the name is taken. With the link, both names exist for a
// moment until the temporary one is removed.
int RenameWithoutReplacing(const std::string& temporary, const std::string& name) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // A file system without the flag: a hard link, which never replaces either.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
    if (link(temporary.c_str(), name.c_str()) != 0) return errno;
    unlink(temporary.c_str());
    return 0;
}

// Compares the whole text, so a message with anything added, such as LeftBehind's ending, doesn't
// match.
bool IsNameTaken(const std::string& why) { return why == std::strerror(EEXIST); }

std::string LeftBehind(const std::string& temporary, int error) {
    return "; the unfinished file is left as " + temporary + " (" + std::strerror(error) + ")";
}

// The last dot of the inner part divides name from number: .a.png.123.part gives a.png and 123,
// though the name has a dot itself. An empty name, an empty number, trailing characters after the
// digits, and zero or less are refused, and then name and pid stay untouched.
bool ParseTemporaryName(std::string_view temporary, std::string& name, long& pid) {
    constexpr std::string_view kEnd = ".part";
    if (temporary.size() < 1 + kEnd.size() || temporary[0] != '.' || !temporary.ends_with(kEnd))
        return false;
    const std::string_view inner = temporary.substr(1, temporary.size() - 1 - kEnd.size());
    const size_t dot = inner.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == inner.size()) return false;
    const std::string_view digits = inner.substr(dot + 1);
    long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size() || value <= 0) return false;
    name.assign(inner.substr(0, dot));
    pid = value;
    return true;
}

// Signal 0 sends nothing and only asks whether the process exists. A number since taken by another
// live process therefore keeps its file for a later sweep. A folder that can't be read ends the
// loop with what was found so far, and a file already gone by the unlink is listed neither as
// removed nor as kept.
StaleTemporaries RemoveStaleTemporaries(const std::string& folder,
                                        const std::function<bool(std::string_view)>& isOurs) {
    StaleTemporaries stale;
    const std::filesystem::path where = folder.empty() ? "." : folder;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(where, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        std::string name;
        long pid = 0;
        if (!ParseTemporaryName(entry, name, pid) || !isOurs(name)) continue;
        // A process that no longer exists; one of another user's is alive (EPERM).
        if (pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string path = (std::filesystem::path(folder) / entry).string();
        if (unlink(path.c_str()) == 0)
            stale.removed.push_back(path);
        else if (errno != ENOENT)
            stale.kept.push_back(path + " (" + std::strerror(errno) + ")");
    }
    return stale;
}

}  // namespace quexal
