# Sourced by tools/product-cases and tools/deployment-examples: the wine
# prefix in which the emulated Tavrin sits behind the test driver.
#
# make_test_driver_prefix WORK WINE DRIVER SCENARIO-FILE
#   Once per WORK folder (marked by WORK/prefix-ready): empties WORK, makes
#   the prefix WINEPREFIX names by a first start through WINE (tools/wine32
#   makes it with its 32-bit side), then registers the driver as a kernel
#   service started with the wineserver, a root device node it drives, and
#   the scenario file it reads when it starts.
# restart_wine
#   Ends the prefix's wineserver and waits for it, so that the next start
#   starts the driver afresh with the scenario file as it is then.

winpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }

make_test_driver_prefix() {
    local work=$1 wine=$2 driver=$3 scenario_file=$4
    [ -f "$work/prefix-ready" ] && return 0
    rm -rf "$work" && mkdir -p "$work"
    "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
    local service='HKLM\System\CurrentControlSet\Services\TavrinTestDriver'
    local node='HKLM\System\CurrentControlSet\Enum\ROOT\TAVRINTEST\0000'
    local wine64=/usr/lib/wine/wine64
    {
        "$wine64" reg add "$service" /v Type /t REG_DWORD /d 1 /f
        "$wine64" reg add "$service" /v Start /t REG_DWORD /d 2 /f
        "$wine64" reg add "$service" /v ErrorControl /t REG_DWORD /d 1 /f
        "$wine64" reg add "$service" /v ImagePath /d "$(winpath "$driver")" /f
        "$wine64" reg add "$service" /v ScenarioFile /d "$(winpath "$scenario_file")" /f
        "$wine64" reg add "$node" /v Service /d TavrinTestDriver /f
        "$wine64" reg add "$node" /v ClassGUID /d '{4d36e97d-e325-11ce-bfc1-08002be10318}' /f
    } >/dev/null
    touch "$work/prefix-ready"
}

restart_wine() {
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    /usr/lib/wine/wineserver -w 2>/dev/null || true
}
