#!/usr/bin/env bash
# Creates a new, empty benchmark database: the tables and the six stored
# procedures that the loader (quarfill) and the driver (derozev) need. The
# primary keys and indexes come after the load, with finish.sh (faster):
#
#   database/create.sh DB; quarfill -W... -DDB; database/finish.sh DB
#
#   database/create.sh DB
#
# DB is a file path, which opens the database embedded, or host:/path for a
# Firebird server. The user name and password come from ISC_USER and
# ISC_PASSWORD in the environment, which the client library reads itself; this
# script never puts them on a command line and never prints them.
#
# It refuses, with a message and a non-zero status and without touching
# anything, when DB already exists.
#
# The database is made in SQL dialect 3 with 8 KiB pages (KIT_PAGE_SIZE: 4096,
# 8192 or 16384; Firebird 3.0 makes no larger pages).
#
# Forced writes: KIT_FORCED_WRITES chooses them, "on" (the default, Firebird's
# own: every commit reaches the disk before it returns) or "off" (faster, not
# durable). Whatever the choice, the database is left with them off and a page
# cache of 65535 pages for the load, and its description notes the choice;
# finish.sh sets the chosen state after building the keys and flushes the
# file. A load that is interrupted is done again from a new database anyway,
# so the load itself needs no durability: 100 warehouses load several times
# faster without it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
script=create.sh
source "$here/common.sh"
PAGE_SIZE=${KIT_PAGE_SIZE:-8192}
FORCED_WRITES=${KIT_FORCED_WRITES:-on}
# The load's page cache: the most that stays below Firebird's
# FileSystemCacheThreshold (65536 pages by default), past which the file is
# opened with O_DIRECT.
LOAD_BUFFERS=65535

Usage() {
  echo "usage: $0 DB   (DB: a file path, or host:/path on a server)" >&2
  exit 2
}

[ $# -eq 1 ] || Usage
db=$1
[ -n "$db" ] || Usage
case "$db" in
  *[[:cntrl:]]*)
    echo "create.sh: the database name holds a control character; refusing it" >&2
    exit 2 ;;
esac
case "$PAGE_SIZE" in
  4096|8192|16384) ;;
  *) echo "create.sh: KIT_PAGE_SIZE must be 4096, 8192 or 16384" >&2; exit 2 ;;
esac
case "$FORCED_WRITES" in
  on|off) ;;
  *) echo "create.sh: KIT_FORCED_WRITES must be on or off" >&2; exit 2 ;;
esac

FindIsql

# A name with a host part (host:/path, host/port:/path, inet://..., xnet://...)
# goes to a server; anything else is a local file, opened embedded. A single
# letter before the colon would be a Windows drive, which is local too.
remote=0
if [[ "$db" =~ ^[^/:]{2,}: ]] || [[ "$db" =~ ^(inet|inet4|inet6|wnet|xnet):// ]]; then
  remote=1
fi

# isql takes a leading '-' for a switch.
if [ "${db#-}" != "$db" ]; then
  if [ "$remote" -eq 1 ]; then
    echo "create.sh: a server database name may not start with '-'" >&2
    exit 2
  fi
  db="./$db"
fi

if [ "$remote" -eq 0 ]; then
  if [ -e "$db" ]; then
    echo "create.sh: $db already exists; not touching it" >&2
    exit 1
  fi
else
  # Ask the server: an attachment that succeeds means the database exists.
  if echo 'QUIT;' | "$ISQL" -q -b "$db" >/dev/null 2>&1; then
    echo "create.sh: $db already exists on its server; not touching it" >&2
    exit 1
  fi
fi

# The name as an SQL string literal: single quotes doubled.
quoted="'${db//\'/\'\'}'"

# Step 1: the empty database. CREATE DATABASE itself refuses an existing file,
# so nothing is overwritten even if one appeared since the check above.
if ! printf 'SET SQL DIALECT 3;\nCREATE DATABASE %s PAGE_SIZE %s DEFAULT CHARACTER SET NONE;\nQUIT;\n' \
       "$quoted" "$PAGE_SIZE" | "$ISQL" -q -b; then
  echo "create.sh: could not create $db" >&2
  exit 1
fi

# Step 2: tables and procedures, in one attachment (keys.sql is finish.sh's).
# (isql's CONNECT statement does not take a doubled quote inside the name, so
# the name goes on the command line here: a name, never a credential.)
if ! cat "$here/schema.sql" "$here/procedures.sql" | "$ISQL" -q -b "$db"; then
  echo "create.sh: building the schema of $db failed; dropping the unfinished database" >&2
  echo 'DROP DATABASE;' | "$ISQL" -q -b "$db" >/dev/null 2>&1 || true
  exit 1
fi

# Step 3: the settings of the load, and the note that finish.sh reads.
if ! gfix -write async "$db" || ! gfix -buffers "$LOAD_BUFFERS" "$db" ||
   ! printf "COMMENT ON DATABASE IS 'forced writes after finish.sh: %s';\nCOMMIT;\n" \
       "$FORCED_WRITES" | "$ISQL" -q -b "$db"; then
  echo "create.sh: setting up $db for the load failed; dropping the unfinished database" >&2
  echo 'DROP DATABASE;' | "$ISQL" -q -b "$db" >/dev/null 2>&1 || true
  exit 1
fi
echo "create.sh: created $db (forced writes off for the load; finish.sh turns them $FORCED_WRITES)"
