// The real quexal-capture and the files around its outputs: two outputs on
// one file refused before anything is written, the unfinished files of runs
// that ended removed by the next, a closed pipe, and a picture swapped for a
// named pipe while the show reads it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "picture/output_file.h"
#include "scratch_dir.h"

namespace quexal {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct ToolRun {
    bool ended = false;  // within the time allowed
    int status = 0;      // waitpid's
    std::string errors;
    int Exit() const { return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

// Runs quexal-capture with args in folder, its standard output into
// stdoutFd (-1: /dev/null), for at most limit; killed if it takes longer.
ToolRun Capture(const fs::path& folder, const std::vector<std::string>& args, int stdoutFd = -1,
                milliseconds limit = milliseconds(60'000)) {
    const fs::path errors = folder.parent_path() / (folder.filename().string() + ".errors");
    // Made before the fork: the child of a process with other threads may
    // not allocate, as one of them may hold the allocator's lock.
    std::vector<std::string> all = {QUEXAL_CAPTURE_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(120);
        const int out = stdoutFd >= 0 ? stdoutFd : open("/dev/null", O_WRONLY);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(121);
    }
    ToolRun run;
    const auto end = steady_clock::now() + limit;
    while (steady_clock::now() < end) {
        if (waitpid(pid, &run.status, WNOHANG) == pid) {
            run.ended = true;
            break;
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    if (!run.ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &run.status, 0);
    }
    run.errors = ReadAll(errors);
    fs::remove(errors);
    return run;
}

class CaptureFiles : public ScratchDir {};

TEST_F(CaptureFiles, TwoOutputsOnOneFileAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
        void (*prepare)(const fs::path&) = nullptr;
    };
    const Case cases[] = {
        {{"--raw", "same.bin", "--timeline", "same.bin"},
         "--timeline and --raw name one file ('same.bin'): give each its own"},
        {{"--raw", "x.mp4", "--video", "x.mp4"},
         "--raw and --video name one file ('x.mp4'): give each its own"},
        {{"--timeline", "tl.tsv", "--raw", "./tl.tsv"},
         "--timeline and --raw name one file ('tl.tsv' and './tl.tsv'): give each its own"},
        {{"--timeline", "sub/../t.mkv", "--video", "t.mkv"},
         "--timeline and --video name one file ('sub/../t.mkv' and 't.mkv'): give each its own",
         [](const fs::path& d) { fs::create_directory(d / "sub"); }},
        {{"--raw", "out", "--png", "out/"},
         "--raw and --png name one file ('out' and 'out/'): give each its own"},
        // An existing file under two names: a link and a hard link.
        {{"--raw", "link.bin", "--timeline", "file.bin"},
         "--timeline and --raw name one file ('file.bin' and 'link.bin'): give each its own",
         [](const fs::path& d) {
             std::ofstream(d / "file.bin") << "before";
             fs::create_symlink("file.bin", d / "link.bin");
         }},
        {{"--video", "hard.mkv", "--raw", "file.mkv"},
         "--raw and --video name one file ('file.mkv' and 'hard.mkv'): give each its own",
         [](const fs::path& d) {
             std::ofstream(d / "file.mkv") << "before";
             fs::create_hard_link(d / "file.mkv", d / "hard.mkv");
         }},
        {{"--raw", "/dev/stdout", "--timeline", "/dev/stdout"},
         "--timeline and --raw name one file ('/dev/stdout'): give each its own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2] + " " + c.args[3]);
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (c.prepare) c.prepare(dir);
        const std::set<std::string> before = Entries(dir);
        int pipeFds[2];
        ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
        const ToolRun run = Capture(dir, c.args, pipeFds[1]);
        close(pipeFds[0]);
        close(pipeFds[1]);
        EXPECT_EQ(run.Exit(), 2);
        EXPECT_EQ(run.errors, "quexal-capture: " + c.line + "\n");
        EXPECT_EQ(Entries(dir), before);
    }
    // One device for two outputs is no file to spoil.
    const ToolRun run =
        Capture(dir, {"--raw", "/dev/null", "--timeline", "/dev/null", "--to", "refresh:5"});
    EXPECT_EQ(run.Exit(), 0) << run.errors;
}

// A PID that no process has: a child's, once it has ended and been reaped.
long DeadPid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

TEST_F(CaptureFiles, UnfinishedFilesOfEndedRunsAreRemovedBesideTheNamesWritten) {
    const long dead = DeadPid();
    const std::string live = std::to_string(getpid());
    fs::create_directories(dir / "png");
    const std::vector<std::string> stale = {".r.bin." + std::to_string(dead) + ".part",
                                            "png/.000003.png." + std::to_string(dead) + ".part"};
    // Another running process's, another name's, and not a temporary's name.
    const std::vector<std::string> kept = {".r.bin." + live + ".part",
                                           ".other.bin." + std::to_string(dead) + ".part",
                                           ".r.bin.x" + std::to_string(dead) + ".part"};
    for (const std::string& name : stale) std::ofstream(dir / name) << "half";
    for (const std::string& name : kept) std::ofstream(dir / name) << "half";
    const ToolRun run = Capture(dir, {"--raw", "r.bin", "--png", "png", "--to", "refresh:1"});
    EXPECT_EQ(run.Exit(), 0) << run.errors;
    EXPECT_EQ(run.errors, "quexal-capture: removed what runs that ended left unfinished: " +
                              stale[0] + ", " + stale[1] + "\n");
    for (const std::string& name : stale) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_EQ(fs::file_size(dir / "r.bin"), 2u * (64000 + 768));
    // Nothing more to remove: nothing said.
    EXPECT_EQ(Capture(dir, {"--raw", "r.bin", "--to", "refresh:1"}).errors, "");
}

// The raw frames into a pipe whose reader stops after 100 bytes: the write
// that follows ends the program by SIGPIPE, and the timeline's temporary goes.
TEST_F(CaptureFiles, APipeClosedByItsReaderLeavesNothing) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    std::thread reader([read = fds[0]] {
        char bytes[100];
        size_t got = 0;
        while (got < sizeof bytes) {
            const ssize_t n = ::read(read, bytes + got, sizeof bytes - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        close(read);
    });
    const ToolRun run = Capture(dir, {"--raw", "/dev/stdout", "--timeline", "tl.tsv"}, fds[1]);
    close(fds[1]);
    reader.join();
    ASSERT_TRUE(run.ended);
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGPIPE) << run.status;
    EXPECT_EQ(Entries(dir), std::set<std::string>{});
}

// While the show starts, the font sheet under gfx/alpha.pcx is swapped again
// and again between a picture and a named pipe: every run ends, quickly,
// with the picture or the built-in one.
TEST_F(CaptureFiles, ANamedPipeSwappedInForAPictureNeverHoldsTheShow) {
    fs::create_directories(dir / "gfx");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const fs::path target = dir / "gfx" / "alpha.pcx";
        const fs::path fifo = dir / "gfx" / "swap.fifo";
        const fs::path file = dir / "gfx" / "swap.pcx";
        for (bool pipeNext = true; !stop; pipeNext = !pipeNext) {
            if (pipeNext) {
                mkfifo(fifo.c_str(), 0600);
                rename(fifo.c_str(), target.c_str());
            } else {
                std::ofstream(file) << "not much of a picture";
                rename(file.c_str(), target.c_str());
            }
        }
    });
    int hung = 0;
    for (int run = 0; run < 60; ++run) {
        const ToolRun r =
            Capture(dir, {"--raw", "/dev/null", "--to", "refresh:2"}, -1, milliseconds(10'000));
        if (!r.ended) ++hung;
        EXPECT_TRUE(r.Exit() == 0) << r.status << ": " << r.errors;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(hung, 0);
}

// A folder made read-only while a file is written in it: the file cannot take
// its name, its temporary cannot be removed, and the reason says where it is.
// Root may write anywhere, so this runs in a child that gave up root.
TEST_F(CaptureFiles, ATemporaryThatCannotBeRemovedIsNamed) {
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        const fs::path folder = dir / "out";
        if (mkdir(folder.c_str(), 0755) != 0) _exit(4);
        OutputFile file;
        std::string said = file.Open((folder / "x.raw").string());
        if (said.empty()) said = file.Write("frames", 6);
        chmod(folder.c_str(), 0555);
        if (said.empty()) said = file.Commit();
        said += '\n';
        if (write(fds[1], said.data(), said.size()) < 0) _exit(5);
        chmod(folder.c_str(), 0755);
        _exit(0);
    }
    close(fds[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot give up root";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string temporary =
        (dir / "out" / ("." + std::string("x.raw.") + std::to_string(child) + ".part")).string();
    EXPECT_EQ(said, "Permission denied; the unfinished file is left as " + temporary +
                        " (Permission denied)\n");
    EXPECT_TRUE(fs::exists(temporary));
}

}  // namespace
}  // namespace quexal
