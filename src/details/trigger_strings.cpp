/*
 * Parses a trigger strings member into numbered texts and resolves TRIGSTR_n fields against them.
 * parse walks the text line by line with LineWalker through three states: looking for a STRING n
 * header, waiting for its opening brace, then collecting raw bytes until a closing brace line.
 * text_between then cuts that span out of the text.
 */
#include "details/trigger_strings.h"

#include <algorithm>

namespace keldra {
namespace {

constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";
constexpr std::string_view reference_prefix = "TRIGSTR_";
// 18 nines stay below the int64 limit of about 9.22e18, so the running sum in decimal_number
// cannot overflow.
constexpr std::size_t max_number_digits = 18; // fits an int64 whatever the digits

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && is_blank(line.front())) {
        line.remove_prefix(1);
    }
    while (!line.empty() && is_blank(line.back())) {
        line.remove_suffix(1);
    }
    return line;
}

// An optional "-" and 1 to max_number_digits decimal digits, nothing else.
std::optional<std::int64_t> decimal_number(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
    }
    // For example, "-007" gives -7, while "-" alone or "12a" give nothing.
    if (text.empty() || text.size() > max_number_digits) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        value = value * 10 + (digit - '0');
    }
    return negative ? -value : value;
}

// The number of a "STRING n" line (already trimmed), or std::nullopt when it is no such line.
std::optional<std::int64_t> entry_number(std::string_view line) {
    constexpr std::string_view keyword = "STRING";
    // The keyword must be followed by a blank: "STRING 12" gives 12, but "STRING12" and "STRINGS
    // 3" do not, and a lone "STRING" fails the size test.
    if (!line.starts_with(keyword) || line.size() == keyword.size() ||
        !is_blank(line[keyword.size()])) {
        return std::nullopt;
    }
    return decimal_number(trimmed(line.substr(keyword.size())));
}

// Walks the member line by line; each line excludes its LF.
class LineWalker {
public:
    explicit LineWalker(std::string_view text) : text_(text) {}

    bool next() {
        if (next_start_ > text_.size()) {
            return false;
        }
        start_ = next_start_;
        const std::size_t end = text_.find('\n', start_);
        line_ = text_.substr(start_, end == std::string_view::npos ? end : end - start_);
        // After the last LF, next_start_ goes one past the end, so the final piece is returned
        // once, even when it is empty: "a\n" yields "a" and then "".
        next_start_ = end == std::string_view::npos ? text_.size() + 1 : end + 1;
        return true;
    }
    std::string_view line() const { return line_; }
    std::size_t start() const { return start_; }
    // Clamped so that a "{" on the last line gives the text's size, not one past it.
    std::size_t next_start() const { return std::min(next_start_, text_.size()); }

private:
    std::string_view text_;
    std::string_view line_;
    std::size_t start_ = 0;
    std::size_t next_start_ = 0;
};

// The bytes from `first` up to the line break that ends just before `closing_line`.
std::string_view text_between(std::string_view text, std::size_t first, std::size_t closing_line) {
    if (closing_line <= first) {
        return {};
    }
    // In "{\nhi\r\n}", the text starts at 2 and the "}" line at 6. So end is 5, the CR at 4 moves
    // it to 4, and the result is "hi". An empty entry has closing_line equal to first.
    std::size_t end = closing_line - 1; // the LF before the "}" line
    if (end > first && text[end - 1] == '\r') {
        --end;
    }
    return text.substr(first, end - first);
}

} // namespace

TriggerStrings TriggerStrings::parse(std::string_view text) {
    if (text.starts_with(byte_order_mark)) {
        text.remove_prefix(byte_order_mark.size());
    }
    enum class Expecting { entry, opening_brace, closing_brace };
    TriggerStrings strings;
    Expecting expecting = Expecting::entry;
    std::int64_t number = 0;
    std::size_t text_start = 0;
    LineWalker lines(text);
    while (lines.next()) {
        const std::string_view line = trimmed(lines.line());
        // Inside an entry every line except "}" is text, including lines that look like STRING
        // headers.
        if (expecting == Expecting::closing_brace) {
            if (line == "}") {
                strings.entries_.try_emplace(number, text_between(text, text_start, lines.start()));
                expecting = Expecting::entry;
            }
            continue;
        }
        // A new header before the brace replaces the pending number. Any other line, such as a
        // comment, is skipped.
        if (const auto found = entry_number(line)) {
            number = *found;
            expecting = Expecting::opening_brace;
        } else if (expecting == Expecting::opening_brace && line == "{") {
            text_start = lines.next_start();
            expecting = Expecting::closing_brace;
        }
    }
    return strings;
}

std::optional<std::string_view> TriggerStrings::find(std::int64_t number) const {
    const auto entry = entries_.find(number);
    if (entry == entries_.end()) {
        return std::nullopt;
    }
    return entry->second;
}

std::string TriggerStrings::resolve(const std::string& field) const {
    const auto number = trigger_string_number(field);
    if (!number) {
        return field;
    }
    const auto text = find(*number);
    return text ? std::string(*text) : field;
}

std::optional<std::int64_t> trigger_string_number(std::string_view field) {
    if (!field.starts_with(reference_prefix)) {
        return std::nullopt;
    }
    return decimal_number(field.substr(reference_prefix.size()));
}

} // namespace keldra
