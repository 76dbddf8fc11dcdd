// SPDX-License-Identifier: GPL-3.0-or-later
// A target: one kind of chip the JIG can reach (the ENE KB90XX flash, and
// later the EDID EEPROM, the keyboard matrix, ...). Each target is one class
// that plugs into the firmware: it names the mode prefix letter it answers to
// on the third generation, the second-generation firmware family that carries
// it and the command bytes it takes there, parses its own options and keeps
// its own memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/link.h"

namespace sim {

class Cpld;

// Second-generation firmware families (the identity substring that names them).
enum class Family { None, V41, V42, Ite, Npce };
const char* familyText(Family f);  // "V41", ... ; "" for None
Family familyFromIdentity(const std::string& identity);

// What a target may ask of the firmware it runs in.
class Context {
  public:
    virtual ~Context() = default;
    virtual int generation() const = 0;  // 2 or 3
    virtual const Cpld& cpld() const = 0;
    // The target's memory has changed and the change is complete: keep it.
    virtual void memoryChanged() = 0;
    // A target that left a loop of its own on a byte that is not one of its
    // commands gives the byte back: the firmware takes it as its next command.
    virtual void handBack(uint8_t byte) = 0;
};

enum class OptionResult { NotMine, Taken, Bad };

// One option's value, checked the same way by every target: a number in a
// range, or a bare flag. `error` gets the reason when it is refused.
class OptionValue {
  public:
    OptionValue(const std::string& key, const std::optional<std::string>& value, std::string& error)
        : key_(key), value_(value), error_(error) {}
    OptionResult number(uint64_t min, uint64_t max, std::optional<uint64_t>& out) const;
    OptionResult flag(bool& out) const;

  private:
    const std::string& key_;
    const std::optional<std::string>& value_;
    std::string& error_;
};

// flaky=N: the Nth read of a chip's memory since the port was made comes
// back with one bit flipped in one byte (bit 4 of the byte in the middle of
// the memory plus 5), as a loose clip or a long flat cable does; the memory
// itself stays as it is. A read counts from the one that starts at the
// memory's first byte.
class FlakyReads {
  public:
    void setNth(uint32_t nth) { nth_ = nth; }
    // A read from the memory's first byte begins.
    void readStarted() { flipping_ = nth_ != 0 && ++reads_ == nth_; }
    // The byte at `addr` of a memory of `size` bytes as this read serves it.
    uint8_t served(size_t addr, size_t size, uint8_t byte) const {
        return flipping_ && addr == size / 2 + 5 ? static_cast<uint8_t>(byte ^ 0x10) : byte;
    }

  private:
    uint32_t nth_ = 0;
    uint32_t reads_ = 0;
    bool flipping_ = false;
};

class Target {
  public:
    virtual ~Target() = default;

    virtual const char* name() const = 0;
    // Third generation: the letter sent ahead of this target's commands
    // (0: none).
    virtual uint8_t jig3Prefix() const = 0;
    // Third generation: a top-level byte this target takes without a letter
    // ahead of it; `command` then gets the byte itself.
    virtual bool takesJig3Command(uint8_t) const { return false; }
    // Second generation: the firmware family that carries this target, and
    // whether a top-level byte of that firmware is one of its commands.
    virtual Family jig2Family() const = 0;
    virtual bool takesJig2Command(uint8_t cmd) const = 0;
    // Runs one command: on the third generation `cmd` is the byte after the
    // prefix (or the bare byte it takes), on the second the top-level byte itself. Reads and
    // answers through `uart` as the real firmware would, sequentially.
    virtual void command(uint8_t cmd, Uart& uart, Context& ctx) = 0;

    // `key` or `key=value` (value empty optional for a bare key).
    virtual OptionResult parseOption(const std::string& key,
                                     const std::optional<std::string>& value,
                                     std::string& error) = 0;
    // After all options are parsed: an error text when they do not fit the
    // JIG generation, else empty.
    virtual std::string checkOptions(int generation) const = 0;
    virtual std::string optionHelp() const = 0;

    // Persistent memory (`state=DIR`): the file name inside DIR, its bytes.
    virtual std::string stateFileName() const = 0;
    virtual std::vector<uint8_t> saveState() const = 0;
    virtual bool loadState(const std::vector<uint8_t>& bytes, std::string& error) = 0;
    // The chip erased, as a blank part from the factory (`blank`).
    virtual void erase() {}
    // `flaky=N` for this chip's reads.
    virtual void setFlakyRead(uint32_t nth) { flaky_.setNth(nth); }

  protected:
    FlakyReads flaky_;
};

// Every target the simulated JIG carries, fresh.
std::vector<std::unique_ptr<Target>> makeTargets();

// Decimal or 0x hexadecimal, whole text, at most `max`.
bool parseNumber(const std::string& text, uint64_t max, uint64_t& out);
// Exactly `count` numbers from 1 to `max` joined by ':' (a cable's contacts).
bool parseContactList(const std::string& text, uint64_t max, size_t count,
                      std::vector<uint64_t>& out);

}  // namespace sim
