// Decoded pages of one index kept between calls of its trees. A cached page is used only while the file still
// holds the same bytes, so changes made elsewhere (a rollback, another writer) are always seen.
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "jet/index/IndexTree.h"

namespace jet::index {

// Decoded pages of one index. Pages changed by earlier calls of a transaction stay here, dirty and held with the
// io, until the io asks for them (writeHeld) or the transaction is rolled back (dropHeld).
class IndexPageCache : public PageHolder {
public:
    std::unordered_map<uint32_t, std::unique_ptr<IndexTree::Page>> pages;
    std::unordered_set<uint32_t> held;  // their pages are marked `held` too
    // A failed change left held pages in an unknown state: they must not be written (the caller rolls back).
    bool broken = false;
    // What writing the held pages takes, from the tree that held them.
    IndexPageIo* io = nullptr;
    PageLayout layout;
    uint32_t root = 0, tdef = 0;

    IndexPageCache() = default;
    IndexPageCache(const IndexPageCache&) = delete;
    IndexPageCache& operator=(const IndexPageCache&) = delete;
    ~IndexPageCache() {
        // Normally nothing is held here: commit and rollback come first. A table dropped from memory in the middle
        // of a transaction still hands its changes over.
        if (!held.empty()) (void)writeHeld();
    }

    void hold(IndexTree& tree, uint32_t number, IndexTree::Page& page) {
        page.held = true;
        if (!held.insert(number).second) return;
        io = &tree.m_io;
        layout = tree.m_layout;
        root = tree.m_root;
        tdef = tree.m_tdef;
        io->hold(number, *this);
    }

    void unhold(uint32_t number) {
        auto it = pages.find(number);
        if (it != pages.end()) it->second->held = false;
        if (held.erase(number) && io) io->unhold(number);
    }

    // Stops holding every page; returns their numbers.
    std::vector<uint32_t> releaseAll() {
        std::vector<uint32_t> numbers(held.begin(), held.end());
        for (uint32_t n : numbers) {
            auto it = pages.find(n);
            if (it != pages.end()) it->second->held = false;
            if (io) io->unhold(n);
        }
        held.clear();
        return numbers;
    }

    Status writeHeld() override {
        std::vector<uint32_t> numbers = releaseAll();
        if (broken) {
            dropPages(numbers);
            return Status::corruption("index changes were lost by a failed change and cannot be written");
        }
        // A tree over this cache without owning it.
        IndexTree tree(*io, layout, root, tdef, std::shared_ptr<IndexPageCache>(std::shared_ptr<void>(), this));
        return tree.writePages(std::move(numbers));
    }

    void dropHeld() override { dropPages(releaseAll()); }

    void dropPages(const std::vector<uint32_t>& numbers) {
        broken = false;
        for (uint32_t n : numbers) {
            auto it = pages.find(n);
            if (it != pages.end() && it->second->dirty) pages.erase(it);
        }
    }
};

}  // namespace jet::index
