// Property lists of MSysObjects.LvProp. Layout: docs/format.md, "Properties".
#include "jet/schema/PropertyBlob.h"

#include <algorithm>
#include <cstring>

#include "jet/Coding.h"
#include "jet/row/Text.h"
#include "jet/schema/SchemaLayout.h"

namespace jet {

namespace {

// Chunk kinds that follow the 4-byte header. Each chunk starts with a 32-bit length that counts
// its own 6-byte head, followed by this 16-bit kind.
constexpr uint16_t kChunkNames = 0x0080;
constexpr uint16_t kChunkTable = 0x0000;
constexpr uint16_t kChunkColumn = 0x0001;

}  // namespace

// Linear search by case-insensitive name. When names repeat, the first match wins.
const Property* PropertyBlock::find(std::string_view propertyName) const {
    for (const auto& p : properties)
        if (sameName(p.name, propertyName)) return &p;
    return nullptr;
}

Result<PropertyBlob> PropertyBlob::decode(JetVersion v, const Bytes& b) {
    // The 4-byte compare includes the literal's terminating zero, which matches the header that
    // encode writes.
    const char* magic = v == JetVersion::Jet4 ? "MR2" : "KKD";
    if (b.size() < 4 || std::memcmp(b.data(), magic, 4) != 0)
        return Status::corruption("column properties: unknown property list header");
    PropertyBlob blob;
    std::vector<std::string> names;
    size_t at = 4;
    // Walks chunk by chunk until fewer than 6 bytes remain. Trailing bytes too short for a chunk
    // head are ignored, and chunks of any other kind are skipped through `at = end`.
    while (at + 6 <= b.size()) {
        uint32_t len = get32(b, at);
        uint16_t kind = get16(b, at + 4);
        if (len < 6 || at + len > b.size()) return Status::corruption("column properties: chunk overruns the list");
        size_t end = at + len;
        if (kind == kChunkNames) {
            // Names accumulate across every names chunk in order. A property's index can therefore
            // only refer to names read from earlier chunks.
            for (size_t p = at + 6; p + 2 <= end;) {
                uint16_t n = get16(b, p);
                if (p + 2 + n > end) return Status::corruption("column properties: name overruns its chunk");
                names.push_back(decodeText(v, ByteView(b.data() + p + 2, n)));
                p += 2 + n;
            }
        } else if (kind == kChunkTable || kind == kChunkColumn) {
            if (at + 12 > end) return Status::corruption("column properties: short block");
            // blockLen counts from at+6: its own 4 bytes, the 2-byte name length and the name. A
            // 4-byte name gives blockLen 10, so the properties begin at at+16.
            uint32_t blockLen = get32(b, at + 6);
            uint16_t nameLen = get16(b, at + 10);
            if (at + 12 + nameLen > end || blockLen < 6u + nameLen || at + 6 + blockLen > end)
                return Status::corruption("column properties: block name overruns its chunk");
            PropertyBlock block;
            block.name = decodeText(v, ByteView(b.data() + at + 12, nameLen));
            block.column = kind == kChunkColumn;
            for (size_t p = at + 6 + blockLen; p + 8 <= end;) {
                uint16_t plen = get16(b, p);
                uint16_t index = get16(b, p + 4);
                uint16_t vlen = get16(b, p + 6);
                // Each property is a 2-byte total length, a ddl byte, a type byte, a 2-byte name
                // index, a 2-byte value length and the value. A 1-byte value gives plen 9; when
                // plen exceeds 8+vlen, the extra bytes are skipped.
                if (plen < 8 || p + plen > end || 8u + vlen > plen)
                    return Status::corruption("column properties: property overruns its block");
                Property prop;
                prop.ddl = b[p + 2] != 0;
                prop.type = b[p + 3];
                // An index past the names read so far yields an empty name rather than an error.
                prop.name = index < names.size() ? names[index] : std::string();
                prop.value.assign(b.begin() + long(p + 8), b.begin() + long(p + 8 + vlen));
                block.properties.push_back(std::move(prop));
                p += plen;
            }
            blob.blocks.push_back(std::move(block));
        }
        at = end;
    }
    return blob;
}

Result<Bytes> PropertyBlob::encode(JetVersion v) const {
    std::vector<std::string> names;
    // Assigns indexes in order of first appearance, and repeated names share one entry.
    auto indexOf = [&](const std::string& n) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == n) return uint16_t(i);
        names.push_back(n);
        return uint16_t(names.size() - 1);
    };
    // Collecting every name first puts them all in the names chunk ahead of the blocks, so the
    // lookups inside writeBlock only ever find existing entries.
    for (const auto& blk : blocks)
        for (const auto& p : blk.properties) indexOf(p.name);

    Bytes out = v == JetVersion::Jet4 ? Bytes{'M', 'R', '2', 0} : Bytes{'K', 'K', 'D', 0};
    size_t chunk = out.size();
    // Length placeholder, patched by put32 once the chunk's size is known. Each block below
    // follows the same pattern.
    appendLe<uint32_t>(out, 0);
    appendLe<uint16_t>(out, kChunkNames);
    for (const auto& n : names) {
        auto t = encodeText(v, n);
        if (!t) return t.status();
        appendLe<uint16_t>(out, uint16_t(t->size()));
        out.insert(out.end(), t->begin(), t->end());
    }
    put32(out, chunk, uint32_t(out.size() - chunk));

    // When every block belongs to a column, an empty unnamed table block is written ahead of them.
    // The output therefore holds a table block even when `blocks` has none.
    bool hasTable = std::any_of(blocks.begin(), blocks.end(), [](const PropertyBlock& b) { return !b.column; });
    auto writeBlock = [&](const PropertyBlock& blk) -> Status {
        auto name = encodeText(v, blk.name);
        if (!name) return name.status();
        size_t start = out.size();
        appendLe<uint32_t>(out, 0);
        appendLe<uint16_t>(out, blk.column ? kChunkColumn : kChunkTable);
        // Six plus the name length, the same value decode checks before reading the properties.
        appendLe<uint32_t>(out, uint32_t(6 + name->size()));
        appendLe<uint16_t>(out, uint16_t(name->size()));
        out.insert(out.end(), name->begin(), name->end());
        for (const auto& p : blk.properties) {
            appendLe<uint16_t>(out, uint16_t(8 + p.value.size()));
            out.push_back(p.ddl ? 1 : 0);
            out.push_back(p.type);
            appendLe<uint16_t>(out, indexOf(p.name));
            appendLe<uint16_t>(out, uint16_t(p.value.size()));
            out.insert(out.end(), p.value.begin(), p.value.end());
        }
        put32(out, start, uint32_t(out.size() - start));
        return Status::ok();
    };
    if (!hasTable) JET_TRY(writeBlock(PropertyBlock{}));
    for (const auto& blk : blocks) JET_TRY(writeBlock(blk));
    return out;
}

const PropertyBlock* PropertyBlob::column(std::string_view columnName) const {
    for (const auto& b : blocks)
        if (b.column && sameName(b.name, columnName)) return &b;
    return nullptr;
}

// Returns a reference into `blocks`. A later call that appends a new block can invalidate it.
PropertyBlock& PropertyBlob::columnBlock(std::string_view columnName) {
    for (auto& b : blocks)
        if (b.column && sameName(b.name, columnName)) return b;
    PropertyBlock b;
    b.name = std::string(columnName);
    b.column = true;
    blocks.push_back(std::move(b));
    return blocks.back();
}

// A property whose name matches case-insensitively is replaced in place and keeps its position;
// otherwise the new one is appended.
void PropertyBlob::setColumnProperty(std::string_view columnName, Property p) {
    PropertyBlock& b = columnBlock(columnName);
    for (auto& q : b.properties)
        if (sameName(q.name, p.name)) {
            q = std::move(p);
            return;
        }
    b.properties.push_back(std::move(p));
}

Result<Property> textProperty(JetVersion v, std::string name, std::string_view text) {
    auto stored = encodeText(v, text);
    if (!stored) return stored.status();
    return Property{std::move(name), uint8_t(ColumnType::Memo), true, std::move(*stored)};
}

Property boolProperty(std::string name, bool value) {
    return Property{std::move(name), uint8_t(ColumnType::Boolean), true, Bytes{uint8_t(value ? 1 : 0)}};
}

// Writes DefaultValue only when one is set. Required is always written, even when false, and
// AllowZeroLength is written last.
Status addColumnProperties(JetVersion v, PropertyBlob& blob, const ColumnDef& c) {
    if (c.defaultValue) {
        auto defaultValue = textProperty(v, "DefaultValue", *c.defaultValue);
        if (!defaultValue) return defaultValue.status();
        blob.setColumnProperty(c.name, std::move(*defaultValue));
    }
    blob.setColumnProperty(c.name, boolProperty("Required", c.required));
    if (c.type == ColumnType::Text || c.type == ColumnType::Memo)
        blob.setColumnProperty(c.name, boolProperty("AllowZeroLength", c.allowZeroLength));
    return Status::ok();
}

// Columns without a block keep their current values. An empty Required or AllowZeroLength value
// leaves that flag as it was, but any DefaultValue found, even an empty one, replaces the default.
void applyColumnProperties(JetVersion v, const PropertyBlob& blob, TableDef& table) {
    for (auto& c : table.columns) {
        const PropertyBlock* b = blob.column(c.name);
        if (!b) continue;
        if (const Property* p = b->find("DefaultValue"))
            c.defaultValue = decodeText(v, ByteView(p->value.data(), p->value.size()));
        if (const Property* p = b->find("Required"); p && !p->value.empty()) c.required = p->value[0] != 0;
        if (const Property* p = b->find("AllowZeroLength"); p && !p->value.empty())
            c.allowZeroLength = p->value[0] != 0;
    }
}

}  // namespace jet
