# Shared by ./run and ./test.

# Runs the installer unless an earlier run of this same installer succeeded on this machine.
ensure_deps() {
  local stamp=".deps-installed"
  if [ -f "$stamp" ] && [ "$stamp" -nt scripts/install-deps.sh ] \
     && [ -f /usr/include/sqlcipher/sqlite3.h ] && command -v ninja >/dev/null; then
    return 0
  fi
  bash scripts/install-deps.sh
  touch "$stamp"
}

# build_tree DIR BUILD_TYPE SANITIZE [TARGET...]: configures and builds DIR (every target unless
# some are named).
build_tree() {
  local dir="$1" type="$2" sanitize="$3"
  shift 3
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DORVANE_SANITIZE="$sanitize" >/dev/null
  if [ "$#" -gt 0 ]; then
    cmake --build "$dir" -j "$(nproc)" --target "$@"
  else
    cmake --build "$dir" -j "$(nproc)"
  fi
}
