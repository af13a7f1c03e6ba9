#include <gtest/gtest.h>

#include <string>

#include "postxml.h"

namespace {

TEST(XmlEscape, SpecialCharacters) {
    struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"", ""},
        {"plain text 123", "plain text 123"},
        {"a < b && c > 'd'", "a &lt; b &amp;&amp; c &gt; &apos;d&apos;"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        // An entity in the text is escaped once, the ampersand first.
        {"&lt;", "&amp;lt;"},
        // Control bytes, tab, line feed and carriage return included, become "?".
        {"tab\there\r\n", "tab?here??"},
        {"\x01\x1f", "??"},
        // Bytes of 0x7F and above go through unchanged.
        {"\x7f\xe4\xff", "\x7f\xe4\xff"},
        // Characters that only JSON escapes are left alone.
        {"a\\b/c", "a\\b/c"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, xml_escape_text(c.text)) << c.text;
}

TEST(XmlEscape, EveryControlByte) {
    std::string text;
    for (int c = 1; c <= 0x1F; ++c) text += static_cast<char>(c);
    EXPECT_EQ(std::string(0x1F, '?'), xml_escape_text(text.c_str()));
}

}  // namespace
