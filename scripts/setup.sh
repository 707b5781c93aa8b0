#!/usr/bin/env bash
# Installs whatever of scripts/packages.txt is missing; a no-op on a machine that has it all.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -v '^\s*#' "$here/packages.txt" | grep -v '^\s*$')
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
fi

# The Windows build of the update-check library compiles Debian's TinyXML source package:
# a deb-src entry for the machine's own Debian mirror, then the package into build/.
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
if ! apt-cache showsrc tinyxml 2>/dev/null | grep -q '^Package: tinyxml'; then
  . /etc/os-release
  mirror=""
  signed=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # The first entry of the release itself (not its security or updates suites).
    read -r mirror signed < <(awk -v suite="$VERSION_CODENAME" '
      /^[[:space:]]*$/ { if (uri != "" && has) { print uri, key; exit } uri=""; key=""; has=0; next }
      /^URIs:/ { uri=$2 }
      /^Signed-By:/ { key=$2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) has=1 }
      END { if (uri != "" && has) print uri, key }' /etc/apt/sources.list.d/debian.sources) || true
  fi
  if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror=$(awk -v suite="$VERSION_CODENAME" '$1 == "deb" {
      for (i = 2; i <= NF; i++) if ($i == suite) { print ($2 ~ /^\[/ ? $3 : $2); exit } }' \
      /etc/apt/sources.list)
  fi
  mirror=${mirror:-http://deb.debian.org/debian}
  echo "setup: adding a deb-src entry for $mirror $VERSION_CODENAME"
  {
    echo "Types: deb-src"
    echo "URIs: $mirror"
    echo "Suites: $VERSION_CODENAME"
    echo "Components: main"
    [ -n "$signed" ] && echo "Signed-By: $signed"
  } | $SUDO tee /etc/apt/sources.list.d/velocore-src.sources >/dev/null
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
fi
src="$here/../build/win32-src"
mkdir -p "$src"
if ! ls "$src"/tinyxml_*.dsc >/dev/null 2>&1; then
  (cd "$src" && apt-get source --download-only -q tinyxml)
fi

# The Wine tests pin Korean and Japanese locales (their ANSI code pages 949 and 932).
for loc in ko_KR ja_JP; do
  if ! locale -a | grep -qix "$loc.utf-\?8"; then
    echo "setup: generating the locale $loc.UTF-8"
    $SUDO sed -i "s/^# *\($loc.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    $SUDO localedef -i "$loc" -f UTF-8 "$loc.UTF-8"
  fi
done
