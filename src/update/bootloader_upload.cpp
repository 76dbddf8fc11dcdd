// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/bootloader_upload.h"

#include <thread>
#include <vector>

#include "base/hex_text.h"
#include "base/modes.h"
#include "base/names.h"
#include "base/ui_port.h"
#include "jiglink/identity.h"
#include "update/firmware_check.h"
#include "update/hex_loader.h"
#include "update/update_jig3.h"

namespace zjig {

namespace {

// The reset-button hint shared by the silent-JIG path and the retries between sync attempts.
constexpr const char* kNoBootLine =
    "You did not press the reset button or error response BOOT_loader";
constexpr const char* kPushResetLine = "*** PLEASE PUSH RESET BUTTON ! ***";
constexpr const char* kStoppedByUserLine = "Update stopped by the user.";
constexpr const char* kLinkLostLine = "ERROR: the connection to the JIG is lost.";

// The '?' answer is looked for in this many reads of the link's read time-out.
constexpr int kGoToBootReads = 5;
// Each greeting byte is looked for in this many reads.
constexpr int kGreetingByteReads = 3;
// Each attempt purges both queues, sends 'U' until input arrives and then reads the greeting.
// Between attempts the technician is asked to press reset.
constexpr int kSyncAttempts = 3;
// The bootloader needs one 'U' after its reset to find the baud rate; a
// thousand a second is plenty and keeps the five-second wait for the reset
// button far below a core (sending at the line's full pace cost nearly one
// second of CPU time per wait).
constexpr auto kSyncPace = std::chrono::milliseconds(1);

// Every line from the upload goes to the update window's memo, the same memo the loader writes to.
void memoLine(UiPort& ui, const std::string& line) { ui.appendLine(names::kMemoUpdate, line); }

// Waits for at least `count` answer bytes and reads all that are queued.
WaitResult takeAnswer(JigLink& link, uint32_t count) {
    // Only the byte count is waited for, and the content is never checked. The read then takes the
    // whole receive queue, which may hold more than `count` bytes.
    const WaitResult r = link.waitForInput(count, kAnswerWait);
    if (r != WaitResult::Ok) return r;
    if (!ftOk(link.read(link.rxQueue))) return WaitResult::LinkError;
    return WaitResult::Ok;
}

std::string noAnswerLine(const std::string& step, WaitResult r) {
    return "No answer from BOOT_loader after " + step + " (" + waitResultText(r) + ")";
}

// Collects one line's answer up to its XON. Ok with the bytes before the XON,
// or the reason the answer did not come; Overflow when more bytes came before
// the XON than the answer buffer holds.
WaitResult collectLineAnswer(JigLink& link, std::vector<uint8_t>& answer) {
    // The buffer is reused for each line, so it must start empty or the previous line's bytes
    // would be judged again.
    answer.clear();
    while (true) {
        const WaitResult r = link.waitForInput(1, kAnswerWait);
        if (r != WaitResult::Ok) return r;
        if (!ftOk(link.read(link.rxQueue))) return WaitResult::LinkError;
        answer.insert(answer.end(), link.data(), link.data() + link.bytesMoved);
        // Only the last byte of each read is tested for XON. An answer "OK" XON that arrives in
        // one read ends here with the two bytes "OK".
        if (!answer.empty() && answer.back() == kXon) {
            answer.pop_back();
            // The XON is already removed, so 16 bytes before it still fit. With 17 bytes the
            // result is Overflow, even though the XON came.
            return answer.size() > kLineAnswerSize ? WaitResult::Overflow : WaitResult::Ok;
        }
        // Without an XON, reading stops once more than 16 bytes have piled up, so a babbling
        // bootloader cannot hold the thread for ever.
        if (answer.size() > kLineAnswerSize) return WaitResult::Overflow;
    }
}

}  // namespace

// Returns an empty view for an unknown mode. Callers then find no family to match.
std::string_view firmwareFamilyFor(std::string_view modeText) {
    const ModeDescriptor* mode = modeByText(modeText);
    return mode ? mode->family : std::string_view{};
}

// The record is ':' plus 4 pairs of header, 16 data pairs, 1 checksum pair and LF, which is
// 1+8+32+2+1 = 44 bytes, the size of kHexLineSize. Addresses step by 16 from 0 and the image holds
// 6144 bytes, a multiple of 16, so `address + 15` stays inside the image.
std::array<uint8_t, kHexLineSize> HexLineFor(const FirmwareImage& image, unsigned address) {
    std::array<uint8_t, kHexLineSize> line{};
    size_t at = 0;
    auto put = [&](uint8_t byte) {
        line[at++] = static_cast<uint8_t>(NibbleToHex(static_cast<uint8_t>(byte >> 4)));
        line[at++] = static_cast<uint8_t>(NibbleToHex(byte));
    };
    const auto high = static_cast<uint8_t>(address >> 8);
    const auto low = static_cast<uint8_t>(address);
    // The sum starts with the record's header bytes: count 0x10, address high and low, and type
    // 0x00, which adds nothing.
    uint8_t sum = static_cast<uint8_t>(0x10 + high + low);
    line[at++] = ':';
    put(0x10);
    put(high);
    put(low);
    put(0x00);
    for (unsigned i = 0; i < 16; ++i) {
        const uint8_t byte = image.bytes[address + i];
        sum = static_cast<uint8_t>(sum + byte);
        put(byte);
    }
    // This is the two's complement of the sum. For address 0x0010 with sixteen 0xFF bytes, the sum
    // is 0x10+0x00+0x10+16·0xFF = 0x1010. Its low byte is 0x10, so the checksum is 0xF0. A low
    // byte of 0 gives 0x100, which the cast turns into 0x00.
    put(static_cast<uint8_t>(0x100 - sum));
    line[at++] = '\n';
    return line;
}

WaitResult SendHexLine(JigLink& link, const FirmwareImage& image, unsigned address) {
    const auto line = HexLineFor(image, address);
    if (!ftOk(link.send(line.data(), static_cast<uint32_t>(line.size()))))
        return WaitResult::LinkError;
    // This waits only until the line has left the bridge. The bootloader's answer is read
    // afterwards by collectLineAnswer.
    return link.drain(kAnswerWait);
}

void HexDumpToMemo(UiPort& ui, const uint8_t* bytes, size_t count) {
    memoLine(ui, upperHexBytes(bytes, count));
}

// Some examples: "A-" (2 bytes) is accepted, "A-x" (3) is accepted, "A-xy" (4) is refused, and 0
// or 1 byte is accepted. An answer longer than 16 bytes is always refused.
bool IsLineRefused(const uint8_t* answer, size_t count) {
    if (count > kLineAnswerSize) return true;
    return count != 2 && count != 3 && count >= 2 && answer[1] == '-';
}

std::string UploadFirmwareImage(UiPort& ui, JigLink& link, const FirmwareImage& image) {
    // "pf" starts programming. The answer only has to reach 7 bytes within kAnswerWait.
    WaitResult r = ftOk(link.send({'p', 'f', '\n'})) ? takeAnswer(link, kProgramAnswerBytes)
                                                     : WaitResult::LinkError;
    if (r != WaitResult::Ok) {
        memoLine(ui, noAnswerLine("\"pf\"", r));
        return kResultUpgradeError;
    }

    std::vector<uint8_t> answer;
    // lastUsedAddress is signed and is -1 for a blank image. The cast keeps the comparison signed,
    // so a blank image sends no data lines at all. With a last used address of 0x0123, the blocks
    // 0x0000 to 0x0120 are sent, which is 19 lines.
    for (unsigned address = 0; static_cast<int>(address) <= image.lastUsedAddress;) {
        r = SendHexLine(link, image, address);
        if (r == WaitResult::Ok) r = collectLineAnswer(link, answer);
        if (r != WaitResult::Ok || IsLineRefused(answer.data(), answer.size())) {
            // An Overflow or a refusal has no wait reason worth naming, so only the result line is
            // written for them.
            if (r != WaitResult::Ok && r != WaitResult::Overflow)
                memoLine(ui, noAnswerLine("the line " + upperHex(address, 4), r));
            memoLine(ui, kResultUpgradeError);
            return kResultUpgradeError;
        }
        address += 16;
        // The gauge shows the start of the next block. LoadFirmwareImage set the gauge's maximum
        // to the last used address, so the final step can pass it by up to 15.
        ui.setGaugeProgress(names::kGaugeUpdate, static_cast<int>(address));
    }

    // This is the standard Intel HEX end-of-file record: no data, address 0, type 01, checksum FF.
    static constexpr uint8_t kEndOfFile[] = {':', '0', '0', '0', '0', '0',
                                             '0', '0', '1', 'F', 'F', '\n'};
    // A short send is said by the line that counts what left.
    (void)link.send(kEndOfFile, sizeof kEndOfFile);
    // bytesMoved is what this send reported moving, so the memo records whether the whole 12-byte
    // record left.
    memoLine(ui, link.bytesMoved == sizeof kEndOfFile ? "отправлено EOF корректно"
                                                      : "отправлено МЕНЬШЕ байт");
    r = takeAnswer(link, kProgramAnswerBytes);
    if (r != WaitResult::Ok) {
        memoLine(ui, noAnswerLine("EOF", r));
        return kResultUpgradeError;
    }
    return kResultUpgradeOk;
}

// LoadFirmwareImage returns an empty text only when the image is ready. Any other text is already
// a result text and is passed on unchanged.
std::string LoadAndFlashHex(UiPort& ui, JigLink& link, const std::string& firmwareDir,
                            const std::string& modeText) {
    FirmwareImage image;
    std::string result = LoadFirmwareImage(ui, firmwareDir, modeText, image);
    if (!result.empty()) return result;
    return UploadFirmwareImage(ui, link, image);
}

// ---------------------------------------------------------------------------

namespace {
// The shell's link answers the update's cancel flag while the thread owns it.
class CancelScope {
  public:
    // For the lifetime of this object, the link's waits watch the host's cancel flag.
    CancelScope(JigLink& link, const std::atomic<bool>* flag) : link_(link) {
        link_.setCancelFlag(flag);
    }
    // The flag is detached on every way out of Execute, so the shell's link never keeps a pointer
    // into an update that has ended.
    ~CancelScope() { link_.setCancelFlag(nullptr); }

  private:
    JigLink& link_;
};
}  // namespace

void ReadThread_UPD::memo(const std::string& line) { memoLine(host_.ui, line); }

// The 5-second timer is stopped first so that a late tick cannot act on an update that already
// failed. The first reason stored in failure is kept; later calls only add memo lines.
void ReadThread_UPD::Fail(const std::string& line) {
    host_.timer5Sec.setEnabled(false);
    if (!line.empty()) memo(line);
    if (host_.failure.empty())
        host_.failure = line.empty() ? "the JIG firmware update failed" : line;
    // What was sent last ("g" LF after a failed upload) leaves the bridge
    // first, with its own short bound, also after a stop.
    host_.link.drainAndClose();
    host_.ui.setEnabled(names::kUpdateExit, true);
    if (host_.onFailed) host_.onFailed();
}

void ReadThread_UPD::Execute() {
    // The identity is copied once, so both paths judge the same text.
    CancelScope cancel(host_.link, &host_.cancel);
    const std::string identity = host_.identity;
    // A forced update and a JIG that names the third-generation shell both take the
    // third-generation path. Everything else takes the second-generation path.
    if (host_.forceJig3 || contains(identity, kIdJig3Shell)) {
        ThirdGeneration();
        return;
    }
    SecondGeneration(identity, host_.selected);
}

void ReadThread_UPD::ThirdGeneration() {
    UiPort& ui = host_.ui;
    (void)host_.link.close();
    ui.showWindow(names::kUpdateWindow);
    ui.setColor(names::kGaugeUpdate, kBlue);
    // The link was closed before UpdateJig3, and this path never reopens it. Success either leaves
    // the window open, for a forced run, or opens the mode window through timerRun.
    if (UpdateJig3(host_) == kJig3Ok) {
        ui.setGaugeProgress(names::kGaugeUpdate, 0);
        if (host_.forceJig3) {
            // No mode was chosen: the window stays, its lines say the JIG answers.
            ui.setEnabled(names::kUpdateExit, true);
            if (host_.onForcedDone) host_.onForcedDone();
            return;
        }
        ui.hideWindow(names::kUpdateWindow);
        host_.timerRun.setEnabled(true);
        return;
    }
    if (host_.failure.empty()) host_.failure = "the third-generation JIG firmware update failed";
    ui.setEnabled(names::kUpdateExit, true);
    ui.showWindow(names::kMainWindow);
    if (host_.onFailed) host_.onFailed();
}

void ReadThread_UPD::SecondGeneration(const std::string& identity, const std::string& selected) {
    UiPort& ui = host_.ui;
    JigLink& link = host_.link;
    ui.showWindow(names::kUpdateWindow);
    ui.setColor(names::kGaugeUpdate, kBlue);
    memo("Current version of FW -> " + identity);
    memo("User select -> " + selected);

    // A JIG that gave no answer cannot be sent the go-to-boot command, so the technician must
    // reset it into the bootloader.
    if (identity != kIdNoAnswer) {
        const std::string_view family = firmwareFamilyFor(selected);
        // If the running firmware already belongs to the mode's family, no upload is needed. The
        // link is closed and the mode window opens.
        if (!family.empty() && contains(identity, family)) {
            host_.timerRun.setEnabled(true);
            ui.hideWindow(names::kUpdateWindow);
            (void)link.close();
            return;
        }
        memo("Command go to BOOT ... ");
        link.data()[0] = kGoToBoot;
        (void)link.write(1);
        // Up to five reads are made for the one-byte '!' answer, and a cancel cuts them short.
        for (int i = 0; i < kGoToBootReads && !link.cancelled(); ++i) {
            (void)link.read(1);
            if (link.bytesMoved == 1) break;
        }
        if (link.data()[0] != kGoToBootAnswer)
            memo("*** FAULT ANSWER. PLEASE push reset button ***");
    } else {
        memo(kPushResetLine);
    }

    ui.setGaugeProgress(names::kGaugeUpdate, 0);
    (void)link.setBaudRate(kBootloaderBaud);
    (void)link.setTimeouts(kDefaultTimeoutMs, kDefaultTimeoutMs);
    // The flag is cleared before the timer starts, so a value left from an earlier update does not
    // end Synchronise at once.
    host_.resetWait = false;
    // Restarted, so that a tick left from an earlier update cannot cut this wait short.
    host_.timer5Sec.setEnabled(false);
    host_.timer5Sec.setEnabled(true);

    std::array<uint8_t, kGreetingSize> greeting{};
    size_t count = 0;
    // Synchronise has already called Fail on every false return, so only returning is left here.
    if (!Synchronise(greeting, count)) return;
    host_.timer5Sec.setEnabled(false);

    HexDumpToMemo(ui, greeting.data(), count);
    memo("BOOT M88 connected - " + PrintableText(greeting.data(), count));
    memo("Update firmware ... ");
    const std::string result = LoadAndFlashHex(ui, link, host_.firmwareDir, selected);
    if (result == kResultFileFormat)
        memo("Error format .hex file for M88!");
    else if (result == kResultUpgradeError)
        memo("Flashing M88 error!");
    else if (result == kResultUpgradeOk)
        memo("Exit from BOOT and RUN ... ");

    // Whatever the result, the bootloader is told to start the application,
    // so the JIG does not stay in its bootloader after a refused file.
    const WaitResult started =
        ftOk(link.send({'g', '\n'})) ? takeAnswer(link, kRunAnswerBytes) : WaitResult::LinkError;
    if (started != WaitResult::Ok) {
        Fail(noAnswerLine("\"g\"", started));
        return;
    }
    // Even a successful "g" does not make a refused upload succeed. Fail with an empty line
    // records the generic failure unless a reason is already stored.
    if (result != kResultUpgradeOk) return Fail({});
    if (!ConfirmFamily(selected)) return Fail({});
    (void)link.close();
    ui.hideWindow(names::kUpdateWindow);
    host_.timerRun.setEnabled(true);
}

// The answer counts only if it contains the mode's family text. An empty answer means the new
// firmware never started.
bool ReadThread_UPD::ConfirmFamily(const std::string& selected) {
    const std::string_view family = firmwareFamilyFor(selected);
    memo("Checking the JIG's new firmware ...");
    const FirmwareCheck check = checkRunningFirmware(
        host_.link, [&](const std::string& id) { return contains(id, family); });
    if (check.accepted) {
        memo("JIG firmware now: " + check.identity);
        return true;
    }
    // The failure text tells the two cases apart: a silent JIG, or a JIG answering with another
    // family.
    if (check.identity.empty())
        host_.failure = "The JIG does not answer after the update: its firmware did not start.";
    else
        host_.failure = "The JIG answers \"" + check.identity + "\", not the firmware " + selected +
                        " needs (" + std::string(family) + ").";
    memo(host_.failure);
    const char* file = firmwareFileFor(selected);
    memo("Check " + host_.firmwareDir + (file ? file : "") +
         ", then press Start again; press the JIG's reset button if it stays silent.");
    // The identity after the update goes into the run log too, or "no answer" when there was none.
    host_.runLog.append("JIG firmware after the update: " +
                        (check.identity.empty() ? std::string("no answer") : check.identity));
    return false;
}

bool ReadThread_UPD::Synchronise(std::array<uint8_t, kGreetingSize>& greeting, size_t& count) {
    JigLink& link = host_.link;
    for (int attempt = 1; attempt <= kSyncAttempts; ++attempt) {
        (void)link.purge(kPurgeRx | kPurgeTx);
        // The same buffer byte is sent over and over. It is set again on each attempt because
        // greeting reads overwrite data()[0].
        link.data()[0] = kSyncByte;
        while (true) {
            const FtStatus written = link.write(1);
            // rxQueue is tested below only after getStatus has succeeded, so a lost bridge ends
            // the wait before any stale count is used.
            if (!ftOk(written) || !ftOk(link.getStatus())) {
                Fail(kLinkLostLine);
                return false;
            }
            if (host_.resetWait) {
                Fail(kNoBootLine);
                return false;
            }
            if (link.cancelled()) {
                Fail(kStoppedByUserLine);
                return false;
            }
            // Sending stops at the first byte received, and the greeting is then read one byte at
            // a time.
            if (link.rxQueue != 0) break;
            std::this_thread::sleep_for(kSyncPace);
        }

        greeting.fill(0);
        count = 0;
        bool greeted = false;
        // Each byte gets three reads. A byte that never comes ends the attempt without a greeting.
        // An XON among bytes 1 to 15 ends it with success.
        while (!greeted && count < kGreetingUsed) {
            bool got = false;
            for (int i = 0; i < kGreetingByteReads && !got; ++i) {
                if (link.cancelled()) {
                    Fail(kStoppedByUserLine);
                    return false;
                }
                (void)link.read(1);
                got = link.bytesMoved == 1;
            }
            if (!got) break;
            const uint8_t byte = link.data()[0];
            greeting[count++] = byte;
            // The 16th byte ends the greeting without success, XON or not.
            if (count < kGreetingUsed && byte == kXon) greeted = true;
        }
        if (greeted) return true;
        // After the third failed attempt the update ends with the no-boot line. Earlier failures
        // only repeat the reset hint and try again.
        if (attempt == kSyncAttempts) {
            Fail(kNoBootLine);
            return false;
        }
        memo(kPushResetLine);
    }
    return false;
}

// A temporary object carries the whole run on the calling thread, and all state lives in the host.
void RunUpdateThread(UpdateHost& host) { ReadThread_UPD(host).Execute(); }

}  // namespace zjig
