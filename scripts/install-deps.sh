#!/bin/sh
# Installs what building and testing Laminor needs on a Debian 12 machine,
# as root. Only missing packages are fetched; when everything is present it
# returns at once without touching the network.
set -eu

# With --linux only what the Linux host and module need to build and run.
packages="build-essential cmake libpng-dev libtiff-dev zlib1g-dev libdeflate-dev liblcms2-dev"
windows=0
if [ "${1:-}" != "--linux" ]; then
    windows=1
    packages="$packages googletest libgtest-dev libgmock-dev
libbenchmark-dev clang libfuzzer-14-dev libclang-rt-14-dev valgrind
g++-mingw-w64-i686 binutils-mingw-w64-i686 libz-mingw-w64-dev dpkg-dev
wine wine32:i386 fonts-wine xvfb xauth imagemagick libtiff-tools x11-utils
python3 python3-psd-tools liblcms2-utils libimage-exiftool-perl"
fi

# The Windows build cross-compiles libpng, libtiff, libdeflate and lcms2 from Debian's source
# packages (apt-get source), which needs deb-src entries and their lists.
have_source_lists() {
    find /var/lib/apt/lists -maxdepth 1 -name '*_Sources*' 2>/dev/null | grep -q .
}

# The deb-src twins of the machine's own Debian entries: those whose suites
# are this release's and that carry main. Other repositories are left out,
# since one without sources would fail every apt-get update.
add_source_entries() {
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || { echo "install-deps: no VERSION_CODENAME in /etc/os-release" >&2; return 1; }
    dir=/etc/apt/sources.list.d
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v release="$codename" '
            BEGIN { RS = ""; FS = "\n" }
            {
                types = 0; suites = 1; main = 0; enabled = 1; text = ""
                for (i = 1; i <= NF; i++) {
                    line = $i
                    if (line ~ /^#/) continue
                    if (line ~ /^Types:/) {
                        types = line ~ /[: ]deb( |$)/
                        line = "Types: deb-src"
                    } else if (line ~ /^Suites:/) {
                        n = split(substr(line, 8), words, " ")
                        for (w = 1; w <= n; w++)
                            if (words[w] != release && index(words[w], release "-") != 1)
                                suites = 0
                    } else if (line ~ /^Components:/) {
                        main = line ~ /[: ]main( |$)/
                    } else if (line ~ /^Enabled: *[Nn][Oo]/) {
                        enabled = 0
                    }
                    text = text line "\n"
                }
                if (types && suites && main && enabled)
                    printf "%s%s", (kept++ ? "\n" : ""), text
            }' "$f"
    done >"$dir/laminor-deb-src.sources"
    # The one-line format: "deb [options] URI suite component...".
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        awk -v release="$codename" '
            $1 == "deb" {
                i = 2
                if ($2 ~ /^\[/) while (i <= NF && $i !~ /\]$/) i++
                if ($2 ~ /^\[/) i++
                suite = $(i + 1)
                if (suite != release && index(suite, release "-") != 1) next
                for (c = i + 2; c <= NF; c++)
                    if ($c == "main") { sub(/^deb/, "deb-src"); print; next }
            }' >"$dir/laminor-deb-src.list"
    [ -s "$dir/laminor-deb-src.list" ] || rm -f "$dir/laminor-deb-src.list"
    [ -s "$dir/laminor-deb-src.sources" ] || rm -f "$dir/laminor-deb-src.sources"
    if [ ! -e "$dir/laminor-deb-src.list" ] && [ ! -e "$dir/laminor-deb-src.sources" ]; then
        echo "install-deps: no Debian entry for $codename to add deb-src to" >&2
        return 1
    fi
}

# Any deb-src entry, ours or the machine's own.
has_source_entry() {
    grep -Eqs '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' \
        /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
}

missing=""
for p in $packages; do
    # A package counts as present only when dpkg says it is fully installed.
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
    case "$status" in
        ii*) ;;
        *) missing="$missing $p" ;;
    esac
done

need_sources=0
if [ "$windows" -eq 1 ] && ! have_source_lists; then
    need_sources=1
fi

if [ -z "$missing" ] && [ "$need_sources" -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    [ -z "$missing" ] || echo "install-deps: missing packages:$missing (run this script as root)" >&2
    [ "$need_sources" -eq 0 ] || echo "install-deps: no deb-src package lists (run this script as root)" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# apt's and dpkg's progress goes to a log; standard error gets one line per
# package set, and the log only when a step fails.
log=${TMPDIR:-/tmp}/laminor-install-deps.log
: >"$log"
quietly() {
    "$@" >>"$log" 2>&1 || { cat "$log" >&2; return 1; }
}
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
if [ "$need_sources" -eq 1 ]; then
    if ! has_source_entry; then
        echo "install-deps: adding deb-src entries for Debian's source packages" >&2
        add_source_entries
    fi
    need_update=1
fi
[ "$need_update" -eq 0 ] || quietly apt-get update -qq
[ -n "$missing" ] || exit 0
echo "install-deps: installing$missing" >&2
# Package lists that are too old name files the mirror no longer has: one
# refresh, then a second try.
# shellcheck disable=SC2086 # one word per package
if ! apt-get install -y -qq --no-install-recommends $missing >>"$log" 2>&1; then
    quietly apt-get update -qq
    # shellcheck disable=SC2086
    quietly apt-get install -y -qq --no-install-recommends $missing
fi
