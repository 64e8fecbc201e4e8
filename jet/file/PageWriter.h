// The write side of the page layer. Changed pages are held in memory (and served to readers through the Pager)
// until commit, which saves the pages' old bytes in the rollback journal, flushes it, writes the new pages, flushes
// the file and removes the journal. A transaction too large for memory spills pages early, journaled the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "jet/file/Journal.h"
#include "jet/file/Pager.h"

namespace jet {

class PageWriter {
public:
    explicit PageWriter(Pager& pager, size_t spillPages = 8192);
    ~PageWriter();
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // The page, copied for writing on first use in this transaction. The pointer stays valid until commit,
    // rollback or maybeSpill(). Locked 3027 when the file is open read-only.
    Result<Page*> modify(uint32_t number);
    // Sets every byte of an existing page (pageSize bytes from `data`) without reading its old bytes first.
    Status replace(uint32_t number, const uint8_t* data);
    // A new zero-filled page at the end of the file.
    Result<Page*> allocate();

    bool pending() const { return !m_dirty.empty() || !m_held.empty() || m_journal.active(); }
    uint32_t originalPageCount() const { return m_originalPages; }

    // Pages whose newest bytes `holder` keeps until they are read, committed or rolled back.
    void hold(uint32_t number, PageHolder& holder) { m_held[number] = &holder; }
    void unhold(uint32_t number) { m_held.erase(number); }
    // Has every holder write its pages.
    Status writeHeld();

    // Between changes (no page pointer held): writes the changed pages early when they are too many to hold.
    Status maybeSpill();
    Status commit();
    Status rollback();

    // Rollbacks, counted from 1: decoded index pages stay valid while it stands still. Index upkeep knows its own
    // writes and does not count them.
    uint64_t indexChangeCount() const { return m_indexChanges; }

    // Recorded in each journal, so recovery can tell the database it was written for.
    void setIdentity(const Journal::Identity& identity) { m_journal.setIdentity(identity); }

    // Refuses writes while the file is open for reading only.
    Status checkWritable() const;

private:
    Status writeDirty(bool flushFile);

    Pager& m_pager;
    Journal m_journal;
    size_t m_spillPages;
    uint32_t m_originalPages = 0;  // pages at the start of the transaction
    uint64_t m_indexChanges = 1;
    std::unordered_map<uint32_t, std::shared_ptr<Page>> m_dirty;
    HeldPages m_held;
};

}  // namespace jet
