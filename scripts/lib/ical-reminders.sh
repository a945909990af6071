# Sourced by the iCalendar peer scripts: writes reminder sections of System.ini.
#   reminder ID TOPIC START KIND [Key=value ...]
# KIND: once, daily, "weekly:Monday Friday", monthly, yearly or lunar-yearly. Every
# reminder fires at 08:00. An extra EndDate=YYYY-MM-DD sets the end date; without one
# the section says it has none (a missing EndDateFlag or EndDate reads as a reminder
# long expired). The other extra pairs (content, a release) are written as given.
reminder() {
  local id=$1 topic=$2 start=$3 kind=$4 day
  shift 4
  printf '[%s]\r\nTopic=%s\r\nStartDate=%s\r\nStartTime=08:00\r\nLastTime=08:00\r\n' \
    "$id" "$topic" "$start"
  case $kind in
    once) printf 'IsOnlyThisDay=1\r\nIsEveryDay=0\r\nIsEveryWeek=0\r\n' ;;
    daily) printf 'IsOnlyThisDay=0\r\nIsEveryDay=1\r\nIsEveryWeek=0\r\n' ;;
    weekly:*)
      printf 'IsOnlyThisDay=0\r\nIsEveryDay=0\r\nIsEveryWeek=1\r\n'
      for day in ${kind#weekly:}; do printf 'Is%s=1\r\n' "$day"; done ;;
    *) printf 'IsOnlyThisDay=0\r\nIsEveryDay=0\r\nIsEveryWeek=1\r\nRepeatKind=%s\r\n' "$kind" ;;
  esac
  local pair end=
  for pair in "$@"; do [[ $pair == EndDate=* ]] && end=${pair#EndDate=}; done
  if [ -n "$end" ]; then
    printf 'EndDateFlag=1\r\n'
  else
    printf 'EndDateFlag=0\r\nEndDate=%s\r\n' "$start"
  fi
  for pair in "$@"; do printf '%s\r\n' "$pair"; done
}
