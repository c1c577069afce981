#pragma once
// The private cluster in a test fixture's SetUp, and a store on one of its databases.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "store/db_store.h"
#include "store/storage.h"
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

// A database store on `db` of the shared cluster (its tables made when `init`); null after
// a failure that says why.
inline std::unique_ptr<storage> database_store(const std::string& db, bool init) {
    std::string why;
    auto s = make_database_store(pg_cluster::shared().conninfo(db), init, why);
    EXPECT_TRUE(s) << why;
    return s;
}

}  // namespace qv::test
