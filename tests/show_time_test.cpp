/*
 * Checks how typed show times become a refresh or a step, and how refresh numbers convert to
 * nanoseconds and back. A parse yields either a time or an error message, and the two tables cover
 * the accepted and refused forms.
 */
#include "player/show_time.h"

#include <gtest/gtest.h>

namespace quexal {
namespace {

TEST(ShowTime, ReadsEveryForm) {
    struct Case {
        const char* text;
        ShowTime time;
    };
    // The limits are here too: 1000000000 s x 70.086 gives 70086000000 refreshes, and the largest
    // refresh is the top of 64 bits.
    const Case cases[] = {
        {"0", ShowTime::AtRefresh(0)},
        {"73.4", ShowTime::AtRefresh(5144)},  // 73.4 s x 70.086 = 5144.3
        {"1:13.4", ShowTime::AtRefresh(5144)},
        {"1:13", ShowTime::AtRefresh(5116)},  // 73 x 70.086 = 5116.3
        {"73", ShowTime::AtRefresh(5116)},
        {"0:00", ShowTime::AtRefresh(0)},
        // Refresh 1 begins at 14268184.8 ns: the ns before is still refresh 0.
        {"0.014268184", ShowTime::AtRefresh(0)},
        {"0.014268185", ShowTime::AtRefresh(1)},
        {"1000000000", ShowTime::AtRefresh(70'086'000'000)},
        {"step:1", ShowTime::AtStep(1)},
        {"step:19", ShowTime::AtStep(19)},
        {"refresh:0", ShowTime::AtRefresh(0)},
        {"refresh:18446744073709551615", ShowTime::AtRefresh(UINT64_MAX)},
    };
    for (const Case& c : cases) {
        const ParsedShowTime p = ParseShowTime(c.text);
        ASSERT_TRUE(p.time) << c.text << ": " << p.error;
        EXPECT_EQ(*p.time, c.time) << c.text;
    }
}

TEST(ShowTime, RefusesWhatIsNoTime) {
    // Near misses of accepted forms: ten decimals where nine pass, seconds of 60 or of one digit
    // after a colon, step 20 after the last step 19, and one more than the largest 64-bit number.
    for (const char* text : {"",        "-1",         "1e3",
                             "1.",      ".5",         "1.0000000001",
                             "1:5",     "1:60",       "1:5.0",
                             "1:123",   "::",         "1:2:03",
                             "step:0",  "step:20",    "step:",
                             "step:-1", "refresh:",   "refresh:1.5",
                             "73 s",    "1000000001", "refresh:18446744073709551616",
                             " 1"}) {
        const ParsedShowTime p = ParseShowTime(text);
        EXPECT_FALSE(p.time) << text;
        EXPECT_EQ(p.error, std::string("'") + text + "' is not a time: " + kShowTimeForms);
    }
}

// Seconds and the window's refresh clock agree at every boundary.
TEST(ShowTime, BoundariesMatchTheRefreshClock) {
    // Refresh 70086 begins at exactly 1000 s, while its neighbours fall between whole nanoseconds.
    // Starts must round up: refresh 1 begins at 14268185, since 14268184 still belongs to refresh
    // 0.
    for (uint64_t r : {0ull, 1ull, 2ull, 70085ull, 70086ull, 70087ull, 5144ull, 123456789ull}) {
        const uint64_t begins = RefreshBeginsAtNs(r);
        EXPECT_EQ(RefreshAtNs(begins), r);
        // Refresh 0 begins at 0, where subtracting one would wrap round.
        if (begins > 0) {
            EXPECT_EQ(RefreshAtNs(begins - 1), r - 1);
        }
    }
}

}  // namespace
}  // namespace quexal
