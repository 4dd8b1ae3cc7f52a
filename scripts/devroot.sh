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
# On a host that already has every package of the list installed and no root set up (or with QELO_NATIVE=1)
# these commands work natively: setup does nothing and run and desktop simply run the command.
#
# Environment: QELO_DEVROOT (the root to use), QELO_MIRROR (default: the host's own Debian mirror, read from
# its apt configuration).
set -euo pipefail
# Any failure that `fail` does not explain still says what stopped and what to do. `fail` ends with a status of
# its own, also from inside a command substitution, so that its reason is not followed by this one.
told_status=3
trap 'status=$?
      if [ "$status" != 0 ] && [ "$status" != "$told_status" ]; then
          echo "devroot: stopped: \"$BASH_COMMAND\" failed (status $status)" >&2
          echo "devroot: what to do: read the message above; if it names a file or folder, check that you may write there and that the disk has room, then run again" >&2
      fi' EXIT

# A launch from the menu pays for every process this script starts, so its common path starts none but bubblewrap.
script=${BASH_SOURCE[0]}
case $script in /*) ;; *) script=$PWD/$script ;; esac
script=${script//\/.\//\/}
case $script in
    */../*) repo=$(cd "${script%/*}/.." && pwd) ;;
    *) repo=${script%/*/*} ;;
esac
launcher="$repo/scripts/${script##*/}"
package_list="$repo/scripts/packages.txt"
shared_root=/var/cache/qelo/devroot
user_cache="${XDG_CACHE_HOME:-${HOME:-/nonexistent}/.cache}/qelo"
path_in_root=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

fail() {
    echo "devroot: $1" >&2
    echo "devroot: what to do: $2" >&2
    exit "$told_status"
}

am_root() { [ "$EUID" = 0 ]; }

# Sets `found_tool` to a program wherever the distribution puts it (administrators' tools live in sbin folders
# that a normal user's PATH lacks), without starting a process.
locate_tool() {
    local folder folders
    IFS=: read -ra folders <<<"${PATH:-}"
    for folder in "${folders[@]}" /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do
        [ -n "$folder" ] && [ -f "$folder/$1" ] && [ -x "$folder/$1" ] && { found_tool=$folder/$1; return; }
    done
    return 1
}
find_tool() { locate_tool "$1" && echo "$found_tool"; }

packages() { grep -v '^\s*#' "$package_list" | grep -v '^\s*$'; }

list_hash() { packages | sort | sha256sum | cut -d' ' -f1; }

# The root's stamp, /.qelo-packages: the packages of every list it was set up with, one a line (a root set up by
# an earlier launcher holds the hash of its one list instead). Sets `stamp` to its first line, or nothing.
stamp=
read_stamp() { stamp=; [ -r "$1/.qelo-packages" ] && read -r stamp <"$1/.qelo-packages" || true; }

# Whether the root has every package of this clone's list, so that clones whose lists differ (a branch that adds
# a package) share a root without installing into it in turn.
root_has_list() {
    local file="$1/.qelo-packages"
    [ -r "$file" ] || return 1
    read_stamp "$1"
    [ "$stamp" = "$(list_hash)" ] && return 0
    [ -z "$(packages | sort -u | comm -23 - <(sort -u "$file"))" ]
}

# One dpkg-query for the whole list: every package installed on the host.
host_has_everything() {
    [ "${QELO_NATIVE:-}" = 1 ] && return 0
    [ "${QELO_NATIVE:-}" = 0 ] && return 1
    command -v dpkg-query >/dev/null || return 1
    local states list
    mapfile -t list < <(packages)
    states=$(dpkg-query -W -f='${db:Status-Abbrev}\n' "${list[@]}" 2>/dev/null) || return 1
    [ "$(grep -c '^ii' <<<"$states")" = "${#list[@]}" ]
}

# Sets `root`. Root uses the shared root. A normal user uses their own root once they have one, else the shared
# root while it can serve them (set up; for `setup`, also up to date), else their own, which setup then makes.
choose_root() {
    if [ -n "${QELO_DEVROOT:-}" ]; then root=$QELO_DEVROOT; return; fi
    if am_root; then root=$shared_root; return; fi
    local own="$user_cache/devroot" shared_stamp
    read_stamp "$own"
    if [ -n "$stamp" ]; then root=$own; return; fi
    read_stamp "$shared_root"
    shared_stamp=$stamp
    if [ -n "$shared_stamp" ] && { [ "${1:-}" != setup ] || root_has_list "$shared_root"; }; then
        root=$shared_root
    else
        root=$own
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
    local log="$root.install.log"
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
    # The packages of the lists installed before stay in the stamp (a stamp of the earlier kind, a hash, is dropped).
    { packages; grep -sv '^[0-9a-f]\{64\}$' "$root/.qelo-packages" || true; } | sort -u >"$root/.qelo-packages.new"
    mv "$root/.qelo-packages.new" "$root/.qelo-packages"
}

# Whether the account database gives the user ranges of subordinate user and group ids.
has_subordinate_ids() {
    local name uid file
    name=$(id -un 2>/dev/null || echo "#")
    uid=$(id -u)
    if command -v getsubids >/dev/null; then
        getsubids "$name" >/dev/null 2>&1 && getsubids -g "$name" >/dev/null 2>&1
        return
    fi
    for file in /etc/subuid /etc/subgid; do
        grep -qE "^($name|$uid):" "$file" 2>/dev/null || return 1
    done
}

# A user's own root is made whole, with every package, by mmdebstrap in a user namespace; its tar stream is
# unpacked by the user, so every file belongs to them. A changed package list makes it again.
make_root_as_user() {
    local mirror partial="$root.partial" log="$root.mmdebstrap.log" mmdebstrap name
    name=$(id -un 2>/dev/null || id -u)
    mmdebstrap=$(find_tool mmdebstrap) ||
        fail "making the development root without root needs mmdebstrap" \
             "install mmdebstrap and uidmap (Debian, Ubuntu: sudo apt install mmdebstrap uidmap), or make the shared root once with: sudo scripts/devroot.sh setup"
    find_tool newuidmap >/dev/null ||
        fail "making the development root without root needs newuidmap and newgidmap, from the uidmap package" \
             "install uidmap (Debian, Ubuntu: sudo apt install uidmap), or make the shared root once with: sudo scripts/devroot.sh setup"
    has_subordinate_ids ||
        fail "your account ($name) has no range of subordinate user and group ids in /etc/subuid and /etc/subgid, which making the root without privileges needs" \
             "add one (sudo usermod --add-subuids 100000-165535 --add-subgids 100000-165535 $name), or make the shared root once with: sudo scripts/devroot.sh setup; then run again"
    mirror=$(mirror_or_fail)
    echo "devroot: making a Debian unstable root with every package in $root from $mirror (10 to 15 minutes)" >&2
    chmod -R u+w "$partial" 2>/dev/null || true
    rm -rf "$partial"
    mkdir -p "$partial"
    local include made
    include=$(packages | paste -sd, -)
    # Both sides of the pipe are judged below, where the reason is told; an exit on the first failure would end
    # the script before it.
    set +e +o pipefail
    "$mmdebstrap" --mode=unshare --variant=minbase --include="ca-certificates,$include" \
        --aptopt='Acquire::Check-Valid-Until "false"' --aptopt='APT::Install-Recommends "false"' \
        sid - "$mirror" 2>"$log" | tar -C "$partial" -x --exclude='./dev/*' 2>>"$log"
    made=("${PIPESTATUS[@]}")
    set -e -o pipefail
    if [ "${made[0]}" != 0 ] || [ "${made[1]}" != 0 ]; then
        tail -n 20 "$log" >&2
        local cause="mmdebstrap could not make the root (full log: $log)"
        if grep -qiE 'subuid|subgid|newuidmap|newgidmap|uid_map|gid_map' "$log"; then
            fail "$cause: the user namespace could not be made" \
                 "check the ranges of subordinate ids for $name in /etc/subuid and /etc/subgid and that newuidmap is installed; or make the shared root once with: sudo scripts/devroot.sh setup"
        elif grep -qiE "failed to fetch|could not resolve|temporary failure|connection (refused|timed out)|unable to connect|404" "$log"; then
            fail "$cause: the mirror $mirror could not be reached" \
                 "check your network connection and the mirror, or set QELO_MIRROR to another Debian mirror (for example https://deb.debian.org/debian), then run again"
        elif grep -qiE "no space left" "$log"; then
            fail "$cause: the disk is full" "free space in $(dirname "$root") (the root takes about 2 GB), then run again"
        fi
        fail "$cause" \
             "read the end of the log above; check the mirror ($mirror) is reachable or set QELO_MIRROR, and that you have subordinate ids in /etc/subuid and /etc/subgid; or make the shared root once with: sudo scripts/devroot.sh setup"
    fi
    echo "deb $mirror sid main" >"$partial/etc/apt/sources.list"
    mkdir -p "$partial/var/cache/ccache"
    packages | sort -u >"$partial/.qelo-packages"
    if [ -d "$root" ]; then
        chmod -R u+w "$root"
        rm -rf "$root"
    fi
    mv "$partial" "$root"
}

# A root whose stamp has every package of the list is ready: that is checked first, so that a set-up with nothing
# to do costs a few milliseconds.
setup() {
    choose_root setup
    [ "${QELO_NATIVE:-}" != 1 ] && root_has_list "$root" && return
    host_has_everything && return
    if am_root; then ensure_host_tools bwrap debootstrap; else ensure_host_tools bwrap; fi
    bwrap=$(find_tool bwrap)
    check_user_namespaces
    if [ -d "$root" ] && [ ! -w "$root" ]; then
        root_has_list "$root" && return
        fail "the development root $root belongs to another user and lacks packages of scripts/packages.txt" \
             "update it as its owner (sudo scripts/devroot.sh setup), or unset QELO_DEVROOT to use a root of your own"
    fi
    mkdir -p "$(dirname "$root")"
    exec 9>"$root.lock"
    flock 9
    root_has_list "$root" && return
    if am_root; then
        [ -d "$root" ] || bootstrap_as_root
        install_packages_as_root
    else
        make_root_as_user
    fi
}

# The folders of a Debian system the root provides. /home, /root, /tmp, /run, /media, /mnt, /proc, /dev and
# /sys are the sandbox's own, so that nothing (no mount point for a home or a clone) is ever made inside the root.
root_folders=" usr etc var opt srv boot "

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
        if [ -L "$entry" ] && [ "$entry" -ef "$root/usr/$name" ]; then
            mounts+=(--symlink "usr/$name" "/$name")
        elif [ -L "$entry" ]; then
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
             "keep the clone and your home outside /usr, /etc, /var, /opt, /srv and /boot (for example under your home folder), then run again"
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

# Sets `entry` to the line of an account file (passwd or group) for the id, read without starting a process.
find_entry() {
    local line pattern="^[^:]*:[^:]*:$2:"
    entry=
    [ -r "$1" ] || return 1
    while IFS= read -r line; do
        [[ $line =~ $pattern ]] && { entry=$line; return 0; }
    done <"$1"
    return 1
}

# Whether the root's account file has an entry for the id, as a root that is itself a sandbox's has: nothing
# can be mounted over its files there.
has_entry() { find_entry "$root/etc/$1" "$2"; }

# The root's account file with an entry for the user, so that programs asking for their name find it: the host's
# own, from its file or its account database, or a made-up one.
account_lines() {
    local file=$1 id=$2 line
    while IFS= read -r line; do printf '%s\n' "$line"; done <"$root/etc/$file"
    has_entry "$file" "$id" && return
    if find_entry "/etc/$file" "$id" || entry=$(getent "$file" "$id" 2>/dev/null); then
        printf '%s\n' "$entry"
    elif [ "$file" = passwd ]; then
        echo "user$id:x:$id:$(id -g)::${HOME:-/}:/bin/sh"
    else
        echo "group$id:x:$id:"
    fi
}

# The desktop session the program needs: home, runtime folder (sound server, session bus, Wayland socket),
# the system bus, the X display and its authority file, the GPU, and the locale the user chose.
session_mounts() {
    [ -n "${HOME:-}" ] && [ "$HOME" != / ] && [ -d "$HOME" ] && { check_mountable "$HOME"; mount_at_own_path --bind "$HOME"; }
    if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -d "$XDG_RUNTIME_DIR" ]; then
        if [ ! -O "$XDG_RUNTIME_DIR" ]; then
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
    local launch_prefix
    printf -v launch_prefix '%s\n' "${prefix[@]}"
    mounts+=(--setenv QELO_LAUNCH_PREFIX "${launch_prefix%$'\n'}")
}

# The variables a desktop session sets, which builds and tests must not inherit.
session_variables='DISPLAY|WAYLAND_DISPLAY|XAUTHORITY|DBUS_SESSION_BUS_ADDRESS|DBUS_SYSTEM_BUS_ADDRESS|SESSION_MANAGER'
session_variables+='|XDG_[A-Z_]+|DESKTOP_SESSION|PULSE_[A-Z_]+|GNOME_[A-Z_]+|KDE_[A-Z_]+|SSH_AUTH_SOCK|GPG_AGENT_INFO'
session_variables+='|WINDOWID|QT_QPA_PLATFORMTHEME|QT_STYLE_OVERRIDE|QT_[A-Z_]*SCALE[A-Z_]*|QT_FONT_DPI|GTK_[A-Z_]+'
session_variables+='|LC_[A-Z_]+|LANGUAGE'

# Runs a command in the root: `private` with a fixed environment for builds and tests, `desktop` in the
# user's session. With replace=exec, bubblewrap takes this script's place, so that whoever started the script
# can stop the command.
replace=
in_root() {
    local mode=$1
    shift
    local mounts=()
    root_mounts
    # Shared memory is every user's, as on a desktop system: a sound server or a Wayland compositor run as another
    # user inside (the session tests' user) makes its buffers there.
    mounts+=(--proc /proc --dev /dev --perms 1777 --tmpfs /dev/shm --tmpfs /run)
    local folder
    if [ "$mode" = desktop ]; then
        # The user's files where they keep them: the host's /tmp (with the displays' sockets) and /var/tmp, and
        # removable media and other drives where file managers show them. What the program opens or writes there
        # is the host's.
        for folder in /tmp /var/tmp /media /mnt /run/media; do
            [ -d "$folder" ] && mounts+=(--bind "$folder" "$folder")
        done
    else
        # Tests start X servers of their own, never on the host's displays, and see no drive of the host's.
        mounts+=(--perms 1777 --tmpfs /tmp --perms 1777 --dir /tmp/.X11-unix --tmpfs /media --tmpfs /mnt)
    fi
    # The root's stamp, so that a command inside can tell it runs in a root that is set up. The set-up's own
    # install runs before the stamp is written.
    [ -f "$root/.qelo-packages" ] && mounts+=(--ro-bind "$root/.qelo-packages" /.qelo-packages)
    if [ -f /etc/resolv.conf ] && { [ -e "$root/etc/resolv.conf" ] || [ -w "$root/etc" ]; }; then
        mounts+=(--ro-bind /etc/resolv.conf /etc/resolv.conf)
    fi
    check_mountable "$repo"
    mount_at_own_path --bind "$repo"
    local shared
    shared=${repo%/*}/shared
    [ -d "$shared" ] && { check_mountable "$shared"; mount_at_own_path --ro-bind "$shared"; }
    if [ "$mode" = desktop ]; then
        session_mounts
    else
        # Nothing of the user's session reaches builds and tests: no display, bus, sound server, desktop or
        # locale of theirs.
        local variable
        for variable in $(compgen -e | grep -E "^($session_variables)\$" || true); do
            mounts+=(--unsetenv "$variable")
        done
        mounts+=(--dir /root --setenv HOME /root --setenv LANG C.UTF-8
                 --setenv CCACHE_DIR /var/cache/ccache --setenv CCACHE_BASEDIR "$repo" --setenv CCACHE_NOHASHDIR 1)
        # A user of the shared root keeps their compiler cache in their own cache folder.
        if [ ! -w "$root/var/cache/ccache" ] && [ -d "$root/var/cache/ccache" ]; then
            mkdir -p "$user_cache/ccache"
            mounts+=(--bind "$user_cache/ccache" /var/cache/ccache)
        fi
    fi
    mounts+=(--setenv PATH "$path_in_root" --unsetenv PYTHONPATH --unsetenv PYTHONHOME --chdir "$PWD"
             --die-with-parent)
    local gid
    if am_root || { gid=$(id -g) && has_entry passwd "$UID" && has_entry group "$gid"; }; then
        $replace "$bwrap" "${mounts[@]}" -- "$@"
    else
        $replace "$bwrap" "${mounts[@]}" --ro-bind-data 7 /etc/passwd --ro-bind-data 8 /etc/group -- "$@" \
            7< <(account_lines passwd "$UID") 8< <(account_lines group "$gid")
    fi
}

enter() {
    local mode=$1
    shift
    [ $# -gt 0 ] || fail "$mode needs a command" "for example: scripts/devroot.sh $mode build/release/bin/qelo"
    # A root that is set up is used without asking the host's package database; only without one does the host
    # have to have every package.
    [ "${QELO_NATIVE:-}" = 1 ] && exec "$@"
    choose_root
    read_stamp "$root"
    if [ -z "$stamp" ]; then
        host_has_everything && exec "$@"
        fail "the development root is not set up ($root)" "run: make setup"
    fi
    locate_tool bwrap || fail "bubblewrap is not installed on this machine" \
        "install it with your package manager (Debian, Ubuntu: sudo apt install bubblewrap), then run again"
    bwrap=$found_tool
    replace=exec
    in_root "$mode" "$@"
}

case "${1:-}" in
    setup) setup ;;
    run) shift; enter private "$@" ;;
    desktop) shift; enter desktop "$@" ;;
    *) fail "unknown command: ${1:-(none)}" "use one of: $0 setup | run CMD... | desktop CMD..." ;;
esac
