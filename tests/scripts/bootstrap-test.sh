#!/usr/bin/env bash
# The set-up as a fresh machine meets it. dpkg-query, apt-get, npm, id and sudo are replaced by
# stand-ins on a PATH that holds nothing else of the machine's but a few basic tools, so the
# answer "not installed" is real for the script, and what it asks apt-get for is recorded.
#   bootstrap-test.sh [SCRIPT]      SCRIPT defaults to scripts/bootstrap of this tree
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
script="${1:-$root/scripts/bootstrap}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }

# A copy of the script beside a build-deps that only answers with the prefix, as an installed
# dependency prefix does.
mkdir -p "$work/scripts"
cp "$script" "$work/scripts/bootstrap"
cp "$root/scripts/build-deps" "$work/scripts/build-deps"
chmod +x "$work/scripts/bootstrap" "$work/scripts/build-deps"

tools="$work/tools"
mkdir -p "$tools"
for tool in bash env awk grep dirname cat tail mkdir sha256sum cut; do
    ln -s "$(command -v "$tool")" "$tools/$tool"
done

stubs="$work/stubs"
mkdir -p "$stubs"
# dpkg-query as dpkg answers: known packages are listed, unknown ones are named on stderr and
# make the whole call exit 1.
cat >"$stubs/dpkg-query" <<'EOF'
#!/usr/bin/env bash
status=0
for arg in "$@"; do
    case "$arg" in -*) continue ;; esac
    if [[ " $FAKE_MISSING " == *" $arg "* ]]; then
        echo "dpkg-query: no packages found matching $arg" >&2; status=1
    else
        echo "$arg installed"
    fi
done
exit $status
EOF
cat >"$stubs/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$APT_LOG"
[ "$1" = install ] && exit "${FAKE_APT_INSTALL_STATUS:-0}"
exit 0
EOF
cat >"$stubs/id" <<'EOF'
#!/usr/bin/env bash
echo "${FAKE_UID:-0}"
EOF
cat >"$stubs/npm" <<'EOF'
#!/usr/bin/env bash
exit 0
EOF
cat >"$stubs/sudo" <<'EOF'
#!/usr/bin/env bash
echo "sudo $1" >>"$APT_LOG"
exec "$@"
EOF
chmod +x "$stubs"/*

# run NAME "ABSENT STAND-INS" [VAR=VALUE…]: runs the set-up with the stand-ins (less the absent
# ones); leaves its status, output and the apt-get calls in $status, $out, $err and $apt.
run() {
    local name="$1" absent="$2"; shift 2
    local dir="$work/$name"
    mkdir -p "$dir/stubs"
    cp -P "$stubs"/* "$dir/stubs/"
    for stub in $absent; do rm "$dir/stubs/$stub"; done
    : >"$dir/apt.log"
    env -i HOME="$dir" PATH="$dir/stubs:$tools" APT_LOG="$dir/apt.log" FAKE_MISSING="" \
        PARLANSCRIBE_DEPS_PREFIX=/deps/prefix "$@" \
        bash "$work/scripts/bootstrap" >"$dir/out" 2>"$dir/err"
    status=$?
    out="$(cat "$dir/out")"; err="$(cat "$dir/err")"; apt="$(cat "$dir/apt.log")"
}

expect_ready() {  # case: the set-up went on to the end and printed the prefix last
    [ "$status" -eq 0 ] || fail "$1: exit status $status; stderr: $err"
    [ "$(tail -n 1 <<<"$out")" = /deps/prefix ] || fail "$1: last line is not the prefix: '$out'"
}
contains() { [[ "$2" == *"$3"* ]] || fail "$1: expected '$3' in: $2"; }

# A fresh machine: two packages were never installed.
run fresh "" FAKE_MISSING="xclip imagemagick"
expect_ready fresh
contains fresh "$apt" "apt-get update"
contains fresh "$apt" "apt-get install -y -q --no-install-recommends xclip imagemagick"
contains fresh "$err" "installing 2 Debian packages: xclip imagemagick"

# A warm machine asks for nothing and says so.
run warm ""
expect_ready warm
[ -z "$apt" ] || fail "warm: apt-get was called: $apt"
contains warm "$err" "all Debian packages are installed"

# No npm on PATH: Debian's is installed with the rest.
run no-npm npm FAKE_MISSING="sox"
expect_ready no-npm
contains no-npm "$apt" "--no-install-recommends sox npm"

# Not root: the install goes through sudo.
run user "" FAKE_UID=1000 FAKE_MISSING="xdotool"
expect_ready user
contains user "$apt" "sudo env"

# Not root and no sudo: the set-up stops and says why.
run nosudo sudo FAKE_UID=1000 FAKE_MISSING="xdotool"
[ "$status" -ne 0 ] || fail "nosudo: succeeded without a way to install"
contains nosudo "$err" "needs root or sudo"

# A failed install stops the set-up with a message, never silently.
run broken "" FAKE_MISSING="xclip" FAKE_APT_INSTALL_STATUS=100
[ "$status" -ne 0 ] || fail "broken: a failed install reported success"
contains broken "$err" "failed:"

if [ "$failures" -gt 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "bootstrap: all cases passed"
