// Rollback journal kept beside a database file while a transaction changes it (docs/format.md, "Journal").
// Before a page of the file is overwritten for the first time in a transaction, its bytes as stored are appended
// to the journal, and the journal is flushed before the file is touched. Committing removes the journal; a
// journal found when the file is opened is a transaction that never committed, and is rolled back - but only into
// the file it was written for: each batch of pages written also records what those pages were about to hold, so
// recovery can tell that every page it would restore still holds its saved or its intended bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "jet/Status.h"
#include "jet/file/Env.h"

namespace jet {

class Journal {
public:
    Journal(std::string databasePath, uint32_t pageSize, file::Env& env = file::Env::system());
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // The journal's file name for a database file.
    static std::string pathFor(const std::string& databasePath);

    // What the database says about itself and keeps for life (creation date, key); all zero when unknown.
    using Identity = std::array<uint8_t, 16>;

    // Rolls back a journal left by a transaction that never committed: the saved pages go back into the file,
    // the file is cut to its size before the transaction, and the journal is removed. A journal whose header never
    // reached the disk is only removed (the file was not touched). Returns whether pages were restored.
    // With `verify`, the journal is first checked against the file: the identity it recorded matches `current`
    // (when both are known), the file's size lies between its size before the transaction and the largest the
    // transaction made it, and every saved page holds, sector by sector, its saved or an intended content. A journal
    // that fails is renamed (setAside()) and the file left as it is: Corruption 3049 saying why and where the
    // journal went.
    // The journal is reached through `env`; `database` is the file open for writing.
    static Result<bool> recover(file::Env& env, const std::string& databasePath, file::File& database,
                                bool verify = true, const Identity& current = {});
    // The name a journal that does not belong to its file is given: FILE-journal.stale, .stale-2, ...
    static std::string setAsidePath(file::Env& env, const std::string& databasePath);

    // Recorded in the header of journals started from now on.
    void setIdentity(const Identity& identity) { m_identity = identity; }

    bool active() const { return m_file != nullptr || m_leftBehind; }
    uint64_t originalSize() const { return m_originalSize; }

    // Starts a transaction's journal: the file's size before it (nothing when one is under way). Refused while the
    // journal of a change that could not be undone is still there.
    Status start(uint64_t originalSize);
    // Whether the page's original bytes are already saved (pages past the original end never need saving).
    bool needs(uint32_t page) const;
    // Appends a page's bytes as stored in the file (gathered in memory, written in batches and by sync()).
    Status save(uint32_t page, const uint8_t* stored);
    // Records the bytes a page is about to hold in the file (as stored), before sync().
    void intend(uint32_t page, const uint8_t* stored);
    // Records the file's size once the pages intended since the last sync() are written.
    void intendEnd(uint64_t end) { m_intendedEnd = end; }
    // Writes and flushes the journal; the file may be written afterwards.
    Status sync();
    // The transaction is durable in the file: removes the journal.
    Status finish();
    // Puts the saved pages back into the file, cuts it to its original size, flushes it, removes the journal.
    Status rollback(file::File& database);

private:
    // Forgets the transaction's records and closes the journal.
    void close();
    Status writePending();

    file::Env& m_env;
    std::string m_dbPath;
    std::string m_path;
    uint32_t m_pageSize;
    std::unique_ptr<file::File> m_file;
    uint32_t m_salt = 0;
    uint64_t m_originalSize = 0;
    uint64_t m_end = 0;
    bool m_synced = true;
    bool m_leftBehind = false;  // a journal on disk that finish() could not remove, or rollback() could not undo
    std::unordered_set<uint32_t> m_saved;
    std::vector<uint8_t> m_pending;  // records saved but not yet written
    std::vector<uint8_t> m_intents;  // page number and sector sums of pages intended since the last sync()
    uint32_t m_intentCount = 0;
    uint64_t m_intendedEnd = 0;
    Identity m_identity{};
};

}  // namespace jet
