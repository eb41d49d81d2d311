#!/bin/bash
# Builds the Debian package, unpacks it into a throw-away root and checks what
# a user installing it gets: the files, a valid menu entry and AppStream
# metainfo, computed runtime dependencies, a manual page, a package lintian
# finds no error or warning in, and a program that starts and quits when
# asked, whose every library opened at run time the package depends on. Then `cmake --install` into a
# prefix owned by an ordinary user, as that user.
set -euo pipefail

BUILD=$(cd "$1" && pwd)
WORK=$(mktemp -d)
APP_PID=""
trap '[ -n "$APP_PID" ] && kill $APP_PID 2>/dev/null; rm -rf "$WORK"' EXIT
source "$(dirname "$0")/../support/lib.sh"

(cd "$BUILD" && cpack -G DEB -B "$WORK/out" > "$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log"; fail "cpack"; }
VERSION=$(project_version)
DEB=$(ls "$WORK"/out/nimbo-sw-updater_"$VERSION"_*.deb) || fail "no package"
echo "package: $(basename "$DEB") ($(stat -c %s "$DEB") bytes)"

[ "$(dpkg-deb -f "$DEB" Package)" = nimbo-sw-updater ] || fail "package name"
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "version"
[ -n "$(dpkg-deb -f "$DEB" Maintainer)" ] || fail "no maintainer"
[ -n "$(dpkg-deb -f "$DEB" Description)" ] || fail "no description"
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
echo "depends: $DEPENDS"
for lib in libasound2 libc6 libfreetype6 libstdc++6; do
    grep -q "$lib" <<< "$DEPENDS" || fail "Depends lacks $lib"
done

# Errors and warnings (a missing manual page, one man cannot render) fail the
# package; the informational tags are only shown.
LINTIAN_STATUS=0
lintian "$DEB" > "$WORK/lintian.out" 2>&1 || LINTIAN_STATUS=$?
grep -v '^running with root privileges' "$WORK/lintian.out" | sed 's/^/lintian: /' || true
! grep -q '^[EW]: ' "$WORK/lintian.out" || fail "lintian reports errors or warnings"
[ "$LINTIAN_STATUS" = 0 ] || fail "lintian ended with $LINTIAN_STATUS"

ROOT=$WORK/root
dpkg-deb -x "$DEB" "$ROOT"
for f in usr/bin/NimboSwUpdater usr/share/applications/nimbo-sw-updater.desktop \
         usr/share/icons/hicolor/16x16/apps/nimbo-sw-updater.png \
         usr/share/icons/hicolor/48x48/apps/nimbo-sw-updater.png \
         usr/share/icons/hicolor/256x256/apps/nimbo-sw-updater.png \
         usr/share/man/man1/NimboSwUpdater.1.gz usr/share/doc/nimbo-sw-updater/README.md.gz \
         usr/share/metainfo/com.morvane.nimbo_sw_updater.metainfo.xml; do
    [ -e "$ROOT/$f" ] || fail "missing /$f"
done
[ "$(identify -format '%wx%h' "$ROOT/usr/share/icons/hicolor/48x48/apps/nimbo-sw-updater.png")" = 48x48 ] || fail "icon size"
VALIDATION=$(desktop-file-validate "$ROOT/usr/share/applications/nimbo-sw-updater.desktop" 2>&1) || fail "desktop entry: $VALIDATION"
[ -z "$VALIDATION" ] || fail "desktop entry: $VALIDATION"
grep -q '^Exec=NimboSwUpdater$' "$ROOT/usr/share/applications/nimbo-sw-updater.desktop" || fail "Exec"
# What software centres read: valid, pointing at the menu entry above, its
# newest release the package's.
METAINFO=$ROOT/usr/share/metainfo/com.morvane.nimbo_sw_updater.metainfo.xml
VALIDATION=$(appstreamcli validate-tree --no-net --pedantic "$ROOT" 2>&1) || fail "metainfo: $VALIDATION"
! grep -q '^ *[EWIP]: ' <<< "$VALIDATION" || fail "metainfo: $VALIDATION"
[ "$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$METAINFO" | head -n 1)" = "$VERSION" ] ||
    fail "the metainfo's newest release is not $VERSION"
CHANGELOG_VERSION=$(dpkg-parsechangelog -l "$ROOT/usr/share/doc/nimbo-sw-updater/changelog.gz" -S Version)
[ "$CHANGELOG_VERSION" = "$VERSION" ] || fail "the changelog's newest entry is $CHANGELOG_VERSION, the package $VERSION"

# The installed program starts (its libraries are all there) and ends as a
# person's start does when asked to quit. The dynamic loader logs every
# library the program opens itself at run time (JUCE's X11 libraries), which
# dpkg-shlibdeps cannot see: a SIGINT is handled once the program is set up,
# window and all, so the log then holds them all.
APP_LOG=$WORK/app.out
LD_DEBUG=files LD_DEBUG_OUTPUT=$WORK/ld "$ROOT/usr/bin/NimboSwUpdater" > "$APP_LOG" 2>&1 &
APP_PID=$!
wait_instance "$APP_PID" 30
kill -INT "$APP_PID"
wait_exit "$APP_PID" 30
[ "$EXIT_STATUS" = 0 ] || fail "the installed program ended with $EXIT_STATUS: $(tail -n 3 "$APP_LOG")"

# "file=libX11.so.6 [0];  dynamically loaded by /.../usr/bin/NimboSwUpdater [0]"
mapfile -t OPENED < <(sed -n 's|.*file=\([^ ]*\) .*dynamically loaded by '"$ROOT"'/usr/bin/NimboSwUpdater .*|\1|p' \
    "$WORK/ld.$APP_PID" | sort -u)
APP_PID=""
# A sanitizer's runtime opens them on the program's behalf: its package is
# no package anyone installs.
if sanitized "$ROOT/usr/bin/NimboSwUpdater"; then
    OPENED=()
else
    [ ${#OPENED[@]} -gt 0 ] || fail "the loader's log shows no library opened at run time"
fi
ARCH=$(dpkg-deb -f "$DEB" Architecture)
DEPENDS_NAMES=$(sed 's/[,|]/\n/g' <<< "$DEPENDS" | sed 's/(.*//; s/ //g')
for lib in "${OPENED[@]}"; do
    owner=$({ dpkg -S "*/${lib##*/}" 2>/dev/null || true; } | sed -n "s/^\([^:]*\):$ARCH: .*/\1/p" | sort -u)
    [ -n "$owner" ] || fail "no $ARCH package holds $lib, which the program opened"
    grep -qxF "$owner" <<< "$DEPENDS_NAMES" || fail "Depends lacks $owner, whose $lib the program opened"
done
echo "opened at run time: ${OPENED[*]}"

# An ordinary user installs into a prefix of their own.
PREFIX=$WORK/prefix
mkdir -p "$PREFIX" && chown nobody "$PREFIX" && chmod 755 "$WORK"
# CMake records what it installed in the build folder, which that user would
# own; everything else it writes must go to the prefix.
MANIFEST=$BUILD/install_manifest.txt
touch "$MANIFEST" && chown nobody "$MANIFEST"
trap '[ -n "$APP_PID" ] && kill $APP_PID 2>/dev/null; chown root "$MANIFEST"; rm -rf "$WORK"' EXIT
runuser -u nobody -- cmake --install "$BUILD" --prefix "$PREFIX" > "$WORK/install.log" 2>&1 \
    || { cat "$WORK/install.log"; fail "cmake --install as an ordinary user"; }
[ -x "$PREFIX/bin/NimboSwUpdater" ] || fail "no executable in the prefix"
[ -f "$PREFIX/share/applications/nimbo-sw-updater.desktop" ] || fail "no desktop entry in the prefix"
echo "package: ok"
