#!/bin/sh
# Runs a test program inside a private D-Bus session with a fresh keyring,
# unlocked for the run, so tests never touch anyone's real secrets.
# Listing the tests needs no keyring.
set -u
for arg in "$@"; do
  case "$arg" in --gtest_list_tests) exec "$@" ;; esac
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -m 700 "$tmp/home" "$tmp/run"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" \
  XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config" \
  XDG_CACHE_HOME="$tmp/home/.cache" LEDGORA_TEST_KEYRING=1

# Only read by ThreadSanitizer builds.
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$(dirname "$0")/tsan_glib.supp"

# A keyring daemon the bus starts on demand (when a call comes before the
# unlocked one has taken its name) can outlive the session while holding
# the test's output open, and whoever reads that output waits for ever; so
# every keyring daemon of this session is stopped when the test ends.
dbus-run-session -- sh -c '
  printf "%s" "keyring-password-for-tests" |
    gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 97
  "$@"
  status=$?
  for dir in /proc/[0-9]*; do
    [ "$(cat "$dir/comm" 2>/dev/null)" = gnome-keyring-d ] || continue
    tr "\\0" "\\n" <"$dir/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" &&
      kill "${dir#/proc/}" 2>/dev/null
  done
  exit $status
' sh "$@"
