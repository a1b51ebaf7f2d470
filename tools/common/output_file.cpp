#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
static_assert(std::atomic<int>::is_always_lock_free);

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

}  // namespace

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

void OutputFile::Abandon() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!plan_.temporary.empty()) {
        unlink(plan_.temporary.c_str());
        Forget(plan_.temporary);
        plan_.temporary.clear();
    }
}

std::string OutputFile::Failed(int error) {
    if (failure_.empty()) failure_ = std::strerror(error ? error : EIO);
    Abandon();
    return failure_;
}

std::string OutputFile::Open(const std::string& path, size_t bufferBytes) {
    Abandon();
    path_ = path;
    failure_.clear();
    if (std::string why = PlanOutput(path, plan_); !why.empty()) return failure_ = why;
    if (plan_.temporary.empty()) {
        file_ = std::fopen(plan_.target.c_str(), "wb");
    } else {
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
    const int closed = std::fclose(file_);
    const int closeError = errno;
    file_ = nullptr;
    if (!flushed) return Failed(flushError);
    if (closed != 0) return Failed(closeError);
    if (!plan_.temporary.empty()) {
        if (std::rename(plan_.temporary.c_str(), plan_.target.c_str()) != 0) return Failed(errno);
        Forget(plan_.temporary);
        plan_.temporary.clear();
    }
    return {};
}

void RemoveUnfinishedOutputs() {
    for (Unfinished& u : gUnfinished)
        if (u.state.load() == kReady) unlink(u.path);
}

}  // namespace quexal
