#!/usr/bin/env bash
# Runs fileops-bench with a tmpfs as the second file system, in a private mount namespace
# (as root, or where unprivileged namespaces are allowed). Arguments go to fileops-bench.
#   bench/fileops.sh [--files N] [--folders F] [--runs R] [--ops LIST]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="${FILEOPS_BENCH:-$root/build-release/bin/fileops-bench}"
other="$(mktemp -d /tmp/varnelo-fileops-other-XXXXXX)"
trap 'rmdir "$other" 2>/dev/null || true' EXIT
flags=(-m)
[ "$(id -u)" -eq 0 ] || flags=(-rm)
unshare "${flags[@]}" sh -c 'mount -t tmpfs -o size=4g tmpfs "$1" && shift && exec "$@"' \
  sh "$other" "$bench" --other "$other" "$@"
