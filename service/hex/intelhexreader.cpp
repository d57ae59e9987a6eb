/*
 * Decodes Intel HEX text from a stream in chunks. Each line goes through scanPiece, which adds up
 * its digit pairs and keeps its leading characters; endLine then has decodeRecord interpret those
 * and clears the scan for the next line. Address records set the base that later data records add
 * their offset to, so records must be decoded in file order. Problems are collected as messages,
 * and data bytes end in the sparse image, where the first byte stored at an address stays.
 */
#include "intelhexreader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Byte count, two address bytes, record type and checksum.
constexpr std::size_t fixedBytes = 5;
// Byte count, address and record type are four pairs, so the data starts at character 8, counted
// without the ':'.
constexpr std::size_t dataStart = 8;
// A byte count stores at most this many bytes, so no character of a line
// past its first headCharacters is needed after the checksum pass.
constexpr std::size_t maxDataBytes = 255;
// This comes to 8 + 2 * 255 = 518 characters.
constexpr std::size_t headCharacters = dataStart + 2 * maxDataBytes;
constexpr std::size_t readChunk = 64 * 1024;

// Digit values are at most 15, so this bit survives when two table entries are combined with OR,
// and one test covers both digits of a pair.
constexpr std::uint8_t notDigit = 0x80;
// The value of each hexadecimal digit, either case; notDigit for any other
// character.
constexpr std::array<std::uint8_t, 256> digitValue = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        if (c >= '0' && c <= '9')
            table[c] = std::uint8_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            table[c] = std::uint8_t(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            table[c] = std::uint8_t(c - 'a' + 10);
        else
            table[c] = notDigit;
    }
    return table;
}();

} // namespace

template<typename Message>
void IntelHexReader::addWarning(Message &&message)
{
    // Counting comes before the test against the cap, so the total and the number in the entry
    // agree.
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
    std::vector<char> buffer(readChunk);
    LineScan line;
    line.head.reserve(headCharacters);
    // A CR at the end of a buffer is held back until the next one shows
    // whether it ends the line.
    bool heldCr = false;
    // The last, short chunk makes read() fail although it delivered characters; gcount() lets it
    // be processed too.
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
        const char *p = buffer.data();
        const char *const end = p + in.gcount();
        while (p < end) {
            const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
            const char *stop = lineEnd ? lineEnd : end;
            // If the new chunk starts with the line feed, stop equals p and the held CR is dropped
            // as part of the line end. Otherwise it belongs to the line and is scanned before the
            // new characters.
            if (heldCr) {
                heldCr = false;
                if (stop > p && !scanPiece(line, "\r", 1))
                    return;
            }
            const char *pieceEnd = stop;
            // Just one CR before the line end is taken off; any further one is scanned as a
            // character of the line.
            if (pieceEnd > p && pieceEnd[-1] == '\r') {
                --pieceEnd;
                heldCr = !lineEnd;
            }
            if (!scanPiece(line, p, std::size_t(pieceEnd - p)))
                return;
            if (!lineEnd)
                break;
            // An empty line, or one with only CR LF, never started a scan, so endLine returns
            // false and decoding ends.
            if (!endLine(line))
                return;
            p = lineEnd + 1;
        }
    }
    // A last line without a line end.
    if (line.started)
        endLine(line);
}

bool IntelHexReader::scanPiece(LineScan &line, const char *p, std::size_t n)
{
    if (n == 0)
        return true;
    // Line numbers advance here, with the first character of a line, so they count from 1.
    if (!line.started) {
        line.started = true;
        ++line.number;
        if (*p == ':') {
            ++p;
            --n;
        } else {
            const unsigned long number = line.number;
            addWarning([&] { return "Line without record mark ':' found @ line " + toDecimalString(number); });
            if (number == 1) {
                addError([&] { return "Intel HEX File decode aborted; ':' missing in first line."; });
                return false;
            }
        }
    }
    if (line.head.size() < headCharacters)
        line.head.append(p, std::min(n, headCharacters - line.head.size()));
    std::size_t i = 0;
    // This must be read before the count grows. A piece can end in the middle of a pair: after "1"
    // comes "0A3", the kept '1' joins '0' to make 0x10, and the loop goes on with 0xA3.
    const bool halfPair = line.characters % 2 != 0;
    line.characters += n;
    if (halfPair && n > 0) {
        const char pair[2] = {line.pending, p[0]};
        line.last = hexPairToByte(pair);
        line.sum = std::uint8_t(line.sum + line.last);
        i = 1;
    }
    std::uint8_t sum = line.sum;
    std::uint8_t last = line.last;
    for (; i + 1 < n; i += 2) {
        const std::uint8_t high = digitValue[std::uint8_t(p[i])];
        const std::uint8_t low = digitValue[std::uint8_t(p[i + 1])];
        // A bad digit takes the slow way, which reports it.
        last = (high | low) & notDigit ? hexPairToByte(p + i) : std::uint8_t(high << 4 | low);
        sum = std::uint8_t(sum + last);
    }
    line.sum = sum;
    line.last = last;
    // An odd character is left over here; it waits for the next piece, or makes the line's
    // character count odd.
    if (i < n)
        line.pending = p[i];
    return true;
}

// Resets all that belongs to one line but not its number. The character count has to return to 0,
// or the next line would pair its first digit with an old one.
bool IntelHexReader::endLine(LineScan &line)
{
    if (!line.started)
        return false;
    decodeRecord(line);
    line.started = false;
    line.characters = 0;
    line.sum = line.last = 0;
    line.head.clear();
    return true;
}

void IntelHexReader::decodeRecord(const LineScan &scan)
{
    const unsigned long line = scan.number;
    // An odd last character is reported but left out of the pairs; the complete pairs are still
    // decoded.
    const std::size_t bytes = scan.characters / 2;
    if (scan.characters % 2 != 0)
        addError([&] { return "Odd number of characters in line " + toDecimalString(line); });
    // The sum includes the checksum byte. For 02 00 00 04 08 00 F2 it is 0x100, which is 0 in 8
    // bits. With F3 at the end the sum is 1, and taking off F3 leaves 0x0E for the message. Such a
    // record changes no address and stores no data.
    if (scan.sum != 0) {
        // The plain sum of the bytes before the last one on the line.
        const std::uint8_t before = std::uint8_t(scan.sum - scan.last);
        addError([&] { return "Checksum error @ line " + toDecimalString(line) + "; calculated 0x"
                 + toHexString8(before) + " expected 0x" + toHexString8(scan.last); });
        return;
    }
    // Past this test the head holds at least the ten characters of the fixed fields, so the reads
    // below stay inside it. A lone ':' has sum 0 and ends here.
    if (bytes < fixedBytes) {
        addError([&] { return "Record too short @ line " + toDecimalString(line) + "; ignored."; });
        return;
    }

    const char *record = scan.head.data();
    const std::uint8_t count = hexPairToByte(record);
    const std::uint16_t offset = std::uint16_t(hexPairToByte(record + 2) << 8 | hexPairToByte(record + 4));
    const std::uint8_t type = hexPairToByte(record + 6);
    // These are the pairs between record type and checksum, which may be more or fewer than the
    // byte count says.
    const std::size_t present = bytes - fixedBytes;
    const char *data = record + dataStart;
    // A record of a fixed length counts as that length only when its data is all there.
    const auto hasLength = [&](std::size_t n) { return count == n && present >= n; };
    const auto dataByte = [&](std::size_t i) { return hexPairToByte(data + 2 * i); };

    switch (type) {
    case Data:
        decodeDataRecord(count, offset, data, std::min<std::size_t>(present, maxDataBytes));
        break;
    case EndOfFile:
        // Records after an end-of-file record are still decoded.
        if (endOfFile)
            addError([&] { return "Additional End Of File record @ line " + toDecimalString(line) + " found."; });
        endOfFile = true;
        break;
    case ExtendedSegmentAddress:
        if (hasLength(2)) {
            const std::uint32_t value = std::uint32_t(dataByte(0)) << 8 | dataByte(1);
            // A value of 0x1000 gives the base 0x10000. currentAddress follows because messages
            // about bad digits quote it. A record of the wrong length leaves the former base in
            // force.
            extendedAddress = currentAddress = value * 16;
        } else {
            addError([&] { return "Extended Segment Address @ line " + toDecimalString(line) + " not 2 bytes as required."; });
        }
        break;
    case StartSegmentAddress:
        // The first complete record wins. The tests below are independent of it, so one record can
        // cause several errors, for instance a repeated one that also has the wrong length.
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
            // The value is the upper half of the address: 0x0800 gives 0x08000000. It replaces a
            // segment base, as both kinds share one variable.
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
        // The address is stored even when the other kind of start address exists; the conflict is
        // only reported.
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

void IntelHexReader::decodeDataRecord(std::uint8_t count, std::uint16_t offset, const char *data, std::size_t present)
{
    // The address is a full 32-bit one, so a record can run over a 64 KiB boundary: base
    // 0x08000000 and offset 0xFFFF put two bytes at 0x0800FFFF and 0x08010000.
    currentAddress = extendedAddress + offset;
    // Bounded by both figures: a count of 16 with 4 pairs present stores 4 bytes, and pairs beyond
    // the count are left alone.
    const std::size_t n = std::min<std::size_t>(count, present);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t byte = hexPairToByte(data + 2 * i);
        // A result means the address was taken and the old byte stays. Once the span limit is
        // exceeded insert() returns nothing, so repeats are no longer reported.
        const std::optional<std::uint8_t> held = memory.insert(currentAddress, byte);
        if (held) {
            if (*held == byte)
                addWarning([&] { return "Location 0x" + toHexString32(currentAddress) + " already contains data 0x"
                           + toHexString8(byte); });
            else
                addError([&] { return "Couldn't add 0x" + toHexString8(byte) + " @ 0x" + toHexString32(currentAddress)
                         + "; already contains 0x" + toHexString8(*held); });
        }
        // Advances after a refused byte as well, so that the following bytes keep their places.
        ++currentAddress;
    }
}

// A bad digit counts as 0, so "G5" gives 5, and each bad digit adds an error of its own. During
// the checksum pass the address quoted is the one the previous records left.
std::uint8_t IntelHexReader::hexPairToByte(const char *pair)
{
    std::uint8_t value = 0;
    for (int i = 0; i < 2; ++i) {
        std::uint8_t digit = digitValue[std::uint8_t(pair[i])];
        if (digit == notDigit) {
            digit = 0;
            addError([&] { return "Can't convert byte 0x" + std::string(pair, 2) + " @ 0x" + toHexString32(currentAddress)
                     + " to hex."; });
        }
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
    // Eight digits and the terminating null.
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
