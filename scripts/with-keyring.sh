#!/usr/bin/env bash
# Runs a command with a Secret Service available. When the desktop session already has one it
# runs the command as it is; otherwise it starts a private D-Bus session with an unlocked
# gnome-keyring for the command's lifetime.
set -euo pipefail
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v gdbus >/dev/null \
   && gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; then
  exec "$@"
fi
exec dbus-run-session -- bash -c '
  printf "" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  exec "$@"' _ "$@"
