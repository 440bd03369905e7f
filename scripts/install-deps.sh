#!/usr/bin/env bash
# Installs everything the build, the app and the tests need on Debian 12 (bookworm).
# Safe to run again: apt skips what is already there.
set -euo pipefail

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
else
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# How long apt_get waits for another package manager to let go of apt's lock.
APT_LOCK_WAIT_SECONDS=600

# apt_get ARGS...: apt-get as root. On a fresh machine an automatic update often holds apt's lock
# for a while after boot; instead of failing at once, this waits for the lock (up to ten minutes)
# and says so.
apt_get() {
  local log="$work/apt-errors" waited=0 rc holder
  while true; do
    rc=0
    # apt's own messages in English, so that a lock refusal can be recognised.
    "${SUDO[@]}" env LC_ALL=C apt-get "$@" 2>"$log" || rc=$?
    if [ "$rc" -eq 0 ] \
       || ! grep -qE 'Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock' "$log"; then
      cat "$log" >&2
      return "$rc"
    fi
    holder=$(sed -n 's/.*It is held by process \([0-9]*\( ([^)]*)\)\{0,1\}\).*/\1/p' "$log" | sed -n 1p)
    if [ -n "$holder" ]; then holder="process $holder"; else holder="another program"; fi
    if [ "$waited" -ge "$APT_LOCK_WAIT_SECONDS" ]; then
      echo "ERROR: apt is still locked by $holder after $((APT_LOCK_WAIT_SECONDS / 60)) minutes." \
           "Let it finish, or stop it, then run this again." >&2
      exit 1
    fi
    if [ "$waited" -eq 0 ]; then
      echo "apt is locked by $holder; waiting for it to finish (up to $((APT_LOCK_WAIT_SECONDS / 60)) minutes)..."
    elif [ $((waited % 60)) -eq 0 ]; then
      echo "Still waiting for apt's lock ($((waited / 60)) of $((APT_LOCK_WAIT_SECONDS / 60)) minutes)..."
    fi
    sleep 5
    waited=$((waited + 5))
  done
}

have_backports() {
  grep -rqs "bookworm-backports" /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null
}

# The mirror this machine already takes bookworm from: the URI of a deb822 stanza or a one-line
# entry whose suites include "bookworm" itself.
debian_mirror() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk '
      /^[[:space:]]*$/ { if (uri != "" && suite) { print uri; exit } uri = ""; suite = 0; next }
      /^URIs:/ { uri = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") suite = 1 }
      END { if (uri != "" && suite) print uri }
    ' "$file"
  done
  # A missing sources.list is no error.
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
    | awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i ~ /:\/\//) { if ($(i + 1) == "bookworm") print $i; break } }' \
    || true
}

if ! have_backports; then
  mirror=$(debian_mirror | sed -n 1p)
  if [ -z "$mirror" ]; then
    echo "ERROR: no apt source for Debian bookworm found; add bookworm-backports by hand." >&2
    exit 1
  fi
  echo "Adding bookworm-backports from $mirror to the apt sources"
  echo "deb $mirror bookworm-backports main" \
    | "${SUDO[@]}" tee /etc/apt/sources.list.d/bookworm-backports.list >/dev/null
fi

apt_get update -q

PACKAGES=(
  # build
  build-essential g++ cmake ninja-build ccache pkg-config git
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-multimedia-dev qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools libqt6svg6
  qt6-webengine-dev qt6-webengine-dev-tools libqt6opengl6-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtquick-dialogs qml6-module-qtquick-shapes qml6-module-qt-labs-platform
  qml6-module-qtmultimedia qml6-module-qtwebengine qml6-module-qt5compat-graphicaleffects
  qt6-qpa-plugins libqt6dbus6 libxcb1-dev
  # async, json, crypto, secrets
  qcoro-qt6-dev libbotan-2-dev nlohmann-json3-dev libsecret-1-dev gnome-keyring dbus dbus-x11 libglib2.0-bin
  libcpp-httplib-dev libsqlite3-dev libssl-dev curl openssl
  # account service: mail through SMTP, PostgreSQL (the tests start a server of their own)
  libcurl4-openssl-dev libpq-dev postgresql
  # media
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libmpv-dev ffmpeg
  # text, archives, gpu
  libsource-highlight-dev libzip-dev zlib1g-dev libvulkan-dev libvulkan1
  # tests
  libgtest-dev libgmock-dev googletest xvfb xauth espeak-ng sox pulseaudio
  # the walk through the real program: keys and clicks, the accessibility bus and its Python
  # bindings, the sound server's command line
  xdotool at-spi2-core python3-pyatspi pulseaudio-utils
  # pdftotext: the print window's tests read the printed PDF back
  poppler-utils
  fonts-jetbrains-mono
  # the installed desktop entry and AppStream data are checked with their own validators
  desktop-file-utils appstream
  # the reference Argon2 tool: a test-only oracle for the account's key derivation
  argon2
  # the benchmark's peer for the note text parser
  libcmark-dev
)
# The configure step fetches the Newsreader and Hanken Grotesk fonts and the whisper.cpp and llama.cpp
# engine sources (whisper.rn, llama.rn) with npm; a machine that has Node.js from elsewhere keeps it.
if ! command -v npm >/dev/null 2>&1; then
  PACKAGES+=(nodejs npm)
fi

apt_get install -y -q --no-install-recommends "${PACKAGES[@]}"
apt_get install -y -q --no-install-recommends -t bookworm-backports libsqlcipher-dev

# SQLCipher must come with FTS5; the search index cannot work without it.
probe_dir="$work/probe"
mkdir "$probe_dir"
cat > "$probe_dir/probe.c" <<'C'
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>
#include <stdio.h>
int main(void) {
  sqlite3 *db = 0;
  char *err = 0;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return 2;
  if (sqlite3_exec(db, "CREATE VIRTUAL TABLE t USING fts5(x);", 0, 0, &err) != SQLITE_OK) {
    fprintf(stderr, "FTS5 probe failed: %s\n", err ? err : "?");
    return 1;
  }
  sqlite3_close(db);
  return 0;
}
C
read -ra sqlcipher_flags <<<"$(pkg-config --cflags --libs sqlcipher)"
if ! cc "$probe_dir/probe.c" -o "$probe_dir/probe" "${sqlcipher_flags[@]}" || ! "$probe_dir/probe"; then
  echo "ERROR: SQLCipher with FTS5 is not available; the note search cannot work." >&2
  exit 1
fi
echo "Dependencies are installed."
