// The trigger strings member of a map archive (war3map.wts): the texts that "TRIGSTR_n" fields of
// the map info stand for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace keldra {

// The entries of one trigger strings member, by number.
class TriggerStrings {
public:
    // Reads `text`: an optional UTF-8 byte-order mark, then entries of the form
    //   STRING n            (n decimal, possibly negative)
    //   // comment lines    (any number, optional)
    //   {
    //   the text, over any number of lines
    //   }
    // with lines ended by LF or CR LF. An entry's text is the bytes between the line break after
    // "{" and the line break before the "}" line, its inner line breaks kept as stored. Lines
    // outside entries are ignored; an entry without its "}" line is dropped; of entries with the
    // same number the first counts. Never fails; memory grows with `text` only.
    static TriggerStrings parse(std::string_view text);

    // The text of entry `number`, or std::nullopt when there is none.
    std::optional<std::string_view> find(std::int64_t number) const;

    // `field` with a "TRIGSTR_n" reference replaced by the text of entry n; `field` itself when it
    // is no reference or the entry is missing.
    std::string resolve(const std::string& field) const;

    std::size_t size() const { return entries_.size(); }

private:
    std::unordered_map<std::int64_t, std::string> entries_;
};

// The entry number a field refers to: the whole field is "TRIGSTR_" followed by an optional "-"
// and 1 to 18 decimal digits (leading zeros allowed). std::nullopt for anything else.
std::optional<std::int64_t> trigger_string_number(std::string_view field);

} // namespace keldra
