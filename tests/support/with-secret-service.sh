#!/bin/sh
# Runs a command inside a D-Bus session of its own with an unlocked GNOME
# Keyring as its Secret Service, in throw-away HOME and XDG directories, so
# that keyring tests never reach the user's keyring and run on a machine
# without a desktop (CI: root, no standard input). Everything it starts ends
# with the command: dbus-run-session stops the bus, and the keyring daemon
# leaves with it.
#
# The command sees KOV_TEST_SECRET_SERVICE=1. Where dbus-run-session or
# gnome-keyring-daemon is missing it runs the command without them, and
# KOV_TEST_SECRET_SERVICE names what is missing.
set -eu

if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
  KOV_TEST_SECRET_SERVICE="missing: dbus-run-session or gnome-keyring-daemon (scripts/deps.sh installs them)"
  export KOV_TEST_SECRET_SERVICE
  exec "$@"
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/kov-secret-service-XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM
mkdir -m 700 "$dir/home" "$dir/run"
HOME="$dir/home"
XDG_DATA_HOME="$dir/data"
XDG_CONFIG_HOME="$dir/config"
XDG_CACHE_HOME="$dir/cache"
XDG_RUNTIME_DIR="$dir/run"
KOV_TEST_SECRET_SERVICE=1
export HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR KOV_TEST_SECRET_SERVICE
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL

# The bus daemon (and whatever it starts) writes nowhere: nothing it leaves
# behind can hold the caller's output open.
cat >"$dir/dbus-daemon" <<'WRAP'
#!/bin/sh
exec dbus-daemon "$@" >/dev/null 2>&1
WRAP
chmod +x "$dir/dbus-daemon"

# --unlock reads the new login keyring's password from standard input and
# makes it the default collection, unlocked. The command starts once the
# keyring owns the Secret Service's name (else the bus would start a second
# keyring daemon for the first request), and the keyring daemon is stopped
# when the command ends.
dbus-run-session --dbus-daemon="$dir/dbus-daemon" -- sh -c '
  printf %s kov-test | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  tries=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
    tries=$((tries + 1))
    if [ "$tries" -ge 200 ]; then echo "with-secret-service: the keyring daemon did not start" >&2; break; fi
    sleep 0.05
  done
  status=0
  "$@" || status=$?
  kill "$keyring" 2>/dev/null || true
  wait "$keyring" 2>/dev/null || true
  exit "$status"' kov-secret-service "$@"
