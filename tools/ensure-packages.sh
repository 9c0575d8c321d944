#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are missing.
# A package of another architecture (`wine32:i386`) gets its architecture
# added to dpkg first. A package from a named suite of Debian's archive
# (`qemu-user/bookworm-backports`) is taken from that suite, whose source is
# added in a file of its own under /etc/apt/sources.list.d/ when apt has none;
# it counts as missing until the installed version is that suite's. Does
# nothing, quickly, when everything is there. Copies run at once (two first
# runs of tools/wine32 on a new machine) install one after the other: apt
# refuses a second apt-get while one holds its lists, and the later copy
# finds the packages already there.
set -euo pipefail

sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && sources+=("$file")
done

# installed_from PACKAGE SUITE: the installed version of PACKAGE is one that
# SUITE offers (apt-cache policy lists the suites under the installed "***").
installed_from() {
    apt-cache policy "$1" 2>/dev/null | awk -v suite=" $2/" '
        /^ (\*\*\*|   ) [^ ]/ { mine = ($1 == "***") }
        mine && index($0, suite) { found = 1 }
        END { exit !found }'
}

# missing_packages: the packages of the command line that are not installed
# (from their suite, where one is named), into `missing`.
missing_packages() {
    local package name
    missing=()
    for package in "${requested[@]}"; do
        name=${package%%/*}
        if [[ $package == */* ]]; then
            installed_from "$name" "${package#*/}" || missing+=("$package")
        else
            dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" ||
                missing+=("$package")
        fi
    done
}

requested=("$@")
missing_packages
[ ${#missing[@]} -eq 0 ] && exit 0

# One copy at a time from here on. The lock is on apt's own configuration
# folder, which every user can open and nobody can swap for a link; it goes
# with the process.
exec 9</etc/apt
if ! flock -n 9; then
    echo "ensure-packages: waiting for another copy that installs packages"
    flock -w 1800 9 || {
        echo "ensure-packages: another copy has held the install for 30 minutes" >&2
        exit 1
    }
    missing_packages
    [ ${#missing[@]} -eq 0 ] && exit 0
fi

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

native=$(dpkg --print-architecture)
for package in "${missing[@]}"; do
    name=${package%%/*}
    case "$name" in *:*) ;; *) continue ;; esac
    arch=${name##*:}
    if [ "$arch" != "$native" ] && [ "$arch" != all ] &&
        ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        echo "Adding the $arch architecture to dpkg"
        "${as_root[@]}" dpkg --add-architecture "$arch"
    fi
done

# has_suite SUITE: some source apt reads names SUITE (one-line or deb822).
has_suite() {
    cat "${sources[@]}" /dev/null | awk -v suite="$1" '
        /^[ \t]*#/ { next }
        /^deb[ \t]/ { sub(/\[[^]]*\]/, ""); if ($3 == suite) found = 1 }
        /^Suites:/ { for (i = 2; i <= NF; ++i) if ($i == suite) found = 1 }
        END { exit !found }'
}

# add_suite SUITE: a deb822 source for SUITE (say bookworm-backports) on the
# mirror, components and key that serve its release (bookworm).
add_suite() {
    local suite=$1 base=${1%%-*} file=/etc/apt/sources.list.d/$1.sources
    local entry
    entry=$(cat "${sources[@]}" /dev/null | awk -v base="$base" '
        function emit() {
            if (uri != "" && hit) { print uri "\t" comps "\t" key; done = 1; exit }
            uri = comps = key = ""; hit = 0
        }
        /^[ \t]*#/ { next }
        /^deb[ \t]/ {
            line = $0; key = ""
            if (match(line, /signed-by=[^] \t]*/)) key = substr(line, RSTART + 10, RLENGTH - 10)
            sub(/\[[^]]*\]/, "", line); split(line, f, /[ \t]+/)
            if (f[3] == base) {
                comps = f[4]; for (i = 5; i in f; ++i) comps = comps " " f[i]
                print f[2] "\t" comps "\t" key; done = 1; exit
            }
            next
        }
        /^[ \t]*$/ { emit(); next }
        /^URIs:/ { uri = $2 }
        /^Components:/ { comps = $2; for (i = 3; i <= NF; ++i) comps = comps " " $i }
        /^Signed-By:/ { key = $2 }
        /^Suites:/ { for (i = 2; i <= NF; ++i) if ($i == base) hit = 1 }
        END { if (!done) emit() }')
    if [ -z "$entry" ]; then
        echo "ensure-packages: no apt source serves $base, so $suite cannot be added" >&2
        exit 1
    fi
    local uri comps key
    IFS=$'\t' read -r uri comps key <<<"$entry"
    echo "Adding the $suite suite ($uri) in $file"
    {
        printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: %s\n' "$uri" "$suite" "$comps"
        [ -z "$key" ] || printf 'Signed-By: %s\n' "$key"
    } | "${as_root[@]}" tee "$file" >/dev/null
}

for package in "${missing[@]}"; do
    [[ $package == */* ]] || continue
    has_suite "${package#*/}" || add_suite "${package#*/}"
done

"${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
