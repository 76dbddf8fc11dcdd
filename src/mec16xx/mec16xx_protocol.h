// SPDX-License-Identifier: GPL-3.0-or-later
// The MEC16xx exchanges with the JIG, as functions over the link that give
// the answer or the step that failed and why: no window, no memo text. The
// JIG does the JTAG work; these send its short commands and take their
// answers. A third-generation JIG (`jig3`) gets the mode prefix 'M' ahead of
// the ID, register and stream commands.
//
// Every answer is taken whole or not at all: what came of an answer that
// did not come whole is dropped, so it is never taken for the next one. A
// stop ends a wait at once, but the answer to a command already out is
// still taken when it comes within a short grace: a block asked for is
// taken before the closing bytes, and the closing steps of a working JIG
// get their answers. A JIG that lets one grace pass is not waited for again
// in that press, so a stalled JIG does not hold the stop up.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "jiglink/jig_link.h"
#include "mec16xx/mec16xx_answers.h"
#include "mec16xx/mec16xx_commands.h"

namespace zjig::mec16xx {

// The steps as the memo's wait-failure lines and the error line name them.
inline constexpr const char* kStepAlteraReset = "ALTERA_RESET";
inline constexpr const char* kStepSpiOff = "SPI_OFF";
inline constexpr const char* kStepSpiOn = "SPI_ON";
inline constexpr const char* kStepJtagReset = "JTAG_RESET";
inline constexpr const char* kStepIdRead = "ID_READ";
inline constexpr const char* kStepErase = "Erase";

// A register's answer awaits the Part's read time-out (the user's --timeout
// replaces it, as every limit).
inline constexpr std::chrono::milliseconds kRegisterWait{kDefaultTimeoutMs};

// The link as the MEC commands use it: the JIG's generation, and whether
// it stayed silent through a grace after a stop.
struct MecLink {
    JigLink& link;
    bool jig3 = false;
    bool silentAfterStop = false;
};

// "REG FF390Ch read", "REG FF3910h write": a register exchange as a step.
std::string registerStep(const char* address, bool write);

// --- the JTAG side ---

// The third generation's two-byte steps, each answered by one byte whose
// value is not looked at.
enum class JtagStep { AlteraReset, SpiOff, SpiOn, JtagReset };
Done jtagStep(MecLink& mec, JtagStep step);

// '1', the second-generation JTAG reset, and its one byte. The erase and the
// write use it whatever the generation.
Done tapReset(MecLink& mec);

using ControllerId = std::array<uint8_t, kIdBytes>;
inline constexpr ControllerId kNoController = {kNoId, kNoId, kNoId, kNoId};
inline bool idAbsent(const ControllerId& id) { return id == kNoController; }

// The four ID bytes ('j', or 'M' 'j' with the prefix). When fewer come,
// those that came are kept and the rest read 0xFF, so an ID that never came
// reads as no controller.
struct IdAnswer {
    ControllerId id = kNoController;
    size_t received = 0;
    std::optional<StepError> error;  // why fewer than four came
    bool whole() const { return received == kIdBytes; }
};
IdAnswer readIdBytes(MecLink& mec, bool prefixed);

// --- registers ---

// Five bytes back: the value and one more byte. Fewer is a failure.
Expected<RegisterValue> readRegister(MecLink& mec, const char* address);
// One byte back, 1 when done; another byte is Refused with that byte.
Done writeRegister(MecLink& mec, const char* address, uint32_t value);

// Reads the status until its busy bit clears: true then, false when the
// controller is still busy after `limit` (the user's --timeout replaces it).
// A stop ends the polls as cancelled.
Expected<bool> waitWhileBusy(MecLink& mec, std::chrono::milliseconds limit);

// --- single bytes ---

// One byte with no answer: 'X' (end of a stream), '0' (second-generation
// end of use), 'I' or 'O' where the erase sends them bare.
Done sendByte(MecLink& mec, std::string_view step, uint8_t byte);
// The result signal, 'I' or 'O'; a third-generation JIG answers it with one
// byte, whose value is not looked at, within `limit`.
Done indicate(MecLink& mec, bool ok, std::chrono::milliseconds limit = kAnswerWait);

// --- the read stream ---

// The start of a block stream from `address` (six characters).
Done startRead(MecLink& mec, const char* address, std::string_view step);
// One block: exactly 1024 data bytes and the status byte. More is Overflow
// (what came is dropped).
struct Block {
    Bytes data;  // kBlockSize bytes
    uint8_t status = 0;
    bool good() const { return status == kBlockGood; }
};
Expected<Block> takeBlock(MecLink& mec, std::string_view step);

// --- the write stream ---

// The JIG's one byte after 'W' or 'N': it is ready for the next chunk. Its
// value is not looked at.
Done takeReady(MecLink& mec, std::string_view step);
// The 256 bytes of one chunk.
Done sendChunk(MecLink& mec, std::string_view step, const uint8_t* chunk);
// The answer to a chunk: 'G' when programmed, else Refused with the byte.
Done takeChunkAnswer(MecLink& mec, std::string_view step);

}  // namespace zjig::mec16xx
