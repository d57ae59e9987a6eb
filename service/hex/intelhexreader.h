#ifndef INTELHEXREADER_H
#define INTELHEXREADER_H

// Intel-HEX record: ':' then digit pairs (either case), most significant digit
// first: byte count, address high, address low, record type, data, checksum.
// The 8-bit sum of all bytes of a record, checksum included, is 0.

#include "heximage.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

class IntelHexReader
{
public:
    enum RecordType : std::uint8_t {
        Data = 0x00,
        EndOfFile = 0x01,
        ExtendedSegmentAddress = 0x02,
        StartSegmentAddress = 0x03,
        ExtendedLinearAddress = 0x04,
        StartLinearAddress = 0x05,
    };

    using Image = HexImage;

    // Entries kept per list; the counts go on beyond them.
    static constexpr std::size_t keptMessages = 1000;

    // Decodes up to the end of the stream or the first empty line. Call once on
    // a fresh reader. Only a first line without ':' stops early; every other
    // problem becomes a numbered warning or error and the next line is read.
    void decode(std::istream &in);

    const Image &image() const { return memory; }
    std::optional<std::uint32_t> lowestAddress() const;
    std::optional<std::uint32_t> highestAddress() const;
    std::optional<std::uint8_t> byteAt(std::uint32_t address) const;

    // Entries read "<count> Warning: <message>" and "<count> Error: <message>";
    // only the first keptMessages of each are kept, the counts give the totals.
    const std::vector<std::string> &warnings() const { return warningList; }
    const std::vector<std::string> &errors() const { return errorList; }
    std::uint32_t warningCount() const { return warningTotal; }
    std::uint32_t errorCount() const { return errorTotal; }

    bool endOfFileSeen() const { return endOfFile; }
    bool hasStartSegmentAddress() const { return startSegmentPresent; }
    std::uint16_t startSegmentCs() const { return segmentCs; }
    std::uint16_t startSegmentIp() const { return segmentIp; }
    bool hasStartLinearAddress() const { return startLinearPresent; }
    std::uint32_t startLinearEip() const { return linearEip; }

    static std::string toHexString32(std::uint32_t value);
    static std::string toHexString8(std::uint8_t value);
    static std::string toDecimalString(unsigned long value);

private:
    // The pair at `pos`; the caller makes sure both characters exist.
    std::uint8_t hexPairToByte(const std::string &text, std::size_t pos);
    void decodeRecord(const std::string &record, unsigned long line);
    // `data` holds the data characters present before the checksum byte.
    void decodeDataRecord(std::uint8_t count, std::uint16_t offset, const std::string &data);
    // `message` makes the text, called only for an entry that is kept.
    template<typename Message>
    void addWarning(Message &&message);
    template<typename Message>
    void addError(Message &&message);

    Image memory;
    std::uint32_t extendedAddress = 0;
    std::uint32_t currentAddress = 0;
    std::uint16_t segmentCs = 0;
    std::uint16_t segmentIp = 0;
    bool startSegmentPresent = false;
    std::uint32_t linearEip = 0;
    bool startLinearPresent = false;
    bool endOfFile = false;
    std::vector<std::string> warningList;
    std::uint32_t warningTotal = 0;
    std::vector<std::string> errorList;
    std::uint32_t errorTotal = 0;
};

#endif
