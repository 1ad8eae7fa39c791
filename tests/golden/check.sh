#!/usr/bin/env bash
# check.sh <binary>: the shipped binary through one recorded session, its
# replies from a pipe: the session of the README, a 13-digit list, and a list
# that runs from the small search across 2^53 into the large one. The screen,
# time lines masked and long runs of result rows shortened (mask.awk), must
# equal session.screen byte for byte, and the program must end with status 0.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=${1:?usage: check.sh <binary>}
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
"$binary" < "$here/session.replies" | LC_ALL=C awk -f "$here/mask.awk" > "$actual"
if ! cmp -s "$here/session.screen" "$actual"; then
  diff -a "$here/session.screen" "$actual" | head -n 40 >&2
  echo "golden: the screen of $binary differs from tests/golden/session.screen" >&2
  exit 1
fi
echo "golden: the screen of $binary is as recorded"
