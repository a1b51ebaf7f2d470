/*
 * Compares the outputs named on the command line pair by pair to find two that lead to one file,
 * and clears away what ended runs left beside them. Both jobs work from the same list, which holds
 * the options with a non-empty path. The comparison asks the file system first and falls back to
 * the spelled-out paths for files that do not exist yet.
 */
#include "capture_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "picture/output_file.h"

namespace quexal {

namespace {

namespace fs = std::filesystem;

struct Output {
    const char* option;
    std::string path;
};

std::vector<Output> OutputsOf(const CaptureOptions& o) {
    std::vector<Output> outputs;
    for (auto [option, path] :
         {std::pair<const char*, const std::string&>{"--timeline", o.timeline},
          {"--raw", o.raw},
          {"--png", o.pngDir},
          {"--video", o.video}})
        if (!path.empty()) outputs.push_back({option, path});
    return outputs;
}

// The path made absolute, its existing links followed, "." and ".." gone.
std::string Absolute(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) p = fs::absolute(path, ec).lexically_normal();
    // Trailing slashes go, so "frames/" equals "frames", while a lone "/" stays.
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // When both paths exist, device and inode decide, which also catches hard links. If either is
    // still to be created there is no inode to compare, and the absolute paths have to do.
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) {
        if (sa.st_dev != sb.st_dev || sa.st_ino != sb.st_ino) return false;
        return !S_ISCHR(sa.st_mode);
    }
    return Absolute(a) == Absolute(b);
}

// A frame's PNG as --png names it: at least six digits, then ".png".
bool IsFramePngName(std::string_view name) {
    if (!name.ends_with(".png") || name.size() < 10) return false;
    return name.substr(0, name.size() - 4).find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::string SameFileOutputs(const CaptureOptions& options) {
    const std::vector<Output> outputs = OutputsOf(options);
    for (size_t i = 0; i < outputs.size(); ++i)
        for (size_t j = i + 1; j < outputs.size(); ++j) {
            const Output& a = outputs[i];
            const Output& b = outputs[j];
            if (!SameFile(a.path, b.path)) continue;
            std::string line =
                std::string(a.option) + " and " + b.option + " name one file ('" + a.path + "'";
            // The second path is added when it is spelled differently, as with "a.mkv" and
            // "./a.mkv".
            if (b.path != a.path) line += " and '" + b.path + "'";
            return line + "): give each its own";
        }
    return {};
}

std::string RemoveStaleTemporariesOf(const CaptureOptions& options) {
    std::vector<std::string> removed, kept;
    auto take = [&](StaleTemporaries stale) {
        removed.insert(removed.end(), stale.removed.begin(), stale.removed.end());
        kept.insert(kept.end(), stale.kept.begin(), stale.kept.end());
    };
    for (const Output& output : OutputsOf(options)) {
        // The PNG directory holds many targets, so leftovers there are matched by the pattern of
        // frame names; the other outputs match one exact file name.
        if (output.path == options.pngDir) {
            take(RemoveStaleTemporaries(output.path, IsFramePngName));
            continue;
        }
        OutputPlan plan;
        // An output that cannot be planned, or whose plan has no temporary, is passed over without
        // a message here.
        if (!PlanOutput(output.path, plan).empty() || plan.temporary.empty()) continue;
        const fs::path target(plan.target);
        const std::string name = target.filename().string();
        take(RemoveStaleTemporaries(target.parent_path().string(),
                                    [&name](std::string_view n) { return n == name; }));
    }
    std::string lines;
    if (!removed.empty()) {
        lines += "quexal-capture: removed what runs that ended left unfinished: ";
        for (size_t i = 0; i < removed.size(); ++i) lines += (i ? ", " : "") + removed[i];
        lines += '\n';
    }
    for (const std::string& k : kept)
        lines += "quexal-capture: cannot remove what an ended run left unfinished: " + k + '\n';
    return lines;
}

}  // namespace quexal
