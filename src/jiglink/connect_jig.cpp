// SPDX-License-Identifier: GPL-3.0-or-later
#include "jiglink/connect_jig.h"

#include "jiglink/identity.h"

namespace zjig {

namespace {

void say(UiPort& ui, const ConnectVariant& v, const std::string& line) {
    for (const char* memo : v.memos)
        if (memo) ui.appendLine(memo, line);
}

// The mode's own second-generation firmware, or a third-generation JIG,
// which runs one firmware for every mode.
bool acceptable(const ModeDescriptor& mode, const std::string& identity) {
    return mode.connect.acceptsAnyAnswer || contains(identity, mode.family) ||
           contains(identity, kIdJig3);
}

}  // namespace

ConnectResult ConnectJig(JigLink& link, UiPort& ui, const ModeDescriptor& mode,
                         std::string& identity, bool showVersionLines) {
    const ConnectVariant& v = mode.connect;
    if (!ftOk(link.enumerate())) {
        say(ui, v, "I can not get a list of VCOM ports");
        return ConnectResult::NoJig;
    }
    if (link.deviceCount == 0) {
        say(ui, v, "VCOM port is not found on the machine!");
        // A port that is there but may not be opened is the commonest first
        // problem: its reason is shown, not only that nothing was found.
        for (const auto& line : deviceTroubleLines(link.env())) say(ui, v, line);
        return ConnectResult::NoJig;
    }
    if (v.writesCountLine)
        say(ui, v,
            "Number of VCOM ports found on the machine: " + std::to_string(link.deviceCount));

    const bool anyAnswer = v.acceptsAnyAnswer;
    for (uint32_t index = link.deviceCount; index-- > 0;) {
        // A stop ends the search: the devices not yet asked are not opened,
        // and the JIG is not said to be missing (the caller says stopped).
        if (link.cancelled()) return ConnectResult::NoJig;
        if (!ftOk(link.open(index))) continue;
        // A setting the bridge refused shows in the identity that does not come.
        (void)link.reset();
        (void)link.setBaudRate(kLinkBaud);
        (void)link.setDataCharacteristics();
        if (v.latencyForEveryDevice) (void)link.setLatencyTimer(kAcceptedLatencyMs);
        (void)link.setTimeouts(v.readMs, v.writeMs);

        std::string answer;
        if (link.identify(answer) == 0) {
            (void)link.close();
            if (link.cancelled()) return ConnectResult::NoJig;
            continue;
        }
        identity = answer;
        if (showVersionLines) {
            for (size_t m = 0; m < v.memos.size(); ++m)
                if (v.memos[m]) ui.appendLine(v.memos[m], v.versionPrefixes[m] + identity);
        }
        if (anyAnswer) {
            (void)link.setLatencyTimer(kAcceptedLatencyMs);
            return ConnectResult::Accepted;
        }
        if (acceptable(mode, identity)) {
            if (showVersionLines) say(ui, v, "Communication with programmer installed.");
            (void)link.setLatencyTimer(kAcceptedLatencyMs);
            return ConnectResult::Accepted;
        }
        say(ui, v, "It is necessary to update the firmware programmer!");
        (void)link.close();
        return ConnectResult::NeedsUpdate;
    }
    say(ui, v, v.notFoundLine);
    return ConnectResult::NoJig;
}

std::vector<std::string> deviceTroubleLines(const LinkEnv& env) {
    std::vector<std::string> lines;
    if (!env.devices) return lines;
    bool held = false, forbidden = false;
    for (const auto& why : env.devices->errors()) {
        lines.push_back(why);
        held = held || contains(why, "in use by another program") || contains(why, "busy");
        forbidden = forbidden || contains(why, "Permission denied") || contains(why, "Access");
    }
    if (held)
        lines.push_back(
            "Another program holds the JIG's port: close it (another copy of this program, a "
            "terminal program, a modem manager), then try again.");
    if (forbidden)
        lines.push_back(
            "This user may not open the JIG's port: install the package's udev rule (it gives "
            "the logged-in user the JIG) or join the dialout group and log in again, then plug "
            "the JIG in again.");
    return lines;
}

std::string connectResultText(ConnectResult result) {
    switch (result) {
        case ConnectResult::NoJig:
            return "the programmer is not found or does not respond";
        case ConnectResult::NeedsUpdate:
            return "the programmer's firmware must be updated for this mode (press Start in the "
                   "main window, or run zjig start)";
        case ConnectResult::Accepted:
            break;
    }
    return "connected";
}

}  // namespace zjig
