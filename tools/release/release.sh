#!/usr/bin/env bash
# Makes every artefact of one version in OUT/NimboSwUpdater-VERSION/: the
# Windows installer, the portable .exe in a zip with the README and the
# licence, the Debian package, and SHA256SUMS. The Windows files are signed
# when SIGN_CERT and SIGN_KEY name a certificate and its key (see sign.sh).
#
#   tools/release/release.sh [BUILD_DIR [OUT]]     (default: build, BUILD_DIR/release)
#
# BUILD_DIR is the Linux build (make build); the Windows one is
# WINDOWS_BUILD (default: build-windows), built here if needed.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build}")
OUT=$(realpath -m "${2:-$BUILD/release}")
WINDOWS_BUILD=$(realpath -m "${WINDOWS_BUILD:-$ROOT/build-windows}")
SIGN=$ROOT/tools/release/sign.sh

log() { printf '[release] %s\n' "$*"; }
die() { printf 'release: %s\n' "$*" >&2; exit 1; }

"$ROOT/tools/install-deps.sh" nsis osslsigncode openssl

# Before the builds, so that a certificate that cannot be used stops the
# release at once rather than after them.
signing=yes
"$SIGN" --check || { [ $? = 1 ] || exit 1; signing=no; }
if [ $signing = no ]; then
    log "SIGN_CERT and SIGN_KEY are not set: the Windows files are NOT signed, and Windows will warn whoever downloads them"
else
    # makensis signs from the script's folder.
    SIGN_CERT=$(realpath "$SIGN_CERT") SIGN_KEY=$(realpath "$SIGN_KEY")
    export SIGN_CERT SIGN_KEY
fi

[ -f "$BUILD/CMakeCache.txt" ] || die "$BUILD is not a build folder: run make build (or make release) first"
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[ -n "$VERSION" ] || die "no project version in $BUILD/CMakeCache.txt"
NAME=NimboSwUpdater-$VERSION
DEST=$OUT/$NAME
# The zip's and the package's files carry the changelog's date, so that the
# same sources make the same zip and package.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$ROOT/packaging/linux/changelog" -S Timestamp)
export SOURCE_DATE_EPOCH

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

log "Linux: building the Debian package"
cmake --build "$BUILD" >"$WORK/build.log" 2>&1 || { tail -n 30 "$WORK/build.log" >&2; die "the Linux build failed"; }
(cd "$BUILD" && cpack -G DEB -B "$WORK/deb") >"$WORK/cpack.log" 2>&1 ||
    { cat "$WORK/cpack.log" >&2; die "cpack failed"; }
DEB=$(ls "$WORK"/deb/nimbo-sw-updater_"$VERSION"_*.deb) || die "cpack made no package of version $VERSION"

log "Windows: building the .exe"
EXE=$("$ROOT/tools/windows/build.sh" "$WINDOWS_BUILD" 2>"$WORK/windows.log") ||
    { tail -n 30 "$WORK/windows.log" >&2; die "the Windows build failed"; }
# Made by JUCE from the same icon.png as the one inside the .exe.
ICON=$WINDOWS_BUILD/app/NimboSwUpdaterApp_artefacts/JuceLibraryCode/icon.ico
[ -f "$ICON" ] || die "no $ICON: JUCE no longer puts the .exe's icon there"

# What the zip unpacks to, and what the installer installs.
PORTABLE=$WORK/portable/$NAME
mkdir -p "$PORTABLE"
cp "$EXE" "$PORTABLE/NimboSwUpdater.exe"
cp "$ROOT/README.md" "$PORTABLE/README.txt"
cp "$ROOT/LICENSE" "$PORTABLE/LICENSE.txt"
[ $signing = no ] || "$SIGN" "$PORTABLE/NimboSwUpdater.exe"

rm -rf "$DEST"
mkdir -p "$DEST"
ZIP=$DEST/$NAME-windows-portable.zip
# Without the access and change times other zip writers add, which would
# make each run's zip differ.
python3 - "$ZIP" "$PORTABLE" <<'PY'
import os, sys, time, zipfile
archive, folder = sys.argv[1:]
stamp = time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"]))[:6]
with zipfile.ZipFile(archive, "w") as z:
    for name in sorted(os.listdir(folder)):
        entry = zipfile.ZipInfo(os.path.basename(folder) + "/" + name, stamp)
        entry.compress_type, entry.external_attr = zipfile.ZIP_DEFLATED, 0o644 << 16
        with open(os.path.join(folder, name), "rb") as f:
            z.writestr(entry, f.read(), compresslevel=9)
PY

log "Windows: building the installer"
SETUP=$DEST/$NAME-setup.exe
NSIS_DEFINES=(-DVERSION="$VERSION" -DEXE="$PORTABLE/NimboSwUpdater.exe" -DICON="$ICON"
              -DREADME="$PORTABLE/README.txt" -DLICENSE="$PORTABLE/LICENSE.txt" -DOUTFILE="$SETUP")
# makensis signs the uninstaller before packing it, then the installer.
[ $signing = no ] || NSIS_DEFINES+=(-DSIGN="$SIGN")
makensis -V2 "${NSIS_DEFINES[@]}" "$ROOT/packaging/windows/NimboSwUpdater.nsi" >"$WORK/nsis.log" 2>&1 ||
    { cat "$WORK/nsis.log" >&2; die "makensis failed"; }
# makensis hands the uninstaller over under a temporary name.
sed -n -e 's/^sign: signed makensis[^ ,]*/sign: signed the uninstaller/' -e '/^sign: /p' "$WORK/nsis.log"

cp "$DEB" "$DEST/"
(cd "$DEST" && sha256sum -- *.exe *.zip *.deb >SHA256SUMS)

log "$DEST$([ $signing = yes ] || echo ' (unsigned)'):"
(cd "$DEST" && stat -c '[release]   %10s  %n' -- *)
