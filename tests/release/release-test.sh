#!/usr/bin/env bash
# The release as users get it: tools/release/release.sh unsigned and then
# signed with a certificate made here and thrown away, every signature
# checked, and under Wine the installer in silent mode: it installs over an
# older version, refuses while an updater runs, the installed program
# answers --version, and the uninstaller leaves no file or registry key
# behind.
#
#   tests/release/release-test.sh [BUILD_DIR]     (default: build)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build}")
OUT=$BUILD/release-test
source "$ROOT/tests/support/lib.sh"
source "$ROOT/tests/windows/wine-env.sh"
TEST_TAG=release
# Wine would copy the Start-menu entry into this machine's own menus.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"

APP_PID=
XVFB_PID=
cleanup() {
    [ -z "$APP_PID" ] || kill "$APP_PID" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT
rm -rf "$OUT"
mkdir -p "$OUT"

VERSION=$(project_version)
NAME=NimboSwUpdater-$VERSION
DEST=$OUT/$NAME
SETUP=$DEST/$NAME-setup.exe

release() { "$ROOT/tools/release/release.sh" "$BUILD" "$OUT" >"$OUT/release.log" 2>&1; }
release || fail "the unsigned release failed: $(tail -n 5 "$OUT/release.log")"
[ "$(grep -c 'NOT signed' "$OUT/release.log")" = 1 ] || fail "an unsigned release did not say so once"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=NimboSwUpdater release test" \
    -addext extendedKeyUsage=codeSigning -keyout "$OUT/key.pem" -out "$OUT/cert.pem" 2>/dev/null
openssl genpkey -algorithm RSA -out "$OUT/other-key.pem" 2>/dev/null
export SIGN_CERT=$OUT/cert.pem
SIGN_KEY=$OUT/other-key.pem release && fail "a release signed with another certificate's key went on"
grep -q "is not the key of the certificate" "$OUT/release.log" || fail "a wrong key: $(tail -n 1 "$OUT/release.log")"
export SIGN_KEY=$OUT/key.pem
release || fail "the signed release failed: $(tail -n 5 "$OUT/release.log")"

[ "$(cd "$DEST" && ls)" = "$(printf '%s\n' "$NAME-setup.exe" "$NAME-windows-portable.zip" SHA256SUMS \
    "nimbo-sw-updater_${VERSION}_amd64.deb")" ] || fail "the release holds: $(ls "$DEST")"
(cd "$DEST" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
mkdir "$OUT/zip" && (cd "$OUT/zip" && cmake -E tar xf "$DEST/$NAME-windows-portable.zip")
PORTABLE=$OUT/zip/$NAME
verify() {
    osslsigncode verify -CAfile "$SIGN_CERT" -in "$1" >"$OUT/verify.log" 2>&1 ||
        fail "osslsigncode verify $1: $(grep -iE 'fail|error|mismatch' "$OUT/verify.log" | head -n 3)"
    note "signature ok: ${1##*/}"
}
verify "$SETUP"
verify "$PORTABLE/NimboSwUpdater.exe"

# The installer's own version resource and icon, as Windows' file properties
# and "Apps" show them, and no request for an administrator.
python3 - "$SETUP" "$VERSION" <<PY || fail "the installer's resources"
import re, sys
sys.path.insert(0, "$ROOT/tests/windows")
from pe_resources import PeFile, version_block, RT_GROUP_ICON, RT_MANIFEST, RT_VERSION
res = PeFile(open(sys.argv[1], "rb").read()).resources()
tree, _ = version_block(next(iter(res[RT_VERSION].values())))
strings = {k: v.decode("utf-16-le").rstrip("\0") for _, _, _, tables in tree[3] for _, _, _, table in tables
           for k, v, _, _ in table}
assert strings.get("ProductVersion") == sys.argv[2] and strings.get("CompanyName") == "Morvane", strings
assert res.get(RT_GROUP_ICON), "no icon"
assert re.search(rb'level="asInvoker"', next(iter(res[RT_MANIFEST].values()))), "not asInvoker"
PY

start_display "$OUT/xvfb.log"
wine_prefix "$OUT/prefix"
# snapshot: every file and folder on drive C:, every registry key. Not the
# folders in Temp: the uninstaller runs from a copy there, which Windows
# (here Wine's restart) deletes at the next start, but not its folder. Nor
# the keys Wine itself rewrites when a program opens audio or at a restart.
snapshot() {
    (cd "$WINEPREFIX" && find drive_c -not \( -type d -path '*/Temp/*' \) | sort &&
        cat user.reg system.reg | sed -n 's/^\(\[.*\]\).*/\1/p' | grep -vE 'MMDevices|NetworkCards' | sort)
}
snapshot >"$OUT/before"

USER_DIR=$WINEPREFIX/drive_c/users/$(id -un)
PROGRAMS=$USER_DIR/AppData/Local/Programs/NimboSwUpdater
UNINSTALLER="$PROGRAMS/Uninstall NimboSwUpdater.exe"
KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\NimboSwUpdater'
installed_version() { wine reg query "$KEY" /v DisplayVersion 2>/dev/null | tr -d '\r' | awk '/DisplayVersion/ { print $3 }'; }
wine_install() {
    local rc=0
    wine "$1" /S || rc=$?
    [ $rc = "$2" ] || fail "$1 /S ended with $rc, not $2"
}

# An older version, from the same script and files.
makensis -V1 -DVERSION=0.9.0 -DEXE="$PORTABLE/NimboSwUpdater.exe" -DREADME="$PORTABLE/README.txt" \
    -DLICENSE="$PORTABLE/LICENSE.txt" -DICON="${WINDOWS_BUILD:-$ROOT/build-windows}/app/NimboSwUpdaterApp_artefacts/JuceLibraryCode/icon.ico" \
    -DOUTFILE="$OUT/old-setup.exe" "$ROOT/packaging/windows/NimboSwUpdater.nsi" >/dev/null
wine_install "$OUT/old-setup.exe" 0
[ "$(installed_version)" = 0.9.0 ] || fail "the older version is not registered: $(installed_version)"

fresh "$OUT/app.out"
wine "$PROGRAMS/NimboSwUpdater.exe" --autoupdate --outputid 99 >"$OUT/app.out" 2>&1 &
APP_PID=$!
wait_until 120 grep -q "^$OUTCOME_PREFIX" "$OUT/app.out" || fail "the installed updater did not start: $(tail -n 3 "$OUT/app.out")"
wine_install "$SETUP" 10
[ "$(installed_version)" = 0.9.0 ] || fail "the installer went on while an updater ran"
kill "$APP_PID"
wait_exit "$APP_PID" 30
[ "$EXIT_STATUS" != running ] || fail "the updater did not end within 30 s of a SIGTERM"
APP_PID=
wine_install "$SETUP" 0
[ "$(installed_version)" = "$VERSION" ] || fail "the update registered version $(installed_version)"
note "installed over 0.9.0 (refused with exit code 10 while an updater ran)"

[ -f "$USER_DIR/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/NimboSwUpdater.lnk" ] || fail "no Start-menu entry"
wine reg query "$KEY" /v QuietUninstallString >/dev/null 2>&1 || fail "no uninstaller in Apps"
verify "$UNINSTALLER"
cmp -s "$PROGRAMS/NimboSwUpdater.exe" "$PORTABLE/NimboSwUpdater.exe" || fail "the installed .exe is not the signed one"
answer=$(wine "$PROGRAMS/NimboSwUpdater.exe" --version 2>&1 | tr -d '\r')
grep -qxF "$(version_line)" <<<"$answer" || fail "the installed program's --version: $answer"
note "the installed NimboSwUpdater.exe --version: $(head -n 1 <<<"$answer")"

wine "$UNINSTALLER" /S
wait_until 60 eval '[ ! -e "$PROGRAMS" ] && ! wine reg query "$KEY" >/dev/null 2>&1' ||
    fail "the uninstaller left $(ls "$PROGRAMS" 2>/dev/null)"
wineboot -r && wineserver -w
snapshot >"$OUT/after"
diff "$OUT/before" "$OUT/after" >"$OUT/left" || fail "left behind: $(cat "$OUT/left")"
note "uninstalled: no file or registry key left"
echo "release: ok"
