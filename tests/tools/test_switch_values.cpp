// Checked switch values: whole numbers and fractions that would wrap or divide
// by zero are refused, the range is in the message, a repeated switch is told
// apart from an unknown one.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tools/common/switch_values.h"

namespace {

using fw::tools::ArgLine;
using fw::tools::Fraction;

TEST(SwitchValues, WholeNumbers) {
    const struct {
        const char* text;
        std::optional<int64_t> value;
    } cases[] = {
        {"0", 0},
        {"-12", -12},
        {"4294967296", 4294967296},  // past 32 bits, kept whole for the range check
        {"999999999999999999", 999999999999999999},
        {"9999999999999999999", std::nullopt},  // would not fit 64 bits
        {"", std::nullopt},
        {"-", std::nullopt},
        {"12x", std::nullopt},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fw::tools::parse_whole(c.text), c.value);
    }
}

TEST(SwitchValues, Fractions) {
    const struct {
        const char* text;
        bool ok;
        int64_t num;
        uint64_t den;
    } cases[] = {
        {"25", true, 25, 1},
        {"29.97", true, 2997, 100},
        {"30000;1001", true, 30000, 1001},
        {"30;1.001", true, 30000, 1001},
        {"-5;2", true, -5, 2},
        {"2.50", true, 5, 2},
        {"1;0", false, 0, 0},  // dividing by zero
        {"1;0.0", false, 0, 0},
        {"4294967296", false, 0, 0},    // past 32 bits
        {"2147483648", false, 0, 0},    // past a signed numerator
        {"1.0000000001", false, 0, 0},  // a divisor past 32 bits
        {"", false, 0, 0},
        {"25fps", false, 0, 0},
        {"1;", false, 0, 0},
        {".", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Fraction> f = fw::tools::parse_fraction(c.text);
        ASSERT_EQ(f.has_value(), c.ok);
        if (!f) continue;
        EXPECT_EQ(f->num, c.num);
        EXPECT_EQ(f->den, c.den);
    }
}

TEST(SwitchValues, ReadingSwitches) {
    const struct {
        const char* line;
        bool ok;
        std::optional<int64_t> value;
        const char* message;
    } cases[] = {
        {"a /p8 b", true, 8, ""},
        {"a b", true, std::nullopt, ""},
        {"a /p65", false, std::nullopt, "Switch /p65: out of range; give 2 to 64 (frames)."},
        {"a /p4294967298", false, std::nullopt, "Switch /p4294967298: out of range; give 2 to 64 (frames)."},
        {"a /pfast", false, std::nullopt, "Switch /pfast: not a whole number; give 2 to 64 (frames)."},
        {"a /p8 /p9", false, std::nullopt, "Switch /p is given more than once."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ArgLine line(c.line);
        std::optional<int64_t> value;
        std::string error;
        EXPECT_EQ(fw::tools::read_number(line, 'P', 2, 64, "frames", value, error), c.ok);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(error, c.message);
    }
}

TEST(SwitchValues, WhatIsLeftOver) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"\"a\" /q5 \"b\"", "Unknown switch: /q5"},
        {"\"a\" /p", "Switch /p needs a value right after the letter."},
        {"\"a\" /o5", "Switch /o5: /o takes no value."},
        {"\"/home/me/a\" \"b\"", ""},  // a slash inside a quoted name is no switch
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string rest = fw::tools::leftover_switch(c.line);
        EXPECT_EQ(rest.empty() ? std::string() : fw::tools::leftover_message(rest, "OP"), c.message);
    }
}

}  // namespace
