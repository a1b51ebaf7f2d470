/*
 * Checks the font sheet and the text routines by drawing into a frame block of the test's own and
 * reading its bytes back. LoadFont fills the one sheet that FontSheet gives out; Ink and its
 * callers look at that sheet directly, while the drawing tests go through EcritLettreXY and
 * EcritTexteXY and compare pixels. The text colour and the sheet are both state that outlives a
 * call, so a test sets the colour before it draws and the fixture puts the built-in sheet back.
 * ReverseStr is checked on strings alone, without sheet or frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "frame_block.h"
#include "graphics/fonts13h.h"
#include "graphics/pcx.h"
#include "pcx_files.h"
#include "scenes/scroll.h"

namespace quexal {
namespace {

using namespace std::string_literals;

// Loads the font sheet as InitVars does, from gfx/alpha.pcx in a scratch
// directory holding this file; with no file, the built-in sheet.
void LoadFont(const std::vector<uint8_t>* file) {
    ScratchDirectory dir;
    if (file) dir.Write("gfx/alpha.pcx", *file);
    ::testing::internal::CaptureStderr();
    ChargeFont("gfx\\alpha.pcx");
    // A load that prints any message fails here, so a complaint about the file cannot pass
    // unnoticed.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The sheet is a grid of 16 cells to a row, each 9 wide and 11 high, in code order. 'A' is 65:
// column 65 % 16 = 1 and row 65 / 16 = 4, so its cell starts at (9, 44). Only the value 254 counts
// as ink; 253 and 255 do not.
bool Ink(uint8_t code, int dx, int dy) {
    return FontSheet().GetPoint(static_cast<uint16_t>(9 * (code % 16) + dx),
                                static_cast<uint16_t>(11 * (code / 16) + dy)) == 254;
}

bool RowHasInk(uint8_t code, int dy) {
    for (int dx = 0; dx < 9; ++dx)
        if (Ink(code, dx, dy)) return true;
    return false;
}

bool CellHasInk(uint8_t code) {
    for (int dy = 0; dy < 11; ++dy)
        if (RowHasInk(code, dy)) return true;
    return false;
}

// A fixture object is built anew for each test, so block starts all 0 every time; the font sheet
// does not, hence the loads below.
struct TextFixture : ::testing::Test, FrameBlock {
    void SetUp() override { LoadFont(nullptr); }
    // Without this a hand-made or tiny sheet would still be loaded when the next test outside this
    // fixture runs.
    void TearDown() override { LoadFont(nullptr); }
};

// A sheet that is empty but for the cell of "A", columns 9..17 and rows
// 44..54, holding an uneven pattern of ink and of other values, in a frame of
// ink one pixel outside the cell.
std::vector<uint8_t> HandMadeSheet() {
    std::vector<uint8_t> pixels(144 * 176, 0);
    auto at = [&](int x, int y) -> uint8_t& { return pixels[static_cast<size_t>(y * 144 + x)]; };
    for (int dy = 0; dy < 11; ++dy)
        for (int dx = 0; dx < 9; ++dx) {
            // k runs through 0..6 and three values in seven are ink. 253 and 255 stand beside 254
            // so that a test for "not 0" or "at least 254" would draw too much. For dy 0, dx 0
            // gives 0 (ink), dx 1 gives 3 (253) and dx 2 gives 6 (empty).
            const int k = (dx * 3 + dy * 5) % 7;
            at(9 + dx, 44 + dy) = k < 3 ? 254 : k == 3 ? 253 : k == 4 ? 255 : 0;
        }
    // The frame lies in the neighbouring cells, so a glyph read one pixel off in any direction
    // picks up ink where none is expected.
    for (int y = 43; y <= 55; ++y) at(8, y) = at(18, y) = 254;
    for (int x = 8; x <= 18; ++x) at(x, 43) = at(x, 55) = 254;
    return PcxFile(144, 176, PcxCodes(pixels));
}

using Glyphs = TextFixture;

TEST_F(Glyphs, GlyphOfAComesFromItsCellAndLeavesTheRestOfTheFrame) {
    const auto sheet = HandMadeSheet();
    LoadFont(&sheet);
    // A background other than 0 shows up a routine that writes the empty pixels of the cell too.
    std::fill(block.begin(), block.end(), 3);
    SetCouleurTexte(9);
    EcritLettreXY(100, 50, 'A', f);
    int inked = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const int dx = x - 100, dy = y - 50;
            // This repeats the k < 3 rule of HandMadeSheet, and the two must change together.
            const bool ink = dx >= 0 && dx < 9 && dy >= 0 && dy < 11 && (dx * 3 + dy * 5) % 7 < 3;
            inked += ink;
            ASSERT_EQ(block[static_cast<size_t>(y * 320 + x)], ink ? 9 : 3) << x << "," << y;
        }
    // The formula marks 42 of the cell's 99 pixels; the count guards against a pattern with too
    // little ink to prove anything.
    EXPECT_GT(inked, 30);
}

TEST_F(Glyphs, SheetSmallerThanTheGridIsReadInsideItsBlock) {
    const auto tiny = PcxFile(16, 16, std::vector<uint8_t>(256, 254));
    LoadFont(&tiny);
    SetCouleurTexte(1);
    // Code 255 has its cell at column 135, row 165, far beyond the 256 pixels of this sheet. Later
    // codes can only leave block[0] alone or write the same colour again, so the check below still
    // speaks for code 0.
    for (int c = 0; c < 256; ++c) EcritLettreXY(0, 0, static_cast<char>(c), f);
    EXPECT_EQ(block[0], 1);  // code 0 reads the sheet's first row: all ink
}

TEST_F(Glyphs, LettersAndDigitsStandOnRowEightAndNoCellUsesRowTen) {
    std::string standing = "0123456789\x82"s;
    for (char c = 'A'; c <= 'Z'; ++c) standing += c;
    // The cast matters for 0x82: where char is signed it would otherwise be negative.
    for (char c : standing)
        EXPECT_TRUE(RowHasInk(static_cast<uint8_t>(c), 8)) << "code " << int(uint8_t(c));
    for (int code = 0; code < 256; ++code)
        EXPECT_FALSE(RowHasInk(static_cast<uint8_t>(code), 10)) << "code " << code;
    EXPECT_FALSE(CellHasInk(' '));
    EXPECT_TRUE(CellHasInk(0));  // the ornament of the title's letter ring
}

TEST_F(Glyphs, EveryCharacterOfTheDemosTextsHasInk) {
    // The s suffix keeps the NULs of the ring text; read as a plain literal it would end at the
    // first one and code 0 would go unchecked.
    const std::string texts[] = {
        "SA PREMIERE",
        "RELEASE :",
        "\"QUEXAL...\"",
        "TRUXOLEM  \0\0\0  PRESENTE \0\0\0"s,
        "QUEXAL MOTEUR 3D",
        "J ' T E   J U R E  !",
        "TRUXOLEM",
        "MAIS CA MARCHE !",
        "...QUEXAL TALENT...",
        "QUEXALAMBITION...",
        "QUEXAL GLACON",
        "DANS NOTRE",
        "WHISKY",
        "QUEXAL PETROLE",
        "BONUS",
        "TRACK",
        "ET OUI IL A OSE...",
        "REGLE NUMERO UN : ",
        "UN CODER CODE - IL NE GRAPH PAS",
        "JAMAIS !",
        "CETTE SCENE EST REALISEE",
        "SANS GRAPHISTE",
        "ARVAR ET A BIENTOT !",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
    };
    auto expectInk = [](std::string_view t) {
        for (char c : t) {
            if (c == ' ') continue;
            EXPECT_TRUE(CellHasInk(static_cast<uint8_t>(c)))
                << "code " << int(uint8_t(c)) << " of \"" << t << "\"";
        }
    };
    for (const std::string& t : texts) expectInk(t);
    for (std::string_view t : scroll::TexteGenerique) expectInk(t);  // the credits
}

using Text = TextFixture;

TEST_F(Text, EmptyStringDrawsNothing) {
    SetCouleurTexte(15);
    EcritTexteXY(10, 10, "", f);
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t v) { return v == 0; }));
}

TEST_F(Text, TextStaysInsideItsCells) {
    // The bounds are inclusive. Twenty characters from x 80 take 180 columns, so right is 80 + 179
    // = 259, and rows 82..92 are the eleven of a cell.
    struct Case {
        std::string text;
        uint16_t x, y;
        int left, right, top, bottom;
    };
    // The second line's last cell row would fall on row 200, off the frame.
    const Case cases[] = {
        {"ARVAR ET A BIENTOT !", 80, 82, 80, 259, 82, 92},
        {"SANS GRAPHISTE", 191, 190, 191, 316, 190, 199},
    };
    for (const Case& c : cases) {
        std::fill(block.begin(), block.end(), 0);
        SetCouleurTexte(7);
        EcritTexteXY(c.x, c.y, c.text, f);
        std::vector<int> perCell(c.text.size(), 0);
        // The scan covers the whole block, so ink below the shown frame is found as a row of 200
        // or more.
        for (uint32_t a = 0; a < kFrameBlockBytes; ++a) {
            if (!block[a]) continue;
            const int x = static_cast<int>(a % 320), y = static_cast<int>(a / 320);
            ASSERT_TRUE(x >= c.left && x <= c.right && y >= c.top && y <= c.bottom)
                << c.text << ": pixel at " << x << "," << y;
            EXPECT_EQ(block[a], 7);
            // The assertion above must come first: it keeps this index within the text's
            // characters.
            ++perCell[static_cast<size_t>((x - c.x) / 9)];
        }
        for (size_t p = 0; p < c.text.size(); ++p)
            EXPECT_EQ(perCell[p] > 0, c.text[p] != ' ') << c.text << ": character " << p;
    }
}

TEST_F(Text, ColourChangedBetweenLettersColoursEachLetter) {
    SetCouleurTexte(5);
    EcritLettreXY(10, 10, 'A', f);
    SetCouleurTexte(6);
    EcritLettreXY(19, 10, 'B', f);
    EcritTexteXY(28, 10, "C", f);  // the last colour set stays in force
    std::vector<uint8_t> colours(3, 0);
    for (int y = 10; y < 21; ++y)
        for (int x = 10; x < 37; ++x) {
            const uint8_t v = block[static_cast<size_t>(y * 320 + x)];
            if (!v) continue;
            // Cells are 9 columns apart: x 10..18 is letter 0, 19..27 letter 1, 28..36 letter 2. A
            // 0 means no ink met yet.
            uint8_t& seen = colours[static_cast<size_t>((x - 10) / 9)];
            EXPECT_TRUE(seen == 0 || seen == v) << x << "," << y;
            seen = v;
        }
    EXPECT_EQ(colours, (std::vector<uint8_t>{5, 6, 6}));
}

// Every character of the built-in sheet and of the hand-made one (whose "A"
// has ink in the ninth column, which no built-in cell has), over a background
// of every value, at places inside the frame, on its last rows, past them in
// the block and where the cell's rows wrap past the block's end to its start:
// only the ink pixels change, each to the colour at PutPixel's wrapping
// address.
TEST_F(Text, EveryCharacterAnywhereChangesItsInkPixelsAlone) {
    struct Place {
        uint16_t x, y;
    };
    // Row 204 starts at address 65280, so x 255 is the block's last byte and the other eight
    // columns wrap to its start. From 248 only the ninth column wraps, and from 247 the first row
    // just fits.
    const Place places[] = {{0, 0},     {311, 0},   {312, 5},   {319, 5},   {100, 189},
                            {100, 195}, {200, 204}, {255, 204}, {250, 204}, {248, 204},
                            {247, 204}, {310, 204}, {65535, 3}, {40, 65530}};
    std::vector<uint8_t> background(kFrameBlockBytes);
    // As 13 is odd, any 256 addresses in a row hold every byte value once.
    for (size_t a = 0; a < background.size(); ++a) background[a] = static_cast<uint8_t>(a * 13 + 1);
    const std::vector<uint8_t> handMade = HandMadeSheet();
    for (const std::vector<uint8_t>* sheet :
         {static_cast<const std::vector<uint8_t>*>(nullptr), &handMade}) {
        LoadFont(sheet);
        for (const Place& p : places)
            for (int code = 0; code < 256; ++code) {
                const auto c = static_cast<char>(code);
                auto expected = background;
                for (uint16_t dy = 0; dy < kGlyphHeight; ++dy)
                    for (uint16_t dx = 0; dx < kGlyphWidth; ++dx)
                        if (GlyphInk(c, dx, dy))
                            PutPixel(static_cast<uint16_t>(p.x + dx),
                                     static_cast<uint16_t>(p.y + dy), 0xA5, expected.data());
                // The bytes are copied in place because f points into block's storage.
                std::copy(background.begin(), background.end(), block.begin());
                SetCouleurTexte(0xA5);
                EcritLettreXY(p.x, p.y, c, f);
                ASSERT_EQ(block, expected) << (sheet ? "hand-made" : "built-in") << " code " << code
                                           << " at " << p.x << "," << p.y;
            }
    }
}

TEST_F(Text, WritingTwiceGivesTheFrameOfWritingOnce) {
    for (size_t a = 0; a < block.size(); ++a) block[a] = static_cast<uint8_t>(a * 7 / 5);
    // The copy is taken before any text is drawn, so both frames start from the same background.
    auto twice = block;
    SetCouleurTexte(1);
    EcritTexteXY(100, 90, "QUEXAL PETROLE", f);
    EcritTexteXY(100, 90, "QUEXAL PETROLE", twice.data());
    EcritTexteXY(100, 90, "QUEXAL PETROLE", twice.data());
    EXPECT_EQ(block, twice);
}

TEST(ReverseStr, ReversesEveryCharacter) {
    const std::string ring = "TRUXOLEM  \0\0\0  PRESENTE \0\0\0"s;
    // 10 + 3 + 11 + 3 characters: the size proves that the six NULs are in the string.
    ASSERT_EQ(ring.size(), 27u);
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"A", "A"},
        {"QUEXAL...", "...LAXEUQ"},
        {ring, "\0\0\0 ETNESERP  \0\0\0  MELOXURT"s},
    };
    for (const Case& c : cases) EXPECT_EQ(ReverseStr(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quexal
