// SPDX-License-Identifier: GPL-3.0-or-later
#include "nuvoton_jtag_form/nuvjtag_script.h"

#include "nuvoton_jtag_form/nuvjtag_commands.h"

namespace zjig::nuvoton_jtag_form {

namespace {

// Positions of the line forms.
constexpr size_t kBytePos = 2;        // the 8-bit value of 'i' and 'd', the start of 'D'
constexpr size_t kShortEnd = 4;       // a line must reach past its two digits
constexpr size_t kLongDrFrom = 7;     // 'd' with CR here or later is the long form
constexpr size_t kValuePos = 7;       // the long 'd' form's 32-bit value
constexpr size_t kLongDrEnd = 15;     // ... which the line must reach past
constexpr size_t kDr32End = 10;       // 'D': its eight digits end before here
// The combined form needs CR at 18 or later, a space at 15 and mode digits at 16-17.
constexpr size_t kModeSpacePos = 15;  // a space, then the combined shift's mode
constexpr size_t kModePos = 16;
constexpr size_t kCombinedEnd = 18;

// Only upper-case digits are accepted, so "d 1a" is refused at position 3.
int hexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses one line. cr_ is the CR's offset from the line's start, line_ is its index from 0, and
// byte_, value_ and mode_ carry the parsed digits into add(), which appends to out_.
class LineParser {
  public:
    LineParser(const uint8_t* text, size_t cr, uint32_t line, Script& out)
        : text_(text), cr_(cr), line_(line), out_(out) {}

    // Empty text when the line was taken, else the reason it is refused.
    std::string parse() {
        // Reading text_[0] needs cr_ > 0, which parseScript ensures by skipping empty lines.
        switch (text_[0]) {
            case 'i':
                if (!reaches(kShortEnd, "its byte at positions 2-3")) return reason_;
                if (!byteAt(kBytePos, byte_)) return reason_;
                add(ShiftKind::IR_SHIFT);
                return {};
            case 'D':
                if (!reaches(kDr32End, "its value at positions 2-9")) return reason_;
                if (!wordAt(kBytePos, value_)) return reason_;
                add(ShiftKind::DR_SHIFT_32);
                return {};
            case 'd':
                return parseD();
            default:
                return {};  // a comment or a blank line
        }
    }

  private:
    std::string parseD() {
        if (!reaches(kShortEnd, "its byte at positions 2-3")) return reason_;
        if (!byteAt(kBytePos, byte_)) return reason_;
        // With CR at 7 or before, positions 4-6 are never read. For example, "d 1F" with CR at 4
        // gives one DR_SHIFT of 1Fh.
        if (cr_ <= kLongDrFrom) {
            add(ShiftKind::DR_SHIFT);
            return {};
        }
        if (!reaches(kLongDrEnd, "its value at positions 7-14")) return reason_;
        if (!wordAt(kValuePos, value_)) return reason_;
        // For example, "d 1F...0000ABCD 03" with CR at 18 gives one COMBINED shift with mode 03h,
        // byte 1Fh and value ABCDh.
        if (cr_ >= kCombinedEnd && text_[kModeSpacePos] == ' ' && hexValue(text_[kModePos]) >= 0 &&
            hexValue(text_[kModePos + 1]) >= 0) {
            // Both mode digits were checked just above, so the result needs no test.
            byteAt(kModePos, mode_);
            add(ShiftKind::COMBINED);
            return {};
        }
        // Not a mode after the value: the two shifts one by one.
        add(ShiftKind::DR_SHIFT);
        add(ShiftKind::DR_SHIFT_32);
        return {};
    }

    // cr_ >= end means every position below end lies before the CR.
    bool reaches(size_t end, const char* what) {
        if (cr_ >= end) return true;
        reason_ =
            std::string("the line ends at position ") + std::to_string(cr_) + ", before " + what;
        return false;
    }
    bool digitAt(size_t pos, int& value) {
        value = hexValue(text_[pos]);
        if (value >= 0) return true;
        reason_ = "position " + std::to_string(pos) +
                  " is not a hexadecimal digit (0-9 or upper-case A-F)";
        return false;
    }
    bool byteAt(size_t pos, uint8_t& out) {
        int hi = 0, lo = 0;
        if (!digitAt(pos, hi) || !digitAt(pos + 1, lo)) return false;
        out = static_cast<uint8_t>(hi * 16 + lo);
        return true;
    }
    // Digits are taken most significant first, so "0000ABCD" gives ABCDh.
    bool wordAt(size_t pos, uint32_t& out) {
        uint32_t v = 0;
        for (size_t i = 0; i < 8; ++i) {
            int d = 0;
            if (!digitAt(pos + i, d)) return false;
            v = v << 4 | static_cast<uint32_t>(d);
        }
        out = v;
        return true;
    }
    // Fields a kind does not use are zeroed so that leftovers from earlier parsing never reach the
    // command or its equality.
    void add(ShiftKind kind) {
        ScriptCommand c;
        c.line = line_;
        c.kind = kind;
        c.byte = byte_;
        c.value = kind == ShiftKind::DR_SHIFT ? 0 : value_;
        c.mode = kind == ShiftKind::COMBINED ? mode_ : 0;
        if (kind == ShiftKind::DR_SHIFT_32) c.byte = 0;
        out_.commands.push_back(c);
    }

    const uint8_t* text_;
    size_t cr_;
    uint32_t line_;
    Script& out_;
    uint8_t byte_ = 0;
    uint32_t value_ = 0;
    uint8_t mode_ = 0;
    std::string reason_;
};

}  // namespace

std::vector<uint8_t> commandBytes(const ScriptCommand& c) {
    // le(v, i) takes byte i of v, so 12345678h goes out as 78 56 34 12.
    const auto le = [](uint32_t v, int i) { return static_cast<uint8_t>(v >> (8 * i)); };
    switch (c.kind) {
        case ShiftKind::IR_SHIFT:
            return {kJtagPrefix, kCmdIrShift, c.byte};
        case ShiftKind::DR_SHIFT:
            return {kJtagPrefix, kCmdDrShift, c.byte};
        case ShiftKind::DR_SHIFT_32:
            return {kJtagPrefix,    kCmdDrShift32,  le(c.value, 0),
                    le(c.value, 1), le(c.value, 2), le(c.value, 3)};
        case ShiftKind::COMBINED:
            break;
    }
    // A COMBINED command is 8 bytes: the prefix, the command, the mode, the selector and the
    // value, least significant byte first.
    return {kJtagPrefix,    kCmdCombinedShift, c.mode,         c.byte,
            le(c.value, 0), le(c.value, 1),    le(c.value, 2), le(c.value, 3)};
}

size_t answerBytes(ShiftKind kind) { return kind == ShiftKind::DR_SHIFT_32 ? 4 : 1; }

ScriptParse parseScript(const uint8_t* data, size_t size) {
    ScriptParse result;
    Script& script = result.script;
    size_t start = 0;
    uint32_t line = 0;
    while (start < size) {
        // The line runs to its first CR or LF, whichever comes first.
        size_t end = start;
        while (end < size && data[end] != '\r' && data[end] != '\n') ++end;
        const bool ended = end < size;
        // A CR followed by LF ends the line as one pair. A CR that is the last byte of the data
        // ends it alone.
        const bool crLf = ended && data[end] == '\r' && end + 1 < size && data[end + 1] == '\n';
        const size_t next = !ended ? size : crLf ? end + 2 : end + 1;
        // The length counts the line end, and it is checked before the missing-end test, so
        // trailing text over the limit is refused while shorter trailing text is dropped.
        if (next - start > kMaxScriptLineBytes) {
            result.refusal = ScriptRefusal{
                line + 1, "longer than " + std::to_string(kMaxScriptLineBytes) + " bytes"};
            break;
        }
        if (!ended) break;  // text after the last line end is never sent
        // The scan stops at an LF only when no CR came before it on the line.
        if (data[end] == '\n') {
            result.refusal =
                ScriptRefusal{line + 1, "no CR before its LF (lines end with CR LF or CR)"};
            break;
        }
        const size_t crPos = end - start;
        // An empty line sends nothing but still counts toward lineCount.
        if (crPos > 0) {
            const std::string reason = LineParser(data + start, crPos, line, script).parse();
            if (!reason.empty()) {
                result.refusal = ScriptRefusal{line + 1, reason};
                break;
            }
        }
        ++line;
        start = next;
    }
    // On refusal the commands are cleared, so no part of a broken script can be sent.
    if (result.refusal)
        script = {};
    else
        script.lineCount = line;
    return result;
}

}  // namespace zjig::nuvoton_jtag_form
