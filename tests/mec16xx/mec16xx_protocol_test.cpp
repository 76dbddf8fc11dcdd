// SPDX-License-Identifier: GPL-3.0-or-later
// The MEC16xx exchanges on a bare link to the simulated JIG, no window port:
// the bytes on the wire in both generations' forms, the answers, the
// controller's flash after them, and the step and reason a failure names.
#include "mec16xx/mec16xx_protocol.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/sim_link.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;
using namespace mec16xx;

constexpr const char* kTarget = "MEC16xx";

// A link on the simulated JIG with the MEC commands' view of it.
struct MecSim {
    explicit MecSim(const std::string& options,
                    std::optional<std::chrono::milliseconds> timeout = std::nullopt)
        : sim(options, timeout), mec{sim.link(), options.rfind("jig2", 0) != 0} {}
    SimLink sim;
    MecLink mec;
};

// The primitives' bytes in each generation's form, and their answers.
TEST(MecProtocol, PrimitivesOnBothGenerations) {
    for (const char* options : {"jig3", "jig2=V42"}) {
        SCOPED_TRACE(options);
        MecSim m(options);
        const std::string p = m.mec.jig3 ? "M" : "";
        if (m.mec.jig3) {
            for (auto [step, wire] :
                 {std::pair{JtagStep::AlteraReset, "SR"}, std::pair{JtagStep::SpiOff, "JX"},
                  std::pair{JtagStep::JtagReset, "J1"}, std::pair{JtagStep::SpiOn, "JS"}}) {
                EXPECT_TRUE(jtagStep(m.mec, step).ok()) << wire;
                EXPECT_EQ(m.sim.wire(), wire);
            }
        }
        ASSERT_TRUE(tapReset(m.mec).ok());
        EXPECT_EQ(m.sim.wire(), "1");

        const IdAnswer id = readIdBytes(m.mec, m.mec.jig3);
        EXPECT_TRUE(id.whole());
        EXPECT_EQ(id.id, (ControllerId{0x5A, 0x16, 0xC3, 0x07}));
        EXPECT_EQ(m.sim.wire(), p + "j");

        const auto info = readRegister(m.mec, kRegDeviceInfo);
        ASSERT_TRUE(info.ok()) << info.error().text();
        EXPECT_EQ(info->text, "0016 A05Ch");
        EXPECT_EQ(m.sim.wire(), p + "rFFFD00");

        ASSERT_TRUE(writeRegister(m.mec, kRegEnable, kEnableOn).ok());
        EXPECT_EQ(m.sim.wire(), p + "wFF391000000001");
        const auto enable = readRegister(m.mec, kRegEnable);
        ASSERT_TRUE(enable.ok());
        EXPECT_EQ(enable->text, "0000 0001h");
        m.sim.wire();

        // The result byte: a third-generation JIG answers it, and its answer
        // is taken (the next exchange gets its own).
        ASSERT_TRUE(indicate(m.mec, false).ok());
        ASSERT_TRUE(indicate(m.mec, true).ok());
        EXPECT_EQ(m.sim.wire(), "OI");
        ASSERT_TRUE(readRegister(m.mec, kRegStatus).ok());
        EXPECT_EQ(m.sim.wire(), p + "rFF390C");
    }
}

// The read stream after its two register writes: 192 blocks, each the
// controller's flash, then the INFO area from 040000.
TEST(MecProtocol, BlockStreamsGiveTheFlash) {
    for (const char* options : {"jig3", "jig2=V42"}) {
        SCOPED_TRACE(options);
        MecSim m(options);
        const std::string p = m.mec.jig3 ? "M" : "";
        const Bytes memory = m.sim.jig().targetMemory(kTarget);
        ASSERT_TRUE(writeRegister(m.mec, kRegEnable, kEnableOn).ok());
        ASSERT_TRUE(writeRegister(m.mec, kRegMode, kModeRead).ok());
        m.sim.wire();
        Bytes flash;
        ASSERT_TRUE(startRead(m.mec, kMainAddress, "read").ok());
        for (int block = 1; block <= kMainBlocks; ++block) {
            const auto got = takeBlock(m.mec, "block");
            ASSERT_TRUE(got.ok()) << got.error().text();
            ASSERT_TRUE(got->good());
            flash.insert(flash.end(), got->data.begin(), got->data.end());
            ASSERT_TRUE(sendByte(m.mec, "next", block == kMainBlocks ? kCmdEnd : kCmdNext).ok());
        }
        EXPECT_TRUE(flash == Bytes(memory.begin(), memory.begin() + kMainSize));
        EXPECT_EQ(m.sim.wire(), p + "R000000" + std::string(191, 'N') + "X");

        ASSERT_TRUE(startRead(m.mec, kInfoAddress, "info").ok());
        const auto info = takeBlock(m.mec, "info");
        ASSERT_TRUE(info.ok());
        EXPECT_TRUE(info->data ==
                    Bytes(memory.begin() + kMainSize, memory.begin() + kMainSize + kBlockSize));
        ASSERT_TRUE(sendByte(m.mec, "end", kCmdEnd).ok());
        EXPECT_EQ(m.sim.wire(), p + "R040000X");
    }
}

// Erase by the registers, wait while busy, then program chunks: each 'G',
// the flash the image.
TEST(MecProtocol, EraseAndProgramChangeTheFlash) {
    MecSim m("jig3");
    ASSERT_TRUE(writeRegister(m.mec, kRegEnable, kEnableOn).ok());
    ASSERT_TRUE(writeRegister(m.mec, kRegMode, kModeErase).ok());
    ASSERT_TRUE(writeRegister(m.mec, kRegAddress, kEraseMain).ok());
    const auto idle = waitWhileBusy(m.mec, kEraseWait);
    ASSERT_TRUE(idle.ok());
    EXPECT_TRUE(*idle);
    EXPECT_EQ(m.sim.wire(), "MwFF391000000001MwFF390800000107MwFF390400F80000" +
                                std::string("MrFF390CMrFF390CMrFF390C"));
    ASSERT_TRUE(writeRegister(m.mec, kRegMode, kModeProgram).ok());
    ASSERT_TRUE(writeRegister(m.mec, kRegAddress, kProgramFromStart).ok());
    m.sim.wire();

    Bytes chunk(kChunkSize);
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<uint8_t>(i ^ 0xA5);
    ASSERT_TRUE(sendByte(m.mec, "W", kCmdStartWrite).ok());
    for (int k = 1; k <= 2; ++k) {
        ASSERT_TRUE(takeReady(m.mec, "ready").ok());
        ASSERT_TRUE(sendChunk(m.mec, "chunk", chunk.data()).ok());
        ASSERT_TRUE(takeChunkAnswer(m.mec, "chunk").ok());
        ASSERT_TRUE(sendByte(m.mec, "next", k == 2 ? kCmdEnd : kCmdNext).ok());
    }
    const std::string c(chunk.begin(), chunk.end());
    EXPECT_EQ(m.sim.wire(), "W" + c + "N" + c + "X");
    const Bytes flash = m.sim.jig().targetMemory(kTarget);
    EXPECT_TRUE(Bytes(flash.begin(), flash.begin() + 256) == chunk);
    EXPECT_TRUE(Bytes(flash.begin() + 256, flash.begin() + 512) == chunk);
    EXPECT_EQ(flash[512], 0xFF);
}

// Each failure names its step and why; what came of a broken answer is
// dropped, so the next exchange gets its own answer.
TEST(MecProtocol, FailuresNameTheStepAndLeaveNothingBehind) {
    {
        MecSim m("jig3,mec-short-regread=1", 200ms);
        const auto lost = readRegister(m.mec, kRegDeviceInfo);
        ASSERT_FALSE(lost.ok());
        EXPECT_EQ(lost.error().text(),
                  "REG FFFD00h read: no answer from the programmer within 200 ms (4 of 5 bytes "
                  "came)");
        const auto next = readRegister(m.mec, kRegDeviceInfo);
        ASSERT_TRUE(next.ok()) << next.error().text();
        EXPECT_EQ(next->text, "0016 A05Ch");
    }
    {
        MecSim m("jig3,mec-fail-regwrite=1");
        const Done refused = writeRegister(m.mec, kRegEnable, kEnableOn);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.fault(), Fault::Refused);
        EXPECT_EQ(refused.error().text(), "REG FF3910h write: the programmer answered 00h");
    }
    {
        MecSim m("jig3,mec=absent");
        const IdAnswer id = readIdBytes(m.mec, true);
        EXPECT_TRUE(id.whole());
        EXPECT_TRUE(idAbsent(id.id));
    }
    {
        // The JIG answers the ID, then nothing.
        MecSim m("jig3,mec-silent-after-id", 200ms);
        ASSERT_TRUE(readIdBytes(m.mec, true).whole());
        const auto silent = readRegister(m.mec, kRegDeviceInfo);
        ASSERT_FALSE(silent.ok());
        EXPECT_EQ(silent.error().text(),
                  "REG FFFD00h read: no answer from the programmer within 200 ms");
        const IdAnswer none = readIdBytes(m.mec, true);
        EXPECT_FALSE(none.whole());
        EXPECT_TRUE(idAbsent(none.id));
        ASSERT_TRUE(none.error);
        EXPECT_EQ(none.error->step, "ID_READ");
    }
    {
        // A block followed by more bytes: overflow, and the flood is gone.
        MecSim m("jig3,mec-long-block=1");
        ASSERT_TRUE(writeRegister(m.mec, kRegEnable, kEnableOn).ok());
        ASSERT_TRUE(writeRegister(m.mec, kRegMode, kModeRead).ok());
        ASSERT_TRUE(startRead(m.mec, kMainAddress, "read").ok());
        const auto flood = takeBlock(m.mec, "Block 1 of 192");
        ASSERT_FALSE(flood.ok());
        EXPECT_EQ(flood.error().text(),
                  "Block 1 of 192: the programmer sent more bytes than expected");
        ASSERT_TRUE(sendByte(m.mec, "end", kCmdEnd).ok());
        ASSERT_TRUE(writeRegister(m.mec, kRegMode, kModeFinish).ok());
    }
    {
        MecSim m("jig3,mec-fail-chunk=1");
        ASSERT_TRUE(writeRegister(m.mec, kRegEnable, kEnableOn).ok());
        ASSERT_TRUE(writeRegister(m.mec, kRegMode, kModeProgram).ok());
        ASSERT_TRUE(sendByte(m.mec, "W", kCmdStartWrite).ok());
        ASSERT_TRUE(takeReady(m.mec, "ready").ok());
        const Bytes chunk(kChunkSize, 0x00);
        ASSERT_TRUE(sendChunk(m.mec, "Chunk 1 of 768", chunk.data()).ok());
        const Done answer = takeChunkAnswer(m.mec, "Chunk 1 of 768");
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error().text(), "Chunk 1 of 768: the programmer answered 45h");
    }
    {
        MecSim m("jig3,mec-busy=never", 300ms);
        ASSERT_TRUE(writeRegister(m.mec, kRegEnable, kEnableOn).ok());
        ASSERT_TRUE(writeRegister(m.mec, kRegMode, kModeErase).ok());
        ASSERT_TRUE(writeRegister(m.mec, kRegAddress, kEraseMain).ok());
        const auto idle = waitWhileBusy(m.mec, kEraseWait);
        ASSERT_TRUE(idle.ok());
        EXPECT_FALSE(*idle);
    }
}

// A stop ends a wait on a silent JIG after one short grace, and the JIG is
// then not waited for again; a working JIG's answer is still taken.
TEST(MecProtocol, AStopGivesTheAnswerInFlightAGraceAndNoMore) {
    {
        MecSim m("jig3,mec-silent-after-id", 10min);
        ASSERT_TRUE(readIdBytes(m.mec, true).whole());
        std::thread stopper([&] {
            std::this_thread::sleep_for(50ms);
            m.sim.stop = true;
        });
        const auto start = std::chrono::steady_clock::now();
        const auto lost = readRegister(m.mec, kRegStatus);
        stopper.join();
        ASSERT_FALSE(lost.ok());
        EXPECT_EQ(lost.error().text(),
                  "REG FF390Ch read: no answer from the programmer within 100 ms");
        EXPECT_TRUE(m.mec.silentAfterStop);
        const Done next = writeRegister(m.mec, kRegMode, kModeFinish);
        ASSERT_FALSE(next.ok());
        EXPECT_EQ(next.fault(), Fault::Cancelled);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    }
    {
        // Stopped before the command: the working JIG's answer still comes.
        MecSim m("jig3", 10min);
        m.sim.stop = true;
        const auto status = readRegister(m.mec, kRegStatus);
        ASSERT_TRUE(status.ok()) << status.error().text();
        EXPECT_EQ(status->text, "0000 0000h");
        ASSERT_TRUE(writeRegister(m.mec, kRegEnable, kEnableOn).ok());
        EXPECT_FALSE(m.mec.silentAfterStop);
        // The erase's polls end on the stop, between two polls.
        const auto idle = waitWhileBusy(m.mec, kEraseWait);
        ASSERT_FALSE(idle.ok());
        EXPECT_EQ(idle.fault(), Fault::Cancelled);
    }
}

}  // namespace
}  // namespace zjig::test
