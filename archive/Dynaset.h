// A record set of the engine's default kind: the addresses of the selected rows are fixed when the set is opened
// (or requeried) and each row is read when it becomes current, so changes made elsewhere show on the next move.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "jet/Jet.h"

namespace archive {

class ArchiveDatabase;

class Dynaset : public RecordSet {
public:
    // `columns`: the positions of the statement's fields in the order written; empty for all of the table's.
    Dynaset(std::shared_ptr<ArchiveDatabase> db, jet::Table& table, std::string sql, std::vector<jet::RowId> keys,
            std::vector<int> columns = {});

    bool bof() const override;
    bool eof() const override;
    void moveFirst() override;
    void moveLast() override;
    void moveNext() override;
    void movePrevious() override;
    long recordCount() const override;
    long absolutePosition() const override;
    Walk walk() const override;
    const std::vector<FieldInfo>& fields() const override;
    Value field(const std::string& name) const override;
    void setField(const std::string& name, const Value& value) override;
    void edit() override;
    void addNew() override;
    void update() override;
    void cancelUpdate() override;
    void deleteRow() override;
    void requery() override;
    void close() override;

    // The current row as just read by the select that made the set, so that it is not read again.
    void takeCurrentRow(jet::Row row);

private:
    enum class Mode { None, Edit, Add };
    static constexpr uint8_t kDeleted = 1;
    static constexpr uint8_t kReached = 2;

    void reset(std::vector<jet::RowId> keys);
    void ensureOpen() const;
    bool hasCurrent() const;
    void requireCurrent() const;
    int column(const std::string& name) const;
    const jet::Row& currentRow() const;
    void moveTo(long pos, long livePos);
    void reach(long pos);
    bool live(long i) const { return (m_flags[static_cast<size_t>(i)] & kDeleted) == 0; }
    long size() const { return static_cast<long>(m_keys.size()); }
    size_t width() const;  // number of fields
    void checkRow(const std::vector<bool>& given) const;

    std::shared_ptr<ArchiveDatabase> m_db;
    jet::Table* m_table;
    std::string m_sql;
    std::vector<int> m_columns;               // the fields of the set; empty for every column
    mutable std::vector<FieldInfo> m_fields;  // made on first use
    std::vector<jet::RowId> m_keys;
    std::vector<uint8_t> m_flags;
    long m_pos = -1;      // index into m_keys; -1 before the first row, size() after the last
    long m_livePos = -1;  // rows not deleted before m_pos
    long m_liveCount = 0;
    long m_highest = -1;         // every row up to this index has been reached
    long m_reached = 0;          // rows reached and not deleted
    bool m_currentGone = false;  // the current row was deleted through this set
    mutable std::optional<jet::Row> m_row;
    mutable uint64_t m_rowWrites = 0;  // the database's write count when m_row was read
    Mode m_mode = Mode::None;
    jet::Row m_buffer;
    std::vector<bool> m_given;
    bool m_closed = false;
};

}  // namespace archive
