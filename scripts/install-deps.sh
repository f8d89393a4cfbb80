#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Tabulon needs
# (with --fuzz also what scripts/fuzz.sh needs).
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  # toolchain
  build-essential cmake pkg-config git
  # Qt 6 and its SQL drivers
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n qt6-serialport-dev libqt6opengl6-dev
  libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc
  # libraries of our own code (libxlsxwriter: .xlsx fixtures of another writer in tests)
  libsodium-dev libgsf-1-dev libxlsxwriter-dev libzip-dev zlib1g-dev
  libxcb1-dev libxcb-keysyms1-dev libxcb-xkb-dev libsqlite3-dev libpq-dev
  # SQL Server over ODBC
  unixodbc tdsodbc
  # runtime tools the programs call
  fonts-wqy-microhei xdg-utils postgresql-client
  # tests: database server, pseudo-terminals, X server, PDF and spreadsheet readers,
  # systemd-analyze for the backup timer's units, a private session bus
  postgresql socat xvfb xdotool xauth poppler-utils systemd dbus-daemon
  # the Debian package and its test: CPack's library dependencies, desktop entry check
  dpkg-dev file desktop-file-utils
)

# tests: the T-SQL grammar, an npm package the tests install into the build
# directory. Debian's node and npm unless the machine has both already (a
# nodejs from elsewhere may carry its own npm and conflict with Debian's).
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  PACKAGES+=(nodejs npm)
fi

# scripts/fuzz.sh: clang with libFuzzer and the sanitizer runtimes.
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
