#!/bin/sh
# x11_capture.sh GEOMETRY OUT: the part GEOMETRY (WxH+X+Y) of the X screen
# named by DISPLAY, as OUT.png (kept for looking) and OUT.ppm (read back by
# the UI driver, which checks that it shows a dialog). Started by the driver
# from under wine, which cannot wait for a Unix program: OUT.done is written
# last, holding "ok" or what went wrong.
set -u
geometry=$1
out=$2

capture() {
    import -silent -window root -crop "$geometry" +repage -depth 8 "ppm:$out.tmp.ppm" &&
        convert "ppm:$out.tmp.ppm" "png:$out.tmp.png" &&
        mv -f "$out.tmp.ppm" "$out.ppm" &&
        mv -f "$out.tmp.png" "$out.png"
}

if errors=$(capture 2>&1); then
    result=ok
else
    result="capture of $geometry failed: $(printf '%s' "$errors" | tr '\n' ' ')"
    rm -f "$out.tmp.ppm" "$out.tmp.png"
fi
printf '%s\n' "$result" >"$out.done.tmp" && mv -f "$out.done.tmp" "$out.done"
