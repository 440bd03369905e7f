#!/usr/bin/env bash
# Runs a command (the app) with a Secret Service for its database key, which is never kept in a
# clear-text file.
# - When the desktop session has a Secret Service running, the command runs as it is.
# - Otherwise it runs in a private D-Bus session with a keyring of Orvane's own: a gnome-keyring whose
#   files live in the app's data folder, never the user's login keyring. Its password is asked on the
#   terminal (three tries); the keyring is made with it the first time.
# - Without a terminal nothing can unlock that keyring: the command runs with no Secret Service at all,
#   the app reports that its key store is unavailable, and nothing is created.
set -euo pipefail

# The app's data folder, as Qt names it for the organisation "Quarnby" and the application "Orvane".
app_data="${XDG_DATA_HOME:-$HOME/.local/share}/Quarnby/Orvane"
keyring_file="$app_data/keyrings/login.keyring"
collection=/org/freedesktop/secrets/collection/login
max_tries=3

bus_has_owner() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

if [ -z "${ORVANE_IN_KEYRING_SESSION:-}" ]; then
  # Only a Secret Service that runs counts: one that the bus would merely start on demand may be a
  # gnome-keyring that opens the user's login keyring and has no way to ask for its password.
  if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v gdbus >/dev/null \
     && bus_has_owner org.freedesktop.secrets; then
    exec "$@"
  fi
  # A session bus of our own that starts nothing on demand, so no other keyring can answer in ours.
  bus_config=$(mktemp)
  cat >"$bus_config" <<'XML'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
XML
  rc=0
  ORVANE_IN_KEYRING_SESSION=1 dbus-run-session --config-file="$bus_config" -- "${BASH_SOURCE[0]}" "$@" || rc=$?
  rm -f "$bus_config"
  exit "$rc"
fi
# The app's own environment stays as it was given, the bus aside.
unset ORVANE_IN_KEYRING_SESSION

if [ ! -t 0 ]; then
  echo "No Secret Service in this session and no terminal to ask for the password of Orvane's keyring:" \
       "the app cannot reach its key store. Start it from a terminal, or in a desktop session with a keyring." >&2
  exec "$@"
fi
if ! command -v gnome-keyring-daemon >/dev/null; then
  echo "ERROR: gnome-keyring is not installed; run scripts/install-deps.sh" >&2
  exit 1
fi

echo "No Secret Service in this session: Orvane uses a keyring of its own, in $(dirname "$keyring_file")." >&2

control_dir=$(mktemp -d)
daemon=""
stop_keyring() {
  if [ -n "$daemon" ]; then
    kill "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
    daemon=""
  fi
}
trap 'stop_keyring; rm -rf "$control_dir"' EXIT

# start_keyring PASSWORD: starts the daemon on Orvane's folder and has it unlock (or, the first time,
# make) the keyring with PASSWORD, given on its standard input, never on a command line. Sets $locked
# to the collection's Locked property ("true" or "false") once the daemon answers; the daemon's exit
# status says nothing about the password.
start_keyring() {
  printf '%s' "$1" | XDG_DATA_HOME="$app_data" gnome-keyring-daemon --foreground --unlock --components=secrets \
    --control-directory="$control_dir" >/dev/null 2>"$control_dir/daemon.log" &
  daemon=$!
  local reply _
  for _ in $(seq 100); do
    if ! kill -0 "$daemon" 2>/dev/null; then
      break
    fi
    if bus_has_owner org.freedesktop.secrets \
       && reply=$(gdbus call --session --dest org.freedesktop.secrets --object-path "$collection" \
                    --method org.freedesktop.DBus.Properties.Get \
                    org.freedesktop.Secret.Collection Locked 2>/dev/null); then
      case "$reply" in
        *false*) locked=false ;;
        *) locked=true ;;
      esac
      return 0
    fi
    sleep 0.1
  done
  echo "ERROR: Orvane's keyring did not start:" >&2
  cat "$control_dir/daemon.log" >&2
  exit 1
}

# ask PROMPT: reads one line from the terminal without echoing it, into $answer.
ask() {
  answer=""
  if ! IFS= read -r -s -p "$1" answer; then
    echo >&2
    echo "No password given; the app was not started." >&2
    exit 1
  fi
  echo >&2
}

tries=0
while true; do
  if [ -f "$keyring_file" ]; then
    ask "Password of Orvane's keyring: "
    password="$answer"
  else
    ask "Choose a password for Orvane's keyring: "
    password="$answer"
    if [ -z "$password" ]; then
      echo "The password cannot be empty." >&2
      continue
    fi
    ask "Repeat the password: "
    if [ "$answer" != "$password" ]; then
      echo "The passwords do not match." >&2
      continue
    fi
  fi
  answer=""
  locked=true
  # An empty password cannot be right: the keyring is never made with one.
  if [ -n "$password" ]; then
    start_keyring "$password"
  fi
  password=""
  if [ "$locked" = false ]; then
    break
  fi
  stop_keyring
  echo "The keyring password is wrong." >&2
  tries=$((tries + 1))
  if [ "$tries" -ge "$max_tries" ]; then
    echo "Orvane's keyring stays locked; the app was not started." >&2
    exit 1
  fi
done

rc=0
"$@" || rc=$?
exit "$rc"
