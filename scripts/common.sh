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

# build_tree DIR BUILD_TYPE SANITIZE
build_tree() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE="$2" -DORVANE_SANITIZE="$3" >/dev/null
  cmake --build "$1" -j "$(nproc)"
}
