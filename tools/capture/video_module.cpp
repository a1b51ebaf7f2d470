// NewVideoWriter for quexal-capture itself: the video module is loaded from
// beside the program the first time a video is asked for, and stays loaded
// (FFmpeg's libraries are not made to be unloaded).
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "capture_video.h"

namespace quexal {

namespace {

using NewVideoWriterEntry = VideoOutput* (*)(int interfaceVersion);

// The module's full name, beside the program that runs.
std::string ModulePath() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return kVideoModuleName;  // then the loader's own search
    std::string path(self, static_cast<size_t>(n));
    path.resize(path.rfind('/') + 1);
    return path + kVideoModuleName;
}

}  // namespace

std::unique_ptr<VideoOutput> NewVideoWriter(std::string& why) {
    static NewVideoWriterEntry entry = nullptr;
    static std::string failure;
    if (!entry && failure.empty()) {
        const std::string path = ModulePath();
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            failure = "the video encoder cannot be loaded: ";
            failure += dlerror();
        } else if (void* symbol = dlsym(module, kVideoModuleEntry); !symbol) {
            failure = "the video encoder " + path + " has no " + kVideoModuleEntry;
        } else {
            entry = reinterpret_cast<NewVideoWriterEntry>(symbol);
        }
    }
    if (!entry) {
        why = failure;
        return nullptr;
    }
    std::unique_ptr<VideoOutput> video(entry(kVideoOutputVersion));
    if (!video)
        why = "the video encoder " + ModulePath() + " is of another build of quexal-capture";
    return video;
}

}  // namespace quexal
