// Switch readers, word taking and trimming on in-place edited lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvt_strings.h"

namespace {

// An editable copy of a line, with room for whatever a reader writes back.
struct Line {
    explicit Line(const std::string& text) : bytes(text.begin(), text.end()) {
        // The 64 zero bytes after the text end the string for data() and str() and leave room when
        // a reader writes back more than it removes.
        bytes.resize(text.size() + 64, 0);
    }
    char* data() { return bytes.data(); }
    // str() stops at the first zero byte, so anything a reader cut off with a terminator is not
    // compared.
    std::string str() const { return bytes.data(); }
    std::vector<char> bytes;
};

// Each case gives the line, the switch letter, the default returned when no switch fits, the
// expected value, and the line left after the switch is removed.
struct NumCase {
    const char* line;
    char letter;
    int32_t def;
    int32_t expected;
    const char* rest;
};

// A letter matches in either case, and the leftmost fitting switch is taken. In "x /l12 /L5" only
// "/l12" is removed, leaving two spaces before "/L5". "/l4294967297" gives 1 because 4294967297 is
// 2^32 + 1. A switch is only recognised at a word start or right after a closing quote.
TEST(GetSwitchNum, Cases) {
    const NumCase cases[] = {
        {"x /l12 /L5", 'L', 7, 12, "x  /L5"},
        {"/B16", 'B', 0, 16, ""},
        {"/L-3 rest", 'L', 7, -3, " rest"},
        {"/L12x", 'L', 7, 12, "x"},
        {"/L- 3", 'L', 7, 7, "/L- 3"},                    // minus without a digit
        {"/LX /L4", 'L', 7, 4, "/LX "},                   // a non-number is skipped, the scan goes on
        {"/l4294967297", 'L', 0, 1, ""},                  // wraps like a 32-bit reading
        {"\"/tmp/L5\" /x", 'L', 7, 7, "\"/tmp/L5\" /x"},  // inside quotes
        {"a/L5", 'L', 7, 7, "a/L5"},                      // '/' inside a word is a path separator
        {"\"a b\"/L5", 'L', 7, 5, "\"a b\""},             // right after a closing quote
        {"/#1234 x", '#', 0, 1234, " x"},
        {"", 'L', 9, 9, ""},
        {"/", 'L', 9, 9, "/"},
    };
    for (const auto& c : cases) {
        Line line(c.line);
        // When nothing fits, the default comes back and the line must be unchanged.
        EXPECT_EQ(GetSwitchNum(line.data(), c.letter, c.def), c.expected) << c.line;
        EXPECT_EQ(line.str(), c.rest) << c.line;
    }
}

// Each call removes one switch, so the values come out in line order. Once none is left, the
// default 7 is returned.
TEST(GetSwitchNum, RepeatedCallsTakeSwitchesFromTheLeft) {
    Line line("x /l12 /L5");
    EXPECT_EQ(GetSwitchNum(line.data(), 'L', 7), 12);
    EXPECT_EQ(line.str(), "x  /L5");
    EXPECT_EQ(GetSwitchNum(line.data(), 'L', 7), 5);
    EXPECT_EQ(line.str(), "x  ");
    EXPECT_EQ(GetSwitchNum(line.data(), 'L', 7), 7);
}

// The line is kept after removal so the tests can check what the reader cut.
struct FlagCase {
    const char* line;
    char letter;
    bool expected;
    const char* rest;
};

// Per these cases, a flag is taken only when the byte after its letter compares no higher than
// '/': a space, '-', '/', the end, or a byte from 128 up. "/B16" and "/LX" are refused, but the
// scan goes on, so "/X2 /x" still finds "/x".
TEST(GetSwitch, Cases) {
    const FlagCase cases[] = {
        {"/B16", 'B', false, "/B16"},
        {"/LX", 'L', false, "/LX"},
        {"/L-1", 'L', true, "-1"},
        {"a /l b", 'L', true, "a  b"},
        {"/L", 'L', true, ""},
        {"/L/d", 'L', true, "/d"},
        {"/L\xE9", 'L', true, "\xE9"},  // bytes from 128 compare below '/'
        {"/X2 /x", 'X', true, "/X2 "},
        {"\"/L\"", 'L', false, "\"/L\""},
        {"/home/L", 'L', false, "/home/L"},  // second '/' follows a word byte
        {"/h", 'H', true, ""},
    };
    for (const auto& c : cases) {
        Line line(c.line);
        // GetSwitch reports a find through a nonzero return, so the test compares it as a bool.
        EXPECT_EQ(GetSwitch(line.data(), c.letter) != 0, c.expected) << c.line;
        EXPECT_EQ(line.str(), c.rest) << c.line;
    }
}

struct StrCase {
    const char* line;
    char letter;
    bool found;
    const char* value;
    const char* rest;
};

// A value is either a quoted run, with its quotes dropped and spaces and '/' kept, or a bare run
// that ends at '/', a space or a byte from 128 up. A space right after the letter means no value.
// An unclosed quote takes the rest of the line, and empty quotes still count as found.
TEST(GetSwitchStr, Cases) {
    const StrCase cases[] = {
        {"/o\"my file.orv\" word", 'O', true, "my file.orv", " word"},
        {"/o /tmp/out.orv", 'O', false, "dflt", "/o /tmp/out.orv"},
        {"/oname.orv/x", 'O', true, "name.orv", "/x"},
        {"/o\"/tmp/x y.orv\" /d3", 'O', true, "/tmp/x y.orv", " /d3"},
        {"/o\"unclosed rest", 'O', true, "unclosed rest", ""},
        {"/o\"\" x", 'O', true, "", " x"},
        {"/oa\xE9z", 'O', true, "a", "\xE9z"},
        {"\"/tmp/o\" /oX", 'O', true, "X", "\"/tmp/o\" "},
        {"x", 'O', false, "dflt", "x"},
    };
    for (const auto& c : cases) {
        Line line(c.line);
        // The preset text shows that the value is written on every path, including the default.
        char value[64] = "garbage";
        EXPECT_EQ(GetSwitchStr(line.data(), c.letter, value, "dflt") != 0, c.found) << c.line;
        EXPECT_STREQ(value, c.value) << c.line;
        EXPECT_EQ(line.str(), c.rest) << c.line;
    }
}

// "0123456789" needs 11 bytes with its terminator, but value holds 8. That switch is skipped and
// left in the line, and "short" (6 bytes) is taken. The next call finds only the oversized switch
// and gives the default "d". A default that is also too long leaves the value empty.
TEST(GetSwitchStr, SizedFormRefusesValuesThatDoNotFit) {
    Line line("/o\"0123456789\" /oshort");
    char value[8];
    EXPECT_EQ(GetSwitchStrN(line.data(), 'O', value, sizeof value, "d"), 1);
    EXPECT_STREQ(value, "short");
    EXPECT_EQ(line.str(), "/o\"0123456789\" ");
    EXPECT_EQ(GetSwitchStrN(line.data(), 'O', value, sizeof value, "d"), 0);
    EXPECT_STREQ(value, "d");
    EXPECT_EQ(line.str(), "/o\"0123456789\" ");
    EXPECT_EQ(GetSwitchStrN(line.data(), 'O', value, sizeof value, "default too long"), 0);
    EXPECT_STREQ(value, "");
}

struct FracCase {
    const char* line;
    int32_t num;
    uint32_t den;
    const char* rest;
};

// "29.97" comes back as 2997/100, and "30000;1001" keeps both parts. A switch that does not fit,
// such as "/rx", is left in place and the scan continues.
TEST(GetSwitchFractional, Cases) {
    const FracCase cases[] = {
        {"/r29.97 x", 2997, 100, " x"}, {"/r30000;1001", 30000, 1001, ""}, {"/r-5;2", -5, 2, ""},
        {"/r.5", 1, 3, "/r.5"},  // a value starting with '.' does not fit: defaults
        {"/r25;", 25, 1, ""},           {"/rx /R24", 24, 1, "/rx "},
    };
    for (const auto& c : cases) {
        Line line(c.line);
        int32_t num = 0;
        uint32_t den = 0;
        // The defaults 1 and 3 show up only in cases where no switch fits.
        GetSwitchFractional(line.data(), 'R', &num, &den, 1, 3);
        EXPECT_EQ(num, c.num) << c.line;
        EXPECT_EQ(den, c.den) << c.line;
        EXPECT_EQ(line.str(), c.rest) << c.line;
    }
}

// "/-x" removes itself and every earlier switch of that letter, in either case, together with its
// quoted or bare value up to the next '/' or space. Switches after the cancel stay. Text inside
// quotes is neither a switch nor a cancel.
TEST(RemoveMinusSwitches, Cases) {
    const std::pair<const char*, const char*> cases[] = {
        {"/L2 /O\"a b\" /-o /-L", "   "},  // only the blanks between them
        {"/L2 /-L /L3", "  /L3"},          // later switches stay
        {"/a /b /-a", " /b "},
        {"x /-", "x "},  // a bare cancel at the end cuts the line
        {"\"/tmp/-x\" /x1", "\"/tmp/-x\" /x1"},
        {"/x1 \"/-x\"", "/x1 \"/-x\""},
        {"/Xa/b /-x", "/b "},
        {"/x\"q /-x", "/x\"q /-x"},  // the cancel lies inside the open quote
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        Line line(in);
        RemoveMinusSwitches(line.data());
        EXPECT_EQ(line.str(), out) << in;
    }
}

// This checks that the removal covers 100 earlier switches, not a fixed few. Each "/qN" goes and
// its following space stays.
TEST(RemoveMinusSwitches, ManyEarlierSwitches) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "/q" + std::to_string(i) + " ";
    text += "/-q";
    Line line(text);
    RemoveMinusSwitches(line.data());
    EXPECT_EQ(line.str(), std::string(100, ' '));
}

struct AtofrCase {
    const char* text;
    int32_t num;
    uint32_t den;
    size_t consumed;
};

// "a.b" scales by a power of ten and "a;b" divides, and the result is reduced: "12.50" gives
// 1250/100, which becomes 25/2. "30;1.001" gives 30000/1001. A zero denominator becomes 1. The
// part after ';' takes no sign, and if it has no digits only the ';' is consumed. In the last case
// the denominator 10^35 holds 2^35, so its low 32 bits are 0 and it becomes 1.
TEST(Atofr, Cases) {
    const AtofrCase cases[] = {
        {"29.97", 2997, 100, 5},
        {"30;1.001", 30000, 1001, 8},
        {"-5;2", -5, 2, 4},
        {"5;0", 5, 1, 3},
        {"abc", 0, 1, 0},
        {"2997;100", 2997, 100, 8},
        {"25", 25, 1, 2},
        {"12.50x", 25, 2, 5},
        {".5", 1, 2, 2},
        {"3;x", 3, 1, 2},   // ';' without a digit is consumed and ignored
        {"3;-2", 3, 1, 2},  // the second number takes no sign
        {"-", 0, 1, 1},
        {"0.00000000000000000000000000000000001", 1, 1, 37},  // denominator wraps to 0: 1
    };
    for (const auto& c : cases) {
        // Presetting 99 shows that both outputs are always written, even when nothing is consumed.
        int32_t num = 99;
        uint32_t den = 99;
        // The returned pointer marks the end of the consumed text.
        const char* end = atofr(c.text, &num, &den);
        EXPECT_EQ(num, c.num) << c.text;
        EXPECT_EQ(den, c.den) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << c.text;
    }
}

// Both values are divided by their common divisor: 12 and 18 become 2 and 3. When either value is
// 0, both are left as they are.
TEST(GCDNums, ReducesAndLeavesZeroAlone) {
    const uint32_t cases[][4] = {
        {30000, 1000, 30, 1}, {0, 5, 0, 5}, {7, 0, 7, 0}, {12, 18, 2, 3}, {1, 1, 1, 1}};
    for (const auto& c : cases) {
        uint32_t a = c[0], b = c[1];
        GCDNums(&a, &b);
        EXPECT_EQ(a, c[2]);
        EXPECT_EQ(b, c[3]);
    }
}

struct WordCase {
    const char* line;
    const char* item;
    const char* rest;
};

// Leading blanks are skipped, and the word ends at a space or a byte from 128 up. A comma standing
// alone between spaces is dropped with the blanks, but a comma inside a word stays. Quotes get no
// special treatment here.
TEST(GetAndRemoveFirst, Cases) {
    const WordCase cases[] = {
        {"  one two", "one", "two"},
        {"one , two", "one", "two"},
        {"a,b c", "a,b", "c"},
        {"one,two", "one,two", ""},
        {"   ", "", ""},
        {"caf\xE9 x", "caf", "x"},  // bytes from 128 end a word
        {"\"q r\" s", "\"q", "r\" s"},
    };
    for (const auto& c : cases) {
        Line line(c.line);
        char item[64] = "garbage";
        GetAndRemoveFirst(item, line.data());
        EXPECT_STREQ(item, c.item) << c.line;
        EXPECT_EQ(line.str(), c.rest) << c.line;
    }
}

// A quoted item loses its quotes and inner padding. A comma after a quoted item stays in the line,
// while "first , second" drops it. An unclosed quote makes the whole text the item, and trailing
// blanks of the rest are trimmed.
TEST(GetAndRemoveFirstQuoted, Cases) {
    const WordCase cases[] = {
        {"\"/tmp/my file.orv\" second.orv", "/tmp/my file.orv", "second.orv"},
        {"first , second", "first", "second"},
        {"\" padded \" , x ", "padded", ", x"},
        {"\"unclosed name", "\"unclosed name", ""},
        {"\"R\xC3\xA9sum\xC3\xA9\" x", "R\xC3\xA9sum\xC3\xA9", "x"},  // UTF-8 name ends survive
        {"\"\"", "", ""},
        {"", "", ""},
        {"plain rest  ", "plain", "rest"},
    };
    for (const auto& c : cases) {
        Line line(c.line);
        char item[64] = "garbage";
        GetAndRemoveFirstQuoted(item, line.data());
        EXPECT_STREQ(item, c.item) << c.line;
        EXPECT_EQ(line.str(), c.rest) << c.line;
    }
}

// "a-long-name" needs 12 bytes but item holds 6. The call returns 0, empties item and leaves the
// line untouched.
TEST(GetAndRemoveFirstQuoted, SizedFormRefusesLongItems) {
    Line line("\"a-long-name\" b");
    char item[6];
    EXPECT_EQ(GetAndRemoveFirstQuotedN(item, sizeof item, line.data()), 0);
    EXPECT_STREQ(item, "");
    EXPECT_EQ(line.str(), "\"a-long-name\" b");
    Line short_line("\"abc\" b");
    EXPECT_EQ(GetAndRemoveFirstQuotedN(item, sizeof item, short_line.data()), 1);
    EXPECT_STREQ(item, "abc");
    EXPECT_EQ(short_line.str(), "b");
}

TEST(Trim, Cases) {
    // Each case names its own trimmer, so the table mixes all four functions.
    const struct {
        void (*fn)(char*);
        const char* in;
        const char* out;
    } cases[] = {
        {Trim, "  a b \t\n", "a b"}, {Trim, "name\xE9", "name"},
        {Trim, "\xE9 x", "x"},       {TrimAscii, " x ", "x"},
        {TrimL, "  x  ", "x  "},     {RemoveQuotes, "  \"a b\"  ", "a b"},
        {RemoveQuotes, "\"", "\""},  {RemoveQuotes, "\"a", "\"a"},
        {RemoveQuotes, "\"\"", ""},  {Trim, "", ""},
    };
    for (const auto& c : cases) {
        Line line(c.in);
        c.fn(line.data());
        EXPECT_EQ(line.str(), c.out) << c.in;
    }
}

}  // namespace
