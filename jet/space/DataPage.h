// Editing of data pages in memory (docs/format.md, "Data pages"): the header, the slot table that grows from the
// front, and rows stored from the end of the page towards the front. Long-value pages are data pages whose owner
// field holds "LVAL".
#pragma once

#include <cstdint>
#include <utility>

#include "jet/Jet.h"

namespace jet::datapage {

constexpr uint16_t kDeleted = 0x8000;
constexpr uint16_t kForwarded = 0x4000;
constexpr uint16_t kOffsetMask = 0x1FFF;

struct Layout {
    uint32_t pageSize;
    uint16_t rowCountOffset;  // 8 (Jet 3) or 12 (Jet 4)
    uint16_t slotsOffset;     // 10 or 14
    static Layout of(JetVersion v);
};

// A new empty data page owned by the table whose definition is on `owner`; `longValues` writes "LVAL" instead.
void init(uint8_t* page, const Layout& l, uint32_t owner, bool longValues);

uint16_t freeSpace(const uint8_t* page);
uint16_t rowCount(const uint8_t* page, const Layout& l);
uint16_t slotWord(const uint8_t* page, const Layout& l, uint16_t slot);
void setSlotWord(uint8_t* page, const Layout& l, uint16_t slot, uint16_t word);
// [start, end) of a slot's bytes.
std::pair<uint16_t, uint16_t> rowBounds(const uint8_t* page, const Layout& l, uint16_t slot);

// Whether a row of `length` bytes fits (slot entry included) and the page has a free slot.
bool fits(const uint8_t* page, const Layout& l, size_t length, uint16_t maxRows);
// Adds a row below the lowest one; returns its slot. The caller checked fits().
uint16_t addRow(uint8_t* page, const Layout& l, const uint8_t* data, size_t length, uint16_t flags);

// Bytes in use by live rows, plus the slot table; used by the integrity check.
size_t usedBytes(const uint8_t* page, const Layout& l);

// Whether a slot's bytes are no longer needed: deleted rows and retired copies of moved rows carry both flags. A
// slot with the deleted flag alone holds the bytes of a forwarded row and stays.
bool dead(uint16_t slotWord);
// Free bytes once the page is compacted: the gap between the slot table and the rows plus the bytes of dead slots.
size_t reclaimable(const uint8_t* page, const Layout& l);
// Whether a row of `length` bytes fits once the page is compacted.
bool fitsCompacted(const uint8_t* page, const Layout& l, size_t length, uint16_t maxRows);
// Packs the live rows against the end of the page, each keeping its slot number and flags; dead slots keep their
// flags with no bytes. With `slot` given, that slot's bytes become `data` (`length` bytes) on the way; false, with
// the page unchanged, when they do not fit. The free-space word is set to the gap left.
bool compact(uint8_t* page, const Layout& l, int slot = -1, const uint8_t* data = nullptr, size_t length = 0);
// Whether no slot of the page holds a live row (or a forwarded row's bytes).
bool empty(const uint8_t* page, const Layout& l);

}  // namespace jet::datapage
