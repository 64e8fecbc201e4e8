// The tree's pages: loaded through the index's cache, written (or held until the io asks for them) when a call
// went through, and let go when it failed.
#include <algorithm>

#include "jet/index/IndexPageCache.h"

namespace jet::index {

Status IndexTree::begin() {
    m_now = m_io.changeCount();
    const size_t keep = std::max<size_t>(m_io.pagesToKeep(), 16);
    if (m_cache->pages.size() <= keep) return Status::ok();
    // Too many pages kept: many held ones are written first, then every clean one is let go.
    if (m_cache->held.size() > keep / 2) JET_TRY(m_cache->writeHeld());
    dropCleanPages();
    return Status::ok();
}

void IndexTree::dropCleanPages() {
    for (auto it = m_cache->pages.begin(); it != m_cache->pages.end();) {
        if (it->second->dirty)
            ++it;
        else
            it = m_cache->pages.erase(it);
    }
}

// After a call that went through, the pages it read or wrote match the file as it now stands.
void IndexTree::stampTouched() {
    uint64_t now = m_io.changeCount();
    for (auto& [number, page] : m_pages) page->stamp = now;
}

Result<IndexTree::Page*> IndexTree::load(uint32_t number) {
    auto it = m_pages.find(number);
    if (it != m_pages.end()) return it->second;
    if (number == 0) return Status::corruption("index refers to page 0");
    {
        // A dirty page outside a call is held: newer than the file.
        auto cached = m_cache->pages.find(number);
        if (cached != m_cache->pages.end() && (cached->second->dirty || (m_now && cached->second->stamp == m_now))) {
            m_pages.emplace(number, cached->second.get());
            return cached->second.get();
        }
    }
    m_buffer.resize(m_layout.pageSize);
    JET_TRY(m_io.readPage(number, m_buffer.data()));
    auto known = m_cache->pages.find(number);
    if (known != m_cache->pages.end()) {
        Page* slot = known->second.get();
        if (slot->raw.size() == m_buffer.size() && std::equal(m_buffer.begin(), m_buffer.end(), slot->raw.begin())) {
            slot->stamp = m_now;
            m_pages.emplace(number, slot);
            return slot;
        }
        m_cache->pages.erase(known);
    }
    auto content = decodePage(m_buffer.data(), m_layout, number);
    if (!content) return content.status();
    // Long walks (look-ups over many leaves, checks) keep memory flat.
    if (m_pages.empty() && m_cache->pages.size() > std::max<size_t>(m_io.pagesToKeep(), 16)) dropCleanPages();
    auto page = std::make_unique<Page>();
    page->number = number;
    page->leaf = content->leaf;
    page->prev = content->prev;
    page->next = content->next;
    page->entries = std::move(content->entries);
    if (!page->leaf && content->tail) {
        Entry tail;
        tail.child = content->tail;
        tail.known = false;
        page->entries.push_back(std::move(tail));
    }
    page->raw = m_buffer;
    page->stamp = m_now;
    Page* raw = page.get();
    m_cache->pages[number] = std::move(page);
    m_pages.emplace(number, raw);
    return raw;
}

void IndexTree::discard(bool changed) {
    // Pages changed in memory but not written must not be taken for the file's. Held pages of earlier calls that
    // this one may have changed are lost with them: the cache refuses to write the rest.
    for (auto& [number, page] : m_pages) {
        if (!page->dirty) continue;
        if (m_cache->held.count(number)) {
            if (!changed) continue;
            m_cache->broken = true;
            m_cache->unhold(number);
        }
        m_cache->pages.erase(number);
    }
    for (uint32_t number : m_freed) {
        if (m_cache->held.count(number)) {
            m_cache->broken = true;
            m_cache->unhold(number);
        }
        m_cache->pages.erase(number);
    }
    m_pages.clear();
    m_freed.clear();
}

// Writes the call's changed pages (or holds them) and gives back the pages it freed. After a failure the call's
// scope drops what was not written.
Status IndexTree::flush() {
    if (m_defer) {
        // Changed pages stay decoded, held until someone needs their bytes.
        for (auto& [number, page] : m_pages)
            if (page->dirty && !page->held) m_cache->hold(*this, number, *page);
        for (uint32_t number : m_freed) {
            m_cache->unhold(number);
            m_cache->pages.erase(number);
            Status s = m_io.freePage(number);
            if (!s) {
                m_freed.clear();
                return s;
            }
        }
        stampTouched();
        m_pages.clear();
        m_freed.clear();
        return Status::ok();
    }
    // Encoding may load pages (the last entry of a child): the dirty ones are listed first.
    std::vector<std::pair<uint32_t, Page*>> dirty;
    for (auto& [number, page] : m_pages)
        if (page->dirty) dirty.emplace_back(number, page);
    for (auto& [number, page] : dirty) {
        Status s = encode(*page, page->raw);
        if (s) s = m_io.writePage(number, page->raw.data());
        if (!s) return s;
        page->dirty = false;
    }
    for (uint32_t number : m_freed) {
        m_cache->pages.erase(number);
        Status s = m_io.freePage(number);
        if (!s) return s;
    }
    stampTouched();
    m_pages.clear();
    m_freed.clear();
    return Status::ok();
}

Status IndexTree::writePages(std::vector<uint32_t> numbers) {
    m_now = m_io.changeCount();
    std::sort(numbers.begin(), numbers.end());
    for (uint32_t number : numbers) {
        auto it = m_cache->pages.find(number);
        if (it == m_cache->pages.end() || !it->second->dirty) continue;
        m_pages.emplace(number, it->second.get());
    }
    for (uint32_t number : numbers) {
        auto it = m_cache->pages.find(number);
        if (it == m_cache->pages.end() || !it->second->dirty) continue;
        Page& page = *it->second;
        Status s = encode(page, page.raw);
        if (s) s = m_io.writePage(number, page.raw.data());
        if (!s) {
            for (uint32_t n : numbers) {
                auto p = m_cache->pages.find(n);
                if (p != m_cache->pages.end() && p->second->dirty) m_cache->pages.erase(p);
            }
            m_pages.clear();
            return s;
        }
    }
    for (uint32_t number : numbers) {
        auto it = m_cache->pages.find(number);
        if (it != m_cache->pages.end()) it->second->dirty = false;
    }
    stampTouched();
    m_pages.clear();
    return Status::ok();
}

}  // namespace jet::index
