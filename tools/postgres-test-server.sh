#!/usr/bin/env bash
# Starts and stops the private PostgreSQL server that the catalogue tests use: a cluster of its
# own in a temporary folder, listening on 127.0.0.1 on a free port from 55432 on, owned by the
# postgres user when run as root (CI) and by the caller otherwise.
#
#   eval "$(tools/postgres-test-server.sh start)"   starts it and sets PLANORA_TEST_POSTGRES_URL
#   tools/postgres-test-server.sh stop              stops it and removes its folder
#
# Without PostgreSQL (or without a postgres user when run as root) it says so on standard error
# and prints nothing to evaluate, so that the PostgreSQL tests skip.
set -uo pipefail

state=${PLANORA_PG_STATE:-${TMPDIR:-/tmp}/planora-postgres-test.state}
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

start() {
  if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
    echo "postgres-test-server: PostgreSQL is not installed; the PostgreSQL tests will skip" >&2
    return 0
  fi
  if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
    echo "postgres-test-server: no postgres user; the PostgreSQL tests will skip" >&2
    return 0
  fi
  if [ -f "$state" ]; then
    stop
  fi
  local dir port=""
  dir=$(mktemp -d "${TMPDIR:-/tmp}/planora-pg.XXXXXX") || return 0
  chmod 700 "$dir"
  if [ "$(id -u)" -eq 0 ]; then chown postgres: "$dir"; fi
  for p in $(seq 55432 55480); do
    if port_free "$p"; then port=$p; break; fi
  done
  if [ -z "$port" ] ||
     ! as_owner "$bindir/initdb" -D "$dir/data" -U planora -A trust -E UTF8 --locale=C.UTF-8 \
       --no-sync >"$dir/initdb.log" 2>&1 ||
     ! as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
       -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null ||
     ! as_owner "$bindir/createdb" -h 127.0.0.1 -p "$port" -U planora planora_test; then
    echo "postgres-test-server: the server did not start; the PostgreSQL tests will skip" >&2
    cat "$dir/initdb.log" "$dir/server.log" >&2 2>/dev/null
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1
    rm -rf "$dir"
    return 0
  fi
  echo "$dir $port" >"$state"
  echo "postgres-test-server: running on 127.0.0.1:$port" >&2
  echo "export PLANORA_TEST_POSTGRES_URL=postgresql://planora@127.0.0.1:$port/planora_test"
}

stop() {
  [ -f "$state" ] || return 0
  local dir port
  read -r dir port <"$state"
  if [ -n "$dir" ] && [ -d "$dir/data" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1
    rm -rf "$dir"
  fi
  rm -f "$state"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
