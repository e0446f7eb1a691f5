#!/usr/bin/env bash
# Benchmark of the stored procedures: the same fixed mix of New-Order,
# Payment and Delivery calls, run inside the engine (one EXECUTE BLOCK, no
# driver, no network), against a database made with the procedures of the
# work tree and one made with those of an earlier revision, side by side.
# Prints the seconds of every round and the ratio of the medians (work tree /
# revision; below 1 the work tree is faster).
#
#   bench/procedures.sh [REV [BUILD_DIR]]     REV defaults to HEAD~1
#
# Environment:
#   BENCH_DIR   work directory (default BUILD_DIR/bench-procedures); both
#               loaded databases are kept there and reused when REV is the same
#   ORDERS      New-Orders per round, of 10 lines each (default 2000); as many
#               Payments, and one Delivery per 10 New-Orders
#   ROUNDS      rounds per database, taken in turns (default 5)
# Against REV = HEAD with a clean work tree it shows the noise of the machine.
# Every round runs on a fresh copy of the loaded database, embedded.
set -euo pipefail
shopt -s inherit_errexit

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
rev=${1:-HEAD~1}
build=$(cd "${2:-$root/build}" && pwd)
bench=${BENCH_DIR:-$build/bench-procedures}
orders=${ORDERS:-2000}
rounds=${ROUNDS:-5}
case "$orders$rounds" in *[!0-9]*) echo "procedures.sh: ORDERS and ROUNDS are numbers" >&2; exit 2;; esac
commit=$(git -C "$root" rev-parse --verify --quiet "$rev^{commit}") || {
  echo "procedures.sh: no revision $rev" >&2
  exit 2
}
script=procedures.sh
source "$root/database/common.sh"
FindIsql
mkdir -p "$bench"

# Load DIR/base.fdb with the database/ scripts found in DIR, once.
Prepare() {
  local dir=$1
  [ -f "$dir/base.fdb" ] && return 0
  rm -f "$dir/loading.fdb"
  "$dir/database/create.sh" "$dir/loading.fdb" >/dev/null
  "$build/bin/quarfill" -W1 -D"$dir/loading.fdb" >/dev/null
  "$dir/database/finish.sh" "$dir/loading.fdb" >/dev/null
  mv "$dir/loading.fdb" "$dir/base.fdb"
}

tree=$bench/tree
old=$bench/rev-${commit:0:12}
rm -rf "$tree/database" && mkdir -p "$tree" && cp -r "$root/database" "$tree/"
rm -f "$tree/base.fdb"   # the work tree's procedures may have changed since
if [ ! -d "$old/database" ]; then
  mkdir -p "$old"
  git -C "$root" archive "$commit" database | tar -x -C "$old"
fi
Prepare "$tree"
Prepare "$old"

# The mix: deterministic keys, so both databases do the same work.
mix=$bench/mix.sql
cat >"$mix" <<EOF
SET TERM ^ ;
EXECUTE BLOCK AS
DECLARE N INTEGER = 0;
DECLARE J INTEGER;
DECLARE D SMALLINT;
DECLARE O_ID INTEGER;
DECLARE C_LAST CHAR(16);
DECLARE C_CREDIT CHAR(2);
DECLARE RATE NUMERIC(9,4);
DECLARE ENTRY_D TIMESTAMP;
DECLARE NOT_FOUND SMALLINT;
DECLARE I_NAME CHAR(24);
DECLARE S_QUANTITY SMALLINT;
DECLARE BRAND CHAR(1);
DECLARE AMOUNT NUMERIC(18,2);
DECLARE V VARCHAR(500);
DECLARE SKIPPED SMALLINT;
BEGIN
  WHILE (N < $orders) DO
  BEGIN
    D = MOD(N, 10) + 1;
    EXECUTE PROCEDURE NEWORD1 (1, :D, MOD(N * 7, 3000) + 1, 10, 1)
      RETURNING_VALUES :O_ID, :C_LAST, :C_CREDIT, :RATE, :RATE, :RATE, :ENTRY_D;
    J = 1;
    WHILE (J <= 10) DO
    BEGIN
      EXECUTE PROCEDURE NEWORD2 (1, :D, :O_ID, :J, MOD(:N * 7919 + :J * 104729, 100000) + 1, 1, 5)
        RETURNING_VALUES :NOT_FOUND, :I_NAME, :S_QUANTITY, :BRAND, :AMOUNT, :AMOUNT;
      J = J + 1;
    END
    EXECUTE PROCEDURE PAYMENT (1, :D, 1, :D, MOD(N * 13, 3000) + 1, '', 10.00)
      RETURNING_VALUES $(for i in $(seq 28); do printf ':V, '; done):V;
    IF (MOD(N, 10) = 9) THEN
      EXECUTE PROCEDURE DELIVERY (1, 1) @DELIVERY_OUTPUTS@;
    N = N + 1;
  END
END^
SET TERM ; ^
COMMIT;
EOF

# The mix as DIR's Delivery takes it: without outputs, or SKIPPED and as
# many order numbers as it answers beside it.
for dir in "$tree" "$old"; do
  outputs=$(echo "SELECT 'OUTPUTS=' || COUNT(*) FROM RDB\$PROCEDURE_PARAMETERS
                  WHERE RDB\$PROCEDURE_NAME = 'DELIVERY' AND RDB\$PARAMETER_TYPE = 1;" |
            "$ISQL" -q "$dir/base.fdb" | sed -n 's/^OUTPUTS=\([0-9]*\).*/\1/p')
  returning=""
  if [ "$outputs" -gt 0 ]; then
    returning="RETURNING_VALUES :SKIPPED"
    for _ in $(seq 2 "$outputs"); do returning="$returning, :O_ID"; done
  fi
  sed "s/@DELIVERY_OUTPUTS@/$returning/" "$mix" >"$dir/mix.sql"
done

# Round DIR: seconds of one run of the mix on a fresh copy.
Round() {
  local dir=$1 start end
  cp "$dir/base.fdb" "$dir/round.fdb"
  start=$(date +%s.%N)
  "$ISQL" -q -b "$dir/round.fdb" -i "$dir/mix.sql" >/dev/null
  end=$(date +%s.%N)
  rm -f "$dir/round.fdb"
  echo "$end - $start" | bc
}

Median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "procedures: work tree against $rev (${commit:0:12}); $orders New-Orders of 10 lines," \
     "$orders Payments, $((orders / 10)) Deliveries a round, embedded"
: >"$bench/tree.times"
: >"$bench/rev.times"
for round in $(seq "$rounds"); do
  # Taken in turns, each side first every other round.
  if [ $((round % 2)) = 1 ]; then
    t=$(Round "$tree"); r=$(Round "$old")
  else
    r=$(Round "$old"); t=$(Round "$tree")
  fi
  echo "$t" >>"$bench/tree.times"
  echo "$r" >>"$bench/rev.times"
  printf 'round %d: work tree %.2f s, %s %.2f s\n' "$round" "$t" "$rev" "$r"
done
mt=$(Median <"$bench/tree.times")
mr=$(Median <"$bench/rev.times")
printf 'median: work tree %.2f s, %s %.2f s, ratio %.3f\n' "$mt" "$rev" "$mr" "$(echo "$mt / $mr" | bc -l)"
