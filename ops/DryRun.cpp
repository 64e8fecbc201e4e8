/*
 * Starts the engine's dry run on construction and ends it once, through finish() or else the
 * destructor, which drops any DbError.
 */
#include "ops/DryRun.h"

#include "archive/Archive.h"

namespace ops {

DryRun::DryRun() { archive::Engine::instance().beginDryRun(); }

DryRun::~DryRun() {
    try {
        finish();
    } catch (const archive::DbError&) {
    }
}

void DryRun::finish() {
    if (!m_open) return;
    m_open = false;
    archive::Engine::instance().endDryRun();
}

}  // namespace ops
