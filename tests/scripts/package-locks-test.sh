#!/usr/bin/env bash
# scripts/lib-package-locks.sh against real fcntl record locks, taken as apt
# and dpkg take them, on files of a temporary folder.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
dir=$(mktemp -d)
holder=""
trap 'touch "$dir/release"; [ -n "$holder" ] && wait "$holder"; rm -rf "$dir"' EXIT

PACKAGE_LOCKS=("$dir/lock-frontend" "$dir/lists-lock" "$dir/missing")
PACKAGE_LOCK_POLL=0.1
# shellcheck source=scripts/lib-package-locks.sh
. "$root/scripts/lib-package-locks.sh"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Within about 30 s, whatever the machine's load.
eventually() {
  local _
  for _ in $(seq 1 600); do "$@" && return 0; sleep 0.05; done
  return 1
}

# Holds an fcntl lock on FILE, as apt does, until "$dir/release" appears.
hold() {
  rm -f "$dir/held" "$dir/release"
  python3 - "$1" "$dir/held" "$dir/release" <<'PY' &
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o640)
fcntl.lockf(fd, fcntl.LOCK_EX)
open(sys.argv[2], "w").write("held")
while not os.path.exists(sys.argv[3]):
    time.sleep(0.05)
PY
  holder=$!
  eventually test -s "$dir/held" || fail "the lock on $1 was never taken"
}
release() { touch "$dir/release"; wait "$holder"; holder=""; }
said() { grep -c 'waiting for it' "$1"; }

# Free locks: no wait, nothing said.
: > "$dir/lock-frontend"; : > "$dir/lists-lock"
out=$(wait_for_package_locks 5 2>&1) || fail "free locks: failed"
[ -z "$out" ] || fail "free locks: said '$out'"
package_lock_held "$dir/missing" && fail "a missing file counts as held"

# A lock held for a while: waited for until it is let go, said once.
for f in lock-frontend lists-lock; do
  hold "$dir/$f"
  package_lock_held "$dir/$f" || fail "$f: not seen as held"
  wait_for_package_locks 60 2> "$dir/said" &
  waiter=$!
  eventually test -s "$dir/said" || fail "$f: nothing said"
  sleep 0.5
  kill -0 "$waiter" 2>/dev/null || fail "$f: the wait ended while the lock was held"
  release
  wait "$waiter" || fail "$f: failed though the lock was let go in time"
  [ "$(said "$dir/said")" = 1 ] || fail "$f: not said exactly once: '$(cat "$dir/said")'"
  grep -q "$dir/$f is held by process [0-9]* (python3)" "$dir/said" ||
    fail "$f: the message names neither the lock nor its holder: '$(cat "$dir/said")'"
done

# A lock held past the limit: the wait ends, fails and says why.
hold "$dir/lists-lock"
wait_for_package_locks 1 2> "$dir/said" && fail "held past the limit: succeeded"
[ "$(said "$dir/said")" = 1 ] || fail "held past the limit: not said once: '$(cat "$dir/said")'"
grep -q "still held after 1 s" "$dir/said" || fail "held past the limit: no reason given: '$(cat "$dir/said")'"
release

[ "$failures" = 0 ] && echo "package lock waits: all passed"
exit $((failures > 0))
