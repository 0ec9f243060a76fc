#!/usr/bin/env bash
# bench/instructions.sh BASE_VEK NEW_VEK [NAME...]: counts the instructions
# each benchmark bench/NAME.vek costs per step in two vek binaries, to show
# whether a change made any of them slower. NAME patterns (shell globs) pick
# benchmarks, all of them by default.
#
# Every benchmark, and its python3 and lua5.4 twins, takes its size (the count
# of its main loop, or fib's argument) as its first command-line argument,
# defaulting to the size that bench/run.sh times; those that build their input
# in lib/ take it there. Here each is run under callgrind at the two small
# sizes of the table below, with each binary. The difference of the two counts
# divided by the difference of the steps is the cost of one step: start-up and
# the other fixed costs cancel out. The table gives it for BASE and NEW and
# the change in percent, and marks the rows more than 2% worse. A step is one
# of the benchmark's main loop unless its row says otherwise; start-up, which
# has no size, is counted whole. When both X and X_input are run, a row
# "X phase" gives X's cost per step less X_input's: the work X does beyond
# building its input. When the two binaries print different outputs, the row
# says so.
#
# The small sizes keep every run to seconds, and leave out what only large
# data costs (collections of a large heap, cache misses): bench/run.sh times
# that, and SIZES=large (below) counts the codecs at 1 MB and 5 MB. Compare binaries built alike: the build's options change the counts
# more than most changes do.
#
# Instruction counts do not depend on the machine's load, so the runs go in
# parallel: JOBS at a time (default 3, for a shared machine). A whole run
# takes a minute or two.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=lib/select.sh
source "$here/lib/select.sh"
if [ $# -lt 2 ]; then
  echo "usage: bench/instructions.sh BASE_VEK NEW_VEK [NAME...]"
  exit 1
fi
vek=("$1" "$2")
shift 2
patterns=("$@")
[ ${#patterns[@]} -gt 0 ] || patterns=("*")
jobs="${JOBS:-3}"

# NAME: the two sizes, then what one step is. A benchmark and its _input take the same sizes, so that
# their phase row subtracts like from like.
declare -A sizes=(
  [base64_trip]="100000 200000 8 bytes"
  [build]="50000 100000 append"
  [build_blocks]="25000 50000 append"
  [calls]="20000 40000 call"
  [compress_text]="500 1000 line"
  [compress_text_input]="500 1000 line"
  [count]="50000 100000 step"
  [csv_decode]="100 200 row"
  [csv_decode_input]="100 200 row"
  [csv_encode]="100 200 row"
  [csv_encode_input]="100 200 row"
  [decompress_text]="500 1000 line"
  [decompress_text_input]="500 1000 line"
  [fib]="18 20 call"
  [foreach]="30000 60000 value"
  [json_decode]="50 100 record"
  [json_decode_input]="50 100 record"
  [json_encode]="50 100 record"
  [json_encode_input]="50 100 record"
  [map]="10000 20000 key"
  [nested]="50 100 outer step"
  [parse_block]="10000 20000 record"
  [parse_block_input]="10000 20000 record"
  [parse_csv]="2500 5000 line"
  [parse_csv_input]="2500 5000 line"
  [preprocess]="250 500 group of 4 lines"
  [preprocess_directives]="250 500 group of 4 lines"
  [preprocess_directives_input]="250 500 group of 4 lines"
  [preprocess_input]="250 500 group of 4 lines"
  [return]="5000 10000 outer step"
  [sort]="20000 40000 value"
  [sort_input]="20000 40000 value"
  [startup]="- - whole run"
  [strings]="50000 100000 append"
  [sum]="40000 80000 step"
)

# SIZES=large runs the codec benchmarks at about 1 MB and 5 MB of text (a JSON
# record is about 174 bytes, a CSV row about 77): what only a large input
# costs (collections of a larger heap, longer buffers) shows there. A whole
# run takes some minutes a row.
if [ "${SIZES:-small}" = large ]; then
  for name in json_decode json_encode; do
    sizes[$name]="6000 30000 record"
    sizes[${name}_input]="6000 30000 record"
  done
  for name in csv_decode csv_encode; do
    sizes[$name]="13000 65000 row"
    sizes[${name}_input]="13000 65000 row"
  done
fi

for i in 0 1; do
  if [ ! -x "${vek[i]}" ]; then
    echo "no vek binary at ${vek[i]}"
    exit 1
  fi
done
if ! command -v valgrind >/dev/null; then
  echo "valgrind is missing (Debian package valgrind)"
  exit 1
fi

# Each binary runs from a copy at paths of the same length: start-up reads
# its own path, and a longer one costs more instructions. The copies also let
# the binaries be named relative to where this script was started.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for i in 0 1; do
  mkdir "$work/$i"
  cp "${vek[i]}" "$work/$i/vek"
done

# The steps benchmark $1 takes at size $2: fib n calls fib 2 * fib (n + 1) - 1
# times; every other benchmark takes as many steps as its size.
steps() {
  if [ "$1" = fib ]; then
    awk -v n="$2" 'BEGIN { a = 0; b = 1; for (k = 0; k <= n; k++) { t = a + b; a = b; b = t } print 2 * a - 1 }'
  else
    echo "$2"
  fi
}

# Runs binary $1 on benchmark $2 at size $3 ("-": none) under callgrind: its
# output goes to $work/NAME.BINARY.SIZE.out and its instruction count to
# .count, which stays empty when the run fails.
count_run() {
  local base="$work/$2.$1.$3" size=()
  [ "$3" = - ] || size=("$3")
  if (cd "$here" && valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    "$work/$1/vek" "$2.vek" "${size[@]}" >"$base.out" 2>"$base.log"); then
    sed -n 's/.*Collected : //p' "$base.log" >"$base.count"
  else
    : >"$base.count"
  fi
}

# The per-step cost, with one decimal, of benchmark $1 in binary $2, or
# "failed".
per_step() {
  local -a s
  read -r -a s <<<"${sizes[$1]}"
  local small="$work/$1.$2.${s[0]}.count" large="$work/$1.$2.${s[1]}.count"
  if [ ! -s "$small" ] || [ ! -s "$large" ]; then
    echo failed
  elif [ "${s[0]}" = - ]; then
    cat "$small"
  else
    awk -v a="$(cat "$small")" -v b="$(cat "$large")" \
      -v m="$(steps "$1" "${s[0]}")" -v n="$(steps "$1" "${s[1]}")" \
      'BEGIN { printf "%.1f", (b - a) / (n - m) }'
  fi
}

# The change from $1 to $2 in percent, or "-" when either is not a number.
change() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (a ~ /^-?[0-9.]+$/ && b ~ /^-?[0-9.]+$/ && a != 0) printf "%+.2f", (b - a) / (a < 0 ? -a : a) * 100
    else print "-" }'
}

# "worse" when the change $1 passes +2%.
flag() {
  awk -v c="$1" 'BEGIN { if (c ~ /^[+-][0-9.]+$/ && c + 0 > 2) print "worse" }'
}

row() {
  printf '| %-28s | %-18s | %14s | %14s | %8s | %-7s |\n' "$@"
}

names=()
for script in "$here"/*.vek; do
  name="$(basename "$script" .vek)"
  selected "$name" || continue
  if [ -z "${sizes[$name]:-}" ]; then
    echo "$name: no sizes in bench/instructions.sh; left out" >&2
    continue
  fi
  names+=("$name")
done

start="$SECONDS"
running=0
for name in "${names[@]}"; do
  read -r -a s <<<"${sizes[$name]}"
  for size in "${s[0]}" "${s[1]}"; do
    for i in 0 1; do
      [ -e "$work/$name.$i.$size.count" ] && continue
      : >"$work/$name.$i.$size.count"
      count_run "$i" "$name" "$size" &
      if ((++running >= jobs)); then
        wait -n
        ((running--))
      fi
    done
  done
done
wait

echo "base: ${vek[0]}"
echo "new: ${vek[1]}"
echo "instructions per step (callgrind), the difference of two sizes"
echo
row benchmark step base new change ""
row --- --- ---: ---: ---: ---
declare -A cost=()
for name in "${names[@]}"; do
  read -r -a s <<<"${sizes[$name]}"
  unit="${s[*]:2}"
  for i in 0 1; do
    cost[$name,$i]="$(per_step "$name" "$i")"
  done
  note=""
  [[ ${cost[$name,0]} == failed || ${cost[$name,1]} == failed ]] && note="failed"
  for size in "${s[0]}" "${s[1]}"; do
    cmp -s "$work/$name.0.$size.out" "$work/$name.1.$size.out" || note="${note:-differs}"
  done
  c="$(change "${cost[$name,0]}" "${cost[$name,1]}")"
  row "$name" "$unit" "${cost[$name,0]}" "${cost[$name,1]}" "$c" "${note:-$(flag "$c")}"
done
for name in "${names[@]}"; do
  [[ " ${names[*]} " == *" ${name}_input "* ]] || continue
  read -r -a s <<<"${sizes[$name]}"
  for i in 0 1; do
    d[i]="$(awk -v a="${cost[$name,$i]}" -v b="${cost[${name}_input,$i]}" 'BEGIN {
      if (a ~ /^[0-9.]+$/ && b ~ /^[0-9.]+$/) printf "%.1f", a - b; else print "failed" }')"
  done
  c="$(change "${d[0]}" "${d[1]}")"
  row "$name phase" "${s[*]:2}" "${d[0]}" "${d[1]}" "$c" "$(flag "$c")"
done
echo
echo "$((SECONDS - start)) s, $jobs runs at a time"
