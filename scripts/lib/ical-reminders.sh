# Sourced by the iCalendar peer scripts: writes reminder sections of System.ini.
#   reminder ID TOPIC START KIND [Key=value ...]
# KIND: once, daily, "weekly:Monday Friday", monthly, yearly or lunar-yearly. Every
# reminder fires at 08:00; the extra pairs (an end date, content, a release) follow.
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
  local pair
  for pair in "$@"; do printf '%s\r\n' "$pair"; done
}
