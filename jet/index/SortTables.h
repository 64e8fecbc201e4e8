// The text sort-code tables built into the engine, and the per-character codes read from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jet::detail {

struct SortTableChunk {
    const char* bytes;
    size_t length;
};

// Packed records as written by scripts/gen_sort_tables.py.
struct SortTableData {
    const SortTableChunk* chunks;
    size_t chunkCount;
    size_t byteCount;
    size_t recordCount;
};

extern const SortTableData kGeneralLegacy;
extern const SortTableData kGeneral;
extern const SortTableData kGeneral97;
extern const uint16_t kGeneral97Mappings[][2];  // code point above 0xFF -> index in the Jet 3 table
extern const size_t kGeneral97MappingCount;

enum class CharKind : uint8_t {
    Ignored = 0,
    Simple = 1,             // inline codes only
    International = 2,      // inline codes plus an accent code
    Unprintable = 3,        // codes kept apart, after the text
    UnprintableExt = 4,     // adds to the previous accent code
    InternationalExt1 = 5,  // inline, accent code and a flag of 2
    InternationalExt2 = 6,  // inline, accent code and a flag of 3
    Significant = 7,        // Jet 3: letter that may carry an accent
    HighSurrogate = 8,
    LowSurrogate = 9,
};

struct CharCode {
    CharKind kind = CharKind::Ignored;
    const uint8_t* inlineBytes = nullptr;  // also the unprintable codes
    uint8_t inlineLen = 0;
    const uint8_t* extraBytes = nullptr;
    uint8_t extraLen = 0;
    uint8_t modifier = 0;
};

class SortTable {
public:
    static const SortTable& generalLegacy();
    static const SortTable& general();
    static const SortTable& general97();

    // Code of a character; characters beyond the table are ignored.
    CharCode code(uint32_t index) const;
    size_t size() const { return m_offsets.size(); }

private:
    explicit SortTable(const SortTableData& data);
    std::string m_bytes;
    std::vector<uint32_t> m_offsets;
};

}  // namespace jet::detail
