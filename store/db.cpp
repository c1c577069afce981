/*
 * Wraps libpq for the database steps. connect() hands out a connection whose session is already
 * set up; statements go through run(), which returns an owning result and has failed() record an
 * error for error() and alive() to read. COPY goes past run(), either in steps (begin, put, end)
 * or as one streamed read. A transaction borrows its connection and must go before it does. The
 * free functions handle connection texts and the escaping of COPY rows.
 */
#include "store/db.h"

#include <cstring>

namespace qv::db {

namespace {

// libpq's messages end with a line end, and may run over several lines.
std::string one_line(const char* message) {
    // Trailing line ends go first, so that only inner ones turn into spaces: "a\nb\n" gives "a b".
    // A null message gives "".
    std::string s = message ? message : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    for (char& c : s)
        if (c == '\n') c = ' ';
    return s;
}

}  // namespace

result& result::operator=(result&& o) noexcept {
    // Without this check a self-move would free the result and then keep the freed pointer.
    if (this != &o) {
        PQclear(r_);
        r_ = o.r_;
        o.r_ = nullptr;
    }
    return *this;
}

// A null result counts as failed. So do the COPY statuses, which is why copy_begin and copy_out
// test for their own status instead.
bool result::ok() const {
    if (!r_) return false;
    const ExecStatusType s = PQresultStatus(r_);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

std::string result::state() const {
    const char* s = r_ ? PQresultErrorField(r_, PG_DIAG_SQLSTATE) : nullptr;
    return s ? s : "";
}

std::unique_ptr<connection> connection::connect(const std::string& conninfo, std::string& why) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    if (!c) {
        why = "out of memory";
        return nullptr;
    }
    if (PQstatus(c) != CONNECTION_OK) {
        why = one_line(PQerrorMessage(c));
        PQfinish(c);
        return nullptr;
    }
    // From here the unique_ptr closes the connection, also when the SET below fails. Before this
    // point PQfinish has to be called by hand, even for a connection that never opened.
    std::unique_ptr<connection> conn(new connection(c));
    // Floats given back as the shortest text that reads back as the same value; no notices
    // on the terminal the screens draw on.
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    if (!conn->exec("SET extra_float_digits = 3; SET client_encoding = 'UTF8'")) {
        why = conn->error();
        return nullptr;
    }
    return conn;
}

connection::~connection() { PQfinish(c_); }

result connection::run(const char* sql, const std::vector<const char*>& params) {
    // PQexec accepts several statements in one text, as the two SETs of connect() need;
    // PQexecParams takes just one. The closing 0 asks for results as text.
    result r(params.empty()
                 ? PQexec(c_, sql)
                 : PQexecParams(c_, sql, static_cast<int>(params.size()), nullptr, params.data(), nullptr, nullptr, 0));
    if (!r.ok()) failed(r);
    return r;
}

void connection::failed(const result& r) {
    last_error_ = one_line(r.raw() ? PQresultErrorMessage(r.raw()) : PQerrorMessage(c_));
    if (last_error_.empty()) last_error_ = one_line(PQerrorMessage(c_));
    // Errors libpq makes itself carry no SQLSTATE; class 08 and 57P are the server's own
    // words for a connection that is gone.
    const std::string state = r.state();
    // Set afresh at each recorded failure: "23505" leaves the connection alive, "57P01" marks it
    // lost.
    lost_ = state.empty() || state.starts_with("08") || state.starts_with("57P");
}

bool connection::exec(const char* sql, const std::vector<const char*>& params) { return run(sql, params).ok(); }

std::string connection::error() const {
    if (!last_error_.empty()) return last_error_;
    return one_line(PQerrorMessage(c_));
}

bool connection::reconnect() {
    // PQreset reopens the same PGconn, so pointers from raw() stay valid, but the session is new
    // and needs its settings again. lost_ is cleared before the SET so that a failure there can
    // set it again.
    PQreset(c_);
    if (PQstatus(c_) != CONNECTION_OK) return false;
    last_error_.clear();
    lost_ = false;
    return exec("SET extra_float_digits = 3; SET client_encoding = 'UTF8'");
}

bool connection::copy_in(const char* copy_sql, const std::string& rows) {
    return copy_begin(copy_sql) && copy_put(rows) && copy_end();
}

bool connection::copy_begin(const char* copy_sql) {
    result start(PQexec(c_, copy_sql));
    if (PQresultStatus(start.raw()) != PGRES_COPY_IN) {
        last_error_ = one_line(PQerrorMessage(c_));
        return false;
    }
    return true;
}

bool connection::copy_put(std::string_view rows) {
    // In pieces of at most 1 MiB: libpq's int length.
    constexpr size_t piece = 1 << 20;
    // A piece may end in the middle of a row, since COPY data is one stream: 2.5 MiB goes as 1, 1
    // and 0.5 MiB. Empty input sends nothing and succeeds.
    for (size_t at = 0; at < rows.size(); at += piece) {
        const size_t n = std::min(piece, rows.size() - at);
        if (PQputCopyData(c_, rows.data() + at, static_cast<int>(n)) != 1) {
            last_error_ = one_line(PQerrorMessage(c_));
            return false;
        }
    }
    return true;
}

bool connection::copy_end(const char* abort_reason) {
    // A non-null reason makes the server fail the COPY, so an abandoned copy answers false as
    // well.
    if (PQputCopyEnd(c_, abort_reason) != 1) {
        last_error_ = one_line(PQerrorMessage(c_));
        return false;
    }
    bool ok = true;
    // libpq takes no new command until PQgetResult has returned null, so the loop runs on after an
    // error.
    while (PGresult* r = PQgetResult(c_)) {
        result end(r);
        if (!end.ok()) {
            last_error_ = one_line(PQresultErrorMessage(r));
            ok = false;
        }
    }
    return ok;
}

bool connection::copy_out(const char* copy_sql, function_ref<bool(std::string_view row)> row) {
    result start(PQexec(c_, copy_sql));
    if (PQresultStatus(start.raw()) != PGRES_COPY_OUT) {
        failed(start);
        return false;
    }
    bool taking = true;
    char* line = nullptr;
    int n;
    // A positive n is the row's length, -1 the end and -2 an error. Refused rows are still
    // fetched, because the connection stays in COPY until the stream is drained. The line is freed
    // after the call, so `row` must copy what it keeps.
    while ((n = PQgetCopyData(c_, &line, 0)) > 0) {
        if (taking) taking = row(std::string_view(line, static_cast<size_t>(n)));
        PQfreemem(line);
    }
    bool ok = true;
    while (PGresult* r = PQgetResult(c_)) {
        result end(r);
        if (!end.ok() && ok) {
            failed(end);
            ok = false;
        }
    }
    if (n == -2 && ok) {
        // An empty result has no SQLSTATE, so failed() takes the connection's own message and
        // marks it lost.
        failed(result());
        ok = false;
    }
    return ok;
}

transaction::transaction(connection& c, const char* begin) : c_(c) { begun_ = c_.exec(begin); }

transaction::~transaction() {
    // Sent past run(), so that last_error_ still holds the error that led here.
    if (begun_ && !done_) PQclear(PQexec(c_.raw(), "ROLLBACK"));
}

bool transaction::commit() {
    if (!begun_ || done_) return false;
    // Set before the answer is known: once COMMIT was tried, the destructor sends no ROLLBACK and
    // a second commit() is false.
    done_ = true;
    result r = c_.run("COMMIT");
    // A COMMIT of a failed transaction answers ROLLBACK, which is no success.
    return r.ok() && std::strcmp(PQcmdStatus(r.raw()), "COMMIT") == 0;
}

std::string shown_conninfo(const std::string& conninfo) {
    char* err = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &err);
    if (!options) {
        PQfreemem(err);
        return "(a connection text that does not parse)";
    }
    std::string shown;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        // The parsed array lists libpq's options whether set or not; unset ones have a null value.
        if (!o->val || !*o->val || std::strcmp(o->keyword, "password") == 0) continue;
        if (!shown.empty()) shown += ' ';
        shown += o->keyword;
        shown += '=';
        shown += o->val;
    }
    PQconninfoFree(options);
    return shown.empty() ? "(libpq's defaults)" : shown;
}

std::string conninfo_without_password(const std::string& conninfo, std::string& password) {
    password.clear();
    char* err = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &err);
    if (!options) {
        PQfreemem(err);
        return conninfo;
    }
    std::string text;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val || !*o->val) continue;
        if (std::strcmp(o->keyword, "password") == 0) {
            password = o->val;
            continue;
        }
        if (!text.empty()) text += ' ';
        text += std::string(o->keyword) + "='";
        // Inside the quotes a backslash goes before each quote and backslash, so it's becomes
        // 'it\'s' and parses back unchanged.
        for (const char* c = o->val; *c; ++c) {
            if (*c == '\\' || *c == '\'') text += '\\';
            text += *c;
        }
        text += '\'';
    }
    PQconninfoFree(options);
    return text;
}

void copy_field(std::string& row, std::string_view value, char end) {
    for (char c : value) {
        switch (c) {
        // Doubling the backslash keeps a value that reads \N from being taken for the NULL of
        // copy_null; a raw tab or line end would split the column or row.
        case '\\': row += "\\\\"; break;
        case '\t': row += "\\t"; break;
        case '\n': row += "\\n"; break;
        case '\r': row += "\\r"; break;
        default: row += c;
        }
    }
    row += end;
}

void copy_null(std::string& row, char end) {
    row += "\\N";
    row += end;
}

}  // namespace qv::db
