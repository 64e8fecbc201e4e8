/*
 * Converts index pages between their on-disk bytes and PageContent. PageLayout::of gives the
 * header offsets for the file version. decodePage walks the entry bitmap, where each set bit marks
 * where one entry ends inside the entry area, and rebuilds full keys. On leaves, entries after the
 * first leave out the prefix shared by the page. encodePage writes the same form back. packedSize
 * and leafPackedSize predict the bytes a run of entries will take without encoding it. compareKeys
 * and compareEntries define the strict order that decodePage demands of a page.
 */
#include "jet/index/IndexPage.h"
#include "jet/Coding.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace jet::index {

namespace {

// Bytes after each key: a 3-byte data page and a 1-byte row, plus a 4-byte child pointer on node
// pages.
size_t tailBytes(bool leaf) { return leaf ? 4 : 8; }

// Shared prefix of a page: the common start of the first and last keys (none for a single entry).
size_t commonStart(const Bytes& a, const Bytes& b) {
    // Keys 41 42 43 and 41 42 50 give 2.
    size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Entries are sorted, so every key between the first and the last starts with their common start.
size_t sharedPrefix(const Entry* entries, size_t count) {
    if (count < 2) return 0;
    return commonStart(entries[0].key, entries[count - 1].key);
}

}  // namespace

// Only Jet3 changes fields here. Other versions keep PageLayout's member defaults.
PageLayout PageLayout::of(JetVersion version, uint32_t pageSize) {
    PageLayout l;
    l.pageSize = pageSize;
    if (version == JetVersion::Jet3) {
        l.jet4 = false;
        l.prevOffset = 8;
        l.nextOffset = 12;
        l.tailOffset = 16;
        l.prefixOffset = 20;
        l.prefixBytes = 1;
        l.nodeFlagOffset = 21;
        l.maskOffset = 22;
        l.maskSize = 226;
    }
    return l;
}

// The bitmap can mark offsets up to maskSize*8 - 1. For Jet3 that is 226*8 - 1 = 1807, unless the
// entry area is smaller.
uint32_t PageLayout::maxEntryBytes() const {
    uint32_t room = pageSize - entriesOffset();
    return std::min(room, maskSize * 8 - 1);
}

// Bytes are compared unsigned. On equal bytes the shorter key comes first, so {1,2} sorts before
// {1,2,0}.
int compareKeys(const Bytes& a, const Bytes& b) {
    size_t n = std::min(a.size(), b.size());
    int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c) return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Equal keys are ordered by row address. This gives duplicates a strict order, which decodePage
// requires.
int compareEntries(const Entry& a, const Entry& b) {
    int c = compareKeys(a.key, b.key);
    if (c) return c;
    if (a.dataPage != b.dataPage) return a.dataPage < b.dataPage ? -1 : 1;
    if (a.dataRow != b.dataRow) return a.dataRow < b.dataRow ? -1 : 1;
    return 0;
}

bool startsWith(const Bytes& key, const Bytes& prefix) {
    return key.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), key.begin());
}

Result<PageContent> decodePage(const uint8_t* data, const PageLayout& layout, uint32_t pageNumber) {
    auto bad = [&](const std::string& what) {
        return Status::corruption("index page " + std::to_string(pageNumber) + ": " + what);
    };
    PageContent c;
    if (data[0] != kLeafPage && data[0] != kNodePage)
        return bad("not an index page (type " + std::to_string(data[0]) + ")");
    c.leaf = data[0] == kLeafPage;
    c.tdefPage = get32(data + 4);
    c.prev = get32(data + layout.prevOffset);
    c.next = get32(data + layout.nextOffset);
    c.tail = get32(data + layout.tailOffset);
    const size_t prefix = layout.prefixBytes == 2 ? get16(data + layout.prefixOffset) : data[layout.prefixOffset];
    const uint8_t* mask = data + layout.maskOffset;
    const uint8_t* base = data + layout.entriesOffset();
    const size_t room = layout.pageSize - layout.entriesOffset();
    const size_t fixed = tailBytes(c.leaf);
    size_t start = 0;
    // Bits are scanned from low to high in each byte, so entry ends arrive in ascending order. Bit
    // 3 of byte 2 gives end 19, and the entry spans start..19.
    for (size_t byte = 0; byte < layout.maskSize; ++byte) {
        if (!mask[byte]) continue;
        for (int bit = 0; bit < 8; ++bit) {
            if (!(mask[byte] & (1 << bit))) continue;
            size_t end = byte * 8 + static_cast<size_t>(bit);
            // Each end must lie past the previous one, so an empty entry or a bit at offset 0 is
            // rejected.
            if (end > room || end <= start) return bad("entry bitmap out of range");
            Bytes full;
            if (!c.entries.empty()) {
                // Later entries leave out the prefix, which the first entry stores at the start of the area.
                if (prefix > start) return bad("shared prefix longer than the first entry");
                full.reserve(prefix + end - start);
                full.insert(full.end(), base, base + prefix);
            }
            full.insert(full.end(), base + start, base + end);
            if (full.size() < fixed) return bad("entry too short");
            Entry e;
            const uint8_t* t = full.data() + full.size() - fixed;
            // Both the data page and the child are stored big-endian.
            e.dataPage = (static_cast<uint32_t>(t[0]) << 16) | (t[1] << 8) | t[2];
            e.dataRow = t[3];
            if (!c.leaf) e.child = (static_cast<uint32_t>(t[4]) << 24) | (t[5] << 16) | (t[6] << 8) | t[7];
            full.resize(full.size() - fixed);
            e.key = std::move(full);
            // Strictly increasing order is required, so a duplicate key with the same row address
            // fails.
            if (!c.entries.empty() && compareEntries(c.entries.back(), e) >= 0) return bad("entries out of order");
            c.entries.push_back(std::move(e));
            start = end;
        }
    }
    if (c.entries.empty() && prefix) return bad("shared prefix on an empty page");
    return c;
}

// The prefix saving applies to leaves only and is capped at 255. Three leaf entries with 10-byte
// keys sharing 6 bytes take 3*(10+4) - 6*2 = 30.
size_t packedSize(const Entry* entries, size_t count, bool leaf) {
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) total += entries[i].key.size() + tailBytes(leaf);
    size_t prefix = leaf ? std::min<size_t>(sharedPrefix(entries, count), 255) : 0;
    if (count) total -= prefix * (count - 1);
    return total;
}

// Takes the unprefixed total already summed and subtracts the same capped saving that packedSize
// applies.
size_t leafPackedSize(size_t entryBytes, size_t count, const Entry& first, const Entry& last) {
    if (count < 2) return entryBytes;
    return entryBytes - std::min<size_t>(commonStart(first.key, last.key), 255) * (count - 1);
}

void encodePage(uint8_t* out, const PageLayout& layout, const PageContent& c) {
    encodePage(out, layout, c, c.entries.data(), c.entries.size());
}

void encodePage(uint8_t* out, const PageLayout& layout, const PageContent& c, const Entry* entries, size_t count) {
    // The header and bitmap are zeroed here, the entry area behind the last entry at the end.
    std::memset(out, 0, layout.entriesOffset());
    out[0] = c.leaf ? kLeafPage : kNodePage;
    out[1] = 0x01;
    put32(out + 4, c.tdefPage);
    put32(out + layout.prevOffset, c.prev);
    put32(out + layout.nextOffset, c.next);
    put32(out + layout.tailOffset, c.tail);
    // Uses the same cap as packedSize, so predicted and written sizes agree.
    const size_t prefix = c.leaf ? std::min<size_t>(sharedPrefix(entries, count), 255) : 0;
    if (layout.prefixBytes == 2)
        put16(out + layout.prefixOffset, static_cast<uint16_t>(prefix));
    else
        out[layout.prefixOffset] = static_cast<uint8_t>(prefix);
    if (!c.leaf) out[layout.nodeFlagOffset] = 0x01;
    uint8_t* mask = out + layout.maskOffset;
    uint8_t* p = out + layout.entriesOffset();
    size_t pos = 0;
    bool first = true;
    for (size_t i = 0; i < count; ++i) {
        const Entry& e = entries[i];
        // Keys live apart from the entries: fetch a few ahead.
        if (i + 4 < count) __builtin_prefetch(entries[i + 4].key.data());
        // The first entry is stored whole and carries the prefix that the others leave out.
        size_t skip = first ? 0 : prefix;
        std::memcpy(p + pos, e.key.data() + skip, e.key.size() - skip);
        pos += e.key.size() - skip;
        p[pos++] = static_cast<uint8_t>(e.dataPage >> 16);
        p[pos++] = static_cast<uint8_t>(e.dataPage >> 8);
        p[pos++] = static_cast<uint8_t>(e.dataPage);
        p[pos++] = e.dataRow;
        if (!c.leaf)
            for (int i = 3; i >= 0; --i) p[pos++] = static_cast<uint8_t>(e.child >> (8 * i));
        assert(pos <= layout.maxEntryBytes());
        // The bit at the end offset is what decodePage reads as this entry's end.
        mask[pos / 8] = static_cast<uint8_t>(mask[pos / 8] | (1u << (pos % 8)));
        first = false;
    }
    std::memset(p + pos, 0, layout.pageSize - layout.entriesOffset() - pos);
    // Bytes 2-3 record the free space left behind the last entry.
    put16(out + 2, static_cast<uint16_t>(layout.pageSize - layout.entriesOffset() - pos));
}

}  // namespace jet::index
