// Index pages read through the pager, for look-ups and checks on a file that is not being changed.
#pragma once

#include "jet/index/IndexTree.h"

namespace jet {

class Pager;

class PagerIndexIo : public index::IndexPageIo {
public:
    explicit PagerIndexIo(Pager& pager) : m_pager(pager) {}
    uint32_t pageSize() const override;
    Status readPage(uint32_t page, uint8_t* out) override;
    Status writePage(uint32_t page, const uint8_t* data) override;
    Result<uint32_t> allocatePage() override;
    Status freePage(uint32_t page) override;

private:
    Pager& m_pager;
};

}  // namespace jet
