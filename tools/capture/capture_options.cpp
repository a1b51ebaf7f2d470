/*
 * Turns the command line into CaptureOptions in two stages. ParseCaptureOptions reads the
 * arguments, then checks how they combine, and stops at the first error. A --from or --to that is
 * not a plain refresh stays a ShowTime until ResolveShowTimes settles it against a ShowOutline,
 * and OutlineWithoutPlaying tells whether that outline can be had without playing the show.
 * Problems come back as a line of text, empty when there is none. The usage text is here too, and
 * UsageStart depends on its blank lines.
 */
#include "capture_options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <set>

namespace quexal {

namespace {

// The names are in lower case because ParseKeyName lowers its input before it compares, so "F1"
// and "f1" give the same code.
struct NamedKey {
    const char* name;
    uint8_t code;
};

// Extended keys give their scan code with bit 7 set: F1..F10 are scan codes
// 3Bh..44h, F11 and F12 57h and 58h; the arrows 48h, 50h, 4Bh, 4Dh.
constexpr std::array<NamedKey, 19> kNamedKeys = {{
    {"esc", 27},  {"space", 32},  {"enter", 13},  {"f1", 0xBB},    {"f2", 0xBC},
    {"f3", 0xBD}, {"f4", 0xBE},   {"f5", 0xBF},   {"f6", 0xC0},    {"f7", 0xC1},
    {"f8", 0xC2}, {"f9", 0xC3},   {"f10", 0xC4},  {"f11", 0xD7},   {"f12", 0xD8},
    {"up", 0xC8}, {"down", 0xD0}, {"left", 0xCB}, {"right", 0xCD},
}};

std::string Lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values other than EOF, which a plain char above 7Fh
    // can be, hence the step through unsigned char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Plain decimal digits, nothing else, within 0..max.
std::optional<uint64_t> ParseNumber(std::string_view text, uint64_t max) {
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for 64 bits sets ec, so 18446744073709551616 is refused and does not wrap
    // round to 0. The caller's max narrows the range further.
    if (ec != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
    return value;
}

// Appended piece by piece: GCC 12 warns of a false overlap (-Wrestrict) on a
// one-character literal + std::string&& concatenation in optimised builds.
std::string Quoted(std::string_view s) {
    std::string quoted(1, '\'');
    quoted += s;
    quoted += '\'';
    return quoted;
}

// "R:KEY,R:KEY,...". A key is never empty, so a comma right after the colon
// is the comma key itself, not a separator.
std::string ParseKeyList(std::string_view list, std::vector<ScriptedKey>& keys) {
    size_t at = 0;
    while (at < list.size()) {
        const size_t colon = list.find(':', at);
        const size_t comma = list.find(',', at);
        // A comma before the next colon means that this entry has no colon of its own, as "20" in
        // "10:a,20,30:b". When there is no comma at all, comma - at is a huge count, which substr
        // cuts to the end of the list.
        if (colon == std::string_view::npos || (comma != std::string_view::npos && comma < colon)) {
            const std::string_view entry = list.substr(at, comma - at);
            return "--keys: " + Quoted(entry) + " is not R:KEY";
        }
        const std::string_view refresh = list.substr(at, colon - at);
        const auto r = ParseNumber(refresh, UINT64_MAX);
        // The search starts one character into the key, so that this character may itself be a
        // comma: in "5:,,7:a" the first entry is "5:,", its key the comma, and the next entry
        // starts at the 7. A colon that ends the list leaves end right behind it, and the empty
        // name is reported below.
        size_t end = colon + 1 < list.size() ? list.find(',', colon + 2) : colon + 1;
        if (end == std::string_view::npos) end = list.size();
        const std::string_view entry = list.substr(at, end - at);
        if (!r) return "--keys: in " + Quoted(entry) + ", " + Quoted(refresh) + " is not a refresh";
        const std::string_view name = list.substr(colon + 1, end - colon - 1);
        if (name.empty()) return "--keys: " + Quoted(entry) + " names no key";
        const auto code = ParseKeyName(name);
        if (!code) return "--keys: unknown key " + Quoted(name) + " in " + Quoted(entry);
        keys.push_back({*r, *code});
        at = end + 1;
        // Here a separator was the last character, as in "10:a,". The loop would end without
        // noticing it, since at has reached the list's size. A last entry without a comma has end
        // at the size itself and does not match.
        if (end + 1 == list.size()) return "--keys: the list ends with a comma";
    }
    return {};
}

}  // namespace

// A single character stands for its own code with its case kept: "A" is 65, "a" is 97, and "5" is
// the character 53, not the number 5. Longer names go through the table first and then through the
// hexadecimal form.
std::optional<uint8_t> ParseKeyName(std::string_view name) {
    if (name.size() == 1) {
        const auto c = static_cast<unsigned char>(name[0]);
        if (c >= 0x20 && c <= 0x7E) return c;
        return std::nullopt;
    }
    const std::string lower = Lower(name);
    for (const NamedKey& k : kNamedKeys)
        if (lower == k.name) return k.code;
    // One or two digits after "0x" keep the value within 0 to 255, so the cast to a byte loses
    // nothing: "0x1B" gives 27. The prefix is skipped by hand because from_chars does not accept
    // it.
    if (lower.size() >= 3 && lower.size() <= 4 && lower.starts_with("0x")) {
        unsigned value = 0;
        const char* first = lower.data() + 2;
        const char* last = lower.data() + lower.size();
        const auto [end, ec] = std::from_chars(first, last, value, 16);
        if (ec == std::errc() && end == last) return static_cast<uint8_t>(value);
    }
    return std::nullopt;
}

ParsedOptions ParseCaptureOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    CaptureOptions& o = parsed.options;
    std::set<std::string> seen;
    // Returns a copy of parsed, so the options read before the error are still in it beside the
    // message.
    auto fail = [&parsed](std::string why) {
        parsed.error = std::move(why);
        return parsed;
    };

    for (size_t a = 0; a < args.size(); ++a) {
        std::string option = args[a];
        std::optional<std::string> value;
        // The split is at the first "=", so "--raw=a=b" has the value "a=b". "--raw=" has an empty
        // value, which is not the same as none: the next argument is not taken in its place.
        if (const size_t eq = option.find('=');
            option.starts_with("--") && eq != std::string::npos) {
            value = option.substr(eq + 1);
            option.resize(eq);
        }
        if (!option.starts_with("-")) return fail("unexpected argument " + Quoted(option));

        // Renamed before the check for repeats, so "-h --help" counts as given twice.
        if (option == "-h") option = "--help";
        const bool flag = option == "--stats" || option == "--help" || option == "--version" ||
                          option == "--lossless" || option == "--crt";
        const bool known = flag || option == "--seed" || option == "--keys" ||
                           option == "--timeline" || option == "--raw" || option == "--png" ||
                           option == "--video" || option == "--fps" || option == "--scale" ||
                           option == "--size" || option == "--from" || option == "--to" ||
                           option == "--every";
        if (!known) return fail("unknown option " + Quoted(option) + " (see --help)");
        if (!seen.insert(option).second) return fail(option + " is given twice");
        if (flag) {
            if (value) return fail(option + " takes no value");
            if (option == "--stats")
                o.stats = true;
            else if (option == "--lossless")
                o.lossless = true;
            else if (option == "--crt")
                o.crt = true;
            else if (option == "--version")
                o.version = true;
            else
                o.help = true;
            continue;
        }
        // The next argument becomes the value whatever it looks like, which lets "--video -"
        // through. ++a keeps the loop from reading it again as an option.
        if (!value) {
            if (a + 1 >= args.size()) return fail(option + " needs a value");
            value = args[++a];
        }
        const std::string& v = *value;
        auto number = [&](uint64_t max) { return ParseNumber(v, max); };
        auto notNumber = [&](const char* range) {
            return fail(option + ": " + Quoted(v) + " is not a number " + range);
        };

        if (option == "--seed") {
            const auto n = number(UINT32_MAX);
            if (!n) return notNumber("from 0 to 4294967295");
            o.seed = static_cast<uint32_t>(*n);
        } else if (option == "--keys") {
            if (std::string why = ParseKeyList(v, o.keys); !why.empty()) return fail(why);
        } else if (option == "--timeline" || option == "--raw" || option == "--png" ||
                   option == "--video") {
            if (v.empty()) return fail(option + " needs a file name");
            (option == "--timeline" ? o.timeline
             : option == "--raw"    ? o.raw
             : option == "--png"    ? o.pngDir
                                    : o.video) = v;
        } else if (option == "--fps") {
            const ParsedRate rate = ParseVideoRate(v);
            if (!rate.error.empty()) return fail(rate.error);
            o.fps = rate.rate;
        } else if (option == "--scale") {
            // Parsed without a limit so that a number that is too large gets the message about the
            // range, and only text that is no number gets the other. The range check also has to
            // come before the cast to int.
            const auto n = number(UINT64_MAX);
            if (!n) return notNumber("from 1 to 16");
            if (*n < 1 || *n > kLargestScale)
                return fail("--scale " + v + " is out of range: 1 to " +
                            std::to_string(kLargestScale));
            o.scale = static_cast<int>(*n);
        } else if (option == "--size") {
            if (v == "share")
                o.size = VideoSize::Share;
            else if (v == "chat")
                o.size = VideoSize::Chat;
            else
                return fail("--size: " + Quoted(v) + " is not share or chat");
        } else if (option == "--from" || option == "--to") {
            const ParsedShowTime t = ParseShowTime(v);
            if (!t.time) return fail(option + ": " + t.error);
            const bool from = option == "--from";
            (from ? o.fromTime : o.toTime) = t.time;
            (from ? o.fromText : o.toText) = v;
            // A plain refresh can be stored at once. Other kinds wait in fromTime or toTime for
            // ResolveShowTimes, and the text as typed is kept for its messages.
            if (t.time->kind == ShowTime::Kind::kRefresh) (from ? o.from : o.to) = t.time->refresh;
        } else {
            // This branch is --every: the check for known options above has let no other name get
            // this far.
            const auto n = number(UINT64_MAX);
            if (!n) return notNumber("of refreshes");
            if (*n == 0) return fail("--every 0: must be at least 1");
            o.every = *n;
        }
    }
    // Equal values pass and keep one refresh. Times that are not settled yet meet the same check
    // at the end of ResolveShowTimes.
    if (o.from > o.to) return fail("--from " + o.fromText + " is after --to " + o.toText);
    // Help and version need no output, so they leave before the checks on combinations. A mistake
    // in the arguments themselves, such as an unknown option after --help, has already been
    // reported by then.
    if (o.help || o.version) return parsed;

    // An option that shapes an output changes nothing without it.
    const bool video = !o.video.empty();
    // These checks ask which options were given, not what they hold, because an explicit "--size
    // share" equals the default and would otherwise go unnoticed.
    if (!video) {
        for (const char* shaping : {"--fps", "--lossless", "--size", "--crt"})
            if (seen.count(shaping))
                return fail(std::string(shaping) + " changes nothing without --video");
    }
    if (seen.count("--scale") && !video && o.pngDir.empty())
        return fail("--scale changes nothing without --png or --video");
    if (seen.count("--every") && o.raw.empty() && o.pngDir.empty())
        return fail("--every changes nothing without --raw or --png (a video keeps every refresh)");
    if (o.video == "-" && o.stats)
        return fail("--stats prints to the standard output, which --video - fills");
    if (!video && o.raw.empty() && o.pngDir.empty() && o.timeline.empty() && !o.stats) {
        // Sets this failure apart from the others, which leave the flag alone. "--seed 3" by
        // itself ends here, while "--scale 2" by itself has been refused above.
        parsed.noOutput = true;
        return fail(
            "nothing to write: name an output, --video FILE, --png DIR, --raw FILE, "
            "--timeline FILE or --stats (--help tells them all)");
    }
    return parsed;
}

std::string UsageStart() {
    const std::string text = UsageText();
    const size_t description = text.find("\n\n");
    // The first blank line follows the usage line and the second follows the description, so the
    // result is those two parts with a final newline. Without a second blank line in UsageText,
    // end + 1 would wrap to 0 and the result would be empty.
    const size_t end = text.find("\n\n", description + 2);
    return text.substr(0, end + 1);
}

std::string ResolveShowTimes(CaptureOptions& o, const ShowOutline& show) {
    for (const bool from : {true, false}) {
        const std::optional<ShowTime>& time = from ? o.fromTime : o.toTime;
        if (!time) continue;
        const std::string& text = from ? o.fromText : o.toText;
        const std::string option = from ? "--from " : "--to ";
        std::optional<uint64_t> refresh = show.RefreshOf(*time);
        // refreshes is a count, so the last refresh that exists is refreshes - 1.
        if (!refresh || *refresh >= show.refreshes)
            return option + text + " is past the end: " + show.Length();
        // --to is inclusive, so a step named there ends one refresh before it starts: if step 17
        // starts at refresh 5000, "--to step:17" gives 4999. A start at 0 has to be refused first,
        // as the unsigned value would wrap.
        if (!from && time->kind == ShowTime::Kind::kStep) {
            if (*refresh == 0) return "--to " + text + " ends before the show begins";
            --*refresh;
        }
        (from ? o.from : o.to) = *refresh;
    }
    // "--from step:17 --to step:17" is caught here, since its end lies one refresh before its
    // start.
    if (o.from > o.to) return "--from " + o.fromText + " is after --to " + o.toText;
    return {};
}

std::optional<ShowOutline> OutlineWithoutPlaying(const CaptureOptions& o) {
    uint64_t reached = kRefreshesWithoutKeys - 1;  // a refresh every show reaches
    // The earliest key bounds what is certain, because a key may end the show early. With keys at
    // 500 and 900 in a longer show, "--to refresh:400" can be answered now, but "--to refresh:700"
    // returns nothing and the show has to be played.
    for (const ScriptedKey& key : o.keys) reached = std::min(reached, key.refresh);
    for (const std::optional<ShowTime>& time : {o.fromTime, o.toTime}) {
        if (!time) continue;
        // Where a step starts is not known without playing, so one such time is enough to give up.
        if (time->kind == ShowTime::Kind::kStep) return std::nullopt;
        // Past the end of a show a key cut short: only its play tells its length.
        if (time->refresh > reached && !o.keys.empty()) return std::nullopt;
    }
    // The step starts are left unset, which is enough because no remaining time names a step. With
    // keys, refreshes is still the length without them, and the real show may be shorter. Without
    // keys, a time past the end gets this far and is refused by ResolveShowTimes.
    ShowOutline outline;
    outline.seed = o.seed;
    outline.keys = !o.keys.empty();
    outline.refreshes = kRefreshesWithoutKeys;
    return outline;
}

// Key names, ranges and defaults are written out by hand here, so a change to kNamedKeys, to
// kLargestScale or to an option has to be made in this text as well. The first two blank lines
// have to stay where they are for UsageStart.
std::string UsageText() {
    return R"(Usage: quexal-capture [options]

Plays the whole show on a headless display with a virtual 70.086 Hz clock, as
fast as the machine computes it. A seed and a key script give the same show
every time.

  --seed N         seeds the random generator (0..4294967295; default 1)
  --keys LIST      comma-separated R:KEY; the key enters the keyboard queue
                   when refresh R begins. KEY: esc, space, enter, f1..f12, up,
                   down, left, right, one printable character, or 0xNN
  --timeline FILE  tab-separated, a line per refresh from refresh 0:
                   refresh, time_ms (when it began), step (1..18 or
                   farewell) and scene that copied the frame on screen (before
                   the first copy, the one in progress), loop (Loop when that
                   frame was copied, or -1)
  --raw FILE       per kept refresh the 64000 palette indices on screen, then
                   the DAC as 256 x (R, G, B) of 0..63: 64768 bytes
  --png DIR        an indexed PNG per kept refresh, DIR/000123.png, made if
                   missing; the DAC is its palette
  --video FILE     the refreshes from --from to --to as a video, by FILE's
                   extension: .mp4 to share (H.264 High, 4:2:0, BT.709, 60
                   frames a second, 1600 x 1200: every pixel a 5 x 6 block);
                   .mkv the exact archive (FFV1, one frame per refresh at
                   70.086 a second, the 320 x 200 frame itself shown 4:3,
                   every colour as the DAC gave it); .webm for web pages
                   (VP9, 60 a second). - writes Matroska to the
                   standard output (H.264, or FFV1 with --lossless), as does
                   a pipe or a device without one of these extensions; an
                   .mp4 pipe gets fragmented MP4. A file is written as a
                   hidden file beside FILE, renamed when complete: an
                   interrupted run (Ctrl+C) leaves no file. A progress bar
                   when standard error is a terminal
  --lossless       the exact video: FFV1 (.mkv or -)
  --crt            the video with the VGA monitor's look (scan lines, glow,
                   grille); at 1600 x 1200 and larger (--scale 5 and up),
                   not in the exact archive
  --size chat      a small video for a chat's upload limit: 640 x 400 shown
                   4:3 (every pixel a 2 x 2 block), under 8 MB for 20 s
                   (.mp4 or -); --size share is the default
  --fps R          the video at R frames a second (1..1000: 60, 59.94,
                   30000/1001): each frame is the refresh on screen when a
                   monitor at R Hz would draw it
  --scale N        PNGs and video N times larger (1..16), 320N x 240N with the
                   4:3 shape of the monitor; without it the PNGs and the
                   .mkv are the bare 320 x 200, the other videos 1600 x 1200.
                   A video's pixels are exact blocks when N is a multiple of
                   5 (and in the .mkv archive at any N); else the picture is
                   drawn as the window draws it, crisp then smoothed once
  --from T         first refresh kept by --raw, --png and --video (default 0).
                   T: seconds (73.4), m:ss.s (1:13.4), the refresh in
                   progress then; step:N (1..19, 19 the farewell), where step
                   N starts (its first frame); refresh:N
  --to T           last refresh kept, inclusive (default: the end of the
                   show); step:N ends with the refresh before step N starts,
                   so --from step:16 --to step:17 is step 16. A time past
                   the end of the show is refused
  --every N        keep every N-th refresh counted from --from (default 1);
                   --raw and --png only
  --stats          after the show, a table per step and the simulated time
                   against the wall time
  --help, -h       this text
  --version        the tool's version

Once the show is over the screen is back in text mode: the refresh in which
that happens is written black. Without --timeline and --stats the show stops
after --to. Every file is written as a hidden file beside its name and renamed
once complete; a device or a pipe (/dev/null, /dev/stdout) is written straight
into. Exit status: 0 when the show ran, 1 when an output could not be written
(one line names it), 2 for a bad command line or an option that changes
nothing without the output it shapes.
)";
}

}  // namespace quexal
