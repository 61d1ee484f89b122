/*
 * Reads and writes single values of an INI settings file while keeping every other byte of it as
 * it was. The text is split into lines that keep their own endings, and sections and keys are
 * matched case-insensitively in ASCII, the first match winning. read_ini_value falls back to the
 * default at each missing step and cuts its result to ini_value_limit. write_ini_values refuses
 * text that would break the line structure, rewrites or inserts lines, and hands the joined text
 * to replace_file.
 */
#include "platform/ini_file.h"

#include "platform/file_descriptor.h"
#include "platform/text_encoding.h"
#include "platform/whole_files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace keldra {
namespace {

// One line of the file: its text without the line ending, and the ending itself.
struct IniLine {
    std::string text;
    std::string ending;
};

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Names of different lengths never match, so "Key" matches "KEY" but not "Key ".
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The file's whole contents; nullopt when it exists but cannot be read or is no regular file (a
// FIFO would block the program, a device would never end), empty when it is missing.
std::optional<std::string> read_settings_text(const std::string& path) {
    // O_NONBLOCK keeps open from waiting on a FIFO that has no writer; the fstat check below then
    // refuses anything that is not a regular file.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        // A missing file reads as empty text, so a read falls back to defaults and a write starts
        // a new file.
        return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    std::string contents;
    std::array<char, 8192> chunk{};
    for (;;) {
        const ssize_t got = read_some(file.get(), std::as_writable_bytes(std::span(chunk)));
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return contents;
        }
        contents.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

// For example, "a\r\nb" gives {"a", "\r\n"} and {"b", ""}: only the last line can lack an ending,
// and joining the lines gives back the exact input. Empty contents give no lines.
std::vector<IniLine> split_lines(std::string_view contents) {
    std::vector<IniLine> lines;
    while (!contents.empty()) {
        const std::size_t newline = contents.find('\n');
        std::string_view text = contents.substr(0, newline);
        std::string_view ending;
        if (newline != std::string_view::npos) {
            ending = "\n";
            if (!text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
                ending = "\r\n";
            }
        }
        lines.push_back({std::string(text), std::string(ending)});
        contents.remove_prefix(newline == std::string_view::npos ? contents.size() : newline + 1);
    }
    return lines;
}

// The text of a line as the parser sees it: the first line loses a UTF-8 byte order mark.
std::string_view parsed_text(const std::vector<IniLine>& lines, std::size_t index) {
    std::string_view text = lines[index].text;
    if (index == 0 && text.starts_with(utf8_bom)) {
        text.remove_prefix(utf8_bom.size());
    }
    return text;
}

// Any trimmed line starting with '[' is a header; the name runs to the first ']' or the line's
// end, so "[ Main ] x" and "[Main" both give "Main".
std::optional<std::string_view> section_name_of(std::string_view text) {
    text = trim(text);
    if (!text.starts_with('[')) {
        return std::nullopt;
    }
    text.remove_prefix(1);
    return trim(text.substr(0, text.find(']')));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// A line starting with ';' after blanks is a comment. The key is the trimmed text before the first
// '=', and the value is everything after it minus leading blanks, with trailing blanks kept: "
// Name = a b  " gives "Name" and "a b  ".
std::optional<KeyLine> key_line_of(std::string_view text) {
    const std::string_view content = trim(text);
    if (content.empty() || content.front() == ';') {
        return std::nullopt;
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view value = text.substr(equals + 1);
    while (!value.empty() && is_blank(value.front())) {
        value.remove_prefix(1);
    }
    return KeyLine{trim(text.substr(0, equals)), value};
}

// Index of the header line of the first section named `section`.
std::optional<std::size_t> find_section(const std::vector<IniLine>& lines,
                                        std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = section_name_of(parsed_text(lines, i));
        if (name && same_name(*name, section)) {
            return i;
        }
    }
    return std::nullopt;
}

// One past the last line of the section whose header is at `header`.
std::size_t section_end(const std::vector<IniLine>& lines, std::size_t header) {
    std::size_t end = header + 1;
    while (end < lines.size() && !section_name_of(parsed_text(lines, end))) {
        ++end;
    }
    return end;
}

// Only the first matching key inside the section is found, so later duplicates are left untouched.
std::optional<std::size_t> find_key(const std::vector<IniLine>& lines, std::size_t header,
                                    std::string_view key) {
    const std::size_t end = section_end(lines, header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const auto line = key_line_of(parsed_text(lines, i));
        if (line && same_name(line->key, key)) {
            return i;
        }
    }
    return std::nullopt;
}

std::string cut_to_limit(std::string_view value) {
    return std::string(value.substr(0, ini_value_limit));
}

bool holds_line_break(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A line break would start a new line, a ']' would end the header early, and an '=' in a key would
// move the split point, so any of these makes the whole write fail before the file is read.
bool is_storable(std::string_view section, const std::vector<IniEntry>& entries) {
    if (holds_line_break(section) || section.find(']') != std::string_view::npos) {
        return false;
    }
    for (const auto& [key, value] : entries) {
        if (key.empty() || holds_line_break(key) || key.find('=') != std::string::npos ||
            holds_line_break(value)) {
            return false;
        }
    }
    return true;
}

// New lines copy the ending of the first line: "\r\n" only when that line ends so, otherwise "\n",
// which also covers an empty file.
std::string line_ending_of(std::string_view contents) {
    const std::size_t newline = contents.find('\n');
    if (newline != std::string_view::npos && newline > 0 && contents[newline - 1] == '\r') {
        return "\r\n";
    }
    return "\n";
}

// Inserts `line` after line `after`, giving that line an ending when it was the unterminated last.
void insert_line_after(std::vector<IniLine>& lines, std::size_t after, IniLine line,
                       const std::string& ending) {
    // Without an ending, the new line would be glued onto this one when the lines are joined.
    if (lines[after].ending.empty()) {
        lines[after].ending = ending;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after) + 1, std::move(line));
}

// Where a new key of the section goes: after its last line that is not blank.
std::size_t last_filled_line(const std::vector<IniLine>& lines, std::size_t header) {
    // Blank lines at a section's end stay after the new key, which keeps the gap before the next
    // header; an empty section gets its key right after the header.
    std::size_t last = header;
    const std::size_t end = section_end(lines, header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (!trim(lines[i].text).empty()) {
            last = i;
        }
    }
    return last;
}

void store_entry(std::vector<IniLine>& lines, std::size_t header, const IniEntry& entry,
                 const std::string& ending) {
    // An existing key line is rewritten whole, so its own spacing around '=' is not kept.
    std::string text = entry.first + "=" + entry.second;
    if (const auto key_line = find_key(lines, header, entry.first)) {
        lines[*key_line].text = std::move(text);
        return;
    }
    insert_line_after(lines, last_filled_line(lines, header), {std::move(text), ending}, ending);
}

std::size_t add_section(std::vector<IniLine>& lines, std::string_view section,
                        const std::string& ending) {
    IniLine header{"[" + std::string(section) + "]", ending};
    if (lines.empty()) {
        lines.push_back(std::move(header));
        return 0;
    }
    // A new section goes after the last line, so its header's index is the new last one.
    insert_line_after(lines, lines.size() - 1, std::move(header), ending);
    return lines.size() - 1;
}

std::string join_lines(const std::vector<IniLine>& lines) {
    std::string contents;
    for (const auto& line : lines) {
        contents += line.text;
        contents += line.ending;
    }
    return contents;
}

} // namespace

std::string read_ini_value(const std::string& path, std::string_view section, std::string_view key,
                           std::string_view default_value) {
    const auto contents = read_settings_text(path);
    if (!contents) {
        // A default is cut to the same limit as a stored value.
        return cut_to_limit(default_value);
    }
    const std::vector<IniLine> lines = split_lines(*contents);
    const auto header = find_section(lines, section);
    if (!header) {
        return cut_to_limit(default_value);
    }
    const auto key_line = find_key(lines, *header, key);
    if (!key_line) {
        return cut_to_limit(default_value);
    }
    return cut_to_limit(key_line_of(parsed_text(lines, *key_line))->value);
}

bool write_ini_values(const std::string& path, std::string_view section,
                      const std::vector<IniEntry>& entries) {
    if (!is_storable(section, entries)) {
        return false;
    }
    // A file that exists but cannot be read is never overwritten; the write fails instead.
    const auto contents = read_settings_text(replaced_file(path));
    if (!contents) {
        return false;
    }
    const std::string ending = line_ending_of(*contents);
    std::vector<IniLine> lines = split_lines(*contents);
    auto header = find_section(lines, section);
    if (!header) {
        header = add_section(lines, section, ending);
    }
    // Entries are stored in order, so a key given twice ends with its last value, and keys new to
    // the section appear in entry order.
    for (const auto& entry : entries) {
        store_entry(lines, *header, entry, ending);
    }
    const std::string joined = join_lines(lines);
    return replace_file(path, std::as_bytes(std::span(joined)));
}

} // namespace keldra
