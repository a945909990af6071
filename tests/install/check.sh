#!/bin/sh
# Checks of what Quillot installs. Usage: check.sh CHECK SOURCE_DIR BUILD_DIR [WITH_UI]
#   desktop   desktop-file-validate accepts the launcher without errors or warnings
#   metainfo  appstreamcli accepts the AppStream metainfo
#   man       both manual pages format without a warning
#   install   cmake --install gives the expected tree, and its pieces agree
#   package   cpack gives a .deb with the tree under /usr and its dependencies
#   lintian   Debian's lintian finds no error and no warning in that .deb (exit 77 when
#             lintian is not installed)
#   linked    the built program loads, at start, none of the libraries the mobile lookup
#             and sync modules keep to themselves (the network stack and what it brings,
#             TLS, the HTML parser, the phone number data)
set -eu
check=$1
source_dir=$2
build_dir=$3
with_ui=${4:-1}
app_id=io.github.quillot.Quillot
# Set by the test from the build; lib/quillot where there is no architecture folder.
module_dir=${QUILLOT_LOOKUP_MODULE_INSTALL_DIR:-lib/quillot}
packaging=$source_dir/packaging

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The files an install must hold, relative to the prefix.
expected_files() {
  if [ "$with_ui" = 1 ]; then
    echo bin/quillot
    echo bin/quillot-player
    echo "$module_dir/libquillot-lookup.so"
    echo "$module_dir/libquillot-sync.so"
    echo "share/applications/$app_id.desktop"
    for size in 16 22 24 32 48 64 128 256; do
      echo "share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    done
    echo "share/icons/hicolor/scalable/apps/$app_id.svg"
    echo share/man/man1/quillot.1.gz
    echo share/man/man1/quillot-player.1.gz
    echo "share/metainfo/$app_id.metainfo.xml"
    echo "share/quillot/提示音.mp3"
  fi
  echo bin/lunarcal
  echo share/doc/quillot/changelog.gz
  echo share/doc/quillot/copyright
  echo share/man/man1/lunarcal.1.gz
}

# The .deb of the build, made into the scratch folder; prints its path.
build_package() {
  cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log" >&2
    fail "cpack failed"
  }
  ls "$scratch"/package/quillot_*.deb
}

release_in_metainfo() {
  sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$1" | head -n 1
}

case $check in
  desktop)
    desktop-file-validate "$packaging/$app_id.desktop" >"$scratch/out" 2>&1 || {
      cat "$scratch/out"
      fail "desktop-file-validate refused the launcher"
    }
    cat "$scratch/out"
    if grep -E 'error|warning' "$scratch/out" >/dev/null; then fail "the launcher has warnings"; fi
    ;;
  metainfo)
    appstreamcli validate --no-net "$packaging/$app_id.metainfo.xml"
    ;;
  man)
    for page in quillot.1 quillot-player.1 lunarcal.1; do
      # The pages name the sound files in Chinese: format them as a UTF-8 desktop would.
      LC_ALL=C.UTF-8 MANPAGER=cat MANWIDTH=80 man --warnings -l "$packaging/$page" \
        >"$scratch/page" 2>"$scratch/warnings"
      if [ -s "$scratch/warnings" ]; then
        cat "$scratch/warnings" >&2
        fail "$page has formatting warnings"
      fi
      grep -q 'SYNOPSIS' "$scratch/page" || fail "$page formatted to nothing"
    done
    ;;
  install)
    prefix=$scratch/prefix
    cmake --install "$build_dir" --prefix "$prefix" >/dev/null
    (cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$scratch/found"
    expected_files | LC_ALL=C sort >"$scratch/expected"
    diff -u "$scratch/expected" "$scratch/found" || fail "the installed files differ"

    version=$("$prefix/bin/lunarcal" --version)
    release=$(release_in_metainfo "$packaging/$app_id.metainfo.xml")
    [ "$version" = "lunarcal $release" ] ||
      fail "lunarcal says '$version'; the newest release in the metainfo is $release"
    grep -q "\"Quillot $release\"" "$packaging/lunarcal.1" || fail "lunarcal.1 is not for $release"
    for page in quillot.1 quillot-player.1; do
      grep -q "\"Quillot $release\"" "$packaging/$page" || fail "$page is not for $release"
    done
    head -n 1 "$packaging/changelog" | grep -q "^quillot ($release) " ||
      fail "the changelog does not begin with $release"
    # Compressed as Debian wants them, and the same text as the sources.
    for file in man/man1/lunarcal.1 doc/quillot/changelog; do
      gzip -dc "$prefix/share/$file.gz" | cmp -s - "$packaging/$(basename "$file")" ||
        fail "share/$file.gz is not the gzipped $(basename "$file")"
    done

    if [ "$with_ui" = 1 ]; then
      # The program opens the lookup and sync modules by their path from the program's
      # own folder (a UTF-16 text in the program).
      strings -a -e l "$prefix/bin/quillot" | grep -qxF "/../$module_dir/" ||
        fail "bin/quillot does not look for the lookup module in $module_dir"
      desktop=$prefix/share/applications/$app_id.desktop
      exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
      [ -x "$prefix/bin/$exec_program" ] || fail "Exec=$exec_program is not an installed program"
      icon=$(sed -n 's/^Icon=//p' "$desktop")
      [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon named $icon"
      launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' \
        "$prefix/share/metainfo/$app_id.metainfo.xml")
      [ -f "$prefix/share/applications/$launchable" ] || fail "the metainfo launches $launchable"
      for png in "$prefix"/share/icons/hicolor/*x*/apps/$app_id.png; do
        size=$(basename "$(dirname "$(dirname "$png")")")
        header=$(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n')
        width=$((0x$(echo "$header" | cut -c1-8)))
        height=$((0x$(echo "$header" | cut -c9-16)))
        [ "${width}x${height}" = "$size" ] || fail "$png is ${width}x${height}"
      done
    fi
    ;;
  package)
    [ "$with_ui" = 1 ] || { echo "the package needs the program: skipped"; exit 0; }
    deb=$(build_package)
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | LC_ALL=C sort \
      >"$scratch/found"
    expected_files | sed 's|^|usr/|' | LC_ALL=C sort >"$scratch/expected"
    diff -u "$scratch/expected" "$scratch/found" || fail "the package's files differ"
    [ "$(dpkg-deb -f "$deb" Package)" = quillot ] || fail "the package is not named quillot"
    [ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "the package is not in utils"
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    # From dpkg-shlibdeps (the libraries the programs link) and from our own list.
    for package in libc6 libstdc++6 libqt6core6 libqt6widgets6 libgstreamer1.0-0 \
      gstreamer1.0-plugins-base gstreamer1.0-plugins-good qt6-translations-l10n \
      fonts-wqy-microhei; do
      echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$package" ||
        fail "the package does not depend on $package"
    done
    [ "$(dpkg-deb -f "$deb" Version)" = "$(release_in_metainfo "$packaging/$app_id.metainfo.xml")" ] ||
      fail "the package's version is not the metainfo's release"
    ;;
  lintian)
    [ "$with_ui" = 1 ] || { echo "the package needs the program: skipped"; exit 0; }
    command -v lintian >/dev/null || { echo "lintian is not installed: skipped"; exit 77; }
    deb=$(build_package)
    # Every tag down to the pedantic ones, with explanations, for the log; errors and
    # warnings fail (as does lintian failing to run).
    status=0
    lintian --fail-on error,warning --info --display-level ">=pedantic" \
      --tag-display-limit 0 "$deb" >"$scratch/lintian" 2>&1 || status=$?
    cat "$scratch/lintian"
    [ "$status" = 0 ] || fail "lintian found errors or warnings (status $status)"
    ;;
  linked)
    [ "$with_ui" = 1 ] || { echo "no program to check: skipped"; exit 0; }
    program=$build_dir/bin/quillot
    # Everything the dynamic loader maps for the program, directly or through another.
    ldd "$program" >"$scratch/libraries" || fail "ldd cannot read $program"
    wc -l <"$scratch/libraries"
    if grep -E '^\s*(libQt6Network|libcurl|libgumbo|libkrb5|libgssapi|libproxy|libresolv|libphonenumber|libgeocoding|libcrypto|libssl)[.-]' \
      "$scratch/libraries"; then
      fail "$program loads the libraries above at start; they belong in the lookup or sync module"
    fi
    ;;
  *)
    fail "unknown check $check"
    ;;
esac
