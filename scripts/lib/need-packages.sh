# Sourced by the scripts in scripts/. need_packages NOTE PACKAGE... installs
# with apt-get, when run as root, the Debian packages of the list that are
# missing; otherwise it warns, ending the warning with NOTE (what the
# missing packages cost).
need_packages() {
  local note=$1 p
  shift
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "warning: not root, cannot install: ${missing[*]} ($note)" >&2
  fi
}
