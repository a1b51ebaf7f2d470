// The capture tool as a person calls it: what it refuses, with which exit
// code and which one line, and that a refused call writes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace quexal {
namespace {

namespace fs = std::filesystem;

// The code stays -1 when the program could not be started, which no expected exit code matches.
struct CallResult {
    int code = -1;
    std::string out, err;
};

// Each call runs with dir as its working folder, while its two output streams go to files outside
// it. Whatever turns up in dir was therefore written by the tool itself.
class CaptureRefusals : public ScratchDir {
protected:
    // Runs quexal-capture with the words of line in the scratch folder.
    CallResult Call(const std::string& line) {
        // Words are split at white space only, with no quoting, so an option's value cannot
        // contain a space. An empty line runs the program without arguments.
        std::vector<std::string> words = {QUEXAL_CAPTURE_TOOL};
        std::istringstream in(line);
        for (std::string w; in >> w;) words.push_back(w);
        // Holds pointers into the strings of words, so words must not grow or change from here
        // until the program has been spawned.
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        // The process id keeps test programs that run at the same time from overwriting each
        // other's files.
        const fs::path out =
            fs::path(::testing::TempDir()) / ("quexal_refusal_out_" + std::to_string(getpid()));
        const fs::path err =
            fs::path(::testing::TempDir()) / ("quexal_refusal_err_" + std::to_string(getpid()));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // File actions run in the child in the order they were added, before the program is
        // started. A relative path to the tool would therefore be looked up in dir.
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        CallResult run;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            // The child has to end before its streams are read, or they could be cut short.
            waitpid(pid, &status, 0);
            // A death by signal becomes 128 plus its number, as in a shell, so a crash cannot pass
            // for the exit code 2 of a refusal: SIGSEGV, 11 on Linux, gives 139.
            run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        run.out = ReadAll(out);
        run.err = ReadAll(err);
        fs::remove(out);
        fs::remove(err);
        return run;
    }
};

TEST_F(CaptureRefusals, EachBadCallExitsTwoWithOneLineAndWritesNothing) {
    struct Case {
        const char* line;
        const char* message;  // after "quexal-capture: "
    };
    const std::string kinds =
        " is not a video this tool writes: .mp4 (to share), .mkv (exact), .webm (for web pages), "
        "or - for a stream";
    // Named variables because the cases keep only c_str() pointers; a temporary string would be
    // gone before the loop reads it.
    const std::string video_avi = "--video 'out.avi': .avi" + kinds;
    const std::string video_bare = "--video 'show': a name without an extension" + kinds;
    // The complaint about an option without effect comes before the one about a missing output:
    // "--scale 2" alone is told about --scale and does not get the usage. A single --version
    // succeeds, but a repeated one is refused.
    const Case cases[] = {
        {"--video out.avi", video_avi.c_str()},
        {"--video show --to 10", video_bare.c_str()},
        {"--video show.mp4 --lossless",
         "--lossless: an MP4 is never exact once decoded to RGB; the exact video is .mkv (FFV1)"},
        {"--video show.webm --lossless",
         "--lossless: a WebM is never exact once decoded to RGB; the exact video is .mkv (FFV1)"},
        {"--video show.mkv --size chat",
         "--size chat: the chat's video is H.264, an .mp4 or - (not the exact archive)"},
        {"--video show.mp4 --size chat --scale 2",
         "--size chat and --scale both choose the picture's size: give one"},
        {"--scale 2", "--scale changes nothing without --png or --video"},
        {"--raw show.raw --scale 2", "--scale changes nothing without --png or --video"},
        {"--video show.mp4 --every 3",
         "--every changes nothing without --raw or --png (a video keeps every refresh)"},
        {"--png frames --fps 60", "--fps changes nothing without --video"},
        {"--raw show.raw --lossless", "--lossless changes nothing without --video"},
        {"--stats --size chat", "--size changes nothing without --video"},
        {"--video - --stats", "--stats prints to the standard output, which --video - fills"},
        {"--frobnicate", "unknown option '--frobnicate' (see --help)"},
        {"--version --version", "--version is given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CallResult run = Call(c.line);
        EXPECT_EQ(run.code, 2);
        // Comparing the whole stream also proves that nothing else was printed before or after the
        // line.
        EXPECT_EQ(run.err, std::string("quexal-capture: ") + c.message + "\n");
        EXPECT_EQ(run.out, "");
        // The cases share one dir, so a file left by one call would make the later ones fail too;
        // the first trace reported is the one to look at.
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

TEST_F(CaptureRefusals, ACallWithoutAnOutputShowsTheUsagesFirstLines) {
    // The seed, the keys and a starting refresh shape a run but write nothing, so they count as no
    // output, just like an empty call.
    for (const char* line : {"", "--seed 4", "--keys 10:esc --from 5"}) {
        SCOPED_TRACE(line);
        const CallResult run = Call(line);
        EXPECT_EQ(run.code, 2);
        // Only the start and the end are fixed, which leaves the usage lines between them free to
        // change.
        EXPECT_TRUE(run.err.starts_with("Usage: quexal-capture [options]\n\nPlays the whole show"))
            << run.err;
        EXPECT_TRUE(run.err.ends_with(
            "every time.\nquexal-capture: nothing to write: name an output, --video FILE, --png "
            "DIR, --raw FILE, --timeline FILE or --stats (--help tells them all)\n"))
            << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(CaptureRefusals, HelpAndVersionAnswerOnTheStandardOutput) {
    // The last call shows that help is also answered after other options, and without an output
    // being named.
    for (const char* line : {"--help", "-h", "--seed 3 -h"}) {
        const CallResult run = Call(line);
        EXPECT_EQ(run.code, 0) << line;
        EXPECT_TRUE(run.out.starts_with("Usage: quexal-capture [options]\n")) << line;
        EXPECT_EQ(run.err, "") << line;
    }
    const CallResult run = Call("--version");
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.out.starts_with("quexal-capture ")) << run.out;
    // The first newline must be the last character, so the version is exactly one finished line.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace quexal
