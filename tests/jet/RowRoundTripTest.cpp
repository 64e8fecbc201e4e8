// Rows built by the row encoder read back unchanged, across the Jet 3 jump-table boundaries (rows of 256 bytes
// and more, entries landing just before and after each boundary) and the Jet 4 layout.
#include <gtest/gtest.h>

#include "jet/file/Pager.h"
#include "jet/row/RowCodec.h"
#include "jet/row/RowEncoder.h"
#include "support/TestPaths.h"

namespace {

class NoLongValues : public jet::LongValueSink {
public:
    jet::Result<uint32_t> storeLongValue(const jet::Bytes&, bool, uint16_t) override {
        return jet::Status::notSupported("no long values here");
    }
};

// A table of one fixed long and `texts` text columns of 255 characters.
void makeTable(jet::JetVersion v, size_t texts, jet::TableLayout& table, jet::RowLayout& row) {
    row.version = v;
    row.maxColumns = uint16_t(texts + 1);
    row.varColumns = uint16_t(texts);
    table.maxColumns = row.maxColumns;
    table.varColumns = row.varColumns;
    for (size_t i = 0; i <= texts; ++i) {
        jet::ColumnDef cd;
        jet::ColumnLayout cl;
        cd.name = i == 0 ? "id" : "t" + std::to_string(i);
        cd.type = cl.type = i == 0 ? jet::ColumnType::Long : jet::ColumnType::Text;
        cd.number = cl.number = uint16_t(i);
        cl.fixed = i == 0;
        cl.varIndex = i == 0 ? 0 : uint16_t(i - 1);
        cd.length = cl.length = i == 0 ? 4 : (v == jet::JetVersion::Jet4 ? 510 : 255);
        table.def.columns.push_back(cd);
        table.columns.push_back(cl);
        row.columns.push_back({cd.type, cd.number, cl.varIndex, 0, cd.length, cl.fixed, false});
    }
}

TEST(RowRoundTrip, EncodedRowsDecodeUnchanged) {
    VORLIX_NEEDS_FIXTURES();
    jet::OpenOptions o;
    auto pager = jet::Pager::open(testpaths::fixture("jet3_all_types.mdb").string(), true, 16);
    ASSERT_TRUE(pager.isOk());
    NoLongValues sink;
    int rowsOver256 = 0;
    for (jet::JetVersion v : {jet::JetVersion::Jet3, jet::JetVersion::Jet4}) {
        const jet::Format& f = jet::formatFor(v);
        (*pager)->setPageSize(f.pageSize);
        for (size_t texts : {1u, 3u, 9u, 30u}) {
            jet::TableLayout table;
            jet::RowLayout layout;
            makeTable(v, texts, table, layout);
            // Text lengths sweep so that offsets and the end of the data cross 256-byte boundaries at every slot.
            for (size_t len = 0; len < 160; len += (texts > 9 ? 7 : 3)) {
                jet::Row values(texts + 1);  // Null unless set
                values[0] = jet::Value(int64_t(len) * 1000 - 7);
                for (size_t k = 1; k <= texts; ++k)
                    if ((k + len) % 5 != 0) values[k] = jet::Value(std::string(len + k % 4, char('a' + k % 26)));
                auto bytes = jet::encodeRow(layout, values, sink);
                if (!bytes.isOk()) continue;  // longer than a row may be
                if (bytes->size() > 256) ++rowsOver256;
                auto page = std::make_shared<jet::Page>();
                page->bytes.assign(f.pageSize, 0);
                size_t start = f.pageSize - bytes->size();
                std::copy(bytes->begin(), bytes->end(), page->bytes.begin() + long(start));
                jet::RowLocation loc;
                loc.start = uint16_t(start);
                loc.end = uint16_t(f.pageSize);
                jet::RowDecoder decoder(**pager, f, table, 1252);
                jet::Row back;
                jet::Status s = decoder.decode(*page, loc, back);
                ASSERT_TRUE(s.isOk()) << s.toString() << " texts " << texts << " len " << len;
                EXPECT_EQ(back, values) << "texts " << texts << " len " << len << " bytes " << bytes->size();
            }
        }
    }
    EXPECT_GT(rowsOver256, 20);
}

}  // namespace
