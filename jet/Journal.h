// Rollback journal kept beside a database file while a transaction changes it (docs/format.md, "Journal").
// Before a page of the file is overwritten for the first time in a transaction, its bytes as stored are appended
// to the journal, and the journal is flushed before the file is touched. Committing removes the journal; a
// journal found when the file is opened is a transaction that never committed, and is rolled back.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "jet/Status.h"

namespace jet {

class Journal {
public:
    Journal(std::string databasePath, uint32_t pageSize);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // The journal's file name for a database file.
    static std::string pathFor(const std::string& databasePath);

    // Rolls back a journal left by a transaction that never committed: the saved pages go back into the file,
    // the file is cut to its size before the transaction, and the journal is removed. A journal whose header never
    // reached the disk is only removed (the file was not touched). Returns whether pages were restored.
    static Result<bool> recover(const std::string& databasePath, int databaseFd);

    bool active() const { return m_fd >= 0; }
    uint64_t originalSize() const { return m_originalSize; }

    // Starts a transaction's journal: the file's size before it.
    Status start(uint64_t originalSize);
    // Whether the page's original bytes are already saved (pages past the original end never need saving).
    bool needs(uint32_t page) const;
    // Appends a page's bytes as stored in the file (gathered in memory, written in batches and by sync()).
    Status save(uint32_t page, const uint8_t* stored);
    // Writes and flushes the journal; the file may be written afterwards.
    Status sync();
    // The transaction is durable in the file: removes the journal.
    Status finish();
    // Puts the saved pages back into the file, cuts it to its original size, flushes it, removes the journal.
    Status rollback(int databaseFd);

private:
    Status removeFile();
    Status writePending();

    std::string m_dbPath;
    std::string m_path;
    uint32_t m_pageSize;
    int m_fd = -1;
    uint32_t m_salt = 0;
    uint64_t m_originalSize = 0;
    uint64_t m_end = 0;
    bool m_synced = true;
    std::unordered_set<uint32_t> m_saved;
    std::vector<uint8_t> m_pending;  // records saved but not yet written
};

}  // namespace jet
