#!/bin/sh
# Runs a test program as an unprivileged user. Root passes every permission check, so
# the tests of writes into a read-only folder and of an unreadable file only mean
# something without it. $1: the test program; the rest goes to it.
set -eu
program=$1
shift
if [ "$(id -u)" != 0 ]; then exec "$program" "$@"; fi

# A copy in a folder the user can reach, whatever the build folder's permissions.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
cp "$program" "$scratch/test"
mkdir "$scratch/tmp"
chmod 1777 "$scratch/tmp"
TMPDIR="$scratch/tmp" setpriv --reuid=65534 --regid=65534 --clear-groups "$scratch/test" "$@"
