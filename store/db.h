#pragma once
// A connection to the purchasing database (libpq), with what every database step shares:
// statements with parameters, results freed on every path, transactions, and connection
// texts shown without their password.
#include <libpq-fe.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/function_ref.h"

namespace qv::db {

// The exit status of a program or command whose database could not be reached or was lost
// in the middle of an operation (nothing unconfirmed was reported as done).
constexpr int status_database = 40;

// One statement's result; frees it when it goes.
class result {
  public:
    explicit result(PGresult* r = nullptr) : r_(r) {}
    result(result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    result& operator=(result&& o) noexcept;
    ~result() { PQclear(r_); }
    bool ok() const;
    int rows() const { return r_ ? PQntuples(r_) : 0; }
    const char* get(int row, int column) const { return PQgetvalue(r_, row, column); }
    bool null(int row, int column) const { return PQgetisnull(r_, row, column) != 0; }
    // The SQLSTATE of a failed statement ("23505" for a unique key taken), or "".
    std::string state() const;
    PGresult* raw() const { return r_; }

  private:
    PGresult* r_;
};

// SQLSTATEs the stores tell apart.
constexpr const char* unique_violation = "23505";

class connection {
  public:
    // Connects with a libpq URI or keyword string (empty: libpq's PG* variables and service
    // file alone); nullptr with `why` set (the text never holds the password).
    static std::unique_ptr<connection> connect(const std::string& conninfo, std::string& why);
    ~connection();
    PGconn* raw() const { return c_; }

    // Runs one statement, text parameters (nullptr for NULL).
    result run(const char* sql, const std::vector<const char*>& params = {});
    // The same, true when it succeeded; the error is kept for error().
    bool exec(const char* sql, const std::vector<const char*>& params = {});
    // The last error of this connection, one line.
    std::string error() const;
    // True while the server is reachable: the last statement did not lose the connection
    // (libpq may still report it open after the server went away).
    bool alive() const { return PQstatus(c_) == CONNECTION_OK && !lost_; }
    // Connects again after the connection was lost; true when it is back.
    bool reconnect();

    // Streams rows into a table with COPY ... FROM STDIN; each row is one line of the text
    // format (copy_field escapes a value for it). False with error() set.
    bool copy_in(const char* copy_sql, const std::string& rows);
    // The same in steps: COPY ... FROM STDIN begun, rows sent a block at a time, and ended
    // (`abort_reason` given: abandoned, nothing stored). Each false with error() set.
    bool copy_begin(const char* copy_sql);
    bool copy_put(std::string_view rows);
    bool copy_end(const char* abort_reason = nullptr);
    // Streams the rows of a COPY ... TO STDOUT to `row`, each one line of the text format (its
    // line end included); once `row` answers false the rest are read and dropped. False with
    // error() set when the statement failed.
    bool copy_out(const char* copy_sql, function_ref<bool(std::string_view row)> row);

  private:
    explicit connection(PGconn* c) : c_(c) {}
    // Keeps a failed statement's error, and whether it lost the connection.
    void failed(const result& r);
    PGconn* c_;
    std::string last_error_;
    bool lost_ = false;
};

// A transaction: BEGIN when made, ROLLBACK when it goes without commit().
class transaction {
  public:
    explicit transaction(connection& c, const char* begin = "BEGIN");
    ~transaction();
    bool begun() const { return begun_; }
    // COMMIT; true only when the server confirmed it.
    bool commit();

  private:
    connection& c_;
    bool begun_ = false;
    bool done_ = false;
};

// A connection text as it may be shown: every setting but the password, as keywords.
std::string shown_conninfo(const std::string& conninfo);
// The connection text as a keyword string without its password, which goes to `password`
// ("" when there is none): for the client programs, whose command lines ps shows.
std::string conninfo_without_password(const std::string& conninfo, std::string& password);
// Overwrites the password of a connection text in place (for the program's argv, so that ps
// does not show it); the text keeps its length.
void hide_password(char* conninfo);
// True when `text` reads as a connection text rather than a directory: a postgres:// or
// postgresql:// URI or a keyword string (holds "=").
bool is_conninfo(std::string_view text);

// Appends `value` to a COPY text row, escaped, then `end` ('\t' or '\n').
void copy_field(std::string& row, std::string_view value, char end);
// Appends NULL the same way.
void copy_null(std::string& row, char end);

}  // namespace qv::db
