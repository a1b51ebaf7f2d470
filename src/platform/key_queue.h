// The keyboard queue every platform keeps for the demo.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/platform.h"

namespace quexal {

// Like the PC's type-ahead buffer: Platform::kKeyQueueSize codes, first in,
// first out; a key that comes while it is full is lost.
class KeyQueue {
public:
    void Push(uint8_t code) {
        if (codes_.size() < Platform::kKeyQueueSize) codes_.push_back(code);
    }
    bool Empty() const { return codes_.empty(); }
    // The oldest code, or 0 when there is none.
    uint8_t Take() {
        if (codes_.empty()) return 0;
        const uint8_t code = codes_.front();
        codes_.pop_front();
        return code;
    }
    void Clear() { codes_.clear(); }

private:
    std::deque<uint8_t> codes_;
};

}  // namespace quexal
