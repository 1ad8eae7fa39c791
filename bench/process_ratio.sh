#!/usr/bin/env bash
# The whole program beside its peers: each list as a user gets it, the program
# started with its replies on its standard input and its standard output on
# /dev/null, beside the small GMP program gmp_list listing the same primes and,
# for the lists below 2^64, primesieve's command line (`primesieve START STOP
# -p`, one prime a line) when it is installed. Every side runs as a whole
# process, the sides in turns, ROUNDS rounds; the median time of each side is
# compared, since the machine's speed drifts and other work comes and goes.
#
#   bench/process_ratio.sh PRIMI GMP_LIST [ROUNDS] [BEFORE]
#
# BEFORE, another build of the program, runs in the same rounds, so that a
# change is measured against it and against the peers in one run.
set -euo pipefail
primi=$1
gmp_list=$2
rounds=${3:-21}
before=${4:-}
primesieve=$(command -v primesieve || true)

# The start as typed, the count, the first candidate the program tests (the
# start with its last digit made odd, or the odd number below an even value
# written with an exponent), and whether GMP's lister runs (its 10^6 primes
# would take seconds a round).
cases=(
  "999999999999|10000|999999999999|gmp"
  "3|100000|3|gmp"
  "100000000000|1000000|100000000000|"
  "1e14|1000|999999999999999|gmp"
  "9e14|1000|8999999999999999|gmp"
  "1$(printf '0%.0s' {1..12})|2000|1$(printf '0%.0s' {1..11})1|gmp"
  "1$(printf '0%.0s' {1..49})|100|1$(printf '0%.0s' {1..48})1|gmp"
  "1$(printf '0%.0s' {1..99})|50|1$(printf '0%.0s' {1..98})1|gmp"
  "1$(printf '0%.0s' {1..179})|20|1$(printf '0%.0s' {1..178})1|gmp"
  "1$(printf '0%.0s' {1..249})|10|1$(printf '0%.0s' {1..248})1|gmp"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The wall-clock time of the command "$@" with its input from the file $input,
# in microseconds, read from the shell's own clock: no process is started
# around it.
input=/dev/null
elapsed() {
  local t0 t1
  t0=$EPOCHREALTIME
  "$@" < "$input" > /dev/null
  t1=$EPOCHREALTIME
  echo $((${t1/./} - ${t0/./}))
}

# The median of the numbers given.
median() {
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The prime of the last result row on the program's screen.
lastPrime() {
  grep 'PRIMO' | tail -n 1 | sed -e 's/.*)  *\(p = \)\{0,1\}\([0-9]*\) .*/\2/'
}

# A ratio of two times, or "-" when either side did not run.
ratio() {
  if [[ -z $1 || -z $2 ]]; then
    echo "-"
  else
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
  fi
}
seconds() {
  if [[ -z $1 ]]; then echo "-"; else awk -v a="$1" 'BEGIN { printf "%.4f", a / 1e6 }'; fi
}

header="$(printf '%-34s %9s %11s %9s %9s %9s' "whole process (median, s)" "primi" \
  "primesieve" "GMP" "primi/ps" "primi/GMP")"
if [[ -n $before ]]; then
  header+="$(printf ' %9s %9s %9s' "before" "before/ps" "before/GMP")"
fi
printf '\n%s\n' "$header"
for c in "${cases[@]}"; do
  IFS='|' read -r start count first peers <<< "$c"
  printf '%s\n%s\nn\n' "$start" "$count" > "$work/replies"
  # primesieve's STOP is the last prime of the list, taken from the program
  # outside the timed runs; primesieve must list as many primes up to it.
  sieve=
  if [[ -n $primesieve && ${#first} -le 19 ]]; then
    stop=$("$primi" < "$work/replies" | lastPrime)
    listed=$("$primesieve" "$first" "$stop" -p | wc -l)
    if [[ $listed -ne $count ]]; then
      echo "process_ratio: primesieve lists $listed primes from $first to $stop, not $count" >&2
      exit 1
    fi
    sieve=yes
  fi
  ours=() theirs=() sieves=() befores=()
  for ((r = 0; r < rounds; ++r)); do
    input="$work/replies"
    ours+=("$(elapsed "$primi")")
    if [[ -n $before ]]; then befores+=("$(elapsed "$before")"); fi
    input=/dev/null
    if [[ -n $sieve ]]; then sieves+=("$(elapsed "$primesieve" "$first" "$stop" -p)"); fi
    if [[ -n $peers ]]; then theirs+=("$(elapsed "$gmp_list" "$first" "$count")"); fi
  done
  a=$(median "${ours[@]}")
  p=
  g=
  if [[ -n $sieve ]]; then p=$(median "${sieves[@]}"); fi
  if [[ -n $peers ]]; then g=$(median "${theirs[@]}"); fi
  label="$count primes from ${start:0:14}"
  if ((${#start} > 14)); then label="$count primes from 10^$((${#start} - 1))"; fi
  line="$(printf '%-34s %9s %11s %9s %9s %9s' "$label" "$(seconds "$a")" "$(seconds "$p")" \
    "$(seconds "$g")" "$(ratio "$a" "$p")" "$(ratio "$a" "$g")")"
  if [[ -n $before ]]; then
    b=$(median "${befores[@]}")
    line+="$(printf ' %9s %9s %9s' "$(seconds "$b")" "$(ratio "$b" "$p")" "$(ratio "$b" "$g")")"
  fi
  printf '%s\n' "$line"
done
