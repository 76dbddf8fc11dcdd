// SPDX-License-Identifier: GPL-3.0-or-later
// The ENE KB90XX exchanges with the JIG, as functions over the link that give
// the answer or the step that failed and why: no window, no memo text. The
// session strings them together into the window's presses and says what
// happened. On a third-generation JIG (`jig3`) the commands that start an
// operation take the mode prefix 'K'; the CPLD routing exists only there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "jiglink/jig_link.h"
#include "kb901x_form/kb901x_commands.h"
#include "kb901x_form/kb901x_routing.h"

namespace zjig::kb901x_form {

// The steps an exchange can fail at, as the memo and the error line name them.
inline constexpr const char* kStepReset = "(RESET_ALTERA)";
inline constexpr const char* kStepRegister = "(WR_ALTERA_REG)";
inline constexpr const char* kStepVersion = "Embedded Debug Version ID";
inline constexpr const char* kStepReady = "Ready";
inline constexpr const char* kStepSum = "Flash sum";
// "Block 3 of 512": a block of a read or a write.
std::string blockStep(int block);
// "Verification, Block 3 of 512": a block of the third generation's read-back.
std::string verifyStep(int block);

// --- CPLD routing (third generation) ---

// 'S' 'R': the routing back to its default for soldered wires; one answer
// byte, its value not looked at.
Done resetRouting(JigLink& link);
// 'S' 'W' register value; one answer byte, its value not looked at.
Done writeRoutingRegister(JigLink& link, uint8_t reg, uint8_t value);
// The reset, then the thirteen register writes of `image` in the order the
// CPLD takes them, each after the answer to the one before.
Done sendRouting(JigLink& link, const RoutingImage& image);

// --- the controller's debug interface ---

// 'V' ('K' 'V'): the debug version of the KB90XX, one byte taken within the
// link's read time-out. A controller that does not answer reads as FFh: that
// is refused (Fault::Refused), as is silence (Fault::TimedOut).
Expected<uint8_t> debugVersion(JigLink& link, bool jig3);
// Third generation, before the file dialog of a read: 'I' and its answer
// byte (its value not looked at).
Done readyForRead(JigLink& link);

// 'X': the end of a flash read, write or read-back.
Done endFlashOperation(JigLink& link);

// --- read ---

// 'R' ('K' 'R'): the JIG sends the first block.
Done startRead(JigLink& link, bool jig3);
// The block the JIG sends: exactly 256 bytes; more is a fault, as silence is.
// A stop ends the wait: the JIG sends the block whether or not it is taken,
// so nothing it receives is cut short.
Expected<Bytes> takeBlock(JigLink& link, const std::string& step);
// Third generation, after each block: '?' and its answer; anything but 'G'
// is refused (the JIG could not read the block).
Done blockState(JigLink& link, const std::string& step);
// 'N': the JIG sends the next block (`step` names it).
Done nextBlock(JigLink& link, const std::string& step);

// --- write ---

// 'W' ('K' 'W'): the JIG erases the flash and asks for the first block.
Done startWrite(JigLink& link, bool jig3);
// The JIG's request for the block (one byte, value not looked at). Its
// command is out, so the JIG will take the block: a stop does not end this
// wait, or the closing bytes would become the block's data.
Done takeBlockRequest(JigLink& link, const std::string& step);
// The 256 bytes of a block.
Done sendBlock(JigLink& link, const std::string& step, const uint8_t* block);
// The JIG's answer after a full block: on the third generation 'E' says the
// block was not written (refused); the second generation's answer is not
// looked at.
Done takeBlockAnswer(JigLink& link, bool jig3, const std::string& step);
// The answer after the padded last block of a short image: on the third
// generation anything but 'G' is refused.
Done takeLastBlockAnswer(JigLink& link, bool jig3, const std::string& step);

// --- verification ---

// Third generation: 'K' 'R' starts the read-back (its blocks come as
// takeBlock takes them) and 'R' asks for the next block.
Done startReadBack(JigLink& link);
Done nextReadBackBlock(JigLink& link, const std::string& step);

// Second generation: the JIG's 16-bit byte sum and CRC-16/ARC of the flash.
struct FlashSums {
    uint16_t sum = 0;
    uint16_t crc = 0;
};
// 'S', then one '-' per block summed (`onTick` gets the count, 1 to 512;
// other bytes between them are skipped up to a limit), then the four
// result bytes, low byte first.
Expected<FlashSums> flashSums(JigLink& link, const std::function<void(int)>& onTick);

}  // namespace zjig::kb901x_form
