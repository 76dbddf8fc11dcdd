// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/hex_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/names.h"
#include "support/platform_skips.h"
#include "support/recorder_port.h"

namespace zjig {
namespace {

namespace fs = std::filesystem;

// One data record as the bootloader's toolchain writes it, CR LF included.
std::string dataRecord(unsigned address, const std::vector<uint8_t>& bytes) {
    // Builds the record text: a colon, then the byte count, the address high and low bytes, record
    // type 00 and the data, each as two upper-case digits, then the checksum. For address 0x0000
    // and bytes {1, 2, 3, 4} the bytes sum to 0x0E, so the checksum is 0x100 - 0x0E = 0xF2 and the
    // line reads :0400000001020304F2 followed by CR LF.
    static const char* digits = "0123456789ABCDEF";
    std::string line = ":";
    uint8_t sum = 0;
    auto put = [&](uint8_t b) {
        line += digits[b >> 4];
        line += digits[b & 15];
        sum = static_cast<uint8_t>(sum + b);
    };
    put(static_cast<uint8_t>(bytes.size()));
    // Only the low 16 bits of the address reach the record; 0x8000, the largest address used
    // below, still fits.
    put(static_cast<uint8_t>(address >> 8));
    put(static_cast<uint8_t>(address));
    put(0);
    for (uint8_t b : bytes) put(b);
    // The checksum makes every byte of the record, itself included, sum to zero modulo 256; a sum
    // of 0 gives 0x100, which the cast turns into 00.
    put(static_cast<uint8_t>(0x100 - sum));
    return line + "\r\n";
}

// The end-of-file record: no data, address 0, type 01, and checksum 0x100 - 0x01 = 0xFF.
const std::string kEof = ":00000001FF\r\n";

// Hands the string's bytes to the parser with no terminating zero, so text.size() alone bounds the
// parse.
HexError parse(const std::string& text, FirmwareImage& image) {
    return ParseHexText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), image);
}

TEST(HexDigits, HexPairToByteAndNibbleToHex) {
    struct Case {
        char first, second;
        uint8_t byte;
    };
    const Case cases[] = {
        {'0', '0', 0x00},
        {'F', 'F', 0xFF},
        {'1', 'A', 0x1A},
        {'A', '0', 0xA0},
        {'9', 'C', 0x9C},
        // Lower-case digits are not hexadecimal to the loader: 'a' counts 42.
        {'0', 'a', 42},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexPairToByte(c.first, c.second), c.byte) << c.first << c.second;

    const std::string expected = "0123456789ABCDEF";
    for (unsigned v = 0; v < 16; ++v) {
        EXPECT_EQ(NibbleToHex(static_cast<uint8_t>(v)), expected[v]);
        EXPECT_EQ(NibbleToHex(static_cast<uint8_t>(0xF0 | v)), expected[v])
            << "only the low bits count";
    }
}

// Each mode name maps to one firmware file, and several modes share JFW_COMMON.hex; the lookup
// matches whole names with their case, so 'ite' and the unlisted text both give nullptr.
TEST(HexDigits, ModeToFirmwareFile) {
    const std::pair<const char*, const char*> table[] = {
        {"EDID lcd", "JFW_COMMON.hex"},
        {"Keyboard testing", "JFW_COMMON.hex"},
        {"ENE KB90XX", "JFW_COMMON.hex"},
        {"MEC jtag", "JFW_MECJTAG.hex"},
        {"ITE", "JFW_ITE.hex"},
        {"NUVOTON spi", "JFW_NUVOTON.hex"},
        {"NUVOTON jtag", "JFW_NUVOTON.hex"},
    };
    for (const auto& [mode, file] : table) EXPECT_STREQ(firmwareFileFor(mode), file) << mode;
    EXPECT_EQ(firmwareFileFor("ite"), nullptr);
    EXPECT_EQ(firmwareFileFor("Please select "), nullptr);
}

// The image is zeroed first, so the 0xFF checks show that the parser itself blanks each byte no
// record writes; lastUsedAddress is the highest written address, 0x100 + 2 - 1 = 0x101.
TEST(ParseHexText, DataLandsAtItsAddressesAndGapsStayBlank) {
    const std::string text =
        dataRecord(0x0000, {1, 2, 3, 4}) + dataRecord(0x0100, {0xAA, 0xBB}) + kEof;
    FirmwareImage image;
    image.bytes.fill(0);
    ASSERT_EQ(parse(text, image), HexError::None);
    EXPECT_EQ(image.bytes[0], 1);
    EXPECT_EQ(image.bytes[3], 4);
    EXPECT_EQ(image.bytes[4], 0xFF);
    EXPECT_EQ(image.bytes[0xFF], 0xFF);
    EXPECT_EQ(image.bytes[0x100], 0xAA);
    EXPECT_EQ(image.bytes[0x101], 0xBB);
    EXPECT_EQ(image.bytes[kFirmwareImageSize - 1], 0xFF);
    EXPECT_EQ(image.lastUsedAddress, 0x101);
}

TEST(ParseHexText, AcceptedAndRefusedTexts) {
    // Data record at 0x0010 with two bytes, so its last used address is 0x11; it has no
    // end-of-file record of its own.
    const std::string good = dataRecord(0x0010, {0x12, 0x34});
    // The same text with every CR dropped: the parser needs CR LF, so the first LF-only line end
    // is refused.
    std::string lfOnly;
    for (char c : good + kEof)
        if (c != '\r') lfOnly += c;
    // Lower-casing the letter digits keeps the record's form, but the loader reads lower-case
    // letters as other values (see the 'a' case above), so the checksum no longer matches.
    std::string lowerCase = dataRecord(0x0000, {0xAB, 0xCD});
    for (auto& c : lowerCase)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    std::string badSum = good;
    // size() - 3 is the checksum's low digit, just before CR LF; swapping it between '0' and '1'
    // changes the checksum by one.
    badSum[badSum.size() - 3] = badSum[badSum.size() - 3] == '0' ? '1' : '0';

    struct Case {
        const char* name;
        std::string text;
        HexError error;
        // Expected lastUsedAddress, -1 where no data byte is used; it is checked only when parsing
        // succeeds.
        int lastUsed;
    };
    // The image's last byte is 0x17FF: 16 bytes from 0x17F0 end there, while 16 bytes from 0x17F8
    // run on to 0x1807. Trailing 0xFF data counts as blank, so the last case ends at address 0.
    // The text cut after 12 characters stops inside its second data byte.
    const Case cases[] = {
        {"no end-of-file record", good, HexError::None, 0x11},
        {"text after end of file ignored", good + kEof + "garbage\r\n:zz\n", HexError::None, 0x11},
        {"empty text", "", HexError::None, -1},
        {"LF-only line ends", lfOnly, HexError::NoRecordStart, -1},
        {"blank line", good + "\r\n" + kEof, HexError::NoRecordStart, -1},
        {"text after a data record", good + "x" + kEof, HexError::NoRecordStart, -1},
        {"lower-case digits", lowerCase + kEof, HexError::BadChecksum, -1},
        {"wrong checksum", badSum, HexError::BadChecksum, -1},
        {"extended address record", ":020000040000FA\r\n" + good, HexError::UnknownType, -1},
        {"record cut in its data", good.substr(0, 12), HexError::CutRecord, -1},
        {"end-of-file record cut", good + ":0000000", HexError::CutRecord, -1},
        {"last byte of the image", dataRecord(0x17F0, std::vector<uint8_t>(16, 0x5A)) + kEof,
         HexError::None, 0x17FF},
        {"data beyond the image", dataRecord(0x17F8, std::vector<uint8_t>(16, 0x5A)) + kEof,
         HexError::OutsideImage, -1},
        {"data far beyond the image", dataRecord(0x8000, {1}) + kEof, HexError::OutsideImage, -1},
        {"blank data at the top is not used", dataRecord(0x0000, {7, 0xFF, 0xFF}) + kEof,
         HexError::None, 0},
    };
    for (const auto& c : cases) {
        // A fresh image for each case, so nothing one case writes shows in the next.
        FirmwareImage image;
        EXPECT_EQ(parse(c.text, image), c.error) << c.name;
        if (c.error == HexError::None) {
            EXPECT_EQ(image.lastUsedAddress, c.lastUsed) << c.name;
        }
    }
}

class LoadFirmwareImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One folder per test, named by the run's random seed and the test name; removing it first
        // clears whatever an earlier run with the same seed left there.
        dir_ = fs::temp_directory_path() /
               ("zjig_hex_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // LoadFirmwareImage joins the folder and the file name as they are, so the folder keeps
        // its trailing separator; the memo lines expect that exact path.
        folder_ = dir_.string() + "/";
    }
    void TearDown() override { fs::remove_all(dir_); }

    void writeFile(const std::string& name, const std::string& text) {
        // Binary mode keeps CR LF and every other byte exactly as given.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string load(const std::string& mode) {
        return LoadFirmwareImage(ui_, folder_, mode, image_);
    }
    std::vector<std::string> memo() const { return ui_.memo(names::kMemoUpdate); }

    fs::path dir_;
    std::string folder_;
    test::RecorderPort ui_;
    FirmwareImage image_;
};

TEST_F(LoadFirmwareImageTest, FullImageReportsItsLastAddressInUpperCase) {
    std::string text;
    // Records of 16 bytes up to kFirmwareImageSize fill the whole image, and the expected 17FF is
    // its last address.
    for (unsigned a = 0; a < kFirmwareImageSize; a += 16)
        text += dataRecord(a, std::vector<uint8_t>(16, 0x3C));
    text += kEof;
    writeFile("JFW_MECJTAG.hex", text);

    EXPECT_EQ(load("MEC jtag"), "");
    const std::string path = folder_ + "JFW_MECJTAG.hex";
    EXPECT_EQ(memo(),
              (std::vector<std::string>{"UPGRADE file loaded to buffer (" + path + ")",
                                        "Bytes read from file " + std::to_string(text.size()),
                                        "HEX position_buff 17FF"}));
    // The gauge's maximum is the last used address.
    EXPECT_EQ(ui_.gaugeMax(names::kGaugeUpdate), 0x17FF);
    EXPECT_EQ(image_.bytes[0x17FF], 0x3C);
}

TEST_F(LoadFirmwareImageTest, HexAddressDigitsAreUpperCase) {
    // 15 bytes from 0x0AB0 end at 0x0AB0 + 14 = 0x0ABE, printed as four digits with the leading
    // zero kept.
    writeFile("JFW_ITE.hex", dataRecord(0x0AB0, std::vector<uint8_t>(15, 1)) + kEof);
    EXPECT_EQ(load("ITE"), "");
    EXPECT_EQ(memo().back(), "HEX position_buff 0ABE");
}

TEST_F(LoadFirmwareImageTest, MissingFileNamesThePath) {
    EXPECT_EQ(load("NUVOTON jtag"), kResultFileSearch);
    EXPECT_EQ(memo(), (std::vector<std::string>{"Not found .hex file -> " + folder_ +
                                                "JFW_NUVOTON.hex for M88 in the program folder "}));
    // The gauge is set only once an image has loaded, so no failing case sets it.
    EXPECT_FALSE(ui_.gaugeMax(names::kGaugeUpdate).has_value());
}

TEST_F(LoadFirmwareImageTest, MalformedFileIsAFormatError) {
    // The record announces 16 data bytes, but the line ends after its type field, so parsing fails
    // and the loader reports a format error.
    writeFile("JFW_COMMON.hex", ":10000000\r\n");
    EXPECT_EQ(load("EDID lcd"), kResultFileFormat);
    EXPECT_EQ(memo().back(), "Wrong file format!");
    EXPECT_FALSE(ui_.gaugeMax(names::kGaugeUpdate).has_value());
}

TEST_F(LoadFirmwareImageTest, BlankImageIsRefused) {
    // A parse that succeeds but uses no byte, because 0xFF counts as blank, is still refused as a
    // format error.
    writeFile("JFW_COMMON.hex", dataRecord(0, std::vector<uint8_t>(16, 0xFF)) + kEof);
    EXPECT_EQ(load("Keyboard testing"), kResultFileFormat);
    EXPECT_EQ(memo().back(), "No data for M88 in the .hex file (every byte is FF)!");
    EXPECT_FALSE(ui_.gaugeMax(names::kGaugeUpdate).has_value());
}

// The text is read in one go of at most 32768 bytes. A longer file is taken
// only when its end-of-file record lies inside that buffer; a file of the
// buffer's size or less is taken as it is, end-of-file record or not.
TEST_F(LoadFirmwareImageTest, TextBeyondTheBufferLimit) {
    const std::string record = dataRecord(0x0000, std::vector<uint8_t>(16, 0x42));  // 45 bytes
    const std::string last = dataRecord(0x0010, std::vector<uint8_t>(20, 0x43));    // 53 bytes
    // 32768 % 45 = 8, so repeating the 45-byte record past the limit leaves the buffer ending 8
    // characters into a record.
    ASSERT_NE(kHexTextSize % record.size(), 0u);
    std::string cutInARecord;
    while (cutInARecord.size() < kHexTextSize + 100) cutInARecord += record;
    // 727 records and one longer one fill the buffer exactly, without an
    // end-of-file record.
    std::string exactlyFull;
    for (int i = 0; i < 727; ++i) exactlyFull += record;
    exactlyFull += last;
    ASSERT_EQ(exactlyFull.size(), kHexTextSize);

    struct Case {
        const char* name;
        std::string text;
        std::string result;
        std::string lastLine;
    };
    // Both cut texts run at least 45 bytes past the limit and hold no end-of-file record inside
    // the buffer, so both fail. The exact fill ends at 0x10 + 20 - 1 = 0x23. The semicolons come
    // after an early end-of-file record, so that case's data ends at 0x0F.
    const Case cases[] = {
        {"cut inside a record", cutInARecord, kResultFileFormat, "Wrong file format!"},
        {"cut between records", exactlyFull + record + kEof, kResultFileFormat,
         "Wrong file format!"},
        {"exactly the buffer", exactlyFull, "", "HEX position_buff 0023"},
        {"end of file inside the buffer", record + kEof + std::string(kHexTextSize, ';'), "",
         "HEX position_buff 000F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by all cases; clearing it keeps memo() to the current case's
        // lines.
        ui_.clear();
        writeFile("JFW_COMMON.hex", c.text);
        EXPECT_EQ(load("ENE KB90XX"), c.result);
        ASSERT_GE(memo().size(), 2u);
        // The second memo line counts the bytes read, capped at the buffer size.
        EXPECT_EQ(memo()[1],
                  "Bytes read from file " + std::to_string(std::min(c.text.size(), kHexTextSize)));
        EXPECT_EQ(memo().back(), c.lastLine);
    }
}

// A firmware file that is there but is no regular file is refused at once
// (a FIFO would block the update in open()), with the reason.
TEST_F(LoadFirmwareImageTest, FileThatIsNoRegularFileIsRefusedWithItsReason) {
    // Skips where the platform cannot make FIFOs.
    ZJIG_SKIP_WITHOUT_FIFOS();
    const std::string path = folder_ + "JFW_COMMON.hex";
    ASSERT_TRUE(test::makeFifo(path));
    // Gives the same result and first memo line as a missing file, plus a second line naming what
    // the path is.
    EXPECT_EQ(load("EDID lcd"), kResultFileSearch);
    EXPECT_EQ(memo(), (std::vector<std::string>{
                          "Not found .hex file -> " + path + " for M88 in the program folder ",
                          path + ": is a pipe (FIFO), not a regular file"}));
}

}  // namespace
}  // namespace zjig
