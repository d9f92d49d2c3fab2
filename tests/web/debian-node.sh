#!/usr/bin/env bash
# The page tests' tooling must run on the nodejs that Debian 12 itself ships (18.x), whatever node
# this machine has installed. Debian's packages are downloaded (never installed), unpacked into a
# scratch folder, and the harness test plus one page test file run with that node.
#
# Debian's node reads acorn, cjs-module-lexer and undici from /usr/share/nodejs at every start.
# They are laid there in a private mount namespace (a read-only overlay over /usr/share), so the
# running system is never touched.
#
# Usage: tests/web/debian-node.sh [test files...]   (default: the harness and the phrase tests)
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD

skip() { echo "skipped: Debian's own nodejs was not tried: $*"; exit 0; }

if [ "$(id -u)" -ne 0 ]; then
  skip "laying its modules under /usr/share/nodejs needs a private mount namespace, which needs root"
fi
command -v apt-get >/dev/null && command -v dpkg-deb >/dev/null || skip "apt-get and dpkg-deb are not available"

# Debian 12's node is the 18 line; another node (a newer one from elsewhere) may be installed.
VERSION=$(apt-cache madison nodejs 2>/dev/null | awk -F'|' '{gsub(/ /, "", $2); print $2}' | grep '^18\.' | sort -V | tail -n 1)
[ -n "$VERSION" ] || skip "no nodejs 18 in the package lists (run apt-get update)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/debs" "$scratch/root"
chmod 755 "$scratch" "$scratch/debs" # apt's download user writes there
if ! (cd "$scratch/debs" && apt-get download -q "nodejs=$VERSION" "libnode108=$VERSION" \
  node-acorn node-cjs-module-lexer node-undici >"$scratch/download.log" 2>&1); then
  skip "the download of nodejs $VERSION failed: $(grep -m1 '^E:' "$scratch/download.log" || tail -n 1 "$scratch/download.log")"
fi
for deb in "$scratch"/debs/*.deb; do dpkg-deb -x "$deb" "$scratch/root" || exit 1; done

libs="$scratch/root/usr/lib/x86_64-linux-gnu"
node="$scratch/root/usr/bin/node"
missing=$(LD_LIBRARY_PATH="$libs" ldd "$node" "$libs/libnode.so.108" 2>/dev/null | awk '/not found/ {print $1}' | sort -u | tr '\n' ' ')
[ -z "$missing" ] || skip "libraries it needs are not installed: $missing"

# Only the unpacked modules go into the overlay's top layer.
mkdir -p "$scratch/share"
cp -a "$scratch/root/usr/share/nodejs" "$scratch/share/"

[ $# -gt 0 ] || set -- tests/web/harness.test.mjs tests/web/i18n.test.mjs
echo "Debian's nodejs $VERSION, unpacked in a scratch folder: $*"
unshare -m sh -c '
  mount --make-rprivate / &&
  mount -t overlay overlay -o "lowerdir=$1:/usr/share" /usr/share || exit 97
  shift
  export LD_LIBRARY_PATH="$1"; node="$2"; shift 2
  case "$("$node" --version)" in v18.*) ;; *) echo "not the 18 line: $("$node" --version)"; exit 1 ;; esac
  exec "$node" --test "$@"' sh "$scratch/share" "$libs" "$node" "$@"
rc=$?
[ $rc -ne 97 ] || skip "a private mount namespace with an overlay over /usr/share could not be made here"
exit $rc
