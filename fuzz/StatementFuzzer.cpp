// libFuzzer target: any text given to the statement parser must give a statement or one of the engine's numbered
// errors, never a crash, a hang or a stack overflow. A statement that parses is bound to a table of every kind of
// column and evaluated against a few rows.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/Archive.h"
#include "archive/Statement.h"

namespace {

jet::TableDef table() {
    jet::TableDef def;
    def.name = "VLX_art";
    auto add = [&](const char* name, jet::ColumnType type) {
        jet::ColumnDef c;
        c.name = name;
        c.type = type;
        c.number = static_cast<uint16_t>(def.columns.size());
        c.length = 40;
        def.columns.push_back(c);
    };
    add("CODICE", jet::ColumnType::Text);
    add("bc", jet::ColumnType::Text);
    add("ope_ap", jet::ColumnType::Long);
    add("PREZZO", jet::ColumnType::Currency);
    add("DATAINS", jet::ColumnType::DateTime);
    add("SCONTO", jet::ColumnType::Double);
    add("ATTIVO", jet::ColumnType::Boolean);
    add("NOTE", jet::ColumnType::Memo);
    return def;
}

const jet::Row& rowAt(int i) {
    static const jet::Row rows[] = {
        {jet::Value("A1"), jet::Value("8001234567890"), jet::Value(int64_t{3}), jet::Value(jet::Currency{125000}),
         jet::Value(jet::DateTime{45000.5}), jet::Value(0.25), jet::Value(true), jet::Value("Città")},
        {jet::Value(), jet::Value(""), jet::Value(), jet::Value(), jet::Value(), jet::Value(), jet::Value(false),
         jet::Value()},
    };
    return rows[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const jet::TableDef def = table();
    const std::string sql(reinterpret_cast<const char*>(data), size);
    try {
        archive::Statement st = archive::Statement::parse(sql);
        st.bind(def, jet::TextOrder::General);
        for (int i = 0; i < 2; ++i) (void)st.matches(rowAt(i));
        for (int c = 0; c < static_cast<int>(def.columns.size()); ++c) (void)st.equalityOn(c);
    } catch (const archive::DbError&) {
        // A refused statement: the engine's number and text, as expected.
    }
    return 0;
}
