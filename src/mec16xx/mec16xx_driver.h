// SPDX-License-Identifier: GPL-3.0-or-later
// The MEC16xx controller's flash as a chip driver: the 192 KB main area read
// in 1024-byte blocks from any block and written in 256-byte chunks from the
// address the press put in FF3904h (the first), the 2 KB INFO area read
// after it, the erase through the controller's registers with its busy
// polls. Built on the mode's protocol; no window, no memo line.
//
// A stream ('R' or 'W') asks for each block or chunk after the first with
// 'N' and is ended with 'X'; the driver counts what the open stream has
// handed, so a stream may be taken in more than one call.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "flow/chip_driver.h"
#include "mec16xx/mec16xx_protocol.h"

namespace zjig::mec16xx {

// The starts of the streams, as steps.
inline constexpr const char* kStepReadFlash = "Read FLASH MEC";
inline constexpr const char* kStepReadInfo = "Read INFO";
inline constexpr const char* kStepVerify = "Verify FLASH";
inline constexpr const char* kStepWriteStart = "Write start";

// "Block 3 of 192", "Chunk 5 of 768": a block of a stream as a step.
std::string blockStep(const char* what, int number, int count);

class MecDriver : public flow::ChipDriver {
  public:
    explicit MecDriver(JigLink& link);

    // The link as the commands use it; the press sets the JIG's generation.
    MecLink& wire() { return mec_; }

    const flow::ChipShape& shape() const override;

    // The ID in the JIG's own forms (third generation: CPLD reset, SPI off,
    // JTAG reset, 'M' 'j'), or in the second generation's ('1', 'j') on
    // either JIG when `secondGeneration`: the erase and the write use that.
    // The second generation's form keeps the bytes of a short ID; the third
    // generation's gives an ID whole or none. A failed '1' is an error whose
    // step is kStepJtagReset and no ID byte.
    IdAnswer readId(bool secondGeneration);
    // The ID as the memo shows it ("5A16 C307h"); Refused when no controller
    // answers (every byte 0xFF).
    Done identify(std::string& id) override;

    // --- reads ---
    // The controller reads only in read mode (FF3910h 1, FF3908h 105h),
    // which the press sets with its own lines; a block read outside it
    // comes with a bad status.
    // 'R' from `offset` of the main area (a whole block); `step` names the
    // start as the operation does.
    Done startRead(uint64_t offset, std::string_view step);
    // A read of the main area: its start is kStepReadFlash. Each block goes
    // to `sink` as it came, one with a bad status too (it is Refused with
    // the status byte after the sink has it). A stop seen between two
    // blocks ends the read after the block in hand: Cancelled, named after
    // that block, and stopped() is true.
    Done read(uint64_t offset, uint64_t size, const flow::BlockSink& sink) override;
    // The INFO area's two blocks after the main area, its start
    // kStepReadInfo: it runs to its end, a stop does not end it between its
    // blocks. A block with a bad status goes to `sink` and is Refused.
    Done readInfo(const flow::BlockSink& sink);
    // The first `size` bytes (whole blocks) of a stream started with
    // startRead, named as the verify's ("Verify block 3 of 192"). A block
    // with a bad status is Refused before it reaches the sink; a stop
    // between two blocks as in read().
    Done readBack(uint64_t size, const flow::BlockSink& sink);
    // 'X': the stream is ended. Nothing comes back.
    Done endRead() override;
    void abortRead() override;
    // The last read or write ended at a stop between two blocks or chunks
    // (the one in hand finished), not at a failure.
    bool stopped() const { return stopped_; }

    // --- the erase ---
    // The steps of the erase in their order, each reported once done.
    enum class EraseStep { Enabled, EraseMode, EraseSent, Erased, FinishMode, IdleMode, Disabled };
    std::function<void(EraseStep)> onEraseStep;
    // Enable on, erase mode, the erase command (the main area, or the main
    // area and INFO when `withInfo`), the busy polls within kEraseWait (the
    // user's --timeout replaces it), then the controller put back. The
    // step that failed is the one after the last reported; a controller
    // still busy at the end of the wait is TimedOut at kStepErase.
    Done erase(bool withInfo);
    Done erase() override { return erase(false); }

    // --- the write ---
    // The controller programs in program mode from the address in FF3904h,
    // which the press sets with its own lines.
    // 'W': the stream of chunks starts from the address in FF3904h.
    Done startWrite();
    // Whole chunks from the first (`offset` 0), the stream started with
    // startWrite() if it is not yet open, each handed to `sink` once it has
    // gone out (its answer is taken after). A chunk not programmed is
    // Refused with the byte the JIG answered. When a stop comes, a chunk
    // whose 'W' or 'N' is out is still sent and answered; the write then
    // ends Cancelled at it and stopped() is true. The stream stays open.
    Done write(uint64_t offset, const uint8_t* image, uint64_t size,
               const flow::BlockSink& sink) override;
    // The last chunk of a file that ends short of the main area, padded by
    // the caller: `ready` runs once the JIG is ready for it (or a stop
    // passed its ready byte by), before it goes. An error before `ready`
    // ran is the JIG not ready, as for any chunk.
    Done writeLastChunk(const uint8_t* chunk, const std::function<void()>& ready);
    // 'X': the stream of chunks is ended.
    void endWrite();

    // --- the end of an operation ---
    // The result signal, 'I' or 'O'; a third-generation JIG answers it.
    void indicate(bool ok);
    // The JTAG lines let go: JTAG reset and SPI on (third generation), or
    // '0' (second).
    void release();
    // The result signal, then the release.
    void close(bool succeeded) override;

  private:
    struct Policy {
        const char* name;  // "Block", "INFO block", "Verify block"
        int total;         // the count the step names
        bool badToSink;    // a block with a bad status goes to the sink first
        bool stopBetween;  // a stop ends the stream between two blocks
    };
    Done takeBlocks(uint64_t offset, int count, const Policy& policy, const flow::BlockSink& sink);
    void sendBare(uint8_t byte);
    StepError stoppedAt(const std::string& step);
    void closing(const Done& answered);

    MecLink mec_;
    int inStream_ = 0;      // blocks or chunks the open stream has handed
    bool writing_ = false;  // the open stream is a write's
    bool stopped_ = false;
};

}  // namespace zjig::mec16xx
