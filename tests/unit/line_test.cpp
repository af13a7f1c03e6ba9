// The symbol-file line reader: every field read one way, and a number that
// does not fit its field makes the line malformed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "postline.h"

namespace {

// Each case gives the text, the result, the stored value and how far the cursor must move. Space,
// tab, vertical tab, form feed, carriage return and newline are passed over, one sign is taken,
// and reading stops at the first non-digit: six blanks before "12 3" move the cursor 8. A number
// too big for 32 bits is MALFORMED, yet the cursor still passes all its digits, 23 for the
// 23-digit case. With no digit after the optional sign, as in "   " or "- 1", the result is
// LINE_OTHER and the cursor stays put.
TEST(LineReader, UnsignedFieldsAtTheirLimits) {
    const struct {
        const char* text;
        line_result result;
        uint32_t value;
        size_t consumed;  // characters passed over
    } cases[] = {
        {"4294967295", LINE_OK, 4294967295u, 10},  {"4294967296", LINE_MALFORMED, 0, 10},
        {"99999999999999999999999", LINE_MALFORMED, 0, 23},
        {"0", LINE_OK, 0, 1},                      {"-0", LINE_OK, 0, 2},
        {"-1", LINE_MALFORMED, 0, 2},              {"+7", LINE_OK, 7, 2},
        {" \t\v\f\r\n12 3", LINE_OK, 12, 8},       {"12abc", LINE_OK, 12, 2},
        {"007", LINE_OK, 7, 3},                    {"", LINE_OTHER, 0, 0},
        {"   ", LINE_OTHER, 0, 0},                 {"+", LINE_OTHER, 0, 0},
        {"- 1", LINE_OTHER, 0, 0},                 {"x1", LINE_OTHER, 0, 0},
    };
    for (const auto& c : cases) {
        const char* p = c.text;
        // Seeded with a value no case stores, so a write on a failing read shows up below.
        uint32_t value = 12345;
        EXPECT_EQ(c.result, line_read_unsigned(&p, &value)) << c.text;
        // The distance moved from the start of the text is the count of characters consumed.
        EXPECT_EQ(c.consumed, static_cast<size_t>(p - c.text)) << c.text;
        const uint32_t expected = c.result == LINE_OK ? c.value : 12345u;  // nothing stored unless it fits
        EXPECT_EQ(expected, value) << c.text;
    }
}

// The field takes INT32_MIN to INT32_MAX, so "-2147483648" fits although 2147483648 does not.
// 4294967297 is 2^32 + 1 and -4294967295 is 1 modulo 2^32: a reader that kept only the low 32 bits
// would return 1 for both, and these cases demand MALFORMED instead.
TEST(LineReader, SignedFieldsAtTheirLimits) {
    const struct {
        const char* text;
        line_result result;
        int32_t value;
    } cases[] = {
        {"2147483647", LINE_OK, 2147483647},   {"2147483648", LINE_MALFORMED, 0},
        {"-2147483648", LINE_OK, INT32_MIN},   {"-2147483649", LINE_MALFORMED, 0},
        {"-1", LINE_OK, -1},                   {"+2147483647", LINE_OK, 2147483647},
        {"4294967297", LINE_MALFORMED, 0},     {"-4294967295", LINE_MALFORMED, 0},
        {"", LINE_OTHER, 0},
    };
    for (const auto& c : cases) {
        const char* p = c.text;
        // Zero is also what every failing case expects, so here an untouched value and a stored
        // zero look alike; the unsigned test checks that nothing is stored.
        int32_t value = 0;
        EXPECT_EQ(c.result, line_read_signed(&p, &value)) << c.text;
        EXPECT_EQ(c.value, value) << c.text;
    }
}

// An instrumentation line is four numbers: flags and the two counts read as unsigned 32-bit
// values, and a time that must lie in 0 to 2147483647. Text that is not a number may follow the
// fourth. The count of numbers is judged before any range, so "1 -1 0 0 0 text" is LINE_OTHER, not
// MALFORMED.
TEST(LineReader, InstrumentationLines) {
    const struct {
        const char* text;
        line_result result;
        instrumentation_line values;
    } cases[] = {
        {"1 1700000000 0 0", LINE_OK, {1, 1700000000, 0, 0}},
        {"31 0 4294967295 4294967295", LINE_OK, {31, 0, 4294967295u, 4294967295u}},
        {"+1\t+5  -0 7 trailing text", LINE_OK, {1, 5, 0, 7}},
        {"1 2147483647 0 0", LINE_OK, {1, 2147483647, 0, 0}},
        {"2 1 0 0", LINE_OK, {2, 1, 0, 0}},  // the flags are the loader's to judge
        {"1 2147483648 0 0", LINE_MALFORMED, {}},
        {"1 4294967297 0 0", LINE_MALFORMED, {}},
        {"1 -4294967295 0 0", LINE_MALFORMED, {}},
        {"1 -1 0 0", LINE_MALFORMED, {}},
        {"4294967297 1700000000 0 0", LINE_MALFORMED, {}},
        {"4294967296 1 0 0", LINE_MALFORMED, {}},
        {"1 1 -1 0", LINE_MALFORMED, {}},
        {"1 1 0 4294967296", LINE_MALFORMED, {}},
        {"1 1 0", LINE_OTHER, {}},
        {"1 1 0 0 0", LINE_OTHER, {}},
        {"1 1 0 0-5", LINE_OTHER, {}},           // a fifth number needs no blank
        {"1 1 0 0 4294967296", LINE_OTHER, {}},  // five numbers, whatever their size
        {"1 -1 0 0 0 text", LINE_OTHER, {}},
        {"1 1 0 x", LINE_OTHER, {}},
        {"@a.c", LINE_OTHER, {}},
        {"%0,0,0,0,0,0", LINE_OTHER, {}},
        {"", LINE_OTHER, {}},
    };
    for (const auto& c : cases) {
        // The fields are compared only when the read succeeds; what a failing read leaves in them
        // is not checked.
        instrumentation_line values{99, 99, 99, 99};
        // ASSERT ends the whole test at the first wrong result, so no later case runs after it.
        ASSERT_EQ(c.result, line_read_instrumentation(c.text, &values)) << c.text;
        if (c.result != LINE_OK) continue;
        EXPECT_EQ(c.values.flags, values.flags) << c.text;
        EXPECT_EQ(c.values.time, values.time) << c.text;
        EXPECT_EQ(c.values.rewrite_count, values.rewrite_count) << c.text;
        EXPECT_EQ(c.values.update_count, values.update_count) << c.text;
    }
}

// A probe line is a signed kind, four unsigned numbers and a description. Numbers may be parted by
// any blanks or just by a sign, as "0+1+2+3+4 x" shows, and the description starts right after the
// fifth number's digits, so "4abc" gives "abc". Fewer than five numbers give LINE_OTHER before any
// range check. The description loses its leading blanks and one trailing blank: "text  " becomes
// "text ".
TEST(LineReader, ProbeLinesInThePlainAndTheGeneralForm) {
    const struct {
        const char* text;
        line_result result;
        probe_line numbers;
        const char* descr;
    } cases[] = {
        {"0 5 1 2 3 main", LINE_OK, {0, 5, 1, 2, 3, nullptr}, "main"},
        {"20 999999999 0 0 0 i < n ", LINE_OK, {20, 999999999, 0, 0, 0, nullptr}, "i < n"},
        {"13 4294967295 4294967295 4294967295 4294967295 x", LINE_OK,
         {13, 4294967295u, 4294967295u, 4294967295u, 4294967295u, nullptr}, "x"},
        {"2147483647 1 2 3 4", LINE_OK, {2147483647, 1, 2, 3, 4, nullptr}, ""},
        {"-2147483648 1 2 3 4", LINE_OK, {INT32_MIN, 1, 2, 3, 4, nullptr}, ""},
        {"  +13\t7  -0 0 9   text  ", LINE_OK, {13, 7, 0, 0, 9, nullptr}, "text "},
        {"0 1 2 3 4abc", LINE_OK, {0, 1, 2, 3, 4, nullptr}, "abc"},
        {"0+1+2+3+4 x", LINE_OK, {0, 1, 2, 3, 4, nullptr}, "x"},
        {"2147483648 1 2 3 4", LINE_MALFORMED, {}, nullptr},
        {"0 4294967296 0 0 0 f", LINE_MALFORMED, {}, nullptr},
        {"0 -1 0 0 0 f", LINE_MALFORMED, {}, nullptr},
        {"0 1 0 0 -5 f", LINE_MALFORMED, {}, nullptr},
        {"0 1 0 99999999999 0 f", LINE_MALFORMED, {}, nullptr},
        {"0 1 0 0", LINE_OTHER, {}, nullptr},
        {"0 1 0 0 x", LINE_OTHER, {}, nullptr},
        {"0 -1 0 0", LINE_OTHER, {}, nullptr},  // a missing number decides first
        {"0 1 2 3 ", LINE_OTHER, {}, nullptr},
        {"text", LINE_OTHER, {}, nullptr},
        {"", LINE_OTHER, {}, nullptr},
    };
    for (const auto& c : cases) {
        // Zeroed so that `rest` is set only by the reader.
        probe_line numbers{};
        ASSERT_EQ(c.result, line_read_probe(c.text, &numbers)) << c.text;
        if (c.result != LINE_OK) continue;
        EXPECT_EQ(c.numbers.kind, numbers.kind) << c.text;
        EXPECT_EQ(c.numbers.line, numbers.line) << c.text;
        EXPECT_EQ(c.numbers.sc_count, numbers.sc_count) << c.text;
        EXPECT_EQ(c.numbers.counter_index, numbers.counter_index) << c.text;
        EXPECT_EQ(c.numbers.nesting, numbers.nesting) << c.text;
        size_t length = 0;
        // The description is a pointer and a length into the line, not a terminated string, so it
        // is compared through a string built from both.
        const char* descr = line_probe_description(numbers.rest, &length);
        EXPECT_EQ(std::string(c.descr), std::string(descr, length)) << c.text;
    }
}

// The plain scan takes only lines without a leading blank and with single blanks between the
// numbers; two blanks before the description are allowed, as the last line shows. Where it accepts
// a line it must match the general reading field for field, and `rest` must be the very same
// pointer into the text.
TEST(LineReader, PlainFormAndGeneralReadingAgree) {
    const char* lines[] = {"0 5 1 2 3 main", "7 123456789 12 345 6789 x", "1 2 3 4 5", "99 0 0 0 0  two blanks"};
    for (const char* text : lines) {
        probe_line plain{}, general{};
        ASSERT_TRUE(line_scan_plain_probe(text, &plain)) << text;
        ASSERT_EQ(LINE_OK, line_read_probe_numbers(text, &general)) << text;
        EXPECT_EQ(plain.kind, general.kind);
        EXPECT_EQ(plain.line, general.line);
        EXPECT_EQ(plain.sc_count, general.sc_count);
        EXPECT_EQ(plain.counter_index, general.counter_index);
        EXPECT_EQ(plain.nesting, general.nesting);
        EXPECT_EQ(plain.rest, general.rest);
    }
    probe_line numbers{};
    // Rejected in turn: a ten-digit number, a leading blank, and a double blank between numbers.
    EXPECT_FALSE(line_scan_plain_probe("1 1234567890 0 0 0 ten digits", &numbers));
    EXPECT_FALSE(line_scan_plain_probe(" 1 2 3 4 5", &numbers));
    EXPECT_FALSE(line_scan_plain_probe("1  2 3 4 5", &numbers));
}

// The cut to 4095 characters comes before the one trailing blank is dropped: 4094 'd' and two
// blanks are cut to 4094 'd' and one blank, which then loses that blank, giving 4094. Blanks only
// give length 0 with the pointer on the terminator.
TEST(LineReader, DescriptionIsCutAt4095CharactersLessOneTrailingBlank) {
    std::string long_text(5000, 'd');
    size_t length = 0;
    line_probe_description(long_text.c_str(), &length);
    EXPECT_EQ(4095u, length);
    std::string cut_at_blank = std::string(4094, 'd') + "  ";
    line_probe_description(cut_at_blank.c_str(), &length);
    EXPECT_EQ(4094u, length);
    const char* descr = line_probe_description(" \t ", &length);
    EXPECT_EQ(0u, length);
    EXPECT_EQ('\0', *descr);
}

// A counts line is '%' and six unsigned values parted by commas. Blanks may precede a value but
// not its comma; an empty or missing value is MALFORMED, and text after the sixth value is
// ignored. The values are filled with 9 first, so any store on a failed read shows.
TEST(LineReader, CountsLines) {
    const struct {
        const char* text;
        line_result result;
        std::vector<uint32_t> values;
    } cases[] = {
        {"%5,1,0,0,0,0", LINE_OK, {5, 1, 0, 0, 0, 0}},
        {"%4294967295,+0,-0, 1,\t2,3 and text", LINE_OK, {4294967295u, 0, 0, 1, 2, 3}},
        {"%4294967296,0,0,0,0,0", LINE_MALFORMED, {}},
        {"%-1,0,0,0,0,0", LINE_MALFORMED, {}},
        {"%0,0,0,0,0", LINE_MALFORMED, {}},
        {"%0 ,0,0,0,0,0", LINE_MALFORMED, {}},
        {"%0,,0,0,0,0", LINE_MALFORMED, {}},
        {"%", LINE_MALFORMED, {}},
        {"0,0,0,0,0,0", LINE_OTHER, {}},
    };
    for (const auto& c : cases) {
        uint32_t values[6] = {9, 9, 9, 9, 9, 9};
        ASSERT_EQ(c.result, line_read_counts(c.text, values)) << c.text;
        if (c.result == LINE_OK)
            EXPECT_EQ(c.values, std::vector<uint32_t>(values, values + 6)) << c.text;
        else
            EXPECT_EQ(std::vector<uint32_t>(6, 9), std::vector<uint32_t>(values, values + 6)) << c.text;
    }
}

// An offset is the leading digits of a field; the rest of the field up to its comma is ignored ("2
// ,4", "7abc,8") and empty fields are passed over. A field that does not start with a digit, signs
// included, ends the list with LINE_OTHER. A value above 4294967295 ends it with MALFORMED after
// the offsets before it were returned.
TEST(LineReader, SumOffsets) {
    const struct {
        std::string text;
        line_result last;  // the result that ends the list
        std::vector<uint32_t> offsets;
    } cases[] = {
        {"0,2,5", LINE_OTHER, {0, 2, 5}},
        {"0,,2", LINE_OTHER, {0, 2}},
        {",3", LINE_OTHER, {3}},
        {"1,x,5", LINE_OTHER, {1}},
        {"2 ,4", LINE_OTHER, {2, 4}},
        {"7abc,8", LINE_OTHER, {7, 8}},
        {"", LINE_OTHER, {}},
        {"+1,2", LINE_OTHER, {}},
        {"-1,2", LINE_OTHER, {}},
        {"4294967295", LINE_OTHER, {4294967295u}},
        {"1,4294967296,2", LINE_MALFORMED, {1}},
        {"99999999999999999999", LINE_MALFORMED, {}},
    };
    for (const auto& c : cases) {
        // The list is bounded by the given length, not by a terminator.
        offset_list list = line_offsets(c.text.data(), c.text.size());
        std::vector<uint32_t> offsets;
        uint32_t offset;
        line_result result;
        while ((result = line_next_offset(&list, &offset)) == LINE_OK) offsets.push_back(offset);
        EXPECT_EQ(c.last, result) << c.text;
        EXPECT_EQ(c.offsets, offsets) << c.text;
    }
    // The list ends where its text was cut, also in the middle of digits.
    const char* text = "12,345";
    // Only "12,34" lies within the five characters, so the second offset is 34.
    offset_list list = line_offsets(text, 5);
    uint32_t offset;
    ASSERT_EQ(LINE_OK, line_next_offset(&list, &offset));
    EXPECT_EQ(12u, offset);
    ASSERT_EQ(LINE_OK, line_next_offset(&list, &offset));
    EXPECT_EQ(34u, offset);
    EXPECT_EQ(LINE_OTHER, line_next_offset(&list, &offset));
}

// line_leading_kind reads up to three digits at the very start and gives -1 when the line does not
// start with a digit. line_directive_file returns the first quoted name after the numbers, fails
// on an unclosed quote and cuts a 300-character name to 261.
TEST(LineReader, HeaderExtractionReadsKindsDirectivesAndIncludeLines) {
    EXPECT_EQ(50, line_leading_kind("50 1 0 0 0 \"a.h\""));
    EXPECT_EQ(5, line_leading_kind("5 1 0 0 0"));
    EXPECT_EQ(123, line_leading_kind("1234 1 0 0 0"));  // at most three digits
    EXPECT_EQ(-1, line_leading_kind(" 50 1 0 0 0"));
    EXPECT_EQ(-1, line_leading_kind("#include \"a.h\""));
    EXPECT_STREQ(" rest", line_skip_digits("0123 rest"));
    EXPECT_STREQ("x", line_skip_digits("x"));

    std::string_view file;
    ASSERT_TRUE(line_directive_file("50 1 0 0 0 # 3 \"inc/a.h\" 2", &file));
    EXPECT_EQ("inc/a.h", file);
    EXPECT_FALSE(line_directive_file("50 1 0 0 0 \"open", &file));
    std::string long_name = "50 1 0 0 0 \"" + std::string(300, 'n') + "\"";
    ASSERT_TRUE(line_directive_file(long_name.c_str(), &file));
    EXPECT_EQ(261u, file.size());

    // "#include" and "#if" count as include lines, "#l" does not; only the name test needs a blank
    // after "#include".
    EXPECT_TRUE(line_is_include("#include \"a.h\""));
    EXPECT_TRUE(line_is_include("#if"));
    EXPECT_FALSE(line_is_include("#l"));
    EXPECT_TRUE(line_is_include_of_name("#include \"a.h\""));
    EXPECT_FALSE(line_is_include_of_name("#include\"a.h\""));
    EXPECT_EQ("a.h", line_included_name("#include \"a.h\""));
    // The name runs to the closing quote or, without one, to the end of the line; it is empty when
    // no name follows.
    EXPECT_EQ("b.h", line_included_name("#include \"b.h"));
    EXPECT_EQ("", line_included_name("#include "));
}

}  // namespace
