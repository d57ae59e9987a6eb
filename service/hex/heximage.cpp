/*
 * Keeps bytes in pages that are created by the first insert into their range, so a page in the map
 * holds at least one byte. Every insert first widens the range the data has reached, and once that
 * range is over the limit all pages are dropped and later inserts store nothing. Lookups, copying
 * and iteration trust only the presence bits to tell a held byte from a gap.
 */
#include "heximage.h"

#include <algorithm>

HexImage::const_iterator::const_iterator(Pages::const_iterator page, Pages::const_iterator end)
    : page(page),
      end(end)
{
    settle();
}

void HexImage::const_iterator::settle()
{
    // Leaving a page resets the offset, so the search of the next page starts at its first
    // address.
    for (; page != end; ++page, offset = 0) {
        const auto &present = page->second->present;
        for (std::uint32_t word = offset / 64; word < present.size(); ++word) {
            std::uint64_t bits = present[word];
            // Only the first word searched can hold bits before the current place. With offset 70
            // that is word 1, and the mask clears its bits 0 to 5.
            if (word == offset / 64)
                bits &= ~std::uint64_t(0) << (offset % 64);
            if (bits) {
                offset = word * 64 + std::uint32_t(__builtin_ctzll(bits));
                return;
            }
        }
    }
}

HexImage::const_iterator &HexImage::const_iterator::operator++()
{
    ++offset;
    if (offset == pageSize) {
        ++page;
        offset = 0;
    }
    settle();
    return *this;
}

HexImage::Page &HexImage::pageFor(std::uint32_t number)
{
    // Pages are owned through pointers, so adding other pages to the map does not move the cached
    // one.
    if (lastPage && lastNumber == number)
        return *lastPage;
    std::unique_ptr<Page> &slot = pages[number];
    if (!slot)
        slot = std::make_unique<Page>();
    lastPage = slot.get();
    lastNumber = number;
    return *lastPage;
}

std::optional<std::uint8_t> HexImage::insert(std::uint32_t address, std::uint8_t byte)
{
    // The reached range goes on growing after the limit was exceeded, because dataSpan() still
    // reports it.
    const std::uint32_t low = reached ? std::min(reachedLow, address) : address;
    const std::uint32_t high = reached ? std::max(reachedHigh, address) : address;
    reached = true;
    reachedLow = low;
    reachedHigh = high;
    // The sum is done in 64 bits: addresses 0 and 0xFFFFFFFF span 2^32, which would wrap to 0 in
    // 32.
    if (!exceeded && std::uint64_t(high) - low + 1 > limit) {
        exceeded = true;
        pages.clear();
        // The cached pointer would otherwise refer to a page just freed.
        lastPage = nullptr;
        byteCount = 0;
    }
    if (exceeded)
        return std::nullopt;

    Page &page = pageFor(address / pageSize);
    const std::uint32_t offset = address % pageSize;
    if (page.has(offset))
        return page.bytes[offset];
    page.bytes[offset] = byte;
    page.present[offset / 64] |= std::uint64_t(1) << (offset % 64);
    ++byteCount;
    return std::nullopt;
}

std::optional<std::uint8_t> HexImage::at(std::uint32_t address) const
{
    const auto page = pages.find(address / pageSize);
    if (page == pages.end() || !page->second->has(address % pageSize))
        return std::nullopt;
    return page->second->bytes[address % pageSize];
}

std::optional<std::uint32_t> HexImage::lowest() const
{
    if (empty())
        return std::nullopt;
    return (*begin()).first;
}

std::optional<std::uint32_t> HexImage::highest() const
{
    if (empty())
        return std::nullopt;
    const auto &[number, page] = *pages.rbegin();
    for (std::uint32_t offset = pageSize; offset-- > 0;) {
        if (page->has(offset))
            return number * pageSize + offset;
    }
    return std::nullopt;
}

void HexImage::copyTo(std::uint32_t from, std::uint8_t *out, std::size_t length) const
{
    if (length == 0)
        return;
    // In 64 bits the last address cannot wrap when the range runs past 0xFFFFFFFF. For from 0x0FFE
    // and length 4 it is 0x1001, so page 0 gives 0x0FFE and 0x0FFF, page 1 the other two.
    const std::uint64_t last = std::uint64_t(from) + length - 1;
    for (auto it = pages.lower_bound(from / pageSize); it != pages.end() && it->first <= last / pageSize; ++it) {
        const std::uint64_t pageStart = std::uint64_t(it->first) * pageSize;
        const std::uint64_t first = std::max<std::uint64_t>(pageStart, from);
        const std::uint64_t stop = std::min<std::uint64_t>(pageStart + pageSize - 1, last);
        const Page &page = *it->second;
        for (std::uint64_t a = first; a <= stop; ++a) {
            const std::uint32_t offset = std::uint32_t(a - pageStart);
            if (page.has(offset))
                out[a - from] = page.bytes[offset];
        }
    }
}
