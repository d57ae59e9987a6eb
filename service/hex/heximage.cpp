#include "heximage.h"

HexImage::const_iterator &HexImage::const_iterator::operator++()
{
    if (++offset >= run->second.size()) {
        ++run;
        offset = 0;
    }
    return *this;
}

std::optional<std::uint8_t> HexImage::insert(std::uint32_t address, std::uint8_t byte)
{
    // The run at or before the address, if any. A byte right after a run
    // extends it; runs are not joined otherwise, so no insert moves bytes.
    const auto next = runList.upper_bound(address);
    if (next != runList.begin()) {
        const auto run = std::prev(next);
        const std::uint64_t runEnd = std::uint64_t(run->first) + run->second.size();
        if (address < runEnd)
            return run->second[address - run->first];
        if (address == runEnd) {
            run->second.push_back(byte);
            ++byteCount;
            return std::nullopt;
        }
    }
    runList.emplace_hint(next, address, std::vector<std::uint8_t>{byte});
    ++byteCount;
    return std::nullopt;
}

std::optional<std::uint8_t> HexImage::at(std::uint32_t address) const
{
    auto next = runList.upper_bound(address);
    if (next == runList.begin())
        return std::nullopt;
    const auto run = std::prev(next);
    if (std::uint64_t(address) >= std::uint64_t(run->first) + run->second.size())
        return std::nullopt;
    return run->second[address - run->first];
}

std::optional<std::uint32_t> HexImage::lowest() const
{
    if (runList.empty())
        return std::nullopt;
    return runList.begin()->first;
}

std::optional<std::uint32_t> HexImage::highest() const
{
    if (runList.empty())
        return std::nullopt;
    const auto &last = *runList.rbegin();
    return last.first + std::uint32_t(last.second.size() - 1);
}
