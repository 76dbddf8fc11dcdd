// SPDX-License-Identifier: GPL-3.0-or-later
// The ITE exchanges with the JIG, as functions over the link that give the
// answer or the step that failed: no window, no memo text. Every command goes
// out in one write and is answered with one byte, except a read block (256
// flash bytes and 'o'); a third-generation JIG takes the mode prefix 'T' ahead
// of every command but the setup items and the end bytes.
//
// A step is named by the label its memo lines use ("(00)", "(R005)",
// "Block 7"), so that the session can show the Part's reports unchanged. A
// command that the JIG answers with something else than the command table
// asks for fails as Fault::Refused with that answer byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ite/ite_commands.h"
#include "ite/ite_mapping.h"
#include "jiglink/jig_link.h"

namespace zjig::ite {

// The link as the ITE commands use it.
struct IteLink {
    JigLink& link;
    bool jig3 = false;  // the identity holds "EPM240": every command takes the prefix
};

enum class Kind { Connect, SetAddress, WriteData, ReadData, EnterSetup };

// Steps that are not one of the register tables' labels.
inline constexpr const char* kStepCheckConnect = "(00)";
inline constexpr const char* kStepReadConnect = "(Rxxx)";
inline constexpr const char* kStepWriteConnect = "(Wxxx)";
inline constexpr const char* kStepSetup = "(SETUP)";
inline constexpr const char* kStepWriteAddress = "(Y)";
// "Block N" and "Chunk N", N counted from 1 as the memo counts them.
std::string blockStep(int block);
std::string chunkStep(int chunk);

// The bytes of one command as they go out (with the prefix on a JIG 3).
Bytes commandBytes(bool jig3, Kind kind, uint8_t value = 0);

// ITE_Command: one command in one write, then its one answer byte, whatever
// it is. Nothing is sent once the owner has asked to stop.
Expected<uint8_t> ITE_Command(IteLink& ite, Kind kind, uint8_t value, std::string_view step,
                              milliseconds limit = kCommandWait);

// The connect command of the check, READ and WRITE: the JIG answers once it
// has reached the controller ('o') or given up.
Done connectController(IteLink& ite, std::string_view step);

// ITE_WriteRegister: set address, then write data; both must be answered 'o'.
// A refused address sends no data command.
Done ITE_WriteRegister(IteLink& ite, uint8_t reg, uint8_t value, std::string_view step);

// Register writes in order, each named by its label; stops at the first that
// fails.
template <size_t N>
Done writeRegisters(IteLink& ite, const std::array<RegisterStep, N>& steps, size_t from = 0,
                    size_t to = N) {
    for (size_t i = from; i < to; ++i)
        if (Done done = ITE_WriteRegister(ite, steps[i].reg, steps[i].value, steps[i].label); !done)
            return done;
    return {};
}

// The controller's identification: registers 0, 1 and 2, labels "(01)" to
// "(03)". Only 'e' refuses an address; any other answer counts as done.
struct Identification {
    uint8_t id1 = 0;
    uint8_t id2 = 0;
    uint8_t revision = 0;
};
Expected<Identification> readIdentification(IteLink& ite);

// APPLY: setup mode ('*'), then each item answered '+'.
Done enterSetup(IteLink& ite);
Done ITE_SendSetupItem(IteLink& ite, const SetupItem& item);

// The next 256 flash bytes of the streaming read that the read preparation
// opened. `block` counts from 0. Once its command is out the block is taken
// whole even when the owner asks to stop meanwhile; after a stop no new
// block is begun. An end byte other than 'o' is refused.
Expected<Bytes> readBlock(IteLink& ite, int block);

// The write address 0. The flash erases while the JIG holds back its answer.
// A third-generation JIG must answer 'o'; a second-generation one's answer
// says nothing and is not looked at.
Done setWriteAddress(IteLink& ite);

// One 128-byte chunk at its place; `chunk` counts from 0. Its answer is
// taken even when the owner asks to stop meanwhile (the JIG programs the
// chunk in the meantime); after a stop no new chunk is begun.
Done writeChunk(IteLink& ite, int chunk, const uint8_t* data);

}  // namespace zjig::ite
