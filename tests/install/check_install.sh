#!/usr/bin/env bash
# Installs the build into a staging folder as a distribution would (DESTDIR, prefix /usr),
# checks what lands where and validates the desktop entry and the AppStream metadata, then
# builds the Debian package and reads back its contents and dependencies.
# usage: check_install.sh <build dir>
set -euo pipefail
BUILD="$1"
ID=pl.example.tarnvel
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

STAGE="$WORK/stage"
DESTDIR="$STAGE" cmake --install "$BUILD" --prefix /usr >/dev/null
[ -x "$STAGE/usr/bin/tarnvel" ] || fail "the program is not installed as usr/bin/tarnvel"
DESKTOP="$STAGE/usr/share/applications/$ID.desktop"
META="$STAGE/usr/share/metainfo/$ID.metainfo.xml"
[ -f "$DESKTOP" ] || fail "no desktop entry"
[ -f "$META" ] || fail "no AppStream metadata"
grep -qx 'Name=Tarnvel' "$DESKTOP" || fail "desktop entry: Name"
grep -qx 'Comment=Obsługa skrzynek eDoręczeń' "$DESKTOP" || fail "desktop entry: Comment"
grep -qx 'Categories=Office;Email;' "$DESKTOP" || fail "desktop entry: Categories"
grep -qx 'Exec=tarnvel' "$DESKTOP" || fail "desktop entry: Exec"
grep -qx "Icon=$ID" "$DESKTOP" || fail "desktop entry: Icon"

# Each icon is a PNG of the size its folder promises.
for size in 16 24 32 48 64 128 256; do
  png="$STAGE/usr/share/icons/hicolor/${size}x${size}/apps/$ID.png"
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  got="$(/usr/bin/python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24)
assert d[:8]==b"\x89PNG\r\n\x1a\n", "not a PNG"
print("%dx%d" % struct.unpack(">II", d[16:24]))' "$png")"
  [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
done
[ -f "$STAGE/usr/share/icons/hicolor/scalable/apps/$ID.svg" ] || fail "no scalable icon"

# Warnings count as failures: a hint ignored today is a rejected upload tomorrow.
out="$(desktop-file-validate "$DESKTOP" 2>&1)" || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
appstreamcli validate --no-net --pedantic "$META" || fail "appstreamcli validate"
grep -q '<release version="' "$META" || fail "metadata: no release"

# The package: built from the same install rules, with its dependencies declared.
cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK/pkg" >/dev/null
DEB="$(ls "$WORK"/pkg/*.deb)"
dpkg-deb -c "$DEB" | awk '{print $NF}' | sort > "$WORK/contents"
for f in ./usr/bin/tarnvel ./usr/share/applications/$ID.desktop \
         ./usr/share/metainfo/$ID.metainfo.xml ./usr/share/icons/hicolor/48x48/apps/$ID.png \
         ./usr/share/icons/hicolor/scalable/apps/$ID.svg; do
  grep -qx "$f" "$WORK/contents" || fail "the package lacks $f"
done
# Only the program and its desktop files: no tests, simulator, static libraries or headers.
stray="$(grep -v -E '/$|^\./usr/bin/tarnvel$|^\./usr/share/(applications|metainfo|icons)/' "$WORK/contents" || true)"
[ -z "$stray" ] || fail "the package holds more than the program: $stray"
depends="$(dpkg-deb -f "$DEB" Depends)"
echo "Depends: $depends"
for lib in libsecret-1-0 qt6-qpa-plugins libqt6widgets6 libqt6keychain1 libsqlcipher0 libssl3 \
  libgmime-3.0-0 libntlm0; do
  echo "$depends" | grep -q -E "(^|, )$lib( |,|$)" || fail "the package does not depend on $lib"
done
[ "$(dpkg-deb -f "$DEB" Package)" = tarnvel ] || fail "package name"
echo "install and package OK"
