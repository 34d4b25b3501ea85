# shellcheck shell=bash
# Sourced by scripts/setup:
#   wait_for_package_locks SECONDS  waits while another process holds one of
#                                   PACKAGE_LOCKS, at most SECONDS, saying so
#                                   once; fails, saying why, when one is still
#                                   held then
#   package_lock_held FILE          whether a process holds a lock on FILE
# apt and dpkg lock their files with fcntl record locks, which flock(1) does
# not see; the kernel lists every lock in /proc/locks by device and inode.
if [ -z "${PACKAGE_LOCKS+set}" ]; then
  PACKAGE_LOCKS=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock
                 /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
fi

# The lock's id as /proc/locks writes it: major:minor:inode, the device
# numbers in hexadecimal.
package_lock_id() {
  local parts
  parts=$(stat -L -c '%Hd %Ld %i' -- "$1" 2>/dev/null) || return 1
  # shellcheck disable=SC2086
  printf '%02x:%02x:%s' $parts
}

package_lock_held() {
  local id
  id=$(package_lock_id "$1") || return 1
  grep -q " $id " /proc/locks
}

# "process PID (NAME)" of a holder of the lock on FILE, when it can be told.
package_lock_holder() {
  local id pid name
  id=$(package_lock_id "$1") || return 0
  pid=$(awk -v id="$id" '{ for (i = 2; i <= NF; i++) if ($i == id) { print $(i - 1); exit } }' /proc/locks)
  case "$pid" in ''|*[!0-9]*) return 0 ;; esac
  name=$(cat "/proc/$pid/comm" 2>/dev/null) || name=""
  printf ' by process %s%s' "$pid" "${name:+ ($name)}"
}

wait_for_package_locks() {
  local limit=$1 start=$SECONDS said="" held f
  while :; do
    held=""
    for f in "${PACKAGE_LOCKS[@]}"; do
      if package_lock_held "$f"; then held=$f; break; fi
    done
    [ -z "$held" ] && return 0
    if [ -z "$said" ]; then
      echo "setup: another package installation is running ($held is held$(package_lock_holder "$held")); waiting for it to end, at most $limit s" >&2
      said=1
    fi
    if [ $((SECONDS - start)) -ge "$limit" ]; then
      echo "setup: $held is still held after $limit s; run this again once the other installation has ended" >&2
      return 1
    fi
    sleep "${PACKAGE_LOCK_POLL:-2}"
  done
}
