#!/usr/bin/env bash
# Runs a command with a Secret Service available (the app keeps its database key there, never in a
# clear-text file). When the desktop session already has one, the command runs as it is.
# Otherwise a private D-Bus session with gnome-keyring is started for the command's lifetime. The
# keyring is unlocked with a password asked on the terminal; it is created with that password the
# first time. Without a terminal nothing can unlock it, and the app reports that its key store is
# unavailable.
set -euo pipefail

if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v gdbus >/dev/null \
   && gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; then
  exec "$@"
fi

if [ -z "${ORVANE_IN_KEYRING_SESSION:-}" ]; then
  export ORVANE_IN_KEYRING_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi

if [ -t 0 ]; then
  read -r -s -p "Password of Orvane's keyring (set on first use): " password
  echo
  printf '%s' "$password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  unset password
else
  echo "No terminal to unlock a keyring: the app will report that its key store is unavailable." >&2
fi
exec "$@"
