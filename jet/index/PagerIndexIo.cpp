/*
 * Index page access over the pager alone: pages are copied out of the pager's pages, while
 * writing, allocating or freeing a page is refused with notSupported.
 */
#include "jet/index/PagerIndexIo.h"

#include <cstring>

#include "jet/file/Pager.h"

namespace jet {

uint32_t PagerIndexIo::pageSize() const { return m_pager.pageSize(); }

Status PagerIndexIo::readPage(uint32_t page, uint8_t* out) {
    auto p = m_pager.page(page);
    if (!p) return p.status();
    std::memcpy(out, (*p)->bytes.data(), m_pager.pageSize());
    return Status::ok();
}

Status PagerIndexIo::writePage(uint32_t, const uint8_t*) {
    return Status::notSupported("index pages are read-only here");
}
Result<uint32_t> PagerIndexIo::allocatePage() { return Status::notSupported("index pages are read-only here"); }
Status PagerIndexIo::freePage(uint32_t) { return Status::notSupported("index pages are read-only here"); }

}  // namespace jet
