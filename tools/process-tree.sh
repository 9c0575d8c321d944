# shellcheck shell=bash
# Sourced by tools/release and tools/wine32: every process a script started,
# ended when the script is asked to stop. A trap runs only once the command
# in the foreground has ended, so the long steps run as children the script
# waits for (in_background), and a signal's trap ends the whole tree below
# the script (end_descendants), grandchildren included.

# in_background COMMAND...: runs COMMAND as a child and waits for it; its
# status is COMMAND's. Standard input stays the script's (bash would give a
# background command /dev/null).
in_background() {
    "$@" <&0 &
    wait "$!"
}

# descendants PID: the processes below PID, one a line; the subshell that
# lists them is left out.
descendants() {
    ps -e -o pid=,ppid= | awk -v root="$1" -v self="$BASHPID" '
        { children[$2] = children[$2] " " $1 }
        END {
            queue = root
            while (queue != "") {
                split(queue, level, " ")
                queue = ""
                for (i in level) {
                    n = split(children[level[i]], below, " ")
                    for (j = 1; j <= n; j++) {
                        if (below[j] == self) continue
                        print below[j]
                        queue = queue " " below[j]
                    }
                }
            }
        }'
}

# end_descendants [PID]: ends every process below PID (this shell by
# default). They are stopped first, round by round until no new one appears,
# so that none starts another or slips away to init (as Xvfb would when
# xvfb-run goes first) while the tree is taken; then TERM, and KILL for any
# still there 3 s later.
end_descendants() {
    local root=${1:-$$} seen=" " pid alive _
    local -a new
    for _ in 1 2 3 4 5 6 7 8; do
        new=()
        for pid in $(descendants "$root"); do
            [[ "$seen" == *" $pid "* ]] || new+=("$pid")
        done
        [ ${#new[@]} -gt 0 ] || break
        kill -STOP "${new[@]}" 2>/dev/null || true
        seen+="${new[*]} "
    done
    # shellcheck disable=SC2086  # one pid a word
    set -- $seen
    [ $# -gt 0 ] || return 0
    kill -TERM "$@" 2>/dev/null || true
    kill -CONT "$@" 2>/dev/null || true
    for _ in $(seq 30); do
        # A zombie has ended: it waits only for its parent to read its status.
        alive=$(ps -o pid=,stat= -p "$(IFS=,; echo "$*")" | awk '$2 !~ /^Z/ { print $1 }' || true)
        [ -n "$alive" ] || return 0
        sleep 0.1
    done
    # shellcheck disable=SC2086  # one pid a word
    kill -KILL $alive 2>/dev/null || true
}
