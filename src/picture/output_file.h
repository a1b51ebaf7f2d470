// Files written whole or not at all. A name that is free or holds a regular
// file is written under a hidden temporary name beside it, ".NAME.PID.part",
// and takes its name only once complete, so that a failed or interrupted
// write never leaves half a file under the name asked for. Anything else a
// name can hold (a pipe, a terminal, /dev/null, /dev/full) cannot be renamed
// onto: it is written straight into, and never removed. A temporary whose
// process has ended (killed, say) is found again by the PID in its name.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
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

// What a finished file does to a file already under its name.
enum class Existing {
    kReplace,  // takes its place, as a rename does
    kKeep,     // leaves it: the commit fails with EEXIST instead
};

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // uncommitted: the temporary file goes

    // Opens for writing through a stdio buffer of bufferBytes (0: stdio's
    // own). Returns an empty string, or the system's reason. A name that this
    // process is already writing fails with EEXIST.
    std::string Open(const std::string& path, size_t bufferBytes = 0,
                     Existing existing = Existing::kReplace);

    // Each returns an empty string, or the reason of the first failure; once
    // one failed, so do the others.
    std::string Write(const void* data, size_t size);
    // Flushes and closes the file, then gives it its name. On failure the
    // temporary file is gone, or the reason says where it was left.
    std::string Commit();

    // Closes without giving the file its name: the temporary file goes.
    // Returns an empty string, or where it was left and why (LeftBehind).
    std::string Abandon();

    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }
    // The system's error number of the first failure, 0 if none had one.
    int Error() const { return error_; }

private:
    std::string Failed(int error);

    std::string path_;
    OutputPlan plan_;
    Existing existing_ = Existing::kReplace;
    int error_ = 0;
    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    std::string failure_;
};

// Removes the temporary files of every OutputFile still being written, with
// nothing but unlink: safe in a signal handler.
void RemoveUnfinishedOutputs();

// Makes each of these signals, where it would end the program, first remove
// the unfinished outputs, then end it as the signal would have.
void RemoveUnfinishedOutputsOn(std::initializer_list<int> signals);

// Gives temporary its name without replacing anything there: fails with
// EEXIST if name is taken. Returns 0 or the error number.
int RenameWithoutReplacing(const std::string& temporary, const std::string& name);

// Whether a failure's reason is that the name was taken (EEXIST).
bool IsNameTaken(const std::string& why);

// The words added to a failure when a temporary could not be removed:
// "; the unfinished file is left as PATH (REASON)".
std::string LeftBehind(const std::string& temporary, int error);

// For a temporary's name ".NAME.PID.part": NAME and PID; else false.
bool ParseTemporaryName(std::string_view temporary, std::string& name, long& pid);

// Removes from folder the temporaries of processes that no longer exist,
// for the names isOurs accepts (NAME, the file each was to become): the
// paths removed, and those that could not be, with the system's reason.
struct StaleTemporaries {
    std::vector<std::string> removed;
    std::vector<std::string> kept;  // "PATH (REASON)"
};
StaleTemporaries RemoveStaleTemporaries(const std::string& folder,
                                        const std::function<bool(std::string_view)>& isOurs);

}  // namespace quexal
