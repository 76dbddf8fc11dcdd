// SPDX-License-Identifier: GPL-3.0-or-later
// The recogniser per family, on small images built here from the published
// layouts: each is recognised with its fields decoded and every check
// passing; each check fails when the bytes it rests on are spoilt; an
// unrelated file is "unknown". Tag CRCs and CRC results are pinned to
// values the makers' own packing scripts give.
#include "base/image_recognition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/hex_text.h"
#include "base/sha256.h"
#include "base/sha384.h"

namespace zjig::test {
namespace {

using Image = std::vector<uint8_t>;

// Data that none of the layouts mistakes for its own.
Image filler(size_t size) {
    Image image(size);
    uint32_t x = 12345;
    for (auto& b : image) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    image[0] = 0x11;  // no 8051 long jump
    return image;
}

void put(Image& image, size_t at, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + at);
}
void putText(Image& image, size_t at, const std::string& text) {
    std::copy(text.begin(), text.end(), image.begin() + at);
}
void put32(Image& image, size_t at, uint32_t v) {
    put(image, at, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

// The NPCX booter's CRC, bit by bit as its packing tool describes it.
uint32_t booterCrc(const uint8_t* p, size_t count) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < count; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    uint32_t out = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (crc >> bit & 1) out |= 1u << (31 - bit);
    return out;
}

TEST(ImageRecognitionHelpers, KnownAnswers) {
    const std::string text = "123456789";
    EXPECT_EQ(booterCrc(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0x9B63D02Cu);
    const std::string abc = "abc";
    const auto digest = sha384(reinterpret_cast<const uint8_t*>(abc.data()), abc.size());
    const uint8_t expected[8] = {0xcb, 0x00, 0x75, 0x3f, 0x45, 0xa3, 0x5e, 0x8b};
    EXPECT_EQ(std::memcmp(digest.data(), expected, 8), 0);
    const Image a200(200, 'a');  // more than one 128-byte block
    const auto long_ = sha384(a200.data(), a200.size());
    const uint8_t expectedLong[4] = {0x06, 0x91, 0xb6, 0xe9};
    EXPECT_EQ(std::memcmp(long_.data(), expectedLong, 4), 0);
}

// --- the images -------------------------------------------------------------

Image iteImage() {
    Image image = filler(131072);
    put(image, 0x80,
        {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA4, 0x95, 0x85, 0x12, 0x5A, 0x5A, 0xAA, 0x00, 0x55,
         0x55});
    putText(image, 0x1000, "PRJ:N850HP6$VER: 1.07.04$DATE:2019/03/14$");
    putText(image, 0x2000, std::string("ITE EC-V14.6") + '\0');
    return image;
}

constexpr size_t kNpcxAt = 0x100;
constexpr uint32_t kNpcxLength = 0x1000;

void sealNpcx(Image& image) {
    const uint8_t* h = image.data() + kNpcxAt;
    put32(image, kNpcxAt + 56, booterCrc(h, 56));
    put32(image, kNpcxAt + 60, booterCrc(h + 64, kNpcxLength));
}

Image npcxImage() {
    Image image = filler(131072);
    put(image, kNpcxAt, {0x5E, 0x4D, 0x3B, 0x2A, 0x1E, 0xAB, 0x04, 0x03, 0x02});
    put32(image, kNpcxAt + 9, 0x10090000);
    put32(image, kNpcxAt + 13, 0x10090169);
    put32(image, kNpcxAt + 17, 0);
    put32(image, kNpcxAt + 21, kNpcxLength - 1);
    put32(image, kNpcxAt + 25, kNpcxLength);
    image[kNpcxAt + 29] = 0x0F;
    std::fill(image.begin() + kNpcxAt + 30, image.begin() + kNpcxAt + 56, 0);
    sealNpcx(image);
    return image;
}

// MEC172x: tags at 0 for a header at 0x1000 (10 00 00, CRC-8 F7h as the
// packing script makes it), a 320-byte header version 03h.
constexpr size_t kPhcmAt = 0x1000;

void sealMec172x(Image& image) {
    const auto digest = sha384(image.data() + kPhcmAt, 0xB0);
    put(image, kPhcmAt + 0xB0, std::vector<uint8_t>(digest.begin(), digest.end()));
}

Image mec172xImage() {
    Image image = filler(262144);
    put(image, 0, {0x10, 0x00, 0x00, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF});
    std::fill(image.begin() + kPhcmAt, image.begin() + kPhcmAt + 0x140, 0);
    put(image, kPhcmAt, {'P', 'H', 'C', 'M', 0x03, 0x00, 0x38, 0x01});
    put32(image, kPhcmAt + 0x08, 0xC0000);
    put32(image, kPhcmAt + 0x0C, 0xC0101);
    put(image, kPhcmAt + 0x10, {0x20, 0x00});  // 32 units of 128 bytes
    put32(image, kPhcmAt + 0x14, 0x140);
    sealMec172x(image);
    return image;
}

Image mec170xImage() {
    Image image = filler(262144);
    put(image, 0, {0x10, 0x00, 0x00, 0xF7});
    std::fill(image.begin() + kPhcmAt, image.begin() + kPhcmAt + 0x80, 0);
    put(image, kPhcmAt, {'P', 'H', 'C', 'M', 0x00, 0x05, 0x00, 0x01});
    put32(image, kPhcmAt + 0x08, 0xE0000);
    put32(image, kPhcmAt + 0x0C, 0xE0101);
    put(image, kPhcmAt + 0x10, {0x40, 0x00});  // 64 units of 64 bytes
    put32(image, kPhcmAt + 0x14, 0x80);
    Sha256 sha;
    sha.update(image.data() + kPhcmAt, 0x40);
    const auto digest = sha.finish();
    put(image, kPhcmAt + 0x40, std::vector<uint8_t>(digest.begin(), digest.end()));
    return image;
}

// MEC1322: the top 256 KB of a 4 MB flash; the header at flash 0x3E0000
// (file 0x20000), the tag 256 bytes before the end (00 3E 00, CRC-8 7Ah).
Image mec1322Image() {
    Image image = filler(262144);
    put(image, 0x20000, {'C', 'S', 'M', 'S', 0x00, 0x00, 0x01, 0x01});
    put32(image, 0x20008, 0x100000);
    put32(image, 0x2000C, 0x100101);
    put(image, 0x20010, {0x00, 0x02, 0x00, 0x00});  // 512 units of 64 bytes
    put32(image, 0x20014, 0x240);
    put(image, 262144 - 256, {0x00, 0x3E, 0x00, 0x7A});
    return image;
}

void sealOuter(Image& image) {
    uint16_t sum = 0;
    for (size_t i = 0; i + 2 < image.size(); i += 2) sum += uint16_t(image[i] << 8 | image[i + 1]);
    const uint16_t closing = uint16_t(-sum);
    image[image.size() - 2] = uint8_t(closing >> 8);
    image[image.size() - 1] = uint8_t(closing);
}

Image mec16xxImage() {
    Image image = filler(196608);
    putText(image, 0x240, std::string("G2HT35WW") + '\0');
    putText(image, 0x268, std::string("Copyright (C) 2012 made-up EC firmware") + '\0');
    sealOuter(image);
    return image;
}

Image eneImage() {
    Image image = filler(131072);
    put(image, 0, {0x02, 0x01, 0x00});
    putText(image, 0x3FFF, std::string("\0KB9012 VER 1.02 test", 21) + '\0');
    return image;
}

void sealEdid(Image& image, size_t block) {
    unsigned sum = 0;
    for (size_t i = 0; i < 127; ++i) sum += image[block * 128 + i];
    image[block * 128 + 127] = static_cast<uint8_t>(-sum);
}

Image edidImage() {
    Image image(256, 0x00);
    put(image, 0, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00});
    put(image, 8, {0x06, 0xAF, 0x3D, 0x24, 0x00, 0x00, 0x00, 0x00, 12, 25, 1, 4});
    // 1920x1080, 138.50 MHz, 160 and 31 blank.
    put(image, 54, {0x1A, 0x36, 0x80, 0xA0, 0x70, 0x38, 0x1F, 0x40});
    put(image, 72, {0x00, 0x00, 0x00, 0xFC, 0x00});
    putText(image, 77, "B140HAN01.3\n ");
    put(image, 90, {0x00, 0x00, 0x00, 0xFE, 0x00});
    putText(image, 95, "AUO\n         ");
    image[126] = 1;
    sealEdid(image, 0);
    put(image, 128, {0x02, 0x03, 0x04, 0x00});
    sealEdid(image, 1);
    return image;
}

Image containerImage() {
    Image image = filler(0x100);
    putText(image, 0x40, "$_IFLASH_BIOSIMG");
    put32(image, 0x50, 0x40);
    put32(image, 0x54, 0x20);
    putText(image, 0x80, "$_IFLASH_EC_IMG_");
    put32(image, 0x90, 131072);
    put32(image, 0x94, 131072);
    image.resize(0x98);
    const Image ec = iteImage();
    image.insert(image.end(), ec.begin(), ec.end());
    return image;
}

// --- the table ----------------------------------------------------------------

struct Spoil {
    const char* what;                    // the bytes spoilt
    std::function<void(Image&)> change;  // spoils them
    const char* failingCheck;            // a part of the check's text that must fail
};

struct Family {
    const char* name;
    std::function<Image()> build;
    ImageFamily family;
    std::vector<std::pair<std::string, std::string>> fields;  // name part, value
    std::vector<Spoil> spoils;
};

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
               put(i, 0, {0x20, 0x00, 0x00, 0x81});
           },
           "points at the PHCM header"},
          {"load address", [](Image& i) { i[kPhcmAt + 8] = 0x01; }, "header SHA-384"},
          {"payload size",
           [](Image& i) {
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

const ContentCheck* findCheck(const ImageContent& c, const std::string& part) {
    for (const ContentCheck& check : c.checks)
        if (check.what.find(part) != std::string::npos) return &check;
    return nullptr;
}

std::string describe(const ImageContent& c) {
    std::string text = c.verdict() + "\n";
    for (const auto& f : c.fields) text += "  " + f.name + " = " + f.value + "\n";
    for (const auto& k : c.checks)
        text +=
            "  " + std::string(outcomeText(k.outcome)) + ": " + k.what + " (" + k.detail + ")\n";
    return text;
}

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
            ASSERT_NE(field, c.fields.end()) << name << "\n" << describe(c);
            EXPECT_EQ(field->value, value) << name;
        }
        EXPECT_FALSE(c.marks.empty());
    }
}

TEST(ImageRecognition, EachCheckFailsWhenItsBytesAreSpoilt) {
    for (const Family& f : families()) {
        for (const Spoil& spoil : f.spoils) {
            SCOPED_TRACE(std::string(f.name) + ": " + spoil.what);
            Image image = f.build();
            spoil.change(image);
            const ImageContent c = recogniseImage(image);
            ASSERT_EQ(c.family, f.family) << describe(c);
            const ContentCheck* check = findCheck(c, spoil.failingCheck);
            ASSERT_NE(check, nullptr) << describe(c);
            EXPECT_EQ(check->outcome, CheckOutcome::Fail) << describe(c);
            EXPECT_NE(c.verdict().find("FAILED"), std::string::npos) << c.verdict();
        }
    }
}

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
    EXPECT_EQ(recogniseImage(filler(100)).verdict(),
              "unknown layout: no signature or header this program knows (not a sign of damage)");
    // A cut EDID is still an EDID, and says it is cut.
    const ImageContent cut = recogniseImage(Image{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00});
    EXPECT_TRUE(cut.anyFailed());
}

TEST(ImageRecognition, TheNpcxHeaderIsFoundWhereverItLiesAndItsChecksFollowTheHeader) {
    // At offset 0, and with the header CRC turned off and a checksum in
    // place of the firmware CRC.
    Image image = npcxImage();
    image.erase(image.begin(), image.begin() + kNpcxAt);
    image[4] = 0xE1;
    image[5] = 0x54;
    image[8] = 0x03;
    uint32_t sum = 0;
    for (size_t i = 64; i < 64 + kNpcxLength; ++i) sum += image[i];
    put32(image, 60, sum);
    const ImageContent c = recogniseImage(image);
    ASSERT_EQ(c.family, ImageFamily::Npcx) << describe(c);
    EXPECT_EQ(c.where, "firmware header at 0x00000");
    EXPECT_EQ(findCheck(c, "header CRC-32")->outcome, CheckOutcome::NotChecked);
    EXPECT_EQ(findCheck(c, "firmware checksum")->outcome, CheckOutcome::Pass) << describe(c);
}

TEST(ImageRecognition, SaysExactlyWhichMec16xxCheckWasMade) {
    const ImageContent whole = recogniseImage(mec16xxImage());
    EXPECT_EQ(findCheck(whole, "outer checksum")->what,
              "outer checksum: the 16-bit big-endian words of 0x00000-0x2FFFF sum to 0000h");
    // A smaller image carries no outer checksum; a decrypted one is not checked.
    Image small = mec16xxImage();
    small.resize(131072);
    const ImageContent smallContent = recogniseImage(small);
    EXPECT_EQ(smallContent.family, ImageFamily::Mec16xx);
    EXPECT_EQ(findCheck(smallContent, "outer checksum")->outcome, CheckOutcome::NotChecked);
    Image decrypted = mec16xxImage();
    put(decrypted, 0, {0x20, 0x20, 0x80, 0x0F});
    EXPECT_EQ(findCheck(recogniseImage(decrypted), "outer checksum")->outcome,
              CheckOutcome::NotChecked);
}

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

TEST(ImageRecognition, AContainerSaysWhereItsEcImageLiesAndWhatItHolds) {
    const ImageContent c = recogniseImage(containerImage());
    const ContainerPart* ec = c.ecPart();
    ASSERT_NE(ec, nullptr);
    EXPECT_EQ(ec->dataOffset, 0x98u);
    EXPECT_EQ(ec->usedSize, 131072u);
    EXPECT_TRUE(ec->complete);
    ASSERT_EQ(c.contained.size(), 1u);
    EXPECT_EQ(c.contained[0].family, ImageFamily::Ite);
    EXPECT_NE(c.verdict().find("zjig extract cuts the EC image out"), std::string::npos)
        << c.verdict();
    // An EC part that runs past the file's end is not offered for cutting.
    Image cut = containerImage();
    cut.resize(cut.size() - 1);
    EXPECT_FALSE(recogniseImage(cut).ecPart()->complete);
    EXPECT_EQ(recogniseImage(cut).verdict().find("zjig extract"), std::string::npos);
}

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
        EXPECT_EQ(!modeMismatch(content, c.modeId, c.command).empty(), c.disagrees);
    }
    EXPECT_EQ(modeMismatch(recogniseImage(npcxImage()), "ite", "ite"),
              "the file holds Nuvoton NPCX content (firmware header at 0x00100), not an image "
              "for ite");
}

TEST(EdidRepair, MendsEveryBlockTheCountNamesAndNothingElse) {
    Image edid = edidImage();
    edid[127] ^= 0x11;
    edid[255] ^= 0x22;
    const EdidRepair repair = repairEdidChecksums(edid);
    ASSERT_TRUE(repair.problem.empty());
    EXPECT_EQ(repair.bytes, edidImage());
    ASSERT_EQ(repair.changes.size(), 2u);
    EXPECT_EQ(repair.changes[0], "block 0 checksum " + upperHex(edid[127], 2) + "h -> " +
                                     upperHex(edidImage()[127], 2) + "h");

    // A 256-byte EEPROM with no extension: the second half is left alone.
    Image single = edidImage();
    single[126] = 0;
    sealEdid(single, 0);
    single[255] ^= 0x01;
    const EdidRepair alone = repairEdidChecksums(single);
    EXPECT_EQ(alone.bytes, single);
    EXPECT_EQ(alone.changes, std::vector<std::string>{"block 0 checksum " +
                                                      upperHex(single[127], 2) + "h was right"});

    EXPECT_FALSE(repairEdidChecksums(Image(256, 0xFF)).problem.empty());
    EXPECT_FALSE(repairEdidChecksums(Image(edid.begin(), edid.begin() + 100)).problem.empty());
}

}  // namespace
}  // namespace zjig::test
