#pragma once
// A private PostgreSQL cluster for the tests and benchmarks: initdb in a temporary directory,
// its Unix socket there and no TCP, run by an unprivileged user (the server refuses root).
// A watcher process stops it and removes the directory when the process that started it
// ends, however it ends.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv::test {

class pg_cluster {
  public:
    // The one cluster of this process, started on first use; check ready() (why() says what failed).
    static pg_cluster& shared(bool durable = false) {
        static pg_cluster c(durable);
        return c;
    }
    bool ready() const { return ready_; }
    const std::string& why() const { return why_; }
    const std::string& socket_dir() const { return dir_; }
    // A libpq keyword string for database `db` of this cluster.
    std::string conninfo(const std::string& db) const { return "host=" + dir_ + " user=quorvane dbname=" + db; }
    // The URI form of the same.
    std::string uri(const std::string& db) const { return "postgresql:///" + db + "?host=" + dir_ + "&user=quorvane"; }
    // A fresh empty database; returns its name.
    std::string new_database() {
        const std::string name = "qv" + std::to_string(++databases_);
        run_psql("CREATE DATABASE " + name);
        return name;
    }
    // Runs SQL through psql on database `db`; its exit status.
    int run_psql(const std::string& sql, const std::string& db = "postgres") const {
        return run({bin("psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", conninfo(db), "-c", sql}, false);
    }
    // Standard output of psql -At running `sql` on `db`.
    std::string query(const std::string& sql, const std::string& db) const {
        const std::string out = dir_ + "/query.out";
        run({bin("psql"), "-X", "-At", "-d", conninfo(db), "-c", sql, "-o", out}, false);
        std::ifstream in(out);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(out);
        return all;
    }
    // The server stopped at once (as if it crashed) and started again.
    bool restart_immediate() {
        return run({bin("pg_ctl"), "-D", dir_ + "/data", "-l", dir_ + "/log", "-m", "immediate", "-w", "restart"},
                   true) == 0;
    }
    std::string bin(const char* program) const { return bindir_ + "/" + program; }

    ~pg_cluster() {
        if (watch_fd_ >= 0) {
            close(watch_fd_);
            int st;
            waitpid(watcher_, &st, 0);
        }
    }

  private:
    explicit pg_cluster(bool durable) {
        if (!find_bindir()) return;
        char templ[] = "/tmp/qvpg.XXXXXX";
        if (!mkdtemp(templ)) {
            why_ = "no temporary directory";
            return;
        }
        dir_ = templ;
        if (geteuid() == 0 && !choose_user()) return;
        if (chown(dir_.c_str(), uid_, gid_) != 0 && geteuid() == 0) {
            why_ = "cannot hand the directory to the server's user";
            return;
        }
        start_watcher();
        if (run({bin("initdb"), "-D", dir_ + "/data", "-U", "quorvane", "-A", "trust", "-E", "UTF8", "--locale=C",
                 "-N"},
                true) != 0) {
            why_ = "initdb failed";
            return;
        }
        std::ofstream conf(dir_ + "/data/postgresql.conf", std::ios::app);
        conf << "listen_addresses = ''\nunix_socket_directories = '" << dir_ << "'\nmax_connections = 60\n"
             << "shared_buffers = 16MB\n"
             << (durable ? "" : "fsync = off\n");
        conf.close();
        if (run({bin("pg_ctl"), "-D", dir_ + "/data", "-l", dir_ + "/log", "-w", "start"}, true) != 0) {
            why_ = "the server did not start (see " + dir_ + "/log)";
            return;
        }
        ready_ = true;
    }

    bool find_bindir() {
        namespace fs = std::filesystem;
        std::string best;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
            if (fs::exists(e.path() / "bin" / "initdb") && e.path().string() > best) best = e.path().string();
        if (best.empty()) {
            why_ = "PostgreSQL's server programs are not installed (package postgresql)";
            return false;
        }
        bindir_ = best + "/bin";
        return true;
    }

    // Under root the server runs as quorvane-pg (made by .ci/run) or else nobody.
    bool choose_user() {
        for (const char* name : {"quorvane-pg", "nobody"})
            if (const passwd* pw = getpwnam(name)) {
                uid_ = pw->pw_uid;
                gid_ = pw->pw_gid;
                return true;
            }
        why_ = "no unprivileged user to run the server as";
        return false;
    }

    // Runs `args`, as the server's user when `as_server` and root; output to the log. Its status.
    int run(const std::vector<std::string>& args, bool as_server) const {
        pid_t pid = fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            const std::string log = dir_ + "/tools.log";
            int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
            int null = open("/dev/null", O_RDONLY);
            if (null >= 0) dup2(null, 0);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            if (as_server && geteuid() == 0) {
                if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0) _exit(126);
            }
            setenv("HOME", dir_.c_str(), 1);
            unsetenv("PGDATABASE");
            unsetenv("PGSERVICE");
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int st;
        if (waitpid(pid, &st, 0) != pid) return -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

    // A child that waits for this process to end (its pipe closes), then stops the server
    // and removes the directory.
    void start_watcher() {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string script = "read -r _; " + bin("pg_ctl") + " -D '" + dir_ + "/data' -m immediate -w stop" +
                                   " >/dev/null 2>&1; rm -rf '" + dir_ + "'";
        watcher_ = fork();
        if (watcher_ == 0) {
            dup2(fds[0], 0);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            for (int fd = 3; fd < 1024; ++fd) close(fd);
            setsid();
            if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0)) _exit(126);
            execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[0]);
        fcntl(fds[1], F_SETFD, FD_CLOEXEC);
        watch_fd_ = fds[1];
    }

    std::string bindir_, dir_, why_;
    uid_t uid_ = geteuid();
    gid_t gid_ = getegid();
    bool ready_ = false;
    int databases_ = 0;
    int watch_fd_ = -1;
    pid_t watcher_ = -1;
};

}  // namespace qv::test
