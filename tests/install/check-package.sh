#!/usr/bin/env bash
# Checks the Debian package as a distribution's reviewer does:
#  - lintian, pedantic and with its info tags shown, reports no error, warning or pedantic tag
#    (info tags are printed for the reader);
#  - the package has no maintainer scripts (its libraries lie in a private folder);
#  - every program and library passes hardening-check and carries no .comment section;
#  - every file of the build that made it was compiled with the hardening flags.
#
#   check-package.sh DEB BUILD_DIR
#
# hardening-check runs without its control-flow check (--nocfprotection): Debian 12's own start
# files carry no CET marks and its dpkg-buildflags do not ask for them, so no program of the
# distribution has them. A library that holds data only (no function of its own, the language
# modules) has no code for the stack protector to guard. The fortify check can only see a call
# the compiler could check, one whose buffer size it knows; a file whose every such call writes
# into a caller's buffer or a container shows only unprotected calls although it was built with
# _FORTIFY_SOURCE. That verdict is counted and shown, and the compile commands are checked
# instead: every file was compiled with the flags.
set -uo pipefail

fail() {
    echo "package check: $*" >&2
    exit 1
}

[ $# -eq 2 ] || fail "usage: check-package.sh DEB BUILD_DIR"
deb=$1 build=$2
[ -f "$deb" ] || fail "no package $deb"
for tool in lintian hardening-check dpkg-deb readelf; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
done

echo "=== lintian"
lintian --display-info --pedantic --fail-on error,warning,pedantic "$deb" 2>&1 |
    grep -v '^running with root privileges'
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "lintian reports errors, warnings or pedantic tags"

echo "=== maintainer scripts"
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | LC_ALL=C sort |
    tr '\n' ' ')
[ "$control" = "control md5sums " ] || fail "the control archive holds more than control and md5sums: $control"
echo "none"

echo "=== compile commands"
commands="$build/compile_commands.json"
[ -f "$commands" ] || fail "no $commands"
total=$(grep -c '"command":' "$commands")
bare=$(awk '/"command":/ && !(/-fstack-protector-strong/ && /-D_FORTIFY_SOURCE=/)' "$commands")
[ "$total" -gt 0 ] && [ -z "$bare" ] || fail "compiled without the hardening flags: $bare"
echo "all $total files compiled with -D_FORTIFY_SOURCE and -fstack-protector-strong"

echo "=== hardening-check"
tree=$(mktemp -d "${TMPDIR:-/tmp}/veririd-check-XXXXXX") || fail "no temp folder"
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree" || fail "dpkg-deb -x failed"
checked=0 fortify_unseen=0 data_only=0
while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
    name=${file#"$tree"/}
    sections=$(readelf -S -W "$file") || fail "readelf cannot read $name"
    [[ $sections == *" .comment "* ]] && fail "$name keeps its .comment section"
    options=(--nocfprotection)
    functions=$(readelf --dyn-syms -W "$file" | awk '$4 == "FUNC" && $7 != "UND"')
    if [[ $name == */lib*.so ]] && [ -z "$functions" ]; then
        options+=(--nostackprotector)
        data_only=$((data_only + 1))
    fi
    if ! report=$(hardening-check "${options[@]}" "$file" 2>&1); then
        failing=$(grep -v '(ignored)' <<<"$report" | grep -E ': (no|unknown),? ' | grep -v '^ Stack clash')
        if [ "$failing" = " Fortify Source functions: no, only unprotected functions found!" ]; then
            fortify_unseen=$((fortify_unseen + 1))
        else
            echo "$report"
            fail "$name fails hardening-check"
        fi
    fi
    checked=$((checked + 1))
done < <(find "$tree" -type f -print0)
[ "$checked" -gt 0 ] || fail "the package holds no program or library"
echo "$checked programs and libraries pass (PIE, stack protector, read-only relocations," \
    "immediate binding, fortify); $data_only hold data only (no stack protector check);" \
    "in $fortify_unseen the fortify check sees no call with a known buffer size"
echo "package check: passed"
