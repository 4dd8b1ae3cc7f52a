#!/usr/bin/env bash
# The development root: a Debian unstable tree with every library QELO builds against, entered with
# bubblewrap. Root (and CI) keeps one shared root in /var/cache/qelo/devroot, made with debootstrap; a normal
# user uses that one when it is up to date, or makes a root of their own without privileges (mmdebstrap) in
# ~/.cache/qelo/devroot.
#
#   scripts/devroot.sh setup            make the root (first time) and install scripts/packages.txt into it
#   scripts/devroot.sh run CMD...       run CMD inside the root, in the current folder, in a fixed private
#                                       environment (builds and tests)
#   scripts/devroot.sh desktop CMD...   run CMD inside the root as part of the desktop session: the user's
#                                       home, runtime folder, buses, display and locale (the program itself)
#
# On a host that already has every package of the list installed (or with QELO_NATIVE=1) these commands
# work natively: setup does nothing and run and desktop simply run the command.
#
# Environment: QELO_DEVROOT (the root to use), QELO_MIRROR (default: the host's own Debian mirror, read from
# its apt configuration).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
launcher="$repo/scripts/$(basename "${BASH_SOURCE[0]}")"
package_list="$repo/scripts/packages.txt"
shared_root=/var/cache/qelo/devroot
user_cache="${XDG_CACHE_HOME:-${HOME:-/nonexistent}/.cache}/qelo"
path_in_root=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

fail() {
    echo "devroot: $1" >&2
    echo "devroot: what to do: $2" >&2
    exit 1
}

am_root() { [ "$(id -u)" = 0 ]; }

# A program wherever the distribution puts it: administrators' tools live in sbin folders that a normal
# user's PATH lacks.
find_tool() {
    command -v "$1" 2>/dev/null && return
    local folder
    for folder in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do
        [ -x "$folder/$1" ] && { echo "$folder/$1"; return; }
    done
    return 1
}

packages() { grep -v '^\s*#' "$package_list" | grep -v '^\s*$'; }

list_hash() { packages | sort | sha256sum | cut -d' ' -f1; }

stamp_of() { cat "$1/.qelo-packages" 2>/dev/null || true; }

host_has_everything() {
    [ "${QELO_NATIVE:-}" = 1 ] && return 0
    [ "${QELO_NATIVE:-}" = 0 ] && return 1
    command -v dpkg-query >/dev/null || return 1
    local missing
    missing=$(packages | while read -r p; do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
    done)
    [ -z "$missing" ]
}

# Root uses the shared root. A normal user uses their own root once they have one, else the shared root while
# it can serve them (set up; for `setup`, also up to date), else their own, which setup then makes.
choose_root() {
    if [ -n "${QELO_DEVROOT:-}" ]; then echo "$QELO_DEVROOT"; return; fi
    if am_root; then echo "$shared_root"; return; fi
    local own="$user_cache/devroot" shared_stamp
    shared_stamp=$(stamp_of "$shared_root")
    if [ -n "$(stamp_of "$own")" ]; then
        echo "$own"
    elif [ -n "$shared_stamp" ] && { [ "${1:-}" != setup ] || [ "$shared_stamp" = "$(list_hash)" ]; }; then
        echo "$shared_root"
    else
        echo "$own"
    fi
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

mirror_or_fail() {
    local mirror
    mirror=$(host_mirror)
    [ -n "$mirror" ] || fail "no Debian mirror found in /etc/apt/sources.list or /etc/apt/sources.list.d" \
        "set QELO_MIRROR to a Debian mirror address (for example https://deb.debian.org/debian), then run again"
    echo "$mirror"
}

# Installs missing host tools when we may (root with apt), else says which package to install.
ensure_host_tools() {
    local need=() tool package
    for tool in "$@"; do
        package=$tool
        [ "$tool" = bwrap ] && package=bubblewrap
        find_tool "$tool" >/dev/null || need+=("$package")
    done
    [ ${#need[@]} -eq 0 ] && return
    if am_root && command -v apt-get >/dev/null; then
        echo "devroot: installing ${need[*]} on the host" >&2
        { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"; } >&2 ||
            fail "could not install ${need[*]} on the host" "install them with your package manager, then run again"
        return
    fi
    fail "${need[*]} is not installed on this machine" \
         "install it with your package manager (Debian, Ubuntu: sudo apt install ${need[*]}), then run again"
}

# bubblewrap run by a normal user needs unprivileged user namespaces.
check_user_namespaces() {
    am_root && return
    local why
    why=$("$bwrap" --ro-bind / / true 2>&1) && return
    fail "bubblewrap cannot make a sandbox here ($why)" \
         "allow unprivileged user namespaces (sudo sysctl kernel.unprivileged_userns_clone=1, or on Ubuntu 24.04 and later an AppArmor profile for bwrap), then run again"
}

# Only a finished root is renamed into place, so an interrupted set-up is never trusted later.
bootstrap_as_root() {
    local mirror partial="$root.partial" debootstrap
    mirror=$(mirror_or_fail)
    debootstrap=$(find_tool debootstrap)
    echo "devroot: making a Debian unstable root in $root from $mirror (about a minute)" >&2
    rm -rf "$partial"
    "$debootstrap" --variant=minbase --include=ca-certificates sid "$partial" "$mirror" >"$root.debootstrap.log" 2>&1 ||
        { tail -n 20 "$root.debootstrap.log" >&2
          fail "debootstrap failed (full log: $root.debootstrap.log)" \
               "check the mirror ($mirror) is reachable, or set QELO_MIRROR, then run again"; }
    echo "deb $mirror sid main" >"$partial/etc/apt/sources.list"
    mv "$partial" "$root"
}

install_packages_as_root() {
    local want=$1 log="$root.install.log"
    echo "devroot: installing the package list into the root (a few minutes the first time)" >&2
    mapfile -t list < <(packages)
    if ! in_root private env DEBIAN_FRONTEND=noninteractive sh -c '
            apt-get -o Acquire::Check-Valid-Until=false -o APT::Sandbox::User=root update &&
            apt-get -o APT::Sandbox::User=root install -y --no-install-recommends "$@"' apt "${list[@]}" \
            >"$log" 2>&1; then
        tail -n 30 "$log" >&2
        fail "installing the package list failed (full log: $log)" \
             "check the names in scripts/packages.txt and that the mirror is reachable, then run again"
    fi
    mkdir -p "$root/var/cache/ccache"
    echo "$want" >"$root/.qelo-packages"
}

# A user's own root is made whole, with every package, by mmdebstrap in a user namespace; its tar stream is
# unpacked by the user, so every file belongs to them. A changed package list makes it again.
make_root_as_user() {
    local want=$1 mirror partial="$root.partial" log="$root.mmdebstrap.log" mmdebstrap
    mmdebstrap=$(find_tool mmdebstrap) ||
        fail "making the development root without root needs mmdebstrap" \
             "install mmdebstrap and uidmap (Debian, Ubuntu: sudo apt install mmdebstrap uidmap), or make the shared root once with: sudo scripts/devroot.sh setup"
    mirror=$(mirror_or_fail)
    echo "devroot: making a Debian unstable root with every package in $root from $mirror (a few minutes)" >&2
    chmod -R u+w "$partial" 2>/dev/null || true
    rm -rf "$partial"
    mkdir -p "$partial"
    local include
    include=$(packages | paste -sd, -)
    set +o pipefail
    "$mmdebstrap" --mode=unshare --variant=minbase --include="ca-certificates,$include" \
        --aptopt='Acquire::Check-Valid-Until "false"' --aptopt='APT::Install-Recommends "false"' \
        sid - "$mirror" 2>"$log" | tar -C "$partial" -x --exclude='./dev/*' 2>>"$log"
    local made=("${PIPESTATUS[@]}")
    set -o pipefail
    if [ "${made[0]}" != 0 ] || [ "${made[1]}" != 0 ]; then
        tail -n 20 "$log" >&2
        fail "mmdebstrap failed (full log: $log)" \
             "mmdebstrap --mode=unshare needs the uidmap package and a range of subordinate ids for you (sudo usermod --add-subuids 100000-165535 --add-subgids 100000-165535 $(id -un 2>/dev/null || id -u)); check the mirror ($mirror) is reachable, or set QELO_MIRROR; or make the shared root once with: sudo scripts/devroot.sh setup"
    fi
    echo "deb $mirror sid main" >"$partial/etc/apt/sources.list"
    mkdir -p "$partial/var/cache/ccache"
    echo "$want" >"$partial/.qelo-packages"
    if [ -d "$root" ]; then
        chmod -R u+w "$root"
        rm -rf "$root"
    fi
    mv "$partial" "$root"
}

setup() {
    host_has_everything && return
    local want
    want=$(list_hash)
    root=$(choose_root setup)
    if am_root; then ensure_host_tools bwrap debootstrap; else ensure_host_tools bwrap; fi
    bwrap=$(find_tool bwrap)
    check_user_namespaces
    if [ -d "$root" ] && [ ! -w "$root" ]; then
        [ "$(stamp_of "$root")" = "$want" ] && return
        fail "the development root $root belongs to another user and lacks packages of scripts/packages.txt" \
             "update it as its owner (sudo scripts/devroot.sh setup), or unset QELO_DEVROOT to use a root of your own"
    fi
    mkdir -p "$(dirname "$root")"
    exec 9>"$root.lock"
    flock 9
    [ "$(stamp_of "$root")" = "$want" ] && return
    if am_root; then
        [ -d "$root" ] || bootstrap_as_root
        install_packages_as_root "$want"
    else
        make_root_as_user "$want"
    fi
}

# The folders of a Debian system the root provides. /home, /root, /tmp, /run, /proc, /dev and /sys are the
# sandbox's own, so that nothing (no mount point for a home or a clone) is ever made inside the root.
root_folders=" usr etc var opt srv boot media mnt "

provided_by_root() {
    local top=${1#/}
    top=${top%%/*}
    [[ $root_folders == *" $top "* ]]
}

root_mounts() {
    local bind=--ro-bind entry name
    [ -w "$root" ] && bind=--bind
    for entry in "$root"/*; do
        name=${entry##*/}
        if [ -L "$entry" ]; then
            mounts+=(--symlink "$(readlink "$entry")" "/$name")
        elif [ -d "$entry" ] && provided_by_root "/$name"; then
            mounts+=("$bind" "$entry" "/$name")
        fi
    done
}

# A folder can be mounted at its own path when its top folder is the sandbox's own, or when the root already
# has it or may be written.
check_mountable() {
    provided_by_root "$1" || return 0
    [ -e "$root$1" ] || [ -w "$root" ] ||
        fail "$1 is inside a folder the development root provides, so it cannot be shown inside the root" \
             "keep the clone and your home outside /usr, /etc, /var, /opt, /srv, /boot, /media and /mnt (for example under your home folder), then run again"
}

# A folder bound at its own path, with the folders on its way made readable by every user, as on the host (bwrap
# makes them private otherwise).
mount_at_own_path() {
    local kind=$1 path=$2 parent=${2%/*} parents=()
    while [ -n "$parent" ]; do
        parents=("$parent" "${parents[@]}")
        parent=${parent%/*}
    done
    for parent in "${parents[@]}"; do
        provided_by_root "$parent" && continue
        case $parent in
            /tmp|/run|/dev|/dev/*|/proc|/proc/*) ;;
            *) mounts+=(--perms 0755 --dir "$parent") ;;
        esac
    done
    mounts+=("$kind" "$path" "$path")
}

# Entries for the user in the root's account files, so that programs asking for their name find it.
account_lines() {
    local file=$1 id=$2 entry
    cat "$root/etc/$file"
    if ! cut -d: -f3 "$root/etc/$file" | grep -qx "$id"; then
        entry=$(getent "$file" "$id" 2>/dev/null || true)
        if [ -n "$entry" ]; then
            echo "$entry"
        elif [ "$file" = passwd ]; then
            echo "user$id:x:$id:$(id -g)::${HOME:-/}:/bin/sh"
        else
            echo "group$id:x:$id:"
        fi
    fi
}

# The desktop session the program needs: home, runtime folder (sound server, session bus, Wayland socket),
# the system bus, the X display and its authority file, the GPU, and the locale the user chose.
session_mounts() {
    [ -n "${HOME:-}" ] && [ "$HOME" != / ] && [ -d "$HOME" ] && { check_mountable "$HOME"; mount_at_own_path --bind "$HOME"; }
    if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -d "$XDG_RUNTIME_DIR" ]; then
        if [ "$(stat -c %u "$XDG_RUNTIME_DIR")" != "$(id -u)" ]; then
            echo "devroot: $XDG_RUNTIME_DIR belongs to another user, so the sound server and the session bus will refuse the program" >&2
            echo "devroot: what to do: run make run as yourself, without sudo" >&2
        fi
        mount_at_own_path --bind "$XDG_RUNTIME_DIR"
    fi
    local bus=${DBUS_SESSION_BUS_ADDRESS:-}
    bus=${bus#unix:path=}
    bus=${bus%%,*}
    [ -S "$bus" ] && mounts+=(--bind "$bus" "$bus")
    local system_bus=${DBUS_SYSTEM_BUS_ADDRESS:-unix:path=/run/dbus/system_bus_socket}
    system_bus=${system_bus#unix:path=}
    system_bus=${system_bus%%,*}
    [ -S "$system_bus" ] && mounts+=(--bind "$system_bus" "$system_bus")
    [ -n "${XAUTHORITY:-}" ] && [ -f "$XAUTHORITY" ] && mounts+=(--ro-bind "$XAUTHORITY" "$XAUTHORITY")
    case ${WAYLAND_DISPLAY:-} in /*) [ -S "$WAYLAND_DISPLAY" ] && mounts+=(--bind "$WAYLAND_DISPLAY" "$WAYLAND_DISPLAY") ;; esac
    [ -d /dev/dri ] && mounts+=(--dev-bind /dev/dri /dev/dri)
    # Each later launch (menu, login) starts the program the same way.
    local settings=() prefix=()
    [ "${QELO_NATIVE:-}" = 0 ] && settings+=(QELO_NATIVE=0)
    [ -n "${QELO_DEVROOT:-}" ] && settings+=("QELO_DEVROOT=$root")
    [ ${#settings[@]} -gt 0 ] && prefix+=(env "${settings[@]}")
    prefix+=("$launcher" desktop)
    mounts+=(--setenv QELO_LAUNCH_PREFIX "$(printf '%s\n' "${prefix[@]}")")
}

# Runs a command in the root: `private` with a fixed environment for builds and tests, `desktop` in the
# user's session. With replace=exec, bubblewrap takes this script's place, so that whoever started the script
# can stop the command.
replace=
in_root() {
    local mode=$1
    shift
    local mounts=()
    root_mounts
    mounts+=(--proc /proc --dev /dev --tmpfs /dev/shm --perms 1777 --tmpfs /tmp --tmpfs /run)
    # The root's stamp, so that a command inside can tell it runs in a root that is set up. The set-up's own
    # install runs before the stamp is written.
    [ -f "$root/.qelo-packages" ] && mounts+=(--ro-bind "$root/.qelo-packages" /.qelo-packages)
    if [ -f /etc/resolv.conf ] && { [ -e "$root/etc/resolv.conf" ] || [ -w "$root/etc" ]; }; then
        mounts+=(--ro-bind /etc/resolv.conf /etc/resolv.conf)
    fi
    check_mountable "$repo"
    mount_at_own_path --bind "$repo"
    local shared
    shared=$(cd "$repo/.." && pwd)/shared
    [ -d "$shared" ] && { check_mountable "$shared"; mount_at_own_path --ro-bind "$shared"; }
    if [ -n "${DISPLAY:-}" ] && [ -d /tmp/.X11-unix ]; then
        mounts+=(--ro-bind /tmp/.X11-unix /tmp/.X11-unix)
    fi
    if [ "$mode" = desktop ]; then
        session_mounts
    else
        [ -n "${XAUTHORITY:-}" ] && [ -f "$XAUTHORITY" ] && mounts+=(--ro-bind "$XAUTHORITY" "$XAUTHORITY")
        local variable
        for variable in $(compgen -e | grep '^LC_' || true); do mounts+=(--unsetenv "$variable"); done
        mounts+=(--dir /root --setenv HOME /root --setenv LANG C.UTF-8 --unsetenv LANGUAGE
                 --setenv CCACHE_DIR /var/cache/ccache --setenv CCACHE_BASEDIR "$repo" --setenv CCACHE_NOHASHDIR 1)
        # A user of the shared root keeps their compiler cache in their own cache folder.
        if [ ! -w "$root/var/cache/ccache" ] && [ -d "$root/var/cache/ccache" ]; then
            mkdir -p "$user_cache/ccache"
            mounts+=(--bind "$user_cache/ccache" /var/cache/ccache)
        fi
    fi
    mounts+=(--setenv PATH "$path_in_root" --unsetenv PYTHONPATH --unsetenv PYTHONHOME --chdir "$PWD"
             --die-with-parent)
    if am_root; then
        $replace "$bwrap" "${mounts[@]}" -- "$@"
    else
        $replace "$bwrap" "${mounts[@]}" --ro-bind-data 7 /etc/passwd --ro-bind-data 8 /etc/group -- "$@" \
            7< <(account_lines passwd "$(id -u)") 8< <(account_lines group "$(id -g)")
    fi
}

enter() {
    local mode=$1
    shift
    [ $# -gt 0 ] || fail "$mode needs a command" "for example: scripts/devroot.sh $mode build/release/bin/qelo"
    if host_has_everything; then exec "$@"; fi
    root=$(choose_root)
    [ -n "$(stamp_of "$root")" ] || fail "the development root is not set up ($root)" "run: make setup"
    bwrap=$(find_tool bwrap) || fail "bubblewrap is not installed on this machine" \
        "install it with your package manager (Debian, Ubuntu: sudo apt install bubblewrap), then run again"
    replace=exec
    in_root "$mode" "$@"
}

case "${1:-}" in
    setup) setup ;;
    run) shift; enter private "$@" ;;
    desktop) shift; enter desktop "$@" ;;
    *) fail "unknown command: ${1:-(none)}" "use one of: $0 setup | run CMD... | desktop CMD..." ;;
esac
