// SPDX-License-Identifier: GPL-3.0-or-later
// The MEC16xx answers as the memo shows them, and the register commands as
// bytes on the wire.
#include "mec16xx/mec16xx_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zjig::mec16xx {
namespace {

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The text is the first four bytes as two groups of four hex digits ending in "h", and the status
// is the fourth byte, e.g. {5A 16 C3 07 00} gives "5A16 C307h" with status 07h; the fifth byte
// does not enter the value.
TEST(MecAnswers, RegisterAnswerIsLostUnlessAllFiveBytesCame) {
    const struct {
        std::vector<uint8_t> answer;
        const char* text;  // nullptr: lost
        uint8_t status;
    } cases[] = {
        {{0x00, 0x00, 0x00, 0x18, 0x01}, "0000 0018h", 0x18},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "FFFF FFFFh", 0xFF},
        {{0x5A, 0x16, 0xC3, 0x07, 0x00}, "5A16 C307h", 0x07},
        {{0x00, 0x00, 0x00, 0x18}, nullptr, 0},              // four bytes: lost
        {{}, nullptr, 0},                                    // nothing came
        {{0x00, 0x00, 0x00, 0x18, 0x01, 0x01}, nullptr, 0},  // more than asked for
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.size());
        const auto value = parseRegisterAnswer(c.answer.data(), c.answer.size());
        // Presence is checked first, so the value is dereferenced only when an answer is expected.
        ASSERT_EQ(value.has_value(), c.text != nullptr);
        if (!value) continue;
        EXPECT_EQ(value->text, c.text);
        EXPECT_EQ(value->statusByte, c.status);
    }
}

// Only an answer of exactly one byte equal to 1 means done; 0, FFh, nothing or two bytes all mean
// not done.
TEST(MecAnswers, RegisterWriteIsDoneOnlyOnOneByteOfOne) {
    const struct {
        std::vector<uint8_t> answer;
        bool done;
    } cases[] = {{{1}, true}, {{0}, false}, {{0xFF}, false}, {{}, false}, {{1, 1}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(registerWriteDone(c.answer.data(), c.answer.size()), c.done);
}

// The first argument adds an 'M' before the command letter; the address text is copied as given,
// and a write's value follows as eight zero-padded upper-case hex digits, so 0x105 becomes
// 00000105.
TEST(MecAnswers, CommandsCarryAddressAndValueAsUpperCaseText) {
    EXPECT_EQ(registerReadCommand(true, "FF390C"), bytes("MrFF390C"));
    EXPECT_EQ(registerReadCommand(false, "FFFD00"), bytes("rFFFD00"));
    EXPECT_EQ(registerWriteCommand(true, "FF3910", 1), bytes("MwFF391000000001"));
    EXPECT_EQ(registerWriteCommand(false, "FF3908", 0x105), bytes("wFF390800000105"));
    EXPECT_EQ(registerWriteCommand(true, "FF3904", 0x00FC0000), bytes("MwFF390400FC0000"));
    EXPECT_EQ(registerWriteCommand(false, "FF3904", 0xABCDEF01), bytes("wFF3904ABCDEF01"));
    EXPECT_EQ(startReadCommand(true, "040000"), bytes("MR040000"));
    EXPECT_EQ(startReadCommand(false, "000000"), bytes("R000000"));
}

// Bit 10h gives fwp, bit 08h gives bootLock and bit 01h gives busy; E6h has none of them set and
// yields all false, so the other bits are ignored.
TEST(MecAnswers, StatusBitsGiveBusyBootLockAndFwp) {
    const struct {
        uint8_t status;
        bool fwp, bootLock, busy;
    } cases[] = {
        {0x00, false, false, false}, {0x08, false, true, false}, {0x10, true, false, false},
        {0x18, true, true, false},   {0x01, false, false, true}, {0xE6, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        const Protection p = protectionOf(c.status);
        EXPECT_EQ(p.fwp, c.fwp);
        EXPECT_EQ(p.bootLock, c.bootLock);
        EXPECT_EQ(p.busy, c.busy);
    }
}

}  // namespace
}  // namespace zjig::mec16xx
