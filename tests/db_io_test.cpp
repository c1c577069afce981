// export, import and check on a database through more rows than one block, beside the same
// commands on a root holding the same records: the same bytes out, the same problems found,
// and nothing written when a row is refused after blocks were already sent.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/fault.h"
#include "tests/command_run.h"
#include "tests/ordering_fixtures.h"
#include "tests/pg_test.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// The rows a block holds are 10,000; the records an import sends at a time take 1 MiB.
constexpr int many = 25000;

class db_io : public on_database<command_root> {
  protected:
    // The root's products P000000..., every seventh with texts that need escapes in COPY's
    // format and characters beyond ASCII; its vendor and category; all copied to the database.
    void fill(int count) {
        std::string products;
        for (int i = 0; i < count; ++i) {
            char code[16];
            std::snprintf(code, sizeof code, "P%06d", i);
            products += bytes_of(make_product(code, "ALPHA", 0.25f * static_cast<float>(i % 4000), 1 + i % 9, "HW",
                                              i % 7 ? "WIDGET" : "BOLT \\ NUT \x81\xe1"));
        }
        spill(root / "data/invitems.dat", products);
        spill(root / "data/vendor.dat", bytes_of(make_vendor("ALPHA")));
        spill(root / "data/categor.dat", bytes_of(make_category("HW")));
        ASSERT_EQ(quorvane("copy '" + root.string() + "' '" + uri + "'", scratch).status, 0);
    }
    command_outcome on_db(const std::string& args) { return quorvane(args + " --database '" + uri + "'", scratch); }
    static std::string all_but_last(const std::string& out) {
        return out.substr(0, out.rfind('\n', out.size() - 2) + 1);
    }
};

TEST_F(db_io, export_and_check_through_many_blocks_give_what_the_root_gives) {
    if (db.empty()) return;
    fill(many);
    for (const std::string args : {"export products", "export products --format json"}) {
        auto on_root = run(args), from_db = on_db(args);
        EXPECT_EQ(from_db.status, 0) << args << ": " << from_db.err;
        EXPECT_EQ(from_db.out, on_root.out) << args;
    }
    const std::string file = (scratch / "p.csv").string();
    ASSERT_EQ(on_db("export products -o '" + file + "'").status, 0);
    EXPECT_EQ(slurp(file), run("export products").out);
    // A product without its vendor, found on both.
    spill(root / "data/invitems.dat", slurp(root / "data/invitems.dat") + bytes_of(make_product("Z1", "NOBODY")));
    ASSERT_EQ(pg_cluster::shared().run_psql("INSERT INTO product (supplier, priority, vend_code, category, "
                                            "description, unit_measure, price, rop, roq) VALUES "
                                            "('NOBODY', 1, 'Z1', 'HW', 'WIDGET', 'EA', 2.5, 0, 0)",
                                            db),
              0);
    auto checked_root = run("check"), checked_db = on_db("check");
    EXPECT_EQ(checked_db.status, 1) << checked_db.err;
    EXPECT_NE(checked_db.out.find("NOBODY"), std::string::npos) << checked_db.out;
    EXPECT_EQ(all_but_last(checked_db.out), all_but_last(checked_root.out));
}

// A text the files cannot hold, past the first block: export writes no file and check judges
// nothing, each naming the table, column and value.
TEST_F(db_io, a_text_the_files_cannot_hold_stops_export_and_check) {
    if (db.empty()) return;
    fill(many);
    ASSERT_EQ(
        pg_cluster::shared().run_psql("UPDATE product SET description = 'EURO €' WHERE vend_code = 'P020000'", db), 0);
    const std::string file = (scratch / "p.csv").string();
    spill(file, "before");
    const std::string named = "product.description 'EURO €': character U+20AC '€' has no code page 437 form\n";
    auto exported = on_db("export products -o '" + file + "'");
    EXPECT_EQ(exported.status, 1);
    EXPECT_TRUE(exported.err.starts_with("quorvane export: the database ")) << exported.err;
    EXPECT_TRUE(exported.err.ends_with(named)) << exported.err;
    EXPECT_EQ(slurp(file), "before");
    auto checked = on_db("check");
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out, "");
    EXPECT_TRUE(checked.err.starts_with("quorvane check: the database ")) << checked.err;
    EXPECT_TRUE(checked.err.ends_with(named)) << checked.err;
}

// An import whose last row is refused after more than a block of records was sent stores
// none of them; without that row it stores them all, as on the root.
TEST_F(db_io, an_import_refused_after_blocks_were_sent_stores_nothing) {
    if (db.empty()) return;
    fill(0);
    std::string rows = "category,supplier,code,priority,description,unit,price,reorder_point,reorder_quantity\n";
    for (int i = 0; i < 12000; ++i) rows += "HW,ALPHA,N" + std::to_string(i) + ",1,PAD & PLUG,PK,1.75,3,12\n";
    const std::string good = (scratch / "good.csv").string(), bad = (scratch / "bad.csv").string();
    spill(good, rows);
    spill(bad, rows + "ZZ,ALPHA,N99999,1,PAD,PK,1.75,3,12\n");
    // Ended abruptly once a block was sent: the server drops the open transaction.
    const std::string crash = "QV_FAULT_STOP=append.rows_sent " + std::string(QV_BINARY) + " import products '" + good +
                              "' --database '" + uri + "' 2>/dev/null";
    const int status = std::system(crash.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == fault::fault_stop_status) << status;
    for (const std::string& file : {bad, good}) {
        auto on_root = run("import products '" + file + "'");
        auto into_db = on_db("import products '" + file + "'");
        EXPECT_EQ(into_db.status, file == good ? 0 : 1) << into_db.err;
        EXPECT_EQ(into_db.out, on_root.out);
        EXPECT_EQ(into_db.err, on_root.err);
        EXPECT_EQ(sql("SELECT count(*) FROM product"), file == good ? "12000\n" : "0\n");
    }
    EXPECT_EQ(on_db("export products").out, run("export products").out);
}

}  // namespace
}  // namespace qv::test
