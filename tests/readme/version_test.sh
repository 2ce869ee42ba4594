#!/usr/bin/env bash
# The README names the version where a reader needs it (package dependencies,
# what --version prints): each mention is the project's version.
#   version_test.sh README VERSION
set -euo pipefail
readme=$1
version=$2
mentions=$(grep -oE '\b[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+\b' "$readme" || true)
[ -n "$mentions" ] || { echo "FAIL: the README names no version" >&2; exit 1; }
wrong=$(grep -vxF -- "$version" <<<"$mentions" || true)
if [ -n "$wrong" ]; then
  echo "FAIL: the README names $(sort -u <<<"$wrong" | tr '\n' ' ')where the version is $version" >&2
  exit 1
fi
echo "README: $(wc -l <<<"$mentions") mentions of $version"
