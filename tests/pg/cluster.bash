# A private PostgreSQL cluster for the shell tests: initdb in a temporary directory, its Unix
# socket there and no TCP, run as an unprivileged user when the test runs as root (the server
# refuses root: quorvane-pg, made by .ci/run, or else nobody). Source it, then call
# `pg_start DIR`; `pg_stop` stops it and is also run by the EXIT trap the caller sets.
# After pg_start: $pg_dir (the socket directory) and $pg_bin.

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
pg_dir=""
pg_as=()

pg_start() {
    pg_dir=$1
    [[ -x "$pg_bin/initdb" ]] || return 77
    mkdir -p "$pg_dir"
    if [[ $(id -u) == 0 ]]; then
        local user=nobody
        id quorvane-pg > /dev/null 2>&1 && user=quorvane-pg
        chown "$user:" "$pg_dir"
        pg_as=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups env HOME="$pg_dir")
    fi
    "${pg_as[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U quorvane -A trust -E UTF8 --locale=C -N > "$pg_dir/initdb.log" 2>&1 || return 1
    printf "listen_addresses = ''\nunix_socket_directories = '%s'\nfsync = off\n" "$pg_dir" >> "$pg_dir/data/postgresql.conf"
    "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w start > /dev/null
}

# The server stopped at once, as if it crashed, and started again.
pg_restart_immediate() {
    "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -m immediate -w restart > /dev/null
}

pg_stop() {
    [[ -n "$pg_dir" && -d "$pg_dir/data" ]] || return 0
    "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate -w stop > /dev/null 2>&1
}

# psql on database $1 with the SQL $2: the rows unaligned.
pg_query() { "$pg_bin/psql" -X -At -h "$pg_dir" -U quorvane -d "$1" -c "$2"; }

# The opening of an end-to-end test (after lib.bash): a private server in a fresh directory,
# stopped and removed at exit before lib.bash's cleanup, and an empty database `purchasing`.
# Ends the test: 77 where PostgreSQL is not installed, 1 where the server does not start.
pg_start_purchasing() {
    pg_home=$(mktemp -d /tmp/qv-pg-XXXXXX)
    trap 'pg_stop; rm -rf "$pg_home"; cleanup' EXIT
    pg_start "$pg_home"
    local status=$?
    if ((status == 77)); then echo "SKIP: PostgreSQL's server is not installed"; exit 77; fi
    ((status == 0)) || { echo "FAIL: the private server did not start"; cat "$pg_home"/*.log; exit 1; }
    "$pg_bin/createdb" -h "$pg_dir" -U quorvane purchasing || exit 1
}
