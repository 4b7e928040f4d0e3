#!/usr/bin/env bash
# Installs whatever build and test dependency is missing (Debian 12, as root).
# A no-op when everything is present.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git make
  libcurl4-openssl-dev nlohmann-json3-dev libyaml-dev libssl-dev
  libutf8proc-dev libgoogle-perftools-dev
  googletest libgtest-dev libgmock-dev libcpp-httplib-dev
  openssh-client python3 python3-cryptography zsh fish tmux
  libsecret-1-0 libsecret-1-dev gnome-keyring dbus dbus-bin
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q >&2
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
