// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/update_jig3.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "base/clock_text.h"
#include "base/files.h"
#include "base/hex_text.h"
#include "base/names.h"
#include "base/ui_port.h"
#include "jiglink/identity.h"
#include "jiglink/jig_link.h"
#include "update/firmware_check.h"
#include "update/hex_loader.h"
#include "update/update_host.h"

namespace zjig {

namespace {

constexpr uint8_t kWake = '+';
constexpr uint8_t kWakeFirst = 'V';
constexpr uint8_t kWakeThird = 'S';
constexpr uint8_t kBlockRequest = 'W';
constexpr uint8_t kBlockGo = 'G';
constexpr uint8_t kBlockAck = '+';
constexpr uint8_t kFinish = 'X';
constexpr uint8_t kBlank = 0xFF;

// One '+' per status poll. The loop waits for a technician's hand on the
// reset button, so two milliseconds between polls lose nothing and keep a
// long wait light on the machine.
constexpr auto kWakePace = std::chrono::milliseconds(2);

constexpr const char* kProtocolErrorG = "ERROR protocol! Update stopped.(G)";
constexpr const char* kProtocolErrorAck = "ERROR protocol! Update stopped.(+)";

// "56xx53 xxxxxxxx": the answer in hex, a space before the fourth byte.
std::string wakeAnswerHex(const uint8_t* bytes, size_t n) {
    if (n <= 3) return upperHexBytes(bytes, n);
    return upperHexBytes(bytes, 3) + ' ' + upperHexBytes(bytes + 3, n - 3);
}

// Reads the whole firmware file (a regular file only: a FIFO would block the
// update); an image of exactly the maximum size still gets its closing block
// of 0xFF, so the buffer has room for one block more.
// Returns why the file cannot be used, or an empty text.
std::string loadFirmware(const std::string& path, std::vector<uint8_t>& image, size_t& length) {
    LoadedFile file;
    if (std::string reason = readRegularFile(path, kJig3ImageSize, file); !reason.empty())
        return reason;
    image.assign(kJig3ImageSize + kJig3BlockSize, kBlank);
    std::copy(file.bytes.begin(), file.bytes.end(), image.begin());
    length = file.bytes.size();
    return {};
}

enum class Wake { Answered, TimedOut, Cancelled, LinkLost };

// Sends '+' until at least seven bytes are queued that begin 'V' ? 'S'; any
// other answer is purged and the '+' go on.
Wake wakeBootloader(JigLink& link, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (true) {
        link.data()[0] = kWake;
        if (!ftOk(link.write(1)) || !ftOk(link.getStatus())) return Wake::LinkLost;
        if (link.rxQueue >= kJig3WakeAnswerBytes) {
            if (!ftOk(link.read(link.rxQueue))) return Wake::LinkLost;
            if (link.bytesMoved >= kJig3WakeAnswerBytes && link.data()[0] == kWakeFirst &&
                link.data()[2] == kWakeThird)
                return Wake::Answered;
            (void)link.purge(kPurgeRx | kPurgeTx);
        }
        if (link.cancelled()) return Wake::Cancelled;
        if (Clock::now() >= deadline) return Wake::TimedOut;
        std::this_thread::sleep_for(kWakePace);
    }
}

// The upload went through; the JIG must now answer with the firmware every
// mode needs, or the update has not taken.
bool confirmNewFirmware(UpdateHost& host, const std::string& path) {
    auto memo = [&](const std::string& line) { host.ui.appendLine(names::kMemoUpdate, line); };
    memo("Checking the JIG's new firmware ...");
    JigLink link(host.env, kIdentityMaxBytes);
    link.setCancelFlag(&host.cancel);
    FirmwareCheck check;
    // No reset of the bridge here: like a purge of its transmit side, it
    // would drop the closing 'X' if that is still on its way to the JIG. The
    // check sets the line itself and drops only what came in.
    if (ftOk(link.enumerate()) && link.deviceCount > 0 && ftOk(link.open(0))) {
        check = checkRunningFirmware(
            link, [](const std::string& id) { return contains(id, kIdJig3Current); });
        (void)link.close();
    }
    if (check.accepted) {
        memo("JIG firmware now: " + check.identity);
        return true;
    }
    const std::string again =
        "Check " + path +
        ", then update again and press the JIG's reset button when asked (zjig update-jig3, or "
        "UPDATE JIG in the connection test window).";
    host.failure =
        check.identity.empty()
            ? std::string("The JIG does not answer after the update: its firmware did not start.")
            : "The JIG answers \"" + check.identity + "\", not the firmware this program needs (" +
                  std::string(kIdJig3Current) + ").";
    memo(host.failure);
    memo(again);
    host.runLog.append("JIG firmware after the update: " +
                       (check.identity.empty() ? std::string("no answer") : check.identity));
    return false;
}

}  // namespace

std::chrono::milliseconds jig3WakeLimit(const UpdateHost& host) {
    const auto& user = host.env.userTimeout;
    const std::chrono::milliseconds own = kJig3WakeWait;
    return user ? std::max(own, *user) : own;
}

std::string UpdateJig3(UpdateHost& host) {
    UiPort& ui = host.ui;
    const RunLog& log = host.runLog;
    auto memo = [&](const std::string& line) { ui.appendLine(names::kMemoUpdate, line); };
    // A failure's line, which is also the update's reason.
    auto failLine = [&](const std::string& line) {
        memo(line);
        host.failure = line;
    };

    const std::string path = host.firmwareDir + kJig3FirmwareFile;
    std::vector<uint8_t> image;
    size_t length = 0;
    if (const std::string reason = loadFirmware(path, image, length); !reason.empty()) {
        memo("ERROR open file.");
        host.failure = "cannot open the JIG firmware file " + fileProblem(path, reason);
        // A file that is there but cannot be used says why.
        if (reason != std::strerror(ENOENT)) memo(fileProblem(path, reason));
        return kJig3Error;
    }
    if (length == 0) {
        failLine("ERROR short file.");
        return kJig3Error;
    }
    memo("Loaded to buffer bytes (dec): " + std::to_string(length));

    JigLink link(host.env, kJig3BlockSize);
    link.setCancelFlag(&host.cancel);
    if (!ftOk(link.enumerate()) || link.deviceCount == 0) {
        host.failure = kJig3NoDevice;
        return kJig3Error;
    }
    log.append("JIG ver3 start update FW");
    if (link.deviceCount > 1) {
        log.append("JIG ver3 start update FW");
        failLine("Please disconnect other device and replay!");
        return kJig3Error;
    }
    if (!ftOk(link.open(0))) {
        log.append(kJig3CannotOpen);
        failLine(kJig3CannotOpen);
        return kJig3Error;
    }
    memo("Founded FTDI device, wait answer. (RESET pushed?)");
    link.configure(kDefaultTimeoutMs, kDefaultTimeoutMs);
    host.timerMsg.setEnabled(true);

    // The wait for the reset button is the one long wait: the technician may
    // give up on it with EXIT.
    ui.setEnabled(names::kUpdateExit, true);
    const Wake wake = wakeBootloader(link, jig3WakeLimit(host));
    ui.setEnabled(names::kUpdateExit, false);
    if (wake != Wake::Answered) {
        const std::string line = wake == Wake::Cancelled ? "Update stopped by the user."
                                 : wake == Wake::TimedOut
                                     ? "Bootloader M328 did not answer. Update stopped."
                                     : "ERROR: the connection to the JIG is lost.";
        log.append(line);
        failLine(line);
        (void)link.close();
        return kJig3Error;
    }
    const uint32_t answered = link.bytesMoved;
    memo("Readed bytes answer -> " + std::to_string(answered));
    memo("Readed bytes (hex)  -> " + wakeAnswerHex(link.data(), answered));
    memo("Bootloader M328 ANSWER_OK");
    log.append("Bootloader answer OK");
    memo("Current time  " + dateTimeText());

    ui.setGaugeProgress(names::kGaugeUpdate, 0);
    ui.setGaugeMax(names::kGaugeUpdate, static_cast<int>(length / kJig3BlockSize));
    auto protocolError = [&](const char* line, WaitResult r) {
        if (r != WaitResult::Ok)
            memo(std::string("No answer from Bootloader M328 (") + waitResultText(r) + ")");
        log.append(line);
        failLine(line);
        link.drainAndClose();
        return std::string(kJig3Error);
    };
    size_t offset = 0;
    int progress = 0;
    do {
        // A byte the bridge did not take is a link that broke: said at once,
        // not as the answer that cannot come.
        if (!ftOk(link.send({kBlockRequest})))
            return protocolError(kProtocolErrorG, WaitResult::LinkError);
        WaitResult r = link.readByte(kAnswerWait);
        if (r != WaitResult::Ok || link.data()[0] != kBlockGo)
            return protocolError(kProtocolErrorG, r);
        if (!ftOk(link.send(image.data() + offset, kJig3BlockSize)))
            return protocolError(kProtocolErrorAck, WaitResult::LinkError);
        offset += kJig3BlockSize;
        r = link.readByte(kBlockWait);
        if (r != WaitResult::Ok || link.data()[0] != kBlockAck)
            return protocolError(kProtocolErrorAck, r);
        ui.setGaugeProgress(names::kGaugeUpdate, ++progress);
    } while (length >= offset);

    // Without 'X' the JIG stays in its bootloader: an update whose 'X' the
    // bridge did not take has not ended well.
    if (!ftOk(link.send({kFinish}))) return protocolError(kProtocolErrorAck, WaitResult::LinkError);
    // 'X' must leave before the connection goes, even if a stop has come:
    // without it the JIG stays in its bootloader.
    link.drainAndClose();
    memo("UPDATE completed successfully.");
    log.append("UPDATE FW successfully.");
    return confirmNewFirmware(host, path) ? kJig3Ok : kJig3Error;
}

}  // namespace zjig
