// Files written whole or not at all. A name that is free or holds a regular
// file is written under a hidden temporary name beside it, ".NAME.PID.part",
// and takes its name only once complete, so that a failed or interrupted
// write never leaves half a file under the name asked for. Anything else a
// name can hold (a pipe, a terminal, /dev/null, /dev/full) cannot be renamed
// onto: it is written straight into, and never removed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace quexal {

// Where the bytes for path go. A link is followed, so that it keeps pointing
// at the file it names.
struct OutputPlan {
    std::string target;     // the file that ends up written
    std::string temporary;  // written first and renamed to target; empty: target in place
};

// Returns an empty string, or the system's reason why path cannot be
// written at all (a folder, say).
std::string PlanOutput(const std::string& path, OutputPlan& plan);

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // uncommitted: the temporary file goes

    // Opens for writing through a stdio buffer of bufferBytes (0: stdio's
    // own). Returns an empty string, or the system's reason.
    std::string Open(const std::string& path, size_t bufferBytes = 0);

    // Each returns an empty string, or the reason of the first failure; once
    // one failed, so do the others.
    std::string Write(const void* data, size_t size);
    // Flushes and closes the file, then gives it its name. On failure the
    // temporary file is gone.
    std::string Commit();

    // Closes without giving the file its name: the temporary file goes.
    void Abandon();

    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }

private:
    std::string Failed(int error);

    std::string path_;
    OutputPlan plan_;
    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    std::string failure_;
};

// Removes the temporary files of every OutputFile still being written, with
// nothing but unlink: safe in a signal handler.
void RemoveUnfinishedOutputs();

}  // namespace quexal
