// SPDX-License-Identifier: GPL-3.0-or-later
// The MEC16xx erase and write against the simulated JIG: the exchanges byte
// for byte, round trips through the controller's flash, short and long files,
// and every loss code on its path.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/image_compare.h"
#include "mec_test_support.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;

// Each test opens a session on the simulated JIG through the MecSessionTest fixture with an
// options string: jig3 puts "M" before every register command, jig2=V42 puts nothing, and extra
// options inject a fault such as the Nth register write failing or a chunk refused. It then runs
// erase, write, writeWith or read and checks the exact bytes the PC sent, the memo lines, the
// simulated flash and the outcome. finishingWrites builds the closing writes FF3908h to 100h, then
// 0, then FF3910h to 0; chunks builds the 'W'/'N' chunk stream, and the expected streams are
// assembled from both.
Bytes finishingWrites(const std::string& prefix) {
    return bytes(prefix + "wFF390800000100" + prefix + "wFF390800000000" + prefix +
                 "wFF391000000000");
}

// The PC's bytes of a write of `image` from 'W' on, without the end.
Bytes chunks(const Bytes& image, size_t count) {
    Bytes out = bytes("W");
    for (size_t k = 0; k < count; ++k) {
        // An 'N' goes before every chunk after the first, so count 3 gives W, chunk 0, N, chunk 1,
        // N, chunk 2.
        if (k > 0) out = out + bytes("N");
        // Each chunk starts as 256 bytes of 0xFF, so whatever the image does not cover stays
        // padding: a 2-byte image gives one chunk of those 2 bytes and 254 bytes 0xFF.
        Bytes chunk(256, 0xFF);
        // A chunk that starts at or past the image's end is sent all 0xFF; the min keeps the copy
        // inside the image.
        if (k * 256 < image.size())
            std::copy_n(image.begin() + static_cast<long>(k * 256),
                        std::min<size_t>(256, image.size() - k * 256), chunk.begin());
        out = out + chunk;
    }
    return out;
}

// --- erase ---

using MecErase = MecSessionTest;

// Runs the whole erase on both generations, with and without the INFO area, and checks the exact
// exchange, what was erased and the full memo.
TEST_F(MecErase, ExchangeLinesAndTheAreasErased) {
    const struct {
        const char* options;
        std::string prefix;
        bool info;
    } cases[] = {{"jig3", "M", false}, {"jig3", "M", true}, {"jig2=V42", "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.options) + (c.info ? " with INFO" : ""));
        open(c.options);
        // The INFO area is kept from before the erase so the main-only case can show it untouched.
        const Bytes infoBefore = infoArea();
        erase(c.info);
        const std::string p = c.prefix;
        // The erase exchange: one status read of FF390Ch, FF3910h set to 1, FF3908h to 107h, the
        // address word into FF3904h (00FC0000 with INFO, 00F80000 without), three more status
        // reads while the erase runs, the finishing writes and the closing I0. The jig2 case sends
        // the same with no prefix.
        const Bytes expected =
            bytes("B1j" + p + "rFF390C" + p + "wFF391000000001" + p + "wFF390800000107" + p +
                  "wFF3904" + (c.info ? "00FC0000" : "00F80000")) +
            repeat(bytes(p + "rFF390C"), 3) + finishingWrites(p) + bytes("I0");
        // The bytes are compared whole, from the opening 'B', so any extra or missing byte fails
        // the case.
        EXPECT_TRUE(hostBytes() == expected);
        EXPECT_TRUE(mainFlash() == Bytes(kMecMain, 0xFF));
        EXPECT_TRUE(infoArea() == (c.info ? Bytes(kMecInfo, 0xFF) : infoBefore));
        // Only the firmware version line differs between the generations; time lines appear as
        // <t>, and the memo ends with an empty line.
        EXPECT_EQ(memo(), (std::vector<std::string>{
                              "Текущее время  <t>",
                              c.prefix.empty() ? "Version FW -> PCB2_M88_V42  "
                                               : "Version FW -> M328_EPM240_v16  ",
                              "получили ответ после команды 1",
                              "Получен ID от MEC16 -> 5A16 C307h",
                              "Регистр FF390Ch -> 0000 0000h",
                              "--> Стирание и запись разрешена (FWP ножка)",
                              "--> Стирание и запись загрузочного блока разрешена",
                              "Записали в регистр FF3910h 1",
                              "Записали в регистр FF3908h 107h",
                              "Отправили команду стирания.",
                              "Стирание завершено успешно.",
                              "Записали в регистр FF3908h 100h",
                              "Записали в регистр FF3908h 0",
                              "Записали в регистр FF3910h 0",
                              "Закрыли VCOM порт",
                              "Текущее время  <t>",
                              "",
                          }));
        EXPECT_EQ(ui.colour("Shape_FWP_MEC16"), kGreen);
        EXPECT_EQ(session->lastOperationSucceeded(), true);
        EXPECT_FALSE(session->busy());
    }
}

// The fault options count from one: mec-fail-regwrite=N fails the Nth register write and
// mec-short-regread=N cuts short the Nth status read. Writes 1 to 3 come before the FF3904h write
// has gone through and 4 to 6 are the finishing writes, so only codes E104 to E107 find the flash
// already erased.
TEST_F(MecErase, EveryLossEndsTheEraseWithoutItsSuccessByte) {
    const struct {
        const char* options;
        const char* line;
        Bytes tail;
        bool eraseStarted;
    } cases[] = {
        // No status: the erase is never started on a guess.
        {"jig3,mec-short-regread=1", "Потеряна связь с MEC16 (E100)", bytes("MrFF390C0"), false},
        {"jig3,mec-fail-regwrite=1", "Потеряна связь с MEC16 (E101)", bytes("MwFF3910000000010"),
         false},
        {"jig3,mec-fail-regwrite=2", "Потеряна связь с MEC16 (E102)", bytes("MwFF3908000001070"),
         false},
        {"jig3,mec-fail-regwrite=3", "Потеряна связь с MEC16 (E103)", bytes("MwFF390400F800000"),
         false},
        {"jig3,mec-short-regread=2", "Потеряна связь с MEC16 (E104)", bytes("MrFF390C0"), true},
        {"jig3,mec-fail-regwrite=4", "Потеряна связь с MEC16 (E105)", bytes("MwFF3908000001000"),
         true},
        {"jig2=V42,mec-fail-regwrite=5", "Потеряна связь с MEC16 (E106)", bytes("wFF3908000000000"),
         true},
        {"jig3,mec-fail-regwrite=6", "Потеряна связь с MEC16 (E107)", bytes("MwFF3910000000000"),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        open(c.options);
        const Bytes before = memory();
        erase();
        const auto lines = memo();
        EXPECT_TRUE(hasLine(lines, c.line));
        // No loss may reach the last finishing write, so its success line never appears.
        EXPECT_FALSE(hasLine(lines, "Записали в регистр FF3910h 0"));
        // The memo's last two lines are the closing time line and the empty line, so the link
        // close is third from the end even after a loss.
        EXPECT_EQ(lines[lines.size() - 3], "Закрыли VCOM порт");
        // After the failed command a lone "0" is sent, where a successful erase sends "I0"; for
        // example E100 ends with the status read MrFF390C and then 0.
        EXPECT_TRUE(endsWith(hostBytes(), c.tail));
        // The flash is all 0xFF exactly when the erase command went out, so the first four cases
        // must leave it unerased.
        EXPECT_EQ(mainFlash() == Bytes(kMecMain, 0xFF), c.eraseStarted);
        // Before the erase starts nothing in the controller's memory may change at all, the INFO
        // area included.
        if (!c.eraseStarted) {
            EXPECT_EQ(memory(), before);
        }
        EXPECT_EQ(session->lastOperationSucceeded(), false);
    }
    // E100 leaves the protection unjudged: the shapes stay black.
    open("jig3,mec-short-regread=1");
    erase();
    EXPECT_EQ(ui.colour("Shape_FWP_MEC16"), kBlack);
    EXPECT_EQ(ui.colour("Shape_BootLock_MEC"), kBlack);
    // Every protection judgement line starts with "--> ", so none may appear when the status was
    // never read.
    EXPECT_FALSE(hasLineStarting(memo(), "--> "));
}

// The second argument to open bounds the wait, here 300 ms; with a controller that never leaves
// busy, the erase must end at that bound, far inside the 10 s wall-clock limit, with the same E104
// loss as a cut-short first poll and a status read as the last command sent.
TEST_F(MecErase, ControllerBusyForEverEndsAtTheBound) {
    open("jig3,mec-busy=never", 300ms);
    const auto start = std::chrono::steady_clock::now();
    erase();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    const auto lines = memo();
    EXPECT_TRUE(hasLine(lines, "Erase: the controller is still busy after 300 ms"));
    EXPECT_TRUE(hasLine(lines, "Потеряна связь с MEC16 (E104)"));
    EXPECT_FALSE(hasLine(lines, "Стирание завершено успешно."));
    EXPECT_TRUE(endsWith(hostBytes(), bytes("MrFF390C0")));
    EXPECT_EQ(session->lastOperationSucceeded(), false);
}

// --- write ---

using MecWrite = MecSessionTest;

// Four runs, each generation with and without INFO erased; after the write, a read that includes
// INFO must give back exactly the image followed by the INFO area, erased or as it was before.
TEST_F(MecWrite, EraseWriteReadRoundTripsOnBothGenerations) {
    for (const char* options : {"jig3", "jig2=V42"}) {
        for (bool eraseInfo : {false, true}) {
            SCOPED_TRACE(std::string(options) + (eraseInfo ? " erase INFO" : ""));
            open(options);
            const Bytes infoBefore = infoArea();
            erase(eraseInfo);
            // ASSERT ends the case if the erase failed, since the write's checks rely on an erased
            // flash.
            ASSERT_EQ(session->lastOperationSucceeded(), true);
            const Bytes image = patternImage(kMecMain, eraseInfo ? 7 : 8);
            const std::string file = dir.file("image.bin");
            writeAll(file, image);
            write(file);
            EXPECT_EQ(session->lastOperationSucceeded(), true);
            EXPECT_TRUE(ui.messages().empty());
            EXPECT_TRUE(mainFlash() == image);

            const std::string back = dir.file("back.bin");
            // read(back, true) puts the main flash and then the INFO area into one file, as the
            // comparison below expects.
            read(back, true);
            const Bytes info = eraseInfo ? Bytes(kMecInfo, 0xFF) : infoBefore;
            EXPECT_TRUE(readAll(back) == image + info);
        }
    }
}

// A lone write on jig3 after an erase whose own bytes and recorded lines are dropped first.
TEST_F(MecWrite, FullWriteExchangeAndLines) {
    open("jig3");
    erase();
    // Calling hostBytes here discards the erase's bytes, so the exact comparison below starts at
    // the write's 'B'.
    hostBytes();
    // The recorder is emptied too, so the memo below holds the write's lines only.
    ui.clear();
    const Bytes image = patternImage(kMecMain, 4);
    const std::string file = dir.file("image.bin");
    writeAll(file, image);
    write(file);

    // The write puts 106h in FF3908h where the erase puts 107h, and 0 in FF3904h; 768 chunks of
    // 256 bytes cover the 196608-byte main flash, then 'X', the finishing writes and IJ1JS.
    const Bytes expected = bytes("B1jMrFF390CMwFF391000000001MwFF390800000106MwFF390400000000") +
                           chunks(image, 768) + bytes("X") + finishingWrites("M") + bytes("IJ1JS");
    EXPECT_TRUE(hostBytes() == expected);
    EXPECT_EQ(memo(), (std::vector<std::string>{
                          "Version FW -> M328_EPM240_v16  ",
                          "Текущее время  <t>",
                          "Записываем в файл: ",
                          file,
                          "Выбрана запись только MAIN блока",
                          "Начали запись MEC16 main block ...",
                          "получили ответ после команды 1",
                          "Получен ID от MEC16 -> 5A16 C307h",
                          "--> Стирание и запись разрешена (FWP ножка)",
                          "--> Стирание и запись загрузочного блока разрешена",
                          "Записали в регистр FF3910h 1",
                          "Записали в регистр FF3908h 106h",
                          "Записали в регистр FF3904h 0",
                          "Write FLASH complete.",
                          "Write to reg FF3908h 100h",
                          "Write to reg FF3908h 0",
                          "Write to reg FF3910h 0",
                          "Close VCOM port",
                          "Current time <t>",
                          "",
                      }));
    // The gauge takes one step per chunk, so a full image fills it at 768.
    EXPECT_EQ(ui.gauge(kMecGauge), 768);
    EXPECT_EQ(ui.gaugeMax(kMecGauge), 768);
    EXPECT_EQ(ui.colour(kMecGauge), kRed);
}

// Without an erase, programming can only clear bits, so each flash byte becomes the old byte AND
// the image byte; the write still reports success because nothing reads it back.
TEST_F(MecWrite, WritingWithoutAnEraseReadsBackWrong) {
    open("jig2=V42");
    const Bytes before = mainFlash();
    const Bytes image = patternImage(kMecMain, 2);
    const std::string file = dir.file("image.bin");
    writeAll(file, image);
    write(file);
    EXPECT_EQ(session->lastOperationSucceeded(), true);
    const Bytes flash = mainFlash();
    EXPECT_FALSE(flash == image);
    // 4099 is 16 chunks plus 3 bytes, so each sample falls 3 bytes later within its chunk than the
    // one before.
    for (size_t i = 0; i < kMecMain; i += 4099) EXPECT_EQ(flash[i], before[i] & image[i]) << i;
}

// The gauge ends one short of the chunks sent: 1000 bytes take four chunks and stop at 3, 512
// bytes end at 2 with three chunks sent, and 2 bytes fit one chunk and leave it at 0.
TEST_F(MecWrite, ShortFilesEndWithAPaddedChunk) {
    const struct {
        size_t size;
        size_t chunksSent;  // the last one padded
        int gauge;
    } cases[] = {{1000, 4, 3}, {512, 3, 2}, {2, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        open("jig3");
        erase();
        // Drop the erase's bytes and record so the checks see the write alone.
        hostBytes();
        ui.clear();
        const Bytes image = patternImage(c.size, 3);
        const std::string file = dir.file("short.bin");
        writeAll(file, image);
        write(file);

        // 1000 bytes: chunk 4 holds the file's last 232 bytes and 24 bytes 0xFF.
        const Bytes sent = hostBytes();
        EXPECT_TRUE(endsWith(
            sent, chunks(image, c.chunksSent) + bytes("X") + finishingWrites("M") + bytes("JSI")));
        // The expected flash is the file followed by 0xFF to the end of the main area.
        Bytes flash(kMecMain, 0xFF);
        std::copy(image.begin(), image.end(), flash.begin());
        EXPECT_TRUE(mainFlash() == flash);
        const auto lines = memo();
        // The memo closes with the two short-file warnings, then the finishing-write lines, the
        // time line and the empty line.
        const std::vector<std::string> tail = {"-> Предупреждение!",
                                               "-> Записываемый файл короче!",
                                               "Write to reg FF3908h 100h",
                                               "Write to reg FF3908h 0",
                                               "Write to reg FF3910h 0",
                                               "Current time <t>",
                                               ""};
        EXPECT_EQ(
            std::vector<std::string>(lines.end() - static_cast<long>(tail.size()), lines.end()),
            tail);
        // Asked before anything changed (the recorder goes on).
        EXPECT_TRUE(ui.messages().empty());
        // The question gives the file's size and the shortfall, 196608 - 1000 = 195608 bytes in
        // the first case, and is recorded as a call, not a shown message.
        EXPECT_TRUE(hasLine(ui.calls(), "confirm: " + file + " is " + std::to_string(c.size) +
                                            " bytes, " + std::to_string(kMecMain - c.size) +
                                            " bytes shorter than the flash (196608 bytes); the "
                                            "rest is padded with FF.\n\nWrite it all the same?"));
        EXPECT_EQ(ui.gauge(kMecGauge), c.gauge);
        EXPECT_EQ(session->lastOperationSucceeded(), true);
    }
}

// The fault hits the fourth chunk, the padded last one of a 1000-byte file: the loss is W102, not
// the W103 of a chunk mid-stream, and the finishing writes still run before the closing JSO.
TEST_F(MecWrite, LastChunkOfAShortFileNotProgrammedIsAFailure) {
    open("jig3,mec-fail-chunk=4");
    erase();
    const std::string file = dir.file("short.bin");
    writeAll(file, patternImage(1000, 1));
    write(file);
    const auto lines = memo();
    EXPECT_TRUE(hasLine(lines, "Потеряна связь с MEC16 (W102)"));
    // The end still puts the controller back, then signals the failure.
    EXPECT_TRUE(hasLine(lines, "Write to reg FF3910h 0"));
    EXPECT_TRUE(endsWith(hostBytes(), bytes("MwFF391000000000JSO")));
    EXPECT_EQ(session->lastOperationSucceeded(), false);
}

// An image of main plus INFO size, 2048 bytes over, is cut to the main flash after a confirm; the
// INFO area erased beforehand stays 0xFF, so nothing past the main flash is written.
TEST_F(MecWrite, LongerFileIsCutWithAWarning) {
    open("jig3");
    erase(true);
    const Bytes image = patternImage(kMecMain + kMecInfo, 5);
    const std::string file = dir.file("long.bin");
    writeAll(file, image);
    write(file);
    EXPECT_TRUE(mainFlash() == slice(image, 0, kMecMain));
    EXPECT_TRUE(infoArea() == Bytes(kMecInfo, 0xFF));
    EXPECT_TRUE(ui.messages().empty());
    const auto calls = ui.calls();
    // Only a confirm call that names the 2048-byte excess counts.
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& call) {
        return call.rfind("confirm: ", 0) == 0 &&
               call.find("2048 bytes longer than the flash") != std::string::npos;
    }));
    EXPECT_TRUE(hasLine(memo(), "Write FLASH complete."));
    EXPECT_EQ(session->lastOperationSucceeded(), true);
}

// A chunk answered 'E', or not answered within the 300 ms bound, stops the write at chunk 5 with
// W103; the last bytes sent are chunk 5 itself, image bytes 1024 to 1279, then the tail.
TEST_F(MecWrite, ChunkNotProgrammedOrJigSilentStopsTheWrite) {
    const struct {
        const char* options;
        const char* failureLine;  // nullptr: the chunk was answered 'E'
        Bytes tail;
    } cases[] = {
        {"jig3,mec-fail-chunk=5", nullptr, bytes("XJSO")},
        {"jig2=V42,mec-fail-chunk=5", nullptr, bytes("XO")},
        {"jig3,mec-stall-chunk=5", "Chunk 5 of 768: no answer from the programmer within 300 ms",
         bytes("XJSO")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        open(c.options, 300ms);
        const Bytes image = patternImage(kMecMain, 6);
        const std::string file = dir.file("image.bin");
        writeAll(file, image);
        const auto start = std::chrono::steady_clock::now();
        write(file);
        // The stall must end at the 300 ms bound, far under the 10 s wall-clock limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        const auto lines = memo();
        if (c.failureLine) {
            EXPECT_TRUE(hasLine(lines, c.failureLine));
        }
        EXPECT_TRUE(hasLine(lines, "Потеряна связь с MEC16 (W103)"));
        // The registers are left as they are; the flash holds the chunks so far.
        EXPECT_FALSE(hasLine(lines, "Write to reg FF3908h 100h"));
        EXPECT_FALSE(hasLine(lines, "Close VCOM port"));
        EXPECT_TRUE(endsWith(hostBytes(), slice(image, 4 * 256, 256) + c.tail));
        EXPECT_EQ(ui.gauge(kMecGauge), 5);
        EXPECT_EQ(session->lastOperationSucceeded(), false);
    }
}

// Each case fails before the FF3904h write goes through: a wrong ID, a lost first status read, or
// one of the first three register writes. The tails end O0 after the failed command, and the
// controller's memory stays exactly as it was.
TEST_F(MecWrite, RefusedBeforeTheControllerIsChanged) {
    const struct {
        const char* options;
        const char* line;
        Bytes tail;
    } cases[] = {
        {"jig3,mec=absent", "Неверный ID. Операция прервана!", bytes("1jO0")},
        {"jig3,mec-short-regread=1", "Потеряна связь с MEC16 (TW001)", bytes("MrFF390CO0")},
        {"jig3,mec-fail-regwrite=1", "Потеряна связь с MEC16 (W100)", bytes("MwFF391000000001O0")},
        {"jig2=V42,mec-fail-regwrite=2", "Потеряна связь с MEC16 (W101)",
         bytes("wFF390800000106O0")},
        {"jig3,mec-fail-regwrite=3", "Потеряна связь с MEC16 (W101A)", bytes("MwFF390400000000O0")},
    };
    const std::string file = dir.file("image.bin");
    writeAll(file, patternImage(kMecMain, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        open(c.options);
        const Bytes before = memory();
        write(file);
        const auto lines = memo();
        EXPECT_TRUE(hasLine(lines, c.line));
        EXPECT_EQ(lines[lines.size() - 3], "Закрыли VCOM порт");
        EXPECT_TRUE(endsWith(hostBytes(), c.tail));
        EXPECT_EQ(memory(), before);
        EXPECT_EQ(session->lastOperationSucceeded(), false);
    }
}

TEST_F(MecWrite, FilesThatCannotBeWrittenAreRefusedBeforeAnyJtagByte) {
    // Only empty.bin is created: missing.bin never exists, and dir.file with an empty name gives
    // the test directory itself, hence the directory reason.
    writeAll(dir.file("empty.bin"), {});
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir.file("empty.bin"), "the file is empty"},
        {dir.file("missing.bin"), "No such file or directory"},
        {dir.file(""), "is a directory, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        open("jig3");
        write(c.path);
        EXPECT_EQ(memo(), (std::vector<std::string>{"Version FW -> M328_EPM240_v16  ",
                                                    "Ошибка открытия файла", "Закрыли VCOM порт"}));
        EXPECT_EQ(ui.messages(), (std::vector<std::string>{"error: Ошибка открытия файла\n" +
                                                           c.path + ": " + c.reason}));
        // A refused file sends only the opening 'B' and the closing 'O', no JTAG byte between
        // them.
        EXPECT_EQ(hostBytes(), bytes("BO"));
        EXPECT_EQ(session->lastOperationSucceeded(), false);
    }
    // A file pick that returns no file, through the button handler, also ends with BO and the
    // abort line.
    open("jig3");
    ui.queueFile(std::nullopt);
    session->BitBtn_MEC16_WRITEClick();
    finish();
    EXPECT_EQ(memo().back(), "Закрыли VCOM порт");
    EXPECT_TRUE(hasLine(memo(), "Операция записи прервана"));
    EXPECT_EQ(hostBytes(), bytes("BO"));
}

// A loss in any finishing write (4 is FF3908h to 100h, 5 is FF3908h to 0, 6 is FF3910h to 0) is
// logged, yet the stream still ends with FF3910h to 0 and IJ1JS, and the write counts as failed.
TEST_F(MecWrite, LostFinishingWritesAreReportedAndTheWriteStillEnds) {
    const struct {
        int regWrite;
        const char* line;
    } cases[] = {{4, "Потеряна связь с MEC16 (W104)."},
                 {5, "Потеряна связь с MEC16 (W105)."},
                 {6, "Потеряна связь с MEC16 (W106)"}};
    const std::string file = dir.file("image.bin");
    writeAll(file, patternImage(kMecMain, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        open("jig3,mec-fail-regwrite=" + std::to_string(c.regWrite));
        write(file);
        EXPECT_TRUE(hasLine(memo(), c.line));
        EXPECT_TRUE(endsWith(hostBytes(), bytes("MwFF391000000000IJ1JS")));
        EXPECT_EQ(session->lastOperationSucceeded(), false);
    }
}

// "STOP and EXIT" during a write stops it: before the first chunk nothing
// is programmed; in the stream, after the chunk in hand, with the
// controller put back and the failure signalled.
TEST_F(MecWrite, ExitStopsAWrite) {
    const Bytes image = patternImage(kMecMain, 3);
    const std::string file = dir.file("image.bin");
    writeAll(file, image);
    const struct {
        const char* moment;
        int chunksProgrammed;
        const char* line;
    } cases[] = {{"before the stream", 0, "Операция записи прервана"},
                 {"at chunk 5", 5, "User break write ..."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        open("jig3");
        erase();
        hostBytes();
        // Before the stream, EXIT is pressed as the start line is logged; in the stream, as the
        // gauge reaches 5.
        if (c.chunksProgrammed == 0)
            ui.onLine = [&](const std::string& line) {
                if (line == "Начали запись MEC16 main block ...") session->EXIT_MEC16Click();
            };
        else
            ui.onGauge = [&](const std::string&, int progress) {
                if (progress == c.chunksProgrammed) session->EXIT_MEC16Click();
            };
        write(file);
        EXPECT_TRUE(session->userBreak());
        EXPECT_EQ(outcomeKind(), OutcomeKind::Stopped);
        const auto lines = memo();
        EXPECT_TRUE(hasLine(lines, c.line));
        EXPECT_FALSE(hasLine(lines, "Write FLASH complete."));
        const Bytes sent = hostBytes();
        Bytes flash(kMecMain, 0xFF);
        std::copy_n(image.begin(), c.chunksProgrammed * 256, flash.begin());
        EXPECT_TRUE(mainFlash() == flash);
        if (c.chunksProgrammed == 0) {
            // Stopped before the stream: the last command is the FF3904h write, then O0, and no
            // 'W' ever goes out.
            EXPECT_TRUE(endsWith(sent, bytes("MwFF390400000000O0")));
            EXPECT_FALSE(contains(sent, bytes("W")));
        } else {
            // Stopped in the stream: the fifth chunk completes, then 'X', the finishing writes and
            // OJ1JS, so the controller is put back before the stop is signalled.
            EXPECT_TRUE(endsWith(
                sent, chunks(image, 5) + bytes("X") + finishingWrites("M") + bytes("OJ1JS")));
            EXPECT_TRUE(hasLine(lines, "Write to reg FF3910h 0"));
        }
    }
}

// --- the write's safeguards ---

TEST_F(MecErase, AsksFirstAndACancelTouchesNothing) {
    for (bool info : {false, true}) {
        SCOPED_TRACE(info ? "with INFO" : "main only");
        open("jig3");
        const Bytes before = memory();
        ui.queueConfirm(false);
        erase(info);
        // A refused confirm sends nothing, not even the opening 'B', and the memo holds the single
        // cancel line.
        EXPECT_TRUE(hostBytes().empty());
        EXPECT_EQ(memory(), before);
        EXPECT_EQ(memo(), (std::vector<std::string>{"--> Каманда стирания отменена."}));
        EXPECT_EQ(outcomeKind(), OutcomeKind::Refused);
        EXPECT_TRUE(
            hasLine(ui.calls(), std::string("confirm: ") +
                                    (info ? "The main flash and the INFO area" : "The main flash") +
                                    " of the MEC16xx will be erased.\n\nErase it now?"));
    }
}

// The window's WRITE as it comes: "Erase before write" and "Verify after
// write" ticked. The erase's own exchange, then the write's, then the read
// of the flash back; the main flash is erased, the INFO area kept.
TEST_F(MecWrite, ByDefaultTheWriteErasesFirstAndReadsTheFlashBack) {
    const struct {
        const char* options;
        std::string p;
        Bytes release;
    } cases[] = {{"jig3", "M", bytes("J1JS")}, {"jig2=V42", "", bytes("0")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        open(c.options);
        const Bytes info = infoArea();
        const Bytes image = patternImage(kMecMain, 11);
        const std::string file = dir.file("image.bin");
        writeAll(file, image);
        writeWith(file, true, true);
        EXPECT_EQ(outcomeKind(), OutcomeKind::Succeeded);
        EXPECT_TRUE(mainFlash() == image);
        EXPECT_TRUE(infoArea() == info);

        const std::string& p = c.p;
        // The erase's part is the plain erase exchange without its own 'B', since a single 'B'
        // starts the whole run.
        const Bytes eraseBytes = bytes("1j" + p + "rFF390C" + p + "wFF391000000001" + p +
                                       "wFF390800000107" + p + "wFF390400F80000") +
                                 repeat(bytes(p + "rFF390C"), 3) + finishingWrites(p) + bytes("I0");
        const Bytes writeStart = bytes("1j" + p + "rFF390C" + p + "wFF391000000001" + p +
                                       "wFF390800000106" + p + "wFF390400000000");
        // The verify sets FF3908h to 105h, asks R000000 for the first block and 'N' for each of
        // 191 more: 192 blocks of 1024 bytes make the 196608-byte main flash.
        const Bytes verify = bytes(p + "wFF391000000001" + p + "wFF390800000105" + p + "R000000") +
                             repeat(bytes("N"), 191) + bytes("X") + finishingWrites(p);
        // After the verify come 'I' and the generation's release bytes, J1JS on jig3 and 0 on
        // jig2.
        EXPECT_TRUE(hostBytes() == bytes("B") + eraseBytes + writeStart + chunks(image, 768) +
                                       bytes("X") + finishingWrites(p) + verify + bytes("I") +
                                       c.release);
        const auto lines = memo();
        for (const char* line :
             {"Стирание завершено успешно.", "Write FLASH complete.", "Verify FLASH ...",
              "Verify FLASH complete: the flash equals the file."})
            EXPECT_TRUE(hasLine(lines, line)) << line;
        // The link stays open between the erase and the write.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Закрыли VCOM порт"), 0);
        // The gauge ends at the verify's 192 blocks and turns green on success.
        EXPECT_EQ(ui.gauge(kMecGauge), 192);
        EXPECT_EQ(ui.colour(kMecGauge), kGreen);
    }
}

// A verify that finds the flash unlike the image fails the write: the
// first differing address and the count, the failure signal. Without the
// verify the same write ends as the window's write alone.
TEST_F(MecWrite, TheVerifyFindsWhatTheFlashDoesNotHold) {
    const Bytes image = patternImage(kMecMain, 12);
    const std::string file = dir.file("image.bin");
    writeAll(file, image);
    const struct {
        const char* options;
        bool eraseFirst, verify;
        bool succeeds;
        bool mentionsErase;
    } cases[] = {
        {"jig3,mec-corrupt=0x1F4", true, true, false, false},
        {"jig2=V42,mec-corrupt=0x2FFFF", true, true, false, false},
        // Programming only clears bits: over the flash as it was, the write
        // reads back wrong, and the reason says to erase first.
        {"jig3", false, true, false, true},
        // The Part's write alone: no read-back, so nothing sees it.
        {"jig3,mec-corrupt=0x1F4", true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.options) + (c.eraseFirst ? " erase first" : "") +
                     (c.verify ? " verify" : ""));
        open(c.options);
        Bytes expectedFlash = image;
        const Bytes before = mainFlash();
        if (!c.eraseFirst)
            for (size_t i = 0; i < kMecMain; ++i) expectedFlash[i] &= before[i];
        writeWith(file, c.eraseFirst, c.verify);
        const Bytes flash = mainFlash();
        // Every case must differ somewhere, by a corrupted byte or by the unerased flash.
        const auto difference = compareImages(image, flash, 1024);
        ASSERT_TRUE(difference.has_value());
        const auto outcome = session->lastOutcome();
        ASSERT_TRUE(outcome);
        const Bytes sent = hostBytes();
        // With the verify off the corruption goes unseen: no verify line, and the plain IJ1JS end.
        if (c.succeeds) {
            EXPECT_EQ(outcome->kind, OutcomeKind::Succeeded);
            EXPECT_FALSE(hasLineStarting(memo(), "Verify FLASH"));
            EXPECT_TRUE(endsWith(sent, bytes("IJ1JS")));
            continue;
        }
        if (!c.eraseFirst) {
            EXPECT_TRUE(flash == expectedFlash);
        }
        EXPECT_EQ(outcome->kind, OutcomeKind::Failed);
        EXPECT_EQ(outcome->step, "verify");
        // The reason begins with the text differenceText gives for compareImages' result, and only
        // the unerased case adds advice containing --erase.
        EXPECT_EQ(outcome->reason.rfind("the flash " + differenceText(*difference), 0), 0u)
            << outcome->reason;
        EXPECT_EQ(outcome->reason.find("--erase") != std::string::npos, c.mentionsErase);
        EXPECT_TRUE(
            hasLine(memo(), "Verify FLASH error: the flash " + differenceText(*difference)));
        // The failure signal ends the stream: O0 on jig2, OJ1JS on jig3.
        EXPECT_TRUE(endsWith(
            sent, std::string(c.options).rfind("jig2", 0) == 0 ? bytes("O0") : bytes("OJ1JS")));
    }
}

TEST_F(MecWrite, AShortImageIsReadBackAsFarAsItWasWritten) {
    open("jig3,mec-corrupt=1001");
    const Bytes image = patternImage(1000, 13);
    const std::string file = dir.file("short.bin");
    writeAll(file, image);
    writeWith(file, true, true);
    // 1000 bytes: four chunks, the last padded; the byte at 1001 is padding.
    const auto outcome = session->lastOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, OutcomeKind::Failed);
    // 0x003E9 is 1001, inside the single 1024-byte block read back, so that one corrupted byte
    // fails the write.
    EXPECT_EQ(outcome->reason, "the flash differs at 0x003E9 in 1 byte from the image");
    // One block read back, then the short-file end: SPI_ON and the failure signal.
    EXPECT_TRUE(endsWith(hostBytes(), bytes("MR000000X") + finishingWrites("M") + bytes("JSO")));
}

// A 1000-byte file with the confirm refused sends only BO, so neither the erase nor the write
// starts; the reason carries the shortfall 196608 - 1000 = 195608.
TEST_F(MecWrite, AnImageOfTheWrongSizeIsAskedAboutBeforeTheFlashChanges) {
    open("jig3");
    const Bytes before = memory();
    const std::string file = dir.file("short.bin");
    writeAll(file, patternImage(1000, 1));
    ui.queueConfirm(false);
    writeWith(file, true, true);
    EXPECT_EQ(hostBytes(), bytes("BO"));
    EXPECT_EQ(memory(), before);
    EXPECT_EQ(memo(), (std::vector<std::string>{"Version FW -> M328_EPM240_v16  ",
                                                "Операция записи прервана", "Закрыли VCOM порт"}));
    const auto outcome = session->lastOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, OutcomeKind::Refused);
    EXPECT_NE(outcome->reason.find("195608 bytes shorter than the flash"), std::string::npos);
}

// A stop never splits a block: a chunk or block whose command ('W', 'N')
// is out is sent and answered, or taken, before the closing bytes. Stopped
// at the moment a chunk has gone (the gauge moves) and at the moment the
// next 'N' has gone.
TEST_F(MecWrite, AStopNeverSplitsABlock) {
    const Bytes image = patternImage(kMecMain, 14);
    const std::string file = dir.file("image.bin");
    writeAll(file, image);
    const struct {
        bool write;
        bool atNext;  // at the third 'N', else at the third gauge step
        int whole;    // chunks programmed or blocks kept
    } cases[] = {{true, false, 3}, {true, true, 4}, {false, false, 3}, {false, true, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.write ? "write" : "read") +
                     (c.atNext ? " stopped as the third N leaves" : " stopped at gauge 3"));
        open("jig3");
        if (c.write) erase();
        hostBytes();
        // nextSent counts single-byte 'N' writes, the command for the next chunk or block.
        int nextSent = 0;
        if (c.atNext)
            onWrite = [&](const uint8_t* data, uint32_t n) {
                // Stopping as the third 'N' leaves still lets the fourth chunk or block it asked
                // for be sent and taken, so whole is 4; stopping at gauge 3 keeps 3.
                if (n == 1 && data[0] == 'N' && ++nextSent == 3) session->requestStop();
            };
        else
            ui.onGauge = [&](const std::string&, int progress) {
                if (progress == 3) session->requestStop();
            };
        const std::string dump = dir.file("dump.bin");
        // A .part file left by an earlier case is removed, so the partial dump compared below
        // comes from this run.
        std::filesystem::remove(dump + ".part");
        if (c.write)
            write(file);
        else
            read(dump);
        EXPECT_EQ(outcomeKind(), OutcomeKind::Stopped);
        const Bytes sent = hostBytes();
        if (c.write) {
            Bytes flash(kMecMain, 0xFF);
            std::copy_n(image.begin(), c.whole * 256, flash.begin());
            EXPECT_TRUE(mainFlash() == flash);
            // The stopped write ends like an exit in the stream: 'X', the finishing writes, then
            // OJ1JS.
            EXPECT_TRUE(endsWith(sent, chunks(image, static_cast<size_t>(c.whole)) + bytes("X") +
                                           finishingWrites("M") + bytes("OJ1JS")));
        } else {
            // A stopped read keeps only whole 1024-byte blocks in the .part file, 3 or 4 KiB of
            // the memory.
            EXPECT_TRUE(readAll(dump + ".part") == slice(memory(), 0, c.whole * 1024u));
            // The read asks R000000 for block 0 and 'N' for each later one, so 4 blocks show 3
            // 'N', then X, the finishing writes and J1JSO.
            EXPECT_TRUE(endsWith(sent, bytes("MR000000") + repeat(bytes("N"), c.whole - 1) +
                                           bytes("X") + finishingWrites("M") + bytes("J1JSO")));
        }
    }
}

}  // namespace
}  // namespace zjig::test
