// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/hex_search.h"

#include <algorithm>
#include <functional>

#include "base/hex_text.h"

namespace zjig {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }

// The character at `at` as the technician typed it: a whole UTF-8 sequence
// (a Cyrillic letter from the wrong keyboard layout is one character, not
// two bytes), a control character by its code.
std::string characterAt(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x20 || lead == 0x7F) return "character 0x" + upperHex(lead, 2);
    size_t length = 1;
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    size_t end = at + 1;
    while (end < text.size() && end < at + length &&
           (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    // A stray byte of broken UTF-8 is named by its value, not printed.
    // Appended, not prefixed: GCC 12 at -O3 takes a prefix onto a temporary
    // string for an overlapping copy and warns.
    std::string named = "'";
    if (lead >= 0x80 && (end - at != length || length == 1)) {
        named = "byte 0x";
        named += upperHex(lead, 2);
        return named;
    }
    named += text.substr(at, end - at);
    named += '\'';
    return named;
}

HexPattern refused(std::string problem) { return HexPattern{{}, std::move(problem)}; }

}  // namespace

HexPattern parseHexPattern(std::string_view text) {
    HexPattern out;
    size_t at = 0;
    while (at < text.size()) {
        if (isSeparator(text[at])) {
            ++at;
            continue;
        }
        // One group: an optional 0x, then digits up to a separator.
        if (text[at] == '0' && at + 1 < text.size() &&
            (text[at + 1] == 'x' || text[at + 1] == 'X')) {
            at += 2;
            if (at == text.size() || isSeparator(text[at]))
                return refused("\"0x\" with no hex digits after it");
        }
        size_t digits = 0;
        int high = 0;
        for (; at < text.size() && !isSeparator(text[at]); ++at) {
            const int value = hexDigit(text[at]);
            if (value < 0) return refused(characterAt(text, at) + " is not a hex digit");
            if (digits++ % 2 == 0) {
                high = value;
                continue;
            }
            if (out.bytes.size() == kMaxSearchBytes)
                return refused("longer than " + std::to_string(kMaxSearchBytes) + " bytes");
            out.bytes.push_back(static_cast<uint8_t>(high << 4 | value));
        }
        if (digits % 2 != 0) return refused("odd number of hex digits");
    }
    if (out.bytes.empty()) return refused("nothing to search for");
    return out;
}

std::string formatHexPattern(const std::vector<uint8_t>& bytes) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (uint8_t b : bytes) {
        if (!text.empty()) text += ' ';
        text += upperHex(b, 2);
    }
    return text;
}

HexMatch findBytes(const uint8_t* data, size_t size, const std::vector<uint8_t>& pattern,
                   size_t from) {
    HexMatch match;
    if (pattern.empty() || pattern.size() > size) return match;
    if (from > size) from = 0;
    const std::boyer_moore_horspool_searcher searcher(pattern.begin(), pattern.end());
    const uint8_t* end = data + size;
    // From `from` to the end; a match may reach past `from` only forwards.
    if (const uint8_t* hit = std::search(data + from, end, searcher); hit != end) {
        match.found = true;
        match.offset = static_cast<size_t>(hit - data);
        return match;
    }
    // Round to the start: matches that start before `from` (and may end
    // after it).
    const size_t wrapEnd = std::min(size, from + pattern.size() - 1);
    if (const uint8_t* hit = std::search(data, data + wrapEnd, searcher); hit != data + wrapEnd) {
        match.found = true;
        match.offset = static_cast<size_t>(hit - data);
        match.wrapped = true;
    }
    return match;
}

}  // namespace zjig
