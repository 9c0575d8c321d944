#!/bin/sh
# contact_sheet.sh FOLDER: every screenshot in FOLDER side by side, each under
# its name (case-state), as FOLDER/contact-sheet.png. Refused pictures
# (*.refused.png) are left out.
set -eu
folder=$1
sheet="$folder/contact-sheet.png"
rm -f "$sheet"
set --
for shot in "$folder"/*.png; do
    case "$shot" in *.refused.png | "$sheet") continue ;; esac
    [ -e "$shot" ] && set -- "$@" "$shot"
done
[ $# -gt 0 ] || { echo "no screenshots in $folder" >&2; exit 1; }
montage -font DejaVu-Sans -pointsize 12 -label '%t' "$@" -tile 4x -geometry '+12+12' \
    -background '#c8c8c8' "$sheet"
[ -s "$sheet" ] || { echo "no contact sheet made" >&2; exit 1; }
echo "contact sheet of $# screenshots: $sheet"
