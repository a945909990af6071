#!/usr/bin/env bash
# Start-up time and memory of Quillot beside a minimal Qt Widgets program (one window,
# one label) built by the same tree with the same flags, under Xvfb with a tray host.
#
#   scripts/startup.sh [ROUNDS [OTHER_QUILLOT...]]
#
# ROUNDS defaults to 7; a first, uncounted round warms caches. Each OTHER_QUILLOT is
# another build of the program (an A/B of a change), run at 100 and 10,000 reminders
# in the same rounds.
#
# Each figure: milliseconds from the start of the process to the mapping of its main
# window (an X MapNotify, seen by bench/startup/mapwatch.cpp), and resident memory
# (VmRSS) one second after that, once the tray icon is in. The programs run in turn
# within each round, in a rotating order. Quillot runs in portable mode from a scratch
# folder holding 100, 10,000 or 100,000 reminders (about 390 bytes a section, none due).
# A third reference is the minimal program laid out by its contents (a label and a
# button in a layout), which must measure its text before it can show, as Quillot must.
# Then the benchmarks' parse and load of 10,000 and 20,000 reminders, and their ratio.
# Builds a Release tree in $QUILLOT_RELEASE_DIR (default build-release).
set -euo pipefail
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QUILLOT_RELEASE_DIR:-$root_dir/build-release}
rounds=${1:-7}
others=("${@:2}")

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S "$root_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake "$build_dir" -DQUILLOT_BENCH=ON >/dev/null
cmake --build "$build_dir" --target quillot quillot-player startup_minimal startup_mapwatch \
  bench_IniFileBench bench_ReminderBench >/dev/null
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
watch=$build_dir/bench/startup/startup_mapwatch

source "$root_dir/scripts/lib/xsession.sh"
xsession_start 1280x800
xsession_desktop_session
# As on a desktop, where the runtime folder is /run/user/UID in memory: the single-copy
# lock is written there at every start.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  XDG_RUNTIME_DIR=$(mktemp -d /dev/shm/quillot-startup.XXXXXX)
  export XDG_RUNTIME_DIR
  runtime_dir=$XDG_RUNTIME_DIR
  trap 'rm -rf "$runtime_dir"; xsession_cleanup' EXIT
fi

# A folder with the program ($2, default this tree's) beside its System.ini of $1
# reminders, one a day from 2099 on: none is due and none has expired, so nothing is
# written at start.
make_quillot() {
  local dir
  dir=$(mktemp -d "$work/quillot-$1.XXXX")
  cp "${2:-$build_dir/bin/quillot}" "$dir/quillot"
  cp "$build_dir/bin/quillot-player" "$build_dir/bin/提示音.mp3" "$dir/"
  awk -v n="$1" 'BEGIN {
    print "[SysSet]\nIsUseScene=0\nEyeSightTime=60\nSceneStayTime=5000"
    for (i = 1; i <= n; i++) {
      printf "[item_%d]\nTopic=提醒事项 %d\nContent=第一行\\n第二行\n", i, i
      printf "StartDate=2099-%02d-%02d\nStartTime=09:30\nLastTime=09:30\n", i % 12 + 1, i % 28 + 1
      print "EndDateFlag=0\nEndDate=2099-12-31\nReleaseDate=\nIsUseAlarmSound=1\nInterval=5"
      print "IsOnlyThisDay=1\nIsEveryDay=0\nIsEveryWeek=0\nIsMonday=0\nIsTuesday=0"
      print "IsWednesday=0\nIsThursday=0\nIsFriday=0\nIsSaturday=0\nIsSunday=0"
    }
  }' >"$dir/System.ini"
  echo "$dir/quillot"
}

# The minimal program twice: as asked (a Latin label), and with a Chinese label, which
# makes it load a CJK font as any Chinese window must.
minimal=$build_dir/bench/startup/startup_minimal
names=("minimal Qt Widgets" "Quillot, 100 reminders" "Quillot, 10,000 reminders"
  "Quillot, 100,000 reminders" "minimal, Chinese label" "minimal, laid out")
commands=("$minimal" "$(make_quillot 100)" "$(make_quillot 10000)" "$(make_quillot 100000)"
  "$minimal 提醒事项" "$minimal --laid-out 提醒事项")
for k in "${!others[@]}"; do
  for n in 100 10000; do
    names+=("other $((k + 1)), $n reminders")
    commands+=("$(make_quillot $n "${others[k]}")")
  done
done
count=${#names[@]}
declare -a times rss
for i in $(seq 0 $((count - 1))); do times[i]=""; rss[i]=""; done

for round in $(seq 0 "$rounds"); do
  for k in $(seq 0 $((count - 1))); do
    i=$(((k + round) % count))
    read -r -a command <<<"${commands[i]}"
    read -r ms kib < <("$watch" --settle 1000 "${command[@]}" 2>/dev/null)
    [ "$round" -eq 0 ] && continue  # warming the file cache
    times[i]+="$ms "
    rss[i]+="$kib "
  done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR] = $1} END {
  print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

echo "Start to main window mapped, median of $rounds interleaved rounds (Xvfb, trayer)"
printf '%-27s %9s %7s %10s %11s %10s\n' program "map ms" ratio "RSS MB" "RSS - min" "/laid out"
base_ms=$(median <<<"${times[0]}")
base_kib=$(median <<<"${rss[0]}")
# The last column: against the laid-out minimal program, which like Quillot must measure
# its text before it can show.
laid_out_ms=$(median <<<"${times[5]}")
for i in $(seq 0 $((count - 1))); do
  ms=$(median <<<"${times[i]}")
  kib=$(median <<<"${rss[i]}")
  awk -v n="${names[i]}" -v ms="$ms" -v b="$base_ms" -v k="$kib" -v bk="$base_kib" \
    -v lo="$laid_out_ms" 'BEGIN {
    printf "%-27s %9.1f %6.2fx %10.1f %+10.1f %9.2fx\n", n, ms, ms / b, k / 1024,
      (k - bk) / 1024, ms / lo }'
done
echo "all rounds (ms):"
for i in $(seq 0 $((count - 1))); do echo "  ${names[i]}: ${times[i]}"; done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# Parse (IniDocument::Parse) and load (LoadSettings, nothing expired) of 10,000 and
# 20,000 reminders: the median of repetitions, and what twice the reminders cost. CPU
# time, which other work on the machine disturbs less than the wall clock.
bench_median() {
  "$build_dir/bench/$1" --benchmark_filter="$2" --benchmark_repetitions=9 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 ~ /_median"?$/ {
      print $4 / ($5 == "ns" ? 1e6 : $5 == "us" ? 1e3 : $5 == "s" ? 1e-3 : 1) }'
}
echo "Benchmarks, CPU ms, median of 9 repetitions (ratio: 20,000 / 10,000)"
for row in "parse:bench_IniFileBench:BM_ParseOnly/%d$" \
  "load:bench_ReminderBench:BM_LoadSettings/reminders:%d/pruned:0$"; do
  IFS=: read -r what bench filter <<<"$row"
  # shellcheck disable=SC2059
  small=$(bench_median "$bench" "$(printf "$filter" 10000)")
  # shellcheck disable=SC2059
  large=$(bench_median "$bench" "$(printf "$filter" 20000)")
  awk -v w="$what" -v s="$small" -v l="$large" 'BEGIN {
    printf "  %-6s 10,000: %8.2f  20,000: %8.2f  ratio %.2fx\n", w, s, l, l / s }'
done
