# Shared by the database scripts (sourced): the one database argument and the
# isql program. $script names the calling script in messages.

# TakeDatabaseArgument "$@": sets db from the single argument, or prints the
# usage line and exits 2. A name starting with '-' gets "./" in front, since
# isql would take it for a switch.
TakeDatabaseArgument() {
  if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "usage: $script DB   (DB: a file path, or host:/path on a server)" >&2
    exit 2
  fi
  db=$1
  if [ "${db#-}" != "$db" ]; then db="./$db"; fi
}

# FindIsql: sets ISQL to isql-fb (Debian's name) or isql, or exits 2.
FindIsql() {
  ISQL=${ISQL:-isql-fb}
  command -v "$ISQL" >/dev/null 2>&1 || ISQL=isql
  command -v "$ISQL" >/dev/null 2>&1 || {
    echo "$script: isql-fb (package firebird3.0-utils) was not found" >&2
    exit 2
  }
}
