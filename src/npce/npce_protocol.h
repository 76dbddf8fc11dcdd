// SPDX-License-Identifier: GPL-3.0-or-later
// The Nuvoton SPI exchanges with the JIG, as calls over the mode's link that
// give the answer or the step that failed: no window, no memo text. The
// session turns their results into the window's lines and the outcome.
//
// How long each answer is awaited:
// - an answer a step needs gets its full wait (the user's --timeout when
//   given); a stop ends the wait at once;
// - a block whose command is out (a read block, a write chunk's ready byte
//   and result) is finished after a stop: the JIG is never left in the
//   middle of a block by the closing bytes. A JIG that has stalled gets
//   the link's kFinishAfterStop for it, not the whole wait;
// - the answer to a closing byte ('-' or 07h after a failure, 'I', 'O') is
//   taken so that it cannot reach the next connection's identity: in full
//   while the JIG answers, one link read time-out once it has fallen silent,
//   briefly after a stop.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "jiglink/jig_link.h"
#include "npce/npce_answers.h"
#include "npce/npce_commands.h"

namespace zjig::npce {

// The steps, as the memo and the error line name them.
inline constexpr const char* kStepFlashId = "Flash ID";
inline constexpr const char* kStepErase = "Erase";
inline constexpr const char* kStepCheckClear = "Check clear";
inline constexpr const char* kStepReadEnd = "End of the read ('-')";
inline constexpr const char* kStepWriteEnd = "End of the write (07h)";
std::string blockStep(int block);        // "Block 6 of 256"
std::string verifyStep(int block);       // "Verification, block 6 of 256"
std::string chunkStep(int chunk);        // "Chunk 4 of 512"
std::string resultStep(uint8_t result);  // "Result byte 'O'"

// What came back to the flash identification.
struct FlashIdReply {
    Bytes bytes;                     // what came, at most four bytes
    std::optional<StepError> fault;  // the wait that did not end with exactly four
    FlashIdAnswer answer() const { return readFlashId(bytes.data(), bytes.size()); }
    bool accepted() const { return !fault && answer().accepted; }
};

class Protocol {
  public:
    // `jig3`: the first command of a sequence carries the mode prefix.
    // `readTimeout`: the link's read time-out, what a silent JIG's closing
    // answers get.
    Protocol(JigLink& link, bool jig3, std::chrono::milliseconds readTimeout);

    // 'Z': four bytes, the flash ID and one not looked at.
    FlashIdReply identifyFlash();
    // 'e' and 'x': two bytes each, the first 1 when the flash was erased /
    // reads blank. Another first byte is Refused (its `refusedByte`).
    Done erase();
    Done checkClear();

    // --- a read or a verify, block by block ---
    // 'r' asks for block `step`; the first of a sequence carries the prefix.
    Done askBlock(bool first, const std::string& step);
    // The 512 bytes of the block asked for. A bridge that hands over fewer
    // than it had queued is a LinkError whose `received` says how many.
    Expected<Bytes> takeBlock(const std::string& step);
    // '-' and its two bytes: the first (1 done, 0 the JIG ran into a time-out).
    Expected<uint8_t> endRead();

    // --- a write, chunk by chunk ---
    // 'w' (the first of a sequence with the prefix) and the byte that
    // answers it: '*' when the JIG is ready for the chunk.
    Expected<uint8_t> askChunk(bool first, const std::string& step);
    // The chunk's 256 bytes, until they have left the PC. A stop meanwhile
    // does not end it: the bytes are on their way and the result follows.
    Done sendChunk(const uint8_t* data, const std::string& step);
    // The chunk's result byte: 0 when it was not written.
    Expected<uint8_t> takeChunkResult(const std::string& step);
    // 07h and its one byte (not looked at): the write sequence ends.
    Done endWrite();

    // --- closing bytes after a failure or a stop ---
    Done closeRead();                 // '-'
    Done closeWrite();                // 07h
    Done sendResult(uint8_t result);  // 'I' after success, 'O' after failure
    // Whether a closing answer now gets only a short wait (the JIG has
    // fallen silent, or the operation is stopping).
    bool closingWaitIsShort() const;

  private:
    enum class OnStop { End, Finish };
    Done put(const std::string& step, uint8_t command, bool first);
    Expected<Bytes> answer(const std::string& step, uint32_t n, std::chrono::milliseconds limit,
                           OnStop onStop);
    Done closing(const std::string& step, uint8_t command, uint32_t n);
    Expected<Bytes> failed(StepError error);

    JigLink& link_;
    bool jig3_;
    std::chrono::milliseconds readTimeout_;
    // A wait ended without its answer (not a surplus): the JIG is taken as
    // silent until it answers a full wait again.
    bool silent_ = false;
};

}  // namespace zjig::npce
