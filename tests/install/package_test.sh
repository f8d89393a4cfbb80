#!/usr/bin/env bash
# The Debian package of a build: builds it with CPack, checks its control data
# and file list, unpacks it into a temporary root and starts the installed
# program from its launcher under Xvfb, first as a user who cannot write the
# installed directory (settings and database go to the XDG directories), then
# as one who can (everything stays beside the program).
#
#   package_test.sh BUILD_DIR        exit 0 = passed, 77 = skipped, else failed
set -euo pipefail
build=$(cd "$1" && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "NOTE: $*"; }
for tool in cpack dpkg-deb; do
  command -v "$tool" >/dev/null || { note "$tool is missing, package not tested"; exit 77; }
done
[ -f "$build/CPackConfig.cmake" ] || fail "no CPackConfig.cmake in $build"

work=$(mktemp -d /tmp/tabulon-package.XXXXXX)
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- the package -----------------------------------------------------------
echo "building the package"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
fi
debs=("$work"/pkg/tabulon_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no tabulon_*.deb: $(ls "$work/pkg")"
deb=${debs[0]}
echo "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tabulon ] || fail "Package is '$(field Package)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
recommends=$(field Recommends)
suggests=$(field Suggests)
echo "Depends: $depends"
echo "Recommends: $recommends"
echo "Suggests: $suggests"
# From the binaries (shlibdeps) and the runtime tools.
for want in libc6 libqt6core6 libqt6widgets6 libqt6sql6 libqt6serialport6 libsodium \
            libqt6sql6-sqlite xdg-utils "fonts-wqy-microhei | fonts-noto-cjk"; do
  grep -qF -- "$want" <<<"$depends" || fail "Depends lacks $want"
done
grep -qF postgresql-client <<<"$recommends" || fail "Recommends lacks postgresql-client"
grep -qF socat <<<"$suggests" || fail "Suggests lacks socat"

# Every relation names a package this system knows (catches typos): one
# alternative of each group must be installed or known to apt.
known() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" && return 0
  apt-cache show "$1" >/dev/null 2>&1
}
for relation in "$depends" "$recommends" "$suggests"; do
  IFS=',' read -ra groups <<<"$relation"
  for group in "${groups[@]}"; do
    ok=""
    IFS='|' read -ra alternatives <<<"$group"
    for alt in "${alternatives[@]}"; do
      name=$(sed -e 's/(.*)//' -e 's/:any//' <<<"$alt" | tr -d '[:space:]')
      if known "$name"; then ok=1; break; fi
    done
    [ -n "$ok" ] || fail "no package of '$group' is known to this system"
  done
done

dpkg-deb -c "$deb" >"$work/contents"
paths=$(awk '{print $6}' "$work/contents" | sed 's#^\./#/#; s#/$##')
expected=(
  /usr/bin/tabulon /usr/bin/tabulon-restore /usr/bin/tabulon-setdb /usr/bin/tabulon-metersim /usr/bin/tabulon-cli
  /usr/lib/tabulon/tabulon
  /usr/lib/tabulon/tabulon-cli
  /usr/lib/tabulon/Restore/Restore
  /usr/lib/tabulon/SetDataBaseConnection/SetDataBaseConnection
  /usr/lib/tabulon/tools/tabulon-metersim
  /usr/lib/tabulon/Picture/image1.jpg
  /usr/share/applications/tabulon.desktop
  /usr/share/icons/hicolor/scalable/apps/tabulon.svg
)
# The delivered templates and the help document, where this build made them.
for f in files/报表.fr3 files/工作表.xls 帮助文件.pdf; do
  [ -f "$build/AppDir/$f" ] && expected+=("/usr/lib/tabulon/$f")
done
for p in "${expected[@]}"; do
  grep -qxF -- "$p" <<<"$paths" || fail "the package lacks $p"
done
# Nothing of a developer's run or of the build goes into the package.
if unwanted=$(grep -E '/Para\.wdv$|\.ini$|\.db$|/test_|\.a$|/include/|\.fr3\.bak$' <<<"$paths"); then
  fail "the package holds files it must not: $unwanted"
fi
for p in /usr/bin/tabulon /usr/bin/tabulon-restore /usr/bin/tabulon-cli /usr/lib/tabulon/tabulon \
         /usr/lib/tabulon/tabulon-cli /usr/lib/tabulon/Restore/Restore; do
  perms=$(awk -v p=".$p" '$6 == p {print $1}' "$work/contents")
  [ "$perms" = "-rwxr-xr-x" ] || fail "$p has permissions '$perms'"
done
echo "control data and file list: ok"

# --- the unpacked installation ---------------------------------------------
root=$work/root
dpkg -x "$deb" "$root"
chmod 755 "$work"
appdir=$root/usr/lib/tabulon
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/tabulon.desktop" || fail "desktop entry does not validate"
else
  note "desktop-file-validate is missing, desktop entry not validated"
fi
grep -qx 'Exec=tabulon' "$root/usr/share/applications/tabulon.desktop" || fail "desktop entry does not start the launcher"
grep -qx 'Icon=tabulon' "$root/usr/share/applications/tabulon.desktop" || fail "desktop entry names another icon"
for program in "$appdir/tabulon" "$appdir/tabulon-cli" "$appdir/Restore/Restore" "$appdir/SetDataBaseConnection/SetDataBaseConnection" \
               "$appdir/tools/tabulon-metersim"; do
  if missing=$(ldd "$program" | grep 'not found'); then
    fail "$program lacks libraries: $missing"
  fi
done
# The launchers find their programs wherever the tree lies.
"$root/usr/bin/tabulon-setdb" --backend sqlite --help | grep -q 'Para.wdv' || fail "tabulon-setdb does not start SetDataBaseConnection"
"$root/usr/bin/tabulon-metersim" --help >/dev/null 2>&1 || fail "tabulon-metersim does not start the meter simulator"
"$root/usr/bin/tabulon-cli" --help | grep -q 'tabulon-cli' || fail "tabulon-cli does not start the command line"
echo "installed layout and launchers: ok"

# --- the first start from the launcher --------------------------------------
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { note "$tool is missing, the installed program was not started"; exit 0; }
done
Xvfb -displayfd 3 -ac -noreset -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
export DISPLAY=":$(cat "$work/display")"
# Wait until the server takes clients.
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# start_program HOME_DIR AS_USER... : starts the launcher with its own XDG
# directories and waits for the main window ("Tabulon平台"); fails on the
# start-up failure box.
start_program() {
  local home=$1; shift
  mkdir -p "$home"
  [ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$home" && chmod 755 "$home"
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
      LANG=C.UTF-8 DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
      "$@" "$root/usr/bin/tabulon" >"$home.log" 2>&1 &
  program_pid=$!
  local found=""
  for _ in $(seq 600); do
    if xdotool search --name '严重错误' >/dev/null 2>&1; then
      cat "$home.log" >&2
      fail "the program showed its start-up failure box"
    fi
    if xdotool search --pid "$program_pid" --name '^Tabulon' >/dev/null 2>&1; then found=1; break; fi
    kill -0 "$program_pid" 2>/dev/null || { cat "$home.log" >&2; fail "the program ended at start-up"; }
    sleep 0.1
  done
  [ -n "$found" ] || { cat "$home.log" >&2; fail "the main window did not appear"; }
  kill "$program_pid"; wait "$program_pid" 2>/dev/null || true
  program_pid=""
}

(cd "$root" && find . | sort) >"$work/tree-before"

# A user who cannot write the installed directory.
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
else
  chmod -R a-w "$appdir"
  as_user=()
fi
if "${as_user[@]}" test -w "$appdir"; then
  note "the installed directory stays writable for the test user; read-only start not tested"
else
  home=$work/user
  start_program "$home" "${as_user[@]}"
  [ -f "$home/config/tabulon/Para.wdv" ] || fail "first start wrote no Para.wdv into XDG_CONFIG_HOME/tabulon"
  [ -s "$home/data/tabulon/tabulon.db" ] || fail "first start created no database in XDG_DATA_HOME/tabulon"
  # The command line of the same user works on the same Para.wdv and database.
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" LANG=C.UTF-8 \
      TABULON_USER=admin TABULON_PASSWORD= "${as_user[@]}" "$root/usr/bin/tabulon-cli" check >"$work/cli.out" 2>&1 \
    || { cat "$work/cli.out" >&2; fail "tabulon-cli check failed in the read-only installation"; }
  (cd "$root" && find . | sort) >"$work/tree-after"
  diff "$work/tree-before" "$work/tree-after" || fail "the program wrote into the installed directory"
  echo "first start in a read-only installation: ok (settings in XDG_CONFIG_HOME, database in XDG_DATA_HOME; tabulon-cli on them)"
fi
chmod -R u+w "$appdir"

# The owner of the installed directory keeps everything beside the program.
home=$work/owner
start_program "$home"
[ -f "$appdir/Para.wdv" ] || fail "first start in a writable installation wrote no Para.wdv beside the program"
[ -s "$appdir/tabulon.db" ] || fail "first start in a writable installation created no database beside the program"
[ ! -e "$home/config/tabulon" ] || fail "a writable installation wrote into XDG_CONFIG_HOME"
echo "first start in a writable installation: ok (everything beside the program)"

echo "package test passed"
