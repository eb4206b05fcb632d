#!/usr/bin/env bash
# The bash completion offers the command's subcommands, options and system
# names (with height systems after '+'), and file names where a file goes.
# usage: completion.sh KFORM_COMMAND COMPLETION_SCRIPT
set -u
kform=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$2" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch points.txt plan.gpkg
failed=0
# expect WANT WORD...: completes the last WORD after the others; WANT is the
# sorted replies joined by blanks.
expect() {
    local want=$1
    shift
    COMP_WORDS=("$kform" "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _kform
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
    if [ "$got" != "$want" ]; then
        echo "kform $*: got '$got', want '$want'"
        failed=1
    fi
}
expect "convert" conv
expect "scale sheet sosi systems" s
expect "--build" --bu
expect "--version" --vers
expect "--extra --extra-mode" --ext
expect "add only" --extra-mode ""
expect "ed50-utm ed50-utm31 ed50-utm32 ed50-utm33 ed50-utm34 ed50-utm35 ed50-utm36" convert ed50-u
expect "ngo-geo" --build norge convert --greenwich ngo-
expect "euref89-utm32+nn1954 euref89-utm32+nn2000" convert ngo2 euref89-utm32+nn
expect "points.txt" convert ngo2 euref89-geo po
expect "euref89-geo" --zone 32 sosi euref89-g
expect "points.txt" sosi ngo1 po
expect "ngo1" map --from ngo1
expect "plan.gpkg" vector ngo2 pl
# The system names are the command's own: every name it lists is offered.
names=$("$kform" systems --names | grep -v '^+' | sort | tr '\n' ' ' | sed 's/ $//')
[ -n "$names" ] || { echo "kform systems --names lists nothing"; failed=1; }
expect "$names" convert ""
[ "$failed" = 0 ]
echo "completion works"
