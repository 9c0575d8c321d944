# The exit statuses a 32-bit exit code of the program becomes, for the
# scripts: sourced by tools/test, tools/wine32, tools/test-wine32 and
# tools/product-cases. The codes and their statuses are the rows of
# platform/result_codes.h, read here as text;
# tests/linux/docs_exit_codes_test.cpp holds these functions to the console
# program's own map (platform/console/exit_status.cpp, ExitStatusFromCode).

# "CODE STATUS" a line (CODE as eight hex digits): every ROW(...) line of the
# table.
exit_status_rows=$(sed -n 's/^ *ROW(Result[A-Za-z]*, *0x\([0-9A-Fa-f]\{8\}\)u, *\([0-9]\{1,3\}\),.*/\1 \2/p' \
    "$(dirname "${BASH_SOURCE[0]}")/../platform/result_codes.h")
if [ -z "$exit_status_rows" ]; then
    echo "exit-status.sh: no result codes read from platform/result_codes.h" >&2
    return 1
fi

# linux_status CODE: the status tavrin-upgrade exits with for CODE (0x... or
# decimal): its row's status, 255 for a code with no row.
linux_status() {
    local bits=$(($1 & 0xFFFFFFFF)) code status
    while read -r code status; do
        if [ $((0x$code)) -eq "$bits" ]; then
            echo "$status"
            return
        fi
    done <<<"$exit_status_rows"
    echo 255
}

# wine_status CODE: the status tools/wine32 exits with when a Windows program
# ends with CODE: linux_status's (wine itself would hand on only the low 8
# bits, 0x80000001 as 1, "already current").
wine_status() {
    linux_status "$1"
}

# windows_code STATUS: the Windows exit code (0x%08X) a status of
# tavrin-upgrade stands for; linux-STATUS for a status that stands for none.
windows_code() {
    local code status
    while read -r code status; do
        if [ "$status" = "$1" ]; then
            printf '0x%08X\n' $((0x$code))
            return
        fi
    done <<<"$exit_status_rows"
    echo "linux-$1"
}
