// The database's write side: transactions over the PageWriter, the automatic commit outside explicit
// transactions, recovery of an interrupted transaction and the lock file taken when the file is opened for writing.
#include <algorithm>
#include <cstring>

#include "jet/db/DatabaseImpl.h"
#include "jet/file/Journal.h"
#include "jet/file/LockFile.h"
#include "jet/file/PageWriter.h"
#include "jet/space/PageAllocator.h"

namespace jet {

namespace {
// Outside an explicit transaction, changes are committed at least this often while writing.
constexpr auto kAutoCommitInterval = std::chrono::milliseconds(1000);
}  // namespace

Journal::Identity DatabaseImpl::identityOf(const Header& header) {
    Journal::Identity id{};
    std::memcpy(id.data(), &header.info.created.days, 8);
    std::memcpy(id.data() + 8, &header.databaseKey, 4);
    return id;
}

Status DatabaseImpl::recoverJournal(file::Env& env, const std::string& path, bool readOnly) {
    const std::string journal = Journal::pathFor(path);
    if (!env.exists(journal)) return Status::ok();
    const Status cannotWrite = Status::locked("'" + path +
                                                  "' has an interrupted change to undo and cannot be written: "
                                                  "open it once with write permission.",
                                              3027);
    if (env.writeProtected(path)) return cannotWrite;
    auto opened = env.open(path, file::OpenMode::ReadWriteOrRead);
    JET_TRY(opened);
    file::File& database = **opened;
    if (!database.writable()) return cannotWrite;
    // The lock file keeps writers out; another reader may be undoing the same journal: one does, the others wait.
    Status held = database.lockWhole(readOnly);
    if (held.code() == StatusCode::Locked)
        return Status::locked("Could not use '" + path + "'; file already in use.", 3045);
    JET_TRY(held);
    if (!env.exists(journal)) return Status::ok();
    // The database as it is now says who it is, when its header can be read.
    Journal::Identity current{};
    if (auto pager = Pager::open(path, true, 4, &env); pager)
        if (auto header = readHeader(**pager); header) current = identityOf(*header);
    return Journal::recover(env, path, database, true, current).status();
}

Status DatabaseImpl::openWriteSide(const std::string& path) {
    (void)path;
    // Changed pages are held up to the cache's bound; a larger transaction writes them early, journaled.
    m_writer = std::make_unique<PageWriter>(*m_pager, std::max<size_t>(m_pager->cacheLimit(), 16));
    m_writer->setIdentity(identityOf(m_header));
    m_allocator = std::make_unique<PageAllocator>(*m_writer, *m_pager, format());
    m_lastCommit = std::chrono::steady_clock::now();
    return Status::ok();
}

DatabaseImpl::~DatabaseImpl() {
    if (!m_writer) return;
    // Changes made outside an explicit transaction are kept; an open transaction is undone.
    if (m_inTransaction)
        (void)m_writer->rollback();
    else
        (void)m_writer->commit();
    m_tables.clear();
    m_allocator.reset();
    m_writer.reset();
    m_lock.reset();
}

Status DatabaseImpl::beginChange() {
    JET_TRY(m_writer->checkWritable());
    return m_writer->maybeSpill();
}

Status DatabaseImpl::endChange() {
    if (m_inTransaction || m_cascadeDepth > 0) return Status::ok();
    if (std::chrono::steady_clock::now() - m_lastCommit < kAutoCommitInterval) return Status::ok();
    return commitPending();
}

Status DatabaseImpl::failChange(Status failure) {
    // A change that failed half-way cannot be kept: everything since the last commit is undone.
    Status undo = rollbackPending();
    m_inTransaction = false;
    if (!undo) return undo;
    return Status(failure.code(), failure.message() + " (changes since the last commit were undone)",
                  failure.engineError());
}

Status DatabaseImpl::commitPending() {
    Status s = m_writer->commit();
    if (!s) {
        (void)rollbackPending();
        return s;
    }
    m_lastCommit = std::chrono::steady_clock::now();
    m_schemaChanged = false;
    return Status::ok();
}

Status DatabaseImpl::rollbackPending() {
    Status s = m_writer->rollback();
    if (m_allocator) m_allocator->reset();
    // Cached tables hold counters and insert positions from before the rollback.
    for (auto& [page, table] : m_tables) {
        Status r = table->refreshCounters();
        if (s && !r) s = r;
    }
    if (m_schemaChanged) {
        Status r = refreshSchema();
        if (s && !r) s = r;
    }
    return s;
}

Status DatabaseImpl::begin() {
    if (m_inTransaction) return Status::invalidArgument("A transaction is already open.", 3034);
    if (!readOnly() && m_writer->pending()) JET_TRY(commitPending());
    m_inTransaction = true;
    return Status::ok();
}

Status DatabaseImpl::commit() {
    if (!m_inTransaction)
        return Status::invalidArgument("You tried to commit or rollback without first beginning a transaction.", 3034);
    m_inTransaction = false;
    return commitPending();
}

Status DatabaseImpl::rollback() {
    if (!m_inTransaction)
        return Status::invalidArgument("You tried to commit or rollback without first beginning a transaction.", 3034);
    m_inTransaction = false;
    return rollbackPending();
}

Status DatabaseImpl::autoCommit() {
    if (m_inTransaction || !m_writer->pending()) return Status::ok();
    if (std::chrono::steady_clock::now() - m_lastCommit < kAutoCommitInterval) return Status::ok();
    return commitPending();
}

Status DatabaseImpl::flush() {
    if (m_inTransaction || !m_writer->pending()) return Status::ok();
    return commitPending();
}

}  // namespace jet
