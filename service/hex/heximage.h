#ifndef HEXIMAGE_H
#define HEXIMAGE_H

// A sparse memory image held in fixed pages, each with a bitmap of the
// addresses that hold a byte, so that memory follows the address range the
// data covers and not how it is split: a byte at every other address costs
// no more than a contiguous block. An image can be limited to a span: data
// reaching further empties it, and from then on only the lowest and highest
// address that data reached are kept.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class HexImage
{
public:
    static constexpr std::uint32_t pageSize = 4096;
    // The whole 32-bit address space.
    static constexpr std::uint64_t noLimit = std::uint64_t(1) << 32;

private:
    struct Page
    {
        std::array<std::uint8_t, pageSize> bytes;
        std::array<std::uint64_t, pageSize / 64> present{};
        bool has(std::uint32_t offset) const { return present[offset / 64] >> (offset % 64) & 1; }
    };
    // Page number (address / pageSize) -> page.
    using Pages = std::map<std::uint32_t, std::unique_ptr<Page>>;

public:
    // Walks the bytes in address order as (address, byte) pairs.
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::pair<std::uint32_t, std::uint8_t>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;

        const_iterator() = default;
        const_iterator(Pages::const_iterator page, Pages::const_iterator end);
        value_type operator*() const { return {page->first * pageSize + offset, page->second->bytes[offset]}; }
        const_iterator &operator++();
        bool operator==(const const_iterator &o) const
        {
            return page == o.page && (page == end || offset == o.offset);
        }
        bool operator!=(const const_iterator &o) const { return !(*this == o); }

    private:
        // Moves to the first byte at or after the current place.
        void settle();

        Pages::const_iterator page;
        Pages::const_iterator end;
        std::uint32_t offset = 0;
    };

    explicit HexImage(std::uint64_t spanLimit = noLimit) : limit(spanLimit) {}

    // Stores `byte` at `address` unless the address holds a byte already;
    // returns that byte then.
    std::optional<std::uint8_t> insert(std::uint32_t address, std::uint8_t byte);
    std::optional<std::uint8_t> at(std::uint32_t address) const;

    std::size_t size() const { return byteCount; }
    bool empty() const { return byteCount == 0; }
    std::optional<std::uint32_t> lowest() const;
    std::optional<std::uint32_t> highest() const;

    // True once the data reached over more than the span limit; the image
    // then holds no byte.
    bool spanExceeded() const { return exceeded; }
    // From the lowest to the highest address any byte was inserted at,
    // kept or not; 0 when none was.
    std::uint64_t dataSpan() const { return reached ? std::uint64_t(reachedHigh) - reachedLow + 1 : 0; }
    // Memory held by the pages.
    std::size_t reservedBytes() const { return pages.size() * sizeof(Page); }

    // Writes the bytes held at `from` .. `from + length - 1` to `out`, leaving
    // the places of the addresses that hold none as they are.
    void copyTo(std::uint32_t from, std::uint8_t *out, std::size_t length) const;

    const_iterator begin() const { return {pages.begin(), pages.end()}; }
    const_iterator end() const { return {pages.end(), pages.end()}; }

private:
    Page &pageFor(std::uint32_t number);

    std::uint64_t limit;
    Pages pages;
    // The page of the last insert: records mostly follow each other.
    Page *lastPage = nullptr;
    std::uint32_t lastNumber = 0;
    std::size_t byteCount = 0;
    bool exceeded = false;
    bool reached = false;
    std::uint32_t reachedLow = 0;
    std::uint32_t reachedHigh = 0;
};

#endif
