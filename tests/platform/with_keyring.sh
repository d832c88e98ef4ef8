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

# The keyring daemon leaves when the session bus goes away.
dbus-run-session -- sh -c '
  printf "%s" "keyring-password-for-tests" |
    gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 97
  exec "$@"
' sh "$@"
