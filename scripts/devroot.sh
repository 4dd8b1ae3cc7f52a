#!/usr/bin/env bash
# The development root: a Debian unstable tree with every library QELO builds against, made once per
# machine with debootstrap and entered with bubblewrap.
#
#   scripts/devroot.sh setup        make the root (first time) and install scripts/packages.txt into it
#   scripts/devroot.sh run CMD...   run CMD inside the root, in the current folder
#
# On a host that already has every package of the list installed (or with QELO_NATIVE=1) both commands
# work natively: setup does nothing and run simply runs the command.
#
# Environment: QELO_DEVROOT (default /var/cache/qelo/devroot), QELO_MIRROR (default: the host's own
# Debian mirror, read from its apt configuration), QELO_BIND_HOME=1 (run with the host's home mounted).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
package_list="$repo/scripts/packages.txt"
root=${QELO_DEVROOT:-/var/cache/qelo/devroot}
lock="$root.lock"
packages_stamp="$root/.qelo-packages"

fail() {
    echo "devroot: $1" >&2
    [ $# -gt 1 ] && echo "devroot: what to do: $2" >&2
    exit 1
}

packages() { grep -v '^\s*#' "$package_list" | grep -v '^\s*$'; }

list_hash() { packages | sort | sha256sum | cut -d' ' -f1; }

host_has_everything() {
    [ "${QELO_NATIVE:-}" = 1 ] && return 0
    command -v dpkg-query >/dev/null || return 1
    local missing
    missing=$(packages | while read -r p; do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
    done)
    [ -z "$missing" ]
}

# The first Debian archive address in the host's apt sources (not a security or ports archive).
host_mirror() {
    if [ -n "${QELO_MIRROR:-}" ]; then echo "$QELO_MIRROR"; return; fi
    local uris
    uris=$( { cat /etc/apt/sources.list.d/*.sources 2>/dev/null | sed -n 's/^URIs:\s*//p' | tr ' ' '\n';
              cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
                  sed -n 's/^deb\s\+\(\[[^]]*\]\s\+\)\?\(\S\+\).*/\2/p'; } )
    echo "$uris" | grep -E '/debian/?$' | grep -v security | head -n 1
}

ensure_host_tools() {
    local need=()
    command -v debootstrap >/dev/null || need+=(debootstrap)
    command -v bwrap >/dev/null || need+=(bubblewrap)
    [ ${#need[@]} -eq 0 ] && return
    echo "devroot: installing ${need[*]} on the host" >&2
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"; } >&2 ||
        fail "could not install ${need[*]} on the host" "install them with your package manager, then run again"
}

bootstrap() {
    local mirror partial="$root.partial"
    mirror=$(host_mirror)
    [ -n "$mirror" ] || fail "no Debian mirror found in /etc/apt/sources.list or /etc/apt/sources.list.d" \
        "set QELO_MIRROR to a Debian mirror address"
    echo "devroot: making a Debian unstable root in $root from $mirror (about a minute)" >&2
    rm -rf "$partial"
    mkdir -p "$(dirname "$root")"
    debootstrap --variant=minbase --include=ca-certificates sid "$partial" "$mirror" >"$root.debootstrap.log" 2>&1 ||
        { tail -n 20 "$root.debootstrap.log" >&2
          fail "debootstrap failed (full log: $root.debootstrap.log)" \
               "check the mirror ($mirror) is reachable, or set QELO_MIRROR, then run again"; }
    echo "deb $mirror sid main" >"$partial/etc/apt/sources.list"
    # Only a finished root is renamed into place, so an interrupted run is never trusted later.
    mv "$partial" "$root"
}

in_root() {
    local args=(--bind "$root" / --proc /proc --dev /dev --tmpfs /dev/shm --tmpfs /tmp
                --ro-bind /etc/resolv.conf /etc/resolv.conf
                --bind "$repo" "$repo")
    local shared
    shared=$(cd "$repo/.." && pwd)/shared
    [ -d "$shared" ] && args+=(--ro-bind "$shared" "$shared")
    if [ -n "${DISPLAY:-}" ] && [ -d /tmp/.X11-unix ]; then
        args+=(--ro-bind /tmp/.X11-unix /tmp/.X11-unix)
        [ -n "${XAUTHORITY:-}" ] && [ -f "$XAUTHORITY" ] && args+=(--ro-bind "$XAUTHORITY" "$XAUTHORITY")
    fi
    if [ "${QELO_BIND_HOME:-}" = 1 ] && [ -n "${HOME:-}" ] && [ "$HOME" != / ]; then
        args+=(--bind "$HOME" "$HOME")
    else
        args+=(--setenv HOME /root)
    fi
    args+=(--setenv PATH /usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
           --setenv LANG C.UTF-8 --unsetenv PYTHONPATH --unsetenv PYTHONHOME
           --setenv CCACHE_DIR /var/cache/ccache --setenv CCACHE_BASEDIR "$repo" --setenv CCACHE_NOHASHDIR 1
           --chdir "$PWD")
    bwrap "${args[@]}" -- "$@"
}

install_packages() {
    local want
    want=$(list_hash)
    [ -f "$packages_stamp" ] && [ "$(cat "$packages_stamp")" = "$want" ] && return
    echo "devroot: installing the package list into the root (a few minutes the first time)" >&2
    local log="$root.install.log"
    mapfile -t list < <(packages)
    if ! in_root env DEBIAN_FRONTEND=noninteractive sh -c '
            apt-get -o Acquire::Check-Valid-Until=false -o APT::Sandbox::User=root update &&
            apt-get -o APT::Sandbox::User=root install -y --no-install-recommends "$@"' apt "${list[@]}" \
            >"$log" 2>&1; then
        tail -n 30 "$log" >&2
        fail "installing the package list failed (full log: $log)" \
             "check the names in scripts/packages.txt and that the mirror is reachable, then run again"
    fi
    mkdir -p "$root/var/cache/ccache"
    echo "$want" >"$packages_stamp"
}

setup() {
    host_has_everything && return
    ensure_host_tools
    mkdir -p "$(dirname "$root")"
    exec 9>"$lock"
    flock 9
    [ -d "$root" ] || bootstrap
    install_packages
}

case "${1:-}" in
    setup) setup ;;
    run)
        shift
        [ $# -gt 0 ] || fail "run needs a command"
        if host_has_everything; then exec "$@"; fi
        [ -f "$packages_stamp" ] || fail "the development root is not set up" "run: scripts/devroot.sh setup"
        in_root "$@" ;;
    *) echo "usage: $0 setup | run CMD..." >&2; exit 2 ;;
esac
