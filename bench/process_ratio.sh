#!/usr/bin/env bash
# The whole program beside GMP: each list as a user gets it, the program started
# with its replies piped in (standard output to /dev/null), beside the small
# GMP program gmp_list listing the same primes. Each side runs RUNS times, the
# two in turns; the best time of each is compared.
#
#   bench/process_ratio.sh PRIMI GMP_LIST [RUNS]
set -euo pipefail
primi=$1
gmp_list=$2
runs=${3:-9}

# The start as typed, the count, and the first candidate the program tests
# (the start with its last digit made odd, or the odd number below an even
# value written with an exponent).
cases=(
  "999999999999|10000|999999999999"
  "1e14|1000|999999999999999"
  "9e14|1000|8999999999999999"
  "1$(printf '0%.0s' {1..12})|2000|1$(printf '0%.0s' {1..11})1"
  "1$(printf '0%.0s' {1..49})|100|1$(printf '0%.0s' {1..48})1"
  "1$(printf '0%.0s' {1..99})|50|1$(printf '0%.0s' {1..98})1"
  "1$(printf '0%.0s' {1..179})|20|1$(printf '0%.0s' {1..178})1"
  "1$(printf '0%.0s' {1..249})|10|1$(printf '0%.0s' {1..248})1"
)

now() { date +%s%N; }

# The wall-clock time of the command "$@", in nanoseconds.
elapsed() {
  local t0 t1
  t0=$(now)
  "$@" > /dev/null
  t1=$(now)
  echo $((t1 - t0))
}

run_primi() { printf '%s\n%s\nn\n' "$1" "$2" | "$primi"; }

printf '\n%-28s %12s %12s %10s\n' "whole process" "primi (s)" "GMP (s)" "primi/GMP"
for c in "${cases[@]}"; do
  IFS='|' read -r start count first <<< "$c"
  # The two sides take turns, so that a drift in the machine's speed meets
  # both; the best time of each is compared.
  ours=
  theirs=
  for ((r = 0; r < runs; ++r)); do
    t=$(elapsed run_primi "$start" "$count")
    if [[ -z $ours || $t -lt $ours ]]; then ours=$t; fi
    t=$(elapsed "$gmp_list" "$first" "$count")
    if [[ -z $theirs || $t -lt $theirs ]]; then theirs=$t; fi
  done
  label="$count primes from ${start:0:14}"
  if ((${#start} > 14)); then label="$count primes from 10^$((${#start} - 1))"; fi
  awk -v l="$label" -v a="$ours" -v b="$theirs" \
    'BEGIN { printf "%-28s %12.4f %12.4f %10.2f\n", l, a / 1e9, b / 1e9, a / b }'
done
