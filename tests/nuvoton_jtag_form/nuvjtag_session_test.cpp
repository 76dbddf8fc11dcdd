// SPDX-License-Identifier: GPL-3.0-or-later
// The Nuvoton JTAG session against the simulated JIG: settings, the ID check,
// the script replay, the read and the write, byte-exact on the wire and
// checked against the simulated controller's flash, with their failure ends
// and the closing message that lets the JIG go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "nuvjtag_test_support.h"
#include "support/platform_skips.h"

namespace zjig::test {
namespace {

// Drives the Nuvoton JTAG window's session against a simulated JIG through the fixture's helpers,
// pressing buttons in the technician's order: Send settings, Check connect for the ID and script
// replay, then Read or Write. Each test compares the bytes sent, memo lines, dialogs, enabled
// buttons, gauge, simulated flash and last outcome. hostBytes() gives what was sent since its
// previous call, so a dropped result clears it. Each press opens with B; a read or write that has
// begun its JTAG work ends with 0x49 on success or 0x4F otherwise, then kClosing. kShort is the
// link bound the silence tests quote.
constexpr milliseconds kShort{300};

// A failed Check ends with these two bytes and then 0x4F, whether the ID was wrong or the script
// was refused.
const Bytes kSpiOn = {0x4A, 0x53};
const Bytes kCpldReset = {0x53, 0x52};
// Sent right after the B of every Check press, before any script shift.
const Bytes kIdCheck = {0x4A, 0x58, 0x4A, 0x31, 0x4A, 0x44, 0xFF, 0xFF, 0xFF, 0xFF};
const Bytes kClosing = {0x53, 0x52, 0x4A, 0x53};  // the closing message's bytes

class NuvSession : public NuvSessionFixture {};

// --- the window at start, settings ---

TEST_F(NuvSession, FormCreateShowsTheStepsAndOnlySettingsCanAct) {
    open("jig3");
    const auto lines = memo();
    // The window opens with 12 memo lines, and each step number is followed by a UTF-8 no-break
    // space, C2 A0.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], " Your steps:");
    EXPECT_EQ(lines[1],
              "1\xC2\xA0"
              "Connect the flat cable motherboard and programmer (30 pin). ");
    EXPECT_EQ(lines[4],
              "4\xC2\xA0"
              "Click \"Send settings\".");
    EXPECT_EQ(lines[9], "successfull.");
    EXPECT_EQ(lines[11], "");
    // Only Send settings can act before anything has been sent; Check, Read and Write wait for the
    // steps before them.
    EXPECT_EQ(ui.enabled("BitBtn_SETTINGS"), true);
    for (const char* b : {"BitBtn_CONNECT", "BitBtn_NUV_JTAG_RD", "BitBtn_NUV_JTAG_WR"})
        EXPECT_EQ(ui.enabled(b), false) << b;
    EXPECT_EQ(ui.checked("CheckBox1"), true);
    EXPECT_EQ(ui.controlVisible("StaticText_in_counter"), false);
    // Before any script is replayed, the gauge's maximum is 512, the page count a read covers.
    EXPECT_EQ(ui.gaugeMax(kNuvGauge), 512);
    EXPECT_TRUE(hostBytes().empty());
}

TEST_F(NuvSession, SettingsOnAThirdGenerationJigRouteTheCable) {
    struct Case {
        bool oneToOne;
        Bytes writes;
        const char* line;
    } cases[] = {
        {true,
         {0x40, 0x89, 0x24, 0x40, 0x20, 0x40, 0x25, 0x00, 0x21, 0x00, 0x26, 0x10, 0x22,
          0x04, 0x27, 0x00, 0x23, 0x00, 0x10, 0x40, 0x11, 0x00, 0x12, 0x1C, 0x13, 0x00},
         "Selected 30 pin FFC (TYPE B)"},
        {false,
         {0x40, 0x94, 0x24, 0x00, 0x20, 0x00, 0x25, 0x02, 0x21, 0x08, 0x26, 0x80, 0x22,
          0x80, 0x27, 0x00, 0x23, 0x00, 0x10, 0x00, 0x11, 0x0E, 0x12, 0x80, 0x13, 0x00},
         "Selected 30 pin FFC (TYPE A))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        open("jig3");
        // CheckBox1 starts ticked, which is TYPE B; unticking it selects TYPE A and the other
        // routing table.
        if (!c.oneToOne) session->CheckBox1Click(false);
        settings();
        // The press sends B, then the CPLD reset with SPI_ON, then one four-byte register write
        // per table pair.
        Bytes expected = bytesOf("B") + kCpldReset + kSpiOn;
        for (size_t i = 0; i < c.writes.size(); i += 2)
            expected = expected + Bytes{0x53, 0x57, c.writes[i], c.writes[i + 1]};
        EXPECT_EQ(hostBytes(), expected);
        const auto regs = sim->jig().cpldRegisters();
        for (size_t i = 0; i < c.writes.size(); i += 2)
            EXPECT_EQ(regs[c.writes[i]], c.writes[i + 1]);

        const auto lines = memo();
        ASSERT_GE(lines.size(), 17u);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 12, lines.begin() + 13),
                  std::vector<std::string>{""});
        EXPECT_TRUE(lines[13].rfind("Current time  ", 0) == 0);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 14, lines.end()),
                  (std::vector<std::string>{c.line, "Settings for NUVOTON send.", ""}));
        // The settings end with one dialog that asks for the motherboard's power before Check.
        EXPECT_EQ(ui.messages(), (std::vector<std::string>{
                                     "warning:  Now \n Please connect the power supply to the "
                                     "motherboard, \n then click *Check connect to Nuvoton* !"}));
        EXPECT_EQ(ui.enabled("BitBtn_CONNECT"), true);
        EXPECT_EQ(ui.enabled("BitBtn_SETTINGS"), false);
        EXPECT_EQ(session->lastOperationSucceeded(), true);
        // The link is open only for the press and is closed again when the press ends.
        EXPECT_EQ(sim->isOpen(), false);
    }
}

TEST_F(NuvSession, SettingsOnASecondGenerationJigShowTheWiring) {
    for (bool oneToOne : {true, false}) {
        SCOPED_TRACE(oneToOne);
        open("jig2=NPCE");
        session->CheckBox1Click(oneToOne);
        settings();
        const std::string wiring = oneToOne ? "A7 B19 C10 D21 E20" : "A24 B12 C21 D10 E11";
        // A second-generation JIG has no CPLD, so only B is sent, and the wiring is shown instead,
        // in the memo and in the first of two dialogs.
        EXPECT_EQ(hostBytes(), bytesOf("B"));  // no CPLD byte
        const auto lines = memo();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 14, lines.end()),
                  (std::vector<std::string>{"Version FW -> PCB2_M88_NPCE  ",
                                            "Communication with programmer installed.",
                                            "User selected " + wiring, ""}));
        const auto messages = ui.messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], "warning: Please connect GND and: \n" + wiring);
        EXPECT_EQ(ui.enabled("BitBtn_CONNECT"), true);
    }
}

TEST_F(NuvSession, NoJigOrAnotherFirmwareEndsThePress) {
    struct Case {
        const char* options;
        ConnectResult result;
    } cases[] = {{"silent", ConnectResult::NoJig}, {"jig2=V41", ConnectResult::NeedsUpdate}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        open(c.options);
        settings();
        // No answer gives NoJig and another firmware gives NeedsUpdate; either way Connect stays
        // off and no dialog appears.
        EXPECT_EQ(session->lastConnectResult(), c.result);
        EXPECT_EQ(hostBytes(), bytesOf("B"));
        EXPECT_EQ(ui.enabled("BitBtn_CONNECT"), false);
        EXPECT_TRUE(ui.messages().empty());
    }
}

// --- check and script ---

TEST_F(NuvSession, CheckReadsTheIdAndReplaysTheDefaultScript) {
    open("jig3");
    settings();
    // Drops the settings bytes and UI records so that only the Check press is compared.
    hostBytes();
    ui.clear();
    check();
    const Bytes sent = hostBytes();
    ASSERT_GE(sent.size(), 11u);
    // The first 11 bytes are the B and the ten-byte ID check; the replay starts at byte 11.
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 11), bytesOf("B") + kIdCheck);
    // The sample script's first shifts: IR 0Ah, the key, IR 0Ch.
    EXPECT_EQ(Bytes(sent.begin() + 11, sent.begin() + 23),
              (Bytes{0x4A, 0x69, 0x0A, 0x4A, 0x44, 0x5A, 0x96, 0xA5, 0xC3, 0x4A, 0x69, 0x0C}));
    const auto lines = memo();
    // Five memo lines: the ID, the default script's name, the sending start and end, and the ready
    // line.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Read NUVOTON ID 0FE2201F");
    EXPECT_EQ(lines[1], " *** Default file -> NUVOTON.vss");
    EXPECT_TRUE(lines[2].rfind("Sending start: ", 0) == 0);
    EXPECT_TRUE(lines[3].rfind("Sending end:   ", 0) == 0);
    EXPECT_EQ(lines[4], "I`m ready to READ or WRITE.");
    EXPECT_EQ(ui.enabled("BitBtn_NUV_JTAG_RD"), true);
    EXPECT_EQ(ui.enabled("BitBtn_NUV_JTAG_WR"), true);
    EXPECT_EQ(ui.colour(kNuvGauge), kYellow);
    const Bytes sample = readBytes(sampleFirmwareDir() + "NUVOTON.vss");
    // The gauge's maximum is the sample's LF count, which is the script's lineCount, and the gauge
    // ends full.
    const int lineCount = static_cast<int>(std::count(sample.begin(), sample.end(), '\n'));
    EXPECT_EQ(ui.gaugeMax(kNuvGauge), lineCount);
    EXPECT_EQ(ui.gauge(kNuvGauge), lineCount);
    EXPECT_EQ(session->lastOperationSucceeded(), true);
    EXPECT_EQ(sim->isOpen(), false);
}

TEST_F(NuvSession, AWrongIdBreaksOffWithTheFailureSignal) {
    struct Case {
        const char* options;
        bool oneToOne;
        const char* idLine;
    } cases[] = {
        {"jig3,nuv-power=off", true, "Read NUVOTON ID FFFFFFFF"},
        {"jig3,nuv-id=0x12345678", true, "Read NUVOTON ID 12345678"},
        {"jig3", false, "Read NUVOTON ID FFFFFFFF"},  // reversed routing on a TYPE B board
        {"jig2=NPCE,nuv-id=0x0FE2201E", true, "Read NUVOTON ID 0FE2201E"},
    };
    // The cases are no power, a different ID, TYPE A routing on a TYPE B board, and a
    // second-generation ID one below the expected 0FE2201F.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        open(c.options);
        session->CheckBox1Click(c.oneToOne);
        settings();
        hostBytes();
        ui.clear();
        check();
        // A wrong ID sends no script shift: the ID check is followed only by kSpiOn and 0x4F.
        EXPECT_EQ(hostBytes(), bytesOf("B") + kIdCheck + kSpiOn + Bytes{0x4F});
        EXPECT_EQ(memo(), (std::vector<std::string>{c.idLine, "Wrong ID. Break.", ""}));
        const auto messages = ui.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0],
                  "error: Possible reasons \n 1 No power is connected to the motherboard \n 2 No "
                  "power on a chip EC \n 3 Defective chip EC \n 4 Invalid defined first contact");
        EXPECT_EQ(ui.enabled("BitBtn_SETTINGS"), true);
        EXPECT_EQ(ui.enabled("BitBtn_CONNECT"), false);
        EXPECT_EQ(session->lastOperationSucceeded(), false);
        EXPECT_FALSE(session->busy());
    }
}

TEST_F(NuvSession, AChosenScriptIsSentLineByLine) {
    open("jig3");
    const std::string script = dir.file("mine.vss");
    writeBytes(script, bytesOf("i 0B\r\n; note\r\nd 02\r\nD 0000ABCD\r\nd 0B   00FF0016\r\n"
                               "d 0B   00FF0016 03\r\nd 0B   00FF0016 x3\r\nnot sent"));
    settings();
    chooseScript(script);
    // Choosing a script shows the line counter, which is hidden until then.
    EXPECT_EQ(ui.controlVisible("StaticText_in_counter"), true);
    EXPECT_TRUE(hasLine(memo(), "User select VSS file: " + script));
    hostBytes();
    check();
    // The last line has no line end and is not sent, and x3 is no mode, so that line becomes two
    // shifts; seven CR LF lines give the gauge a maximum of 7.
    const Bytes shifts = {0x4A, 0x69, 0x0B, 0x4A, 0x64, 0x02, 0x4A, 0x44, 0xCD, 0xAB,
                          0x00, 0x00, 0x4A, 0x64, 0x0B, 0x4A, 0x44, 0x16, 0x00, 0xFF,
                          0x00, 0x4A, 0x54, 0x03, 0x0B, 0x16, 0x00, 0xFF, 0x00, 0x4A,
                          0x64, 0x0B, 0x4A, 0x44, 0x16, 0x00, 0xFF, 0x00};
    EXPECT_EQ(hostBytes(), bytesOf("B") + kIdCheck + shifts);
    EXPECT_EQ(ui.gaugeMax(kNuvGauge), 7);
    // A chosen script replaces the default, so the default's memo line is absent.
    EXPECT_FALSE(hasLine(memo(), " *** Default file -> NUVOTON.vss"));
    EXPECT_EQ(session->lastOperationSucceeded(), true);

    // A cancelled "###" forgets the chosen script: the default is used again.
    chooseScript(std::nullopt);
    ui.clear();
    check();
    EXPECT_TRUE(hasLine(memo(), " *** Default file -> NUVOTON.vss"));
}

TEST_F(NuvSession, TheLineCounterShowsEvery256Lines) {
    open("jig3");
    std::string text;
    // There are 600 lines with one d shift every third line, so the counter passes 256 and 512 but
    // not 768.
    for (int i = 0; i < 600; ++i) text += i % 3 ? "; comment\r\n" : "d 01\r\n";
    const std::string script = dir.file("long.vss");
    writeBytes(script, bytesOf(text));
    settings();
    chooseScript(script);
    ui.clear();
    check();
    std::vector<std::string> counts;
    for (const auto& call : ui.calls())
        if (call.rfind("text StaticText_in_counter ", 0) == 0) counts.push_back(call.substr(27));
    // The counter shows only multiples of 256, so nothing is written for the last line, 600.
    EXPECT_EQ(counts, (std::vector<std::string>{"256", "512"}));
    EXPECT_EQ(ui.gaugeMax(kNuvGauge), 600);
    EXPECT_EQ(ui.gauge(kNuvGauge), 600);
}

TEST_F(NuvSession, AScriptThatCannotBeUsedIsRefusedBeforeItsFirstShift) {
    ZJIG_SKIP_WITHOUT_FIFOS();
    const std::string fifo = dir.file("pipe.vss");
    ASSERT_TRUE(test::makeFifo(fifo));
    const std::string huge = dir.file("huge.vss");
    {
        const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // 64 << 20 = 67108864 bytes, the size that the refusal quotes.
        ASSERT_EQ(::ftruncate(fd, 64 << 20), 0);  // sparse: 64 MiB of NUL bytes
        ::close(fd);
    }
    const std::string refused = dir.file("refused.vss");
    // Its third line has a lower-case b at position 3.
    writeBytes(refused, bytesOf("i 0A\r\nD C3A5965A\r\nd 0b\r\n"));
    struct Case {
        std::string script;
        std::string line;
        std::string dialog;  // empty: none
    } cases[] = {
        {dir.file("missing.vss"), "Break! Open file (.vss) error or not found!",
         "error: " + dir.file("missing.vss") + ": No such file or directory"},
        {fifo, "Break! Open file (.vss) error or not found!",
         "error: " + fifo + ": is a pipe (FIFO), not a regular file"},
        {dir.path().string(), "Break! Open file (.vss) error or not found!",
         "error: " + dir.path().string() + ": is a directory, not a file"},
        {huge, "Break! Open file (.vss) error or not found!",
         "error: " + huge + ": the file is 67108864 bytes, too large for a script"},
        {refused,
         "Break! Script line 3: position 3 is not a hexadecimal digit (0-9 or upper-case A-F)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        open("jig3");
        settings();
        chooseScript(c.script);
        hostBytes();
        ui.clear();
        check();
        // Every case fails after the ID check and before the first shift, and ends like a wrong
        // ID.
        EXPECT_EQ(hostBytes(), bytesOf("B") + kIdCheck + kSpiOn + Bytes{0x4F});
        const auto lines = memo();
        // Two memo lines: the ID read and the break.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.line);
        EXPECT_EQ(ui.messages(), c.dialog.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{c.dialog});
        EXPECT_EQ(ui.enabled("BitBtn_SETTINGS"), true);
        EXPECT_EQ(ui.enabled("BitBtn_NUV_JTAG_RD"), false);
        EXPECT_EQ(session->lastOperationSucceeded(), false);
    }
    // The default script missing from the firmware folder: the same ending.
    open("jig3", std::nullopt, dir.file("nowhere/"));
    settings();
    ui.clear();
    check();
    EXPECT_TRUE(hasLine(memo(), "Break! Open file (.vss) error or not found!"));
}

// --- read ---

TEST_F(NuvSession, ReadCopiesTheFlashThenTheClosingMessageLetsTheJigGo) {
    for (const char* options : {"jig3", "jig2=NPCE"}) {
        SCOPED_TRACE(options);
        open(options);
        prepare();
        const std::string file = dir.file("dump.bin");
        hostBytes();
        ui.clear();
        read(file);
        // The press ends once its closing message has let the JIG go.
        EXPECT_FALSE(session->busy());
        // The read returns only once the closing bytes have gone and the link is closed.
        EXPECT_EQ(sim->isOpen(), false);

        EXPECT_EQ(readBytes(file), flash());
        Bytes expected = bytesOf("B");
        // One page-read command per page, 512 in all, followed by 0x49 and the closing bytes.
        for (int i = 0; i < 512; ++i) expected = expected + Bytes{0x4A, 0x52};
        EXPECT_EQ(hostBytes(), expected + Bytes{0x49} + kClosing);
        const auto lines = memo();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "Data from NUVOTON save to file: " + file);
        EXPECT_TRUE(lines[1].rfind("Reading ...       ", 0) == 0);
        EXPECT_TRUE(lines[2].rfind("Reading complete. ", 0) == 0);
        EXPECT_EQ(ui.colour(kNuvGauge), kGreen);
        EXPECT_EQ(ui.gauge(kNuvGauge), 512);
        EXPECT_EQ(ui.messages(),
                  (std::vector<std::string>{"warning: Please disconnect the power supply from the "
                                            "motherboard!"}));
        EXPECT_EQ(ui.enabled("BitBtn_SETTINGS"), true);
        for (const char* b : {"BitBtn_CONNECT", "BitBtn_NUV_JTAG_RD", "BitBtn_NUV_JTAG_WR"})
            EXPECT_EQ(ui.enabled(b), false) << b;
        EXPECT_EQ(session->lastOperationSucceeded(), true);
    }
}

TEST_F(NuvSession, ReadWithoutAFileOrWithAnUnwritableOneEndsAtOnce) {
    open("jig3");
    prepare();
    hostBytes();
    ui.clear();
    // With no file chosen, the press ends after its B and sends nothing else.
    ui.queueFile(std::nullopt);
    press([&] { session->BitBtn_NUV_JTAG_RDClick(); });
    EXPECT_EQ(memo(), (std::vector<std::string>{"Write to file is interrupted. All stop.", ""}));
    ui.clear();
    read(dir.file("no such folder/dump.bin"));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].rfind("error: Error create file!\n", 0), 0u);
    // Two presses give two Bs: neither the cancelled dialog nor the file that cannot be made sends
    // anything else.
    EXPECT_EQ(hostBytes(), bytesOf("BB"));
    EXPECT_EQ(sim->isOpen(), false);
    EXPECT_EQ(session->lastOperationSucceeded(), false);
}

TEST_F(NuvSession, ASilentJigEndsTheReadAtItsBoundAndKeepsThePagesRead) {
    // Page index 3 goes unanswered, so three pages, 768 bytes, are read first.
    open("jig3,nuv-silent-page=3", kShort);
    prepare();
    const std::string file = dir.file("dump.bin");
    ui.clear();
    const auto started = std::chrono::steady_clock::now();
    read(file);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // The pages read are kept in FILE.part; FILE itself is never made.
    const Bytes all = flash();
    EXPECT_EQ(readBytes(file + ".part"), Bytes(all.begin(), all.begin() + 768));
    EXPECT_FALSE(std::filesystem::exists(file));
    const auto lines = memo();
    EXPECT_TRUE(hasLine(lines, "Page 4 of 512: no answer from the programmer within 300 ms"));
    EXPECT_FALSE(hasLineStarting(lines, "Reading complete."));
    // The unfinished read's warning comes first, then the protocol error that tells the technician
    // to remove the power.
    EXPECT_EQ(ui.messages(),
              (std::vector<std::string>{
                  "warning: The read did not finish; " + file +
                      " was not created. What was read (768 bytes) is in " + file + ".part.",
                  "error:  ERASE or WRITE protocol error! \n Lost communication "
                  "with a chip EC \n Please disconnect the power supply from the "
                  "motherboard!"}));
    EXPECT_EQ(session->lastOperationSucceeded(), false);
    const auto outcome = session->lastOutcome();
    ASSERT_TRUE(outcome);
    // The outcome carries the same step and text as the memo line.
    EXPECT_EQ(outcome->text(), "Page 4 of 512: no answer from the programmer within 300 ms");
    EXPECT_EQ(ui.enabled("BitBtn_SETTINGS"), true);
}

TEST_F(NuvSession, AFailedReadKeepsAnExistingDump) {
    open("jig3,nuv-silent-page=2", kShort);
    prepare();
    const std::string file = dir.file("good.bin");
    // A dump already sits at the path, and the failed read must leave it as it was.
    const Bytes old = randomImage(kNuvFlash, 3);
    writeBytes(file, old);
    ui.clear();
    read(file);
    EXPECT_EQ(readBytes(file), old);
    // Page index 2 is silent, so two pages, 512 bytes, are in the .part file.
    EXPECT_EQ(readBytes(file + ".part").size(), 512u);
    EXPECT_EQ(ui.messages()[0].rfind(
                  "warning: The read did not finish; " + file + " is left as it was.", 0),
              0u);
}

// A dump the disk refuses: the read fails instead of reporting success.
TEST_F(NuvSession, AFileThatCannotBeWrittenEndsTheReadAsFailed) {
    ZJIG_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    open("jig3");
    prepare();
    ui.clear();
    {
        // 10000 bytes is far below the 131072-byte dump; the limit holds only inside these braces,
        // so the checks below run without it.
        test::FileSizeLimit limit(10000);
        ASSERT_TRUE(limit.active());
        read(dir.file("dump.bin"));
    }

    const auto lines = memo();
    // A failed write of the dump shows in the memo and makes the read fail; the system's File too
    // large text appears in the first dialog.
    EXPECT_TRUE(hasLine(lines, "Error writing file!"));
    EXPECT_FALSE(hasLineStarting(lines, "Reading complete."));
    const auto messages = ui.messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_NE(messages[0].find("File too large"), std::string::npos);
    EXPECT_EQ(messages.back().rfind("error:  ERASE or WRITE protocol error!", 0), 0u);
    EXPECT_EQ(session->lastOperationSucceeded(), false);
}

// --- write ---

TEST_F(NuvSession, WriteErasesAndProgramsEveryPageOnBothGenerations) {
    for (const char* options : {"jig3", "jig2=NPCE"}) {
        SCOPED_TRACE(options);
        open(options);
        prepare();
        const std::string file = dir.file("image.bin");
        const Bytes image = randomImage(kNuvFlash, 7);
        writeBytes(file, image);
        hostBytes();
        ui.clear();
        write(file);
        EXPECT_EQ(flash(), image);
        EXPECT_EQ(session->lastOperationSucceeded(), true);

        const Bytes sent = hostBytes();
        // There is one erase batch per 4096-byte sector, 32 * 4096 = 131072, then one set-up
        // batch, and a data batch and a commit batch for each of the 512 pages.
        EXPECT_EQ(count(sent, {0x4A, 0x57, 0x7D, 0x00, 0xFE}), 32u);
        EXPECT_EQ(count(sent, {0x4A, 0x57, 0x28, 0x00, 0xFF}), 1u);
        EXPECT_EQ(count(sent, {0x4A, 0x57, 0x4F, 0x01, 0xFF}), 512u);
        EXPECT_EQ(count(sent, {0x4A, 0x57, 0x23, 0x00, 0x22}), 512u);
        // A successful write ends like a read, with 0x49 and the closing bytes.
        EXPECT_EQ(Bytes(sent.end() - 5, sent.end()), Bytes{0x49} + kClosing);

        // The flash is read back after the write and compared with the file.
        Bytes readBack;
        for (int i = 0; i < 512; ++i) readBack = readBack + Bytes{0x4A, 0x52};
        ASSERT_GT(sent.size(), readBack.size() + 5);
        // Verify is on by default, so the 512 page reads are the last 1024 bytes before the 5-byte
        // ending.
        EXPECT_EQ(Bytes(sent.end() - 5 - 1024, sent.end() - 5), readBack);
        const auto lines = memo();
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[0], "Write from file: " + file);
        EXPECT_TRUE(lines[1].rfind("Erase blocks... ", 0) == 0);
        EXPECT_TRUE(lines[2].rfind("Erase complete! ", 0) == 0);
        // The erase line ends with the last status read, 00h here.
        EXPECT_EQ(lines[2].substr(lines[2].size() - 14), "    status=00h");
        EXPECT_EQ(lines[3], "Write bytes ... ");
        EXPECT_TRUE(lines[4].rfind("Write complete! ", 0) == 0);
        EXPECT_TRUE(lines[5].rfind("Verify ...        ", 0) == 0);
        EXPECT_TRUE(lines[6].rfind("Verify complete! ", 0) == 0);
        // Magenta for the 32 sectors, then red for the 512 pages.
        const auto calls = ui.calls();
        // Gives the position of the first UI call equal to the text; the order checks below
        // compare these positions.
        const auto at = [&](const std::string& call) {
            return std::find(calls.begin(), calls.end(), call) - calls.begin();
        };
        // The gauge is magenta while the 32 sectors are erased and turns red only after it has
        // reached 32.
        EXPECT_LT(at("colour CGauge_progrss 255,0,255"), at("gauge CGauge_progrss 32"));
        EXPECT_LT(at("gauge CGauge_progrss 32"), at("colour CGauge_progrss 255,0,0"));
        EXPECT_LT(at("gaugemax CGauge_progrss 32"), at("gaugemax CGauge_progrss 512"));
        EXPECT_EQ(ui.gauge(kNuvGauge), 512);
        EXPECT_EQ(ui.messages(),
                  (std::vector<std::string>{"warning: Please disconnect the power supply from the "
                                            "motherboard!"}));
    }
}

TEST_F(NuvSession, AShortImageIsPaddedWithErasedBytesAfterAWarning) {
    open("jig3");
    prepare();
    const std::string file = dir.file("half.bin");
    const Bytes half = randomImage(kNuvFlash / 2, 11);
    writeBytes(file, half);
    ui.clear();
    write(file);
    // 65536 bytes from the file, then 131072 - 65536 = 65536 bytes of FFh.
    EXPECT_EQ(flash(), half + Bytes(kNuvFlash / 2, 0xFF));
    // The window asked before the erase, and the technician went on.
    EXPECT_TRUE(hasLine(ui.calls(), "confirm: " + file +
                                        " is 65536 bytes, 65536 bytes shorter than the flash "
                                        "(131072 bytes); the rest is padded with FF.\n\nWrite it "
                                        "all the same?"));
    EXPECT_EQ(ui.messages().size(), 1u);  // the closing message only
    EXPECT_EQ(session->lastOperationSucceeded(), true);
}

TEST_F(NuvSession, AnImageThatCannotBeWrittenIsRefusedBeforeTheErase) {
    const std::string empty = dir.file("empty.bin");
    writeBytes(empty, {});
    struct Case {
        std::string file;
        std::string reason;
    } cases[] = {
        {empty, "the file is empty"},
        {dir.file("missing.bin"), "No such file or directory"},
        {dir.path().string(), "is a directory, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        open("jig3");
        prepare();
        const Bytes before = flash();
        hostBytes();
        ui.clear();
        write(c.file);
        // A file refused on opening stops the press after its B, before any erase.
        EXPECT_EQ(hostBytes(), bytesOf("B"));
        EXPECT_EQ(flash(), before);
        EXPECT_EQ(ui.messages(), (std::vector<std::string>{"error: Error open file!\n" + c.file +
                                                           ": " + c.reason}));
        EXPECT_EQ(session->lastOperationSucceeded(), false);
        EXPECT_EQ(sim->isOpen(), false);
    }
}

TEST_F(NuvSession, ABatchAnswerOtherThan22EndsTheWrite) {
    struct Case {
        const char* options;
        const char* line;
        size_t pagesProgrammed;
    } cases[] = {
        {"jig3,nuv-refuse=1", "FAULT first !=22  21h", 0},
        {"jig3,nuv-refuse=2", "FAULT A_gr  !=22h  21h", 0},
        {"jig3,nuv-refuse=4", "FAULT A_gr  !=22h  21h", 2},
        {"jig3,nuv-flip=1", "FAULT B_gr  !=22h  21h", 0},
        {"jig3,nuv-flip=300", "FAULT B_gr  !=22h  21h", 299},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        open(c.options);
        prepare();
        const std::string file = dir.file("zeros.bin");
        writeBytes(file, Bytes(kNuvFlash, 0x00));
        ui.clear();
        write(file);
        const auto lines = memo();
        // Each memo ends with a line that names the refused batch and its 21h answer: first for
        // the set-up, A_gr for a data batch, B_gr for a commit batch.
        EXPECT_EQ(lines.back(), c.line);
        EXPECT_FALSE(hasLineStarting(lines, "Write complete!"));
        const Bytes now = flash();
        // The image is all zeros and the erase leaves FFh, so the zero bytes, which must all come
        // first, count the pages programmed at 256 bytes each.
        const size_t zeros = static_cast<size_t>(std::count(now.begin(), now.end(), 0x00));
        EXPECT_EQ(zeros, c.pagesProgrammed * 256);
        EXPECT_EQ(Bytes(now.begin() + static_cast<long>(zeros), now.end()),
                  Bytes(kNuvFlash - zeros, 0xFF));
        EXPECT_EQ(ui.messages().back().rfind("error:  ERASE or WRITE protocol error!", 0), 0u);
        const Bytes sent = hostBytes();
        // A refused batch ends the write with 0x4F and the closing bytes.
        EXPECT_EQ(Bytes(sent.end() - 5, sent.end()), Bytes{0x4F} + kClosing);
        EXPECT_EQ(session->lastOperationSucceeded(), false);
        EXPECT_EQ(sim->isOpen(), false);
    }
}

TEST_F(NuvSession, SilenceOrAFlashThatStaysBusyEndsTheWriteWithinItsBound) {
    struct Case {
        const char* options;
        const char* line;
    } cases[] = {
        {"jig3,nuv-silent-batch=5", "Erase sector 5: no answer from the programmer within 300 ms"},
        {"jig3,nuv-busy=forever", "Erase sector 1: the flash is still busy after 300 ms"},
        {"jig3,nuv-silent-batch=40", "Page 4 of 512: no answer from the programmer within 300 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // kShort bounds each wait, so every case fails after 300 ms and well within 5 s.
        open(c.options, kShort);
        prepare();
        const std::string file = dir.file("image.bin");
        writeBytes(file, randomImage(kNuvFlash, 1));
        hostBytes();
        ui.clear();
        const auto started = std::chrono::steady_clock::now();
        write(file);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        // Sector names count from one, so Erase sector 1 is the first sector.
        EXPECT_TRUE(hasLine(memo(), c.line)) << ::testing::PrintToString(memo());
        EXPECT_EQ(session->lastOperationSucceeded(), false);
        EXPECT_EQ(ui.messages().back().rfind("error:  ERASE or WRITE protocol error!", 0), 0u);
        EXPECT_EQ(sim->isOpen(), false);
        EXPECT_FALSE(session->busy());
    }
}

TEST_F(NuvSession, ANpceVcJigAcceptsEveryAnswerAndPollsEachSectorOnce) {
    // The id option is percent-encoded, so the JIG's identity reads PCB2_M88_NPCE VC followed by
    // CR LF; with that identity every answer is accepted and each sector is polled once.
    open("jig2=NPCE,id=PCB2_M88_NPCE%20VC%0D%0A,nuv-busy=forever,nuv-refuse=3");
    prepare();
    const std::string file = dir.file("image.bin");
    const Bytes image = randomImage(kNuvFlash, 5);
    writeBytes(file, image);
    hostBytes();
    ui.clear();
    session->CheckBox_NUV_VERIFYClick(false);  // the JIG's own word, as the window had it
    write(file);
    EXPECT_EQ(session->lastOperationSucceeded(), true);
    const auto lines = memo();
    // Every sector stays busy, yet the erase ends with the last status, 03h, and the write goes
    // on.
    EXPECT_EQ(lines[2].substr(lines[2].size() - 14), "    status=03h");
    EXPECT_TRUE(hasLineStarting(lines, "Write complete! "));
    // One busy poll per sector: the status register is read 32 times.
    EXPECT_EQ(count(hostBytes(), {0x4A, 0x44, 0x1A, 0x00, 0xFF, 0x00}), 32u);
    // Page 2's data batch was refused and skipped: it stays erased.
    const Bytes now = flash();
    EXPECT_EQ(Bytes(now.begin() + 256, now.begin() + 512), Bytes(256, 0xFF));
    // The page before it was programmed as usual.
    EXPECT_EQ(Bytes(now.begin(), now.begin() + 256), Bytes(image.begin(), image.begin() + 256));
}

// --- verify after write ---

// What the flash holds after the write is read back: a difference fails the
// write with its first address and count, unless the technician unticked
// "Verify after write".
TEST_F(NuvSession, AFlashThatDiffersFromTheImageFailsTheVerify) {
    const Bytes image = randomImage(kNuvFlash, 5);
    size_t page2 = 0;  // bytes of page 2 an erased page does not hold
    // The bytes of image[256..511] other than FFh are the difference an erased page leaves at
    // 0x00100, which is 256.
    for (size_t i = 256; i < 512; ++i) page2 += image[i] != 0xFF;
    struct Case {
        const char* options;
        bool verify;
        std::string difference;  // empty: the write succeeds
    } cases[] = {
        {"jig3,nuv-corrupt=4660", true, "the flash read back differs at 0x01234 in 1 byte"},
        {"jig2=NPCE,nuv-corrupt=131071", true, "the flash read back differs at 0x1FFFF in 1 byte"},
        // A JIG whose identity says "NPCE VC" takes a refused page for done.
        {"jig2=NPCE,id=PCB2_M88_NPCE%20VC%0D%0A,nuv-refuse=3", true,
         "the flash read back differs at 0x00100 in " + std::to_string(page2) + " bytes"},
        {"jig3,nuv-corrupt=4660", false, ""},
    };
    // nuv-corrupt=4660 is reported at 0x01234, since 4660 = 0x1234, and 131071 at 0x1FFFF, the
    // flash's last byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.options) + (c.verify ? "" : ", no verify"));
        open(c.options);
        prepare();
        const std::string file = dir.file("image.bin");
        writeBytes(file, image);
        session->CheckBox_NUV_VERIFYClick(c.verify);
        hostBytes();
        ui.clear();
        write(file);
        const Bytes sent = hostBytes();
        const auto lines = memo();
        // With the verify, 512 page reads follow the last commit batch.
        const size_t reads = c.verify ? 1024 : 0;
        ASSERT_GT(sent.size(), 5 + reads + 35);
        // The 35 bytes before the reads are the last commit batch, and its first five bytes are
        // its header.
        const Bytes beforeEnd(sent.end() - 5 - static_cast<long>(reads) - 35, sent.end() - 5);
        EXPECT_EQ(Bytes(beforeEnd.begin(), beforeEnd.begin() + 5),
                  (Bytes{0x4A, 0x57, 0x23, 0x00, 0x22}));
        EXPECT_EQ(count(Bytes(beforeEnd.begin() + 35, beforeEnd.end()), {0x4A, 0x52}), reads / 2);
        // Every case leaves the flash unlike the image; without the verify the write still reports
        // success.
        EXPECT_NE(flash(), image);
        if (c.difference.empty()) {
            EXPECT_EQ(session->lastOperationSucceeded(), true);
            EXPECT_FALSE(hasLineStarting(lines, "Verify"));
            continue;
        }
        // The verify names the first differing address in five hex digits and the count of
        // differing bytes.
        EXPECT_EQ(lines.back(), "Verify FAULT! " + c.difference);
        const auto outcome = session->lastOutcome();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, OutcomeKind::Failed);
        // The outcome puts the step Verify before the same difference.
        EXPECT_EQ(outcome->text(), "Verify: " + c.difference);
        EXPECT_EQ(
            ui.messages(),
            (std::vector<std::string>{"error: Verify error: " + c.difference +
                                      " from the file.\nPlease disconnect the power supply from "
                                      "the motherboard!"}));
        EXPECT_EQ(Bytes(sent.end() - 5, sent.end()), Bytes{0x4F} + kClosing);
        EXPECT_EQ(ui.enabled("BitBtn_SETTINGS"), true);
        EXPECT_EQ(sim->isOpen(), false);
    }
}

// --- a stop ---

// A stop asked at the very moment a block has been done (the gauge moves
// after its answer) ends the operation there: no further command goes out,
// and the closing bytes follow the block's last answer.
TEST_F(NuvSession, AStopEndsTheOperationAtTheNextBlock) {
    // The first five bytes of a data batch, counted in what was sent to see how many data batches
    // went out.
    const std::string kDataBatchHeader = "\x4A\x57\x4F\x01\xFF";
    struct Case {
        const char* name;
        bool write;
        const char* phase;  // the memo line after which the gauge is watched
        std::string step;
        size_t dataBatches;  // data batches sent
        Bytes last;          // what went out right before the closing bytes
    } cases[] = {
        {"read", false, "Reading ...", "Page 4 of 512", 0, {0x4A, 0x52, 0x4A, 0x52, 0x4A, 0x52}},
        // The last pair of sector 3's busy poll: the status fetched.
        {"erase",
         true,
         "Erase blocks...",
         "Erase sector 4",
         0,
         {0x4A, 0x64, 0x0C, 0x4A, 0x44, 0x01, 0x00, 0x00, 0x00}},
        // Page 3's commit batch, whole.
        {"programming", true, "Write bytes ...", "Page 4 of 512", 3, {}},
        {"verify",
         true,
         "Verify ...",
         "Verify, page 4 of 512",
         512,
         {0x4A, 0x52, 0x4A, 0x52, 0x4A, 0x52}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open("jig3");
        prepare();
        const std::string file = dir.file(c.write ? "image.bin" : "dump.bin");
        if (c.write) writeBytes(file, randomImage(kNuvFlash, 3));
        hostBytes();
        ui.clear();
        std::atomic<bool> watching{false};
        ui.onLine = [&](const std::string& line) {
            // watching turns on at the phase's memo line and stays on only across blank lines, so
            // a gauge move in another phase cannot raise the stop.
            watching = line.rfind(c.phase, 0) == 0 || (watching && line.empty());
        };
        ui.onGauge = [&](const std::string&, int progress) {
            // A stop at gauge 3 means three blocks are done, so the stopped step names the fourth,
            // as in Page 4 of 512.
            if (watching && progress == 3) session->requestStop();
        };
        if (c.write)
            write(file);
        else
            read(file);
        ui.clearHooks();

        const auto outcome = session->lastOutcome();
        ASSERT_TRUE(outcome);
        // A stop ends as Stopped, not Failed, and names the block it cut off.
        EXPECT_EQ(outcome->kind, OutcomeKind::Stopped);
        EXPECT_EQ(outcome->step, c.step);
        EXPECT_TRUE(hasLine(memo(), c.step + ": stopped, the program is closing"));
        const Bytes sent = hostBytes();
        EXPECT_EQ(count(sent, bytesOf(kDataBatchHeader)), c.dataBatches);
        // The closing bytes come right after the last block's command.
        ASSERT_GE(sent.size(), 5u + c.last.size() + (c.write ? 35 : 0));
        EXPECT_EQ(Bytes(sent.end() - 5, sent.end()), Bytes{0x4F} + kClosing);
        const Bytes before(sent.begin(), sent.end() - 5);
        EXPECT_EQ(Bytes(before.end() - static_cast<long>(c.last.size()), before.end()), c.last);
        if (c.write && c.dataBatches > 0) {
            // In both write cases that reached programming, the last commit batch's header lies 35
            // bytes before the bytes in c.last; for the programming case c.last is empty.
            const auto commit = before.end() - static_cast<long>(c.last.size()) - 35;
            EXPECT_EQ(Bytes(commit, commit + 5), (Bytes{0x4A, 0x57, 0x23, 0x00, 0x22}));
        }
        if (!c.write) {
            // For a read, the whole exchange is the B, the last three page reads and the ending,
            // with nothing else between them.
            EXPECT_EQ(sent, bytesOf("B") + c.last + Bytes{0x4F} + kClosing);
        }
        // No closing message waits for a technician who stopped.
        EXPECT_FALSE(hasLineStarting(ui.messages(), "warning: Please disconnect"));
        EXPECT_FALSE(hasLineStarting(ui.messages(), "error:  ERASE"));
        if (!c.write) {
            // Three pages, 3 * 256 = 768 bytes, are kept in the .part file, and the dump itself is
            // not made.
            EXPECT_EQ(readBytes(file + ".part").size(), 3u * 256);
            EXPECT_FALSE(std::filesystem::exists(file));
        }
        EXPECT_FALSE(session->busy());
        EXPECT_EQ(sim->isOpen(), false);
    }
}

// --- what the script must be ---

// A script that sends nothing leaves the controller locked: a read would
// save erased bytes and a write fail at its erase. It is refused before
// the read or write can be pressed.
TEST_F(NuvSession, AScriptThatHoldsNoCommandIsRefused) {
    const Bytes sample = readBytes(sampleFirmwareDir() + "NUVOTON.vss");
    Bytes lfOnly;
    for (uint8_t b : sample)
        if (b != '\r') lfOnly.push_back(b);
    struct Case {
        const char* name;
        Bytes script;
        const char* line;  // nullptr: "NAME holds no command"
    } cases[] = {
        {"empty", {}, nullptr},
        {"one byte", bytesOf("i"), nullptr},
        {"comments only", bytesOf("; nothing\r\n;\r\n\r\nx 00\r\n"), nullptr},
        {"LF line ends", lfOnly,
         "Break! Script line 1: no CR before its LF (lines end with CR LF or CR)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open("jig3");
        settings();
        const std::string script = dir.file("script.vss");
        writeBytes(script, c.script);
        chooseScript(script);
        hostBytes();
        ui.clear();
        check();
        // A script with no command names the file in its refusal; a refused line is reported in
        // the parser's words.
        const std::string line = c.line ? c.line : "Break! " + script + " holds no command";
        EXPECT_EQ(memo().back(), line);
        // The refusal comes after the ID check and before any shift.
        EXPECT_EQ(hostBytes(), bytesOf("B") + kIdCheck + kSpiOn + Bytes{0x4F});
        const auto outcome = session->lastOutcome();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, OutcomeKind::Failed);
        if (!c.line) {
            EXPECT_EQ(outcome->text(), script + " holds no command");
        }
        EXPECT_EQ(ui.enabled("BitBtn_NUV_JTAG_RD"), false);
        EXPECT_EQ(ui.enabled("BitBtn_NUV_JTAG_WR"), false);
    }
}

// The sample script saved with CR line ends prepares the controller as its
// CR LF original does, and the flash reads as it is.
TEST_F(NuvSession, AScriptWithCrLineEndsIsReplayed) {
    open("jig3");
    settings();
    Bytes crOnly;
    // Drops every LF, leaving only CR line ends.
    for (uint8_t b : readBytes(sampleFirmwareDir() + "NUVOTON.vss"))
        if (b != '\n') crOnly.push_back(b);
    const std::string script = dir.file("cr.vss");
    writeBytes(script, crOnly);
    chooseScript(script);
    check();
    ASSERT_EQ(session->lastOperationSucceeded(), true);
    EXPECT_EQ(memo().back(), "I`m ready to READ or WRITE.");
    ui.clear();
    const std::string file = dir.file("dump.bin");
    read(file);
    EXPECT_EQ(readBytes(file), flash());
    // The CR-only replay prepared the controller, so the pages did not all read FFh.
    EXPECT_FALSE(hasLineStarting(memo(), "Every page read is FFh"));
}

// A script that unlocks the bus but never halts the core: every page reads
// erased. The dump is saved, with a warning that it is likely no backup.
TEST_F(NuvSession, AReadOfOnlyErasedBytesWarnsThatTheControllerIsLocked) {
    open("jig3");
    settings();
    const std::string script = dir.file("unlock.vss");
    writeBytes(script, bytesOf("i 0A\r\nD C3A5965A\r\ni 0C\r\n"));
    chooseScript(script);
    check();
    ASSERT_EQ(session->lastOperationSucceeded(), true);
    ui.clear();
    const std::string file = dir.file("dump.bin");
    read(file);
    // The dump is saved all the same: 131072 bytes of FFh.
    EXPECT_EQ(readBytes(file), Bytes(kNuvFlash, 0xFF));
    const std::string warning =
        "Every page read is FFh: the controller is probably locked or unpowered (check the "
        "motherboard's power and the script).";
    const auto lines = memo();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].rfind("Reading complete. ", 0), 0u);
    EXPECT_EQ(lines.back(), warning);
    EXPECT_EQ(ui.messages(),
              (std::vector<std::string>{"warning: " + warning,
                                        "warning: Please disconnect the power supply from the "
                                        "motherboard!"}));
    // The read still succeeds; the warning travels in the outcome's reason, followed by the dump
    // check's own.
    const auto outcome = session->lastOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, OutcomeKind::Succeeded);
    // The controller's own reason first, then the dump check's.
    EXPECT_EQ(outcome->reason, warning +
                                   "; warning: the chip reads blank (every byte FFh): check "
                                   "the cable, the routing and the board's power");
}

// An image of another size than the flash: the window asks before the
// erase, and Cancel leaves the controller as it was.
TEST_F(NuvSession, AWrongSizeImageCancelledChangesNothing) {
    open("jig3");
    prepare();
    const Bytes before = flash();
    struct Case {
        const char* name;
        size_t size;
        const char* question;
    } cases[] = {
        {"short", 1000,
         " is 1000 bytes, 130072 bytes shorter than the flash (131072 bytes); the rest is padded "
         "with FF."},
        {"long", kNuvFlash + 1,
         " is 131073 bytes, 1 byte longer than the flash (131072 bytes); the bytes beyond it "
         "are dropped."},
    };
    // 1000 bytes is 131072 - 1000 = 130072 short, and 131073 is one byte long, so that question
    // says byte, not bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file(std::string(c.name) + ".bin");
        writeBytes(file, randomImage(c.size, 2));
        hostBytes();
        ui.clear();
        // The recorder answers the next confirmation with Cancel.
        ui.queueConfirm(false);
        write(file);
        EXPECT_TRUE(
            hasLine(ui.calls(), "confirm: " + file + c.question + "\n\nWrite it all the same?"));
        EXPECT_EQ(hostBytes(), bytesOf("B"));
        EXPECT_EQ(flash(), before);
        const auto outcome = session->lastOutcome();
        ASSERT_TRUE(outcome);
        // Cancelling gives a Refused outcome: nothing past the B is sent and the flash is
        // unchanged.
        EXPECT_EQ(outcome->kind, OutcomeKind::Refused);
        EXPECT_FALSE(hasLineStarting(memo(), "Write from file"));
        EXPECT_EQ(sim->isOpen(), false);
    }
}

// --- exit ---

TEST_F(NuvSession, ExitResetsTheJigAndReturnsToTheMainWindow) {
    open("jig3");
    settings();
    chooseScript(dir.file("x.vss"));
    hostBytes();
    press([&] { session->BitBtn_EXIT_NUVClick(); });
    // Exit sends the B and the closing bytes, with nothing before them.
    EXPECT_EQ(hostBytes(), bytesOf("B") + kClosing);
    EXPECT_TRUE(memo().empty());
    EXPECT_TRUE(ui.visible("TForm1"));
    EXPECT_FALSE(ui.visible("TForm_NUVOTON_JTAG"));
    // Exit also clears the counter and the gauge for the next visit.
    EXPECT_EQ(ui.text("StaticText_in_counter"), "");
    EXPECT_EQ(ui.gauge(kNuvGauge), 0);
    EXPECT_EQ(ui.enabled("BitBtn_SETTINGS"), true);
    EXPECT_EQ(ui.enabled("BitBtn_CONNECT"), false);
    EXPECT_EQ(sim->isOpen(), false);
}

TEST_F(NuvSession, PressesWhileTheJigWorksDoNothing) {
    // speed=real keeps the read running while the other buttons are pressed.
    open("jig3,speed=real");
    prepare();
    const std::string file = dir.file("dump.bin");
    hostBytes();
    ui.clear();
    ui.queueFile(file);
    session->BitBtn_NUV_JTAG_RDClick();
    // busy() is already true when the click returns, because the read is still running.
    ASSERT_TRUE(session->busy());
    session->BitBtn_EXIT_NUVClick();
    session->BitBtn_SETTINGSClick();
    session->BitBtn_CONNECTClick();
    session->BitBtn_NUV_JTAG_WRClick();
    EXPECT_FALSE(hasLine(ui.calls(), "show TForm1"));
    // settle() must see the read end; after that, only the read's single B was sent, and no ID
    // check came from the Connect press.
    ASSERT_TRUE(settle());
    const Bytes sent = hostBytes();
    EXPECT_EQ(count(sent, bytesOf("B")), 1u);
    EXPECT_EQ(find(sent, kIdCheck), -1);
    EXPECT_EQ(readBytes(file), flash());
}

TEST_F(NuvSession, ShutdownDuringAReadStopsItAndLetsTheJigGo) {
    open("jig3,speed=real");
    prepare();
    const std::string file = dir.file("dump.bin");
    hostBytes();
    ui.queueFile(file);
    session->BitBtn_NUV_JTAG_RDClick();
    // The gauge still shows the script's replay until the read has begun.
    ASSERT_TRUE(eventually([&] { return hasLineStarting(memo(), "Reading ..."); }));
    ASSERT_TRUE(eventually([&] { return ui.gauge(kNuvGauge).value_or(0) >= 10; }));
    // shutdown returns with the session idle and the link closed, after the failure ending of 0x4F
    // and the closing bytes.
    session->shutdown();
    EXPECT_FALSE(session->busy());
    EXPECT_EQ(sim->isOpen(), false);
    const Bytes sent = hostBytes();
    EXPECT_EQ(Bytes(sent.end() - 5, sent.end()), Bytes{0x4F} + kClosing);
    EXPECT_EQ(session->lastOperationSucceeded(), false);
}

}  // namespace
}  // namespace zjig::test
