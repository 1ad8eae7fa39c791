#!/usr/bin/env bash
# The whole program beside GMP: each list as a user gets it, the program started
# with its replies read from a file (standard output to /dev/null), beside the
# small GMP program gmp_list listing the same primes. process_timer starts the
# two in turns, ROUNDS times each, and gives the median time of each side and
# the median of the ratio within a round. The first row is one prime from 100:
# what a process costs to start, show the dialogue and end.
#
# Beside each large list, the floor of its witness tests (list_floor): the
# multiply-adds of every witness test the list needs (one for a composite that
# the small-prime filter lets through, 25 for a prime; the power of one test in
# Montgomery products of 52-bit limbs, 4 L^2 + L multiply-adds each), at 16
# lane multiply-adds a cycle and the clock this machine runs at.
#
#   bench/process_ratio.sh PRIMI GMP_LIST [ROUNDS]
#
# With PRIMI_BEFORE set to another build of the program, that build runs in
# the same turns, and its columns follow.
set -euo pipefail
primi=$1
gmp_list=$2
rounds=${3:-41}
tools=$(dirname "$gmp_list")
timer=$tools/process_timer
floor=$tools/list_floor

zeros() { printf '0%.0s' $(seq "$1"); }

# The start as typed, the count, and the first candidate the program tests
# (the start with its last digit made odd, or the odd number below an even
# value written with an exponent).
cases=(
  "100|1|101"
  "1$(zeros 49)|1|1$(zeros 48)1"
  "1$(zeros 49)|10|1$(zeros 48)1"
  "1$(zeros 12)|100|1$(zeros 11)1"
  "1$(zeros 19)|100|1$(zeros 18)1"
  "1$(zeros 12)|2000|1$(zeros 11)1"
  "1$(zeros 49)|100|1$(zeros 48)1"
  "1$(zeros 99)|50|1$(zeros 98)1"
  "1$(zeros 179)|20|1$(zeros 178)1"
  "1$(zeros 249)|10|1$(zeros 248)1"
  "999999999999|10000|999999999999"
  "1e14|1000|999999999999999"
  "9e14|1000|8999999999999999"
)

# Every program runs from a fresh copy: a file just written by the linker
# starts measurably slower than a copy of it (its pages come into a process
# in smaller pieces), and the copies put every side on the same footing.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
replies=$work/replies
cp "$primi" "$work/primi"
primi=$work/primi
cp "$gmp_list" "$work/gmp_list"
gmp_list=$work/gmp_list

before=${PRIMI_BEFORE:-}
if [[ -n $before ]]; then
  cp "$before" "$work/before"
  before=$work/before
fi
header=$(printf '%-30s %10s %10s %10s %10s %11s' "whole process" "primi (s)" "GMP (s)" \
  "primi/GMP" "floor (s)" "primi/floor")
if [[ -n $before ]]; then header+=$(printf ' %10s %10s %11s' "before (s)" "before/GMP" "before/floor"); fi
printf '\n%s\n' "$header"
for c in "${cases[@]}"; do
  IFS='|' read -r start count first <<< "$c"
  printf '%s\n%s\nn\n' "$start" "$count" > "$replies"
  sides=("$replies" "$primi" --)
  if [[ -n $before ]]; then sides+=("$replies" "$before" --); fi
  sides+=(- "$gmp_list" "$first" "$count")
  read -r -a m < <("$timer" "$rounds" "${sides[@]}")
  floorSeconds=-
  if ((${#start} > 12)); then read -r floorSeconds _ < <("$floor" "$first" "$count"); fi
  label="$count primes from ${start:0:14}"
  if ((${#start} > 14)); then label="$count primes from 10^$((${#start} - 1))"; fi
  if ((count == 1)); then label="1 prime from ${label#1 primes from }"; fi
  if [[ -n $before ]]; then
    ours=${m[0]} was=${m[1]} theirs=${m[2]} ratio=${m[3]} wasRatio=${m[4]}
  else
    ours=${m[0]} was= theirs=${m[1]} ratio=${m[2]} wasRatio=
  fi
  awk -v l="$label" -v a="$ours" -v b="$theirs" -v r="$ratio" -v f="$floorSeconds" \
    -v w="$was" -v wr="$wasRatio" 'BEGIN {
    over = "-"; wasOver = "-"; floor = "-"
    if (f != "-") { floor = sprintf("%.5f", f); over = sprintf("%.1f", a / f); wasOver = sprintf("%.1f", w / f) }
    printf "%-30s %10.5f %10.5f %10.2f %10s %11s", l, a, b, r, floor, over
    if (w != "") printf " %10.5f %10.2f %11s", w, wr, wasOver
    printf "\n" }'
done
