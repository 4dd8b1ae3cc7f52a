#!/usr/bin/env bash
# The development root's set-up as a user without privileges, where it fails: each failure says its cause and
# what to do, and nothing else ends the script first. mmdebstrap and newuidmap are stubs; the account database's
# subordinate ids are shown to the set-up through a sandbox of bubblewrap. Run as root, it becomes "nobody".
#   devroot-setup-failures.sh path/to/devroot.sh
set -euo pipefail
launcher=$(cd "$(dirname "${1:?usage: devroot-setup-failures.sh path/to/devroot.sh}")" && pwd)/$(basename "$1")
if [ "$(id -u)" = 0 ]; then
    uid=$(id -u nobody)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    chown "$uid:$uid" "$work"
    status=0
    TMPDIR=$work setpriv --reuid "$uid" --regid "$uid" --clear-groups "$0" "$launcher" || status=$?
    exit "$status"
fi
command -v bwrap >/dev/null || { echo "devroot-setup-failures: bubblewrap is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/home"
name=$(id -un)

# newuidmap and newgidmap are there; what mmdebstrap does is each case's.
for tool in newuidmap newgidmap; do printf '#!/bin/sh\nexit 0\n' >"$work/bin/$tool"; done
stub_mmdebstrap() {
    printf '#!/bin/sh\n%s\n' "$1" >"$work/bin/mmdebstrap"
    chmod +x "$work/bin"/*
}

failures=0
# Runs the set-up with the given subordinate ids (lines of /etc/subuid and /etc/subgid) and checks that it fails
# with `cause` and `advice` in what it says.
check() {
    local case=$1 ids=$2 cause=$3 advice=$4 said status=0
    said=$(env -i PATH="$work/bin:/usr/local/bin:/usr/bin:/bin" HOME="$work/home" QELO_NATIVE=0 \
               QELO_DEVROOT="$work/root" QELO_MIRROR=http://127.0.0.1:9/debian \
               bwrap --dev-bind / / --ro-bind-data 3 /etc/subuid --ro-bind-data 4 /etc/subgid \
               -- "$launcher" setup 2>&1 3<<<"$ids" 4<<<"$ids") || status=$?
    local problems=()
    [ "$status" != 0 ] || problems+=("the set-up succeeded")
    grep -qF -- "$cause" <<<"$said" || problems+=("the cause \"$cause\" is not said")
    grep -qF -- "devroot: what to do: $advice" <<<"$said" || problems+=("the advice \"$advice\" is not given")
    if grep -q "devroot: stopped:" <<<"$said"; then problems+=("the script ended at a step that does not explain itself"); fi
    if [ ${#problems[@]} -eq 0 ]; then
        echo "PASS   : $case"
        return
    fi
    failures=$((failures + 1))
    echo "FAIL!  : $case: $(IFS=';'; echo "${problems[*]}")"
    sed 's/^/         /' <<<"$said"
}

# What mmdebstrap prints when the mirror does not answer, with an empty stream on its standard output.
stub_mmdebstrap 'echo "E: Failed to fetch http://127.0.0.1:9/debian/dists/sid/InRelease  Could not connect to 127.0.0.1:9" >&2; exit 1'
check "no subordinate ids" "" "has no range of subordinate user and group ids" \
      "add one (sudo usermod --add-subuids 100000-165535 --add-subgids 100000-165535 $name)"
own_ids="$name:100000:65536"
check "the mirror cannot be reached" "$own_ids" "the mirror http://127.0.0.1:9/debian could not be reached" \
      "check your network connection and the mirror, or set QELO_MIRROR"

stub_mmdebstrap 'echo "E: newuidmap: write to uid_map failed: Operation not permitted" >&2; exit 1'
check "the user namespace cannot be made" "$own_ids" "the user namespace could not be made" \
      "check the ranges of subordinate ids for $name in /etc/subuid and /etc/subgid"

# An empty stream that mmdebstrap itself calls a success: tar fails on it, and the set-up says so.
stub_mmdebstrap 'exit 0'
check "an empty stream" "$own_ids" "mmdebstrap could not make the root" "read the end of the log above"
if [ -e "$work/root" ]; then
    echo "FAIL!  : a failed set-up left a root behind"
    failures=$((failures + 1))
fi
exit $((failures > 0))
