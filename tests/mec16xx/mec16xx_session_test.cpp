// SPDX-License-Identifier: GPL-3.0-or-later
// The MEC16xx session against the simulated JIG: the connection check with
// its protection status, HELP and EXIT, and the flash read on both JIG
// generations, checked against the simulated controller and the bytes the PC sent.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "mec_test_support.h"
#include "support/platform_skips.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;

// The exchanges of the primitives, per generation.
struct Forms {
    // The option string open() gets; it picks the JIG generation the session talks to.
    const char* options;
    // For the third generation these are the JTAG steps SR, JX and J1 and then the ID read with
    // its prefix, "Mj". For the second generation they are the TAP reset "1" and then "j". The
    // primitives test shows the same bytes.
    Bytes idRead;  // after the identity
    // "M" goes before each MEC command on a third-generation JIG. The second generation sends the
    // bare command.
    std::string prefix;
    // Bytes that close the exchange once the result byte is out: J1 then JS on the third
    // generation, a single "0" on the second.
    Bytes release;
};
const Forms kJig3{"jig3", bytes("SRJXJ1Mj"), "M", bytes("J1JS")};
const Forms kJig2{"jig2=V42", bytes("1j"), "", bytes("0")};

// A register command in the generation's wire form. For example, "rFFFD00" becomes "MrFFFD00" on
// kJig3 and stays "rFFFD00" on kJig2.
Bytes reg(const Forms& f, const std::string& command) { return bytes(f.prefix + command); }
// The three register writes that end a read: FF3908h to 100h, then FF3908h to 0, then FF3910h to
// 0. They match the memo lines "Write to reg FF3908h 100h", "…0" and "FF3910h 0".
Bytes finishing(const Forms& f) {
    return reg(f, "wFF390800000100") + reg(f, "wFF390800000000") + reg(f, "wFF391000000000");
}

// --- connection check ---

using MecCheck = MecSessionTest;

// The whole exchange and the whole memo of a passing check, once for each generation.
TEST_F(MecCheck, ExchangeAndLinesOnBothGenerations) {
    for (const Forms* f : {&kJig3, &kJig2}) {
        SCOPED_TRACE(f->options);
        open(f->options);
        check();
        // "B", then the identity bytes, then reads of FFFD00h, FF3908h, FF3910h and FF390Ch in
        // that order. Then comes "I", the result byte of an unprotected controller, and the
        // release.
        const Bytes expected = bytes("B") + f->idRead + reg(*f, "rFFFD00") + reg(*f, "rFF3908") +
                               reg(*f, "rFF3910") + reg(*f, "rFF390C") + bytes("I") + f->release;
        EXPECT_EQ(hostBytes(), expected);
        std::vector<std::string> lines = {"Current time <t>"};
        lines.push_back(f == &kJig3 ? "Version FW -> M328_EPM240_v16  "
                                    : "Version FW -> PCB2_M88_V42  ");
        // Only the second generation logs the line about the answer to command 1, the TAP reset.
        if (f == &kJig2) lines.push_back("получили ответ после команды 1");
        for (const char* l :
             {"ID from MEC -> 5A16 C307h", "REG FFFD00h -> 0016 A05Ch", "REG FF3908h -> 0000 0000h",
              "REG FF3910h -> 0000 0000h", "REG FF390Ch -> 0000 0000h",
              "--> Erase and Write allowed (FWP pin).", "--> Erase and Write boot allowed.",
              "Close VCOM port", "Current time <t>", ""})
            lines.push_back(l);
        // The memo is compared line for line, down to the empty last line.
        EXPECT_EQ(memo(), lines);
        EXPECT_EQ(session->lastOperationSucceeded(), true);
        EXPECT_FALSE(session->busy());
    }
}

// The status byte drives the check's lines and shapes, and whether the
// erase and the write go on.
TEST_F(MecCheck, StatusByteDecidesProtectionForCheckEraseAndWrite) {
    // Status values as the simulation gives them: mec-boot-lock sets 08h, mec-fwp sets 10h, both
    // set 18h.
    const struct {
        const char* options;
        const char* status;
        bool fwp, bootLock;
    } cases[] = {
        {"jig3", "0000 0000h", false, false},
        {"jig3,mec-boot-lock", "0000 0008h", false, true},
        {"jig3,mec-fwp", "0000 0010h", true, false},
        {"jig3,mec-fwp,mec-boot-lock", "0000 0018h", true, true},
    };
    const std::string image = dir.file("image.bin");
    writeAll(image, patternImage(kMecMain, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // Either bit is enough to cancel the erase and the write and to fail the check.
        const bool protectedFlash = c.fwp || c.bootLock;
        open(c.options);
        check();
        auto lines = memo();
        EXPECT_TRUE(hasLine(lines, std::string("REG FF390Ch -> ") + c.status));
        EXPECT_TRUE(hasLine(lines, c.fwp ? "--> FW write protect! (FWP ножка)"
                                         : "--> Erase and Write allowed (FWP pin)."));
        EXPECT_TRUE(hasLine(lines, c.bootLock ? "--> Boot_Lock! (защита загрузочного блока)"
                                              : "--> Erase and Write boot allowed."));
        EXPECT_EQ(ui.colour("Shape_FWP_MEC16"), c.fwp ? kRed : kGreen);
        EXPECT_EQ(ui.colour("Shape_BootLock_MEC"), c.bootLock ? kRed : kGreen);
        // The check's result byte comes just before J1JS: "O" when the flash is protected, "I"
        // when it is not.
        EXPECT_TRUE(endsWith(hostBytes(), bytes(protectedFlash ? "OJ1JS" : "IJ1JS")));
        EXPECT_EQ(session->lastOperationSucceeded(), !protectedFlash);

        // The flash is taken before the erase, so a cancelled erase can be shown to leave it
        // untouched.
        const Bytes flash = memory();
        erase();
        lines = memo();
        Bytes sent = hostBytes();
        // The erase's address-register write starts with "MwFF3904". Its presence on the wire
        // shows the erase went past the protection gate.
        EXPECT_EQ(contains(sent, bytes("MwFF3904")), !protectedFlash);
        EXPECT_EQ(hasLine(lines, "--> Каманда стирания отменена."), protectedFlash);
        EXPECT_EQ(hasLine(lines, "--> СТОИТ ЗАЩИТА ЗАПИСИ ! (FWP ножка)"), c.fwp);
        EXPECT_EQ(hasLine(lines, "--> Стоит Boot_Lock ! (защита загрузочного блока)"), c.bootLock);
        EXPECT_EQ(ui.colour("Shape_FWP_MEC16"), c.fwp ? kRed : kGreen);
        EXPECT_EQ(ui.colour("Shape_BootLock_MEC"), c.bootLock ? kRed : kGreen);
        if (protectedFlash) {
            // A cancelled erase stops right after the status read and sends "O" and then "0".
            EXPECT_TRUE(endsWith(sent, bytes("MrFF390CO0")));
            EXPECT_EQ(memory(), flash);
        }
        EXPECT_EQ(session->lastOperationSucceeded(), !protectedFlash);

        // The write is gated by the same status bits as the erase, and it ends on the wire in the
        // same way.
        write(image);
        lines = memo();
        sent = hostBytes();
        EXPECT_EQ(hasLine(lines, "--> Команда записи отменена (nFWP или BOOT_LOCK)"),
                  protectedFlash);
        EXPECT_EQ(contains(sent, bytes("MwFF3904")), !protectedFlash);
        if (protectedFlash) {
            EXPECT_TRUE(endsWith(sent, bytes("MrFF390CO0")));
        }
        EXPECT_EQ(session->lastOperationSucceeded(), !protectedFlash);
    }
}

// mec-short-regread=N cuts the Nth register read to four of its five bytes. Reads 1 to 4 are
// FFFD00h, FF3908h, FF3910h and FF390Ch, so they report I100 to I103.
TEST_F(MecCheck, LostRegisterReadsAreReportedAndTheCheckGoesOn) {
    const struct {
        int read;
        const char* line;
    } cases[] = {
        {1, "Потеряна связь с MEC (I100)"},
        {2, "Потеряна связь с MEC (I101)"},
        {3, "Потеряна связь с MEC (I102)"},
        {4, "Потеряна связь с MEC (I103)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        open("jig3,mec-short-regread=" + std::to_string(c.read));
        check();
        const auto lines = memo();
        EXPECT_TRUE(hasLine(lines, c.line));
        // The other three registers are still read and shown.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.rfind("REG FF", 0) == 0; }),
                  3);
        // Any lost read makes the check send "O" as its result byte.
        EXPECT_TRUE(endsWith(hostBytes(), bytes("OJ1JS")));
        EXPECT_EQ(session->lastOperationSucceeded(), false);
        // Without the status answer nothing is said about the protection.
        const bool statusLost = c.read == 4;
        // Only read 4 is the status register. Without it no "--> " line appears and both shapes
        // stay black.
        EXPECT_EQ(hasLineStarting(lines, "--> "), !statusLost);
        if (statusLost) {
            EXPECT_EQ(ui.colour("Shape_FWP_MEC16"), kBlack);
            EXPECT_EQ(ui.colour("Shape_BootLock_MEC"), kBlack);
        }
    }
}

// An absent controller answers all FFh. Its status word FFFF FFFFh has the FWP bit set, so the
// check reports write protection and fails.
TEST_F(MecCheck, AbsentControllerShowsAnAllFfIdAndFails) {
    open("jig3,mec=absent");
    check();
    const auto lines = memo();
    EXPECT_TRUE(hasLine(lines, "ID from MEC -> FFFF FFFFh"));
    EXPECT_TRUE(hasLine(lines, "REG FF390Ch -> FFFF FFFFh"));
    EXPECT_TRUE(hasLine(lines, "--> FW write protect! (FWP ножка)"));
    EXPECT_EQ(session->lastOperationSucceeded(), false);
}

// With a 200 ms timeout, every wait on the silent JIG is bounded. The test allows the whole check
// 10 s.
TEST_F(MecCheck, SilentJigEndsWithinTheBoundAndTheIdCountsAsAbsent) {
    // A second-generation JIG with the common firmware does not know the
    // MEC commands: every answer stays away.
    open("jig2=V41", 200ms);
    const auto start = std::chrono::steady_clock::now();
    check();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    const auto lines = memo();
    // The first step that gets no answer is the JTAG reset, and its line names it.
    EXPECT_TRUE(hasLine(lines, "JTAG_RESET: no answer from the programmer within 200 ms"));
    // The short ID answer is logged, and the ID is then shown as all FFh, the same as an absent
    // controller.
    EXPECT_TRUE(hasLine(lines, "ID готово 4 байта но сняли меньше ОШИБКА"));
    EXPECT_TRUE(hasLine(lines, "ID from MEC -> FFFF FFFFh"));
    EXPECT_TRUE(hasLine(lines, "Потеряна связь с MEC (I103)"));
    EXPECT_EQ(session->lastOperationSucceeded(), false);
    EXPECT_FALSE(session->busy());
}

// With no JIG at all, the memo holds only the time line and the not-found line, and the session
// reports NoJig.
TEST_F(MecCheck, NoJigEndsAfterTheConnectLine) {
    open("silent");
    check();
    EXPECT_EQ(memo(), (std::vector<std::string>{
                          "Current time <t>", "The programmer is not found or does not respond"}));
    EXPECT_EQ(session->lastConnectResult(), ConnectResult::NoJig);
    EXPECT_FALSE(session->busy());
}

// --- HELP, EXIT and presses while busy ---

TEST_F(MecCheck, HelpAppendsThePinOutAndExitLeavesWhenIdle) {
    // HELP only appends 16 fixed memo lines. It sends nothing to the JIG.
    open("jig3");
    session->BitBtn_MEC16_HELPClick();
    const auto lines = memo();
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines.front(), "Распиновка для расширенной версии (PCB2):");
    EXPECT_EQ(lines[4], "5-TCLK mec16");
    EXPECT_EQ(lines.back(), "Не тестировалось с MEC1619 - могут быть проблемы с записью.");
    EXPECT_TRUE(hostBytes().empty());

    // EXIT while idle hides the MEC window and shows TForm1, without setting the user-break flag.
    session->EXIT_MEC16Click();
    EXPECT_TRUE(ui.visible("TForm1"));
    EXPECT_FALSE(ui.visible("TMEC16_Form"));
    EXPECT_FALSE(session->userBreak());
}

// mec-stall-block=1 lets block 1 through and then goes silent. With a 600 s timeout the read waits
// on block 2 until something stops it.
TEST_F(MecCheck, PressesWhileAReadRunsChangeNothingAndExitStopsIt) {
    open("jig3,mec-stall-block=1", 600s);
    const std::string file = dir.file("dump.bin");
    ui.queueFile(file);
    session->BitBtn_RD_MEC16Click();
    // A gauge value of 1 shows that block 1 is in, so the read is blocked on block 2.
    ASSERT_TRUE(eventually([&] { return ui.gauge(kMecGauge) == 1; }));
    ASSERT_TRUE(session->busy());
    // This drains the bytes sent so far, so the check further down sees only what the presses
    // send.
    hostBytes();
    const auto before = ui.calls();

    session->BitBtn_MEC16Click();
    session->BitBtn_RD_MEC16Click();
    session->BitBtn_MEC16_ERASEClick();
    session->BitBtn_MEC16_WRITEClick();
    session->BitBtn_MEC16_HELPClick();
    // While a read runs, none of the five buttons touches the UI or sends a byte.
    EXPECT_EQ(ui.calls(), before);
    EXPECT_TRUE(hostBytes().empty());

    // "STOP and EXIT" stops the read although the JIG has fallen silent:
    // the block asked for gets its short grace, then the stream ends. The
    // window stays.
    session->EXIT_MEC16Click();
    // EXIT while busy sets the user-break flag instead of leaving.
    EXPECT_TRUE(session->userBreak());
    finish();
    EXPECT_EQ(outcomeKind(), OutcomeKind::Stopped);
    EXPECT_FALSE(ui.visible("TForm1"));
    const auto lines = memo();
    // The block is cut off after the 100 ms grace that a stop gives, not after the 600 s timeout.
    EXPECT_TRUE(hasLine(lines, "Block 2 of 192: no answer from the programmer within 100 ms"));
    // A stop is not reported as lost communication.
    EXPECT_FALSE(hasLine(lines, "Lost communication with MEC (P103)."));
    // "X" ends the stream, J1JS releases the controller, and "O" is the result byte.
    EXPECT_TRUE(endsWith(hostBytes(), bytes("XJ1JSO")));
    EXPECT_FALSE(std::filesystem::exists(file));
    // The 1024 bytes are block 1. The file itself is never made, because the read did not finish.
    EXPECT_EQ(readAll(file + ".part").size(), 1024u);
}

// --- read ---

using MecRead = MecSessionTest;

TEST_F(MecRead, FullReadWithAndWithoutInfoOnBothGenerations) {
    for (const Forms* f : {&kJig3, &kJig2}) {
        for (bool info : {false, true}) {
            SCOPED_TRACE(std::string(f->options) + (info ? " with INFO" : ""));
            open(f->options);
            const std::string file = dir.file("dump.bin");
            read(file, info);

            // Enable FF3910h=1 and mode FF3908h=105h, then the stream from 000000. The 192 main
            // blocks take 191 "N" and a final "X".
            Bytes expected = bytes("B") + f->idRead + reg(*f, "wFF391000000001") +
                             reg(*f, "wFF390800000105") + reg(*f, "R000000") +
                             repeat(bytes("N"), 191) + bytes("X");
            // For INFO the mode goes to 100h and back to 105h, then the stream starts at 040000.
            // It takes two blocks here: one "N" and then "X".
            if (info)
                expected = expected + reg(*f, "wFF390800000100") + reg(*f, "wFF390800000105") +
                           reg(*f, "R040000") + bytes("NX");
            // After the main read and any INFO read, the finishing writes and "I" are followed by
            // the release.
            expected = expected + finishing(*f) + bytes("I") + f->release;
            EXPECT_TRUE(hostBytes() == expected);
            // With INFO the file holds all of the simulated memory; without it, the file holds
            // only the main flash.
            EXPECT_TRUE(readAll(file) == (info ? memory() : mainFlash()));

            std::vector<std::string> tail = {"Read FLASH complete."};
            if (info)
                for (const char* l : {"Write to reg FF3908h 100h", "Read INFO ...",
                                      "Write to reg FF3908h 105h", "Read INFO complete."})
                    tail.push_back(l);
            for (const char* l :
                 {"Write to reg FF3908h 100h", "Write to reg FF3908h 0", "Write to reg FF3910h 0",
                  "Close VCOM port", "Current time <t>", ""})
                tail.push_back(l);
            const auto lines = memo();
            ASSERT_GE(lines.size(), tail.size());
            // Only the tail is compared, because the earlier lines carry the file path and the
            // progress.
            EXPECT_EQ(
                std::vector<std::string>(lines.end() - static_cast<long>(tail.size()), lines.end()),
                tail);
            for (const char* l : {"Write to file: ", "Read FLASH MEC ...",
                                  "ID from MEC -> 5A16 C307h", "Write to reg FF3910h 1"})
                EXPECT_TRUE(hasLine(lines, l)) << l;
            EXPECT_TRUE(hasLine(lines, file));
            EXPECT_TRUE(
                hasLine(lines, info ? "Read FLASH and INFO to file" : "Read only FLASH to file"));
            // The gauge counts main blocks only, so it ends at 192 with or without INFO.
            EXPECT_EQ(ui.gauge(kMecGauge), 192);
            EXPECT_EQ(ui.gaugeMax(kMecGauge), 192);
            EXPECT_EQ(ui.colour(kMecGauge), kGreen);
            EXPECT_EQ(session->lastOperationSucceeded(), true);
        }
    }
}

TEST_F(MecRead, BadBlocksStopTheStreamAndKeepWhatWasRead) {
    // Blocks are counted from 1 across main and INFO, so 193 and 194 are the two INFO blocks. A
    // block that fails is still kept: 3072 bytes for block 3, main plus 2048 for block 194.
    // Main-area losses report P103 and INFO losses report P109.
    const struct {
        const char* options;
        bool info;
        size_t kept;
        const char* line;
        Bytes tail;  // after the last block
    } cases[] = {
        // Block 3 came with status 0: its bytes are kept too.
        {"jig3,mec-fail-block=3", false, 3072, "Lost communication with MEC (P103).",
         bytes("NNXJ1JSO")},
        {"jig3,mec-fail-block=194", true, kMecMain + 2048, "Lost communication with MEC (P109).",
         bytes("R040000NXOJ1JS")},
        {"jig2=V42,mec-fail-block=193", true, kMecMain + 1024,
         "Lost communication with MEC (P109).", bytes("R040000XO0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        open(c.options);
        const std::string file = dir.file("dump.bin");
        std::filesystem::remove(file);
        read(file, c.info);
        // FILE is never made by a read that failed; its blocks are in FILE.part.
        EXPECT_FALSE(std::filesystem::exists(file));
        // The .part file holds exactly the first kept bytes of the controller's memory.
        EXPECT_TRUE(readAll(file + ".part") == slice(memory(), 0, c.kept));
        const auto lines = memo();
        EXPECT_TRUE(hasLine(lines, c.line));
        // The registers are left as they are after a lost block.
        EXPECT_FALSE(hasLine(lines, "Write to reg FF3910h 0"));
        // Each case ends on its own tail, as the cases list gives it. No finishing writes are sent
        // after a lost block.
        EXPECT_TRUE(endsWith(hostBytes(), c.tail));
        EXPECT_EQ(session->lastOperationSucceeded(), false);
    }
}

// A stall on block 4 keeps the three blocks before it, 3072 bytes. A flooded block 2 keeps only
// block 1, 1024 bytes, so the overflowing block is dropped. Both cases report P103.
TEST_F(MecRead, JigSilentOrFloodingMidStreamEndsWithinTheBound) {
    const struct {
        const char* options;
        const char* line;
        size_t kept;
    } cases[] = {
        {"jig3,mec-stall-block=3", "Block 4 of 192: no answer from the programmer within 300 ms",
         3072},
        {"jig3,mec-long-block=2", "Block 2 of 192: the programmer sent more bytes than expected",
         1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // A 300 ms timeout keeps each wait short, and the test allows the whole read 10 s.
        open(c.options, 300ms);
        const std::string file = dir.file("dump.bin");
        std::filesystem::remove(file);
        const auto start = std::chrono::steady_clock::now();
        read(file);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        const auto lines = memo();
        EXPECT_TRUE(hasLine(lines, c.line));
        EXPECT_TRUE(hasLine(lines, "Lost communication with MEC (P103)."));
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(readAll(file + ".part").size(), c.kept);
        const Bytes sent = hostBytes();
        ASSERT_FALSE(sent.empty());
        EXPECT_TRUE(endsWith(sent, bytes("XJ1JSO")));
        EXPECT_EQ(session->lastOperationSucceeded(), false);
    }
}

// A failure before the stream leaves neither the file nor a .part. The tail shows that the
// exchange stops at the failing step and then sends "O" and the release.
TEST_F(MecRead, RefusedBeforeTheStreamStarts) {
    const struct {
        const char* options;
        const char* line;
        Bytes tail;
    } cases[] = {
        // The ID is all 0xFF: no register is written. Nothing was read, so
        // neither FILE nor FILE.part is left.
        {"jig3,mec=absent", "Invalid ID. Read break!", bytes("MjOJ1JS")},
        {"jig3,mec-fail-regwrite=1", "Потеряна связь с MEC (R100)", bytes("MwFF391000000001OJ1JS")},
        {"jig2=V42,mec-fail-regwrite=2", "Потеряна связь с MEC (R101)", bytes("wFF390800000105O0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        open(c.options);
        const std::string file = dir.file("new.bin");
        std::filesystem::remove(file);
        read(file);
        const auto lines = memo();
        EXPECT_TRUE(hasLine(lines, c.line));
        // Even a refused read closes its memo with the empty line.
        EXPECT_EQ(lines.back(), "");
        EXPECT_TRUE(endsWith(hostBytes(), c.tail));
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_FALSE(std::filesystem::exists(file + ".part"));
        EXPECT_EQ(session->lastOperationSucceeded(), false);
    }
}

// A cancelled dialog, given as nullopt, sends only "B" and then the failure byte "O".
TEST_F(MecRead, CancelledDialogOrUncreatableFileSendsTheFailureByte) {
    open("jig3");
    ui.queueFile(std::nullopt);
    session->BitBtn_RD_MEC16Click();
    finish();
    EXPECT_EQ(hostBytes(), bytes("BO"));
    EXPECT_EQ(memo(), (std::vector<std::string>{"Version FW -> M328_EPM240_v16  ", "User break",
                                                "Close VCOM port"}));

    ui.clear();
    // The read creates FILE.part first, so the error names that path when its folder does not
    // exist.
    const std::string nowhere = dir.file("no such folder/dump.bin");
    read(nowhere);
    EXPECT_EQ(hostBytes(), bytes("BO"));
    EXPECT_TRUE(hasLine(memo(), "Error create file"));
    EXPECT_EQ(ui.messages(), (std::vector<std::string>{"error: Error create file\n" + nowhere +
                                                       ".part: No such file or directory"}));
    EXPECT_EQ(session->lastOperationSucceeded(), false);
}

// onFileDialog runs EXIT while the save dialog is open. The read then stops after block 1, whose
// 1024 bytes stay in .part.
TEST_F(MecRead, ExitInTheMainAreaStopsAfterTheBlockInHand) {
    open("jig2=V42");
    // EXIT pressed while the save dialog is open: the read stops after block 1.
    ui.onFileDialog = [&] { session->EXIT_MEC16Click(); };
    const std::string file = dir.file("dump.bin");
    read(file);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(readAll(file + ".part") == slice(memory(), 0, 1024));
    const auto lines = memo();
    const std::vector<std::string> tail = {"User break read ...",
                                           "Write to reg FF3908h 100h",
                                           "Write to reg FF3908h 0",
                                           "Write to reg FF3910h 0",
                                           "Close VCOM port",
                                           "Current time <t>",
                                           ""};
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(tail.size()), lines.end()),
              tail);
    // On the second generation the stream ends with "X", then come the finishing writes, the
    // release "0" and then "O".
    EXPECT_TRUE(endsWith(hostBytes(), bytes("R000000X") + finishing(kJig2) + bytes("0O")));
    EXPECT_EQ(outcomeKind(), OutcomeKind::Stopped);
}

TEST_F(MecRead, ExitInTheInfoAreaChangesNothing) {
    open("jig3");
    // EXIT is pressed as soon as the INFO read starts. That stop does not cut the INFO read short.
    ui.onLine = [&](const std::string& line) {
        if (line == "Read INFO ...") session->EXIT_MEC16Click();
    };
    const std::string file = dir.file("dump.bin");
    read(file, true);
    // The break flag is set, yet the whole memory is saved and the read counts as a success.
    EXPECT_TRUE(session->userBreak());
    EXPECT_TRUE(readAll(file) == memory());
    EXPECT_TRUE(hasLine(memo(), "Read INFO complete."));
    EXPECT_FALSE(hasLine(memo(), "User break read ..."));
    EXPECT_EQ(session->lastOperationSucceeded(), true);
}

// Writes 3 and 4 switch to INFO and report P107 and P108. The INFO stream is still started after
// either one is lost.
TEST_F(MecRead, LostRegisterWritesWhileSwitchingToInfoAreReportedAndInfoIsStillAsked) {
    // Register writes 1, 2 start the read; 3 and 4 switch to INFO.
    const struct {
        const char* options;
        const char* line;
    } cases[] = {
        {"jig3,mec-fail-regwrite=3", "Потеряна связь с MEC16 (P107)."},
        {"jig3,mec-fail-regwrite=4", "Потеряна связь с MEC16 (P108)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        open(c.options);
        read(dir.file("dump.bin"), true);
        EXPECT_TRUE(hasLine(memo(), c.line));
        EXPECT_TRUE(contains(hostBytes(), bytes("MR040000")));
        // Reported, so the read as a whole has failed.
        EXPECT_EQ(session->lastOperationSucceeded(), false);
    }
}

// Without INFO, writes 3 to 5 are the finishing writes, reported as P104 to P106. With INFO,
// writes 3 and 4 switch to INFO, so write 6 is FF3908h=0, reported as P111.
TEST_F(MecRead, LostFinishingWritesAreReportedAndTheSequenceGoesOn) {
    const struct {
        const char* options;
        bool info;
        const char* line;
    } cases[] = {
        {"jig3,mec-fail-regwrite=3", false, "Потеряна связь с MEC16 (P104)."},
        {"jig3,mec-fail-regwrite=4", false, "Потеряна связь с MEC16 (P105)."},
        {"jig3,mec-fail-regwrite=5", false, "Потеряна связь с MEC16 (P106)"},
        {"jig3,mec-fail-regwrite=6", true, "Потеряна связь с MEC16 (P111)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        open(c.options);
        read(dir.file("dump.bin"), c.info);
        const auto lines = memo();
        EXPECT_TRUE(hasLine(lines, c.line));
        EXPECT_TRUE(hasLine(lines, "Close VCOM port"));
        // The last finishing write is still sent, followed by "I" and the release, while the
        // session reports the read as failed.
        EXPECT_TRUE(endsWith(hostBytes(), bytes("MwFF391000000000IJ1JS")));
        EXPECT_EQ(session->lastOperationSucceeded(), false);
    }
}

// ZJIG_SKIP_WITHOUT_FILE_SIZE_LIMIT skips the test where a file size limit is not available.
TEST_F(MecRead, AFullDiskStopsTheReadAndSaysSo) {
    ZJIG_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    open("jig3");
    const std::string file = dir.file("dump.bin");
    // The file may not grow past two blocks; the third write is refused.
    {
        // 2148 bytes let two 1024-byte blocks in and refuse the third. The limit ends at the
        // closing brace, before the checks read any file.
        test::FileSizeLimit limit(2048 + 100);
        ASSERT_TRUE(limit.active());
        read(file);
    }

    const auto lines = memo();
    EXPECT_TRUE(hasLine(lines, "Error writing file!"));
    EXPECT_FALSE(hasLine(lines, "Read FLASH complete."));
    // Two messages: the write error on FILE.part, then a warning that names what reached the disk.
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].rfind("error: Error writing file!\n" + file + ".part: ", 0), 0u);
    // What did reach the disk is named, never taken for a dump.
    EXPECT_EQ(ui.messages()[1].rfind("warning: ", 0), 0u);
    EXPECT_NE(ui.messages()[1].find(file + ".part"), std::string::npos);
    // Stream ended, controller put back, failure signalled.
    EXPECT_TRUE(endsWith(hostBytes(), bytes("NNX") + finishing(kJig3) + bytes("J1JSO")));
    EXPECT_EQ(session->lastOperationSucceeded(), false);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_LT(readAll(file + ".part").size(), 3072u);
}

TEST_F(MecRead, AFailedReadNeverDestroysTheFileItWouldReplace) {
    // A file that is already there must survive a failed read and be replaced only by a read that
    // succeeds.
    const Bytes old = patternImage(kMecMain, 9);
    for (const char* options : {"jig3,mec-fail-block=3", "jig3"}) {
        SCOPED_TRACE(options);
        open(options);
        const std::string file = dir.file("dump.bin");
        writeAll(file, old);
        std::filesystem::remove(file + ".part");
        read(file);
        // Only the plain "jig3" run is expected to succeed.
        const bool ok = std::string(options) == "jig3";
        EXPECT_EQ(session->lastOperationSucceeded(), ok);
        if (ok) {
            // A successful read replaces the old file and leaves no .part behind.
            EXPECT_TRUE(readAll(file) == mainFlash());
            EXPECT_FALSE(std::filesystem::exists(file + ".part"));
        } else {
            // After a failed read the old file is untouched, and the partial blocks sit in .part
            // with a warning.
            EXPECT_TRUE(readAll(file) == old);
            EXPECT_TRUE(readAll(file + ".part") == slice(memory(), 0, 3072));
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].rfind("warning: ", 0), 0u);
        }
    }
}

}  // namespace
}  // namespace zjig::test
