#!/usr/bin/env bash
# Checks that every Debian package the build, the program and the tests need is installed; as root it
# installs what is missing, otherwise it prints the one command to run.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-webengine-dev qt6-translations-l10n libgl-dev libjpeg-dev libturbojpeg0-dev libfontconfig-dev libxcb1-dev libssl-dev
    liblcms2-dev zlib1g-dev libgs-common icc-profiles-free
    libgtest-dev libbenchmark-dev clang clang-format libclang-rt-14-dev
    fonts-liberation2 fonts-wine
    xvfb xdotool x11-utils openbox libnss-wrapper imagemagick libjpeg-turbo-progs
    dpkg-dev file desktop-file-utils appstream libglib2.0-bin mmdebstrap
    chromium tidy nodejs
    at-spi2-core dbus-daemon python3-pyatspi
    libvips-tools libgdk-pixbuf-2.0-dev libxdamage-dev
    libcurl4-openssl-dev openssh-server openssh-client vsftpd apache2 openssl
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "Some packages are missing. Run:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
fi
