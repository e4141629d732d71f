#!/usr/bin/env bash
# Builds the Debian packages into build-deb/package/ (or $BUILD_DIR),
# tessaran-cli (the command-line tool), tessaran (the application, which
# depends on it) and python3-tessaran (the Python package), and checks them: lintian on each .deb, desktop-file-validate
# on the desktop entry, appstreamcli on the metainfo, that every file a
# desktop, man or bash looks for is where it belongs, and that the tool's
# package needs nothing of the window toolkit. Prints the packages' paths
# last.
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
cli_deb=$(ls "$build"/package/tessaran-cli_*.deb)
app_deb=$(ls "$build"/package/tessaran_*.deb)
python_deb=$(ls "$build"/package/python3-tessaran_*.deb)

fail() { echo "package.sh: $*" >&2; exit 1; }

# What the desktop, the menus, the software centre, man and bash look for,
# each in its package.
id=org.tessaran.tessaran
check_files() {
  local deb=$1 root=$2
  shift 2
  dpkg-deb -x "$deb" "$root"
  for f in "$@"; do
    [ -e "$root/$f" ] || fail "$f is missing from $deb"
  done
}
cli_root="$build/package/cli-root"
app_root="$build/package/app-root"
check_files "$cli_deb" "$cli_root" usr/bin/tessaran-cli usr/share/man/man1/tessaran-cli.1.gz \
  usr/share/bash-completion/completions/tessaran-cli \
  usr/share/doc/tessaran-cli/copyright usr/share/doc/tessaran-cli/changelog.gz
check_files "$app_deb" "$app_root" usr/bin/tessaran \
  "usr/share/applications/$id.desktop" \
  usr/share/mime/packages/tessaran.xml \
  "usr/share/metainfo/$id.metainfo.xml" \
  usr/share/icons/hicolor/16x16/apps/tessaran.png \
  usr/share/icons/hicolor/48x48/apps/tessaran.png \
  usr/share/icons/hicolor/256x256/apps/tessaran.png \
  usr/share/tessaran/help/index.html \
  usr/share/man/man1/tessaran.1.gz \
  usr/share/doc/tessaran/copyright usr/share/doc/tessaran/changelog.gz
python_root="$build/package/python-root"
check_files "$python_deb" "$python_root" usr/lib/python3/dist-packages/tessaran/__init__.py \
  usr/lib/python3/dist-packages/tessaran/distributed.py usr/lib/python3/dist-packages/tessaran/__init__.pyi \
  usr/share/doc/python3-tessaran/copyright usr/share/doc/python3-tessaran/changelog.gz
ls "$python_root"/usr/lib/python3/dist-packages/tessaran/_core.cpython-*.so >/dev/null ||
  fail "the extension is missing from $python_deb"
PYTHONPATH="$python_root/usr/lib/python3/dist-packages" /usr/bin/python3 -c 'import tessaran' ||
  fail "the packaged tessaran does not import"
# Each file in one package only: the two install side by side.
overlap=$(comm -12 <(cd "$cli_root" && find . -type f | sort) <(cd "$app_root" && find . -type f | sort) |
  grep -v '^\./usr/share/doc/' || true)
[ -z "$overlap" ] || fail "files in both packages: $overlap"
"$cli_root/usr/bin/tessaran-cli" --help >/dev/null || fail "the packaged tessaran-cli does not run"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$app_root/usr/bin/tessaran" --version >/dev/null ||
  fail "the packaged tessaran does not answer --version without a display"
# The application depends on the tool of its version; the tool on no Qt at all.
app_depends=$(dpkg-deb -f "$app_deb" Depends)
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
version=$(dpkg-deb -f "$cli_deb" Version)
case ", $app_depends," in *", tessaran-cli (= $version),"*) ;; *) fail "tessaran does not depend on tessaran-cli (= $version): $app_depends" ;; esac
case $cli_depends in *libqt6*) fail "tessaran-cli depends on Qt: $cli_depends" ;; esac

# lintian refuses a package on any error or warning; what a package built
# outside Debian's archive cannot avoid is overridden in the package, with the
# reason beside each override.
lintian --fail-on error,warning --info --tag-display-limit 0 "$cli_deb" "$app_deb" "$python_deb"
desktop-file-validate "$app_root/usr/share/applications/$id.desktop"
appstreamcli validate-tree --no-net --pedantic "$app_root"
echo "$cli_deb"
echo "$python_deb"
echo "$app_deb"
