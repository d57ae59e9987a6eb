#include "intelhexreader.h"

#include <algorithm>
#include <cstdio>

namespace {

// Byte count, two address bytes, record type and checksum.
constexpr std::size_t fixedBytes = 5;
constexpr std::size_t dataStart = 8;

} // namespace

template<typename Message>
void IntelHexReader::addWarning(Message &&message)
{
    ++warningTotal;
    if (warningList.size() < keptMessages)
        warningList.push_back(toDecimalString(warningTotal) + " Warning: " + message());
}

template<typename Message>
void IntelHexReader::addError(Message &&message)
{
    ++errorTotal;
    if (errorList.size() < keptMessages)
        errorList.push_back(toDecimalString(errorTotal) + " Error: " + message());
}

void IntelHexReader::decode(std::istream &in)
{
    std::string line;
    unsigned long lineNumber = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            return;
        ++lineNumber;
        if (line.front() == ':') {
            line.erase(0, 1);
        } else {
            addWarning([&] { return "Line without record mark ':' found @ line " + toDecimalString(lineNumber); });
            if (lineNumber == 1) {
                addError([&] { return "Intel HEX File decode aborted; ':' missing in first line."; });
                return;
            }
        }
        decodeRecord(line, lineNumber);
    }
}

void IntelHexReader::decodeRecord(const std::string &record, unsigned long line)
{
    const std::size_t bytes = record.size() / 2;
    std::uint8_t sum = 0;
    std::uint8_t before = 0;
    std::uint8_t last = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        before = sum;
        last = hexPairToByte(record, 2 * i);
        sum = std::uint8_t(sum + last);
    }
    if (record.size() % 2 != 0)
        addError([&] { return "Odd number of characters in line " + toDecimalString(line); });
    if (sum != 0) {
        addError([&] { return "Checksum error @ line " + toDecimalString(line) + "; calculated 0x" + toHexString8(before)
                 + " expected 0x" + toHexString8(last); });
        return;
    }
    if (bytes < fixedBytes) {
        addError([&] { return "Record too short @ line " + toDecimalString(line) + "; ignored."; });
        return;
    }

    const std::uint8_t count = hexPairToByte(record, 0);
    const std::uint16_t offset = std::uint16_t(hexPairToByte(record, 2) << 8 | hexPairToByte(record, 4));
    const std::uint8_t type = hexPairToByte(record, 6);
    const std::size_t present = bytes - fixedBytes;
    const std::string data = record.substr(dataStart, 2 * present);
    // A record of a fixed length counts as that length only when its data is all there.
    const auto hasLength = [&](std::size_t n) { return count == n && present >= n; };
    const auto dataByte = [&](std::size_t i) { return hexPairToByte(data, 2 * i); };

    switch (type) {
    case Data:
        decodeDataRecord(count, offset, data);
        break;
    case EndOfFile:
        if (endOfFile)
            addError([&] { return "Additional End Of File record @ line " + toDecimalString(line) + " found."; });
        endOfFile = true;
        break;
    case ExtendedSegmentAddress:
        if (hasLength(2)) {
            const std::uint32_t value = std::uint32_t(dataByte(0)) << 8 | dataByte(1);
            extendedAddress = currentAddress = value * 16;
        } else {
            addError([&] { return "Extended Segment Address @ line " + toDecimalString(line) + " not 2 bytes as required."; });
        }
        break;
    case StartSegmentAddress:
        if (hasLength(4) && !startSegmentPresent) {
            segmentCs = std::uint16_t(dataByte(0) << 8 | dataByte(1));
            segmentIp = std::uint16_t(dataByte(2) << 8 | dataByte(3));
            startSegmentPresent = true;
        } else if (startSegmentPresent) {
            addError([&] { return "Start Segment Address record appears again @ line " + toDecimalString(line)
                     + "; repeated record ignored."; });
        }
        if (startLinearPresent)
            addError([&] { return "Start Segment Address record found @ line " + toDecimalString(line)
                     + " but Start Linear Address already exists."; });
        if (!hasLength(4))
            addError([&] { return "Start Segment Address @ line " + toDecimalString(line) + " not 4 bytes as required."; });
        break;
    case ExtendedLinearAddress:
        if (hasLength(2)) {
            const std::uint32_t value = std::uint32_t(dataByte(0)) << 8 | dataByte(1);
            extendedAddress = currentAddress = value << 16;
        } else {
            addError([&] { return "Extended Linear Address @ line " + toDecimalString(line) + " not 2 bytes as required."; });
        }
        break;
    case StartLinearAddress:
        if (hasLength(4) && !startLinearPresent) {
            linearEip = std::uint32_t(dataByte(0)) << 24 | std::uint32_t(dataByte(1)) << 16
                        | std::uint32_t(dataByte(2)) << 8 | dataByte(3);
            startLinearPresent = true;
        } else if (startLinearPresent) {
            addError([&] { return "Start Linear Address record appears again @ line " + toDecimalString(line)
                     + "; repeated record ignored."; });
        }
        if (startSegmentPresent)
            addError([&] { return "Start Linear Address record found @ line " + toDecimalString(line)
                     + " but Start Segment Address already exists."; });
        if (!hasLength(4))
            addError([&] { return "Start Linear Address @ line " + toDecimalString(line) + " not 4 bytes as required."; });
        break;
    default:
        addError([&] { return "Unknown Intel HEX record @ line " + toDecimalString(line); });
        break;
    }
}

void IntelHexReader::decodeDataRecord(std::uint8_t count, std::uint16_t offset, const std::string &data)
{
    currentAddress = extendedAddress + offset;
    const std::size_t n = std::min<std::size_t>(count, data.size() / 2);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t byte = hexPairToByte(data, 2 * i);
        const std::optional<std::uint8_t> held = memory.insert(currentAddress, byte);
        if (held) {
            if (*held == byte)
                addWarning([&] { return "Location 0x" + toHexString32(currentAddress) + " already contains data 0x"
                           + toHexString8(byte); });
            else
                addError([&] { return "Couldn't add 0x" + toHexString8(byte) + " @ 0x" + toHexString32(currentAddress)
                         + "; already contains 0x" + toHexString8(*held); });
        }
        ++currentAddress;
    }
}

std::uint8_t IntelHexReader::hexPairToByte(const std::string &text, std::size_t pos)
{
    std::uint8_t value = 0;
    for (std::size_t i = pos; i < pos + 2; ++i) {
        const char c = text[i];
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            addError([&] { return "Can't convert byte 0x" + text.substr(pos, 2) + " @ 0x" + toHexString32(currentAddress)
                     + " to hex."; });
        value = std::uint8_t(value << 4 | digit);
    }
    return value;
}


std::optional<std::uint32_t> IntelHexReader::lowestAddress() const
{
    return memory.lowest();
}

std::optional<std::uint32_t> IntelHexReader::highestAddress() const
{
    return memory.highest();
}

std::optional<std::uint8_t> IntelHexReader::byteAt(std::uint32_t address) const
{
    return memory.at(address);
}

std::string IntelHexReader::toHexString32(std::uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(value));
    return text;
}

std::string IntelHexReader::toHexString8(std::uint8_t value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
    return text;
}

std::string IntelHexReader::toDecimalString(unsigned long value)
{
    return std::to_string(value);
}
