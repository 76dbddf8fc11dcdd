// SPDX-License-Identifier: GPL-3.0-or-later
// A simulated JIG behind a pseudo-terminal, for running the serial backend end
// to end: the serial node is the pseudo-terminal's slave, and what the program
// writes to it reaches the simulated JIG at real link speed, as through the
// kernel's FTDI driver with its latency timer at 2 ms.
//
//   zjig_sim_pty SIM_OPTIONS
//
// Prints the slave's path on its first line, then serves until SIGTERM or
// SIGINT ends it. With ZJIG_FAKE_TRAFFIC it appends the link
// model's counts to that file when it ends (fake_jigs.h).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bridges/fake_jigs.h"
#include "sim/sim_jig.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> stopping{false};

void onSignal(int) { stopping = true; }

uint32_t baudOf(speed_t speed) {
    switch (speed) {
        case B115200:
            return 115200;
        case B921600:
            return 921600;
        default:
            return 9600;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string options = argc > 1 ? argv[1] : "jig3,speed=real";
    std::string error;
    std::shared_ptr<sim::SimDevice> sim = sim::SimDevice::create(options, error);
    if (!sim || !sim->open()) {
        std::fprintf(stderr, "zjig_sim_pty: %s\n", error.empty() ? "cannot open" : error.c_str());
        return 2;
    }
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("zjig_sim_pty: openpty");
        return 2;
    }
    // The slave stays open here too, so that the line is not hung up
    // between two runs of the program.
    ::signal(SIGTERM, onSignal);
    ::signal(SIGINT, onSignal);
    ::signal(SIGPIPE, SIG_IGN);
    sim->setTimeouts(0, 0);
    sim->setLatencyTimer(2);
    sim->setBaudRate(921600);
    uint32_t baud = 921600;
    fakejig::Traffic traffic;
    std::printf("%s\n", name);
    std::fflush(stdout);

    // JIG -> PC: what has reached the bridge goes to the line.
    std::thread toPc([&] {
        std::vector<uint8_t> buf(65536);
        while (!stopping) {
            sim->waitForData(0, Clock::now() + std::chrono::milliseconds(50));
            uint32_t visible = 0, notSent = 0;
            sim->status(visible, notSent);
            if (visible == 0) continue;
            const size_t got = sim->read(buf.data(), std::min<size_t>(visible, buf.size()));
            traffic.received(got, baud, 2);
            size_t done = 0;
            while (done < got && !stopping) {
                const ssize_t w = ::write(master, buf.data() + done, got - done);
                if (w > 0) done += static_cast<size_t>(w);
            }
        }
    });

    // PC -> JIG, at the speed the program set on the line.
    std::vector<uint8_t> buf(4096);
    while (!stopping) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN)) continue;
        const ssize_t r = ::read(master, buf.data(), buf.size());
        if (r <= 0) continue;
        termios tio{};
        if (::tcgetattr(master, &tio) == 0 && baudOf(::cfgetospeed(&tio)) != baud) {
            baud = baudOf(::cfgetospeed(&tio));
            sim->setBaudRate(baud);
        }
        traffic.wrote(static_cast<size_t>(r), baud);
        sim->write(buf.data(), static_cast<size_t>(r));
    }
    stopping = true;
    toPc.join();
    traffic.closed();
    sim->close();
    ::close(slave);
    ::close(master);
    return 0;
}
