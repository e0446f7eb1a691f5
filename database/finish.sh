#!/usr/bin/env bash
# Finishes a loaded benchmark database: builds the primary keys and indexes
# (keys.sql beside this script) over the loaded rows, sizes the page cache and
# turns forced writes back to the state chosen when the database was created.
# Order of use:
#
#   database/create.sh DB      tables and procedures, no keys, forced writes off
#   quarfill -W... -DDB        the load
#   database/finish.sh DB      keys and indexes, page cache, forced writes
#
# DB is a file path (embedded) or host:/path (server); credentials come from
# ISC_USER and ISC_PASSWORD in the environment. Building the keys after the
# load makes create + load + finish about 30 % faster than loading with the
# keys in place. Once finished, the keys refuse duplicate rows, so a second
# load into the database fails with key violations.
#
# The keys of different tables are built at the same time on separate
# attachments (KIT_KEY_SESSIONS, 2 by default: ORDER_LINE on one, the other
# tables on the other), by the kit's parallel-ddl program (built with the
# loader, target kit-programs; found in KIT_BIN_DIR, in the bin folder of the
# build tree BUILD_DIR, beside the build of the source tree, beside an
# installed kit, or on the PATH). Each key is committed as soon as it is
# built. More attachments do not pay on one engine: on 10 warehouses, one
# attachment took 4.1 to 5.3 s, two 4.6 to 5.0 s, one per table (8) 6.4 to
# 8.5 s (docs/loading-and-sessions.md).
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
# Last, forced writes: create.sh leaves them off for the load and notes in the
# database's description the state chosen (KIT_FORCED_WRITES, on unless said
# otherwise). finish.sh sets that state, removes the note, and for a database
# file on this machine flushes the file to the disk (sync), so that no page
# written while they were off is left in the operating system's cache. A
# database without the note (made otherwise, or finished before) keeps its
# forced writes as they are.
#
# Environment:
#   KIT_PAGE_BUFFERS   pages of cache to set instead of the size above, or
#                      "keep" to leave the database's setting alone (a server
#                      with a higher FileSystemCacheThreshold can take more)
#   KIT_BIN_DIR        the folder of parallel-ddl, when it is not found itself
#   BUILD_DIR          a build tree whose bin folder holds parallel-ddl
#                      (benchmark.sh and sweep.sh pass theirs on)
#   KIT_KEY_SESSIONS   attachments building keys at once, 1 to 8 (2)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
script=finish.sh
source "$here/common.sh"
TakeDatabaseArgument "$@"
FindIsql
sessions=${KIT_KEY_SESSIONS:-2}
case "$sessions" in
  [1-8]) ;;
  *) echo "finish.sh: KIT_KEY_SESSIONS must be 1 to 8" >&2; exit 2 ;;
esac

# FindParallelDdl: sets PARALLEL_DDL, or exits 2 naming every place it looked.
FindParallelDdl() {
  local candidate places=()
  for candidate in ${KIT_BIN_DIR:+"$KIT_BIN_DIR/parallel-ddl"} ${BUILD_DIR:+"$BUILD_DIR/bin/parallel-ddl"} \
      "$here/../build/bin/parallel-ddl" "$here/../../../libexec/firebird-tpcc/parallel-ddl"; do
    if [ -x "$candidate" ]; then PARALLEL_DDL=$candidate; return 0; fi
    places+=("$candidate")
  done
  if candidate=$(command -v parallel-ddl); then PARALLEL_DDL=$candidate; return 0; fi
  echo "finish.sh: parallel-ddl was not found in $(realpath -m "${places[@]}" | awk '!seen[$0]++' | paste -sd' ') or on the PATH;" \
    "build the kit's programs (cmake --build BUILD --target kit-programs) or set KIT_BIN_DIR or BUILD_DIR" >&2
  exit 2
}

# Query SQL: runs one query without headings; exits 2 when it fails.
Query() {
  local out
  if ! out=$(printf '%s\n' 'SET HEADING OFF;' "$1" | "$ISQL" -q -b "$db" 2>&1); then
    echo "finish.sh: cannot read $db:" >&2
    printf '%s\n' "$out" >&2
    exit 2
  fi
  printf '%s\n' "$out"
}

# The names of the constraints and indexes that exist already.
existing=$(Query "SELECT TRIM(RDB\$INDEX_NAME) FROM RDB\$INDICES WHERE COALESCE(RDB\$SYSTEM_FLAG, 0) = 0
  UNION SELECT TRIM(RDB\$CONSTRAINT_NAME) FROM RDB\$RELATION_CONSTRAINTS;")

# The statements still to run, grouped by their table: one group per table,
# in the order of keys.sql within it, groups separated by a blank line.
declare -A group_of=()
tables=()
count=0
while IFS= read -r line; do
  name=$(printf '%s\n' "$line" | sed -n 's/.*\(CONSTRAINT\|INDEX\) \([A-Z_]*\).*/\2/p')
  [ -n "$name" ] || continue
  # A here-string, not a pipe: grep -q ends at the first match, and a writer
  # still writing into the pipe would then fail the test (pipefail) when the
  # names fill more than the pipe holds.
  if grep -qx "[[:space:]]*$name[[:space:]]*" <<<"$existing"; then
    continue
  fi
  table=$(printf '%s\n' "$line" | sed -n -e 's/^ALTER TABLE \([A-Z_]*\).*/\1/p' \
    -e 's/^CREATE .*INDEX [A-Z_]* ON \([A-Z_]*\).*/\1/p')
  [ -n "${group_of[$table]+set}" ] || tables+=("$table")
  group_of[$table]+="$line"$'\n'
  count=$((count + 1))
done < <(grep -E '^(ALTER TABLE|CREATE )' "$here/keys.sql")

# SetPageBuffers: the page cache described above; prints what it set.
SetPageBuffers() {
  local buffers=${KIT_PAGE_BUFFERS:-} pages
  [ "$buffers" = keep ] && return 0
  if [ -z "$buffers" ]; then
    pages=$(Query 'SELECT MON$PAGES FROM MON$DATABASE;' | tr -dc '0-9')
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

# RestoreForcedWrites: the state noted by create.sh, the note removed, and the
# file flushed when it is on this machine.
RestoreForcedWrites() {
  local note state file=
  note=$(Query 'SELECT CAST(RDB$DESCRIPTION AS VARCHAR(200)) FROM RDB$DATABASE;')
  state=$(printf '%s\n' "$note" | sed -n 's/^[[:space:]]*forced writes after finish\.sh: \(on\|off\)[[:space:]]*$/\1/p')
  [ -n "$state" ] || return 0
  local mode=sync
  [ "$state" = on ] || mode=async
  if ! gfix -write "$mode" "$db"; then
    echo "finish.sh: turning the forced writes of $db $state failed" >&2
    return 1
  fi
  if ! printf '%s\n' 'COMMENT ON DATABASE IS NULL;' 'COMMIT;' | "$ISQL" -q -b "$db"; then
    echo "finish.sh: removing the note of create.sh from $db failed" >&2
    return 1
  fi
  # The file itself: a local path, or the path of a server on this machine
  # when this user may open it.
  if [ -f "$db" ] && [ -r "$db" ]; then
    file=$db
  elif [[ "$db" =~ ^(localhost|127\.0\.0\.1)(/[0-9A-Za-z_]+)?:(/.*)$ ]] &&
       [ -f "${BASH_REMATCH[3]}" ] && [ -r "${BASH_REMATCH[3]}" ]; then
    file=${BASH_REMATCH[3]}
  fi
  if [ -n "$file" ]; then
    if ! sync -- "$file"; then
      echo "finish.sh: flushing $file to the disk failed" >&2
      return 1
    fi
    echo "finish.sh: forced writes of $db $state, as chosen at create; the file is flushed to the disk"
  else
    echo "finish.sh: forced writes of $db $state, as chosen at create; the file is not one" \
      "this user can open here: its operating system writes the pages of the load out in its own time"
  fi
}

if [ "$count" -eq 0 ]; then
  echo "finish.sh: $db is finished already"
else
  FindParallelDdl
  # ORDER_LINE, more than half of the rows, has the first attachment to
  # itself; the other tables share the others in turn.
  declare -a session=()
  next=1
  for table in "${tables[@]}"; do
    if [ "$table" = ORDER_LINE ] || [ "$sessions" -eq 1 ]; then
      session[0]+="${group_of[$table]}"
    else
      session[$next]+="${group_of[$table]}"
      next=$((next % (sessions - 1) + 1))
    fi
  done
  groups=
  for text in "${session[@]}"; do groups+="$text"$'\n'; done
  if ! built=$(printf '%s' "$groups" | "$PARALLEL_DDL" "$db"); then
    printf '%s\n' "$built" | grep -v '^done ' || true
    echo "finish.sh: building the keys of $db failed" >&2
    exit 1
  fi
  echo "finish.sh: built $count keys and indexes of $db (attachments at once: ${#session[@]})"
fi
SetPageBuffers
RestoreForcedWrites
