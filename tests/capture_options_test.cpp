/*
 * Feeds command lines to the capture tool's parser and compares the options or the error text that
 * come back with tables of expected results. ParseCaptureOptions comes first and settles what the
 * line alone can tell; ResolveShowTimes then turns times into refresh numbers against an outline
 * of the show. OutlineWithoutPlaying gives that outline where no play is needed, and OutlineShow
 * is the reference it is held to. The tests share two small text helpers but no state, so they can
 * run in any order.
 */
#include "capture_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quexal {
namespace {

// Splits at whitespace and knows no quotes, so an argument that holds a space or is empty cannot
// be written this way; such a test passes its vector to the parser directly. An empty line gives
// no arguments, while "--seed=" stays one word with an empty value after the sign.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Turns the keys into one text in their stored order, so a single comparison covers number, order
// and codes, and a failure prints readably: {30, 32} and {90, 27} become "30:32 90:27 ", with a
// space after each key, the last included.
std::string KeysText(const std::vector<ScriptedKey>& keys) {
    std::string out;
    for (const ScriptedKey& k : keys)
        out += std::to_string(k.refresh) + ":" + std::to_string(k.code) + " ";
    return out;
}

TEST(CaptureOptions, GoodCommandLinesGiveTheirOptions) {
    struct Case {
        std::string line;
        // Changes just the fields the line should set. The others keep their defaults and are
        // compared too, so an option that spills into another field fails its case.
        std::function<void(CaptureOptions&)> expect;  // applied to the defaults
    };
    const std::vector<Case> cases = {
        {"", [](CaptureOptions&) {}},
        {"--seed 7", [](CaptureOptions& o) { o.seed = 7; }},
        {"--seed=4294967295", [](CaptureOptions& o) { o.seed = 4294967295u; }},
        {"--seed 0", [](CaptureOptions& o) { o.seed = 0; }},
        {"--keys 30:space,60:f1,90:esc",
         [](CaptureOptions& o) {
             // The code for f1 is above 127: 0xBB is 187, so KeysText shows this list as "30:32
             // 60:187 90:27 ".
             o.keys = {{30, 32}, {60, 0xBB}, {90, 27}};
         }},
        // Unsorted and repeated refreshes keep their order: the display sorts stably.
        {"--keys 9:a,2:b,2:c",
         [](CaptureOptions& o) {
             o.keys = {{9, 'a'}, {2, 'b'}, {2, 'c'}};
         }},
        // A key is never empty: the comma right after a colon is the comma key.
        {"--keys 1:,,2::,3:0x2C",
         [](CaptureOptions& o) {
             // In "1:,,2::,3:0x2C" the first comma is the key and the second one separates; the
             // second colon after 2 is a key as well; 0x2C is 44, the comma again, given by its
             // code.
             o.keys = {{1, ','}, {2, ':'}, {3, ','}};
         }},
        {"--keys 0:ESC,18446744073709551615:0xff",
         [](CaptureOptions& o) {
             // The refresh is 2^64 - 1, the largest that a uint64_t holds, and ESC in capitals
             // gives the same 27 as esc.
             o.keys = {{0, 27}, {UINT64_MAX, 0xFF}};
         }},
        {"--keys=", [](CaptureOptions&) {}},
        {"--timeline t.tsv --raw show.raw --png out",
         [](CaptureOptions& o) {
             o.timeline = "t.tsv";
             o.raw = "show.raw";
             o.pngDir = "out";
         }},
        {"--png out --scale 3", [](CaptureOptions& o) { o.pngDir = "out", o.scale = 3; }},
        {"--video show.mp4", [](CaptureOptions& o) { o.video = "show.mp4"; }},
        {"--video=show.mkv --fps 59.94 --scale 2 --lossless",
         [](CaptureOptions& o) {
             // The rate is held as a fraction, so 59.94 is exact: 2997 / 50.
             o.video = "show.mkv", o.fps = VideoRate{2997, 50}, o.scale = 2, o.lossless = true;
         }},
        {"--video - --size chat",
         [](CaptureOptions& o) { o.video = "-", o.size = VideoSize::Chat; }},
        {"--video v.mp4 --size=share", [](CaptureOptions& o) { o.video = "v.mp4"; }},
        {"--png p --scale 1", [](CaptureOptions& o) { o.pngDir = "p", o.scale = 1; }},
        {"--video v.webm --scale 16", [](CaptureOptions& o) { o.video = "v.webm", o.scale = 16; }},
        {"--raw r --from refresh:100 --to refresh:700 --every 10",
         [](CaptureOptions& o) {
             // A time given as a refresh fills three things at once: the number, the ShowTime it
             // came from, and the text as typed, which later messages quote.
             o.raw = "r", o.from = 100, o.to = 700, o.every = 10;
             o.fromTime = ShowTime::AtRefresh(100), o.toTime = ShowTime::AtRefresh(700);
             o.fromText = "refresh:100", o.toText = "refresh:700";
         }},
        // Seconds name the refresh in progress: 73.4 s x 70.086 = 5144.3.
        {"--from 1:13.4 --to 80",
         [](CaptureOptions& o) {
             // The result is rounded down: 80 s x 70.086 = 5606.9, which lies in refresh 5606.
             o.from = 5144, o.to = 5606;
             o.fromTime = ShowTime::AtRefresh(5144), o.toTime = ShowTime::AtRefresh(5606);
             o.fromText = "1:13.4", o.toText = "80";
         }},
        // A step waits for the show to be known.
        {"--from step:16 --to step:17",
         [](CaptureOptions& o) {
             // The numbers from and to are left at their defaults here; ResolveShowTimes fills
             // them in once it has an outline.
             o.fromTime = ShowTime::AtStep(16), o.toTime = ShowTime::AtStep(17);
             o.fromText = "step:16", o.toText = "step:17";
         }},
        {"--to 0",
         [](CaptureOptions& o) { o.to = 0, o.toTime = ShowTime::AtRefresh(0), o.toText = "0"; }},
        {"--stats", [](CaptureOptions& o) { o.stats = true; }},
        {"--help", [](CaptureOptions& o) { o.help = true; }},
        {"-h --seed 3", [](CaptureOptions& o) { o.help = true, o.seed = 3; }},
        {"--version", [](CaptureOptions& o) { o.version = true; }},
    };
    for (const Case& c : cases) {
        // A line naming no output writes the table of --stats, which is one.
        std::string line = c.line;
        // Stays true when the line holds none of the names below. The search looks at the whole
        // line, values included, so a file name containing "--raw" would count as an output too.
        bool withStats = true;
        for (const char* output :
             {"--video", "--raw", "--png", "--timeline", "--stats", "--help", "-h", "--version"})
            if (line.find(output) != std::string::npos) withStats = false;
        if (withStats) line += " --stats";
        SCOPED_TRACE(line);
        const ParsedOptions parsed = ParseCaptureOptions(Words(line));
        // ASSERT leaves the whole test, not just this case, so the cases after a refused line are
        // not run.
        ASSERT_EQ(parsed.error, "");
        CaptureOptions want;
        // Set before the case's own changes, so that expect starts from what the completed line
        // asks for.
        want.stats = withStats;
        c.expect(want);
        const CaptureOptions& got = parsed.options;
        // The fields are compared one by one. A field added to CaptureOptions needs its own line
        // here, or no case in this table will notice it.
        EXPECT_EQ(got.seed, want.seed);
        EXPECT_EQ(KeysText(got.keys), KeysText(want.keys));
        EXPECT_EQ(got.timeline, want.timeline);
        EXPECT_EQ(got.raw, want.raw);
        EXPECT_EQ(got.pngDir, want.pngDir);
        EXPECT_EQ(got.video, want.video);
        EXPECT_EQ(got.fps, want.fps);
        EXPECT_EQ(got.scale, want.scale);
        EXPECT_EQ(got.from, want.from);
        EXPECT_EQ(got.to, want.to);
        EXPECT_EQ(got.fromTime, want.fromTime);
        EXPECT_EQ(got.toTime, want.toTime);
        EXPECT_EQ(got.fromText, want.fromText);
        EXPECT_EQ(got.toText, want.toText);
        EXPECT_EQ(got.every, want.every);
        EXPECT_EQ(got.stats, want.stats);
        EXPECT_EQ(got.help, want.help);
        EXPECT_EQ(got.version, want.version);
        EXPECT_EQ(got.lossless, want.lossless);
        EXPECT_EQ(got.size, want.size);
    }
}

// Holds the default and the help text together: changing the seed without the help, or the help
// without the seed, fails here.
TEST(CaptureOptions, TheDefaultSeedIsFixedAndNamedInTheHelp) {
    EXPECT_EQ(ParseCaptureOptions({}).options.seed, 1u);
    EXPECT_NE(UsageText().find("default 1"), std::string::npos);
}

// Options that only shape the show, such as a seed, keys or a start, do not count as outputs. The
// flag and the start of the message are both checked.
TEST(CaptureOptions, ACallWithoutAnOutputIsRefusedAndShowsTheUsagesStart) {
    for (const char* line : {"", "--seed 3", "--keys 5:esc --from 10"}) {
        SCOPED_TRACE(line);
        const ParsedOptions parsed = ParseCaptureOptions(Words(line));
        EXPECT_TRUE(parsed.noOutput);
        EXPECT_TRUE(parsed.error.starts_with("nothing to write: name an output")) << parsed.error;
    }
    // The table of --stats counts as an output, so this line is not refused for lacking one.
    EXPECT_FALSE(ParseCaptureOptions(Words("--stats --seed 2")).noOutput);
    // The short usage must be the very beginning of the full one, cut after its opening paragraph,
    // so the two cannot drift apart.
    EXPECT_TRUE(UsageText().starts_with(UsageStart()));
    EXPECT_TRUE(UsageStart().starts_with("Usage: quexal-capture [options]\n\nPlays"));
    EXPECT_TRUE(UsageStart().ends_with("every time.\n"));
}

// Whole messages are compared, so any change of wording must be made here too.
TEST(CaptureOptions, BadCommandLinesSayWhatIsWrong) {
    struct Case {
        std::string line;
        std::string message;
    };
    // Many of these lines also lack an output, yet the expected message names the more specific
    // mistake: "--scale 2" is told about --scale, not that there is nothing to write. Numbers fail
    // in two ways: 17 can be read but is out of range, while 99999999999999999999 is beyond 64
    // bits and is called no number. In "1:a,,2:b" the first comma ends the key a, so the second
    // leaves an empty entry.
    const std::vector<Case> cases = {
        {"--bogus", "unknown option '--bogus' (see --help)"},
        {"-x", "unknown option '-x' (see --help)"},
        {"show.raw", "unexpected argument 'show.raw'"},
        {"--seed", "--seed needs a value"},
        {"--stats --timeline", "--timeline needs a value"},
        {"--seed x", "--seed: 'x' is not a number from 0 to 4294967295"},
        {"--seed -1", "--seed: '-1' is not a number from 0 to 4294967295"},
        {"--seed +1", "--seed: '+1' is not a number from 0 to 4294967295"},
        {"--seed 4294967296", "--seed: '4294967296' is not a number from 0 to 4294967295"},
        {"--seed=", "--seed: '' is not a number from 0 to 4294967295"},
        {"--seed 1 --seed 2", "--seed is given twice"},
        {"--stats=yes", "--stats takes no value"},
        {"--from 1e3",
         "--from: '1e3' is not a time: seconds (73.4), m:ss.s (1:13.4), step:N (1..19) or "
         "refresh:N"},
        {"--to refresh:18446744073709551616",
         "--to: 'refresh:18446744073709551616' is not a time: seconds (73.4), m:ss.s (1:13.4), "
         "step:N (1..19) or refresh:N"},
        {"--to step:20",
         "--to: 'step:20' is not a time: seconds (73.4), m:ss.s (1:13.4), step:N (1..19) or "
         "refresh:N"},
        {"--from 10 --to 9", "--from 10 is after --to 9"},
        {"--to 9 --from 0:10", "--from 0:10 is after --to 9"},
        {"--every 0", "--every 0: must be at least 1"},
        {"--every x", "--every: 'x' is not a number of refreshes"},
        {"--scale 0", "--scale 0 is out of range: 1 to 16"},
        {"--scale 17", "--scale 17 is out of range: 1 to 16"},
        {"--scale 99999999999999999999",
         "--scale: '99999999999999999999' is not a number from 1 to 16"},
        {"--raw=", "--raw needs a file name"},
        {"--video=", "--video needs a file name"},
        {"--fps 60", "--fps changes nothing without --video"},
        {"--png p --fps 60", "--fps changes nothing without --video"},
        {"--raw r --lossless", "--lossless changes nothing without --video"},
        {"--stats --size chat", "--size changes nothing without --video"},
        {"--video v.mp4 --size small", "--size: 'small' is not share or chat"},
        {"--scale 2", "--scale changes nothing without --png or --video"},
        {"--raw r --scale 2", "--scale changes nothing without --png or --video"},
        {"--video v.mp4 --every 2",
         "--every changes nothing without --raw or --png (a video keeps every refresh)"},
        {"--timeline t --every 2",
         "--every changes nothing without --raw or --png (a video keeps every refresh)"},
        {"--video - --stats", "--stats prints to the standard output, which --video - fills"},
        {"--lossless=1", "--lossless takes no value"},
        {"-h --help", "--help is given twice"},
        {"--fps 60 --video s.mp4 --fps 30", "--fps is given twice"},
        {"--video s.mp4 --fps 0", "--fps: '0' is not from 1 to 1000 frames a second"},
        {"--video s.mp4 --fps", "--fps needs a value"},
        {"--keys 30", "--keys: '30' is not R:KEY"},
        {"--keys space", "--keys: 'space' is not R:KEY"},
        {"--keys 5:a,space", "--keys: 'space' is not R:KEY"},
        {"--keys x:esc", "--keys: in 'x:esc', 'x' is not a refresh"},
        {"--keys :esc", "--keys: in ':esc', '' is not a refresh"},
        {"--keys -1:esc", "--keys: in '-1:esc', '-1' is not a refresh"},
        {"--keys 30:", "--keys: '30:' names no key"},
        {"--keys 30:foo", "--keys: unknown key 'foo' in '30:foo'"},
        {"--keys 30:f13", "--keys: unknown key 'f13' in '30:f13'"},
        {"--keys 30:f0", "--keys: unknown key 'f0' in '30:f0'"},
        {"--keys 30:0x100", "--keys: unknown key '0x100' in '30:0x100'"},
        {"--keys 30:0xg1", "--keys: unknown key '0xg1' in '30:0xg1'"},
        {"--keys 30:0x", "--keys: unknown key '0x' in '30:0x'"},
        {"--keys 1:a,", "--keys: the list ends with a comma"},
        {"--keys 1:a,,2:b", "--keys: '' is not R:KEY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ParseCaptureOptions(Words(c.line)).error, c.message);
    }
}

// The arguments are given ready split, as Words would break them at the spaces. The space after
// "3:" is the key itself, code 32; a tab in the same place is refused.
TEST(CaptureOptions, ValuesMayHoldSpacesWhenGivenAsOneArgument) {
    const ParsedOptions parsed =
        ParseCaptureOptions({"--timeline", "my show.tsv", "--keys", "3: ,4:esc"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.timeline, "my show.tsv");
    EXPECT_EQ(KeysText(parsed.options.keys), "3:32 4:27 ");
    EXPECT_EQ(ParseCaptureOptions({"--keys", "3:\t"}).error, "--keys: unknown key '\t' in '3:\t'");
}

// Names are matched without regard to case, but a single character keeps its own: a and A are
// different keys. A lone 0 is the character, code 48, whereas 0x00 is the code 0.
TEST(CaptureOptions, EveryKeyNameGivesTheCodeReadKeyReturns) {
    struct Case {
        const char* name;
        int code;
    };
    // The function keys are no unbroken run: f1 to f10 go from 0xBB to 0xC4, then f11 jumps to
    // 0xD7, so f11 and f12 cannot be counted on from f10.
    const Case cases[] = {
        {"esc", 27},   {"space", 32},  {"enter", 13},  {"f1", 0xBB},    {"f2", 0xBC},
        {"f3", 0xBD},  {"f4", 0xBE},   {"f5", 0xBF},   {"f6", 0xC0},    {"f7", 0xC1},
        {"f8", 0xC2},  {"f9", 0xC3},   {"f10", 0xC4},  {"f11", 0xD7},   {"f12", 0xD8},
        {"up", 0xC8},  {"down", 0xD0}, {"left", 0xCB}, {"right", 0xCD}, {"Esc", 27},
        {"F10", 0xC4}, {"SPACE", 32},  {"a", 'a'},     {"A", 'A'},      {"0", '0'},
        {"~", '~'},    {" ", ' '},     {",", ','},     {"0x00", 0},     {"0x1b", 27},
        {"0X1B", 27},  {"0xff", 255},  {"0x7", 7},     {"0xC8", 0xC8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto code = ParseKeyName(c.name);
        // Code 0 is a good result, for 0x00, so success is told by whether there is a value and
        // not by the value being nonzero.
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, c.code);
    }
    // Refused are the empty name, control characters, near misses such as upp, hex digits without
    // 0x, and 0x followed by no digit, three digits or a letter that is not hex.
    for (const char* bad : {"", "\x7f", "\x1b", "escape", "ff", "0x", "0x123", "0xz", "upp"})
        EXPECT_FALSE(ParseKeyName(bad).has_value()) << bad;
}

// Steps and the show's end against a show of 1000 refreshes whose step 3
// begins at 500 and never reaches step 4 (an Escape).
TEST(CaptureOptions, TimesResolveAgainstTheShowAndPastItsEndAreRefused) {
    ShowOutline show;
    show.seed = 1;
    show.keys = true;
    show.refreshes = 1000;
    // Indexed by step number: step 1 begins at 0, step 2 at 200 and step 3 at 500, and entry 0
    // belongs to no step that can be named. The resize below adds default entries, which stand for
    // the steps not reached.
    show.stepStarts = {0, 0, 200, 500};
    show.stepStarts.resize(kLastNamedStep + 1);
    struct Case {
        std::string line;
        std::string error;
        // Read only when error is empty; the refused cases put 0, 0 here as filler.
        uint64_t from, to;
    };
    const std::string length = "the show with seed 1 and these keys has 1000 refreshes (14.3 s)";
    // A --to at a step stops one refresh before it begins, so step:3 gives 499, and step:1 would
    // end before refresh 0. Seconds are rounded down: 14.26 x 70.086 = 999.4 is the last refresh,
    // 14.27 gives 1000.1 and is past the end. A bound left out keeps its default, so to stays at
    // UINT64_MAX and is not cut to 999.
    const Case cases[] = {
        {"", "", 0, UINT64_MAX},
        {"--from step:2 --to step:3", "", 200, 499},
        {"--from step:3", "", 500, UINT64_MAX},
        {"--to refresh:999", "", 0, 999},
        {"--from refresh:999 --to refresh:999", "", 999, 999},
        {"--to 14.26", "", 0, 999},
        {"--to refresh:1000", "--to refresh:1000 is past the end: " + length, 0, 0},
        {"--to 14.27", "--to 14.27 is past the end: " + length, 0, 0},
        {"--from 1:00", "--from 1:00 is past the end: " + length, 0, 0},
        {"--from step:4", "--from step:4 is past the end: " + length, 0, 0},
        {"--to step:19", "--to step:19 is past the end: " + length, 0, 0},
        {"--to step:1", "--to step:1 ends before the show begins", 0, 0},
        {"--from step:3 --to refresh:400", "--from step:3 is after --to refresh:400", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // --stats: an output, which a command line must name.
        ParsedOptions parsed = ParseCaptureOptions(Words(c.line + " --stats"));
        // The parser must accept even the lines refused below: it knows neither the show's length
        // nor where a step begins, so "step:3" after "refresh:400" passes here.
        ASSERT_EQ(parsed.error, "");
        // Returns the error text, empty on success, and writes the refresh numbers into the
        // options it is given.
        EXPECT_EQ(ResolveShowTimes(parsed.options, show), c.error);
        if (!c.error.empty()) continue;
        EXPECT_EQ(parsed.options.from, c.from);
        EXPECT_EQ(parsed.options.to, c.to);
    }
}

// Where the times are resolved without playing the show first, they resolve
// and are refused exactly as against the show played; the rest need the play.
TEST(CaptureOptions, TimesResolvedWithoutPlayingAsAgainstTheShowPlayed) {
    const std::string shortened = "--seed 7 --keys 300:space,1200:space,2000:x,2500:esc";
    // Listed out of order on purpose: the key at 1200 comes first in the show although it is
    // written last.
    const std::string skipped = "--seed 7 --keys 2000:x,1200:space";
    struct Case {
        std::string line;
        bool played;  // the show must be played first
    };
    // With keys, the limit is the earliest one's refresh: with a key at 300, refresh 300 is
    // settled without a play and 301 is not. For the second list, 17.1 s is refresh 1198 and 17.2
    // s is 1205, on either side of 1200. The lines without keys need no play on either side of
    // 7726, but a step does.
    const Case cases[] = {
        {"--to refresh:0", false},
        {"--from 12.5 --to 1:40", false},
        {"--seed 9 --from refresh:7725", false},
        {"--from refresh:7726", false},
        {"--to 1:50.3", false},
        {shortened + " --from refresh:100 --to refresh:300", false},
        {shortened + " --to refresh:301", true},
        {shortened + " --to refresh:7725", true},
        {skipped + " --from 17.1", false},
        {skipped + " --from 17.2", true},
        {"--from step:2", true},
        {"--from refresh:5 --to step:3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ParsedOptions parsed = ParseCaptureOptions(Words(c.line + " --stats"));
        ASSERT_EQ(parsed.error, "");
        const std::optional<ShowOutline> known = OutlineWithoutPlaying(parsed.options);
        // An empty result means that the show has to be played first; there is then no outline to
        // compare.
        EXPECT_EQ(!known, c.played);
        if (!known) continue;
        // Two copies, because resolving writes into the options; with one, the second call would
        // start from the first call's results.
        CaptureOptions quick = parsed.options, played = parsed.options;
        EXPECT_EQ(ResolveShowTimes(quick, *known),
                  ResolveShowTimes(played, OutlineShow(played.seed, played.keys)));
        EXPECT_EQ(quick.from, played.from);
        EXPECT_EQ(quick.to, played.to);
    }
}

// The count starts at from and not at refresh 0: 10, 17, 24, 31, where multiples of 7 would give
// 14, 21, 28. The end is included, as 31 shows.
TEST(CaptureOptions, KeptRefreshesRunFromFromToToEveryNth) {
    CaptureOptions o;
    o.from = 10;
    o.to = 31;
    o.every = 7;
    std::vector<uint64_t> kept;
    for (uint64_t r = 0; r < 100; ++r)
        if (o.Keeps(r)) kept.push_back(r);
    EXPECT_EQ(kept, (std::vector<uint64_t>{10, 17, 24, 31}));
    // Default options keep both ends of the 64-bit range, so a run given no bounds leaves out
    // neither its first refresh nor a late one.
    EXPECT_TRUE(CaptureOptions{}.Keeps(0));
    EXPECT_TRUE(CaptureOptions{}.Keeps(UINT64_MAX));
}

}  // namespace
}  // namespace quexal
