#!/usr/bin/env bash
# Builds the Debian package into build-deb/ (or $BUILD_DIR) and checks it:
# lintian on the .deb, desktop-file-validate on its desktop entry, appstreamcli
# on its metainfo, and that every file a desktop looks for is where it belongs.
# Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh packaging
build=${BUILD_DIR:-build-deb}

# Debian's hardening flags (fortified functions, stack protector, read-only
# relocations bound at start), as a package built in the archive has them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# The same commit gives the same package: its dates are the commit's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi
BUILD_DIR=$build BUILD_TYPE=RelWithDebInfo scripts/build.sh -DTESSARAN_BUILD_TESTS=OFF -DTESSARAN_BUILD_BENCH=OFF \
  -DTESSARAN_BUILD_FUZZ=OFF -DTESSARAN_SANITIZE= -DTESSARAN_WERROR=ON -DCMAKE_INSTALL_PREFIX=/usr \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags"
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B package >/dev/null)
deb=$(ls "$build"/package/tessaran_*.deb)

fail() { echo "package.sh: $*" >&2; exit 1; }

# What the desktop, the menus, the software centre and man look for.
root="$build/package/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/tessaran usr/bin/tessaran-cli \
         usr/share/applications/tessaran.desktop \
         usr/share/mime/packages/tessaran.xml \
         usr/share/metainfo/tessaran.metainfo.xml \
         usr/share/icons/hicolor/16x16/apps/tessaran.png \
         usr/share/icons/hicolor/48x48/apps/tessaran.png \
         usr/share/icons/hicolor/256x256/apps/tessaran.png \
         usr/share/tessaran/help/index.html \
         usr/share/man/man1/tessaran.1.gz usr/share/man/man1/tessaran-cli.1.gz \
         usr/share/doc/tessaran/copyright usr/share/doc/tessaran/changelog.gz; do
  [ -e "$root/$f" ] || fail "$f is missing from $deb"
done
"$root/usr/bin/tessaran-cli" --help >/dev/null || fail "the packaged tessaran-cli does not run"

# lintian refuses the package on any error or warning; what a package built
# outside Debian's archive cannot avoid is overridden in the package, with the
# reason beside each override.
lintian --fail-on error,warning --info --tag-display-limit 0 "$deb"
desktop-file-validate "$root/usr/share/applications/tessaran.desktop"
# The component's id is the desktop entry's and the package's name: the
# project has no domain of its own to build a reverse-DNS id from, and an id
# once published stays, so none is made up.
appstreamcli validate-tree --no-net --pedantic --override=cid-desktopapp-is-not-rdns=info "$root"
echo "$deb"
