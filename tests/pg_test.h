#pragma once
// The private cluster in a test fixture's SetUp, and a store on one of its databases.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "store/db_store.h"
#include "store/globals.h"
#include "store/storage.h"
#include "tests/harness.h"
#include "tests/pg_cluster.h"

namespace qv::test {

// The shared cluster, or null with the test skipped where PostgreSQL is not installed and
// failed where the cluster would not start (SetUp then returns).
inline pg_cluster* ready_cluster() {
    pg_cluster& pg = pg_cluster::shared();
    if (pg.ready()) return &pg;
    [&pg] {
        if (pg.why().find("not installed") != std::string::npos) GTEST_SKIP() << pg.why();
        FAIL() << pg.why();
    }();
    return nullptr;
}

// The fixture `Base` with a fresh database `db` of the shared cluster beside it (`uri` names
// it); skipped or failed as ready_cluster says, with `db` left empty (a SetUp over it returns).
template <class Base>
class on_database : public Base {
  protected:
    void SetUp() override {
        pg_cluster* const pg = ready_cluster();
        if (!pg) return;
        Base::SetUp();
        db = pg->new_database();
        uri = pg->uri(db);
    }
    std::string conninfo() const { return pg_cluster::shared().conninfo(db); }
    // What psql -At prints for `query` on the database.
    std::string sql(const std::string& query) { return pg_cluster::shared().query(query, db); }

    std::string db, uri;
};

// The scripted console and fresh globals, without a data root: the base of the fixtures
// that work on a database alone.
class console_and_globals : public ::testing::Test {
  protected:
    void SetUp() override {
        install_scripted_console();
        reset_globals();
    }
};

// A database store on `db` of the shared cluster (its tables made when `init`); null after
// a failure that says why.
inline std::unique_ptr<storage> database_store(const std::string& db, bool init) {
    std::string why;
    auto s = make_database_store(pg_cluster::shared().conninfo(db), init, why);
    EXPECT_TRUE(s) << why;
    return s;
}

}  // namespace qv::test
