#!/bin/sh
# Installs what building and testing Laminor needs on a Debian 12 machine,
# as root. Only missing packages are fetched; when everything is present it
# returns at once without touching the network.
set -eu

# With --linux only what the Linux host and module need to build and run.
packages="build-essential cmake libpng-dev libtiff-dev"
if [ "${1:-}" != "--linux" ]; then
    packages="$packages googletest libgtest-dev libgmock-dev
libbenchmark-dev clang libfuzzer-14-dev libclang-rt-14-dev valgrind
g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386 fonts-wine
xvfb xauth imagemagick x11-utils python3"
fi

missing=""
for p in $packages; do
    # A package counts as present only when dpkg says it is fully installed.
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
    case "$status" in
        ii*) ;;
        *) missing="$missing $p" ;;
    esac
done

if [ -z "$missing" ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages:$missing (run this script as root)" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
need_update=0
# wine32 is a 32-bit package: its architecture must be known to dpkg first.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    need_update=1
fi
# No package lists yet (a fresh image) means apt cannot find anything.
if ! find /var/lib/apt/lists -maxdepth 1 -name '*_Packages*' 2>/dev/null | grep -q .; then
    need_update=1
fi
[ "$need_update" -eq 0 ] || apt-get update -qq
echo "install-deps: installing$missing" >&2
# Package lists that are too old name files the mirror no longer has: one
# refresh, then a second try.
# shellcheck disable=SC2086 # one word per package
if ! apt-get install -y -qq --no-install-recommends $missing; then
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
fi
