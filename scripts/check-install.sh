#!/usr/bin/env bash
# The door as a user or packager gets it: a Release build without the tests,
# installed into a scratch prefix and packaged as a .deb; checks the files
# they hold and runs the installed door once.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
dir=build/release
scratch=build/install-check
fail() { echo "check-install: $*" >&2; exit 1; }

echo "== release build, install and package"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHOURHOARD_WERROR=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" -j "$jobs"
rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$(pwd)/$scratch/prefix
cmake --install "$dir" --prefix "$prefix" >/dev/null

# Every program, every manual page, the sample screens and configuration.
# Each src/app/NAME_main.cpp is the program NAME (underscores as dashes).
programs=$(for main in src/app/*_main.cpp; do basename "$main" _main.cpp | tr _ -; done)
for program in $programs; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program not installed"
  file "$prefix/bin/$program" | grep -q ", stripped" || fail "bin/$program is not stripped"
done
for page in docs/man/*.[15]; do
  installed=$prefix/share/man/man${page##*.}/$(basename "$page").gz
  [ -f "$installed" ] || fail "$page not installed (compressed)"
  # Its FILES name the prefix it was installed into.
  if grep -q "@HOURHOARD_FULL_DATADIR@" "$page"; then
    zcat "$installed" | grep -q "$prefix/share/hourhoard" || fail "$installed does not name $prefix/share/hourhoard"
  fi
  ! zcat "$installed" | grep -q "@[A-Z_]*@" || fail "$installed keeps a placeholder"
done
unit=$prefix/share/doc/hourhoard/examples/hourhoard-web.service
[ -f "$unit" ] || fail "the web console's systemd unit example not installed"
grep -q "^ExecStart=$prefix/bin/hourhoard-web " "$unit" || fail "$unit does not start $prefix/bin/hourhoard-web"
for sample in title.ans main.ans bkgrnd.ans help.ans safe.ans bank.cfg security.dat; do
  [ -f "$prefix/share/hourhoard/$sample" ] || fail "share/hourhoard/$sample not installed"
done

# The installed manual pages render as man shows them, without a single
# groff warning (-ww), and share one header and footer.
for page in "$prefix"/share/man/man1/*.1.gz "$prefix"/share/man/man5/*.5.gz; do
  warnings=$(man --warnings=w -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
  zcat "$page" | grep -q '^\.TH [A-Z-]* [15] "[0-9-]*" "Hourhoard! [0-9.]*" "Hourhoard! Manual"$' ||
    fail "$page: not the pages' common .TH line"
done

package=$(pwd)/$scratch/package
(cd "$dir" && cpack -G DEB -B "$package" >/dev/null)
deb=$(ls "$scratch"/package/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "package $(basename "$deb"): Depends: $depends"
for library in libc6 libstdc++6 libncursesw6; do
  grep -q "$library" <<<"$depends" || fail "the package does not depend on $library"
done
root=$scratch/root
dpkg -x "$deb" "$root"
for program in $programs; do [ -x "$root/usr/bin/$program" ] || fail "the package lacks usr/bin/$program"; done
for page in docs/man/*.[15]; do
  [ -f "$root/usr/share/man/man${page##*.}/$(basename "$page").gz" ] || fail "the package lacks $(basename "$page").gz"
done
zcat "$root/usr/share/man/man1/hourhoard.1.gz" | grep -q "/usr/share/hourhoard/" || fail "hourhoard(1) in the package names no /usr/share/hourhoard"
for doc in copyright changelog.gz README.md LICENSE CHANGELOG.md; do
  [ -f "$root/usr/share/doc/hourhoard/$doc" ] || fail "the package lacks /usr/share/doc/hourhoard/$doc"
done
# The package's changelog is CHANGELOG.md's entry of this release.
item=$(sed -n '/^## \[[0-9]/,$p' CHANGELOG.md | grep -m1 '^- ' | cut -c3-60)
zcat "$root/usr/share/doc/hourhoard/changelog.gz" | grep -qF "  * $item" || fail "the package's changelog lacks CHANGELOG.md's items"
grep -q "^ExecStart=/usr/bin/hourhoard-web " "$root/usr/share/doc/hourhoard/examples/hourhoard-web.service" ||
  fail "the package's systemd example does not start /usr/bin/hourhoard-web"
! dpkg-deb -f "$deb" Maintainer | grep -q "@localhost" || fail "the package's maintainer is on localhost"
# Debian's own checks: no errors (warnings are shown). No overrides are needed.
lintian --fail-on error "$deb" 2>&1 | grep -v "running with root privileges" || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors on $(basename "$deb")"

# The unpacked door with no arguments: its screen, about 3 s, exit status 2
# (nothing was done), and no error log.
run=$scratch/run
mkdir -p "$run"
door=$(pwd)/$root/usr/bin/hourhoard
"$door" --version | grep -q "^hourhoard " || fail "hourhoard --version"
start=$(date +%s)
status=0
(cd "$run" && HOURHOARD_SCREEN_DUMP=screen.txt "$door" </dev/null >/dev/null 2>&1) || status=$?
elapsed=$(( $(date +%s) - start ))
[ "$status" -eq 2 ] || fail "the installed door exited with $status, not 2"
[ "$elapsed" -ge 2 ] && [ "$elapsed" -le 10 ] || fail "the installed door ran ${elapsed} s"
grep -q "No Configuration file has been specified!" "$run/screen.txt" || fail "the installed door did not show its screen"
[ ! -e "$run/LINTEL.ERR" ] || fail "the installed door wrote LINTEL.ERR"
echo "== install and package checks passed"
