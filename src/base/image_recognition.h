// SPDX-License-Identifier: GPL-3.0-or-later
// What a dump or an image is, from its bytes alone: which family's firmware
// (or an EDID, or a vendor update file with its container still on), where
// its signature or header lies, what that header says, and whether each
// check the published layout allows holds. A technician loses boards to the
// wrong image (a neighbour model's firmware, an update file with its
// container header, another panel's EDID); these are the facts that tell.
//
// Only layouts that are published are read. Where a family has none (older
// Nuvoton NPCE parts, ENE KB90xx), the content is "unknown layout" or a weak
// hint, never "damaged" and never "whole".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zjig {

enum class ImageFamily {
    Unknown,          // no signature or header this program knows
    Blank,            // every byte FFh
    Ite,              // ITE e-flash signature
    Npcx,             // Nuvoton NPCX firmware header
    MecBootRom,       // Microchip MEC17xx/152x/172x: boot-ROM tag and PHCM header
    Mec1322,          // Microchip MEC1322: CSMS header, tag at the end of the flash
    Mec16xx,          // Microchip MEC16xx (JTAG): version string at 0x240
    Ene,              // ENE KB90xx: weak hints only
    Edid,             // an EDID (base block and extensions)
    UpdateContainer,  // a vendor update file ($_IFLASH_ parts)
};

enum class CheckOutcome { Pass, Fail, NotChecked };

// One check the layout allows: what was checked, exactly, and what it found.
struct ContentCheck {
    std::string what;  // "header CRC-32 of 0x00000-0x00037"
    CheckOutcome outcome = CheckOutcome::NotChecked;
    std::string detail;  // "stored 1A2B3C4Dh, computed 1A2B3C4Dh"; why not checked
};

// A decoded field: "project (PRJ)" = "N850HP6".
struct ContentField {
    std::string name;
    std::string value;
};

// Bytes the recognition rests on (a signature, a header, a tag), for the
// hex view to highlight.
struct ContentMark {
    uint64_t offset = 0;
    uint64_t length = 0;
    std::string what;  // "e-flash signature"
};

// A part of a vendor update container.
struct ContainerPart {
    std::string tag;          // "$_IFLASH_EC_IMG_"
    uint64_t tagOffset = 0;   // where the tag starts
    uint64_t dataOffset = 0;  // where its data starts (after the sizes)
    uint32_t fullSize = 0;    // the space the container keeps for it
    uint32_t usedSize = 0;    // the bytes of it that are the image
    bool complete = false;    // all `usedSize` bytes lie within the file
};

struct ImageContent {
    ImageFamily family = ImageFamily::Unknown;
    std::string name;     // "ITE", "Nuvoton NPCX", ... empty when unknown
    std::string where;    // "e-flash signature at 0x00080"
    std::string summary;  // "project N850HP6, version 1.07.04"
    bool weak = false;    // hints only: never called whole
    std::vector<ContentMark> marks;
    std::vector<ContentField> fields;
    std::vector<ContentCheck> checks;
    std::vector<std::string> notes;  // what could not be checked, and why
    std::vector<ContainerPart> parts;
    // What the container's EC image holds (at most one entry).
    std::vector<ImageContent> contained;

    bool anyFailed() const;
    // One line: the family, where, the key fields and the checks' outcome.
    std::string verdict() const;
    // The container's EC image part, or nullptr.
    const ContainerPart* ecPart() const;
};

ImageContent recogniseImage(const uint8_t* bytes, size_t size);
inline ImageContent recogniseImage(const std::vector<uint8_t>& bytes) {
    return recogniseImage(bytes.data(), bytes.size());
}

// A short stable name for scripts: "ite", "npcx", "mec-boot-rom", "mec1322",
// "mec16xx", "ene", "edid", "update-container", "blank", "unknown".
const char* familyId(ImageFamily family);

// "pass", "fail", "not checked".
const char* outcomeText(CheckOutcome outcome);

// The warning for content that does not belong to the mode's chip (an NPCX
// image for the ITE mode, a container for any mode), or an empty text. An
// unknown layout or a weak hint never disagrees. `modeId` is the mode's id.
std::string modeMismatch(const ImageContent& content, std::string_view modeId,
                         std::string_view modeCommand);

// A copy of an EDID whose every block present (the base block and the
// extensions its count names, as far as the file holds them) sums to 00h.
struct EdidRepair {
    std::vector<uint8_t> bytes;
    std::vector<std::string>
        changes;          // "block 0 checksum 3Ch -> 5Ah"; "block 1 checksum was right"
    std::string problem;  // why nothing could be mended (no EDID header)
};
EdidRepair repairEdidChecksums(const std::vector<uint8_t>& bytes);

}  // namespace zjig
