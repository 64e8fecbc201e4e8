/*
 * Parses the header page: checks its signature and version byte, unmasks the masked span, reads
 * the database's settings, and decodes the stored password, whose masking in Jet 4 files depends
 * on the creation date. readHeader() also sets the pager's page size and database key;
 * checkPassword() compares against the decoded password.
 */
#include "jet/file/Header.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "jet/file/Rc4.h"
#include "jet/row/Text.h"

namespace jet {

namespace {

constexpr char kMagicJet[] = "Standard Jet DB";

Status unrecognized(const Pager& pager) {
    return Status(StatusCode::Corruption, "Unrecognized database format '" + pager.path() + "'.", 3343);
}

}  // namespace

Result<Header> readHeader(Pager& pager) {
    constexpr size_t kHeaderBytes = 0x100;
    if (pager.fileSize() < 2048) return unrecognized(pager);
    std::vector<uint8_t> raw(kHeaderBytes);
    JET_TRY(pager.readRaw(0, raw.data(), raw.size()));
    // sizeof kMagicJet counts the terminating zero, so the text and the zero byte after it must
    // both match.
    if (raw[0] != kPageHeader || raw[1] != 0x01 || raw[2] != 0 || raw[3] != 0 ||
        std::memcmp(raw.data() + 4, kMagicJet, sizeof kMagicJet) != 0)
        return unrecognized(pager);
    Header h;
    switch (raw[kHeaderVersionOffset]) {
        case 0: h.format = &kJet3Format; break;
        case 1: h.format = &kJet4Format; break;
        default: return unrecognized(pager);
    }
    const Format& f = *h.format;
    // The file must hold three whole pages of the chosen format; with 4096-byte pages that is
    // 12288 bytes.
    if (pager.fileSize() < uint64_t(f.pageSize) * 3) return unrecognized(pager);
    rc4Apply(kHeaderMaskKey, raw.data() + kHeaderMaskedOffset, f.headerMaskLength);
    ByteView v(raw.data(), raw.size());

    h.info.version = f.version;
    h.info.pageSize = f.pageSize;
    pager.setPageSize(f.pageSize);
    h.info.pageCount = pager.pageCount();
    h.info.codePage = v.u16(kHeaderCodePage);
    h.databaseKey = v.u32(kHeaderDatabaseKey);
    h.info.encoded = h.databaseKey != 0;
    if (f.jet4()) {
        h.info.sortOrder = v.u16(kHeaderSortOrderJet4);
        h.info.sortVersion = v.u8(kHeaderSortOrderJet4 + 3);
        h.info.created = DateTime{v.f64(kHeaderCreated)};
    } else {
        h.info.sortOrder = v.u16(kHeaderSortOrderJet3);
    }

    std::vector<uint8_t> pwd(raw.begin() + kHeaderPassword, raw.begin() + kHeaderPassword + f.passwordLength);
    if (f.jet4()) {
        double created = h.info.created.days;
        // The key is the date's whole days, 0 when not finite or out of int32 range; 36526.75
        // gives 36526, whose four bytes mask password byte i by i mod 4.
        int32_t key = std::isfinite(created) && std::fabs(created) < 2e9 ? int32_t(created) : 0;
        uint8_t mask[4];
        std::memcpy(mask, &key, 4);
        for (size_t i = 0; i < pwd.size(); ++i) pwd[i] ^= mask[i % 4];
        // The password ends at the first all-zero UCS-2 unit or at the field's end.
        size_t chars = 0;
        while (chars < pwd.size() / 2 && (pwd[2 * chars] | pwd[2 * chars + 1]) != 0) ++chars;
        ucs2ToUtf8(ByteView(pwd.data(), chars * 2), h.password);
    } else {
        // Jet 3 applies no date mask; the password ends at the first zero byte and is in the
        // database's code page.
        size_t len = 0;
        while (len < pwd.size() && pwd[len] != 0) ++len;
        codePageToUtf8(ByteView(pwd.data(), len), h.info.codePage, h.password);
    }
    h.info.hasPassword = !h.password.empty();
    pager.setDatabaseKey(h.databaseKey);
    return h;
}

Status checkPassword(const Header& header, const std::string& given) {
    // Compared byte for byte as UTF-8, so the given text must match exactly.
    if (header.password.empty() || header.password == given) return Status::ok();
    return Status::invalidArgument("Not a valid password.", 3031);
}

}  // namespace jet
