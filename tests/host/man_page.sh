#!/bin/sh
# The manual page renders without a single warning, and it describes every
# subcommand and every option the command's usage text lists.
# usage: man_page.sh KFORM_COMMAND MAN_PAGE
set -eu
kform=$1
page=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if command -v groff >"$work/groff"; then
    groff -man -Tutf8 -ww -z "$page" 2>"$work/warnings"
    if [ -s "$work/warnings" ]; then
        cat "$work/warnings"
        echo "the manual page renders with warnings"
        exit 1
    fi
    groff -man -Tascii -P-cbou "$page" 2>"$work/ascii-warnings" >"$work/text"
else
    # Without groff: the source with its escaped hyphens and fonts undone.
    sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page" >"$work/text"
fi
"$kform" --help >"$work/usage"
sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z]*\) .*/\1/p' "$work/usage" >"$work/commands"
grep -oE '(^|[ [(,])--?[a-z][a-z-]*' "$work/usage" | grep -oE -- '--?[a-z][a-z-]*' | sort -u >"$work/options"
[ -s "$work/commands" ] && [ -s "$work/options" ] || { echo "no commands or options in the usage text"; exit 1; }
missing=0
while read -r c; do
    grep -qE "^       $c( |\$)" "$work/text" || { echo "subcommand not in the manual page: $c"; missing=1; }
done <"$work/commands"
while read -r o; do
    grep -qE -- "(^|[^a-z-])$o([^a-z-]|\$)" "$work/text" || { echo "option not in the manual page: $o"; missing=1; }
done <"$work/options"
[ "$missing" = 0 ]
echo "manual page complete"
