// Index pages of Jet 3 and Jet 4: leaf pages (0x04) hold entries (key, row pointer) in order; intermediate pages
// (0x03) hold one entry per child page but the last, whose last entry it repeats, and name the last child page in
// the tail pointer. Entries are packed after an entry bitmap (one bit at the end of each entry); all entries of a
// leaf share the first entry's first `prefix` bytes, which only the first entry stores (intermediate pages keep
// whole entries). Keys are big-endian data; page header fields are little-endian.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/Jet.h"

namespace jet::index {

constexpr uint8_t kNodePage = 0x03;
constexpr uint8_t kLeafPage = 0x04;

struct PageLayout {
    uint32_t pageSize = 4096;
    uint32_t prevOffset = 12, nextOffset = 16, tailOffset = 20;
    uint32_t prefixOffset = 24, prefixBytes = 2;  // length of the shared prefix
    uint32_t nodeFlagOffset = 26;                 // 1 on intermediate pages
    uint32_t maskOffset = 27, maskSize = 453;
    bool jet4 = true;

    static PageLayout of(JetVersion version, uint32_t pageSize);
    uint32_t entriesOffset() const { return maskOffset + maskSize; }
    // Room for packed entries: the page after the bitmap, and no more than the bitmap can mark.
    uint32_t maxEntryBytes() const;
};

struct Entry {
    Bytes key;
    uint32_t dataPage = 0;  // row pointer: 3 bytes big-endian on the page
    uint8_t dataRow = 0;
    uint32_t child = 0;  // intermediate pages: the child page (4 bytes big-endian)
    bool known = true;   // false for a tail child whose last entry has not been looked up

    RowId rowId() const { return {dataPage, dataRow}; }
};

// Orders by key bytes (a key that is a prefix of another sorts first), then by row pointer.
int compareEntries(const Entry& a, const Entry& b);
int compareKeys(const Bytes& a, const Bytes& b);
bool startsWith(const Bytes& key, const Bytes& prefix);

struct PageContent {
    bool leaf = true;
    uint32_t tdefPage = 0;
    uint32_t prev = 0, next = 0, tail = 0;
    std::vector<Entry> entries;  // as stored: the tail child has no entry
};

// Corruption when the page is not an index page or its entries do not add up.
Result<PageContent> decodePage(const uint8_t* data, const PageLayout& layout, uint32_t pageNumber);
// Packed size of `count` entries on a page (with the shared prefix).
size_t packedSize(const Entry* entries, size_t count, bool leaf);
inline size_t packedSize(const std::vector<Entry>& entries, bool leaf) {
    return packedSize(entries.data(), entries.size(), leaf);
}
// The same for `count` leaf entries (count >= 1) given their bytes (keys and row pointers) and first and last entries.
size_t leafPackedSize(size_t entryBytes, size_t count, const Entry& first, const Entry& last);
// Writes a whole page; the entries must fit (packedSize <= maxEntryBytes).
void encodePage(uint8_t* out, const PageLayout& layout, const PageContent& content);
void encodePage(uint8_t* out, const PageLayout& layout, const PageContent& header, const Entry* entries, size_t count);

}  // namespace jet::index
