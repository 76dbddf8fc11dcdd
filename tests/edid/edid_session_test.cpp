// SPDX-License-Identifier: GPL-3.0-or-later
// The EDID EEPROM session against the simulated JIG (both generations, the
// panel's faults) and a scripted one: memo lines, the bytes on the wire, the
// file saved and the EEPROM written.
#include "edid/edid_session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "edid/edid_image.h"
#include "jiglink/backends/backends.h"
#include "piecewise_edid_jig.h"
#include "sim/sim_jig.h"
#include "support/mode_context.h"
#include "support/platform_skips.h"
#include "support/recorder_port.h"
#include "support/temp_dir.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// The recorder keeps memo lines per control name; memo() reads this one, the session's memo.
constexpr const char* kMemo = "EDID_Memo";
// Expected memo texts are compared whole, so these must match the session's read and write failure
// lines character for character.
constexpr const char* kReadNoAnswer = "EEPROM does not respond, check the connection !!!";
constexpr const char* kWriteFailed = "EEPROM does not respond, or write error! WP 7 pin = '0' ?";

// Copies each char as one byte, so wire traffic can be written as text, e.g. bytes("BEw") + image
// + bytes("I").
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Takes the left side by value so the copy can be extended and returned, leaving both operands
// unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Byte i is (i * 11 + seed) mod 256. For seed 0x40 that gives 0x40, 0x4B, 0x56 and so on. Because
// 11 is odd, a 256-byte pattern holds every byte value exactly once, so a shifted or dropped byte
// changes the image.
Bytes pattern(size_t size, uint8_t seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 11 + seed);
    return b;
}
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }
// Copies exactly a.size() bytes from the start of image, so the caller must pass at least that
// many bytes.
std::vector<std::string> hexView(const Bytes& image) {
    edid::EepromImage a;
    std::copy_n(image.begin(), a.size(), a.begin());
    return edid::hexViewLines(a);
}
// Concatenates memo line lists so a whole expected memo can be built as connect lines + operation
// lines + hex view.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Matches a whole line only; a substring of a line does not count.
bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Connect lines for each generation, differing only in the firmware line. The trailing spaces on
// that line are part of the expected text.
const std::vector<std::string> kConnectedJig3 = {"Number of VCOM ports found on the machine: 1",
                                                 "Version FW -> M328_EPM240_v16  ",
                                                 "Communication with programmer installed."};
const std::vector<std::string> kConnectedJig2 = {"Number of VCOM ports found on the machine: 1",
                                                 "Version FW -> PCB2_M88_V41  ",
                                                 "Communication with programmer installed."};

// Each test builds a simulated JIG from an option string and drives one EdidSession through the
// recorder that stands in for the window.
class EdidSessionTest : public ::testing::Test {
  protected:
    // Rebuilds everything for a given option string, so one test can open several times. timeout
    // left empty keeps the session's own wait, and abort is the flag a stop sets.
    void open(const std::string& options, std::optional<milliseconds> timeout = std::nullopt,
              const std::atomic<bool>* abort = nullptr) {
        // The session is dropped first because its environment holds the raw pointer
        // devices.get(), and that list is replaced just below.
        session.reset();
        std::string error;
        sim = std::shared_ptr<sim::SimDevice>(sim::SimDevice::create(options, error));
        // A fatal assertion inside this helper only returns from open(), so callers then run on
        // with whatever state it left.
        ASSERT_TRUE(sim) << error;
        devices = std::make_unique<DeviceList>();
        devices->addPort(makeSimPort(sim, options));
        // Clearing the recorder means memo, calls and messages hold only what this open and its
        // later presses produced.
        ui.clear();
        LinkEnv env{devices.get(), timeout, abort};
        session = std::make_unique<EdidSession>(modeContext(env, ui));
        session->FormCreate();
    }
    // The loop in RefusedFilesTouchNothing expects only "B" on each case without reopening, which
    // relies on each call giving just the bytes sent since the previous one.
    Bytes hostBytes() { return sim->jig().takeHostBytes(); }
    Bytes eeprom() { return sim->jig().edidEeprom(); }
    std::vector<std::string> memo() const { return ui.memo(kMemo); }
    std::optional<bool> outcome() const { return session->lastOperationSucceeded(); }

    // A cancelled dialog where `path` is empty.
    void read(const std::string& path = {}) {
        // The file answer is queued before the press because the session asks for the file during
        // its own work inside pressAndWait.
        if (path.empty())
            ui.queueFile(std::nullopt);
        else
            ui.queueFile(path);
        // pressAndWait returns after the press's work has ended, so the checks that follow see a
        // finished operation.
        pressAndWait(*session, [&] { session->EDID_READClick(); });
    }
    void write(const std::string& path = {}) {
        if (path.empty())
            ui.queueFile(std::nullopt);
        else
            ui.queueFile(path);
        pressAndWait(*session, [&] { session->EDID_WRITEClick(); });
    }
    // Paths sit inside this test's temporary directory, so dumps from different tests never
    // collide.
    std::string file(const std::string& name) const { return dir.file(name); }

    // Declared first so it is destroyed last, after the session and devices that may still hold
    // files in it.
    TempDir dir;
    RecorderPort ui;
    std::shared_ptr<sim::SimDevice> sim;
    std::unique_ptr<DeviceList> devices;
    std::unique_ptr<EdidSession> session;
};

// --- read ---

TEST_F(EdidSessionTest, ReadShowsTheDumpAndSavesItOnBothGenerations) {
    // Both generations run the same steps; only the firmware line in the memo differs between
    // them.
    for (const char* options : {"jig3", "jig2"}) {
        SCOPED_TRACE(options);
        open(options);
        // options[3] is '3' or '2', so each generation gets its own content; for "jig3" the seed
        // is 0x33.
        const Bytes content = pattern(256, options[3]);
        ASSERT_TRUE(sim->jig().setEdidEeprom(content));
        const std::string path = file(std::string("dump ") + options + ".bin");
        read(path);

        // "B" asks the identity, "Er" asks the read, and the JIG is told the result afterwards:
        // "I" here, and "O" after a failed read.
        EXPECT_EQ(text(hostBytes()), "BErI");
        // Wrapping in std::string compares the text rather than the two pointers.
        const auto& connected = options == std::string("jig3") ? kConnectedJig3 : kConnectedJig2;
        const auto expected =
            connected +
            Lines{"Reading EEPROM ...", "Reading from the EEPROM is completed successfully."} +
            hexView(content) + Lines{"", "Save the file: ", path};
        EXPECT_EQ(memo(), expected);
        EXPECT_EQ(bytes(readFile(path)), content);
        EXPECT_EQ(outcome(), true);
        // The dump goes first to path + ".part" (the creation error names it); after a success
        // that file must be gone.
        EXPECT_FALSE(fs::exists(path + ".part"));
        EXPECT_FALSE(session->busy());
    }
    // The save dialog as the window shows it.
    const auto calls = ui.calls();
    // open() clears the recorder, so this list holds only the jig2 run's calls.
    EXPECT_TRUE(hasLine(calls, "dialog SaveDialog1 Укажите имя файла для сохранения."));
}

TEST_F(EdidSessionTest, ReadReplacesAnExistingFileAndShowsTheSummary) {
    open("jig3");
    const std::string path = file("panel.bin");
    // The old content is shorter than the dump, so equality below shows the file was replaced, not
    // overwritten in place.
    writeFile(path, "old dump");
    read(path);
    EXPECT_EQ(bytes(readFile(path)), eeprom());
    EXPECT_EQ(ui.text("Label_EDID_info"),
              "EDID header: present\nChecksum of bytes 0-127: valid\nManufacturer: ZVX\n"
              "Product code: 156Fh");
    // The next operation starts afresh.
    write();
    EXPECT_EQ(ui.text("Label_EDID_info"), "");
}

TEST_F(EdidSessionTest, ReadAnsweredErSavesNothing) {
    open("jig3,edid=absent");
    // No file answer is queued: a failed read must end before any save dialog.
    pressAndWait(*session, [&] { session->EDID_READClick(); });
    const auto expected = kConnectedJig3 + Lines{"Reading EEPROM ...", kReadNoAnswer, ""};
    EXPECT_EQ(memo(), expected);
    // The JIG answered with an error status, and the session then sends "O" instead of "I".
    EXPECT_EQ(text(hostBytes()), "BErO");
    EXPECT_EQ(outcome(), false);
    EXPECT_FALSE(hasLine(ui.calls(), "dialog SaveDialog1 Укажите имя файла для сохранения."));
}

TEST_F(EdidSessionTest, ReadWithAnotherStatusEndsSilently) {
    // A status that is neither the success nor the error answer: no result line is added and no
    // result byte goes out.
    open("jig2,edid-status=NO");
    pressAndWait(*session, [&] { session->EDID_READClick(); });
    EXPECT_EQ(memo().back(), "Reading EEPROM ...");
    EXPECT_EQ(text(hostBytes()), "BEr") << "no result byte";
    EXPECT_FALSE(hasLine(ui.calls(), "dialog SaveDialog1 Укажите имя файла для сохранения."));
    EXPECT_EQ(outcome(), false);
}

TEST_F(EdidSessionTest, SaveDialogCancelledKeepsTheHexView) {
    open("jig3");
    read();
    const auto lines = memo();
    EXPECT_EQ(lines.back(), "Write to file is interrupted.");
    // Row 1 of the dump's hex view, showing the read content reached the memo before the dialog
    // was cancelled.
    EXPECT_TRUE(hasLine(lines, hexView(eeprom())[1]));
    EXPECT_EQ(text(hostBytes()), "BErI") << "the EEPROM was read and the JIG told so";
    EXPECT_EQ(outcome(), false);
    // Neither the file nor a .part copy is left behind.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(EdidSessionTest, AFileThatCannotBeCreatedIsAnErrorDialog) {
    open("jig3");
    // The folder does not exist, so creating path + ".part" fails with the system's message.
    const std::string path = file("no folder/dump.bin");
    read(path);
    const auto messages = ui.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "error: Ошибка создания файла.\n" + path + ".part: No such file or directory");
    EXPECT_EQ(memo().back(), "");
    EXPECT_EQ(outcome(), false);
}

// The disk takes only part of the dump: the file is not left half written.
TEST_F(EdidSessionTest, ADumpTheDiskRefusedIsRemovedAndTheOldFileKept) {
    // Skips where the platform cannot cap file size.
    ZJIG_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    open("jig3");
    const std::string path = file("panel.bin");
    writeFile(path, "old dump");
    {
        // A 100-byte cap is below the 256-byte dump, so the write stops partway. The block lifts
        // the cap before the checks run.
        test::FileSizeLimit limit(100);
        ASSERT_TRUE(limit.active());
        read(path);
    }

    const auto messages = ui.messages();
    ASSERT_EQ(messages.size(), 1u);
    // rfind(..., 0) == 0 tests for a prefix only, since the system's error text after the colon
    // may vary.
    EXPECT_EQ(messages[0].rfind("error: Ошибка создания файла.\n" + path + ".part: ", 0), 0u)
        << messages[0];
    EXPECT_EQ(readFile(path), "old dump");
    EXPECT_FALSE(fs::exists(path + ".part"));
    EXPECT_EQ(memo().back(), "");
    // The failed save clears neither the hex view nor the old file.
    EXPECT_TRUE(hasLine(memo(), hexView(eeprom())[16])) << "the dump stays in the memo";
    EXPECT_EQ(outcome(), false);
}

// --- write ---

TEST_F(EdidSessionTest, WriteStoresTheFileOnBothGenerations) {
    for (const char* options : {"jig3", "jig2"}) {
        SCOPED_TRACE(options);
        open(options);
        const Bytes image = pattern(256, 0x40);
        const std::string path = file("image.bin");
        writeFile(path, text(image));
        write(path);

        // The write, then the read-back that verifies it, each with its result byte.
        EXPECT_EQ(hostBytes(), bytes("BEw") + image + bytes("I") + bytes("ErI"));
        EXPECT_EQ(eeprom(), image);
        const auto& connected = options == std::string("jig3") ? kConnectedJig3 : kConnectedJig2;
        const auto expected = connected + Lines{"Writing EEPROM ..."} + hexView(image) +
                              Lines{"", "Writing data to EEPROM is completed successfully.",
                                    "Verifying EEPROM ...", "The EEPROM holds the image."};
        EXPECT_EQ(memo(), expected);
        EXPECT_TRUE(ui.messages().empty());
        EXPECT_EQ(outcome(), true);
    }
    EXPECT_TRUE(hasLine(ui.calls(), "dialog OpenDialog1 Укажите файл за заливки."));
}

// Without the verify the write is the exchange alone.
TEST_F(EdidSessionTest, WriteWithoutVerifyIsTheWriteAlone) {
    open("jig3");
    // Unticking the verify drops the read-back that follows a write.
    session->CheckBox_EDID_VERIFYClick(false);
    const Bytes image = pattern(256, 0x41);
    const std::string path = file("image.bin");
    writeFile(path, text(image));
    write(path);
    EXPECT_EQ(hostBytes(), bytes("BEw") + image + bytes("I"));
    EXPECT_EQ(memo().back(), "Writing data to EEPROM is completed successfully.");
    EXPECT_EQ(outcome(), true);
}

// A weak cell: the EEPROM says OK to the write, and only the read-back
// shows that it does not hold the image.
TEST_F(EdidSessionTest, VerifyFindsAByteTheEepromDidNotKeep) {
    // The corrupted cell is 31, which is 0x0001F in the memo line below.
    open("jig3,edid-corrupt=31");
    const Bytes image = pattern(256, 0x42);
    const std::string path = file("image.bin");
    writeFile(path, text(image));
    write(path);
    EXPECT_EQ(memo().back(),
              "!!! The EEPROM differs from the image: differs at 0x0001F in 1 byte !!!");
    const auto result = session->lastOutcome();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, OutcomeKind::Failed);
    EXPECT_EQ(result->text(),
              "EEPROM verify: the EEPROM differs at 0x0001F in 1 byte from the image");
}

// The warnings' counts follow from the 256-byte EEPROM: 256 - 128 = 128 bytes short, and 300 - 256
// = 44 bytes long.
TEST_F(EdidSessionTest, ShortFilesArePaddedAndLongOnesCutWithAWarning) {
    struct Case {
        size_t size;
        const char* warning;
    } cases[] = {
        {128,
         " is 128 bytes, 128 bytes shorter than the EEPROM (256 bytes); the rest is "
         "padded with FF."},
        {300,
         " is 300 bytes, 44 bytes longer than the EEPROM (256 bytes); the bytes beyond it "
         "are dropped."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        open("jig3");
        const Bytes data = pattern(c.size, 1);
        const std::string path = file("image.bin");
        writeFile(path, text(data));
        write(path);
        // The expected EEPROM is all FF with the first min(256, size) file bytes over it: for 128
        // bytes, bytes 128 to 255 stay FF; for 300, bytes 256 to 299 are lost.
        Bytes expected(256, 0xFF);
        std::copy_n(data.begin(), std::min<size_t>(256, c.size), expected.begin());
        EXPECT_EQ(eeprom(), expected);
        // The window asks before anything reaches the EEPROM (the recorder goes on).
        EXPECT_TRUE(
            hasLine(ui.calls(), "confirm: " + path + c.warning + "\n\nWrite it all the same?"));
        EXPECT_TRUE(ui.messages().empty());
        EXPECT_EQ(outcome(), true);
        // Only the padded case has rows known to be all FF.
        if (c.size == 128) {
            const auto lines = memo();
            // The last eight rows of the hex view, before the empty line, the
            // result and the verify's two lines.
            for (size_t row = lines.size() - 12; row < lines.size() - 4; ++row)
                EXPECT_EQ(lines[row],
                          ": FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF ................");
        }
    }
}

// Cancel at the size question: nothing reaches the EEPROM.
TEST_F(EdidSessionTest, AWrongSizeCancelledAtTheQuestionWritesNothing) {
    open("jig3");
    const Bytes before = eeprom();
    const std::string path = file("half.bin");
    writeFile(path, text(pattern(128, 5)));
    // Answers no to the size question.
    ui.queueConfirm(false);
    write(path);
    EXPECT_EQ(eeprom(), before);
    // The connect came before the size question, so only its "B" went out.
    EXPECT_EQ(text(hostBytes()), "B") << "only the identity was asked";
    EXPECT_EQ(memo().back(), "Write operation is interrupted.");
    ASSERT_TRUE(session->lastOutcome());
    // Refused, unlike Failed, marks an operation stopped before it reached the EEPROM.
    EXPECT_EQ(session->lastOutcome()->kind, OutcomeKind::Refused);
}

TEST_F(EdidSessionTest, WriteProtectedEepromIsLeftAsItWas) {
    open("jig3,edid-wp");
    const Bytes before = eeprom();
    const std::string path = file("image.bin");
    writeFile(path, text(pattern(256, 2)));
    write(path);
    EXPECT_EQ(memo().back(), kWriteFailed);
    // The write failed, so "O" is the last byte sent.
    EXPECT_EQ(hostBytes().back(), 'O');
    EXPECT_EQ(eeprom(), before);
    EXPECT_EQ(outcome(), false);
}

TEST_F(EdidSessionTest, WriteWithAnotherStatusAddsNoLine) {
    open("jig2,edid-status=NO");
    const std::string path = file("image.bin");
    const Bytes image = pattern(256, 5);
    writeFile(path, text(image));
    write(path);
    // The empty line after the hex view is the last line, as the message on this check says.
    EXPECT_EQ(memo().back(), "") << "the empty line after the hex view is the last";
    // Nothing follows the image, neither "I" nor "O".
    EXPECT_EQ(hostBytes(), bytes("BEw") + image) << "no result byte";
    EXPECT_EQ(outcome(), false);
}

// Files refused before anything reaches the EEPROM: only the identify goes out.
TEST_F(EdidSessionTest, RefusedFilesTouchNothing) {
    // Skips where FIFOs cannot be made.
    ZJIG_SKIP_WITHOUT_FIFOS();
    open("jig3");
    const std::string empty = file("empty.bin");
    writeFile(empty, "");
    const std::string folder = file("folder.bin");
    // A directory with a .bin name, so only its type rejects it.
    fs::create_directory(folder);
    const std::string fifo = file("pipe.bin");
    // The session must reject the FIFO before reading from it, because a blocking open of a FIFO
    // for reading waits for a writer that never comes.
    ASSERT_TRUE(test::makeFifo(fifo));
    struct Case {
        std::string path;  // empty: the dialog is cancelled
        std::vector<std::string> memoTail;
        std::string message;
    } cases[] = {
        {"", {"Write operation is interrupted."}, ""},
        {empty,
         {"The file is empty, nothing written to the EEPROM."},
         "error: " + empty + ": the file is empty"},
        {folder, {""}, "error: Ошибка открытия файла.\n" + folder + ": is a directory, not a file"},
        {fifo,
         {""},
         "error: Ошибка открытия файла.\n" + fifo + ": is a pipe (FIFO), not a regular file"},
        {file("missing.bin"),
         {""},
         "error: Ошибка открытия файла.\n" + file("missing.bin") + ": No such file or directory"},
    };
    const Bytes before = eeprom();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The same session serves every case; each case reconnects, so each memo starts with the
        // connect lines and each case sends "B" again.
        ui.clear();
        write(c.path);
        EXPECT_EQ(memo(), kConnectedJig3 + c.memoTail);
        EXPECT_EQ(ui.messages(), c.message.empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{c.message});
        EXPECT_EQ(text(hostBytes()), "B");
        EXPECT_EQ(outcome(), false);
    }
    // Checked once after all cases: no case changed the EEPROM.
    EXPECT_EQ(eeprom(), before);
}

// --- a JIG that falls silent or says too much ---

TEST_F(EdidSessionTest, SilenceEndsWithinTheTimeoutWithItsStepNamed) {
    // Each case's detail line names this limit as 200 ms.
    const auto limit = 200ms;
    struct Case {
        const char* options;
        bool isRead;
        std::string detail;
        const char* failure;
    } cases[] = {
        {"jig3,edid-silent-read=0", true,
         "EEPROM read, 258 bytes: no answer from the programmer within 200 ms (0 of 258 bytes "
         "came)",
         kReadNoAnswer},
        {"jig2,edid-silent-read=100", true,
         "EEPROM read, 258 bytes: no answer from the programmer within 200 ms (100 of 258 bytes "
         "came)",
         kReadNoAnswer},
        {"jig3,edid-silent-read=257", true,
         "EEPROM read, 258 bytes: no answer from the programmer within 200 ms (257 of 258 bytes "
         "came)",
         kReadNoAnswer},
        {"jig3,edid-silent-write=ready", false,
         "EEPROM write, answer to E w: no answer from the programmer within 200 ms", kWriteFailed},
        {"jig2,edid-silent-write=status", false,
         "EEPROM write, status: no answer from the programmer within 200 ms", kWriteFailed},
    };
    const std::string image = file("image.bin");
    writeFile(image, text(pattern(256, 7)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // Opens with the short limit, so each silent case ends after 200 ms rather than the
        // default wait.
        open(c.options, limit);
        const Bytes before = eeprom();
        const auto start = std::chrono::steady_clock::now();
        // A read that fails never reaches its save dialog.
        if (c.isRead)
            pressAndWait(*session, [&] { session->EDID_READClick(); });
        else
            write(image);
        // The default wait is 5 s: ending well before shows the user's limit held.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
        const auto lines = memo();
        ASSERT_GE(lines.size(), 2u);
        // A failed read ends detail, failure, empty line; a failed write ends detail, failure. The
        // tail length picks the detail line accordingly.
        const size_t tail = c.isRead ? 3 : 2;
        EXPECT_EQ(lines[lines.size() - tail], c.detail);
        EXPECT_EQ(lines[lines.size() - tail + 1], c.failure);
        // Even after silence the session tells the JIG the failure with "O".
        EXPECT_EQ(hostBytes().back(), 'O');
        EXPECT_FALSE(hasLine(ui.calls(), "dialog SaveDialog1 Укажите имя файла для сохранения."));
        EXPECT_EQ(eeprom(), before);
        EXPECT_EQ(outcome(), false);
    }
}

TEST_F(EdidSessionTest, SurplusBytesAfterTheReadAreDroppedAfterTheWriteAnswerRefused) {
    // The JIG sends 5 extra bytes. The read takes only its 258, so the dump is intact; the write's
    // answer to "Ew" is too long and is refused before any data byte.
    open("jig3,edid-surplus=5");
    const std::string dump = file("dump.bin");
    read(dump);
    EXPECT_EQ(bytes(readFile(dump)), eeprom()) << "the status is bytes 257 and 258";
    EXPECT_EQ(outcome(), true);

    open("jig3,edid-surplus=5");
    const Bytes before = eeprom();
    const std::string image = file("image.bin");
    writeFile(image, text(pattern(256, 9)));
    write(image);
    const auto lines = memo();
    EXPECT_EQ(lines[lines.size() - 2],
              "EEPROM write, answer to E w: the programmer sent more bytes than expected");
    EXPECT_EQ(lines.back(), kWriteFailed);
    EXPECT_EQ(text(hostBytes()), "BEwO") << "no data byte went out";
    EXPECT_EQ(eeprom(), before);
    EXPECT_EQ(outcome(), false);
}

TEST_F(EdidSessionTest, AStopEndsAWaitingReadAtOnce) {
    std::atomic<bool> abort{false};
    // A 10-minute limit means only the abort flag can end the silent read quickly.
    open("jig3,edid-silent-read=10", 10min, &abort);
    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms);
        // Set from another thread while the press is still waiting.
        abort = true;
    });
    const auto start = std::chrono::steady_clock::now();
    pressAndWait(*session, [&] { session->EDID_READClick(); });
    // Joined before the checks so the thread never outlives the abort flag it writes.
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // The stop is reported as the program closing, at the step it interrupted.
    EXPECT_EQ(memo().back(), "EEPROM read, 258 bytes: stopped, the program is closing");
    EXPECT_EQ(hostBytes().back(), 'O');
    EXPECT_EQ(outcome(), false);
}

// --- connection ---

TEST_F(EdidSessionTest, NoJigOrAnotherFirmwareEndsAfterConnect) {
    // "silent" gives no answer to the identity; "jig2=V42" answers with firmware the session will
    // not use.
    struct Case {
        const char* options;
        ConnectResult result;
        const char* line;
    } cases[] = {
        {"silent", ConnectResult::NoJig, "-->  The programmer is not found or does not respond"},
        {"jig2=V42", ConnectResult::NeedsUpdate,
         "It is necessary to update the firmware programmer!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        open(c.options);
        pressAndWait(*session, [&] { session->EDID_READClick(); });
        EXPECT_EQ(memo().back(), c.line);
        EXPECT_EQ(session->lastConnectResult(), c.result);
        // Both end right after the identity: nothing else is sent.
        EXPECT_EQ(text(hostBytes()), "B");
        EXPECT_EQ(outcome(), false);
    }
}

// EXIT clears the memo and the summary, hides this window and shows the main one.
TEST_F(EdidSessionTest, ExitClearsTheMemoAndGoesBackToTheMainWindow) {
    open("jig3");
    read();
    session->EXIT_EDIDClick();
    EXPECT_TRUE(memo().empty());
    EXPECT_EQ(ui.text("Label_EDID_info"), "");
    EXPECT_TRUE(ui.visible("TForm1"));
    EXPECT_FALSE(ui.visible("TEDID_form"));
}

// --- a JIG whose answer comes in pieces ---

TEST(EdidPiecewiseRead, PiecesOfDifferentSizesGiveTheDataInOrder) {
    // The answer the JIG gives is 256 data bytes and "OK", 258 in all.
    const Bytes data = pattern(256, 0x21);
    struct Case {
        Bytes answer;
        std::vector<size_t> pieces;
    } cases[] = {
        {data + bytes("OK"), {1, 100, 57, 2, 97, 1}},
        {data + bytes("OK") + Bytes(40, 0xEE), {130, 168}},  // more than asked
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pieces.size());
        PiecewiseEdidJig jig(c.answer, c.pieces);
        RecorderPort ui;
        TempDir dir;
        EdidSession session(modeContext(jig.env(), ui));
        const std::string path = dir.file("dump.bin");
        ui.queueFile(path);
        pressAndWait(session, [&] { session.EDID_READClick(); });
        EXPECT_EQ(session.lastOperationSucceeded(), true);
        EXPECT_EQ(bytes(readFile(path)), data);
        // No single read asks for more than the 258-byte answer, so the 40 surplus bytes are never
        // asked for.
        for (uint32_t asked : jig.readsAsked()) EXPECT_LE(asked, 258u);
        // The session's traffic is the same whatever the piece sizes.
        EXPECT_EQ(text(jig.hostBytes()), "BErI");
    }
}

}  // namespace
}  // namespace zjig::test
