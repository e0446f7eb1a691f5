# Debian packages the kit needs, and a helper that installs the missing ones.
# Sourced by the top-level scripts.

KIT_BUILD_PACKAGES=(cmake g++ make libfbclient2 firebird-dev)
KIT_BUILD_PACKAGES+=(pkg-config libmicrohttpd-dev)  # the --metrics endpoint's HTTP server
KIT_RUN_PACKAGES=(libfbclient2 libmicrohttpd12 firebird3.0-server-core firebird3.0-utils)
KIT_TEST_PACKAGES=(libgtest-dev firebird3.0-server-core firebird3.0-utils firebird3.0-server)
KIT_TEST_PACKAGES+=(python3 python3-jsonschema chromium)  # result schemas, report pages
KIT_TEST_PACKAGES+=(groff-base)  # the manual pages format cleanly
KIT_TEST_PACKAGES+=(python3-prometheus-client python3-yaml)  # read the --metrics texts, prometheus.yml
KIT_SERVER_PACKAGES=(firebird3.0-server firebird3.0-utils)
# Making the Debian package (cpack): dpkg-shlibdeps and file find its
# library dependencies.
KIT_PACKAGE_PACKAGES=(dpkg-dev file)

# EnsurePackages pkg...: installs the packages that are missing when running
# as root; otherwise names them and fails.
EnsurePackages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages; install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}"
  # The server package asks nothing when the front end is non-interactive.
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}
