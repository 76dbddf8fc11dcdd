// SPDX-License-Identifier: GPL-3.0-or-later
#include "nuvoton_jtag_form/nuvjtag_batch.h"

namespace zjig::nuvoton_jtag_form {

namespace {

constexpr uint8_t kCrc8Reflected = 0x8C;

// Three records, 15 bytes, in the order address, data, then the bus-write command.
void addWrite(Batch& batch, uint32_t address, uint32_t value) {
    NUV_BatchAdd(batch, kSelAddress, address);
    NUV_BatchAdd(batch, kSelData, value);
    NUV_BatchAdd(batch, kSelCommand, kBusWrite);
}

}  // namespace

// Each byte is XORed into the low end of the register and then shifted out bit by bit; a length of
// 0 reads nothing and gives 0.
uint8_t NUV_Crc8(const uint8_t* bytes, size_t length) {
    uint8_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ kCrc8Reflected)
                            : static_cast<uint8_t>(crc >> 1);
    }
    return crc;
}

void NUV_BatchBegin(Batch& batch) {
    // assign drops any earlier contents; the three zeros hold the places of the two length bytes
    // and the mode that finishBatch writes.
    batch.bytes.assign({kJtagPrefix, kCmdBatch, 0, 0, 0});
    // Reserved to the data batch's 335 bytes, the largest batch, so no batch built here grows the
    // vector again.
    batch.bytes.reserve(kTransferBufferSize);
}

void NUV_BatchAdd(Batch& batch, uint8_t selector, uint32_t value) {
    batch.bytes.push_back(selector);
    for (int i = 0; i < 4; ++i) batch.bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Must come last: the length counts the header and every record, e.g. 125 for the erase batch (7D
// 00) and 335 for the data batch (4F 01).
void finishBatch(Batch& batch, uint8_t mode) {
    const size_t length = batch.bytes.size();
    batch.bytes[2] = static_cast<uint8_t>(length & 0xFF);
    batch.bytes[3] = static_cast<uint8_t>(length >> 8);
    batch.bytes[4] = mode;
}

Batch eraseBatch(int sector) {
    const auto s = static_cast<uint32_t>(sector);
    Batch batch;
    NUV_BatchBegin(batch);
    addWrite(batch, kFiuCommand, kFlashWriteEnable);
    addWrite(batch, kFiuControl, kFiuWriteEnableGo);
    // The control register is read and fetched within the batch, between the write enable and the
    // erase command.
    NUV_BatchAdd(batch, kSelAddress, kFiuControl);
    NUV_BatchAdd(batch, kSelCommand, kBusRead);
    NUV_BatchAdd(batch, kSelFetch, kFetchValue);
    addWrite(batch, kFiuCommand, kFlashSectorErase);
    addWrite(batch, kFiuAddressLow, 0);
    // The registers are a byte wide: s × 16 leaves the sector's 4 KiB in the
    // middle address byte, and its carry goes to the high byte.
    addWrite(batch, kFiuAddressMid, s * 16);
    // Sector 17: mid gets 272 (110h), whose low byte 10h the register keeps, high gets 1, so the
    // erase address is 011000h, 17 × 4 KiB.
    addWrite(batch, kFiuAddressHigh, s / 16);
    addWrite(batch, kFiuControl, kFiuEraseGo);
    finishBatch(batch, kModeErase);
    return batch;
}

std::vector<Pair> eraseFollowUp() {
    return {{kSelAddress, kFiuControl}, {kSelCommand, kBusRead}, {kSelFetch, kFetchValue}};
}

// Sends read-status to the flash, starts it, then reads the control register and the status
// register; the status is the last value fetched.
std::vector<Pair> busyPoll() {
    return {{kSelAddress, kFiuCommand}, {kSelData, kFlashReadStatus}, {kSelCommand, kBusWrite},
            {kSelAddress, kFiuControl}, {kSelData, kFiuReadStatusGo}, {kSelCommand, kBusWrite},
            {kSelAddress, kFiuControl}, {kSelCommand, kBusRead},      {kSelFetch, kFetchValue},
            {kSelAddress, kFiuStatus},  {kSelCommand, kBusRead},      {kSelFetch, kFetchValue}};
}

Batch setupBatch() {
    Batch batch;
    NUV_BatchBegin(batch);
    addWrite(batch, kMailbox, kHelperStart);
    // Three configuration records of 400h in the order 1, 0, 2, then the count in 3: 7 records, 40
    // bytes.
    NUV_BatchAdd(batch, kSelConfig1, kSetupSize);
    NUV_BatchAdd(batch, kSelConfig0, kSetupSize);
    NUV_BatchAdd(batch, kSelConfig2, kSetupSize);
    NUV_BatchAdd(batch, kSelConfig3, kSetupCount);
    finishBatch(batch, kModeData);
    return batch;
}

PagePlace pagePlace(int page) {
    // Even pages use buffer A with flag 0, odd pages buffer B; page 257 gives B, flag 1000000h, j
    // 1 and hi 1.
    const bool second = page % 2 == 1;
    return {second ? kBufferB : kBufferA, second ? kBufferFlagB : 0u,
            static_cast<uint8_t>(page & 0xFF), static_cast<uint32_t>(page) >> 8};
}

Batch dataBatch(const PagePlace& place, const uint8_t* page) {
    // Four page bytes make one word, the first byte least significant; `page` must hold kPageSize
    // bytes.
    const auto word = [page](size_t i) {
        return static_cast<uint32_t>(page[4 * i]) | static_cast<uint32_t>(page[4 * i + 1]) << 8 |
               static_cast<uint32_t>(page[4 * i + 2]) << 16 |
               static_cast<uint32_t>(page[4 * i + 3]) << 24;
    };
    Batch batch;
    NUV_BatchBegin(batch);
    NUV_BatchAdd(batch, kSelAddress, place.buffer);
    NUV_BatchAdd(batch, kSelData, word(0));
    // The first word goes with the streaming write; the rest follow it.
    NUV_BatchAdd(batch, kSelCommand, kBusWriteStream);
    // Words 1 to 63, so the batch has 66 records and 335 bytes.
    for (size_t i = 1; i < kPageSize / 4; ++i) NUV_BatchAdd(batch, kSelData, word(i));
    finishBatch(batch, kModeData);
    return batch;
}

Batch commitBatch(const PagePlace& place, uint8_t crc) {
    Batch batch;
    NUV_BatchBegin(batch);
    NUV_BatchAdd(batch, kSelAddress, kMailbox);
    NUV_BatchAdd(batch, kSelData, kProgramRequest);
    NUV_BatchAdd(batch, kSelCommand, kBusWriteMailbox);
    // Page 257 with CRC A1h sends 100A1h, then 010000FFh from j, then 1000001h from flag and hi; 6
    // records, 35 bytes.
    NUV_BatchAdd(batch, kSelData, kCrcWord + crc);
    NUV_BatchAdd(batch, kSelData, static_cast<uint32_t>(place.j) * 0x1000000u + kPageLowFill);
    NUV_BatchAdd(batch, kSelData, place.flag + place.hi);
    finishBatch(batch, kModeCommit);
    return batch;
}

}  // namespace zjig::nuvoton_jtag_form
