// SPDX-License-Identifier: GPL-3.0-or-later
// The Nuvoton JTAG exchanges on a bare link to the simulated JIG, no window
// port: the bytes on the wire, the answers, the step a failure names, and
// what a stop does to a command that is out.
#include "nuvoton_jtag_form/nuvjtag_protocol.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>

#include "support/fake_jig.h"
#include "support/sim_link.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;
using namespace nuvoton_jtag_form;

// Exercises the Nuvoton JTAG protocol functions directly against a simulated JIG reached through
// SimLink, with no window involved. Each test calls the routing, ID, script, page, erase,
// write-batch and closing functions on sim.link() and compares sim.wire() with byte strings built
// by text(). wire() gives what was sent since its previous call, so a call whose result is dropped
// clears it. prepare() brings the simulated controller to where reads and writes work, since an
// unprepared one reads all FFh. Failures are checked by Fault kind and step text, and LateJig adds
// a JIG that answers only when the link waits, to test stops.
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }
// Lets a test spell a byte string that holds non-printing values, such as {'J', 'i', 0x0A}, where
// a string literal would not do.
std::string text(std::initializer_list<uint8_t> b) { return std::string(b.begin(), b.end()); }

// Reads the sample script whole in binary mode, so its CR bytes reach the parser unchanged; if the
// file cannot be opened the iterators meet at once and the result is empty.
Bytes sampleScript() {
    std::ifstream in(std::string(ZJIG_SIM_FIRMWARE_DIR) + "NUVOTON.vss", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The simulated controller's flash as the JIG holds it now, which the reads and writes are
// compared with.
Bytes flashOf(SimLink& sim) { return sim.jig().targetMemory("Nuvoton JTAG"); }

// The steps of the memo up to READ or WRITE on a third-generation JIG: the
// cable's routing, the ID check and the sample script.
void prepare(SimLink& sim, bool typeB = true) {
    ASSERT_TRUE(resetRouting(sim.link()).ok());
    ASSERT_TRUE(writeRouting(sim.link(), routingFor(typeB)).ok());
    const auto id = readControllerId(sim.link());
    ASSERT_TRUE(id.ok()) << id.error().text();
    const Bytes script = sampleScript();
    const ScriptParse parsed = parseScript(script.data(), script.size());
    ASSERT_FALSE(parsed.refusal);
    // Each command carries its script line, and scriptStep(c.line) gives the step that a failure
    // of that command would name.
    for (const ScriptCommand& c : parsed.script.commands)
        ASSERT_TRUE(sendScriptCommand(sim.link(), c, scriptStep(c.line)).ok());
    // Drains the preparation's bytes so that a test's first wire() check sees only its own
    // exchanges.
    sim.wire();
}

TEST(NuvProtocol, CommandsAreTheirBytes) {
    struct Case {
        Command name;
        uint32_t value;
        std::string bytes;
        uint32_t answer;
    } cases[] = {
        {Command::SPI_OFF, 0, "JX", 1},
        {Command::SPI_ON, 0, "JS", 1},
        {Command::Test_Logic_Reset, 0, "J1", 1},
        {Command::IR_SHIFT, 0x1234560A, text({'J', 'i', 0x0A}), 1},
        {Command::DR_SHIFT, 0x0B, text({'J', 'd', 0x0B}), 1},
        {Command::DR_SHIFT_32, 0x00FF0016, text({'J', 'D', 0x16, 0x00, 0xFF, 0x00}), 4},
        {Command::BUZ_OK, 0, "I", 1},
        {Command::BUZ_ER, 0, "O", 1},
    };
    // Worked cases: IR_SHIFT with 0x1234560A sends only its low byte 0x0A. DR_SHIFT_32 with
    // 0x00FF0016 sends 16 00 FF 00, least significant byte first, and expects four answer bytes,
    // where every other command expects one.
    for (const auto& c : cases) {
        SCOPED_TRACE(commandName(c.name));
        EXPECT_EQ(text(commandBytes(c.name, c.value)), c.bytes);
        EXPECT_EQ(answerLength(c.name), c.answer);
    }
    // The CPLD commands have their own enum; WR_ALTERA_REG takes the register first and the value
    // second, both after the two command bytes.
    EXPECT_EQ(text(commandBytes(AlteraCommand::RESET_ALTERA)), "SR");
    EXPECT_EQ(text(commandBytes(AlteraCommand::WR_ALTERA_REG, 0x40, 0x89)),
              text({'S', 'W', 0x40, 0x89}));
}

TEST(NuvProtocol, SettingsRouteTheCableThroughTheCpld) {
    struct Case {
        bool typeB;
        Bytes writes;  // register, value
    } cases[] = {
        {true, {0x40, 0x89, 0x24, 0x40, 0x20, 0x40, 0x25, 0x00, 0x21, 0x00, 0x26, 0x10, 0x22,
                0x04, 0x27, 0x00, 0x23, 0x00, 0x10, 0x40, 0x11, 0x00, 0x12, 0x1C, 0x13, 0x00}},
        {false, {0x40, 0x94, 0x24, 0x00, 0x20, 0x00, 0x25, 0x02, 0x21, 0x08, 0x26, 0x80, 0x22,
                 0x80, 0x27, 0x00, 0x23, 0x00, 0x10, 0x00, 0x11, 0x0E, 0x12, 0x80, 0x13, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeB ? "TYPE B" : "TYPE A");
        SimLink sim("jig3");
        ASSERT_TRUE(resetRouting(sim.link()).ok());
        EXPECT_EQ(sim.wire(), "SRJS");
        ASSERT_TRUE(writeRouting(sim.link(), routingFor(c.typeB)).ok());
        std::string expected;
        // Each (register, value) pair of the table becomes one WR_ALTERA_REG command, so the
        // expected string also fixes the order of the 13 writes.
        for (size_t i = 0; i < c.writes.size(); i += 2)
            expected += text({'S', 'W', c.writes[i], c.writes[i + 1]});
        EXPECT_EQ(sim.wire(), expected);
        const auto regs = sim.jig().cpldRegisters();
        for (size_t i = 0; i < c.writes.size(); i += 2)
            EXPECT_EQ(regs[c.writes[i]], c.writes[i + 1]);
    }
}

TEST(NuvProtocol, TheControllerIdComesLeastSignificantByteFirst) {
    // The ID check sends the same bytes whatever comes back: SPI_OFF, Test_Logic_Reset, then a
    // 32-bit DR shift of all ones; only the answer differs.
    const std::string idCheck = "JXJ1" + text({'J', 'D', 0xFF, 0xFF, 0xFF, 0xFF});
    struct Case {
        const char* options;
        bool route;
        uint32_t id;
    } cases[] = {
        {"jig3", true, 0x0FE2201F},
        {"jig2=NPCE", false, 0x0FE2201F},  // soldered wires: no routing
        {"jig3,nuv-id=0x12345678", true, 0x12345678},
        {"jig3,nuv-power=off", true, 0xFFFFFFFF},
        {"jig3", false, 0xFFFFFFFF},  // the CPLD still in its default routing
    };
    // The cases are the default ID on a routed third-generation JIG and on a second-generation
    // one, an ID set by option, a target without power, and a third-generation JIG left unrouted;
    // the last two read all ones.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.options) + (c.route ? " routed" : ""));
        SimLink sim(c.options);
        if (c.route) {
            ASSERT_TRUE(resetRouting(sim.link()).ok());
            ASSERT_TRUE(writeRouting(sim.link(), routingFor(true)).ok());
            sim.wire();
        }
        const auto id = readControllerId(sim.link());
        ASSERT_TRUE(id.ok()) << id.error().text();
        // An all-ones ID still comes back ok(): readControllerId reports what it read, and judging
        // the ID is left to its caller.
        EXPECT_EQ(*id, c.id);
        EXPECT_EQ(sim.wire(), idCheck);
    }
}

TEST(NuvProtocol, ScriptShiftsThenPagesOfTheFlash) {
    SimLink sim("jig3");
    ASSERT_TRUE(resetRouting(sim.link()).ok());
    ASSERT_TRUE(writeRouting(sim.link(), routingFor(true)).ok());
    ASSERT_TRUE(readControllerId(sim.link()).ok());
    sim.wire();
    // Each kind of shift as the replay sends it.
    const ScriptCommand ir{0, ShiftKind::IR_SHIFT, 0x0A, 0, 0};
    const ScriptCommand dr32{1, ShiftKind::DR_SHIFT_32, 0, 0xC3A5965A, 0};
    ASSERT_TRUE(sendScriptCommand(sim.link(), ir, scriptStep(0)).ok());
    ASSERT_TRUE(sendScriptCommand(sim.link(), dr32, scriptStep(1)).ok());
    // The IR shift sends its 8-bit operand, and the 32-bit shift sends C3A5965A least significant
    // byte first.
    EXPECT_EQ(sim.wire(), text({'J', 'i', 0x0A, 'J', 'D', 0x5A, 0x96, 0xA5, 0xC3}));

    // Before the script has halted the core every page reads FFh.
    auto locked = readPage(sim.link(), pageStep(0));
    ASSERT_TRUE(locked.ok());
    EXPECT_EQ(*locked, Bytes(kPageSize, 0xFF));

    SimLink ready("jig3");
    prepare(ready);
    const Bytes flash = flashOf(ready);
    // Page n covers flash bytes n*256 up to (n+1)*256, so page 1 is bytes 256 to 511.
    for (int page = 0; page < 2; ++page) {
        const auto data = readPage(ready.link(), pageStep(page));
        ASSERT_TRUE(data.ok()) << data.error().text();
        EXPECT_EQ(*data, Bytes(flash.begin() + page * 256, flash.begin() + (page + 1) * 256));
    }
    // Each page read is the single two-byte command JR, with no address sent.
    EXPECT_EQ(ready.wire(), "JRJR");
}

TEST(NuvProtocol, SectorEraseIsItsBatchTheControlReadAndTheBusyPoll) {
    SimLink sim("jig3,nuv-busy=2");
    prepare(sim);
    // Sector 17 with pollOnce false: the status is polled until the flash is no longer busy or the
    // bound runs out.
    const auto erased = eraseSector(sim.link(), 17, false);
    ASSERT_TRUE(erased.ok()) << erased.error().text();
    EXPECT_EQ(erased->status, 0x00);
    EXPECT_FALSE(erased->stillBusy);

    // Each Pair goes out as two shifts: an 8-bit DR shift of the selector, then a 32-bit DR shift
    // of the value, least significant byte first.
    const auto pair = [](uint8_t selector, uint32_t value) {
        return text({'J', 'd', selector}) +
               text({'J', 'D', static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                     static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
    };
    std::string poll;
    for (const Pair& p : busyPoll()) poll += pair(p.selector, p.value);
    std::string followUp;
    for (const Pair& p : eraseFollowUp()) followUp += pair(p.selector, p.value);
    // Busy for two status reads: the poll runs three times.
    EXPECT_EQ(sim.wire(), text(eraseBatch(17).bytes) + followUp + poll + poll + poll);
    const Bytes flash = flashOf(sim);
    // Sector 17 spans bytes 17*4096 = 69632 up to 73728 and must now be all FFh, while sector 16
    // must not be, which shows the erase kept to its sector.
    EXPECT_EQ(Bytes(flash.begin() + 17 * 4096, flash.begin() + 18 * 4096), Bytes(4096, 0xFF));
    EXPECT_NE(Bytes(flash.begin() + 16 * 4096, flash.begin() + 17 * 4096), Bytes(4096, 0xFF));
}

TEST(NuvProtocol, AFlashThatStaysBusyEndsThePollAtItsBound) {
    struct Case {
        bool pollOnce;
        bool stillBusy;
    } cases[] = {{false, true}, {true, false}};
    // Polling until the bound ends with stillBusy set. A single poll, as for the NPCE VC JIG,
    // returns after one status read without reporting busy, though the status is the same.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pollOnce ? "NPCE VC: one poll" : "poll until the bound");
        // The flash is never ready, and the link has a 300 ms bound, which the first case must
        // wait out.
        SimLink sim("jig3,nuv-busy=forever", 300ms);
        prepare(sim);
        const auto started = std::chrono::steady_clock::now();
        const auto erased = eraseSector(sim.link(), 0, c.pollOnce);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        ASSERT_TRUE(erased.ok());
        EXPECT_EQ(erased->stillBusy, c.stillBusy);
        // Both ways report the last status read, 03h here, whether or not the poll gave up.
        EXPECT_EQ(erased->status, 0x03);
        if (c.stillBusy) {
            EXPECT_EQ(erased->waited, 300ms);
        }
    }
}

TEST(NuvProtocol, PagesAreProgrammedFromTheirBatches) {
    SimLink sim("jig3");
    prepare(sim);
    ASSERT_TRUE(eraseSector(sim.link(), 0, false).ok());
    Bytes pages(2 * kPageSize);
    // i*13+1 truncated to eight bits gives the two pages contents that differ from each other and
    // from erased flash.
    for (size_t i = 0; i < pages.size(); ++i) pages[i] = static_cast<uint8_t>(i * 13 + 1);
    sim.wire();
    // With acceptAny false only the 22h answer counts as acceptance, the rule the refusal test
    // below checks.
    ASSERT_TRUE(setUpWrite(sim.link(), false).ok());
    EXPECT_EQ(sim.wire(), text(setupBatch().bytes));
    for (int page = 0; page < 2; ++page) {
        const uint8_t* bytes = pages.data() + page * kPageSize;
        // Each page is two batches in order, its data and then its commit, which carries NUV_Crc8
        // over the page's kPageSize bytes.
        ASSERT_TRUE(sendPageData(sim.link(), page, bytes, false).ok());
        ASSERT_TRUE(commitPage(sim.link(), page, bytes, false).ok());
        EXPECT_EQ(sim.wire(),
                  text(dataBatch(pagePlace(page), bytes).bytes) +
                      text(commitBatch(pagePlace(page), NUV_Crc8(bytes, kPageSize)).bytes));
    }
    const Bytes flash = flashOf(sim);
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + 512), pages);
}

// A batch answered other than 22h names its page and which batch it was.
TEST(NuvProtocol, ARefusedBatchNamesItsStepAndAnswer) {
    struct Case {
        const char* options;
        bool acceptAny;
        const char* text;  // empty: no refusal
    } cases[] = {
        {"jig3,nuv-refuse=1", false, "Write set-up: the programmer answered 21h (set-up batch)"},
        {"jig3,nuv-refuse=2", false, "Page 1 of 512: the programmer answered 21h (data batch)"},
        {"jig3,nuv-flip=1", false, "Page 1 of 512: the programmer answered 21h (commit batch)"},
        {"jig3,nuv-refuse=2", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.options) + (c.acceptAny ? " NPCE VC" : ""));
        SimLink sim(c.options);
        prepare(sim);
        const Bytes page(kPageSize, 0x00);
        // Each step runs only if the one before it succeeded, so the first refused batch ends the
        // exchange and is the one named.
        Done result = setUpWrite(sim.link(), c.acceptAny);
        if (result) result = sendPageData(sim.link(), 0, page.data(), c.acceptAny);
        if (result) result = commitPage(sim.link(), 0, page.data(), c.acceptAny);
        // An empty text is the case with acceptAny true: the 21h answer to the data batch is
        // taken, and all three steps succeed.
        if (!*c.text) {
            EXPECT_TRUE(result.ok());
            continue;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().fault, Fault::Refused);
        EXPECT_EQ(result.error().refusedByte, 0x21);
        // Page 0 is named Page 1 of 512, because steps count pages from one.
        EXPECT_EQ(result.error().text(), c.text);
    }
}

TEST(NuvProtocol, SilenceNamesTheStepWithinTheBound) {
    struct Case {
        const char* options;
        const char* text;
    } cases[] = {
        {"jig3,nuv-silent-shift=1", "SPI_OFF: no answer from the programmer within 200 ms"},
        {"jig3,nuv-silent-shift=4", "DR_SHIFT_32: no answer from the programmer within 200 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        SimLink sim(c.options, 200ms);
        // With the routing sent first, SPI_ON counts as TAP command 1, so SPI_OFF is 2,
        // Test_Logic_Reset is 3 and the 32-bit shift is 4; without the routing, SPI_OFF is the
        // first.
        if (std::string(c.options).find("=4") != std::string::npos) {
            ASSERT_TRUE(resetRouting(sim.link()).ok());  // SPI_ON is TAP command 1
            ASSERT_TRUE(writeRouting(sim.link(), routingFor(true)).ok());
        }
        const auto id = readControllerId(sim.link());
        ASSERT_FALSE(id.ok());
        EXPECT_EQ(id.error().fault, Fault::TimedOut);
        EXPECT_EQ(id.error().text(), c.text);
    }
    {
        // Page 0 is answered and page index 1 is not; its step reads Page 2 of 512.
        SimLink sim("jig3,nuv-silent-page=1", 200ms);
        prepare(sim);
        ASSERT_TRUE(readPage(sim.link(), pageStep(0)).ok());
        const auto second = readPage(sim.link(), pageStep(1));
        ASSERT_FALSE(second.ok());
        EXPECT_EQ(second.error().text(),
                  "Page 2 of 512: no answer from the programmer within 200 ms");
    }
    {
        SimLink sim("jig3,nuv-silent-batch=1", 200ms);
        prepare(sim);
        const auto erased = eraseSector(sim.link(), 4, false);
        ASSERT_FALSE(erased.ok());
        EXPECT_EQ(erased.error().text(),
                  "Erase sector 5: no answer from the programmer within 200 ms");
    }
}

TEST(NuvProtocol, AStopIsSeenBeforeACommandGoesOut) {
    SimLink sim("jig3");
    prepare(sim);
    // The stop is set before any exchange, so no command below may reach the wire, yet each
    // cancelled step still carries its name.
    sim.stop = true;
    const auto page = readPage(sim.link(), pageStep(6));
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error().fault, Fault::Cancelled);
    EXPECT_EQ(page.error().step, "Page 7 of 512");
    const Bytes data(kPageSize, 0);
    EXPECT_EQ(sendPageData(sim.link(), 0, data.data(), false).fault(), Fault::Cancelled);
    EXPECT_EQ(sim.wire(), "");
    // The ending's commands still go out after the stop, and take their answers.
    closingCommand(sim.link(), Command::BUZ_ER, kClosingAnswerAfterStop);
    closingCommand(sim.link(), AlteraCommand::RESET_ALTERA, kClosingAnswerAfterStop);
    closingCommand(sim.link(), Command::SPI_ON, kClosingAnswerAfterStop);
    EXPECT_EQ(sim.wire(), "OSRJS");
}

// A JIG that answers a page or a batch only when the PC waits for it, and
// that is told to stop (as a user's STOP would) the moment the command
// arrives: the answer must be taken before anything else goes out.
struct LateJigState : FakeJigState {
    // The test's stop flag; it must be set before a page read or a write batch arrives, because
    // received() writes through it.
    std::atomic<bool>* stop = nullptr;
    bool answers = true;  // false: the stopped command is never answered
    std::string host;
    // Answers held back until arrive() releases them, oldest first.
    std::deque<Bytes> later;
    std::string takenBefore;  // what the PC had sent when the late answer went

    // A page read (JR) or any command starting with JW raises the stop and queues its answer
    // instead of answering: kPageSize bytes of 5Ah for a page, the single byte 22h for a batch.
    // Every other command is answered at once with G.
    void received(const uint8_t* data, uint32_t n) {
        const std::string command(data, data + n);
        host += command;
        if (command == "JR" || command.rfind("JW", 0) == 0) {
            *stop = true;
            if (answers) later.push_back(command == "JR" ? Bytes(kPageSize, 0x5A) : Bytes{0x22});
            return;
        }
        put(uint8_t{'G'});  // the closing commands' answers
    }
    // Releases one held answer after first recording what the PC had sent by then; returns false
    // when nothing is held.
    bool arrive() {
        if (later.empty()) return false;
        takenBefore = host;
        put(later.front());
        later.pop_front();
        return true;
    }
};

// Gives the test the state and the count of bytes still in rx, taken through locked().
class LateJig : public FakeJig<LateJigState> {
  public:
    LateJig() : FakeJig("a JIG that answers late") {}
    LateJigState& state() { return *state_; }
    size_t queued() {
        return locked([](LateJigState& s) { return s.rx.size(); });
    }
};

TEST(NuvProtocol, ACommandThatIsOutWhenTheStopComesHasItsAnswerTaken) {
    struct Case {
        const char* name;
        bool answers;
        std::function<StepError(JigLink&)> exchange;
        const char* step;
    } cases[] = {
        {"a page", true, [](JigLink& l) { return readPage(l, pageStep(3)).error(); },
         "Page 4 of 512"},
        {"a data batch", true,
         [](JigLink& l) {
             const Bytes page(kPageSize, 0x11);
             return sendPageData(l, 3, page.data(), false).error();
         },
         "Page 4 of 512"},
        {"a page never answered", false,
         [](JigLink& l) { return readPage(l, pageStep(3)).error(); }, "Page 4 of 512"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LateJig jig;
        std::atomic<bool> stop{false};
        jig.state().stop = &stop;
        jig.state().answers = c.answers;
        // The user's time-out is far away: a stop must not wait for it.
        JigLink link(jig.env(10min), 4096);
        // The link watches the same flag the JIG raises, so the stop appears exactly when the
        // command arrives.
        link.setCancelFlag(&stop);
        uint32_t count = 0;
        ASSERT_TRUE(ftOk(jig.devices().createDeviceInfoList(count)));
        ASSERT_TRUE(ftOk(link.open(0)));

        const auto started = std::chrono::steady_clock::now();
        const StepError stopped = c.exchange(link);
        // Finishing in 3 s against a 10 min bound shows that the stop ended the wait, not the
        // time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
        EXPECT_EQ(stopped.fault, Fault::Cancelled);
        EXPECT_EQ(stopped.step, c.step);
        const std::string command = jig.state().host;
        if (c.answers) {
            // The answer came while nothing but the command was out, and it
            // was taken: it is not left for the closing byte.
            EXPECT_EQ(jig.state().takenBefore, command);
            EXPECT_EQ(jig.queued(), 0u);
        }
        closingCommand(link, Command::BUZ_ER, kClosingAnswerAfterStop);
        EXPECT_EQ(jig.state().host, command + "O");
        EXPECT_EQ(jig.queued(), 0u);  // the closing byte's own answer was taken
        (void)link.close();
    }
}

TEST(NuvProtocol, AClosingCommandToASilentJigIsBriefWhateverTheTimeout) {
    // The first TAP command is silent, so SPI_ON here is never answered, and the link's own bound
    // is 10 min.
    SimLink sim("jig3,nuv-silent-shift=1", 10min);
    const auto started = std::chrono::steady_clock::now();
    closingCommand(sim.link(), Command::SPI_ON, 300ms);
    closingCommand(sim.link(), AlteraCommand::RESET_ALTERA, 300ms);
    // Both closing commands go out and each waits only its own 300 ms, so the pair ends well under
    // 3 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(sim.wire(), "JSSR");
}

}  // namespace
}  // namespace zjig::test
