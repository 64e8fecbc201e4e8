/*
 * Builds sort tables from chunked record bytes and looks up a character's record by index. The
 * constructor joins the chunks into one string and walks it record by record, storing each
 * record's start offset. code() then reads the record at that offset into a CharCode. Each named
 * table is built once on first use as a function-local static.
 */
#include "jet/index/SortTables.h"

#include <cassert>

namespace jet::detail {

namespace {

// Length in bytes of the record starting at `p`.
size_t recordLength(const uint8_t* p) {
    // The first byte gives the kind, and the length must match code()'s reading or every later
    // offset drifts. For example, Simple with p[1] = 3 is 5 bytes; International with p[1] = 2 and
    // p[4] = 1 is 2 + 2 + 1 + 1 = 6.
    switch (static_cast<CharKind>(p[0])) {
        case CharKind::Ignored:
        case CharKind::HighSurrogate:
        case CharKind::LowSurrogate: return 1;
        case CharKind::Simple:
        case CharKind::Significant:
        case CharKind::Unprintable: return 2u + p[1];
        case CharKind::UnprintableExt: return 2;
        case CharKind::International:
        case CharKind::InternationalExt1:
        case CharKind::InternationalExt2: return 2u + p[1] + 1u + p[2 + p[1]];
    }
    assert(false && "bad sort table record");
    return 1;
}

}  // namespace

// The asserts check the joined bytes and the records found against the declared counts, in debug
// builds only.
SortTable::SortTable(const SortTableData& data) {
    m_bytes.reserve(data.byteCount);
    for (size_t i = 0; i < data.chunkCount; ++i) m_bytes.append(data.chunks[i].bytes, data.chunks[i].length);
    assert(m_bytes.size() == data.byteCount);
    m_offsets.reserve(data.recordCount);
    const auto* base = reinterpret_cast<const uint8_t*>(m_bytes.data());
    size_t pos = 0;
    while (pos < m_bytes.size()) {
        m_offsets.push_back(static_cast<uint32_t>(pos));
        pos += recordLength(base + pos);
    }
    assert(m_offsets.size() == data.recordCount);
}

const SortTable& SortTable::generalLegacy() {
    static const SortTable table(kGeneralLegacy);
    return table;
}

const SortTable& SortTable::general() {
    static const SortTable table(kGeneral);
    return table;
}

const SortTable& SortTable::general97() {
    static const SortTable table(kGeneral97);
    return table;
}

CharCode SortTable::code(uint32_t index) const {
    CharCode c;
    // An index past the last record yields a default CharCode.
    if (index >= m_offsets.size()) return c;
    const auto* p = reinterpret_cast<const uint8_t*>(m_bytes.data()) + m_offsets[index];
    c.kind = static_cast<CharKind>(p[0]);
    switch (c.kind) {
        case CharKind::Ignored:
        case CharKind::HighSurrogate:
        case CharKind::LowSurrogate: break;
        case CharKind::Simple:
        case CharKind::Significant:
        case CharKind::Unprintable:
            c.inlineLen = p[1];
            c.inlineBytes = p + 2;
            break;
        case CharKind::UnprintableExt: c.modifier = p[1]; break;
        case CharKind::International:
        case CharKind::InternationalExt1:
        case CharKind::InternationalExt2:
            c.inlineLen = p[1];
            c.inlineBytes = p + 2;
            c.extraLen = p[2 + p[1]];
            // An empty extra run leaves extraBytes null.
            c.extraBytes = c.extraLen ? p + 3 + p[1] : nullptr;
            break;
    }
    return c;
}

}  // namespace jet::detail
