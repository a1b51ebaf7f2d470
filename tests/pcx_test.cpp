/*
 * Checks the PCX reader from two sides: byte images built in memory and handed straight to Decode,
 * and files laid out in a scratch current directory and reached through ChargeImage. The first
 * group reads pixels back with GetPoint and compares size, header and colour table, also after a
 * refused file. The second captures stderr, because what is said depends on when a run begins:
 * ReportViewerPictures opens a run, and a fault it has reported is not repeated by later loads.
 * Tests of that group therefore arrange the folder, the start of the run and the loads in a
 * deliberate order.
 */
#include "graphics/pcx.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backends/headless/headless.h"
#include "graphics/builtin_pictures.h"
#include "pcx_files.h"
#include "sequence/quexal.h"

namespace quexal {
namespace {

// Reads count pixels from column 0 of row y. A count above the width is allowed and simply reads
// on through the block, which is how bytes behind a small picture are inspected.
std::vector<uint8_t> Row(const TPCXImg& img, uint16_t y, uint16_t count) {
    std::vector<uint8_t> row;
    for (uint16_t x = 0; x < count; ++x) row.push_back(img.GetPoint(x, y));
    return row;
}

std::vector<uint8_t> Repeat(uint8_t v, size_t n) { return std::vector<uint8_t>(n, v); }

// Takes the first list by value, so the caller's list stays as it was and the grown copy is
// returned.
std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// With y at 0 the column is the byte address, so this covers the whole 64K block whatever the
// width, even after a failure has cleared the header. The counter has 32 bits because a 16-bit one
// would wrap before reaching 65536.
bool AllZero(const TPCXImg& img) {
    for (uint32_t a = 0; a < 65536; ++a)
        if (img.GetPoint(static_cast<uint16_t>(a), 0) != 0) return false;
    return true;
}

TEST(PcxDecoding, CodeBytesStorePixelsAndRuns) {
    struct Case {
        const char* what;
        uint16_t width;
        std::vector<uint8_t> codes, pixels;
    };
    const std::vector<Case> cases = {
        {"00h..BFh are pixels", 4, {0x00, 0x7F, 0xBF, 0x01}, {0x00, 0x7F, 0xBF, 0x01}},
        {"C1h v stores one v", 3, {0xC1, 0xFE, 0xC1, 0xC5, 0x05}, {0xFE, 0xC5, 0x05}},
        {"FFh v stores 63 copies", 64, {0xFF, 0x07, 0x09}, Join(Repeat(7, 63), {9})},
        {"C0h consumes its byte and stores nothing", 2, {0xC0, 0x33, 0x44, 0x55}, {0x44, 0x55}},
        {"a run carries on into the next row", 2, {0xC3, 0x08, 0x01}, {8, 8, 8, 1}},
    };
    for (const Case& c : cases) {
        // The height follows from the expected pixels, so each case must list whole rows. In the
        // last case 4 pixels at width 2 give 2 rows, and the run C3h 08h fills row 0 and the first
        // column of row 1 before the plain 01h.
        const auto height = static_cast<uint16_t>(c.pixels.size() / c.width);
        TPCXImg img;
        ASSERT_EQ(img.Decode(PcxFile(c.width, height, c.codes)), nullptr) << c.what;
        EXPECT_EQ(img.Taille, static_cast<int32_t>(c.pixels.size())) << c.what;
        std::vector<uint8_t> got;
        for (uint16_t y = 0; y < height; ++y) got = Join(got, Row(img, y, c.width));
        EXPECT_EQ(got, c.pixels) << c.what;
    }
}

TEST(PcxDecoding, StopsAtTailleWithoutWritingOrReadingFurther) {
    TPCXImg img;
    // A picture filling the block first, so that any stray write would show
    // as a pixel that is not 0 past the small picture's end.
    ASSERT_EQ(img.Decode(PcxFile(255, 257, Repeat(0xC1, 255 * 257 * 2))), nullptr);
    // The codes pair up as C1h C1h, a run of one whose value is C1h, so 131070 code bytes give
    // 65535 pixels. This pixel is byte 100 * 255 + 100 = 25600, and it proves the block was really
    // filled before the small picture is decoded into the same object.
    ASSERT_EQ(img.GetPoint(100, 100), 0xC1);

    // Three pixels; the run of five is cut at the third, and the lone run
    // code after it would need a byte the file lacks if it were read.
    ASSERT_EQ(img.Decode(PcxFile(3, 1, {0x02, 0xC5, 0x06, 0xC9})), nullptr);
    EXPECT_EQ(img.Taille, 3);
    // Columns 3 to 5 lie past the picture's three pixels. They held C1h after the first load, so
    // zeros here mean that the second load cleared the block and that the cut run wrote only two
    // of its five copies.
    EXPECT_EQ(Row(img, 0, 6), (std::vector<uint8_t>{2, 6, 6, 0, 0, 0}));
    std::vector<uint8_t> rest;
    // Begins at address 3, the first byte past Taille, and collects the offenders instead of
    // stopping at the first, so that a failure reports how many bytes were touched.
    for (uint32_t a = 3; a < 65536; ++a)
        if (img.GetPoint(static_cast<uint16_t>(a), 0) != 0) rest.push_back(1);
    EXPECT_TRUE(rest.empty()) << rest.size() << " bytes past Taille are not 0";
}

TEST(PcxDecoding, FullScreenPictureEndsOnItsLastByte) {
    // 63999 pixels of 1 in runs of 63 and one of 54, then the last pixel 42h.
    std::vector<uint8_t> codes;
    // 63999 / 63 gives 1015 full runs, which cover 63945 pixels and leave 54.
    for (int r = 0; r < 63999 / 63; ++r) codes.insert(codes.end(), {0xFF, 0x01});
    // The remainder is taken before the bits are joined: C0h | 54 is F6h, a run of 54. The value
    // 42h is below C0h and so stands for itself as pixel 64000.
    codes.insert(codes.end(), {static_cast<uint8_t>(0xC0 | 63999 % 63), 0x01, 0x42});
    TPCXImg img;
    ASSERT_EQ(img.Decode(PcxFile(320, 200, codes)), nullptr);
    EXPECT_EQ(img.Taille, 64000);
    EXPECT_EQ(img.Header.MaxGauche, 319);
    EXPECT_EQ(img.Header.MaxHaut, 199);
    EXPECT_EQ(img.GetPoint(319, 199), 0x42);
    EXPECT_EQ(img.GetPoint(318, 199), 0x01);
    EXPECT_EQ(img.GetPoint(0, 0), 0x01);
    EXPECT_EQ(img.GetPoint(0, 200), 0x00);  // byte 64000, past the picture
}

TEST(PcxDecoding, ColourTableIsReadOnlyBehindItsMarker) {
    TPalette table;
    // The components follow different rules, red rising, green falling and blue stepping by 7
    // modulo 256 (entry 37 has blue 259 - 256 = 3), so swapped components or a table read one byte
    // off would not compare equal.
    for (int e = 0; e < 256; ++e)
        table[e] = {static_cast<uint8_t>(e), static_cast<uint8_t>(255 - e),
                    static_cast<uint8_t>(e * 7)};
    TPCXImg img;

    auto withTable = PcxFile(2, 1, {0x05, 0x06});
    AppendTable(withTable, table);
    ASSERT_EQ(img.Decode(withTable), nullptr);
    EXPECT_EQ(std::memcmp(img.Palette256, table, sizeof(TPalette)), 0);
    EXPECT_EQ(img.Palette256[255].RedVal, 255);  // 8-bit components as stored
    EXPECT_EQ(img.Palette256[1].GreenVal, 254);

    // The same file with another byte where the marker belongs, and a file
    // too short to hold a table: the table stays as it was.
    auto other = withTable;
    // Only the 768 table bytes change and the marker before them stays 12, so this copy still
    // carries a valid table, one that differs from the table already loaded.
    std::fill(other.end() - 768, other.end(), 0x99);
    auto noMarker = other;
    noMarker[noMarker.size() - 769] = 11;
    // The same object is reused on purpose, since it must still hold the first table after both
    // loads. The second file has only 130 bytes, too few for a table, and its pixels equal the
    // marker value without being taken for it. Decoding the unspoiled copy last shows that the
    // marker alone made the difference.
    ASSERT_EQ(img.Decode(noMarker), nullptr);
    ASSERT_EQ(img.Decode(PcxFile(2, 1, {0x0C, 0x0C})), nullptr);
    EXPECT_EQ(std::memcmp(img.Palette256, table, sizeof(TPalette)), 0);
    ASSERT_EQ(img.Decode(other), nullptr);
    EXPECT_EQ(img.Palette256[10].BlueVal, 0x99);
}

TEST(PcxDecoding, ColourTableMarkerIsLookedForWhereverItFallsInAShortFile) {
    // A small picture with no table, followed by a few hundred bytes: 769
    // bytes from the end lies in the header's 16-colour table. A 12 there is
    // taken as the marker and the 768 bytes after it as the table.
    for (size_t tail : {639u, 700u, 766u}) {
        auto file = Join(PcxFile(2, 1, {0x05, 0x06}), Repeat(0x77, tail));
        // The file has 130 + tail bytes, so the marker falls on offset 0, 61 or 127: the first
        // header byte, one in the middle and the last. The 768 bytes after it then run across the
        // rest of the header, the two pixels and the tail.
        const size_t marker = file.size() - 769;
        ASSERT_LT(marker, 128u);
        file[marker] = 12;
        TPCXImg img;
        ASSERT_EQ(img.Decode(file), nullptr) << tail;
        EXPECT_EQ(std::memcmp(img.Palette256, file.data() + marker + 1, 768), 0) << tail;
        EXPECT_EQ(img.GetPoint(1, 0), 0x06) << tail;

        // With 11 in the same place the picture still decodes, but a new object keeps its all-zero
        // colour table.
        file[marker] = 11;
        TPCXImg other;
        const TPalette before = {};
        ASSERT_EQ(other.Decode(file), nullptr) << tail;
        EXPECT_EQ(std::memcmp(other.Palette256, before, sizeof(TPalette)), 0) << tail;
    }
}

TEST(PcxDecoding, FilesOutsideTheAcceptedKindFailAndLeaveThePictureEmpty) {
    auto truncated = PcxFile(4, 4, {1, 2, 3, 4, 5});
    auto runPastEnd = PcxFile(4, 1, {1, 2, 0xC2});
    // Gives each header 64 pixel bytes, more than the small pictures need, so that their refusal
    // can come only from the header fields. For the oversized ones 64 bytes are far too few, and
    // the expected reason shows that the size is checked before the pixel data.
    auto header = [](PcxHeaderFields f) { return PcxFile(f, Repeat(7, 64)); };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::string reason;
    };
    // The sizes are picked to betray narrow arithmetic: 65536 becomes 0 in 16 bits, 65535 * 65536
    // does not fit a signed 32-bit number, and 260 * 256 = 66560 becomes 1024 in 16 bits.
    const std::vector<Case> cases = {
        {"empty file", {}, "shorter than a PCX header"},
        {"shorter than the header", Repeat(10, 127), "shorter than a PCX header"},
        {"header alone", PcxFile(1, 1, {}), "pixel data ends early"},
        {"truncated pixel data", truncated, "pixel data ends early"},
        {"run past the end of the file", runPastEnd, "pixel data ends early"},
        {"65536 pixels", header({255, 255, 256}), "more than 65535 pixels"},
        {"65535 x 65536 pixels", header({65534, 65535, 65535}), "more than 65535 pixels"},
        {"row longer than the width", header({3, 3, 5}), "row length differs from the width"},
        {"row shorter than the width", header({3, 3, 3}), "row length differs from the width"},
        {"origin column 1", header({3, 3, 4, 1, 1, 0}), "picture origin is not (0, 0)"},
        {"origin row 1", header({3, 3, 4, 1, 0, 1}), "picture origin is not (0, 0)"},
        // Words whose low byte alone would pass.
        {"origin column 256", header({3, 3, 4, 1, 0x0100, 0}), "picture origin is not (0, 0)"},
        {"origin row 256", header({3, 3, 4, 1, 0, 0x0100}), "picture origin is not (0, 0)"},
        {"origin (257, 257)", header({3, 3, 4, 1, 0x0101, 0x0101}), "picture origin is not (0, 0)"},
        {"row of 260 bytes for a width of 4", header({3, 3, 0x0104}),
         "row length differs from the width"},
        {"260 x 256 pixels", header({0x0103, 0x00FF, 0x0104}), "more than 65535 pixels"},
        {"three planes", header({3, 3, 4, 3}), "more than one colour plane"},
    };
    TPalette before;
    for (int e = 0; e < 256; ++e) before[e] = {1, 2, 3};
    for (const Case& c : cases) {
        TPCXImg img;
        // 255 * 257 = 65535 is the largest picture accepted. It leaves the block full of 11h, so
        // the zeros expected later must come from the failed load. The colour table is filled
        // after this step and has to survive the failure, unlike the pixels and the header.
        ASSERT_EQ(img.Decode(PcxFile(255, 257, Repeat(0x11, 255 * 257))), nullptr);
        std::memcpy(img.Palette256, before, sizeof(TPalette));
        const char* why = img.Decode(c.file);
        // Stops the test on null, because the next line builds text from the pointer to compare it
        // with the reason.
        ASSERT_NE(why, nullptr) << c.what;
        EXPECT_EQ(why, c.reason) << c.what;
        EXPECT_EQ(img.Taille, 0) << c.what;
        EXPECT_EQ(img.Header.MaxGauche, 0) << c.what;
        EXPECT_TRUE(AllZero(img)) << c.what;
        EXPECT_EQ(std::memcmp(img.Palette256, before, sizeof(TPalette)), 0) << c.what;
    }
}

TEST(PcxDecoding, HeaderWordsAreReadLowByteFirst) {
    // Pictures whose width or height needs both bytes of its words (300 is
    // 012Ch), every other word too, pixels numbered so that a row read with
    // the wrong length shows.
    struct Case {
        uint16_t width, height;
    };
    // 300 * 218 = 65400 pixels, and one more row of 300 would pass 65535. Swapping the two puts
    // the value above 255 once in the width and once in the height.
    for (const Case c : {Case{300, 218}, Case{218, 300}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const size_t taille = size_t{c.width} * c.height;
        std::vector<uint8_t> pixels(taille);
        // Counting modulo 251 keeps the numbering out of step with 256, so a row length read from
        // one byte gives other values. With width 300, row 1 starts at 300 % 251 = 49. Values from
        // 192 to 250 would read as run codes, which is why the pixels go through PcxCodes.
        for (size_t p = 0; p < taille; ++p) pixels[p] = static_cast<uint8_t>(p % 251);
        auto file = PcxFile(c.width, c.height, PcxCodes(pixels));
        const uint8_t words[][3] = {{12, 0x2C, 0x01}, {14, 0x02, 0x03}, {68, 0x01, 0x02}};
        for (const auto& w : words) {
            file[w[0]] = w[1];
            file[w[0] + 1u] = w[2];
        }
        TPCXImg img;
        ASSERT_EQ(img.Decode(file), nullptr);
        EXPECT_EQ(img.Header.MaxGauche, c.width - 1);
        EXPECT_EQ(img.Header.MaxHaut, c.height - 1);
        EXPECT_EQ(img.Header.NbOctetsParLigne, c.width);
        EXPECT_EQ(img.Header.HRes, 0x012C);
        EXPECT_EQ(img.Header.VRes, 0x0302);
        EXPECT_EQ(img.Header.TypePalette, 0x0201);
        EXPECT_EQ(img.Taille, static_cast<int32_t>(taille));
        const uint16_t lastX = c.width - 1, lastY = c.height - 1;
        EXPECT_EQ(img.GetPoint(0, 1), c.width % 251);
        EXPECT_EQ(img.GetPoint(lastX, lastY), (taille - 1) % 251);
    }
}

TEST(PcxDecoding, HeaderFieldsTheReaderDoesNotInspectAreKeptAsRead) {
    auto file = PcxFile(2, 1, {3, 4});
    file[0] = 0;   // signature
    file[1] = 2;   // version
    file[3] = 1;   // bits per pixel
    file[65] = 0;  // planes
    file[12] = 0x34;
    file[13] = 0x12;
    // Each byte holds its own offset, so a field's place can be read from its value: entry 5
    // starts at 16 + 5 * 3 = 31 and its green is 32, and the last blue is 63.
    for (size_t at = 16; at < 64; ++at) file[at] = static_cast<uint8_t>(at);  // 16-colour table
    file[64] = 0xA5;                                                          // reserved
    // Offsets 70 to 127 become 170 to 227, which fits a byte and gives the first and last reserved
    // bytes distinct values.
    for (size_t at = 70; at < 128; ++at) file[at] = static_cast<uint8_t>(at + 100);
    TPCXImg img;
    ASSERT_EQ(img.Decode(file), nullptr);
    EXPECT_EQ(Row(img, 0, 2), (std::vector<uint8_t>{3, 4}));
    EXPECT_EQ(img.Header.Version, 2);
    EXPECT_EQ(img.Header.NbBitsParPixel, 1);
    EXPECT_EQ(img.Header.HRes, 0x1234);
    EXPECT_EQ(img.Header.Palette16[0].RedVal, 16);
    EXPECT_EQ(img.Header.Palette16[5].GreenVal, 32);
    EXPECT_EQ(img.Header.Palette16[15].BlueVal, 63);
    EXPECT_EQ(img.Header.Reserve1, 0xA5);
    EXPECT_EQ(img.Header.Reserve2[0], 170);
    EXPECT_EQ(img.Header.Reserve2[57], 227);
}

TEST(PcxDecoding, FreeEmptiesThePictureAndALaterLoadStartsAfresh) {
    TPCXImg img;
    EXPECT_TRUE(AllZero(img)) << "before any load";
    img.Free();
    EXPECT_TRUE(AllZero(img)) << "freed before any load";
    ASSERT_EQ(img.Decode(PcxFile(4, 1, {9, 9, 9, 9})), nullptr);
    img.Free();
    EXPECT_EQ(img.Taille, 0);
    EXPECT_TRUE(AllZero(img));
    ASSERT_EQ(img.Decode(PcxFile(1, 2, {5, 6})), nullptr);
    EXPECT_EQ(img.GetPoint(0, 1), 6);
    // Address 2 held a 9 from the four-pixel picture, so a zero shows that the two-pixel load did
    // not inherit it.
    EXPECT_EQ(img.GetPoint(2, 0), 0);
}

TEST(PcxDecoding, CreateCutsTheNameTo255Characters) {
    TPCXImg img;
    img.Create(std::string(300, 'x'));
    EXPECT_EQ(img.FileName, std::string(255, 'x'));
}

// Copies the built-in bytes into a list of their own, the form that the case tables and
// ScratchDirectory::Write take.
std::vector<uint8_t> BuiltinCopy(std::string_view name) {
    const auto bytes = BuiltinPicture(name);
    return {bytes.begin(), bytes.end()};
}

// ChargeImage in a scratch current directory, with stderr captured; each test
// begins a run of its own.
class PictureFiles : public ::testing::Test {
protected:
    // The scratch directory is a member, so it is already the current one when this runs. Starting
    // a run here makes faults reported by an earlier test count as unsaid again.
    void SetUp() override { ReportViewerPictures("gfx"); }
    // Loads the picture and returns what went to stderr.
    std::string Load(TPCXImg& img, const std::string& name) {
        // The name is set before the capture begins, so the returned text comes from ChargeImage
        // alone.
        img.Create(name);
        ::testing::internal::CaptureStderr();
        img.ChargeImage();
        return ::testing::internal::GetCapturedStderr();
    }
    // Begins a run, as the show does at start, and returns what it said.
    static std::string NewRun() {
        ::testing::internal::CaptureStderr();
        ReportViewerPictures("gfx");
        return ::testing::internal::GetCapturedStderr();
    }
    // Compares with a second decoding of the built-in font sheet, 144 * 176 = 25344 pixels. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    static void ExpectBuiltinFont(const TPCXImg& img) {
        TPCXImg builtin;
        ASSERT_EQ(builtin.Decode(BuiltinPicture("alpha.pcx")), nullptr);
        EXPECT_EQ(img.Taille, 144 * 176);
        for (uint16_t y = 0; y < 176; ++y)
            for (uint16_t x = 0; x < 144; ++x)
                ASSERT_EQ(img.GetPoint(x, y), builtin.GetPoint(x, y)) << x << "," << y;
    }
    ScratchDirectory dir;
};

TEST_F(PictureFiles, BackslashNamesTheHostPath) {
    dir.Write("gfx/x.pcx", PcxFile(2, 2, {1, 2, 3, 4}));
    TPCXImg img;
    EXPECT_EQ(Load(img, "gfx\\x.pcx"), "");
    EXPECT_EQ(img.Taille, 4);
    EXPECT_EQ(img.GetPoint(1, 1), 4);
    EXPECT_EQ(img.FileName, "gfx\\x.pcx");
}

TEST_F(PictureFiles, UnusableFileGivesWayToTheBuiltinPictureWithOneLineARun) {
    struct Case {
        const char* what;
        void (*prepare)(const ScratchDirectory&);
        const char* line;
    };
    const Case cases[] = {
        {"a directory", [](const ScratchDirectory& d) { d.MakeFolder("gfx/alpha.pcx"); },
         "quexal: gfx/alpha.pcx: not a regular file (a folder); using the built-in picture\n"},
        // Opened without waiting for a writer, then refused.
        {"a named pipe",
         [](const ScratchDirectory& d) {
             d.MakeFolder("gfx");
             ASSERT_EQ(mkfifo("gfx/alpha.pcx", 0600), 0);
         },
         "quexal: gfx/alpha.pcx: not a regular file (a named pipe); using the built-in picture\n"},
        {"a link to nothing",
         [](const ScratchDirectory& d) {
             d.MakeFolder("gfx");
             std::filesystem::create_symlink("gone.pcx", "gfx/alpha.pcx");
         },
         "quexal: gfx/alpha.pcx: a link to a missing file; using the built-in picture\n"},
        {"a loop of links",
         [](const ScratchDirectory& d) {
             d.MakeFolder("gfx");
             std::filesystem::create_symlink("alpha.pcx", "gfx/alpha.pcx");
         },
         "quexal: gfx/alpha.pcx: cannot be opened: Too many levels of symbolic links; using the "
         "built-in picture\n"},
        {"broken",
         [](const ScratchDirectory& d) {
             d.Write("gfx/alpha.pcx", PcxFile(9, 9, {1, 2}));
         },
         "quexal: gfx/alpha.pcx: pixel data ends early; using the built-in picture\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("gfx");
        // The run has to begin while the folder is absent. If it began after the preparation, it
        // would report the fault itself and the first load below would be silent.
        ASSERT_EQ(NewRun(), "");
        c.prepare(dir);
        // Loaded as often as a scene plays, said once.
        TPCXImg img;
        EXPECT_EQ(Load(img, "gfx\\alpha.pcx"), c.line);
        ExpectBuiltinFont(img);
        EXPECT_EQ(Load(img, "gfx\\alpha.pcx"), "");
        ExpectBuiltinFont(img);
        // The next run says it at its start, and then no more.
        EXPECT_EQ(NewRun(), c.line);
        EXPECT_EQ(Load(img, "gfx\\alpha.pcx"), "");
        ExpectBuiltinFont(img);
    }
}

TEST_F(PictureFiles, MissingPictureGivesWayToTheBuiltinPictureQuietly) {
    struct Case {
        const char* what;
        void (*prepare)(const ScratchDirectory&);
    };
    const Case cases[] = {
        {"no gfx folder", [](const ScratchDirectory&) {}},
        {"an empty gfx folder", [](const ScratchDirectory& d) { d.MakeFolder("gfx"); }},
        {"a gfx folder with another picture",
         [](const ScratchDirectory& d) { d.Write("gfx/cars.pcx", BuiltinCopy("cars.pcx")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("gfx");
        c.prepare(dir);
        TPCXImg img;
        EXPECT_EQ(Load(img, "gfx\\alpha.pcx"), "");
        ExpectBuiltinFont(img);
    }
}

// A scene's picture is loaded for its scope and emptied when the scope ends,
// also when it ends by an exception, as a closed window unwinds the show.
TEST_F(PictureFiles, ALoadedPictureIsFreedHoweverItsScopeEnds) {
    TPCXImg img;
    {
        const LoadedPicture loaded(img, "gfx\\alpha.pcx");
        EXPECT_EQ(img.FileName, "gfx\\alpha.pcx");
        ExpectBuiltinFont(img);
    }
    EXPECT_EQ(img.Taille, 0);
    EXPECT_TRUE(AllZero(img));
    try {
        const LoadedPicture loaded(img, "gfx\\alpha.pcx");
        ExpectBuiltinFont(img);
        throw ShowClosed{};
    } catch (const ShowClosed&) {
    }
    EXPECT_EQ(img.Taille, 0);
    EXPECT_TRUE(AllZero(img));
}

TEST_F(PictureFiles, ARunNamesThePicturesTheGfxFolderSupplies) {
    const auto broken = PcxFile(9, 9, {1, 2});
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::vector<uint8_t>>> files;
        std::vector<const char*> folders;
        std::string said;
    };
    // The cars sheet is written before the font sheet, yet the expected line names alpha.pcx
    // first, so the order of writing does not matter. Usable pictures share one line, and unusable
    // ones follow with a line each. Files whose names the program does not look for go
    // unmentioned, even broken ones.
    const Case cases[] = {
        {"no gfx folder", {}, {}, ""},
        {"an empty gfx folder", {}, {"gfx"}, ""},
        {"files of other names", {{"gfx/notes.txt", {1}}, {"gfx/x.pcx", broken}}, {}, ""},
        {"the font sheet alone",
         {{"gfx/alpha.pcx", BuiltinCopy("alpha.pcx")}},
         {},
         "quexal: pictures from gfx: alpha.pcx\n"},
        {"a broken font sheet alone",
         {{"gfx/alpha.pcx", broken}},
         {},
         "quexal: gfx/alpha.pcx: pixel data ends early; using the built-in picture\n"},
        {"two pictures, a broken one and a directory",
         {{"gfx/cars.pcx", BuiltinCopy("cars.pcx")},
          {"gfx/alpha.pcx", BuiltinCopy("alpha.pcx")},
          {"gfx/bato2.pcx", broken}},
         {"gfx/biohaz.pcx"},
         "quexal: pictures from gfx: alpha.pcx, cars.pcx\n"
         "quexal: gfx/bato2.pcx: pixel data ends early; using the built-in picture\n"
         "quexal: gfx/biohaz.pcx: not a regular file (a folder); using the built-in picture\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("gfx");
        for (const auto& [path, bytes] : c.files) dir.Write(path, bytes);
        for (const char* folder : c.folders) dir.MakeFolder(folder);
        EXPECT_EQ(NewRun(), c.said);
    }
}

// A gfx folder that is there in some form but cannot be looked into: one line
// for it, and none for the pictures that then come from the program.
TEST_F(PictureFiles, AGfxFolderThatCannotBeLookedIntoIsSaidOnce) {
    struct Case {
        const char* what;
        void (*prepare)();
        std::string said;
    };
    const Case cases[] = {
        {"a link to nothing", [] { std::filesystem::create_symlink("nowhere", "gfx"); },
         "quexal: gfx: a link to a missing folder; using the built-in pictures\n"},
        {"a loop of links",
         [] {
             std::filesystem::create_symlink("gfx2", "gfx");
             std::filesystem::create_symlink("gfx", "gfx2");
         },
         "quexal: gfx: cannot be opened: Too many levels of symbolic links; using the built-in "
         "pictures\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes a symbolic link itself and does not follow it, so the dangling link
        // of the previous case goes away too.
        std::filesystem::remove_all("gfx");
        std::filesystem::remove_all("gfx2");
        c.prepare();
        // Here the folder is prepared before the run begins, so the run reports it and the load
        // that follows must stay silent.
        EXPECT_EQ(NewRun(), c.said);
        TPCXImg img;
        EXPECT_EQ(Load(img, "gfx\\alpha.pcx"), "");
        ExpectBuiltinFont(img);
    }
}

// A folder the user may not search. Root searches any folder, so the check
// runs in a child that has given up root where it can.
TEST_F(PictureFiles, AGfxFolderThatCannotBeSearchedIsSaidOnce) {
    dir.MakeFolder("gfx");
    dir.Write("gfx/alpha.pcx", BuiltinCopy("alpha.pcx"));
    // Without the execute bit the names in the folder can be listed but no file in it can be
    // reached.
    ASSERT_EQ(chmod("gfx", 0600), 0);
    // mkdtemp makes the directory for its owner alone. Once the child has changed user it could
    // not get through to gfx at all, and the error would concern the wrong folder.
    ASSERT_EQ(chmod(".", 0777), 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is given up first, because after setuid the process no longer has the right to
        // change it. Exit code 3 tells the parent that the check could not be made.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        dup2(out[1], STDERR_FILENO);
        ReportViewerPictures("gfx");
        TPCXImg img;
        img.Create("gfx\\alpha.pcx");
        img.ChargeImage();
        // _exit ends the child without running destructors, so the scratch directory is not
        // deleted under the parent. Code 4 means that the built-in font sheet was not loaded.
        _exit(img.Taille == 144 * 176 ? 0 : 4);
    }
    // The parent's copy of the write end must be closed, or the read loop would wait for an end of
    // data that cannot come.
    close(out[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    close(out[0]);
    int status = 0;
    // The child is awaited only after its output is drained, so it cannot be stuck on a full pipe
    // while the parent waits for it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Gives the folder back its search permission before any of the exits below, so that the
    // scratch directory can be removed with its contents.
    chmod("gfx", 0700);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot give up root";
    EXPECT_EQ(said,
              "quexal: gfx: cannot be searched: Permission denied; using the built-in pictures\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(PictureFiles, AWholeShowSaysOnceWhatItTakesFromTheGfxFolder) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::vector<uint8_t>>> files;
        std::string said;
    };
    const Case cases[] = {
        {"the font sheet alone",
         {{"gfx/alpha.pcx", BuiltinCopy("alpha.pcx")}},
         "quexal: pictures from gfx: alpha.pcx\n"},
        // The cloud scene plays twice and loads its picture each time.
        {"and a broken picture",
         {{"gfx/alpha.pcx", BuiltinCopy("alpha.pcx")}, {"gfx/cars.pcx", PcxFile(9, 9, {1})}},
         "quexal: pictures from gfx: alpha.pcx\n"
         "quexal: gfx/cars.pcx: pixel data ends early; using the built-in picture\n"},
    };
    // Space at every other refresh: each scene ends after its first frame.
    std::vector<ScriptedKey> keys;
    for (uint64_t r = 2; r < 80; r += 2) keys.push_back({r, 32});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("gfx");
        for (const auto& [path, bytes] : c.files) dir.Write(path, bytes);
        HeadlessDisplay display(keys);
        ::testing::internal::CaptureStderr();
        // The files are in place before this call and the test opens no run of its own, so each
        // line must come from the show, which begins the run itself.
        const int exitCode = Quexal(display, 1);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(Progress.step, kFarewellStep);
    }
}

TEST_F(PictureFiles, MissingPictureWithoutABuiltinCopyIsEmpty) {
    dir.Write("gfx/x.pcx", PcxFile(2, 2, {1, 2, 3, 4}));
    TPCXImg img;
    // A picture with pixels is loaded first, so the emptiness checked below is the work of the
    // failed load and not the state of a new object.
    ASSERT_EQ(Load(img, "gfx\\x.pcx"), "");
    const std::string said = Load(img, "gfx\\nothing.pcx");
    EXPECT_NE(said.find("gfx/nothing.pcx: not found"), std::string::npos) << said;
    EXPECT_EQ(img.Taille, 0);
    EXPECT_EQ(img.Header.MaxGauche, 0);
    EXPECT_TRUE(AllZero(img));
}

}  // namespace
}  // namespace quexal
