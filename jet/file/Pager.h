// The page layer: a Jet file seen as numbered fixed-size pages, read through a bounded LRU cache, with the
// per-page RC4 decoding of encoded files. It knows pages, not rows.
// Format: docs/format.md, "Encoded pages".
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "jet/ByteView.h"
#include "jet/Status.h"
#include "jet/file/Env.h"

namespace jet {

struct Page {
    uint32_t number = 0;
    std::vector<uint8_t> bytes;  // decoded
    ByteView view() const { return {bytes.data(), bytes.size()}; }
};
using PageRef = std::shared_ptr<const Page>;

// Holds newer bytes of some pages in a form of its own (decoded index pages) and writes them through the PageWriter
// only when asked: before anyone else reads them, and at commit. A rollback drops them.
class PageHolder {
public:
    // Writes every held page (and stops holding them, also on failure).
    virtual Status writeHeld() = 0;
    virtual void dropHeld() = 0;

protected:
    ~PageHolder() = default;
};
using HeldPages = std::unordered_map<uint32_t, PageHolder*>;

class Pager {
public:
    ~Pager();
    Pager(const Pager&) = delete;
    Pager& operator=(const Pager&) = delete;

    // Opens the file. Without `readOnly` the file is opened for writing and locked exclusively; a file that cannot
    // be written (read-only file or folder) is opened read-only instead. NotFound 3024 when the file is missing,
    // Locked 3045 when another program holds it. The file is reached through `env` (the system's files when null).
    static Result<std::unique_ptr<Pager>> open(const std::string& path, bool readOnly, size_t cachePages,
                                               file::Env* env = nullptr);

    const std::string& path() const { return m_path; }
    bool readOnly() const { return m_readOnly; }
    uint64_t fileSize() const { return m_fileSize; }
    uint32_t pageSize() const { return m_pageSize; }
    uint32_t pageCount() const { return m_pageCount; }
    file::File& file() { return *m_file; }
    file::Env& env() { return *m_env; }

    // Fixes the page size once the header has been read.
    void setPageSize(uint32_t pageSize);
    // Pages after the header page are RC4-decoded with (key XOR page number) when the key is non-zero.
    void setDatabaseKey(uint32_t key) { m_databaseKey = key; }
    uint32_t databaseKey() const { return m_databaseKey; }

    // Reads bytes from the file as stored (no decoding); IoError or Corruption on a short read.
    Status readRaw(uint64_t offset, uint8_t* out, size_t length) const;

    // A decoded page. Corruption when the number lies outside the file.
    Result<PageRef> page(uint32_t number);

    // Drops a page from the cache (after it was rewritten underneath).
    void forget(uint32_t number);
    void forgetAll();
    // Puts a decoded page into the cache (writers keep the cache coherent with what they wrote).
    void remember(PageRef page);

    // Write side: pages changed since the last commit, served before the cache and the file.
    using Overlay = std::unordered_map<uint32_t, std::shared_ptr<Page>>;
    void setOverlay(const Overlay* overlay) { m_overlay = overlay; }
    // Pages whose newest bytes a holder keeps: written out by the holder before they are served.
    void setHeld(const HeldPages* held) { m_held = held; }
    // The file grew or shrank (pages added by a writer, or cut off by a rollback).
    void setPageCount(uint32_t count) {
        m_pageCount = count;
        m_fileSize = uint64_t(count) * m_pageSize;
    }

    size_t cachedPages() const { return m_lru.size(); }
    size_t cacheLimit() const { return m_cacheLimit; }

    // Corruption status naming the file, page and offset, with the engine's number for a file that needs to be
    // repaired (3049). The pager remembers that it met damage: see damaged().
    Status corruption(uint32_t page, size_t offset, const std::string& what) const;
    Status corruption(const std::string& what) const;
    // Damage was met while reading, or the file does not end at a page boundary (it lost part of its last page):
    // the file is not written any more (until it is repaired).
    bool damaged() const { return m_damaged || (m_pageSize != 0 && m_fileSize % m_pageSize != 0); }
    // The status that refuses to write a damaged file.
    Status damagedRefusal() const;

private:
    Pager() = default;

    std::string m_path;
    file::Env* m_env = nullptr;
    std::unique_ptr<file::File> m_file;
    bool m_readOnly = false;
    uint64_t m_fileSize = 0;
    uint32_t m_pageSize = 0;
    uint32_t m_pageCount = 0;
    uint32_t m_databaseKey = 0;
    mutable bool m_damaged = false;
    size_t m_cacheLimit = 0;
    const Overlay* m_overlay = nullptr;
    const HeldPages* m_held = nullptr;

    std::list<PageRef> m_lru;  // most recent first
    std::unordered_map<uint32_t, std::list<PageRef>::iterator> m_index;
};

}  // namespace jet
