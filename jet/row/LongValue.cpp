/*
 * Reads the data of a memo or OLE value from its 12-byte row field. The first word holds the
 * length and two flag bits, and the second holds a row pointer. Inline data follows the header in
 * the field itself. Otherwise lvalRow fetches the pointed-to row after checking its page type,
 * slot count and deleted flag. readLongValue then copies from that one row, or walks a chain of
 * rows, and appends the result to the caller's buffer.
 */
#include "jet/row/LongValue.h"

#include <unordered_set>

#include "jet/schema/TableDefinition.h"
#include "jet/space/UsageMap.h"

namespace jet {

namespace {

// The bytes of the long-value row at `ptr`.
Result<ByteView> lvalRow(Pager& pager, const Format& f, RowPointer ptr, PageRef& hold) {
    auto pg = pager.page(ptr.page);
    JET_TRY(pg);
    // hold keeps the page referenced so the returned view into its bytes stays valid; the caller
    // must copy out of the view before its next call replaces hold.
    hold = *pg;
    if (hold->view().u8(0) != kPageData)
        return pager.corruption(ptr.page, 0, "long-value pointer does not lead to a data page");
    auto count = slotCount(pager, f, *hold);
    JET_TRY(count);
    if (ptr.row >= *count)
        return pager.corruption(ptr.page, f.dataRowCount,
                                "long-value row " + std::to_string(ptr.row) + " does not exist");
    auto loc = locateRow(pager, f, *hold, ptr.row);
    JET_TRY(loc);
    if (loc->deleted) return pager.corruption(ptr.page, f.dataSlots + 2 * ptr.row, "long-value row is deleted");
    return hold->view().sub(loc->start, loc->end - loc->start);
}

}  // namespace

Status readLongValue(Pager& pager, const Format& f, ByteView field, uint32_t page, size_t offset,
                     std::vector<uint8_t>& out) {
    if (field.size() < kLongValueHeaderSize)
        return pager.corruption(page, offset, "long-value field of " + std::to_string(field.size()) + " bytes");
    uint32_t head = field.u32(0);
    uint32_t length = head & kLongValueLengthMask;
    RowPointer ptr = RowPointer::fromRaw(field.u32(4));
    // Checked before the chain branch reserves length bytes, so a damaged header cannot trigger a
    // huge reservation.
    if (length > kMaxLongValue) return pager.corruption(page, offset, "impossible long-value length");
    if (head & kLongValueInline) {
        if (length > field.size() - kLongValueHeaderSize)
            return pager.corruption(page, offset, "inline long value longer than its field");
        out.insert(out.end(), field.data() + kLongValueHeaderSize, field.data() + kLongValueHeaderSize + length);
        return Status::ok();
    }
    if (length == 0) return Status::ok();
    PageRef hold;
    if (head & kLongValueSinglePage) {
        auto row = lvalRow(pager, f, ptr, hold);
        JET_TRY(row);
        if (length > row->size()) return pager.corruption(ptr.page, 0, "long value longer than its row");
        out.insert(out.end(), row->data(), row->data() + length);
        return Status::ok();
    }
    // Chain: each row starts with the pointer to the next one.
    std::unordered_set<uint32_t> seen;
    size_t start = out.size();
    out.reserve(start + length);
    while (out.size() - start < length) {
        if (ptr.isNull()) return pager.corruption(page, offset, "long-value chain ends before its length");
        // The raw pointer identifies a row, so revisiting one means the chain loops; without this
        // set, a cycle of rows holding only their 4-byte link would add nothing and never end.
        if (!seen.insert(ptr.raw()).second) return pager.corruption(ptr.page, 0, "cycle in a long-value chain");
        auto row = lvalRow(pager, f, ptr, hold);
        JET_TRY(row);
        if (row->size() < 4) return pager.corruption(ptr.page, 0, "long-value chain row too short");
        // The last row may hold more than is still needed: e.g. length 5000 over rows with
        // 4000-byte payloads takes 4000, then 1000.
        size_t take = std::min<size_t>(row->size() - 4, length - (out.size() - start));
        out.insert(out.end(), row->data() + 4, row->data() + 4 + take);
        ptr = RowPointer::fromRaw(row->u32(0));
    }
    return Status::ok();
}

}  // namespace jet
