#!/bin/bash
# Installs what building and testing need on Debian 12, when it is missing: CMake, the
# native and the mingw-w64 i686 compilers, clang and lld (the second toolchain, natively
# and for mingw-w64), GoogleTest, clang-format, 32-bit Wine, Xvfb, ImageMagick, the
# 32-bit Xinerama library and xrandr with which Wine shows several monitors, the 32-bit C
# compiler for the benchmark's slow-screen shim, gnuplot, which draws its figure 11,
# wixl and msitools, which build and read the Windows Installer package, and e2fsprogs,
# whose chattr makes a folder that even root cannot write for the installer test.
set -eu
packages=(cmake make g++ libgtest-dev clang-format g++-mingw-w64-i686 binutils-mingw-w64-i686
          clang lld
          wine wine32:i386
          xvfb xauth imagemagick zip unzip libxml2-utils libxinerama1:i386 x11-xserver-utils x11-utils
          gcc-multilib gnuplot-nox wixl msitools e2fsprogs)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo dpkg --add-architecture i386
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
