// The trigger strings reader and the TRIGSTR_ references.
#include "details/trigger_strings.h"
#include "sample_maps/sample_maps.h"

#include <gtest/gtest.h>
#include <string>

namespace keldra {
namespace {

// Copies the bytes into a string unchanged, for TriggerStrings::parse.
std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A reference must be exactly "TRIGSTR_" in upper case followed by an optional minus and digits,
// with nothing before or after; leading zeros are allowed, 18 digits are accepted and 19 are
// refused.
TEST(TriggerStrings, ReferencesNameAnEntryByNumber) {
    struct Case {
        const char* field;
        std::optional<std::int64_t> number;
    };
    const Case cases[] = {
        {"TRIGSTR_7", 7},
        {"TRIGSTR_007", 7},
        {"TRIGSTR_0", 0},
        {"TRIGSTR_-3", -3},
        {"TRIGSTR_123456789012345678", 123456789012345678},
        {"TRIGSTR_1234567890123456789", std::nullopt}, // more digits than any entry has
        {"TRIGSTR_", std::nullopt},
        {"TRIGSTR_-", std::nullopt},
        {"TRIGSTR_7a", std::nullopt},
        {"TRIGSTR_ 7", std::nullopt},
        {"TRIGSTR_7 ", std::nullopt},
        {"trigstr_7", std::nullopt},
        {" TRIGSTR_7", std::nullopt},
        {"Map TRIGSTR_7", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trigger_string_number(c.field), c.number) << c.field;
    }
}

TEST(TriggerStrings, ReadsEntriesWithTheirLineBreaksWhateverTheLineEnds) {
    // All four mixes of line ends and byte order mark must give the same entries.
    for (const bool crlf : {true, false}) {
        for (const bool byte_order_mark : {true, false}) {
            SCOPED_TRACE(std::string(crlf ? "CR LF" : "LF") + (byte_order_mark ? ", BOM" : ""));
            const std::string line_break = crlf ? "\r\n" : "\n";
            // Entry 7 keeps its colour codes and its inner line break exactly as written.
            const std::string two_lines = "|cffff0000First|r" + line_break + "second";
            const TriggerStrings strings = TriggerStrings::parse(as_text(trigger_strings_member(
                {{1, "One"}, {7, two_lines}, {-2, "Minus two"}, {10, ""}}, crlf, byte_order_mark)));
            EXPECT_EQ(strings.size(), 4U);
            EXPECT_EQ(strings.find(1), "One");
            EXPECT_EQ(strings.find(7), two_lines);
            EXPECT_EQ(strings.find(-2), "Minus two");
            // An empty entry is found as "", which is distinct from a missing one (nullopt).
            EXPECT_EQ(strings.find(10), "");
            EXPECT_EQ(strings.find(2), std::nullopt);
            EXPECT_EQ(strings.resolve("TRIGSTR_007"), two_lines);
            EXPECT_EQ(strings.resolve("TRIGSTR_-2"), "Minus two");
            // resolve returns a reference with no matching entry, and any plain text, unchanged.
            EXPECT_EQ(strings.resolve("TRIGSTR_8"), "TRIGSTR_8");
            EXPECT_EQ(strings.resolve("Plain text"), "Plain text");
        }
    }
}

TEST(TriggerStrings, OddLayoutsAndBrokenEntries) {
    // Text before the first STRING is skipped; a number with trailing spaces, comment lines and
    // padded braces still form an entry, and braces inside the text are kept.
    const std::string text = "garbage before\n"
                             "STRING 3   \n"
                             "// a comment\n"
                             "// another\n"
                             "  {  \n"
                             "text with { and } inside\n"
                             "  }\n"
                             "STRING 3\n"
                             "{\n"
                             "a second entry 3\n"
                             "}\n"
                             "STRING x\n"
                             "{\n"
                             "no number\n"
                             "}\n"
                             "STRING 4\n"
                             "STRING 5\n"
                             "{\n"
                             "five\n"
                             "}\n"
                             "STRING 6\n"
                             "{\n"
                             "never closed\n";
    const TriggerStrings strings = TriggerStrings::parse(text);
    // Of two entries with number 3 the first is kept, so only 3 and 5 survive: "STRING x", 4
    // without braces and the unclosed 6 are dropped.
    EXPECT_EQ(strings.find(3), "text with { and } inside"); // the first of two entries 3
    EXPECT_EQ(strings.find(4), std::nullopt);               // no text followed its number
    EXPECT_EQ(strings.find(5), "five");
    EXPECT_EQ(strings.find(6), std::nullopt);
    EXPECT_EQ(strings.size(), 2U);
}

TEST(TriggerStrings, EmptyAndHostileMembersGiveNoEntries) {
    EXPECT_EQ(TriggerStrings::parse("").size(), 0U);
    // A byte order mark alone, a run of 100000 braces with no STRING line, and an unclosed brace
    // all give no entries.
    EXPECT_EQ(TriggerStrings::parse("\xef\xbb\xbf").size(), 0U);
    EXPECT_EQ(TriggerStrings::parse(std::string(100000, '{')).size(), 0U);
    EXPECT_EQ(TriggerStrings::parse("STRING 1\n{").size(), 0U);
    // A closing brace with no final line break still ends an entry, an empty one.
    EXPECT_EQ(TriggerStrings::parse("STRING 1\n{\n}").find(1), "");
    static constexpr char zero_inside[] = "STRING 1\n{\n\0\xff\n}\n";
    // The zero byte and 0xff inside an entry are kept; the length passed excludes only the
    // literal's own terminator.
    EXPECT_EQ(TriggerStrings::parse(std::string(zero_inside, sizeof zero_inside - 1)).find(1),
              std::string("\0\xff", 2));
}

} // namespace
} // namespace keldra
