# The exit statuses a 32-bit exit code of the program becomes, for the
# scripts: sourced by tools/test and tools/product-cases.
# tests/linux/exit_status_script_test.cpp holds linux_status to the console
# program's own map (platform/console/exit_status.cpp, ExitStatusFromCode).

# linux_status CODE: the status tavrin-upgrade exits with for CODE (0x... or
# decimal): 0, 1 and 2 stay, 0x80000001 to 0x80000008 become 81 to 88, any
# other code 255.
linux_status() {
    local bits=$(($1 & 0xFFFFFFFF))
    if [ "$bits" -le 2 ]; then
        echo "$bits"
    elif [ "$bits" -ge $((0x80000001)) ] && [ "$bits" -le $((0x80000008)) ]; then
        echo $((80 + (bits & 0xF)))
    else
        echo 255
    fi
}

# wine_status CODE: the status a Windows program's CODE reaches a Linux shell
# with under wine: its low 8 bits (0x80000005 gives 5).
wine_status() {
    echo $(($1 & 0xFF))
}

# windows_code STATUS: the Windows exit code (0x%08X) a status of
# tavrin-upgrade stands for; linux-STATUS for a status that stands for none.
windows_code() {
    case "$1" in
        0 | 1 | 2) printf '0x%08X\n' "$1" ;;
        255) echo 0xFFFFFFFF ;;
        8[1-8]) printf '0x8000000%d\n' $(($1 - 80)) ;;
        *) echo "linux-$1" ;;
    esac
}
