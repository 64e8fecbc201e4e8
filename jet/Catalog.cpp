/*
 * Decodes a catalog property blob into the properties of an object and of each of its columns, and
 * turns a single property value into text. parsePropertyBlob walks length-prefixed chunks. A names
 * chunk adds to a shared list of strings, and property records in later blocks point into that
 * list by index, so names must come before the blocks that use them. Text is decoded one of two
 * ways, chosen by the Jet version: the Jet 4 text decoder, or the given code page for older files.
 */
#include "jet/Catalog.h"

#include <cstring>

#include "jet/ByteView.h"
#include "jet/RowCodec.h"
#include "jet/Text.h"

namespace jet {

namespace {

constexpr uint16_t kChunkNames = 0x80;

// The same version rule decodes names, block owners and the text values that propertyText returns.
std::string decodeName(ByteView b, JetVersion version, uint16_t codePage) {
    std::string s;
    if (version == JetVersion::Jet4)
        jet4TextToUtf8(b, s);
    else
        codePageToUtf8(b, codePage, s);
    return s;
}

}  // namespace

Result<PropertyMaps> parsePropertyBlob(const Bytes& blob, JetVersion version, uint16_t codePage) {
    PropertyMaps maps;
    ByteView v(blob.data(), blob.size());
    // Input shorter than the 4-byte signature, or with any other signature, is refused. All four
    // bytes are compared, so the string's terminating zero must be there too.
    if (v.size() < 4 || !((std::memcmp(v.data(), "MR2", 4) == 0) || (std::memcmp(v.data(), "KKD", 4) == 0)))
        return Status::notSupported("unknown property blob signature");
    std::vector<std::string> names;
    size_t pos = 4;
    // Each chunk is a 4-byte length that counts its own 6-byte header, then a 2-byte type. If the
    // length is under 6 or runs past the blob, parsing stops and keeps what was read so far,
    // because no later chunk could be located.
    while (v.has(pos, 6)) {
        uint32_t chunkLen = v.u32(pos);
        uint16_t type = v.u16(pos + 4);
        if (chunkLen < 6 || !v.has(pos, chunkLen)) break;
        ByteView chunk = v.sub(pos + 6, chunkLen - 6);
        if (type == kChunkNames) {
            size_t p = 0;
            // Each name is a 2-byte byte count followed by its bytes. A name's index is its
            // position across all names chunks read so far.
            while (chunk.has(p, 2)) {
                uint16_t len = chunk.u16(p);
                if (!chunk.has(p + 2, len)) break;
                names.push_back(decodeName(chunk.sub(p + 2, len), version, codePage));
                p += 2 + size_t(len);
            }
        } else if (chunk.has(0, 6)) {
            // Block: its own length, the name of the object or column, then the properties.
            uint32_t nameBlock = chunk.u32(0);
            uint16_t nameLen = chunk.u16(4);
            std::string owner;
            if (chunk.has(6, nameLen)) owner = decodeName(chunk.sub(6, nameLen), version, codePage);
            // A block of type 0 holds the object's own properties. Other blocks go to their owner
            // column's list, which operator[] creates on first use. If a block has no owner name
            // or nameBlock is 0, its properties are read but dropped.
            std::vector<Property>* target =
                nameBlock == 0 || owner.empty() || type == 0 ? nullptr : &maps.columnProperties[owner];
            bool objectBlock = type == 0;
            // Properties start at nameBlock when it covers at least the block header, otherwise
            // right after the name. For example, nameLen 8 with nameBlock 0 starts at offset 14.
            size_t p = nameBlock >= 6 ? nameBlock : 6 + nameLen;
            while (chunk.has(p, 8)) {
                uint16_t len = chunk.u16(p);
                // Each record has a 2-byte length that includes its 8-byte header. A length under
                // 8 would never advance p, so it ends the block.
                if (len < 8 || !chunk.has(p, len)) break;
                Property prop;
                prop.type = chunk.u8(p + 3);
                uint16_t nameIndex = chunk.u16(p + 4);
                uint16_t valueLen = chunk.u16(p + 6);
                // An unknown name index leaves the name empty, and a value that overruns its
                // record or the chunk leaves the value empty. The property is kept either way.
                if (nameIndex < names.size()) prop.name = names[nameIndex];
                if (chunk.has(p + 8, valueLen) && 8u + valueLen <= len)
                    prop.value.assign(chunk.data() + p + 8, chunk.data() + p + 8 + valueLen);
                if (objectBlock)
                    maps.objectProperties.push_back(std::move(prop));
                else if (target)
                    target->push_back(std::move(prop));
                p += len;
            }
        }
        pos += chunkLen;
    }
    return maps;
}

std::string propertyText(const Property& p, JetVersion version, uint16_t codePage) {
    ByteView b(p.value.data(), p.value.size());
    // The stored type code picks the rendering. Numbers are read as signed little-endian, a value
    // too short gives empty text, and any other type comes back as its raw bytes.
    switch (ColumnType(p.type)) {
        case ColumnType::Text:
        case ColumnType::Memo: return decodeName(b, version, codePage);
        case ColumnType::Boolean: return propertyBool(p) ? "True" : "False";
        case ColumnType::Byte: return b.size() >= 1 ? std::to_string(b.u8(0)) : "";
        case ColumnType::Integer: return b.size() >= 2 ? std::to_string(int16_t(b.u16(0))) : "";
        case ColumnType::Long: return b.size() >= 4 ? std::to_string(int32_t(b.u32(0))) : "";
        default: return std::string(p.value.begin(), p.value.end());
    }
}

// Any nonzero byte counts as true, so an empty value is false.
bool propertyBool(const Property& p) {
    for (uint8_t b : p.value)
        if (b != 0) return true;
    return false;
}

}  // namespace jet
