#!/bin/sh
# scripts/setup.sh run by a user without root and without a usable sudo, with packages
# missing: it must stop with one message naming them and the apt command, before any
# build, and never leave the shell to say "command not found". Run as root, it drops to
# nobody; dpkg-query is replaced so that chosen packages look missing.
set -eu
source_dir=$1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
mkdir -p "$scratch/scripts" "$scratch/fake" "$scratch/fake-sudo"
cp "$source_dir/scripts/setup.sh" "$scratch/scripts/"

# Installed, except the packages named in MISSING.
cat >"$scratch/fake/dpkg-query" <<'FAKE'
#!/bin/sh
for package; do :; done
case " $MISSING " in
  *" $package "*) echo "dpkg-query: no packages found matching $package" >&2; exit 1 ;;
esac
printf 'install ok installed'
FAKE
# A sudo that asks for a password nobody can give.
cat >"$scratch/fake-sudo/sudo" <<'FAKE'
#!/bin/sh
echo "sudo: a password is required" >&2
exit 1
FAKE
chmod 755 "$scratch/fake/dpkg-query" "$scratch/fake-sudo/sudo"
# The system's folders without any sudo in them, as on a machine that has none.
mkdir "$scratch/bin"
for folder in /usr/bin /bin /usr/sbin /sbin; do
  for program in "$folder"/*; do
    name=$(basename "$program")
    [ "$name" = sudo ] || [ -e "$scratch/bin/$name" ] || ln -s "$program" "$scratch/bin/$name"
  done
done

as_user() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}

failures=0
check() {
  name=$1 path=$2 flag=$3 expected=$4 unexpected=$5
  status=0
  as_user env -i HOME="$scratch" PATH="$path" MISSING="qt6-base-dev xdotool appstream" \
    QUILLOT_BUILD_DIR="$scratch/build" bash "$scratch/scripts/setup.sh" $flag \
    </dev/null >"$scratch/out" 2>&1 || status=$?
  problem=
  [ "$status" = 1 ] || problem="exit status $status, not 1"
  grep -q "missing packages: $expected\$" "$scratch/out" || problem="$problem; no list '$expected'"
  grep -q "apt-get install --no-install-recommends $expected\$" "$scratch/out" ||
    problem="$problem; no apt command"
  if [ -n "$unexpected" ] && grep -q "$unexpected" "$scratch/out"; then
    problem="$problem; names $unexpected"
  fi
  if grep -qi "not found" "$scratch/out"; then problem="$problem; a command was not found"; fi
  if [ -e "$scratch/build" ]; then problem="$problem; it went on to build"; fi
  if [ -n "$problem" ]; then
    echo "FAIL $name:$problem" >&2
    sed 's/^/  | /' "$scratch/out" >&2
    failures=$((failures + 1))
  else
    echo "ok $name"
    sed 's/^/  | /' "$scratch/out"
  fi
}

path_without_sudo=$scratch/fake:$scratch/bin
path_with_sudo=$scratch/fake:$scratch/fake-sudo:$scratch/bin
check "no sudo, run" "$path_without_sudo" "" "qt6-base-dev" "xdotool"
check "no sudo, test" "$path_without_sudo" --test "qt6-base-dev xdotool appstream" ""
check "sudo wants a password, run" "$path_with_sudo" "" "qt6-base-dev" "xdotool"
check "sudo wants a password, test" "$path_with_sudo" --test "qt6-base-dev xdotool appstream" ""
[ "$failures" = 0 ]
