#!/usr/bin/env bash
# The real program running across midnight under faketime (ten times as fast): a one-day
# reminder and a daily one that ends that day, both released for the day before midnight,
# leave System.ini at the first tick of the next day and raise no alert, while a daily
# reminder without an end date does raise one. $1: the program.
set -euo pipefail
program=$1
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/xsession.sh"

command -v faketime >/dev/null || { echo "faketime is not installed: skipped"; exit 77; }
export TZ=UTC

# One reminder at 00:00 from 2026-12-17 of each kind, released for the 17th: none is due
# before midnight. $1 id, $2 topic, $3 the repeat and end keys.
reminder() {
  printf '[%s]\nTopic=%s\nContent=\nStartDate=2026-12-17\nStartTime=00:00\nLastTime=00:00\n' "$1" "$2"
  printf 'ReleaseDate=2026-12-17\nIsUseAlarmSound=0\nInterval=5\n%b' "$3"
}
cp "$program" "$work/quillot"
{
  printf '[SysSet]\nIsUseScene=0\n'
  reminder item_1 当天 'IsOnlyThisDay=1\nIsEveryDay=0\nIsEveryWeek=0\nEndDateFlag=0\nEndDate=2026-12-17\n'
  reminder item_2 截止 'IsOnlyThisDay=0\nIsEveryDay=1\nIsEveryWeek=0\nEndDateFlag=1\nEndDate=2026-12-17\n'
  reminder item_3 每天 'IsOnlyThisDay=0\nIsEveryDay=1\nIsEveryWeek=0\nEndDateFlag=0\nEndDate=2026-12-17\n'
} >"$work/System.ini"
section_in_file() { grep -qx "\[$1\]" "$work/System.ini"; }

xsession_start 1024x768

# 60 s of the program's time to midnight take 6 s; its 10-second tick takes one.
(cd "$work" && exec faketime -f "@2026-12-17 23:59:00 x10" ./quillot) >"$work/program.log" 2>&1 &
program_pid=$!
xsession_track "$program_pid"

alert=$(wait_for 提醒 300) || { echo "FAIL: no alert after midnight"; cat "$work/program.log"; exit 1; }
echo "alert window $alert"
# The first tick of the 18th drops the two before its due check shows anything.
for id in item_1 item_2; do
  if section_in_file "$id"; then
    echo "FAIL: $id is still in System.ini when the first alert of the 18th shows"
    cat "$work/System.ini"; exit 1
  fi
done
section_in_file item_3 || { echo "FAIL: item_3 left System.ini"; exit 1; }

# Enter snoozes the alert shown: it must be the daily reminder's.
xdotool windowfocus --sync "$alert"
xdotool key --clearmodifiers Return
wait_gone "$alert"
# A snooze writes its day into the reminder's section.
snoozed=$(sed -n '/^\[item_3\]/,/^\[/s/^SnoozeDate=//p' "$work/System.ini")
[ "$snoozed" = 2026-12-18 ] ||
  { echo "FAIL: the alert was not item_3's"; cat "$work/System.ini"; exit 1; }
echo "item_3 snoozed on $snoozed"

# A few more ticks: no other alert comes.
sleep 3
if xdotool search --onlyvisible --name '^提醒$' >/dev/null 2>&1; then
  echo "FAIL: another alert after midnight"; cat "$work/System.ini"; exit 1
fi
kill -0 "$program_pid" || { echo "FAIL: the program ended"; exit 1; }
echo "PASS"
if [ -s "$work/program.log" ]; then echo "--- program output:"; cat "$work/program.log"; fi
