/*
 * Turns the text of a pen path source into a TableSource, or throws a SourceError at the first
 * fault. ParseTableSource takes the text line by line and gives each its own LineReader, which
 * splits it into words and puts the file name and line number into its errors. The first word
 * picks ReadTableLine or ReadStrokeLine, which use up the rest of the line. The table line must
 * come first, because strokes take their default cut from it. Whether the strokes fit together and
 * meet the count is left to CheckTable.
 */
#include "path_source.h"

#include <charconv>
#include <sstream>

namespace pathgen {

namespace {

// Words are taken once and in order, so each read moves the line on. The name is held by reference
// and must outlive the reader.
class LineReader {
public:
    LineReader(const std::string& name, int line, const std::string& text)
        : name_(name), line_(line), in_(text) {}

    // Being noreturn, it lets the callers go on below a failed test without a value to return.
    [[noreturn]] void Fail(const std::string& why) const {
        throw SourceError(name_ + ":" + std::to_string(line_) + ": " + why);
    }

    bool Next(std::string& word) { return static_cast<bool>(in_ >> word); }

    std::string Word(const char* what) {
        std::string w;
        if (!Next(w)) Fail(std::string("missing ") + what);
        return w;
    }

    void Expect(const char* keyword) {
        const std::string w = Word(keyword);
        if (w != keyword) Fail(std::string("expected \"") + keyword + "\", found \"" + w + "\"");
    }

    int Int(const std::string& text, const char* what) const {
        int v = 0;
        // The whole word must be used up: "12a", "1.5" and "+3" are refused, as is a number too
        // large for an int.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (text.empty() || ec != std::errc{} || end != text.data() + text.size())
            Fail(std::string(what) + " must be a whole number, found \"" + text + "\"");
        return v;
    }

    double Real(const std::string& text, const char* what) const {
        double v = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (text.empty() || ec != std::errc{} || end != text.data() + text.size())
            Fail(std::string(what) + " must be a number, found \"" + text + "\"");
        return v;
    }

    // "A..B"
    Range ReadRange(const char* what) {
        // A range is one word, so "3 .. 8" with spaces fails. "3..8" splits into 3 and 8, and
        // "5..5" is a valid range of one value.
        const std::string w = Word(what);
        const size_t dots = w.find("..");
        if (dots == std::string::npos) Fail(std::string(what) + " must read LOW..HIGH");
        Range r{Int(w.substr(0, dots), what), Int(w.substr(dots + 2), what)};
        if (r.lo > r.hi) Fail(std::string(what) + " runs backwards");
        return r;
    }

    // "X,Y" in whole pixels.
    Pixel PixelFrom(const std::string& w, const char* what) const {
        const size_t comma = w.find(',');
        if (comma == std::string::npos) Fail(std::string(what) + " must read X,Y");
        return {Int(w.substr(0, comma), what), Int(w.substr(comma + 1), what)};
    }

    Pixel ReadPixel(const char* what) { return PixelFrom(Word(what), what); }

    // Takes a copy of the word so that the star can be cut off before the numbers are read:
    // "12.5,40*" gives a corner at x 12.5, y 40.
    ControlPoint PointFrom(std::string w) const {
        ControlPoint p;
        if (!w.empty() && w.back() == '*') {
            p.corner = true;
            w.pop_back();
        }
        const size_t comma = w.find(',');
        if (comma == std::string::npos) Fail("a curve point must read X,Y or X,Y*");
        p.x = Real(w.substr(0, comma), "a curve point");
        p.y = Real(w.substr(comma + 1), "a curve point");
        return p;
    }

    int Percent(const char* what) {
        const int v = Int(Word(what), what);
        if (v < 0 || v > 100) Fail(std::string(what) + " must be 0..100");
        return v;
    }

private:
    const std::string& name_;
    int line_;
    std::istringstream in_;
};

// Settings may come in any order, and a later one overrides an earlier one of the same name. Those
// left out keep the defaults of TableSource.
void ReadTableLine(LineReader& r, TableSource& table) {
    std::string w;
    while (r.Next(w)) {
        if (w == "count")
            table.count = r.Int(r.Word("count"), "count");
        else if (w == "x")
            table.x = r.ReadRange("x range");
        else if (w == "y")
            table.y = r.ReadRange("y range");
        else if (w == "repeats")
            table.maxRun = r.Int(r.Word("repeats"), "repeats");
        else if (w == "seed")
            table.seed = static_cast<uint32_t>(r.Int(r.Word("seed"), "seed"));
        else if (w == "cut")
            table.cutPercent = r.Percent("cut");
        else
            r.Fail("unknown table setting \"" + w + "\"");
    }
    // Checked after the whole line is read; a missing count is still 0 and is caught here as well.
    if (table.count <= 0) r.Fail("the table needs a count above 0");
    if (table.maxRun < 1) r.Fail("repeats must be at least 1");
}

// The parts before the curve have a fixed order: entries, from, to, box, an optional cut, then a
// colon standing as a word of its own.
StrokeSource ReadStrokeLine(LineReader& r, const TableSource& table, int lineNo) {
    StrokeSource s;
    s.line = lineNo;
    // Starts from the table's share; a cut on the stroke's own line replaces it.
    s.cutPercent = table.cutPercent;
    const Range entries = r.ReadRange("entry range");
    s.first = entries.lo;
    s.last = entries.hi;
    r.Expect("from");
    s.from = r.ReadPixel("start");
    r.Expect("to");
    s.to = r.ReadPixel("end");
    r.Expect("box");
    s.boxX = r.ReadRange("box x range");
    s.boxY = r.ReadRange("box y range");
    std::string w = r.Word("\":\" before the curve");
    if (w == "cut") {
        s.cutPercent = r.Percent("cut");
        w = r.Word("\":\" before the curve");
    }
    if (w != ":") r.Fail("expected \":\" before the curve, found \"" + w + "\"");

    // Pinned entries may only open or close the stroke.
    bool curveSeen = false;
    // The first curve point divides head from tail: "=10,20 =10,20 15,25 =30,40" gives two head
    // entries, one curve point and one tail entry.
    while (r.Next(w)) {
        if (w.starts_with("=")) {
            const Pixel p = r.PixelFrom(w.substr(1), "a pinned entry");
            if (!curveSeen)
                s.head.push_back(p);
            else
                s.tail.push_back(p);
        } else {
            // Once a tail has begun, another curve point would leave a pinned entry in the middle
            // of the stroke.
            if (!s.tail.empty()) r.Fail("pinned entries may only open or close a stroke");
            s.curve.push_back(r.PointFrom(w));
            curveSeen = true;
        }
    }
    if (s.curve.empty()) r.Fail("the stroke has no curve between its pinned entries");
    return s;
}

}  // namespace

TableSource ParseTableSource(const std::string& text, const std::string& name) {
    TableSource table;
    table.name = name;
    std::istringstream in(text);
    std::string line;
    bool tableSeen = false;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        // Comments go before the line is split, so a line holding only a comment counts as blank.
        // Skipped lines still advance lineNo, which keeps messages pointing at the right place.
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        LineReader r(name, lineNo, line);
        std::string keyword;
        if (!r.Next(keyword)) continue;
        if (keyword == "table") {
            if (tableSeen) r.Fail("a second \"table\" line");
            ReadTableLine(r, table);
            tableSeen = true;
        } else if (keyword == "stroke") {
            if (!tableSeen) r.Fail("the \"table\" line must come before the strokes");
            table.strokes.push_back(ReadStrokeLine(r, table, lineNo));
        } else {
            r.Fail("expected \"table\" or \"stroke\", found \"" + keyword + "\"");
        }
    }
    // These faults belong to no single line, so the message gives the name alone.
    if (!tableSeen) throw SourceError(name + ": no \"table\" line");
    if (table.strokes.empty()) throw SourceError(name + ": no strokes");
    return table;
}

}  // namespace pathgen
