#!/usr/bin/env bash
# What bash completes after pressbird-ctl, read off the program's own --help:
# in a plain bash, without the bash-completion package.
#
#   tests/e2e/completion.sh PRESSBIRD_CTL_BINARY COMPLETION_FILE
set -uo pipefail
PATH="$(dirname "$1"):$PATH"
# shellcheck source=../../data/completion/pressbird-ctl.bash
source "$2"
failures=0
# offers "WORDS TYPED" "EXPECTED": the last word is the one being completed.
offers() {
    read -r -a COMP_WORDS <<<"pressbird-ctl $1"
    [[ $1 == *" " || -z $1 ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _pressbird_ctl
    if [ "${COMPREPLY[*]}" != "$2" ]; then
        echo "completion: FAIL: pressbird-ctl $1<TAB> offered '${COMPREPLY[*]}', not '$2'" >&2
        failures=$((failures + 1))
    fi
}
offers "sh" "show"
offers "show " "activity browsers preferences preview rules"
offers "set " "pages press-with rhythm visible-only"
offers "set pages " "classic today"
offers "set press-with " "pointer script"
offers "set rhythm " "human steady"
offers "get " "pages press-with rhythm visible-only"
offers "connector install " "chromium edge"
offers "rule links Next --" "--help --help-all --limit --notify --page-has --page-lacks --reload --sites"
offers "rule links Next --limit 2 --notify " "off on sound"
offers "rule links Next --limit 2 " ""
offers "uninstall --" "--help --help-all --profiles --settings"
offers "status --" "--help --help-all"
[ "$failures" -eq 0 ] && echo "completion: PASS"
exit $((failures > 0))
