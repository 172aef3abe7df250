# bash completion for pressbird-ctl.
#
# Everything offered is read from `pressbird-ctl --help` at each completion,
# so a verb, a word or an option is offered as soon as the help names it:
#   - a verb line is two spaces, the verb and its words, then two or more
#     spaces and what it does; a word is literal, a choice (a|b), optional
#     ([...]) or a placeholder in capitals (FILE: a file; NAME: a preference,
#     as the set lines name them);
#   - an option whose description starts with "VERB:" belongs to that verb;
#     its value name lists its choices (<on|off>).
# Plain bash: it works without the bash-completion package too.

# Prints the verb lines' words, one synopsis per line.
_pressbird_ctl_synopses() {
    local line in_description=0
    while IFS= read -r line; do
        case $line in
            Usage:*) in_description=1 ;;
            Options:* | Arguments:*) in_description=0 ;;
            "  "[a-z]*)
                if [ "$in_description" = 1 ]; then
                    line=${line#  }
                    printf '%s\n' "${line%%  *}"
                fi
                ;;
        esac
    done <<<"$1"
}

# Prints each option as "NAME VALUE VERB": VALUE is its value name or "-"
# for none, VERB the verb it belongs to or "-" for every verb.
_pressbird_ctl_options() {
    local line name value verb description in_options=0
    while IFS= read -r line; do
        case $line in
            Options:*) in_options=1 ;;
            Arguments:*) in_options=0 ;;
            *)
                [ "$in_options" = 1 ] || continue
                [[ $line =~ ^\ \ (-[a-zA-Z],\ )?(--[a-z][a-z-]*) ]] || continue
                name=${BASH_REMATCH[2]}
                line=${line#*"$name"}
                line=$name$line
                value=-
                if [[ $line =~ ^--[a-z-]+\ \<([^>]*)\> ]]; then
                    value=${BASH_REMATCH[1]}
                fi
                description=${line#*  }
                description=${description#"${description%%[! ]*}"}
                verb=-
                if [[ $description =~ ^([a-z-]+): ]]; then
                    verb=${BASH_REMATCH[1]}
                fi
                printf '%s %s %s\n' "$name" "$value" "$verb"
                ;;
        esac
    done <<<"$1"
}

# Whether a synopsis word takes the word typed: any for a placeholder,
# else one of its choices.
_pressbird_ctl_takes() {
    local token=${1//[\[\]]/} choice
    [[ $token =~ [a-z] ]] || return 0
    for choice in ${token//|/ }; do
        [ "$choice" = "$2" ] && return 0
    done
    return 1
}

# Sets COMPREPLY to the words after $1 that start with it, each once.
_pressbird_ctl_reply() {
    local cur=$1
    shift
    mapfile -t COMPREPLY < <(compgen -W "$*" -- "$cur" | sort -u)
}

_pressbird_ctl() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=""
    [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local help
    help=$("${COMP_WORDS[0]}" --help 2>/dev/null) || help=$(command pressbird-ctl --help 2>/dev/null)
    [ -n "$help" ] || return 0
    local synopses options
    synopses=$(_pressbird_ctl_synopses "$help")
    options=$(_pressbird_ctl_options "$help")

    # The words typed so far, less the options and their values.
    local -a typed=()
    local i word name value verb skip=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [ "$skip" = 1 ]; then
            skip=0
            continue
        fi
        if [[ $word == -* ]]; then
            while read -r name value verb; do
                [ "$name" = "$word" ] && [ "$value" != - ] && skip=1
            done <<<"$options"
            continue
        fi
        typed+=("$word")
    done

    local -a offered=()
    # An option's value.
    if [[ $prev == --* ]]; then
        while read -r name value verb; do
            if [ "$name" = "$prev" ] && [ "$value" != - ]; then
                [[ $value =~ [a-z] ]] && offered=(${value//|/ })
                _pressbird_ctl_reply "$cur" "${offered[@]}"
                return 0
            fi
        done <<<"$options"
    fi
    # The options of the verb typed, and those of every verb.
    if [[ $cur == -* ]]; then
        while read -r name value verb; do
            if [ "$verb" = - ] || [ "$verb" = "${typed[0]:-}" ]; then
                offered+=("$name")
            fi
        done <<<"$options"
        _pressbird_ctl_reply "$cur" "${offered[@]}"
        return 0
    fi

    local n=${#typed[@]} synopsis token j fits files=0
    local -a words
    while read -r synopsis; do
        read -r -a words <<<"$synopsis"
        # Options in a synopsis are offered as options, not as words.
        local -a plain=()
        for token in "${words[@]}"; do
            [[ $token == \[-* || $token == -* ]] || plain+=("$token")
        done
        [ "$n" -lt "${#plain[@]}" ] || continue
        fits=1
        for ((j = 0; j < n; j++)); do
            _pressbird_ctl_takes "${plain[j]}" "${typed[j]}" || fits=0
        done
        [ "$fits" = 1 ] || continue
        token=${plain[n]//[\[\]]/}
        case $token in
            FILE) files=1 ;;
            NAME) # a preference: as the set lines name them
                while read -r -a words; do
                    [ "${words[0]}" = set ] && offered+=("${words[1]}")
                done <<<"$synopses" ;;
            *[a-z]*) offered+=(${token//|/ }) ;;
        esac
    done <<<"$synopses"
    _pressbird_ctl_reply "$cur" "${offered[@]}"
    if [ "$files" = 1 ]; then
        compopt -o filenames 2>/dev/null
        mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -- "$cur")
    fi
    return 0
}

complete -F _pressbird_ctl pressbird-ctl
