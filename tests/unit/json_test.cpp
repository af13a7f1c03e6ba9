/*
 * Tests the structured-output helpers: JSON text escaping, the JSON and XML template tables from
 * json_get_syntax and xml_get_syntax, and struct_format, which fills a template's printf-style
 * conversions from typed struct_arg values. The table tests compare the conversion lists that
 * struct_conversions extracts. A template edited in one syntax must therefore keep the same
 * conversions, in the same order, in the other. No test depends on state left by another.
 */
#include <gtest/gtest.h>

#include <string>

#include "postjson.h"
#include "poststruct.h"
#include "postxml.h"

namespace {

TEST(JsonEscape, SpecialCharacters) {
    struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"", ""},
        {"plain text 123", "plain text 123"},
        {"a\\b", "a\\\\b"},
        {"say \"hi\"", "say \\\"hi\\\""},
        // The backslash of a quote's escape is not doubled again.
        {"\\\"", "\\\\\\\""},
        {"tab\there", "tab\\u0009here"},
        {"line\nend\r", "line\\u000Aend\\u000D"},
        {"\x1f\x01", "\\u001F\\u0001"},
        // Bytes of 0x7F and above go through unchanged.
        {"\x7f\xe4\xff", "\x7f\xe4\xff"},
        // Characters that only XML escapes are left alone.
        {"<a & 'b'>/", "<a & 'b'>/"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, json_escape_text(c.text)) << c.text;
}

// Puts all 31 control bytes, 0x01 to 0x1F, into one text so that one call must escape each of them
// in sequence. Byte 0 is left out because the text goes in as a C string, which would end there.
TEST(JsonEscape, EveryControlByteInOrder) {
    std::string text;
    std::string want;
    const char* hex = "0123456789ABCDEF";
    for (int c = 1; c <= 0x1F; ++c) {
        text += static_cast<char>(c);
        want += "\\u00";
        want += hex[c >> 4];
        want += hex[c & 15];
    }
    EXPECT_EQ(want, json_escape_text(text.c_str()));
}

// The two syntaxes fill the same conversions with the same values, so each
// pair of texts must take the same conversions; a text one syntax leaves
// empty takes none in the other.
TEST(StructuredSyntax, TablesAgreeOnConversions) {
    const struct_syntax* json = json_get_syntax();
    const struct_syntax* xml = xml_get_syntax();
    for (int i = 0; i < ST_TEXT_COUNT; ++i) {
        ASSERT_NE(nullptr, json->texts[i]) << "json text " << i;
        ASSERT_NE(nullptr, xml->texts[i]) << "xml text " << i;
        // Both lists are compared as the strings struct_conversions returns, so a conversion's
        // order and type must match in both syntaxes.
        std::string a = struct_conversions(json->texts[i]);
        std::string b = struct_conversions(xml->texts[i]);
        EXPECT_EQ(a, b) << "text " << i;
        EXPECT_EQ(std::string::npos, a.find('?')) << "text " << i;
    }
}

TEST(StructuredSyntax, ProbeTemplatesTakeTheirValuesInOrder) {
    const struct_syntax* json = json_get_syntax();
    // Each list names a template's conversions comma-separated in the order they appear. Any
    // argument array built for one of these templates must give its values in this order and with
    // these types.
    EXPECT_EQ("s,lu,lu,u,u,s", struct_conversions(json->texts[ST_PROBE_COUNT1]));
    EXPECT_EQ("s,lu,lu,lu,u,u,s", struct_conversions(json->texts[ST_PROBE_BOTH_COUNTS]));
    EXPECT_EQ("s,lu,lu,u,u,u,s", struct_conversions(json->texts[ST_PROBE_FALSE_ROW_ALARMED]));
    EXPECT_EQ("s,lu,u,u,u,s", struct_conversions(json->texts[ST_PROBE_CONDITION]));
    EXPECT_EQ("s,lu,u,u,s", struct_conversions(json->texts[ST_PROBE_PLAIN_NOT_PASSED]));
    EXPECT_EQ("lu,u,u,s", struct_conversions(json->texts[ST_PROBE_LINEDIR_IN_FUNCTION]));
    EXPECT_EQ("ld", struct_conversions(json->texts[ST_TOTAL_COST]));
    EXPECT_EQ(".1f", struct_conversions(json->texts[ST_AVERAGE_COST]));
}

TEST(StructuredSyntax, IrregularJsonTemplatesKeepTheirWhitespace) {
    const struct_syntax* json = json_get_syntax();
    std::string passed = json->texts[ST_PROBE_COUNT1_PASSED];
    // The templates are searched for exact substrings, tab and space runs included. Reindenting
    // them fails this test.
    EXPECT_NE(std::string::npos, passed.find(",\n \t\t\t\t\t\"exepassed\": true,\n \t\t\t\t\t\"descr\""));
    std::string not_passed = json->texts[ST_PROBE_COUNT1_NOT_PASSED];
    EXPECT_NE(std::string::npos, not_passed.find(",\n \t\t\t\t\t\"count1\""));
    EXPECT_NE(std::string::npos, not_passed.find("\"descr\": \"%s\"\t\t\t\t}"));
    EXPECT_STREQ("\t}, \n", json->texts[ST_HEADER_CLOSE]);
    EXPECT_STREQ("\t\t\t\"ter\": %u, \n", json->texts[ST_FILE_TER]);
}

// Escaper handed to struct_format. It wraps the text in brackets, so the expected output shows
// which arguments went through escaping.
void escape_brackets(std::string& out, const char* text) {
    out += '[';
    out += text;
    out += ']';
}

TEST(StructuredFormat, FillsConversionsByType) {
    std::string out = ">";
    struct_arg args[] = {struct_text_arg("t"), struct_raw_text_arg("r"), struct_unsigned_arg(4294967295u),
                         struct_unsigned_arg(7), struct_signed_arg(-12), struct_real_arg(3.25)};
    // Only the struct_text_arg value goes through the escaper, which is why the output has [t] but
    // a bare r. 3.25 is exact in binary, so %.1f rounds the tie to even and gives 3.2, and %%
    // yields one percent sign. The result is appended after the existing ">" and the call returns
    // 1.
    ASSERT_EQ(1, struct_format(out, "%s %s %lu %u %ld %.1f 100%%", args, 6, escape_brackets));
    EXPECT_EQ(">[t] r 4294967295 7 -12 3.2 100%", out);
}

TEST(StructuredFormat, RefusesArgumentsThatDoNotFit) {
    std::string out;
    struct_arg text = struct_text_arg("x");
    struct_arg number = struct_unsigned_arg(1);
    // Each call must return 0. The cases are: a text for %u, one argument for two %s, an argument
    // with no conversion to take it, and an unsigned value for the signed %d.
    EXPECT_EQ(0, struct_format(out, "%u", &text, 1, escape_brackets));
    EXPECT_EQ(0, struct_format(out, "%s %s", &text, 1, escape_brackets));
    EXPECT_EQ(0, struct_format(out, "plain", &number, 1, escape_brackets));
    EXPECT_EQ(0, struct_format(out, "%d", &number, 1, escape_brackets));
}

}  // namespace
