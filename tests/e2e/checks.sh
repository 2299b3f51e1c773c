# Checks for the shell tests, sourced by check_*.sh: each check says what it expected and
# saw, and finish_checks prints "N passed, N failed" and gives the exit status.
passed=0
failed=0
check() {  # check DESCRIPTION EXPECTED SEEN
    if [ "$2" == "$3" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAIL: %s\n  expected: %s\n  seen:     %s\n' "$1" "$2" "$3"
    fi
}
yes_no() {  # yes_no COMMAND...: "yes" when the command succeeds
    "$@" >/dev/null 2>&1 && echo yes || echo no
}
finish_checks() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
