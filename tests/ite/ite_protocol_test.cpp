// SPDX-License-Identifier: GPL-3.0-or-later
// The ITE exchanges on a bare link, no window port: the bytes on the wire on
// both JIG generations against the simulated controller, the answers, the
// step each failure names, and what a stop does to a block whose command is
// already out.
#include "ite/ite_protocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "ite_test_support.h"
#include "scripted_ite_jig.h"
#include "support/sim_link.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;
using namespace ite;

// The two JIG generations that every generation-dependent case runs against: the second one
// configured for ITE, and the third.
constexpr const char* kGenerations[] = {"jig2=ITE", "jig3"};

class IteProtocol : public ::testing::Test {
  protected:
    // Builds a fresh simulated link from the options. The IteLink is dropped first because it was
    // built on the previous SimLink's link. jig3 follows the generation the simulator reports and
    // chooses the command form.
    void open(const std::string& options,
              std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
        ite.reset();
        sim = std::make_unique<SimLink>(options, timeout);
        jig3 = sim->jig().generation() == 3;
        ite = std::make_unique<IteLink>(IteLink{sim->link(), jig3});
    }
    // The board's own mapping, sent as APPLY sends it; the wire starts afresh.
    void map() {
        // Takes the contacts from the board record applied onto an empty selection, enters setup
        // mode and sends the items in setupItems order. It then drains the wire, so later
        // expectations see only the case's own bytes.
        const Selection contacts = applyRecord(kZtiRecord, Selection{}).selection;
        ASSERT_TRUE(enterSetup(*ite).ok());
        for (const SetupItem& item : setupItems(contacts).items)
            ASSERT_TRUE(ITE_SendSetupItem(*ite, item).ok());
        wire();
    }
    // Returns the bytes the host sent since the previous call, and so also empties them.
    Bytes wire() { return sim->jig().takeHostBytes(); }
    Bytes flash() { return flashOf(sim->jig().targetMemory("ITE")); }

    std::unique_ptr<SimLink> sim;
    std::unique_ptr<IteLink> ite;
    bool jig3 = true;
};

// On the third generation each command gains a leading 'T', and the code after it can differ from
// the second generation's. For example, WriteData is 'W' on the second generation but 'T','D' on
// the third. On both, the value follows the code byte.
TEST(IteCommands, GoOutWithThePrefixOnTheThirdGenerationOnly) {
    struct Case {
        Kind kind;
        uint8_t value;
        Bytes jig2, jig3;
    } cases[] = {
        {Kind::Connect, 0, {'T'}, {'T', 'T'}},
        {Kind::SetAddress, 0x27, {'A', 0x27}, {'T', 'A', 0x27}},
        {Kind::WriteData, 0x80, {'W', 0x80}, {'T', 'D', 0x80}},
        {Kind::ReadData, 0, {'R'}, {'T', 'R'}},
        {Kind::EnterSetup, 0, {'S'}, {'T', 'S'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jig2[0]);
        EXPECT_EQ(commandBytes(false, c.kind, c.value), c.jig2);
        EXPECT_EQ(commandBytes(true, c.kind, c.value), c.jig3);
    }
}

// Setup mode is entered with the prefixed command. The three-byte items after it, including the
// closing 'Q','Q','Q', go out without the prefix on both generations.
TEST_F(IteProtocol, SetupItemsNeverCarryThePrefix) {
    for (const char* options : kGenerations) {
        SCOPED_TRACE(options);
        open(options);
        ASSERT_TRUE(enterSetup(*ite).ok());
        ASSERT_TRUE(ITE_SendSetupItem(*ite, {'I', 'N', 22}).ok());
        ASSERT_TRUE(ITE_SendSetupItem(*ite, {'Q', 'Q', 'Q'}).ok());
        EXPECT_EQ(wire(), (iteCommand(jig3, {'S'}) + Bytes{'I', 'N', 22, 'Q', 'Q', 'Q'}));
    }
}

// ID 0x1234 comes back as two bytes, 0x12 and 0x34, plus revision 5. Each byte costs one address
// command (0, 1, then 2) followed by one read command.
TEST_F(IteProtocol, CheckReadsTheIdentificationOnBothGenerations) {
    for (const char* options : kGenerations) {
        SCOPED_TRACE(options);
        open(std::string(options) + ",ite-id=0x1234,ite-rev=5");
        map();
        ASSERT_TRUE(connectController(*ite, kStepCheckConnect).ok());
        const auto id = readIdentification(*ite);
        ASSERT_TRUE(id.ok()) << id.error().text();
        EXPECT_EQ(id->id1, 0x12);
        EXPECT_EQ(id->id2, 0x34);
        EXPECT_EQ(id->revision, 0x05);
        EXPECT_EQ(wire(), iteConnect(jig3) + iteCommand(jig3, {'A', 0}) + iteCommand(jig3, {'R'}) +
                              iteCommand(jig3, {'A', 1}) + iteCommand(jig3, {'R'}) +
                              iteCommand(jig3, {'A', 2}) + iteCommand(jig3, {'R'}));
    }
}

// Each refusal names its step and the answer that said no; a refused
// address sends nothing more.
TEST_F(IteProtocol, RefusalsNameTheStepAndTheAnswer) {
    // Each case runs a sequence on a fresh link and expects it to fail as Refused. It checks the
    // step name, the answer byte and the bytes at the end of the wire. Those end bytes are the
    // refused command itself, so nothing was sent after it.
    struct Case {
        const char* options;
        bool mapped;
        std::function<Done(IteLink&)> run;
        const char* step;
        uint8_t answer;
        Bytes lastSent;
    } cases[] = {
        {"jig3,ite=absent",
         true,
         [](IteLink& l) { return connectController(l, "(00)"); },
         "(00)",
         'e',
         {'T', 'T'}},
        // Without the mapping the JIG does not reach the controller.
        {"jig3",
         false,
         [](IteLink& l) { return connectController(l, "(Rxxx)"); },
         "(Rxxx)",
         'e',
         {'T', 'T'}},
        {"jig2=ITE,ite-address-error=1",
         true,
         [](IteLink& l) -> Done {
             // The connect takes its label from the caller. The identification names its own steps
             // by position, so a refusal at its second address (1) is step (02).
             if (Done c = connectController(l, "(00)"); !c) return c;
             const auto id = readIdentification(l);
             if (!id) return id.error();
             return {};
         },
         "(02)",
         'e',
         {'A', 1}},
        {"jig3,ite-address-error=39",
         true,
         [](IteLink& l) -> Done {
             // 39 is 0x27, the address of the first register write in kReadPreparation, so the
             // refusal is step (R001). Refusing register 5 instead gives (R005), with that
             // register's data command last on the wire.
             if (Done c = connectController(l, "(Rxxx)"); !c) return c;
             return writeRegisters(l, kReadPreparation);
         },
         "(R001)",
         'e',
         {'T', 'A', 0x27}},
        {"jig3,ite-refuse-register=5",
         true,
         [](IteLink& l) -> Done {
             if (Done c = connectController(l, "(Rxxx)"); !c) return c;
             return writeRegisters(l, kReadPreparation);
         },
         "(R005)",
         'e',
         {'T', 'D', 0xFF}},
        {"jig3,ite-refuse-setup",
         false,
         [](IteLink& l) { return enterSetup(l); },
         "(SETUP)",
         '-',
         {'T', 'S'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        open(c.options);
        if (c.mapped) map();
        const Done done = c.run(*ite);
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error().step, c.step);
        EXPECT_EQ(done.error().fault, Fault::Refused);
        EXPECT_EQ(done.error().refusedByte, c.answer);
        const Bytes sent = wire();
        // Guards the slice below, which takes the last lastSent.size() bytes of the wire.
        ASSERT_GE(sent.size(), c.lastSent.size());
        EXPECT_EQ(Bytes(sent.end() - static_cast<long>(c.lastSent.size()), sent.end()), c.lastSent);
    }
}

// A read is the connect, then kReadPreparation, then one lower-case 'r' command per block. Each
// block must be exactly 256 bytes, and the blocks joined in order must equal the flash.
TEST_F(IteProtocol, AWholeReadOnBothGenerations) {
    for (const char* options : kGenerations) {
        SCOPED_TRACE(options);
        open(options);
        map();
        ASSERT_TRUE(connectController(*ite, kStepReadConnect).ok());
        ASSERT_TRUE(writeRegisters(*ite, kReadPreparation).ok());
        Bytes read;
        for (int k = 0; k < kBlockCount; ++k) {
            const auto block = readBlock(*ite, k);
            ASSERT_TRUE(block.ok()) << block.error().text();
            ASSERT_EQ(block->size(), 256u);
            read = read + *block;
        }
        EXPECT_EQ(read, flash());
        EXPECT_EQ(wire(), iteConnect(jig3) + readPreparation(jig3) +
                              repeatBytes(iteCommand(jig3, {'r'}), kBlockCount));
    }
}

TEST_F(IteProtocol, AWholeWriteOnBothGenerations) {
    for (const char* options : kGenerations) {
        SCOPED_TRACE(options);
        open(options);
        map();
        // Uses a different image seed on each generation.
        const Bytes image = iteImage(kIteFlash, jig3 ? 3 : 4);
        ASSERT_TRUE(connectController(*ite, kStepWriteConnect).ok());
        ASSERT_TRUE(writeRegisters(*ite, kWritePreparation).ok());
        // The flash is already all 0xFF right after kWritePreparation, so the chip erase happens
        // during the preparation, before the write address is set.
        EXPECT_EQ(flash(), Bytes(kIteFlash, 0xFF)) << "the chip erase";
        ASSERT_TRUE(setWriteAddress(*ite).ok());
        Bytes expected =
            iteConnect(jig3) + writePreparation(jig3) + iteCommand(jig3, {'Y', 0, 0, 0});
        // Chunk c sends 'w' followed by image bytes c*128 to c*128+127. Afterwards the flash must
        // equal the image, and the wire must hold exactly these commands.
        for (int c = 0; c < kChunkCount; ++c) {
            const auto at = image.begin() + c * 128;
            ASSERT_TRUE(writeChunk(*ite, c, &*at).ok()) << c;
            expected = expected + iteCommand(jig3, Bytes{'w'} + Bytes(at, at + 128));
        }
        EXPECT_EQ(flash(), image);
        EXPECT_EQ(wire(), expected);
    }
}

// The texts number blocks and chunks from 1. Silence after chunk 10 leaves the 11th chunk
// unanswered, and 65h is the ASCII code of the refusal byte 'e'.
TEST_F(IteProtocol, BlockAndChunkFailuresNameTheirStep) {
    const Bytes image = iteImage(kIteFlash, 1);
    struct Case {
        const char* options;
        bool write;
        std::string text;
    } cases[] = {
        {"jig3,ite-bad-block=5", false, "Block 5: the programmer answered 65h"},
        {"jig2=ITE,ite-silent-in-block=3", false,
         "Block 3: no answer from the programmer within 200 ms"},
        {"jig3,ite-refuse-chunk=3", true, "Chunk 3: the programmer answered 65h"},
        {"jig3,ite-silent-after-chunk=10", true,
         "Chunk 11: no answer from the programmer within 200 ms"},
        {"jig3,ite-refuse-address", true, "(Y): the programmer answered 65h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // A 200 ms timeout keeps the silent cases short and is the value their texts name.
        open(c.options, 200ms);
        map();
        ASSERT_TRUE(connectController(*ite, kStepReadConnect).ok());
        std::optional<StepError> error;
        if (c.write) {
            ASSERT_TRUE(writeRegisters(*ite, kWritePreparation).ok());
            Done done = setWriteAddress(*ite);
            // Stops at the first failing chunk, so done holds that chunk's error.
            for (int k = 0; done.ok() && k < kChunkCount; ++k)
                done = writeChunk(*ite, k, image.data() + k * 128);
            ASSERT_FALSE(done.ok());
            error = done.error();
        } else {
            ASSERT_TRUE(writeRegisters(*ite, kReadPreparation).ok());
            // Stops reading at the first failing block, so error names the first failure.
            for (int k = 0; !error && k < kBlockCount; ++k)
                if (auto block = readBlock(*ite, k); !block) error = block.error();
            ASSERT_TRUE(error);
        }
        EXPECT_EQ(error->text(), c.text);
    }
}

// On the second generation the write address 'Y',0,0,0 goes out without a prefix and its answer is
// not judged, so even a refusal returns ok.
TEST_F(IteProtocol, ASecondGenerationJigGoesOnWhateverItAnswersTheWriteAddress) {
    open("jig2=ITE,ite-refuse-address");
    map();
    ASSERT_TRUE(connectController(*ite, kStepWriteConnect).ok());
    EXPECT_TRUE(setWriteAddress(*ite).ok());
    EXPECT_EQ(wire(), (iteConnect(false) + Bytes{'Y', 0, 0, 0}));
}

// After a stop nothing new goes out; a block or chunk whose command is out
// is taken whole (the JIG is busy with it), while a short command's wait
// ends at once.
TEST(IteProtocolStop, ABlockWhoseCommandIsOutIsFinished) {
    std::atomic<bool> stop{false};
    // The scripted JIG sets stop as soon as it receives any prefixed command of two or more bytes,
    // as if STOP were pressed the moment a command arrived.
    ScriptedIteJig jig(goodJig3([&](const Bytes& c) -> std::optional<Bytes> {
        if (c.size() >= 2 && c[0] == 'T') stop = true;  // the user presses STOP meanwhile
        return std::nullopt;
    }));
    // The JIG is still busy with each command for a few looks at the queue.
    jig.setDelay([](const Bytes&) { return 3; });
    // setCancelFlag makes the link watch stop. The device list must be built before open(0) can
    // find device 0.
    JigLink link(jig.env(), kTransferBufferSize);
    link.setCancelFlag(&stop);
    uint32_t count = 0;
    ASSERT_TRUE(ftOk(jig.devices().createDeviceInfoList(count)));
    ASSERT_TRUE(ftOk(link.open(0)));
    IteLink ite{link, true};

    // The block's command was already out when stop was set, so all 256 bytes (0x5A here) are
    // still taken.
    const auto block = readBlock(ite, 0);
    ASSERT_TRUE(block.ok()) << block.error().text();
    EXPECT_EQ(*block, Bytes(256, 0x5A));
    // stop is cleared so the chunk can begin. Its own command sets stop again, yet the chunk still
    // completes.
    stop = false;
    const Bytes chunk(128, 0x11);
    EXPECT_TRUE(writeChunk(ite, 0, chunk.data()).ok());

    // A short command: its write sets stop, and its wait ends at once with a stopped error under
    // the label it was given.
    stop = false;
    const auto answer = ITE_Command(ite, Kind::ReadData, 0, "(01)");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().text(), "(01): stopped, the program is closing");

    // Stopped: nothing more is begun.
    const size_t sent = jig.writes().size();
    const auto next = readBlock(ite, 1);
    ASSERT_FALSE(next.ok());
    EXPECT_EQ(next.error().text(), "Block 2: stopped, the program is closing");
    EXPECT_EQ(writeChunk(ite, 1, chunk.data()).error().fault, Fault::Cancelled);
    EXPECT_EQ(connectController(ite, "(00)").error().fault, Fault::Cancelled);
    EXPECT_EQ(ITE_SendSetupItem(ite, {'Q', 'Q', 'Q'}).error().fault, Fault::Cancelled);
    EXPECT_EQ(jig.writes().size(), sent);
}

}  // namespace
}  // namespace zjig::test
