#!/usr/bin/env bash
# The whole program beside its peers: each list as a user gets it, the program
# started with its replies read from a file and its standard output on
# /dev/null, beside the small GMP program gmp_list listing the same primes and,
# for the lists below 2^64, primesieve's command line (`primesieve START STOP
# -p`, one prime a line) when it is installed. process_timer starts every side
# as a whole process by posix_spawn, the sides in turns, ROUNDS rounds, and
# gives the median time of each side and the median of the ratio of two sides
# within a round: the machine's speed drifts and other work comes and goes.
# The first row is one prime from 100: what a process costs to start, show
# the dialogue and end.
#
# Beside each large list, the floor of its witness tests (list_floor): the
# multiply-adds of every witness test the list needs (one for a composite that
# the small-prime filter's table lets through, 25 for a prime; the power of
# one test in Montgomery products of 52-bit limbs, 4 L^2 + L multiply-adds
# each), at 16 lane multiply-adds a cycle and the clock this machine runs at.
#
#   bench/process_ratio.sh PRIMI GMP_LIST [ROUNDS] [BEFORE]
#
# BEFORE, another build of the program, runs in the same rounds, so that a
# change is measured against it and against the peers in one run.
set -euo pipefail
primi=$1
gmp_list=$2
rounds=${3:-41}
before=${4:-}
primesieve=$(command -v primesieve || true)
tools=$(dirname "$gmp_list")
timer=$tools/process_timer
floor=$tools/list_floor

zeros() { printf '0%.0s' $(seq "$1"); }

# The start as typed, the count, the first candidate the program tests (the
# start with its last digit made odd, or the odd number below an even value
# written with an exponent), and whether GMP's lister runs (its 10^6 primes
# would take seconds a round).
cases=(
  "100|1|101|gmp"
  "1$(zeros 49)|1|1$(zeros 48)1|gmp"
  "1$(zeros 49)|10|1$(zeros 48)1|gmp"
  "1$(zeros 12)|100|1$(zeros 11)1|gmp"
  "1$(zeros 19)|100|1$(zeros 18)1|gmp"
  "1$(zeros 12)|2000|1$(zeros 11)1|gmp"
  "1$(zeros 49)|100|1$(zeros 48)1|gmp"
  "1$(zeros 99)|50|1$(zeros 98)1|gmp"
  "1$(zeros 179)|20|1$(zeros 178)1|gmp"
  "1$(zeros 249)|10|1$(zeros 248)1|gmp"
  "999999999999|10000|999999999999|gmp"
  "3|100000|3|gmp"
  "100000000000|1000000|100000000000|"
  "1e14|1000|999999999999999|gmp"
  "9e14|1000|8999999999999999|gmp"
)

# Every program runs from a fresh copy: a file just written by the linker
# starts measurably slower than a copy of it (its pages come into a process
# in smaller pieces), and the copies put every side on the same footing.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
replies=$work/replies
copy() {
  cp "$1" "$work/$2"
  echo "$work/$2"
}
primi=$(copy "$primi" primi)
gmp_list=$(copy "$gmp_list" gmp_list)
if [[ -n $before ]]; then before=$(copy "$before" before); fi
if [[ -n $primesieve ]]; then primesieve=$(copy "$primesieve" primesieve); fi

# The prime of the last result row on the program's screen.
lastPrime() {
  grep 'PRIMO' | tail -n 1 | sed -e 's/.*)  *\(p = \)\{0,1\}\([0-9]*\) .*/\2/'
}

# A number of seconds, or "-" when the side did not run.
seconds() {
  if [[ -z $1 ]]; then echo "-"; else awk -v a="$1" 'BEGIN { printf "%.5f", a }'; fi
}

# The median ratio of side i to side j (i < j) among the n sides of the
# timer's line, or "-" when either did not run.
ratioOf() {
  local i=$1 j=$2 n=$3
  shift 3
  if ((i < 0 || j < 0)); then
    echo "-"
    return
  fi
  local -a m=("$@")
  awk -v r="${m[$((n + i * (2 * n - i - 1) / 2 + j - i - 1))]}" 'BEGIN { printf "%.2f", r }'
}

header="$(printf '%-30s %9s %10s %9s %9s %9s %9s %9s' "whole process (median, s)" "primi" \
  "primesieve" "GMP" "primi/ps" "primi/GMP" "floor" "/floor")"
if [[ -n $before ]]; then
  header+="$(printf ' %9s %9s %10s %9s' "before" "before/ps" "before/GMP" "/floor")"
fi
printf '\n%s\n' "$header"
for c in "${cases[@]}"; do
  IFS='|' read -r start count first peers <<< "$c"
  printf '%s\n%s\nn\n' "$start" "$count" > "$replies"
  # The sides of a round: the program, the build before, primesieve, GMP.
  sides=("$replies" "$primi")
  n=1
  iBefore=-1 iSieve=-1 iGmp=-1
  if [[ -n $before ]]; then
    sides+=(-- "$replies" "$before")
    iBefore=$n
    n=$((n + 1))
  fi
  # primesieve's STOP is the last prime of the list, taken from the program
  # outside the timed runs; primesieve must list as many primes up to it.
  if [[ -n $primesieve && ${#first} -le 19 ]]; then
    stop=$("$primi" < "$replies" | lastPrime)
    listed=$("$primesieve" "$first" "$stop" -p | wc -l)
    if [[ $listed -ne $count ]]; then
      echo "process_ratio: primesieve lists $listed primes from $first to $stop, not $count" >&2
      exit 1
    fi
    sides+=(-- - "$primesieve" "$first" "$stop" -p)
    iSieve=$n
    n=$((n + 1))
  fi
  if [[ -n $peers ]]; then
    sides+=(-- - "$gmp_list" "$first" "$count")
    iGmp=$n
    n=$((n + 1))
  fi
  # One side alone still runs in rounds; the timer wants two.
  if ((n == 1)); then sides+=(-- "$replies" "$primi"); fi
  read -r -a m < <("$timer" "$rounds" "${sides[@]}")
  if ((n == 1)); then m=("${m[0]}"); fi
  sideTime() { if (($1 < 0)); then echo ""; else echo "${m[$1]}"; fi; }
  floorSeconds=
  if ((${#start} > 12)); then read -r floorSeconds _ < <("$floor" "$first" "$count"); fi
  overFloor() {
    if [[ -z $floorSeconds || -z $1 ]]; then
      echo "-"
    else
      awk -v a="$1" -v f="$floorSeconds" 'BEGIN { printf "%.1f", a / f }'
    fi
  }
  label="$count primes from ${start:0:14}"
  if ((${#start} > 14)); then label="$count primes from 10^$((${#start} - 1))"; fi
  if ((count == 1)); then label="1 prime from ${label#1 primes from }"; fi
  line="$(printf '%-30s %9s %10s %9s %9s %9s %9s %9s' "$label" "$(seconds "${m[0]}")" \
    "$(seconds "$(sideTime $iSieve)")" "$(seconds "$(sideTime $iGmp)")" \
    "$(ratioOf 0 $iSieve $n "${m[@]}")" "$(ratioOf 0 $iGmp $n "${m[@]}")" \
    "$(seconds "$floorSeconds")" "$(overFloor "${m[0]}")")"
  if [[ -n $before ]]; then
    line+="$(printf ' %9s %9s %10s %9s' "$(seconds "${m[$iBefore]}")" \
      "$(ratioOf $iBefore $iSieve $n "${m[@]}")" "$(ratioOf $iBefore $iGmp $n "${m[@]}")" \
      "$(overFloor "${m[$iBefore]}")")"
  fi
  printf '%s\n' "$line"
done
