#!/usr/bin/env bash
# Builds the Debian package from a copy of the tree without its build trees, checks it with
# lintian, desktop-file-validate and appstreamcli, installs it with its Depends into a new root and
# runs the installed program there: --version, then the menu under tmux, then Escape.
# The minimal Debian root and the packages it downloads are kept outside the tree, in
# $QUENNICK_PACKAGE_CACHE (~/.cache/quennick/package-cache), so that only the first run on the
# machine bootstraps it, whichever clone it runs in. The Debian root is made and entered as root,
# or through sudo.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cache=${QUENNICK_PACKAGE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quennick/package-cache}
suite=bookworm
# The Debian mirrors this machine's apt already uses, so that a local mirror serves the root too.
repo_of() {
  # shellcheck disable=SC2016 # apt-get's own field names, not the shell's
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' |
    awk -v release="$1" '$2 == release && $3 == "main" { sub("/$", "", $1); print $1; exit }'
}
mirror=$(repo_of "$suite")
security_mirror=$(repo_of "$suite-security")
[ -n "$mirror" ] || { echo "package test: no apt source serves $suite main" >&2; exit 1; }
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

work=$(mktemp -d /var/tmp/quennick-package-XXXXXX)
session=""
cleanup() {
  [ -z "$session" ] || tmux -L "$session" kill-server 2>/dev/null || true
  $sudo rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "package test: $*" >&2
  exit 1
}

# The tree as it stands, committed or not, without anything git ignores (build trees, BANK.DAT).
mkdir "$work/src"
git -C "$top" ls-files -z --cached --others --exclude-standard |
  tar -C "$top" --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -C "$work/src" -xf -
# The package's build compiles through the compiler cache too, its paths taken relative to the
# copy; debhelper gives its build a HOME of its own, so the cache's place is named.
# shellcheck source=compiler_cache.sh
source "$top/scripts/compiler_cache.sh"
if command -v ccache >/dev/null; then
  CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
  export CCACHE_DIR CCACHE_BASEDIR=$work/src
fi
echo "building quennick_${version}_$arch.deb"
(cd "$work/src" && dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 ||
  { tail -40 "$work/build.log"; fail "dpkg-buildpackage failed"; }
deb=$work/quennick_${version}_$arch.deb
changes=$work/quennick_${version}_$arch.changes
[[ -f $deb && -f $changes ]] || fail "no $(basename "$deb") or its .changes"

# Every tag lintian still shows, info tags included, fails the test; the accepted ones are
# overridden in debian/ with the reason.
lintian --fail-on error,warning,info --display-info "$changes" "$deb" ||
  fail "lintian found something"

# The program, its manual, the menu entry and the icon, and beyond them only the copyright and
# changelog that every package carries and the lintian overrides, which lintian reads from there.
expected="./usr/bin/quennick
./usr/share/applications/quennick.desktop
./usr/share/doc/quennick/changelog.Debian.gz
./usr/share/doc/quennick/copyright
./usr/share/icons/hicolor/48x48/apps/quennick.png
./usr/share/icons/hicolor/scalable/apps/quennick.svg
./usr/share/lintian/overrides/quennick
./usr/share/man/man1/quennick.1.gz
./usr/share/metainfo/io.github.quennick.quennick.metainfo.xml"
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
[ "$files" = "$expected" ] || { diff <(echo "$expected") <(echo "$files") || true; fail "contents"; }

mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
desktop-file-validate "$work/unpacked/usr/share/applications/quennick.desktop" ||
  fail "desktop-file-validate"
# What software centres read: valid AppStream metainfo, without even a pedantic hint, whose
# release is this version.
metainfo=$work/unpacked/usr/share/metainfo/io.github.quennick.quennick.metainfo.xml
appstreamcli validate --no-net --pedantic --strict "$metainfo" || fail "appstreamcli validate"
grep -qF "<release version=\"${version%-*}\"" "$metainfo" ||
  fail "the metainfo's release is not ${version%-*}"
warnings=$(man --warnings -l "$work/unpacked/usr/share/man/man1/quennick.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "$warnings"; fail "the manual page has warnings"; }
lexgrog "$work/unpacked/usr/share/man/man1/quennick.1.gz" >/dev/null || fail "lexgrog"

# The PNG is 48 x 48 with the blue outer frame and the yellow title, and the SVG shows the very
# same pixels.
icons=$work/unpacked/usr/share/icons/hicolor
python3 - "$icons/48x48/apps/quennick.png" "$icons/scalable/apps/quennick.svg" <<'EOF' ||
import re, struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
at, idat, header = 8, b"", None
while at < len(data):
    size, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 8:at + 8 + size]
    crc = struct.unpack(">I", data[at + 8 + size:at + 12 + size])[0]
    assert crc == zlib.crc32(kind + body), "bad CRC in %s" % kind
    if kind == b"IHDR":
        header = struct.unpack(">IIBBBBB", body)
    elif kind == b"IDAT":
        idat += body
    at += 12 + size
assert header == (48, 48, 8, 2, 0, 0, 0), header
raw = zlib.decompress(idat)
stride = 1 + 48 * 3
assert all(raw[y * stride] == 0 for y in range(48))
png = [["%02X%02X%02X" % tuple(raw[y * stride + 1 + x * 3:y * stride + 4 + x * 3])
        for x in range(48)] for y in range(48)]
ring = [png[0][i] for i in range(48)] + [png[47][i] for i in range(48)]
ring += [png[i][0] for i in range(48)] + [png[i][47] for i in range(48)]
assert set(ring) == {"5555FF"}, "no blue outer frame"
assert sum(row.count("FFFF55") for row in png) > 50, "no yellow title"
text = open(sys.argv[2]).read()
assert 'viewBox="0 0 48 48"' in text
svg = [["000000"] * 48 for _ in range(48)]
for x, y, w, fill in re.findall(
        r'<rect x="(\d+)" y="(\d+)" width="(\d+)" height="1" fill="#(\w+)"/>', text):
    for i in range(int(w)):
        svg[int(y)][int(x) + i] = fill
assert svg == png, "the SVG differs from the PNG"
EOF
  fail "the icon"

# A fresh minimal Debian root for every run, unpacked from the cached bootstrap.
mkdir -p "$cache/archives"
if [ ! -f "$cache/$suite-minbase.tar" ]; then
  echo "bootstrapping a minimal $suite root into $cache (once)"
  $sudo debootstrap --variant=minbase "$suite" "$work/bootstrap" "$mirror" >"$work/bootstrap.log" 2>&1 ||
    { tail -20 "$work/bootstrap.log"; fail "debootstrap failed"; }
  $sudo tee "$work/bootstrap/etc/apt/sources.list" >/dev/null <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
${security_mirror:+deb $security_mirror $suite-security main}
EOF
  $sudo rm -f "$work/bootstrap/var/cache/apt/archives"/*.deb
  $sudo tar -C "$work/bootstrap" -cf "$cache/$suite-minbase.tar.$$" .
  mv "$cache/$suite-minbase.tar.$$" "$cache/$suite-minbase.tar"
  $sudo rm -rf "$work/bootstrap"
fi
root=$work/root
mkdir "$root"
$sudo tar -C "$root" -xf "$cache/$suite-minbase.tar"
$sudo cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
$sudo cp "$cache/archives"/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
$sudo cp "$deb" "$root/tmp/"
in_root() {
  $sudo env DEBIAN_FRONTEND=noninteractive chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"
}
# dpkg -i leaves the package unconfigured for want of its Depends; apt then brings them in.
echo "installing $(basename "$deb") into a fresh $suite root"
in_root apt-get update -qq >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get update"; }
in_root dpkg -i "/tmp/$(basename "$deb")" >>"$work/apt.log" 2>&1 || true
in_root apt-get install -y -f --no-install-recommends >>"$work/apt.log" 2>&1 ||
  { tail -30 "$work/apt.log"; fail "the package's Depends could not be installed"; }
# shellcheck disable=SC2016 # dpkg-query's field, not the shell's
in_root dpkg-query -W -f='${Status}\n' quennick | grep -q 'install ok installed' ||
  { tail -30 "$work/apt.log"; fail "quennick is not installed in the root"; }
cp -n "$root/var/cache/apt/archives"/*.deb "$cache/archives/" 2>/dev/null || true

out=$(in_root /usr/bin/quennick --version) || fail "quennick --version ended with status $?"
[ "$out" = "Quennick V1.2" ] || fail "quennick --version printed \"$out\""

# The menu in an 80 x 25 tmux window, started as the desktop entry starts it, from elsewhere
# than the home directory, which holds a settings file whose port is a plain file. The entry's
# Exec line has no field codes, and its quoting is the shell's.
exec_line=$(sed -n 's/^Exec=//p' "$work/unpacked/usr/share/applications/quennick.desktop")
home=/home/banker
in_root mkdir -p "$home"
printf '"","5551234","12345678","9999","MODEM.TXT","ATL3M2"\r\n' |
  in_root tee "$home/BANK.DAT" >/dev/null
printf 'cd /\n%s\necho $? >/tmp/status\n' "$exec_line" | in_root tee /tmp/launch >/dev/null
session=quennick-package-$$
tmux -L "$session" -f /dev/null new-session -d -x 80 -y 25 \
  "$sudo chroot '$root' env -i PATH=/usr/bin:/bin TERM=tmux-256color HOME=$home sh /tmp/launch"
menu=""
for _ in $(seq 100); do
  menu=$(tmux -L "$session" capture-pane -p 2>/dev/null || true)
  grep -q "F2 - Clear Status" <<<"$menu" && break
  sleep 0.1
done
{ grep -q "Quennick V1.2" <<<"$menu" && grep -q "F9 - Change Your Password" <<<"$menu"; } ||
  { echo "$menu"; fail "the installed program did not show its menu"; }

# Escape leaves the program, through its closing screen where it has one, with status 0.
tmux -L "$session" send-keys Escape
for _ in $(seq 100); do
  $sudo test -s "$root/tmp/status" && break
  sleep 0.1
  tmux -L "$session" send-keys x 2>/dev/null || true
done
[ "$($sudo cat "$root/tmp/status" 2>/dev/null)" = 0 ] ||
  fail "the installed program did not end with status 0 after Escape"
$sudo test -f "$root$home/MODEM.TXT" || fail "the program did not run in the home directory"
echo "package test passed: $(basename "$deb") builds, is lintian-clean, installs and runs"
