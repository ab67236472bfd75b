#!/usr/bin/env bash
# The catalogue's speed and size: indexing COUNT drawings of 10,000 elements, indexing them again
# unchanged, and searches, on SQLite (and on PostgreSQL when PLANORA_TEST_POSTGRES_URL is set).
#
#   bench/catalog/catalog_bench.sh BUILD [COUNT]
set -euo pipefail
build=${1:?usage: catalog_bench.sh BUILD [COUNT]}
count=${2:-1000}
cli=$build/src/cli/planora-cli
work=$(mktemp -d "${TMPDIR:-/tmp}/catalog-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/catalog/make_catalog_tree" "$work/tree" "$count" 10000
tree_bytes=$(du -sb "$work/tree" | cut -f1)
echo "machine: $(nproc) cores; $count drawings of 10,000 elements, $((tree_bytes / 1048576)) MB"
# The limit: the drawings read (hashed) and opened on two threads, nothing else.
"$build/bench/catalog/catalog_scale_bench" read "$work/tree"
run() {
  local db=$1 label=$2; shift 2
  # CPU seconds beside the wall time: on a shared machine the wall time says little.
  /usr/bin/time -o "$work/time" -f "%e s wall, %U s user + %S s sys" \
    "$cli" catalog --database "$db" "$@" >/dev/null 2>"$work/err" || true
  printf '%-36s %s   %s\n' "$label" "$(cat "$work/time")" "$(grep -v XDG_RUNTIME "$work/err" | tail -n 1)"
}
bench() {
  local db=$1
  echo "== $db"
  run "$db" "add (first)" add "$work/tree"
  # Drawings a second on two cores from the processor time, which the other work on a shared
  # machine leaves as it is; beside the limit above.
  awk -v n="$count" '{ split($0, f, " "); cpu = f[4] + f[8]; if (cpu > 0)
    printf "%-36s %.0f drawings/s on 2 cores (%.2f ms processor time each)\n",
    "add (first), by processor time",
    2 * n / cpu, 1000 * cpu / n }' "$work/time"
  run "$db" "add (unchanged)" add "$work/tree"
  run "$db" "search küche" search küche --limit 20
  run "$db" "search 'tre*pe 12?'" search "tre*pe 12?" --limit 20
  run "$db" "search kunde:müller maßstab:1:50" search kunde:müller maßstab:1:50 --limit 20
  run "$db" "search version:<1000 aufzug" search "version:<1000" aufzug --limit 20
}
bench "$work/katalog.sqlite"
db_bytes=$(du -cb "$work"/katalog.sqlite* | tail -n 1 | cut -f1)
thumb_bytes=$(python3 -c "import sqlite3,sys;c=sqlite3.connect(sys.argv[1]);print(c.execute('select coalesce(sum(length(thumbnail)),0) from catalog_contents').fetchone()[0])" "$work/katalog.sqlite")
echo "SQLite catalogue: $((db_bytes / 1024)) KB, of it thumbnails $((thumb_bytes / 1024)) KB;" \
     "drawings $((tree_bytes / 1024)) KB; (catalogue - thumbnails) / drawings =" \
     "$(echo "scale=3; ($db_bytes - $thumb_bytes) / $tree_bytes" | bc)"
if [ -n "${PLANORA_TEST_POSTGRES_URL:-}" ]; then
  bench "$PLANORA_TEST_POSTGRES_URL"
fi
