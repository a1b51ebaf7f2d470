// The VideoOutput of FFmpeg's libraries: the whole of the video module, and
// linked into the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "capture_video.h"

namespace quexal {

class VideoWriter final : public VideoOutput {
public:
    VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;
    ~VideoWriter() override;

    std::string Open(const VideoSettings& settings) override;
    const std::string& TemporaryPath() const override;
    std::string Add(const uint8_t* vram, const uint8_t* dac, uint64_t count) override;
    std::string Finish() override;
    void WhileWaiting(std::function<void()> tick) override;
    uint64_t FramesAdded() const override { return frames_; }
    uint64_t FramesEncoded() const override;

private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder_;
    std::function<void()> tick_;
    uint64_t frames_ = 0;
};

}  // namespace quexal
