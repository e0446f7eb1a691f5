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

if [ ${#statements[@]} -eq 0 ]; then
  echo "finish.sh: $db is finished already"
  exit 0
fi
if ! printf '%s\n' "${statements[@]}" 'COMMIT;' | "$ISQL" -q -b "$db"; then
  echo "finish.sh: building the keys of $db failed" >&2
  exit 1
fi
echo "finish.sh: built ${#statements[@]} keys and indexes of $db"
