#!/usr/bin/env bash
# Makes a normal-scale database that the tests share (CTest fixtures
# normal_db, one warehouse, and two_warehouse_db): a fresh database, its
# warehouses loaded and finished (keys and page cache).
#
#   load_normal.sh QUARFILL SOURCE_DIR DB [WAREHOUSES]   (default 1)
#
# Tests that use it copy the file and work on the copy.
set -euo pipefail
[ $# -eq 3 ] || [ $# -eq 4 ] || { echo "usage: $0 QUARFILL SOURCE_DIR DB [WAREHOUSES]" >&2; exit 2; }
quarfill=$1
source_dir=$2
db=$3
warehouses=${4:-1}

mkdir -p "$(dirname "$db")"
rm -f "$db"
"$source_dir/database/create.sh" "$db"
if ! "$quarfill" -W"$warehouses" -D"$db"; then
  rm -f "$db"
  echo "load_normal.sh: the load of $db failed" >&2
  exit 1
fi
# finish.sh's parallel-ddl is built beside quarfill.
KIT_BIN_DIR=$(dirname "$quarfill") "$source_dir/database/finish.sh" "$db"
