// SPDX-License-Identifier: GPL-3.0-or-later
// The recogniser per family, on small images built from the published
// layouts (support/sample_images.h): each is recognised with its fields decoded and every check
// passing; each check fails when the bytes it rests on are spoilt; an
// unrelated file is "unknown". The CRC and hash helpers the images are
// sealed with are pinned to known answers.
#include "base/image_recognition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/hex_text.h"
#include "base/sha256.h"
#include "base/sha384.h"
#include "support/sample_images.h"

namespace zjig::test {
namespace {

// booterCrc over the ASCII digits 1 to 9, and sha384 over "abc" and over 200 'a's, are compared
// with fixed expected values. Only a leading part of each digest is compared.
TEST(ImageRecognitionHelpers, KnownAnswers) {
    const std::string text = "123456789";
    EXPECT_EQ(booterCrc(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0x9B63D02Cu);
    const std::string abc = "abc";
    const auto digest = sha384(reinterpret_cast<const uint8_t*>(abc.data()), abc.size());
    const uint8_t expected[8] = {0xcb, 0x00, 0x75, 0x3f, 0x45, 0xa3, 0x5e, 0x8b};
    EXPECT_EQ(std::memcmp(digest.data(), expected, 8), 0);
    // 200 bytes span two 128-byte SHA-384 blocks, so this answer covers the multi-block path that
    // the 3-byte input never takes.
    const Image a200(200, 'a');  // more than one 128-byte block
    const auto long_ = sha384(a200.data(), a200.size());
    const uint8_t expectedLong[4] = {0x06, 0x91, 0xb6, 0xe9};
    EXPECT_EQ(std::memcmp(long_.data(), expectedLong, 4), 0);
}

// --- the table ----------------------------------------------------------------

struct Spoil {
    // Describes one way to damage an image: change edits a freshly built image in place, and the
    // first check whose text contains failingCheck must then report Fail.
    const char* what;                    // the bytes spoilt
    std::function<void(Image&)> change;  // spoils them
    const char* failingCheck;            // a part of the check's text that must fail
};

// One row of the table. build makes a sound sample image, family is what recogniseImage must
// report, fields must appear with these values, and each spoil breaks one check.
struct Family {
    const char* name;
    std::function<Image()> build;
    ImageFamily family;
    // The passing test matches each first element against the whole field name with ==, not as a
    // part of it.
    std::vector<std::pair<std::string, std::string>> fields;  // name part, value
    std::vector<Spoil> spoils;
};

// The table is built anew on every call, so a spoil's edits touch only the image copy it is
// handed.
std::vector<Family> families() {
    return {
        {"ITE",
         iteImage,
         ImageFamily::Ite,
         {{"host bus", "eSPI (A4h)"},
          {"project (PRJ)", "N850HP6"},
          {"version (VER)", "1.07.04"},
          {"date (DATE)", "2019/03/14"},
          {"ITE string at 0x02000", "ITE EC-V14.6"}},
         {{"signature byte 85h", [](Image& i) { i[0x88] = 0x00; }, "e-flash signature bytes"},
          {"signature tail 55 55", [](Image& i) { i[0x8F] = 0x54; }, "e-flash signature bytes"},
          {"host-bus byte", [](Image& i) { i[0x86] = 0x33; }, "host-bus byte"}}},
        {"NPCX",
         npcxImage,
         ImageFamily::Npcx,
         {{"entry point", "10090169h"},
          {"firmware length", "4096 bytes"},
          {"flash size", "8 MB (0Fh)"}},
         {{"entry point", [](Image& i) { i[kNpcxAt + 13] ^= 1; }, "header CRC-32"},
          {"a firmware byte", [](Image& i) { i[kNpcxAt + 64 + 100] ^= 1; }, "firmware CRC-32"},
          {"extended anchor", [](Image& i) { i[kNpcxAt + 4] = 0x00; }, "extended anchor"},
          {"firmware length",
           [](Image& i) {
               // The image is resealed after the new length is written, so the length itself, not
               // a stale seal, is what the "firmware length fits" check must catch.
               put32(i, kNpcxAt + 25, 0x40000);
               sealNpcx(i);
           },
           "firmware length fits"}}},
        {"MEC172x",
         mec172xImage,
         ImageFamily::MecBootRom,
         {{"header version", "03h"},
          {"load address", "000C0000h"},
          {"payload", "0x01140-0x0213F (4096 bytes)"},
          {"authentication", "off"}},
         {{"tag CRC", [](Image& i) { i[3] = 0xF6; }, "tag CRC-8"},
          {"tag address",
           [](Image& i) {
               // Overwrites the first four bytes of the image, so the tag no longer points at the
               // PHCM header.
               put(i, 0, {0x20, 0x00, 0x00, 0x81});
           },
           "points at the PHCM header"},
          {"load address", [](Image& i) { i[kPhcmAt + 8] = 0x01; }, "header SHA-384"},
          {"payload size",
           [](Image& i) {
               // A payload size too large for the image is written and the image resealed, so the
               // bounds check "payload lies within" is the one expected to fail.
               put(i, kPhcmAt + 0x10, {0xFF, 0x7F});
               sealMec172x(i);
           },
           "payload lies within"}}},
        {"MEC170x",
         mec170xImage,
         ImageFamily::MecBootRom,
         {{"header version", "00h"}, {"payload", "0x01080-0x0207F (4096 bytes)"}},
         {{"entry point", [](Image& i) { i[kPhcmAt + 0x0C] ^= 1; }, "header SHA-256"}}},
        {"MEC1322",
         mec1322Image,
         ImageFamily::Mec1322,
         {{"entry point", "00100101h"}, {"payload", "0x20240-0x2823F (32768 bytes)"}},
         {{"tag CRC", [](Image& i) { i[262144 - 253] ^= 1; }, "tag CRC-8"},
          {"tag address", [](Image& i) { i[262144 - 255] = 0x3D; }, "points at the CSMS header"}}},
        {"MEC16xx",
         mec16xxImage,
         ImageFamily::Mec16xx,
         {{"version", "G2HT35WW"}},
         {{"a byte under the outer checksum", [](Image& i) { i[0x10000] ^= 0x40; },
           "outer checksum"}}},
        {"EDID",
         edidImage,
         ImageFamily::Edid,
         {{"manufacturer", "AUO"},
          {"product code", "243Dh (9277)"},
          {"serial number", "none (0)"},
          {"made", "week 12 of 2015"},
          {"EDID version", "1.4"},
          {"monitor name", "B140HAN01.3"},
          {"text", "AUO"},
          {"preferred timing", "1920x1080 at 59.9 Hz, pixel clock 138.50 MHz"},
          {"extension blocks", "1"}},
         {{"a header byte", [](Image& i) { i[3] = 0xFE; }, "header 00 FF"},
          {"the product code", [](Image& i) { i[10] ^= 1; }, "block 0 checksum"},
          {"an extension byte", [](Image& i) { i[200] ^= 1; }, "block 1 checksum"},
          {"the extension count",
           [](Image& i) {
               // Claims two extension blocks where the fields list one. Resealing block 0 keeps
               // its checksum right, so the count itself is what fails.
               i[126] = 2;
               sealEdid(i, 0);
           },
           "extension count 2"}}},
        {"container",
         containerImage,
         ImageFamily::UpdateContainer,
         {{"$_IFLASH_EC_IMG_ at 0x00080", "0x00098-0x20097 (131072 bytes used of 131072)"},
          {"$_IFLASH_BIOSIMG at 0x00040", "0x00058-0x00077 (32 bytes used of 64)"}},
         {{"the EC part's used size", [](Image& i) { put32(i, 0x94, 131073); },
           "$_IFLASH_EC_IMG_ part lies within the file"},
          {"the BIOS part's used size", [](Image& i) { put32(i, 0x54, 0x41); },
           "$_IFLASH_BIOSIMG used size within"}}},
    };
}

// Returns the first check whose text contains part, or null. Tests that dereference the result
// without a null test rely on that check being present.
const ContentCheck* findCheck(const ImageContent& c, const std::string& part) {
    for (const ContentCheck& check : c.checks)
        if (check.what.find(part) != std::string::npos) return &check;
    return nullptr;
}

// Lists the verdict, each field and each check with its outcome and detail, for use in failure
// messages.
std::string describe(const ImageContent& c) {
    std::string text = c.verdict() + "\n";
    for (const auto& f : c.fields) text += "  " + f.name + " = " + f.value + "\n";
    for (const auto& k : c.checks)
        text +=
            "  " + std::string(outcomeText(k.outcome)) + ": " + k.what + " (" + k.detail + ")\n";
    return text;
}

// For each family, the sound image must be recognised as that family with no failed check. Its
// verdict must say every check passed, each listed field must be present with its exact value, and
// at least one mark must be made.
TEST(ImageRecognition, EachFamilyIsRecognisedWithItsFieldsAndEveryCheckPassing) {
    for (const Family& f : families()) {
        SCOPED_TRACE(f.name);
        const ImageContent c = recogniseImage(f.build());
        EXPECT_EQ(c.family, f.family) << describe(c);
        EXPECT_FALSE(c.anyFailed()) << describe(c);
        EXPECT_NE(c.verdict().find("every check made passes"), std::string::npos) << c.verdict();
        for (const auto& [name, value] : f.fields) {
            const auto field = std::find_if(c.fields.begin(), c.fields.end(),
                                            [&](const ContentField& x) { return x.name == name; });
            // ASSERT stops this family's loop at the first missing field instead of dereferencing
            // the end iterator.
            ASSERT_NE(field, c.fields.end()) << name << "\n" << describe(c);
            EXPECT_EQ(field->value, value) << name;
        }
        EXPECT_FALSE(c.marks.empty());
    }
}

// Each spoil starts from a freshly built image. The family must still be recognised despite the
// damage, while the named check reports Fail and the verdict contains FAILED.
TEST(ImageRecognition, EachCheckFailsWhenItsBytesAreSpoilt) {
    for (const Family& f : families()) {
        for (const Spoil& spoil : f.spoils) {
            SCOPED_TRACE(std::string(f.name) + ": " + spoil.what);
            Image image = f.build();
            spoil.change(image);
            const ImageContent c = recogniseImage(image);
            // ASSERT here and before the dereference keeps a misrecognised or missing check from
            // reading through a null pointer.
            ASSERT_EQ(c.family, f.family) << describe(c);
            const ContentCheck* check = findCheck(c, spoil.failingCheck);
            ASSERT_NE(check, nullptr) << describe(c);
            EXPECT_EQ(check->outcome, CheckOutcome::Fail) << describe(c);
            EXPECT_NE(c.verdict().find("FAILED"), std::string::npos) << c.verdict();
        }
    }
}

// Text, pseudo-random filler, all zeros and empty input are Unknown, and an all-0xFF image is
// Blank. The 8-byte EDID header alone is already enough to count as EDID.
TEST(ImageRecognition, UnrelatedOrEmptyContentIsUnknownAndErasedIsBlank) {
    std::string text;
    while (text.size() < 4096) text += "The quick brown fox jumps over the lazy dog.\n";
    const struct {
        const char* name;
        Image bytes;
        ImageFamily family;
    } cases[] = {
        {"text", Image(text.begin(), text.end()), ImageFamily::Unknown},
        {"pseudo-random", filler(131072), ImageFamily::Unknown},
        {"zeros", Image(131072, 0x00), ImageFamily::Unknown},
        {"empty", Image(), ImageFamily::Unknown},
        {"erased", Image(131072, 0xFF), ImageFamily::Blank},
        {"an EDID header alone", Image{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00},
         ImageFamily::Edid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageContent content = recogniseImage(c.bytes);
        EXPECT_EQ(content.family, c.family) << describe(content);
    }
    // The unknown verdict is pinned word for word, including its statement that an unknown layout
    // is no sign of damage.
    EXPECT_EQ(recogniseImage(filler(100)).verdict(),
              "unknown layout: no signature or header this program knows (not a sign of damage)");
    // A cut EDID is still an EDID, and says it is cut.
    const ImageContent cut = recogniseImage(Image{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00});
    // The cut EDID must carry at least one failed check.
    EXPECT_TRUE(cut.anyFailed());
}

// The sample holds its header at kNpcxAt. Erasing the bytes before it moves the header to offset
// 0, and every later offset here is relative to the header.
TEST(ImageRecognition, TheNpcxHeaderIsFoundWhereverItLiesAndItsChecksFollowTheHeader) {
    // At offset 0, and with the header CRC turned off and a checksum in
    // place of the firmware CRC.
    Image image = npcxImage();
    image.erase(image.begin(), image.begin() + kNpcxAt);
    // These three header bytes are the settings the comment above describes. They are written
    // before the checksum, so the recogniser sees them together.
    image[4] = 0xE1;
    image[5] = 0x54;
    image[8] = 0x03;
    // The checksum is the wrapping 32-bit sum of the kNpcxLength firmware bytes that follow the
    // 64-byte header. It is stored at header offset 60.
    uint32_t sum = 0;
    for (size_t i = 64; i < 64 + kNpcxLength; ++i) sum += image[i];
    put32(image, 60, sum);
    const ImageContent c = recogniseImage(image);
    ASSERT_EQ(c.family, ImageFamily::Npcx) << describe(c);
    // where gives the header's offset, here 0 rather than the sample's kNpcxAt.
    EXPECT_EQ(c.where, "firmware header at 0x00000");
    // A check that is turned off is reported as NotChecked, not as Fail, so anyFailed stays false
    // for it.
    EXPECT_EQ(findCheck(c, "header CRC-32")->outcome, CheckOutcome::NotChecked);
    EXPECT_EQ(findCheck(c, "firmware checksum")->outcome, CheckOutcome::Pass) << describe(c);
}

// The whole sample's check text names the exact range it summed, 0x00000-0x2FFFF, and the expected
// total.
TEST(ImageRecognition, SaysExactlyWhichMec16xxCheckWasMade) {
    const ImageContent whole = recogniseImage(mec16xxImage());
    EXPECT_EQ(findCheck(whole, "outer checksum")->what,
              "outer checksum: the 16-bit big-endian words of 0x00000-0x2FFFF sum to 0000h");
    // A smaller image carries no outer checksum; a decrypted one is not checked.
    Image small = mec16xxImage();
    // Cut to 131072 bytes, the image is still Mec16xx, but its outer checksum is reported as not
    // checked.
    small.resize(131072);
    const ImageContent smallContent = recogniseImage(small);
    EXPECT_EQ(smallContent.family, ImageFamily::Mec16xx);
    EXPECT_EQ(findCheck(smallContent, "outer checksum")->outcome, CheckOutcome::NotChecked);
    Image decrypted = mec16xxImage();
    // Writing these four bytes at the start is what this test treats as a decrypted image, whose
    // outer checksum must also be NotChecked.
    put(decrypted, 0, {0x20, 0x20, 0x80, 0x0F});
    EXPECT_EQ(findCheck(recogniseImage(decrypted), "outer checksum")->outcome,
              CheckOutcome::NotChecked);
}

// ENE recognition is only a hint: weak, with no checks, a verdict starting "possibly ENE KB90xx"
// and without the word "pass". It has exactly two fields, the second naming an offset and the
// string found there.
TEST(ImageRecognition, AnEneImageIsOnlyEverAWeakHint) {
    const ImageContent c = recogniseImage(eneImage());
    ASSERT_EQ(c.family, ImageFamily::Ene) << describe(c);
    EXPECT_TRUE(c.weak);
    EXPECT_TRUE(c.checks.empty());
    EXPECT_EQ(c.verdict().rfind("possibly ENE KB90xx", 0), 0u) << c.verdict();
    EXPECT_EQ(c.verdict().find("pass"), std::string::npos) << c.verdict();
    ASSERT_EQ(c.fields.size(), 2u) << describe(c);
    EXPECT_EQ(c.fields[1].value, "0x04000 \"KB9012 VER 1.02 test\"");
    // An ITE image starts with the same 8051 jump: its signature decides.
    Image ite = iteImage();
    put(ite, 0, {0x02, 0x01, 0x00});
    EXPECT_EQ(recogniseImage(ite).family, ImageFamily::Ite);
}

// The EC part's data begins at 0x98 and its 131072 used bytes fit in the file, so it is complete.
// The one contained image is recognised as ITE, and where names the part's marker.
TEST(ImageRecognition, AContainerSaysWhereItsEcImageLiesAndWhatItHolds) {
    const ImageContent c = recogniseImage(containerImage());
    const ContainerPart* ec = c.ecPart();
    ASSERT_NE(ec, nullptr);
    EXPECT_EQ(ec->dataOffset, 0x98u);
    EXPECT_EQ(ec->usedSize, 131072u);
    EXPECT_TRUE(ec->complete);
    ASSERT_EQ(c.contained.size(), 1u);
    EXPECT_EQ(c.contained[0].family, ImageFamily::Ite);
    EXPECT_EQ(c.where, "$_IFLASH_EC_IMG_ at 0x00080");
    // The EC image's signature is marked where it lies in the container.
    EXPECT_TRUE(std::any_of(c.marks.begin(), c.marks.end(), [](const ContentMark& m) {
        return m.offset == 0x98 + 0x80 && m.length == 16 &&
               m.what == "EC image: ITE e-flash signature";
    }));
    // A complete EC part makes the verdict offer zjig extract.
    EXPECT_NE(c.verdict().find("zjig extract cuts the EC image out"), std::string::npos)
        << c.verdict();
    // An EC part that runs past the file's end is not offered for cutting.
    Image cut = containerImage();
    // The EC part ends at 0x20097, the file's last byte. Dropping one byte leaves the part
    // incomplete, and the extract offer disappears.
    cut.resize(cut.size() - 1);
    EXPECT_FALSE(recogniseImage(cut).ecPart()->complete);
    EXPECT_EQ(recogniseImage(cut).verdict().find("zjig extract"), std::string::npos);
}

// modeMismatch returns an empty string when the content fits the mode, or when it cannot tell (a
// weak hint or an unknown layout). Otherwise it returns a sentence naming the content found. A
// mode id and its command can differ, as nuvoton_jtag_form and nuvjtag show.
TEST(ImageRecognition, AModeSaysWhenTheContentIsAnotherChips) {
    const struct {
        Image image;
        const char* modeId;
        const char* command;
        bool disagrees;
    } cases[] = {
        {iteImage(), "ite", "ite", false},
        {npcxImage(), "ite", "ite", true},
        {npcxImage(), "npce", "npce", false},
        {iteImage(), "nuvoton_jtag_form", "nuvjtag", true},
        {edidImage(), "edid", "edid", false},
        {iteImage(), "edid", "edid", true},
        {containerImage(), "ite", "ite", true},
        {eneImage(), "ite", "ite", false},        // a weak hint never disagrees
        {filler(131072), "npce", "npce", false},  // nor does an unknown layout
    };
    for (const auto& c : cases) {
        const ImageContent content = recogniseImage(c.image);
        SCOPED_TRACE(content.verdict() + " for " + c.modeId);
        // Only whether the text is empty is compared here; the exact wording is pinned after the
        // loop.
        EXPECT_EQ(!modeMismatch(content, c.modeId, c.command).empty(), c.disagrees);
    }
    EXPECT_EQ(modeMismatch(recogniseImage(npcxImage()), "ite", "ite"),
              "the file holds Nuvoton NPCX content (firmware header at 0x00100), not an image "
              "for ite");
}

// Bytes 127 and 255 are the checksum bytes of EDID blocks 0 and 1. After both are damaged, repair
// must restore the sample exactly and report one change per block.
TEST(EdidRepair, MendsEveryBlockTheCountNamesAndNothingElse) {
    Image edid = edidImage();
    edid[127] ^= 0x11;
    edid[255] ^= 0x22;
    const EdidRepair repair = repairEdidChecksums(edid);
    ASSERT_TRUE(repair.problem.empty());
    EXPECT_EQ(repair.bytes, edidImage());
    ASSERT_EQ(repair.changes.size(), 2u);
    // Each change gives the old and the new checksum as two upper-case hex digits with an h
    // suffix.
    EXPECT_EQ(repair.changes[0], "block 0 checksum " + upperHex(edid[127], 2) + "h -> " +
                                     upperHex(edidImage()[127], 2) + "h");

    // A 256-byte EEPROM with no extension: the second half is left alone.
    Image single = edidImage();
    // With the extension count set to 0 and block 0 resealed, byte 255 lies outside any counted
    // block. Repair leaves it flipped and reports block 0 as already right.
    single[126] = 0;
    sealEdid(single, 0);
    single[255] ^= 0x01;
    const EdidRepair alone = repairEdidChecksums(single);
    EXPECT_EQ(alone.bytes, single);
    EXPECT_EQ(alone.changes, std::vector<std::string>{"block 0 checksum " +
                                                      upperHex(single[127], 2) + "h was right"});

    // An erased image has no EDID header, and 100 bytes hold less than one 128-byte block, so
    // repair reports a problem for both.
    EXPECT_FALSE(repairEdidChecksums(Image(256, 0xFF)).problem.empty());
    EXPECT_FALSE(repairEdidChecksums(Image(edid.begin(), edid.begin() + 100)).problem.empty());
}

}  // namespace
}  // namespace zjig::test
