#!/usr/bin/env bash
# Everything the scripts, the build and the tests run must come from a package the set-up
# installs (or from one of its direct dependencies, or from Debian's essential set), not from
# whatever this machine happened to have already. Asks dpkg which package owns each tool.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
failures=0
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }

mapfile -t listed < <("$root/scripts/bootstrap" --list-packages)
[ "${#listed[@]}" -gt 10 ] || { echo "FAIL: no package list from scripts/bootstrap"; exit 1; }
# Direct dependencies of the listed packages (alternatives included), one query for all.
provided="$(printf '%s\n' "${listed[@]}"
            dpkg-query -W -f='${Depends}, ${Pre-Depends}\n' "${listed[@]}" 2>/dev/null |
                tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/:any//; s/^ +//; s/ +$//' | grep -v '^$')"

# what<TAB>path of everything to check.
items=()
# Tools the scripts, CMake and the tests start by name. Python is Debian's own interpreter: the one
# first on PATH may be another, and a fresh machine has only Debian's.
for tool in bash cmake ninja ccache git tar xz sha256sum mktemp Xvfb pulseaudio pactl xdotool \
            xclip xprop import sox ffmpeg espeak-ng dbus-daemon xterm lxterminal; do
    path="$(command -v "$tool")" || { fail "$tool is not installed"; continue; }
    items+=("$tool"$'\t'"$path")
done
for path in /usr/bin/python3 /usr/lib/qt6/bin/lrelease; do
    [ -x "$path" ] || { fail "$path is not installed"; continue; }
    items+=("$(basename "$path")"$'\t'"$path")
done
# Qt's own translations, loaded beside ours for each language we ship.
for language in ru es; do
    path="/usr/share/qt6/translations/qtbase_$language.qm"
    [ -f "$path" ] || { fail "$path is not installed"; continue; }
    items+=("Qt's $language translations"$'\t'"$path")
done
# Python modules the fixture writers import.
for module in numpy yaml; do
    file="$(/usr/bin/python3 -c "import $module; print($module.__file__)" 2>/dev/null)" ||
        { fail "python module $module is missing"; continue; }
    items+=("python module $module"$'\t'"$file")
done

# dpkg may know a file by its merged-/usr spelling or its resolved link: ask for all spellings at
# once (one slow query instead of dozens).
spellings() { printf '%s\n' "$1" "$(realpath "$1")" "${1/#\/usr\/bin/\/bin}" "${1/#\/usr\/sbin/\/sbin}"; }
mapfile -t queries < <(for item in "${items[@]}"; do spellings "${item#*$'\t'}"; done | sort -u)
owners="$(dpkg-query -S "${queries[@]}" 2>/dev/null)"
mapfile -t essential < <(dpkg-query -W -f='${Essential} ${Package}\n' 2>/dev/null | awk '$1 == "yes" {print $2}')

for item in "${items[@]}"; do
    what="${item%%$'\t'*}"; path="${item#*$'\t'}"
    pkg=""
    while read -r spelling; do
        pkg="$(awk -v p="$spelling" -F': ' '$2 == p {print $1; exit}' <<<"$owners" | cut -d, -f1 | cut -d: -f1)"
        [ -n "$pkg" ] && break
    done < <(spellings "$path")
    if [ -z "$pkg" ]; then fail "$what ($path) belongs to no Debian package"; continue; fi
    grep -qx "$pkg" <<<"$provided" && continue
    printf '%s\n' "${essential[@]}" | grep -qx "$pkg" && continue
    fail "$what comes from $pkg, which scripts/bootstrap does not install"
done

if [ "$failures" -gt 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "set-up covers every tool and module"
