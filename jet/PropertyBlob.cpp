// Property lists of MSysObjects.LvProp. Layout: docs/format.md, "Properties".
#include "jet/PropertyBlob.h"

#include <algorithm>
#include <cstring>

#include "jet/SchemaLayout.h"

namespace jet {

namespace {

// Chunk kinds. A names chunk lists property names that properties refer to by index; each table or
// column chunk holds one named block of properties.
constexpr uint16_t kChunkNames = 0x0080;
constexpr uint16_t kChunkTable = 0x0000;
constexpr uint16_t kChunkColumn = 0x0001;

// Folds case byte by byte with std::tolower, so a lookup of "required" finds "Required".
bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Little-endian fields built byte by byte, so the result does not depend on host byte order.
uint16_t get16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t get32(const Bytes& b, size_t at) { return uint32_t(get16(b, at) | uint32_t(get16(b, at + 2)) << 16); }
void add16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void add32(Bytes& b, uint32_t v) {
    add16(b, uint16_t(v));
    add16(b, uint16_t(v >> 16));
}
// Patches a length written as a placeholder once the chunk's full size is known.
void set32(Bytes& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
}

}  // namespace

const Property* PropertyBlock::find(std::string_view propertyName) const {
    for (const auto& p : properties)
        if (equalNoCase(p.name, propertyName)) return &p;
    return nullptr;
}

// The header check compares four bytes, the three letters plus a zero, the same bytes encode
// writes. Each chunk starts with a 4-byte length that counts its own 6-byte header, then a 2-byte
// kind; chunks of other kinds are skipped by their length.
Result<PropertyBlob> PropertyBlob::decode(JetVersion v, const Bytes& b) {
    const char* magic = v == JetVersion::Jet4 ? "MR2" : "KKD";
    if (b.size() < 4 || std::memcmp(b.data(), magic, 4) != 0)
        return Status::corruption("column properties: unknown property list header");
    PropertyBlob blob;
    std::vector<std::string> names;
    size_t at = 4;
    // A tail shorter than a chunk header is ignored rather than reported.
    while (at + 6 <= b.size()) {
        uint32_t len = get32(b, at);
        uint16_t kind = get16(b, at + 4);
        if (len < 6 || at + len > b.size()) return Status::corruption("column properties: chunk overruns the list");
        size_t end = at + len;
        if (kind == kChunkNames) {
            for (size_t p = at + 6; p + 2 <= end;) {
                uint16_t n = get16(b, p);
                if (p + 2 + n > end) return Status::corruption("column properties: name overruns its chunk");
                names.push_back(schema::decodeText(v, b.data() + p + 2, n));
                p += 2 + n;
            }
        } else if (kind == kChunkTable || kind == kChunkColumn) {
            // After the chunk header come a 4-byte block length, counting itself and the
            // name-length field, and a 2-byte name length. Properties start at at + 6 + blockLen,
            // so a 10-byte name gives blockLen 16 and properties begin 22 bytes into the chunk.
            if (at + 12 > end) return Status::corruption("column properties: short block");
            uint32_t blockLen = get32(b, at + 6);
            uint16_t nameLen = get16(b, at + 10);
            if (at + 12 + nameLen > end || blockLen < 6u + nameLen || at + 6 + blockLen > end)
                return Status::corruption("column properties: block name overruns its chunk");
            PropertyBlock block;
            block.name = schema::decodeText(v, b.data() + at + 12, nameLen);
            block.column = kind == kChunkColumn;
            // Each property has a 2-byte total length, a ddl flag byte, a type byte, a 2-byte name
            // index and a 2-byte value length, then the value. Any bytes past 8 + vlen are stepped
            // over by plen.
            for (size_t p = at + 6 + blockLen; p + 8 <= end;) {
                uint16_t plen = get16(b, p);
                uint16_t index = get16(b, p + 4);
                uint16_t vlen = get16(b, p + 6);
                if (plen < 8 || p + plen > end || 8u + vlen > plen)
                    return Status::corruption("column properties: property overruns its block");
                Property prop;
                prop.ddl = b[p + 2] != 0;
                prop.type = b[p + 3];
                // Names are looked up among those decoded so far, so a names chunk must precede
                // the blocks using it; an unknown index yields an empty name.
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

// Names are collected first so that the names chunk, written before any block, holds every index.
// indexOf compares exactly, case included, so two spellings get two entries.
Bytes PropertyBlob::encode(JetVersion v) const {
    std::vector<std::string> names;
    auto indexOf = [&](const std::string& n) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == n) return uint16_t(i);
        names.push_back(n);
        return uint16_t(names.size() - 1);
    };
    for (const auto& blk : blocks)
        for (const auto& p : blk.properties) indexOf(p.name);

    Bytes out = v == JetVersion::Jet4 ? Bytes{'M', 'R', '2', 0} : Bytes{'K', 'K', 'D', 0};
    // The chunk length is written as 0 and patched once all names are in.
    size_t chunk = out.size();
    add32(out, 0);
    add16(out, kChunkNames);
    for (const auto& n : names) {
        Bytes t = schema::encodeText(v, n);
        add16(out, uint16_t(t.size()));
        out.insert(out.end(), t.begin(), t.end());
    }
    set32(out, chunk, uint32_t(out.size() - chunk));

    // When every block is a column block, an empty-named table block is written before them, so
    // the output always holds a table block.
    bool hasTable = std::any_of(blocks.begin(), blocks.end(), [](const PropertyBlock& b) { return !b.column; });
    auto writeBlock = [&](const PropertyBlock& blk) {
        size_t start = out.size();
        add32(out, 0);
        add16(out, blk.column ? kChunkColumn : kChunkTable);
        Bytes name = schema::encodeText(v, blk.name);
        // The block length counts its own 4 bytes, the 2-byte name length and the name, matching
        // decode's at + 6 + blockLen.
        add32(out, uint32_t(6 + name.size()));
        add16(out, uint16_t(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        for (const auto& p : blk.properties) {
            // Properties carry no padding, so each length is exactly 8 plus the value size.
            add16(out, uint16_t(8 + p.value.size()));
            out.push_back(p.ddl ? 1 : 0);
            out.push_back(p.type);
            add16(out, indexOf(p.name));
            add16(out, uint16_t(p.value.size()));
            out.insert(out.end(), p.value.begin(), p.value.end());
        }
        set32(out, start, uint32_t(out.size() - start));
    };
    if (!hasTable) writeBlock(PropertyBlock{});
    for (const auto& blk : blocks) writeBlock(blk);
    return out;
}

// Searches column blocks only, ignoring case; table blocks are never returned.
const PropertyBlock* PropertyBlob::column(std::string_view columnName) const {
    for (const auto& b : blocks)
        if (b.column && equalNoCase(b.name, columnName)) return &b;
    return nullptr;
}

// Returns the matching column block, or appends an empty one named as given and returns that.
PropertyBlock& PropertyBlob::columnBlock(std::string_view columnName) {
    for (auto& b : blocks)
        if (b.column && equalNoCase(b.name, columnName)) return b;
    PropertyBlock b;
    b.name = std::string(columnName);
    b.column = true;
    blocks.push_back(std::move(b));
    return blocks.back();
}

// A property whose name matches, ignoring case, is replaced in place and keeps its position;
// otherwise the new one is appended.
void PropertyBlob::setColumnProperty(std::string_view columnName, Property p) {
    PropertyBlock& b = columnBlock(columnName);
    for (auto& q : b.properties)
        if (equalNoCase(q.name, p.name)) {
            q = std::move(p);
            return;
        }
    b.properties.push_back(std::move(p));
}

// Text properties are typed Memo, flagged ddl, and hold the name's text encoded for the version.
Property textProperty(JetVersion v, std::string name, std::string_view text) {
    return Property{std::move(name), uint8_t(ColumnType::Memo), true, schema::encodeText(v, text)};
}

Property boolProperty(std::string name, bool value) {
    return Property{std::move(name), uint8_t(ColumnType::Boolean), true, Bytes{uint8_t(value ? 1 : 0)}};
}

// Required is written for every column, AllowZeroLength only for Text and Memo, and DefaultValue
// only when set; each replaces any entry of the same name.
void addColumnProperties(JetVersion v, PropertyBlob& blob, const ColumnDef& c) {
    if (c.defaultValue) blob.setColumnProperty(c.name, textProperty(v, "DefaultValue", *c.defaultValue));
    blob.setColumnProperty(c.name, boolProperty("Required", c.required));
    if (c.type == ColumnType::Text || c.type == ColumnType::Memo)
        blob.setColumnProperty(c.name, boolProperty("AllowZeroLength", c.allowZeroLength));
}

// Reads back what addColumnProperties writes, for columns that have a block. A missing property
// leaves the field as it was, and an empty boolean value is ignored.
void applyColumnProperties(JetVersion v, const PropertyBlob& blob, TableDef& table) {
    for (auto& c : table.columns) {
        const PropertyBlock* b = blob.column(c.name);
        if (!b) continue;
        if (const Property* p = b->find("DefaultValue"))
            c.defaultValue = schema::decodeText(v, p->value.data(), p->value.size());
        if (const Property* p = b->find("Required"); p && !p->value.empty()) c.required = p->value[0] != 0;
        if (const Property* p = b->find("AllowZeroLength"); p && !p->value.empty())
            c.allowZeroLength = p->value[0] != 0;
    }
}

}  // namespace jet
