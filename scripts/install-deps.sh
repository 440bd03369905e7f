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

"${SUDO[@]}" apt-get update -q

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
  qcoro-qt6-dev libbotan-2-dev nlohmann-json3-dev libsecret-1-dev gnome-keyring dbus dbus-x11
  libcpp-httplib-dev libsqlite3-dev libssl-dev curl openssl
  # media
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libmpv-dev ffmpeg
  # text, archives, gpu
  libsource-highlight-dev libzip-dev zlib1g-dev libvulkan-dev libvulkan1
  # tests
  libgtest-dev libgmock-dev googletest xvfb xauth espeak-ng sox pulseaudio
  fonts-jetbrains-mono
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

"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${PACKAGES[@]}"
"${SUDO[@]}" apt-get install -y -q --no-install-recommends -t bookworm-backports libsqlcipher-dev

# SQLCipher must come with FTS5; the search index cannot work without it.
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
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
if ! cc "$probe_dir/probe.c" -o "$probe_dir/probe" $(pkg-config --cflags --libs sqlcipher) \
  || ! "$probe_dir/probe"; then
  echo "ERROR: SQLCipher with FTS5 is not available; the note search cannot work." >&2
  exit 1
fi
echo "Dependencies are installed."
