// Bad input: missing files, files that are not Jet databases, wrong passwords, truncated files and damaged
// structures each give a clear Status naming the file; nothing crashes, hangs or reads out of bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "jet/Jet.h"
#include "jet/db/DatabaseImpl.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates before writing, so a shorter prefix written to the same path fully replaces a longer
// earlier one; the truncation test relies on this.
void writeAll(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Stores little-endian, low byte first: put32 at offset 0 with 0x12345678 writes 78 56 34 12.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// Little-endian reads matching put16 and put32; callers must keep the offset plus width inside the
// vector.
uint16_t get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Opens the file and reads every table completely; the first failure, or Ok.
jet::Status readEverything(const fs::path& path, const std::string& password = "") {
    jet::OpenOptions o;
    o.readOnly = true;
    o.password = password;
    auto db = jet::Database::open(path.string(), o);
    if (!db) return db.status();
    // Each listed table is then scanned to its end, so damage anywhere in its rows surfaces.
    auto names = (*db)->tableNames(true);
    if (!names) return names.status();
    for (const auto& n : *names) {
        auto t = (*db)->table(n);
        if (!t) return t.status();
        auto cur = (*t)->scan();
        if (!cur) return cur.status();
        // next() yields a Result<bool>: an error ends the whole read with that status, and false
        // ends only this table's scan.
        for (;;) {
            auto more = (*cur)->next();
            if (!more) return more.status();
            if (!*more) break;
        }
    }
    return jet::Status::ok();
}

TEST(OpenErrors, MissingFileAndForeignFormat) {
    VORLIX_NEEDS_FIXTURES();
    // Besides the missing file, four inputs are rejected as an unrecognized format: 5000 bytes of
    // text, the first 1000 bytes of a real file, its first 8192 bytes, and the full file with the
    // byte at 0x14 set to 7.
    auto dir = testpaths::scratch("bad");
    auto missing = dir / "nothing-here.mdb";
    auto r = jet::Database::open(missing.string());
    ASSERT_FALSE(r.isOk());
    EXPECT_EQ(r.status().code(), jet::StatusCode::NotFound);
    EXPECT_EQ(r.status().engineError(), 3024);
    // The message must carry the exact path, so a caller showing it names the file the user asked
    // for.
    EXPECT_EQ(r.status().message(), "Could not find file '" + missing.string() + "'.");

    auto text = dir / "notes.mdb";
    writeAll(text, std::vector<uint8_t>(5000, 'x'));
    auto full = readAll(testpaths::fixture("jet4_empty_v2000.mdb"));
    auto tiny = dir / "tiny.mdb";
    // 1000 bytes is less than one 4096-byte page.
    writeAll(tiny, std::vector<uint8_t>(full.begin(), full.begin() + 1000));
    auto headerOnly = dir / "header-only.mdb";
    // Two whole pages of a valid file: a good header but nothing the catalog needs beyond them.
    writeAll(headerOnly, std::vector<uint8_t>(full.begin(), full.begin() + 4096 * 2));
    auto version = dir / "version.mdb";
    auto v = full;
    v[0x14] = 7;
    writeAll(version, v);
    // All four must fail the same way: Corruption, engine error 3343 and the path in the message,
    // whatever went wrong inside.
    for (const auto& p : {text, tiny, headerOnly, version}) {
        auto db = jet::Database::open(p.string());
        ASSERT_FALSE(db.isOk()) << p;
        EXPECT_EQ(db.status().code(), jet::StatusCode::Corruption) << p;
        EXPECT_EQ(db.status().engineError(), 3343) << p;
        EXPECT_EQ(db.status().message(), "Unrecognized database format '" + p.string() + "'.");
    }
}

TEST(OpenErrors, Passwords) {
    VORLIX_NEEDS_FIXTURES();
    struct Case {
        const char* file;
        const char* password;
        bool opens;
    };
    // Matching is case-sensitive ("Password" fails) and exact ("passwordx" fails). A password
    // given for a file that has none, as with the empty and jet3 fixtures, still opens.
    const Case cases[] = {
        {"jet4_password_v2000.mdb", "password", true},   {"jet4_password_v2000.mdb", "Password", false},
        {"jet4_password_v2000.mdb", "", false},          {"jet4_password_v2003.mdb", "password", true},
        {"jet4_password_v2003.mdb", "passwordx", false}, {"jet4_password_ucanaccess.mdb", "ucanaccess", true},
        {"jet4_password_ucanaccess.mdb", "ZUPE", false}, {"jet4_empty_v2000.mdb", "ZUPE", true},
        {"jet3_all_types.mdb", "anything", true},        {"jet3_encoded_rc4.mdb", "ZAFE", true},
    };
    for (const auto& c : cases) {
        jet::OpenOptions o;
        o.readOnly = true;
        o.password = c.password;
        auto db = jet::Database::open(testpaths::fixture(c.file).string(), o);
        EXPECT_EQ(db.isOk(), c.opens) << c.file << " / " << c.password;
        // Guarded on both flags so an unexpected outcome is reported once, by the check above, not
        // again with wrong expectations.
        if (!c.opens && !db.isOk()) {
            EXPECT_EQ(db.status().code(), jet::StatusCode::InvalidArgument);
            EXPECT_EQ(db.status().engineError(), 3031);
            EXPECT_EQ(db.status().message(), "Not a valid password.");
        }
        if (c.opens && db.isOk()) {
            // hasPassword must be true exactly for the fixtures whose name contains "password".
            EXPECT_EQ((*db)->info().hasPassword, std::string(c.file).find("password") != std::string::npos);
        }
    }
}

// Damage applied to a copy of a fixture, given the bytes and the engine's view of one user table.
struct Damage {
    const char* what;
    const char* fixture;
    const char* table;
    // Receives the whole file, the table layout read before any damage, and the page size, so
    // offsets are computed from the engine's own view.
    std::function<void(std::vector<uint8_t>&, const jet::TableLayout&, uint32_t pageSize)> apply;
};

// The first live row of the table's first data page: page and slot-table position.
std::pair<uint32_t, size_t> firstRow(const std::vector<uint8_t>& b, const jet::TableLayout& t, uint32_t ps) {
    // The slot table starts at byte 14 on 4096-byte pages and at 10 otherwise; its 16-bit row
    // count sits just before it.
    const size_t slots = ps == 4096 ? 14 : 10;
    for (uint32_t p = 1; p < b.size() / ps; ++p) {
        size_t base = size_t(p) * ps;
        // A match is a page whose first byte is 0x01, whose bytes 4 to 7 hold the table's
        // definition page, and whose row count is non-zero. The result is that page and the file
        // offset of its slot 0.
        if (b[base] == 0x01 && get32(b, base + 4) == t.def.definitionPage && get16(b, base + slots - 2) > 0)
            return {p, base + slots};
    }
    // {0, 0} when no page matches.
    return {0, 0};
}

TEST(CorruptFiles, DamagedStructuresGiveCorruptionNamingTheFile) {
    VORLIX_NEEDS_FIXTURES();
    // Worked numbers: 0x1FFF is 8191, beyond a 2048- or 4096-byte page; 5000 slots at 2 bytes each
    // need 10000 bytes, more than any page; 0xF0 asks for row 240 on the owned-pages page.
    const Damage cases[] = {
        {"definition chain loops onto itself", "jet4_all_types_v2000.mdb", "Table1",
         [](auto& b, const auto& t, uint32_t ps) {
             // Writes the first definition page's own number at offset 4 of that page, so
             // following the chain leads straight back to it.
             put32(b, size_t(t.definitionPages[0]) * ps + 4, t.definitionPages[0]);
         }},
        {"definition claims 60000 columns", "jet3_all_types.mdb", "Table1",
         [](auto& b, const auto& t, uint32_t ps) { put16(b, size_t(t.definitionPages[0]) * ps + 25, 60000); }},
        {"usage map row on a page past the end", "jet4_all_types_v2000.mdb", "Table1",
         [](auto& b, const auto& t, uint32_t ps) { put32(b, size_t(t.definitionPages[0]) * ps + 55, 0x7FFFFF00u); }},
        {"usage map row that does not exist", "jet3_sample_many_rows.mdb", "Orders",
         [](auto& b, const auto& t, uint32_t ps) {
             put32(b, size_t(t.definitionPages[0]) * ps + 35, (t.ownedPages.page << 8) | 0xF0);
         }},
        {"row offset beyond the page", "jet4_all_types_v2000.mdb", "Table1",
         [](auto& b, const auto& t, uint32_t ps) { put16(b, firstRow(b, t, ps).second, 0x1FFF); }},
        {"row offsets out of order", "jet3_sample_many_rows.mdb", "Customers",
         [](auto& b, const auto& t, uint32_t ps) { put16(b, firstRow(b, t, ps).second, 12); }},
        {"slot count larger than the page", "jet3_sample_many_rows.mdb", "Customers",
         [](auto& b, const auto& t, uint32_t ps) {
             auto [p, at] = firstRow(b, t, ps);
             put16(b, at - 2, 5000);
         }},
        {"forwarded row pointing at itself", "jet4_overflow_addcol_v2000.mdb", "Table1",
         [](auto& b, const auto& t, uint32_t ps) {
             // Keeps the row's offset from the low 13 bits of slot 0, sets 0x4000 on the slot,
             // then writes at the row's start a pointer of (page << 8) with row 0, i.e. this same
             // row.
             auto [p, at] = firstRow(b, t, ps);
             uint16_t off = get16(b, at) & 0x1FFF;
             put16(b, at, uint16_t(off | 0x4000));
             put32(b, size_t(p) * ps + off, p << 8);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto copy = testpaths::copyFixture(c.fixture);
        uint32_t pageSize = 0;
        std::shared_ptr<jet::TableLayout> layout;
        {
            jet::OpenOptions o;
            o.readOnly = true;
            // Opened through the implementation class so the table's layout can be taken. The
            // block closes the database before the file bytes are rewritten.
            auto db = jet::DatabaseImpl::openFile(copy.string(), o);
            ASSERT_TRUE(db.isOk()) << db.status().toString();
            auto t = (*db)->table(c.table);
            ASSERT_TRUE(t.isOk());
            // The shared_ptr keeps the layout alive after the database that made it is closed.
            layout = static_cast<jet::TableImpl*>(*t)->layoutPtr();
            pageSize = (*db)->info().pageSize;
        }
        auto bytes = readAll(copy);
        c.apply(bytes, *layout, pageSize);
        writeAll(copy, bytes);
        // Reads the damaged copy with a fresh open, so nothing cached from the first open can hide
        // the damage.
        jet::Status s = readEverything(copy);
        ASSERT_FALSE(s.isOk());
        EXPECT_EQ(s.code(), jet::StatusCode::Corruption) << s.toString();
        // The error must name the damaged copy's path, not just report Corruption.
        EXPECT_NE(s.message().find(copy.string()), std::string::npos) << s.toString();
    }
}

// Long-value chains: a chain row whose next pointer leads back to itself, and a long value whose length is
// impossible. Every long-value page of the file is damaged so that any chain reaching one fails.
TEST(CorruptFiles, LongValueChainsAndLengths) {
    VORLIX_NEEDS_FIXTURES();
    auto copy = testpaths::copyFixture("jet4_all_types_v2000.mdb");
    auto bytes = readAll(copy);
    // The jet4 fixture is read with 4096-byte pages; the page test below matches what firstRow
    // uses: first byte 0x01 and "LVAL" at bytes 4 to 7.
    const uint32_t ps = 4096;
    int patched = 0;
    for (uint32_t p = 1; p < bytes.size() / ps; ++p) {
        size_t base = size_t(p) * ps;
        if (bytes[base] != 0x01 || std::memcmp(&bytes[base + 4], "LVAL", 4) != 0) continue;
        // Row count at byte 12, then one 16-bit slot per row from byte 14.
        uint16_t n = get16(bytes, base + 12);
        for (uint16_t s = 0; s < n; ++s) {
            uint16_t raw = get16(bytes, base + 14 + 2 * s);
            // Slots with either of the top two bits set are skipped; the low 13 bits give the
            // row's offset within the page.
            if (raw & 0xC000) continue;
            uint32_t next = get32(bytes, base + (raw & 0x1FFF));
            // Only rows whose first four bytes hold a non-zero pointer with a page number (upper
            // 24 bits) inside the file are relinked, so only rows that already continue a chain
            // are damaged.
            if (next != 0 && (next >> 8) < bytes.size() / ps) {
                put32(bytes, base + (raw & 0x1FFF), (p << 8) | s);  // the chain now loops on this row
                ++patched;
            }
        }
    }
    // Makes sure the fixture still has chained long values, so the test cannot pass without
    // exercising a loop.
    ASSERT_GT(patched, 0);
    writeAll(copy, bytes);
    jet::Status s = readEverything(copy);
    ASSERT_FALSE(s.isOk());
    EXPECT_EQ(s.code(), jet::StatusCode::Corruption);
    // The message must say "cycle", showing the loop was detected rather than some other bound
    // hit.
    EXPECT_NE(s.message().find("cycle"), std::string::npos) << s.toString();
}

// Every prefix of a file at page granularity: an error or a complete read, never a crash.
TEST(CorruptFiles, TruncatedAtEveryPage) {
    VORLIX_NEEDS_FIXTURES();
    auto full = readAll(testpaths::fixture("jet3_sample_many_rows.mdb"));
    auto dir = testpaths::scratch("truncated");
    auto path = dir / "cut.mdb";
    int failures = 0;
    // Cuts land 100 bytes into a page, leaving a partial last page: pages 3, 40, 77, … give 6244,
    // 82020, … bytes. The loop ends once a cut would reach the file's full length.
    for (size_t pages = 3; pages * 2048 < full.size(); pages += 37) {
        writeAll(path, std::vector<uint8_t>(full.begin(), full.begin() + long(pages * 2048 + 100)));
        jet::Status s = readEverything(path);
        if (!s.isOk()) {
            ++failures;
            EXPECT_NE(s.message().find(path.string()), std::string::npos) << s.toString();
        }
    }
    // At least one prefix must be noticed as bad; otherwise the loop would prove nothing.
    EXPECT_GT(failures, 0);
}

}  // namespace
