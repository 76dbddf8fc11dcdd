// SPDX-License-Identifier: GPL-3.0-or-later
// The Nuvoton JTAG exchanges with the JIG, as functions over the link that
// give the answer or the step that failed: no window, no memo text. The
// commands are the same on both JIG generations.
//
// Every command goes out whole, its data with it, and its answer is taken
// before the next byte goes out: the JIG is never left in the middle of a
// command, and an answer never lands on the command after it. A stop is
// looked at before each command goes out. A command that is already out
// when the stop comes still has its answer taken (within the link's kFinishAfterStop,
// so that a JIG that fell silent does not hold the stop up); the exchange
// then ends as stopped, and only then may the closing bytes go out.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "jiglink/jig_link.h"
#include "nuvoton_jtag_form/nuvjtag_batch.h"
#include "nuvoton_jtag_form/nuvjtag_commands.h"
#include "nuvoton_jtag_form/nuvjtag_routing.h"
#include "nuvoton_jtag_form/nuvjtag_script.h"

namespace zjig::nuvoton_jtag_form {

// NUV_Command's names; each is also the step a failed answer names.
enum class Command {
    SPI_OFF,
    SPI_ON,
    Test_Logic_Reset,
    IR_SHIFT,
    DR_SHIFT,
    DR_SHIFT_32,
    BUZ_OK,
    BUZ_ER
};
const char* commandName(Command c);

// NUV_AlteraCommand's names.
enum class AlteraCommand { RESET_ALTERA, WR_ALTERA_REG };
const char* commandName(AlteraCommand c);

// The steps that are not a command's name.
inline constexpr const char* kStepSetup = "Write set-up";
// What a refused batch of a page was (StepError::detail).
inline constexpr const char* kDataBatch = "data batch";
inline constexpr const char* kCommitBatch = "commit batch";
inline constexpr const char* kSetupBatch = "set-up batch";

// "Page 4 of 512", as the memo names page `page` (from 0) of a read or a write.
std::string pageStep(int page);
// "Verify, page 4 of 512": the same page of the read-back after a write.
std::string verifyStep(int page);
// "Erase sector 5", sector `sector` from 0.
std::string sectorStep(int sector);
// "Script line 7", line `line` from 0.
std::string scriptStep(uint32_t line);

// --- the command set ---

// The command's bytes and how many bytes its answer has.
Bytes commandBytes(Command name, uint32_t value = 0);
uint32_t answerLength(Command name);
Bytes commandBytes(AlteraCommand name, uint8_t reg = 0, uint8_t value = 0);

// Sends the command and takes its whole answer (1 byte, or the 4 bytes of a
// 32-bit shift, least significant first).
Expected<Bytes> NUV_Command(JigLink& link, Command name, uint32_t value = 0);
// Sends the CPLD command and takes its one-byte answer (not looked at).
Done NUV_AlteraCommand(JigLink& link, AlteraCommand name, uint8_t reg = 0, uint8_t value = 0);

// A command of an operation's end after the JIG was lost or the operation
// stopped: sent also after a stop, its answer awaited only `limit` (not the
// user's --timeout) and not looked at, so that a silent JIG does not hold
// the end up.
void closingCommand(JigLink& link, Command name, std::chrono::milliseconds limit);
void closingCommand(JigLink& link, AlteraCommand name, std::chrono::milliseconds limit);

// --- Send settings ---

// RESET_ALTERA, then SPI_ON: the CPLD back to its default routing.
Done resetRouting(JigLink& link);
// The thirteen CPLD register writes of the routing table.
Done writeRouting(JigLink& link, const RoutingTable& table);

// --- Check connect ---

// SPI_OFF, Test-Logic-Reset, then a 32-bit shift of FFFFFFFFh: the
// controller's JTAG ID (kExpectedId when it answers as it should).
Expected<uint32_t> readControllerId(JigLink& link);

// The shifts of one script command, awaited as the step `step`.
Done sendScriptCommand(JigLink& link, const ScriptCommand& command, std::string_view step);

// --- read ---

// 'J' 'R' and the next 256 flash bytes.
Expected<Bytes> readPage(JigLink& link, std::string_view step);

// --- write ---

// The erase of sector `sector` (0..31): its batch, the control read after
// it, then the busy poll until the flash is ready. `pollOnce` (a JIG whose
// identity says "NPCE VC") takes the first status as it is.
struct SectorErase {
    uint8_t status = 0;                   // the flash status last read
    bool stillBusy = false;               // the flash was still busy when the wait's bound passed
    std::chrono::milliseconds waited{0};  // that bound
};
Expected<SectorErase> eraseSector(JigLink& link, int sector, bool pollOnce);

// Selector/value pairs shifted one by one; the first byte of the last
// answer (the value fetched, for a read).
Expected<uint8_t> sendPairs(JigLink& link, const std::vector<Pair>& pairs, std::string_view step);
// Sends a finished batch and takes its answer byte.
Expected<uint8_t> NUV_BatchSend(JigLink& link, const Batch& batch, std::string_view step);

// The write's set-up, page `page`'s data into the helper's buffer, and its
// commit with the page's CRC-8. An answer other than 22h is a refusal
// (Fault::Refused, the answer in refusedByte, the batch in detail) unless
// `acceptAnyAnswer` (a JIG whose identity says "NPCE VC").
Done setUpWrite(JigLink& link, bool acceptAnyAnswer);
Done sendPageData(JigLink& link, int page, const uint8_t* bytes, bool acceptAnyAnswer);
Done commitPage(JigLink& link, int page, const uint8_t* bytes, bool acceptAnyAnswer);

}  // namespace zjig::nuvoton_jtag_form
