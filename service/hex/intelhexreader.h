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

    // Data reaching over more than `spanLimit` bytes of addresses empties
    // the image (Image::spanExceeded); decoding goes on for the messages.
    explicit IntelHexReader(std::uint64_t spanLimit = HexImage::noLimit) : memory(spanLimit) {}

    // Entries kept per list; the counts go on beyond them.
    static constexpr std::size_t keptMessages = 1000;

    // Decodes up to the end of the stream or the first empty line. Call once on
    // a fresh reader. Only a first line without ':' stops early; every other
    // problem becomes a numbered warning or error and the next line is read.
    // A line is read in pieces and never held whole, however long it is.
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
    // What a record line leaves once its characters went past: the checksum
    // pass's figures and the leading characters that the fields and the
    // data bytes a record may store come from.
    struct LineScan
    {
        unsigned long number = 0;
        bool started = false;
        std::size_t characters = 0;
        char pending = 0;
        std::uint8_t sum = 0;
        std::uint8_t last = 0;
        std::string head;
    };

    // Takes the next `n` characters of a line (without its line end); false
    // ends decoding.
    bool scanPiece(LineScan &line, const char *p, std::size_t n);
    bool endLine(LineScan &line);
    // The two characters at `pair`.
    std::uint8_t hexPairToByte(const char *pair);
    void decodeRecord(const LineScan &line);
    // `data` holds the digit pairs of the `present` data bytes on the line
    // before the checksum byte.
    void decodeDataRecord(std::uint8_t count, std::uint16_t offset, const char *data, std::size_t present);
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
