// Every write path run once for each file-layer call it makes, with that call failing: after each failure the file
// opens again (undoing an interrupted change from its journal), passes the integrity check and holds either the
// state before the change or the state after it. Everything happens in memory, so the runs take milliseconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jet/Jet.h"
#include "jet/file/FaultyEnv.h"
#include "jet/file/Journal.h"
#include "jet/file/MemoryEnv.h"

namespace {

using jet::file::FaultyEnv;
using jet::file::MemoryEnv;

const std::string kPath = "/shop/archivio.mdb";

using Files = std::map<std::string, std::vector<uint8_t>>;

Files snapshot(MemoryEnv& env) {
    Files files;
    for (const auto& name : env.names()) files[name] = *env.contents(name);
    return files;
}

void restore(MemoryEnv& env, const Files& files) {
    for (const auto& [name, bytes] : files) env.setContents(name, bytes);
}

std::string textOf(int seed, size_t length) {
    std::string s;
    for (size_t i = 0; s.size() < length; ++i) s += char('a' + (seed * 7 + int(i) * 13) % 26);
    return s;
}

std::string show(const jet::Value& v) {
    if (v.isNull()) return "~";
    if (v.isInt()) return std::to_string(v.asInt());
    // Long texts as their length and a hash, so a failure message stays readable.
    if (v.isText())
        return v.asText().size() <= 12 ? "'" + v.asText() + "'"
                                       : std::to_string(v.asText().size()) + "#" +
                                             std::to_string(std::hash<std::string>()(v.asText()) % 100000);
    if (v.isBool()) return v.asBool() ? "T" : "F";
    return "?";
}

jet::Result<std::unique_ptr<jet::Database>> openIn(jet::file::Env& env, size_t cachePages = 4096) {
    jet::OpenOptions o;
    o.env = &env;
    o.cachePages = cachePages;
    return jet::Database::open(kPath, o);
}

// The user tables with their columns and rows (sorted), after opening the file as it is and checking it; "absent"
// when there is no file. A file that does not open or does not pass the check gives a description of the fault.
std::string stateOf(MemoryEnv& env) {
    if (!env.exists(kPath)) return "absent";
    auto db = openIn(env);
    if (!db) return "does not open: " + db.status().toString();
    auto report = (*db)->check();
    if (!report) return "check fails: " + report.status().toString();
    if (!report->ok()) return "damaged: " + report->problems.front();
    auto names = (*db)->tableNames();
    if (!names) return "no catalog: " + names.status().toString();
    std::sort(names->begin(), names->end());
    std::string out;
    for (const auto& name : *names) {
        auto table = (*db)->table(name);
        if (!table) return "no table " + name;
        out += name + "(";
        for (const auto& c : (*table)->def().columns) out += c.name + ",";
        out += ")\n";
        auto cursor = (*table)->scan();
        if (!cursor) return "no scan of " + name;
        std::vector<std::string> rows;
        for (;;) {
            auto more = (*cursor)->next();
            if (!more) return "scan of " + name + " fails: " + more.status().toString();
            if (!*more) break;
            std::string row;
            for (const auto& v : (*cursor)->row()) row += show(v) + "|";
            rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());
        for (const auto& r : rows) out += r + "\n";
    }
    return out;
}

jet::TableSpec articoli() {
    jet::TableSpec spec;
    spec.name = "Articoli";
    spec.columns = {{"Codice", jet::ColumnType::Long},
                    {"Descrizione", jet::ColumnType::Text, 220},
                    {"Note", jet::ColumnType::Memo}};
    spec.indexes = {{"PrimaryKey", {{"Codice", true}}, true, true}, {"Descrizione", {{"Descrizione", true}}}};
    return spec;
}

jet::NewRow articolo(int n, size_t noteLength) {
    return {jet::Value(n), jet::Value(textOf(n, 200) + std::to_string(n)),
            noteLength ? std::optional<jet::Value>(jet::Value(textOf(n + 1, noteLength))) : std::nullopt};
}

// A database with a table of 30 articles, its two indexes two pages deep.
Files baseFiles() {
    MemoryEnv env;
    {
        jet::CreateOptions c;
        c.env = &env;
        auto db = jet::Database::create(kPath, c);
        EXPECT_TRUE(db.isOk()) << db.status().toString();
        if (!db) return {};
        auto table = (*db)->createTable(articoli());
        EXPECT_TRUE(table.isOk()) << table.status().toString();
        if (!table) return {};
        for (int n = 1; n <= 30; ++n) EXPECT_TRUE((*table)->insert(articolo(n, n % 3 ? 40 : 0)).isOk());
        EXPECT_TRUE((*db)->flush().isOk());
    }
    return snapshot(env);
}

using Change = std::function<jet::Status(jet::file::Env&)>;

struct Mode {
    FaultyEnv::Fault fault;
    bool persistent;
    const char* name;
};
constexpr Mode kModes[] = {{FaultyEnv::Fault::Error, false, "passing error"},
                           {FaultyEnv::Fault::Error, true, "lasting error"},
                           {FaultyEnv::Fault::ShortWrite, true, "short write"},
                           {FaultyEnv::Fault::DiskFull, false, "full disk"}};

// Runs `change` on a copy of `before` once without faults (counting its calls), then once per call and mode with
// that call failing. Returns the number of failure points exercised.
size_t exercise(const Files& before, const Change& change) {
    MemoryEnv clean;
    restore(clean, before);
    const std::string oldState = stateOf(clean);
    FaultyEnv counting(clean);
    counting.heal();
    jet::Status done = change(counting);
    EXPECT_TRUE(done.isOk()) << done.toString();
    const uint64_t calls = counting.calls();
    const std::string newState = stateOf(clean);
    EXPECT_NE(oldState, newState);
    EXPECT_GT(calls, 0u);

    size_t points = 0;
    for (const Mode& mode : kModes) {
        for (uint64_t k = 1; k <= calls; ++k) {
            MemoryEnv env;
            restore(env, before);
            FaultyEnv faulty(env);
            faulty.failAt(k, mode.fault, mode.persistent);
            jet::Status s = change(faulty);
            ++points;
            const std::string state = stateOf(env);
            SCOPED_TRACE(std::string(mode.name) + " at call " + std::to_string(k) + " of " + std::to_string(calls) +
                         ": " + (s ? "reported success" : s.toString()));
            if (s) {
                EXPECT_EQ(state, newState) << "a change reported done is not in the file";
            } else {
                EXPECT_NE(s.engineError(), 0);
                EXPECT_FALSE(s.message().empty());
                EXPECT_TRUE(state == oldState || state == newState) << state;
            }
            if (::testing::Test::HasFailure()) return points;
        }
    }
    return points;
}

class FaultInjectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_base = new Files(baseFiles()); }
    static void TearDownTestSuite() {
        delete s_base;
        s_base = nullptr;
    }
    static void report(size_t points) {
        RecordProperty("failure_points", int(points));
        std::printf("[ points   ] %zu failure points\n", points);
    }
    static Files* s_base;
};
Files* FaultInjectionTest::s_base = nullptr;

// One transaction of changes, opened and closed in the run.
jet::Status inTransaction(jet::file::Env& env, size_t cachePages,
                          const std::function<jet::Status(jet::Database&, jet::Table&)>& body) {
    auto db = openIn(env, cachePages);
    JET_TRY(db);
    auto table = (*db)->table("Articoli");
    JET_TRY(table);
    JET_TRY((*db)->begin());
    JET_TRY(body(**db, **table));
    return (*db)->commit();
}

jet::Result<jet::RowId> rowOf(jet::Table& table, int codice) {
    auto ids = table.seekEqual(table.def().indexes.front().number, {jet::Value(codice)});
    JET_TRY(ids);
    if (ids->empty()) return jet::Status::notFound("no article " + std::to_string(codice));
    return ids->front();
}

TEST_F(FaultInjectionTest, InsertWithLongValuesAndIndexSplits) {
    // Once with every changed page held until commit, once with a cache so small that pages are written early.
    size_t points = 0;
    for (size_t cachePages : {size_t(4096), size_t(4)}) {
        points += exercise(*s_base, [&](jet::file::Env& env) {
            return inTransaction(env, cachePages, [](jet::Database&, jet::Table& t) -> jet::Status {
                for (int n = 31; n <= 42; ++n) JET_TRY(t.insert(articolo(n, n % 2 ? 5000 : 300)));
                return jet::Status::ok();
            });
        });
    }
    report(points);
}

TEST_F(FaultInjectionTest, UpdateAndDelete) {
    size_t points = exercise(*s_base, [](jet::file::Env& env) {
        return inTransaction(env, 4096, [](jet::Database&, jet::Table& t) -> jet::Status {
            for (int n : {2, 9, 17}) {
                auto id = rowOf(t, n);
                JET_TRY(id);
                auto row = t.read(*id);
                JET_TRY(row);
                (*row)[1] = jet::Value(textOf(n + 50, 210));
                (*row)[2] = jet::Value(textOf(n, 6000));
                JET_TRY(t.update(*id, *row));
            }
            return jet::Status::ok();
        });
    });
    points += exercise(*s_base, [](jet::file::Env& env) {
        return inTransaction(env, 4096, [](jet::Database&, jet::Table& t) -> jet::Status {
            for (int n : {1, 5, 6, 7, 20, 30}) {
                auto id = rowOf(t, n);
                JET_TRY(id);
                JET_TRY(t.remove(*id));
            }
            return jet::Status::ok();
        });
    });
    report(points);
}

TEST_F(FaultInjectionTest, AddColumnAndCreateTable) {
    size_t points = exercise(*s_base, [](jet::file::Env& env) {
        return inTransaction(env, 4096, [](jet::Database&, jet::Table& t) -> jet::Status {
            jet::ColumnSpec column{"Fornitore", jet::ColumnType::Text, 50};
            return t.addColumn(column);
        });
    });
    points += exercise(*s_base, [](jet::file::Env& env) -> jet::Status {
        auto db = openIn(env);
        JET_TRY(db);
        JET_TRY((*db)->begin());
        jet::TableSpec spec = articoli();
        spec.name = "Resi";
        auto table = (*db)->createTable(spec);
        JET_TRY(table);
        JET_TRY((*table)->insert(articolo(1, 2000)));
        return (*db)->commit();
    });
    report(points);
}

TEST_F(FaultInjectionTest, CreateDatabase) {
    size_t points = exercise({}, [](jet::file::Env& env) -> jet::Status {
        jet::CreateOptions c;
        c.env = &env;
        auto db = jet::Database::create(kPath, c);
        return db.status();
    });
    report(points);
}

// Memory whose journals cannot be removed while `stuck` is set.
class StuckJournalEnv : public MemoryEnv {
public:
    bool stuck = false;
    jet::Status remove(const std::string& path) override {
        if (stuck && path == jet::Journal::pathFor(kPath)) {
            stuck = false;
            return jet::Status(jet::StatusCode::IoError, "Cannot remove '" + path + "': Input/output error", 3043);
        }
        return MemoryEnv::remove(path);
    }
};

// A commit whose journal cannot be removed reports the failure and is undone from that journal, in the session as in
// the file; the session's next change does not write its journal over the one still needed.
TEST_F(FaultInjectionTest, CommitWhoseJournalStaysIsUndone) {
    const auto insertOne = [](jet::Database& db, int n) -> jet::Status {
        auto table = db.table("Articoli");
        JET_TRY(table);
        JET_TRY(db.begin());
        JET_TRY((*table)->insert(articolo(n, 3000)));
        return db.commit();
    };
    MemoryEnv expected;
    restore(expected, *s_base);
    {
        auto db = openIn(expected);
        ASSERT_TRUE(db.isOk());
        ASSERT_TRUE(insertOne(**db, 32).isOk());
    }
    StuckJournalEnv env;
    restore(env, *s_base);
    {
        auto db = openIn(env);
        ASSERT_TRUE(db.isOk());
        env.stuck = true;
        jet::Status failed = insertOne(**db, 31);
        EXPECT_EQ(failed.engineError(), 3043) << failed.toString();
        EXPECT_FALSE(env.stuck);
        jet::Status next = insertOne(**db, 32);
        EXPECT_TRUE(next.isOk()) << next.toString();
    }
    EXPECT_EQ(stateOf(env), stateOf(expected));
}

// A commit interrupted after it began writing the file (the disk went away) leaves a mixed file and its journal;
// opening the file undoes the change, and that undoing is itself run failing at each call.
TEST_F(FaultInjectionTest, JournalRecovery) {
    const Change insert = [](jet::file::Env& env) {
        return inTransaction(env, 4096, [](jet::Database&, jet::Table& t) -> jet::Status {
            for (int n = 31; n <= 38; ++n) JET_TRY(t.insert(articolo(n, 3000)));
            return jet::Status::ok();
        });
    };
    MemoryEnv clean;
    restore(clean, *s_base);
    FaultyEnv counting(clean);
    ASSERT_TRUE(insert(counting).isOk());
    const uint64_t calls = counting.calls();

    // The latest failure point that leaves a journal behind and a file that differs from the one before.
    Files interrupted;
    for (uint64_t k = calls; k >= 1 && interrupted.empty(); --k) {
        MemoryEnv env;
        restore(env, *s_base);
        FaultyEnv faulty(env);
        faulty.failAt(k, FaultyEnv::Fault::ShortWrite, true);
        if (insert(faulty).isOk()) continue;
        if (env.exists(jet::Journal::pathFor(kPath)) && *env.contents(kPath) != s_base->at(kPath))
            interrupted = snapshot(env);
    }
    ASSERT_FALSE(interrupted.empty()) << "no failure point leaves an interrupted commit behind";

    MemoryEnv reference;
    restore(reference, *s_base);
    const std::string oldState = stateOf(reference);
    const Change reopen = [](jet::file::Env& env) -> jet::Status { return openIn(env).status(); };
    MemoryEnv countingEnv;
    restore(countingEnv, interrupted);
    FaultyEnv recoveryCount(countingEnv);
    ASSERT_TRUE(reopen(recoveryCount).isOk());
    EXPECT_EQ(stateOf(countingEnv), oldState);
    const uint64_t recoveryCalls = recoveryCount.calls();

    size_t points = 0;
    for (const Mode& mode : kModes) {
        for (uint64_t k = 1; k <= recoveryCalls; ++k) {
            MemoryEnv env;
            restore(env, interrupted);
            FaultyEnv faulty(env);
            faulty.failAt(k, mode.fault, mode.persistent);
            jet::Status s = reopen(faulty);
            ++points;
            SCOPED_TRACE(std::string(mode.name) + " at call " + std::to_string(k) + ": " + s.toString());
            if (!s) {
                EXPECT_NE(s.engineError(), 0);
            }
            EXPECT_EQ(stateOf(env), oldState);
            if (HasFailure()) return;
        }
    }
    report(points);
}

}  // namespace
