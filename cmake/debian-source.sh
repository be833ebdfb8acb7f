#!/bin/sh
# Unpacks Debian's source package PACKAGE, with Debian's patches applied, as
# the folder DIR (replaced if it is there): apt-get source, the newest
# version first, then older ones, since a mirror does not always still serve
# every file of the newest.
#     cmake/debian-source.sh PACKAGE DIR
# apt-get source needs deb-src entries and their lists, which
# scripts/install-deps.sh adds.
set -eu

package=${1:?usage: $0 PACKAGE DIR}
dest=${2:?usage: $0 PACKAGE DIR}
work=$dest.download
log=$dest.log

rm -rf "$dest" "$work"
mkdir -p "$work"

versions=$(apt-cache showsrc --only-source "$package" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -rVu)
if [ -z "$versions" ]; then
    echo "debian-source: apt knows no source package $package;" \
        "run scripts/install-deps.sh as root, which adds deb-src entries" >&2
    exit 1
fi

# As root, apt fetches as the _apt user, who may not write here.
sandbox=""
[ "$(id -u)" -ne 0 ] || sandbox="-o APT::Sandbox::User=root"

: >"$log"
for version in $versions; do
    rm -rf "$work" && mkdir "$work"
    # shellcheck disable=SC2086 # no option, or one option and its value
    if (cd "$work" && apt-get $sandbox source -qq "$package=$version") >>"$log" 2>&1; then
        unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d)
        if [ -n "$unpacked" ] && [ "$(printf '%s\n' "$unpacked" | wc -l)" -eq 1 ]; then
            mv "$unpacked" "$dest"
            rm -rf "$work"
            echo "debian-source: $package $version in $dest"
            exit 0
        fi
        echo "debian-source: $package $version did not unpack to one folder" >>"$log"
    fi
done
rm -rf "$work"
echo "debian-source: could not fetch any version of $package ($(echo $versions)):" >&2
cat "$log" >&2
exit 1
