#!/usr/bin/env bash
# Finishes a loaded benchmark database: builds the primary keys and indexes
# (keys.sql beside this script) over the loaded rows. Order of use:
#
#   database/create.sh DB      tables and procedures, no keys
#   quarfill -W... -DDB        the load
#   database/finish.sh DB      keys and indexes
#
# DB is a file path (embedded) or host:/path (server); credentials come from
# ISC_USER and ISC_PASSWORD in the environment. Building the keys after the
# load makes create + load + finish about 30 % faster than loading with the
# keys in place. Once finished, the keys refuse duplicate rows, so a second
# load into the database fails with key violations.
#
# Only the keys and indexes that the database does not have yet are built, so
# running it again is harmless. A key that cannot be built because the loaded
# rows violate it (for instance after loading the same warehouses twice before
# finishing) is reported with the server's message, and the status is non-zero.
#
# It also sets the database's page cache (gfix -buffers, kept in the header,
# used by every later attachment): as many pages as the database has plus a
# quarter for growth, at least 2048 and at most 65535. Firebird's default of
# 2048 pages (16 MiB at 8 KiB pages) holds far too little of a multi-warehouse
# database: 8 terminals on 8 warehouses (forced writes off) ran 1.6 times
# faster with 65535, 3 times with the garbage collection cooperative.
# The cap matters more than the size: from FileSystemCacheThreshold pages on
# (65536 by default) Firebird opens the database with O_DIRECT, bypassing the
# operating system's cache, and every page write of a commit waits for the
# disk even with forced writes off (1 terminal: about 7000 tpmC at 131072
# pages against 24000 at 65535).
#
# Environment:
#   KIT_PAGE_BUFFERS   pages of cache to set instead of the size above, or
#                      "keep" to leave the database's setting alone (a server
#                      with a higher FileSystemCacheThreshold can take more)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
script=finish.sh
source "$here/common.sh"
TakeDatabaseArgument "$@"
FindIsql

# The names of the constraints and indexes that exist already.
if ! existing=$(printf '%s\n' 'SET HEADING OFF;' \
      'SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;' \
      'SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS;' |
    "$ISQL" -q -b "$db" 2>&1); then
  echo "finish.sh: cannot read $db:" >&2
  printf '%s\n' "$existing" >&2
  exit 2
fi

statements=()
while IFS= read -r line; do
  name=$(printf '%s\n' "$line" | sed -n 's/.*\(CONSTRAINT\|INDEX\) \([A-Z_]*\).*/\2/p')
  [ -n "$name" ] || continue
  if printf '%s\n' "$existing" | grep -qx "[[:space:]]*$name[[:space:]]*"; then
    continue
  fi
  statements+=("$line")
done < <(grep -E '^(ALTER TABLE|CREATE )' "$here/keys.sql")

# SetPageBuffers: the page cache described above; prints what it set.
SetPageBuffers() {
  local buffers=${KIT_PAGE_BUFFERS:-} pages
  [ "$buffers" = keep ] && return 0
  if [ -z "$buffers" ]; then
    if ! pages=$(printf '%s\n' 'SET HEADING OFF;' 'SELECT MON$PAGES FROM MON$DATABASE;' |
        "$ISQL" -q -b "$db" 2>&1); then
      echo "finish.sh: cannot read the size of $db:" >&2
      printf '%s\n' "$pages" >&2
      return 1
    fi
    pages=$(printf '%s\n' "$pages" | tr -dc '0-9')
    buffers=$(( ${pages:-0} + ${pages:-0} / 4 ))
    [ "$buffers" -ge 2048 ] || buffers=2048
    [ "$buffers" -le 65535 ] || buffers=65535
  fi
  case "$buffers" in
    ''|*[!0-9]*) echo "finish.sh: KIT_PAGE_BUFFERS must be a number of pages or \"keep\"" >&2; return 2 ;;
  esac
  if ! gfix -buffers "$buffers" "$db"; then
    echo "finish.sh: setting the page cache of $db to $buffers pages failed" >&2
    return 1
  fi
  echo "finish.sh: page cache of $db set to $buffers pages"
}

if [ ${#statements[@]} -eq 0 ]; then
  echo "finish.sh: $db is finished already"
  SetPageBuffers
  exit 0
fi
if ! printf '%s\n' "${statements[@]}" 'COMMIT;' | "$ISQL" -q -b "$db"; then
  echo "finish.sh: building the keys of $db failed" >&2
  exit 1
fi
echo "finish.sh: built ${#statements[@]} keys and indexes of $db"
SetPageBuffers
