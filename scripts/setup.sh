#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine.
#
#   scripts/setup.sh [native] [windows] [tests] [analysis]      (no argument: all but analysis)
set -euo pipefail

cache=${XDG_CACHE_HOME:-$HOME/.cache}/vantrel

native_packages=(g++ cmake ninja-build libsqlite3-dev libtinyxml-dev googletest python3)
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64 fonts-wine fonts-wqy-microhei locales dpkg-dev make tcl
    python3-pil)
tests_packages=(clang-format python3-pytest python3-pytest-xdist python3-pytest-timeout python3-selenium
    python3-libtorrent python3-pyftpdlib python3-pil chromium chromium-driver ffmpeg curl iproute2 openssl
    xvfb xauth xdotool)
analysis_packages=(clang-16 clang-tidy-16 libclang-rt-16-dev llvm-16)

install_packages() {
    local missing=() package sudo=()
    for package in "$@"; do
        [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) == installed ]] ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    echo "Installing ${missing[*]}"
    ((EUID == 0)) || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Gives apt source entries, lists and a cache of its own, so that the machine's settings stay as they are.
fetch_debian_sources() {
    mkdir -p apt/parts apt/lists/partial apt/cache/archives/partial
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.{list,sources}; do
        [[ -f $file ]] || continue
        sed -E -e '/^deb-src /d' -e 's/^deb /deb-src /' -e 's/^Types:.*/Types: deb-src/' "$file" \
            >"apt/parts/${file##*/}"
    done
    local options=(-qq -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$PWD/apt/parts"
        -o "Dir::State::Lists=$PWD/apt/lists" -o "Dir::Cache=$PWD/apt/cache" -o "APT::Sandbox::User=$(id -un)")
    # A third-party repository may offer no sources; what matters is that the next command finds ours.
    apt-get "${options[@]}" update || true
    apt-get "${options[@]}" source "$@"
}

prepare_windows_sources() (
    [[ ! -d $cache/sources ]] || exit 0
    echo "Fetching the SQLite and TinyXML sources"
    work=$(mktemp -d "$cache/fetch.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    cd "$work"
    fetch_debian_sources sqlite3 tinyxml >/dev/null
    mkdir -p sources/sqlite sources/tinyxml
    (cd sqlite3-*/ && ./configure --disable-tcl && make sqlite3.c) >/dev/null
    cp sqlite3-*/sqlite3.[ch] sources/sqlite/
    cp tinyxml-*/tiny*.{h,cpp} sources/tinyxml/
    mv sources "$cache/sources"
)

# Wine takes its ANSI code page and its fonts from the locale.
prepare_chinese_locale() {
    [[ ! -f $cache/locale/zh_CN.UTF-8/LC_CTYPE ]] || return 0
    mkdir -p "$cache/locale"
    localedef -i zh_CN -f UTF-8 "$cache/locale/zh_CN.UTF-8"
}

(($#)) || set -- native windows tests
mkdir -p "$cache"
for group in "$@"; do
    case $group in
    native) install_packages "${native_packages[@]}" ;;
    tests) install_packages "${tests_packages[@]}" ;;
    analysis) install_packages "${analysis_packages[@]}" ;;
    windows)
        install_packages "${native_packages[@]}" "${windows_packages[@]}"
        prepare_windows_sources
        prepare_chinese_locale
        ;;
    *)
        echo "usage: $0 [native] [windows] [tests] [analysis]" >&2
        exit 2
        ;;
    esac
done
