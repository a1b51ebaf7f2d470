// The real quexal-capture on outputs that cannot be written: each run exits 1
// with one line naming the file and the system's reason, and leaves nothing
// under the asked name, nor a temporary beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "picture/output_file.h"
#include "picture/png_frame.h"
#include "scratch_dir.h"

namespace quexal {
namespace {

namespace fs = std::filesystem;

bool IsCharacterDevice(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

// A frame's PNG as --png names it: 000123.png.
bool IsPngName(const std::string& name) {
    return name.size() == 10 && name.ends_with(".png") && name.find_first_not_of("0123456789") == 6;
}

// Ends with the IEND chunk, as only a PNG written to its end does.
bool IsWholePng(const fs::path& path) {
    const std::string png = ReadAll(path);
    const std::string end("IEND\xAE\x42\x60\x82", 8);
    return png.starts_with("\x89PNG") && png.ends_with(end);
}

// Where the output goes.
enum class Place {
    kMissingFolder,  // dir/missing/NAME
    kUnderAFile,     // dir/plain/NAME, plain a regular file
    kReadOnly,       // a read-only tmpfs: ro/NAME, or ro itself for --png
    kFullDisk,       // a tmpfs of 64 KiB: full/NAME, or full itself for --png
    kDevFull,        // /dev/full as the file, or as the standard output
};

class Unwritable : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        std::ofstream(dir / "plain") << "x";
    }
    void TearDown() override {
        for (const fs::path& m : mounts_) umount2(m.c_str(), MNT_DETACH);
        fs::remove(errors_);
        ScratchDir::TearDown();
    }

    // A tmpfs of 64 KiB at dir/name mounted with flags; false where mounting is not
    // allowed (not root, or a container without the right).
    bool Mount(const char* name, unsigned long flags) {
        const fs::path at = dir / name;
        fs::create_directories(at);
        if (mount("tmpfs", at.c_str(), "tmpfs", flags, "size=64k") != 0) return false;
        mounts_.push_back(at);
        return true;
    }

    struct Result {
        int exit = -1;
        std::string errors;
    };
    // Runs quexal-capture with args (the program first, when it is another
    // copy of it), its standard output into output.
    Result Run(std::vector<std::string> args, const char* output) {
        if (args.empty() || !args[0].ends_with("quexal-capture"))
            args.insert(args.begin(), QUEXAL_CAPTURE_TOOL);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        Result result;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            result.exit = WEXITSTATUS(status);
        result.errors = ReadAll(errors_);
        return result;
    }

    std::vector<fs::path> mounts_;
    const fs::path errors_ = fs::path(::testing::TempDir()) /
                             ("quexal_unwritable_errors_" + std::to_string(::getpid()) + ".txt");
};

// The demo's own lines on standard error, which say where its pictures come
// from, are not the tool's message.
std::string ToolLines(const std::string& errors) {
    std::string kept;
    size_t at = 0;
    while (at < errors.size()) {
        const size_t end = std::min(errors.find('\n', at), errors.size() - 1) + 1;
        const std::string line = errors.substr(at, end - at);
        if (!line.starts_with("quexal: ")) kept += line;
        at = end;
    }
    // A PNG's number depends on where the disk filled up.
    if (const size_t png = kept.find(".png'");
        png != std::string::npos && png >= 6 && IsPngName(kept.substr(png - 6, 10)))
        kept.replace(png - 6, 6, "NNNNNN");
    return kept;
}

TEST_F(Unwritable, EveryOutputExitsOneWithOneLineNamingItAndLeavesNothing) {
    struct Case {
        const char* option;  // "--stats" and "--help": the standard output
        const char* name;    // the file or folder in its place
        Place place;
        std::vector<std::string> more;
        const char* failure;         // "cannot ... the X", before the quoted path
        int error;                   // errno of the reason
        const char* file = nullptr;  // the file the message names, when not the asked one
    };
    const std::vector<std::string> kShort = {"--to", "refresh:40"};
    const Case cases[] = {
        {"--timeline", "t.tsv", Place::kMissingFolder, {}, "cannot open the timeline file", ENOENT},
        {"--raw", "show.raw", Place::kMissingFolder, kShort, "cannot open the raw file", ENOENT},
        {"--video", "show.mp4", Place::kMissingFolder, kShort, "cannot write the video", ENOENT},

        {"--timeline", "t.tsv", Place::kUnderAFile, {}, "cannot open the timeline file", ENOTDIR},
        {"--raw", "show.raw", Place::kUnderAFile, kShort, "cannot open the raw file", ENOTDIR},
        {"--png", "png", Place::kUnderAFile, kShort, "cannot make the PNG folder", ENOTDIR},
        {"--video", "show.mkv", Place::kUnderAFile, kShort, "cannot write the video", ENOTDIR},

        {"--timeline", "t.tsv", Place::kReadOnly, {}, "cannot open the timeline file", EROFS},
        {"--raw", "show.raw", Place::kReadOnly, kShort, "cannot open the raw file", EROFS},
        {"--png", "deeper", Place::kReadOnly, kShort, "cannot make the PNG folder", EROFS},
        {"--png", "", Place::kReadOnly, kShort, "cannot write the PNG", EROFS, "NNNNNN.png"},
        {"--video", "show.mp4", Place::kReadOnly, kShort, "cannot write the video", EROFS},

        // The whole show's timeline is some 250 kB; 41 raw refreshes 2.6 MB.
        {"--timeline", "t.tsv", Place::kFullDisk, {}, "cannot write the timeline file", ENOSPC},
        {"--raw", "show.raw", Place::kFullDisk, kShort, "cannot write the raw file", ENOSPC},
        {"--png",
         "",
         Place::kFullDisk,
         {"--to", "refresh:40", "--scale", "2"},
         "cannot write the PNG",
         ENOSPC,
         "NNNNNN.png"},
        {"--video",
         "show.mkv",
         Place::kFullDisk,
         {"--to", "refresh:100", "--scale", "1"},
         "cannot write the video",
         ENOSPC},
        {"--video",
         "show.mp4",
         Place::kFullDisk,
         {"--to", "refresh:100", "--scale", "1"},
         "cannot write the video",
         ENOSPC},

        {"--timeline", "", Place::kDevFull, {}, "cannot write the timeline file", ENOSPC},
        {"--raw", "", Place::kDevFull, {"--to", "refresh:1"}, "cannot write the raw file", ENOSPC},
        {"--raw", "", Place::kDevFull, kShort, "cannot write the raw file", ENOSPC},
        {"--video", "", Place::kDevFull, kShort, "cannot write the video", ENOSPC},
        {"--stats", "", Place::kDevFull, kShort,
         "cannot write the table of --stats to the standard output", ENOSPC},
        {"--help", "", Place::kDevFull, {}, "cannot write the help to the standard output", ENOSPC},
    };
    bool readOnly = false, full = false;
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        fs::path folder;  // where nothing may be left behind
        switch (c.place) {
            case Place::kMissingFolder: folder = dir / "missing"; break;
            case Place::kUnderAFile: folder = dir / "plain"; break;
            case Place::kReadOnly:
                if (!readOnly) readOnly = Mount("ro", MS_RDONLY);
                folder = dir / "ro";
                break;
            case Place::kFullDisk:
                if (!full) full = Mount("full", 0);
                folder = dir / "full";
                break;
            case Place::kDevFull: folder = "/dev/full"; break;
        }
        const bool mounted = c.place == Place::kReadOnly   ? readOnly
                             : c.place == Place::kFullDisk ? full
                                                           : true;
        const std::string path = (*c.name ? folder / c.name : folder).string();
        SCOPED_TRACE(std::string(c.option) + " " + path);
        if (!mounted) {
            skipped.push_back(std::string(c.option) + " " + path);
            continue;
        }
        const bool toStdout =
            std::string(c.option) == "--stats" || c.option == std::string("--help");
        std::vector<std::string> args = {c.option};
        if (!toStdout) args.push_back(path);
        args.insert(args.end(), c.more.begin(), c.more.end());
        const fs::path parent = c.place == Place::kDevFull ? fs::path("/dev") : dir;
        const std::set<std::string> before = Entries(parent), beforeFolder = Entries(folder);

        const Result r = Run(args, toStdout ? "/dev/full" : "/dev/null");
        EXPECT_EQ(r.exit, 1);
        const std::string named =
            c.file ? (folder / c.file).string() : (toStdout ? std::string() : path);
        const std::string quoted = toStdout ? "" : " '" + named + "'";
        EXPECT_EQ(ToolLines(r.errors), "quexal-capture: " + std::string(c.failure) + quoted + ": " +
                                           std::strerror(c.error) + "\n");

        EXPECT_EQ(Entries(parent), before);
        if (c.place != Place::kDevFull) {
            // The PNGs written before the disk was full are whole; nothing else
            // is new.
            for (const std::string& name : Entries(folder)) {
                if (beforeFolder.count(name)) continue;
                EXPECT_TRUE(IsPngName(name) && IsWholePng(folder / name)) << name;
                fs::remove(folder / name);
            }
        }
        EXPECT_TRUE(IsCharacterDevice("/dev/full"));  // written into, never removed
    }
    if (!skipped.empty()) {
        std::string list;
        for (const std::string& s : skipped) list += "\n  " + s;
        GTEST_SKIP() << "no tmpfs can be mounted here (run as root where mounting is allowed); "
                        "not tried:"
                     << list;
    }
}

TEST_F(Unwritable, WithoutItsVideoModuleTheToolCapturesAllButVideoAndSaysWhy) {
    // The program alone in a folder, its module not beside it.
    const fs::path alone = dir / "alone";
    fs::create_directories(alone);
    const fs::path program = alone / "quexal-capture";
    fs::copy_file(QUEXAL_CAPTURE_TOOL, program);
    const std::string raw = (dir / "show.raw").string();
    const Result plain = Run({program.string(), "--raw", raw, "--to", "refresh:3"}, "/dev/null");
    EXPECT_EQ(plain.exit, 0);
    EXPECT_EQ(fs::file_size(raw), 4u * (64000 + 768));

    const std::string video = (dir / "show.mp4").string();
    const Result r = Run({program.string(), "--video", video, "--to", "refresh:3"}, "/dev/null");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(ToolLines(r.errors), "quexal-capture: cannot write the video '" + video +
                                       "': the video encoder cannot be loaded: " +
                                       (alone / "quexal-capture-video.so").string() +
                                       ": cannot open shared object file: No such file or "
                                       "directory\n");
    EXPECT_FALSE(fs::exists(video));
}

// Every signal that ends the program, sent while every kind of output is
// being written: the program dies of it, leaving whole files only.
TEST_F(Unwritable, AnInterruptedCaptureLeavesOnlyWholeFiles) {
    const rlimit noCore{0, 0};  // SIGQUIT's default dumps one
    setrlimit(RLIMIT_CORE, &noCore);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        // The video keeps the show slow enough to be caught while the raw file
        // and the timeline are being written.
        const fs::path out = dir / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        std::vector<std::string> args = {QUEXAL_CAPTURE_TOOL,
                                         "--timeline",
                                         (out / "t.tsv").string(),
                                         "--raw",
                                         (out / "show.raw").string(),
                                         "--png",
                                         (out / "png").string(),
                                         "--every",
                                         "50",
                                         "--video",
                                         (out / "show.mkv").string()};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        auto parts = [&] {
            size_t n = 0;
            for (const std::string& name : Entries(out)) n += name.ends_with(".part");
            return n;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (parts() < 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(parts(), 3u);  // the timeline, the raw file, the video
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(Entries(out), std::set<std::string>{"png"});
        const std::set<std::string> pngs = Entries(out / "png");
        EXPECT_FALSE(pngs.empty());
        for (const std::string& name : pngs)
            EXPECT_TRUE(IsPngName(name) && IsWholePng(out / "png" / name)) << name;
    }
}

class WrittenWhole : public ScratchDir {};

TEST_F(WrittenWhole, AFileHasItsNameOnlyOnceCompleteAndALinkKeepsPointingAtIt) {
    struct Case {
        const char* name;
        const char* before;  // the file's content beforehand; null: none
        bool link;           // the name a link to the file "target"
        bool commit;
        const char* after;  // null: none
    };
    const Case cases[] = {
        {"new.raw", nullptr, false, true, "new"}, {"new.raw", nullptr, false, false, nullptr},
        {"old.raw", "old", false, true, "new"},   {"old.raw", "old", false, false, "old"},
        {"link.raw", "old", true, true, "new"},   {"link.raw", "old", true, false, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.commit ? " committed" : " abandoned"));
        const fs::path asked = dir / c.name;
        const fs::path file = c.link ? dir / "target" : asked;
        if (c.before) std::ofstream(file) << c.before;
        if (c.link) fs::create_symlink("target", asked);
        const std::set<std::string> before = Entries(dir);
        {
            OutputFile out;
            ASSERT_EQ(out.Open(asked.string(), 2), "");
            ASSERT_EQ(out.Write("new", 3), "");
            // Written through the whole buffer, yet not under its name.
            EXPECT_EQ(ReadAll(file), c.before ? c.before : "");
            EXPECT_EQ(Entries(dir).size(), before.size() + 1);
            if (c.commit) {
                EXPECT_EQ(out.Commit(), "");
            }
        }
        if (c.after) {
            EXPECT_EQ(ReadAll(file), c.after);
        } else {
            EXPECT_FALSE(fs::exists(file));
        }
        EXPECT_EQ(fs::is_symlink(asked), c.link);
        std::set<std::string> after = before;
        if (c.after) after.insert(c.name);
        EXPECT_EQ(Entries(dir), after);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }

    // A device is written straight into, and kept.
    OutputFile out;
    ASSERT_EQ(out.Open("/dev/null"), "");
    ASSERT_EQ(out.Write("new", 3), "");
    EXPECT_EQ(out.Commit(), "");
    EXPECT_TRUE(IsCharacterDevice("/dev/null"));
    EXPECT_EQ(out.Open(dir.string()), std::strerror(EISDIR));
}

TEST_F(WrittenWhole, APngWriterGivesTheSystemsReasonAndLeavesNoPartOfAPicture) {
    const std::vector<uint8_t> vram(64000, 3), dac(768, 40);
    const std::vector<uint32_t> rgb(64 * 48, 0x00336699u);
    using Writer = std::function<std::string(const std::string&)>;
    const std::pair<const char*, Writer> writers[] = {
        {"bare frame",
         [&](const std::string& p) { return WriteVgaFramePng(p, vram.data(), dac.data()); }},
        {"scaled frame",
         [&](const std::string& p) { return WriteFramePng(p, vram.data(), dac.data(), 2); }},
        {"truecolour", [&](const std::string& p) { return WriteRgbPng(p, rgb.data(), 64, 48); }},
    };
    std::ofstream(dir / "plain") << "x";
    struct Case {
        fs::path path;
        int error;  // 0: written
    };
    const Case cases[] = {
        {dir / "shot.png", 0},
        {dir / "missing" / "shot.png", ENOENT},
        {dir / "plain" / "shot.png", ENOTDIR},
        {dir, EISDIR},
        {"/dev/full", ENOSPC},
    };
    for (const auto& [kind, write] : writers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind) + " to " + c.path.string());
            EXPECT_EQ(write(c.path.string()), c.error ? std::strerror(c.error) : "");
            const std::set<std::string> left = c.error ? std::set<std::string>{"plain"}
                                                       : std::set<std::string>{"plain", "shot.png"};
            EXPECT_EQ(Entries(dir), left);
            if (!c.error) {
                EXPECT_TRUE(IsWholePng(c.path));
            }
            fs::remove(dir / "shot.png");
        }
    }
    EXPECT_TRUE(IsCharacterDevice("/dev/full"));
}

}  // namespace
}  // namespace quexal
