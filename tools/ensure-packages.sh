#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are missing.
# A package of another architecture (`wine32:i386`) gets its architecture
# added to dpkg first. Does nothing, quickly, when everything is there.
set -euo pipefail

missing=()
for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

native=$(dpkg --print-architecture)
for package in "${missing[@]}"; do
    case "$package" in *:*) ;; *) continue ;; esac
    arch=${package##*:}
    if [ "$arch" != "$native" ] && [ "$arch" != all ] &&
        ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        echo "Adding the $arch architecture to dpkg"
        "${as_root[@]}" dpkg --add-architecture "$arch"
    fi
done

"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
