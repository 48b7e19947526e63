#!/usr/bin/env bash
# Installs the build into a temporary root and checks it as a packager would: every file in its
# place, the desktop entry and metainfo valid, the installed programs finding their private
# access library, and the Debian package built with its dependencies.
# Usage: check_install_tree.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"; [ -n "${sim:-}" ] && kill "$sim" 2>/dev/null || true' EXIT

DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
for f in usr/bin/quillmar usr/bin/quillmar-cli usr/lib/quillmar/libEtherNetIP.so \
         usr/share/applications/com.brevanta.Quillmar.desktop \
         usr/share/metainfo/com.brevanta.Quillmar.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/com.brevanta.Quillmar.svg \
         usr/share/man/man1/quillmar.1.gz usr/share/man/man1/quillmar-cli.1.gz \
         usr/share/doc/quillmar/copyright usr/share/doc/quillmar/changelog.gz; do
  [ -f "$root/$f" ] || { echo "missing: /$f"; exit 1; }
done
# Nothing of the private library may land in the linker's search path.
if find "$root/usr/lib" -maxdepth 1 -name 'libEtherNetIP*' | grep -q .; then
  echo "libEtherNetIP.so is in /usr/lib itself"; exit 1
fi
desktop-file-validate "$root/usr/share/applications/com.brevanta.Quillmar.desktop"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/com.brevanta.Quillmar.metainfo.xml" >/dev/null
man -l "$root/usr/share/man/man1/quillmar-cli.1.gz" >/dev/null 2>&1 || { echo "quillmar-cli.1 does not render"; exit 1; }

# The installed command line loads its library from /usr/lib/quillmar beside /usr/bin, whatever
# the current folder and LD_LIBRARY_PATH say.
"$build/bin/eip_simulator" --address 127.0.0.61 --tcp-port 0 --no-discovery --tag 'Level:DINT=1234' >"$root/sim.out" &
sim=$!
for _ in $(seq 50); do grep -q listening "$root/sim.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/.*tcp=\([0-9]*\).*/\1/p' "$root/sim.out")
out=$(cd / && LD_LIBRARY_PATH=/nonexistent "$root/usr/bin/quillmar-cli" read "127.0.0.61:$port" --tag Level --format csv)
case "$out" in *";Level;0x000004D2;"*) ;; *) echo "installed quillmar-cli read: $out"; exit 1 ;; esac

# The Debian package: built from the same tree, with the shared libraries' packages as dependencies.
(cd "$root" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$root/package" >/dev/null 2>&1)
deb=$(ls "$root"/package/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6core6 libqt6widgets6 libxml2 qt6-qpa-plugins; do
  case "$depends" in *"$needed"*) ;; *) echo "the package does not depend on $needed: $depends"; exit 1 ;; esac
done
dpkg-deb -c "$deb" >"$root/contents"
grep -q './usr/lib/quillmar/libEtherNetIP.so' "$root/contents" || { echo "package lacks the library"; exit 1; }
# lintian: no error and no warning.
lintian --fail-on error,warning "$deb" >"$root/lintian.out" 2>&1 || { cat "$root/lintian.out"; exit 1; }
if grep -q '^[EW]:' "$root/lintian.out"; then cat "$root/lintian.out"; exit 1; fi
echo "install tree and package are complete"
