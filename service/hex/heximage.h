#ifndef HEXIMAGE_H
#define HEXIMAGE_H

// A sparse memory image held as contiguous runs of bytes, so that a large
// firmware image costs about one byte per data byte.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class HexImage
{
public:
    // Start address -> bytes; runs never overlap, but two may adjoin.
    using Runs = std::map<std::uint32_t, std::vector<std::uint8_t>>;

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
        const_iterator(Runs::const_iterator run, Runs::const_iterator end) : run(run), end(end) {}
        value_type operator*() const { return {run->first + std::uint32_t(offset), run->second[offset]}; }
        const_iterator &operator++();
        bool operator==(const const_iterator &o) const { return run == o.run && offset == o.offset; }
        bool operator!=(const const_iterator &o) const { return !(*this == o); }

    private:
        Runs::const_iterator run;
        Runs::const_iterator end;
        std::size_t offset = 0;
    };

    // Stores `byte` at `address` unless the address holds a byte already;
    // returns that byte then.
    std::optional<std::uint8_t> insert(std::uint32_t address, std::uint8_t byte);
    std::optional<std::uint8_t> at(std::uint32_t address) const;

    std::size_t size() const { return byteCount; }
    bool empty() const { return byteCount == 0; }
    std::optional<std::uint32_t> lowest() const;
    std::optional<std::uint32_t> highest() const;
    const Runs &runs() const { return runList; }

    const_iterator begin() const { return {runList.begin(), runList.end()}; }
    const_iterator end() const { return {runList.end(), runList.end()}; }

private:
    Runs runList;
    std::size_t byteCount = 0;
};

#endif
