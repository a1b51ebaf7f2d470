// libFuzzer target for the capture tool's command line: any arguments at all
// give either options that hold together or one line of error, and never a
// crash, a hang or an exception. The input is the arguments separated by NUL
// bytes; the whole input is also read as a --keys list on its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "capture_options.h"

namespace {

using quexal::ParsedOptions;
using quexal::ScriptedKey;

// The keys as "R:0xNN,...", which must read back as the same keys.
std::string Spelled(const std::vector<ScriptedKey>& keys) {
    std::string list;
    constexpr char kHex[] = "0123456789abcdef";
    for (const ScriptedKey& k : keys) {
        if (!list.empty()) list += ',';
        list += std::to_string(k.refresh);
        list += ":0x";
        list += kHex[k.code >> 4];
        list += kHex[k.code & 15];
    }
    return list;
}

void Check(const ParsedOptions& parsed) {
    const quexal::CaptureOptions& o = parsed.options;
    if (!parsed.error.empty()) return;
    if (o.from > o.to || o.every < 1) __builtin_trap();
    if (o.scale < 0 || o.scale > quexal::kLargestScale) __builtin_trap();
    if (o.fps && (o.fps->num == 0 || o.fps->den == 0)) __builtin_trap();
    if (o.keys.empty()) return;
    const ParsedOptions again = quexal::ParseCaptureOptions({"--stats", "--keys", Spelled(o.keys)});
    if (!again.error.empty() || again.options.keys.size() != o.keys.size()) __builtin_trap();
    for (size_t k = 0; k < o.keys.size(); ++k)
        if (again.options.keys[k].refresh != o.keys[k].refresh ||
            again.options.keys[k].code != o.keys[k].code)
            __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    for (size_t at = 0; at <= input.size();) {
        size_t end = input.find('\0', at);
        if (end == std::string_view::npos) end = input.size();
        args.emplace_back(input.substr(at, end - at));
        at = end + 1;
    }
    Check(quexal::ParseCaptureOptions(args));
    Check(quexal::ParseCaptureOptions({"--keys", std::string(input)}));
    for (const std::string& a : args) (void)quexal::ParseKeyName(a);
    return 0;
}
