#!/usr/bin/env bash
# Writes a DOOR.SYS for a test caller, as a BBS would before starting a door.
#   demo/make-door-sys.sh FILE [NAME] [MINUTES] [NODE]
# FILE gets the 52 lines with CR LF line ends. NAME defaults to "Test Caller",
# MINUTES (time left today) to 60, NODE to 1. The caller is on COM1 at 38400
# bps, security level 10, with ANSI colour ("GR") and the local display on.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 FILE [NAME] [MINUTES] [NODE]" >&2
  exit 2
fi
file=$1
name=${2:-Test Caller}
minutes=${3:-60}
node=${4:-1}
case $minutes in ''|*[!0-9]*) echo "$0: MINUTES must be a whole number" >&2; exit 2 ;; esac
case $node in ''|*[!0-9]*) echo "$0: NODE must be a whole number" >&2; exit 2 ;; esac
# A DOOR.SYS line is a whole value: a line end inside the name would shift
# every later line.
case $name in *$'\n'*|*$'\r'*) echo "$0: NAME must be one line" >&2; exit 2 ;; esac

yesterday=$(date -d yesterday +%m/%d/%y 2>/dev/null || date +%m/%d/%y)
lines=(
  "COM1:"              #  1 port the caller is on
  "38400"              #  2 connect rate
  "8"                  #  3 data bits
  "$node"              #  4 node number
  "38400"              #  5 rate the port is locked at
  "Y"                  #  6 screen display (local echo)
  "N"                  #  7 printer
  "Y"                  #  8 page bell
  "Y"                  #  9 caller alarm
  "$name"              # 10 caller's full name
  "Springfield, USA"   # 11 city
  "555-0100"           # 12 home phone
  "555-0199"           # 13 data phone
  "NOPASSWORD"         # 14 password (a made-up test caller has none)
  "10"                 # 15 security level
  "5"                  # 16 times on
  "$yesterday"         # 17 last call date
  "$((minutes * 60))"  # 18 seconds left today
  "$minutes"           # 19 minutes left today
  "GR"                 # 20 graphics: ANSI colour
  "23"                 # 21 screen length
  "N"                  # 22 expert mode
  "1,2,3"              # 23 conferences registered in
  "1"                  # 24 conference left for the door
  "12/31/99"           # 25 expiration date
  "1"                  # 26 user record number
  "Z"                  # 27 default protocol
  "0"                  # 28 uploads
  "0"                  # 29 downloads
  "0"                  # 30 kilobytes downloaded today
  "9999"               # 31 daily download limit in kilobytes
  "01/01/70"           # 32 birth date
  'C:\BBS\'            # 33 path to the main directory
  'C:\BBS\GEN\'        # 34 path to the general directory
  "Demo Sysop"         # 35 sysop's name
  "Tester"             # 36 caller's alias
  "00:00"              # 37 event time
  "Y"                  # 38 error-correcting connection
  "N"                  # 39 ANSI supported but caller wants no graphics
  "Y"                  # 40 record locking
  "7"                  # 41 default colour
  "0"                  # 42 time credits
  "$yesterday"         # 43 last new-files scan
  "$(date +%H:%M)"     # 44 time of this call
  "10:00"              # 45 time of the last call
  "9999"               # 46 most files a day
  "0"                  # 47 files downloaded today
  "0"                  # 48 kilobytes uploaded
  "0"                  # 49 kilobytes downloaded
  "A caller made up for trying the door"  # 50 comment
  "0"                  # 51 doors opened
  "0"                  # 52 messages left
)
tmp=$(mktemp "$(dirname "$file")/.door-sys.XXXXXX")
printf '%s\r\n' "${lines[@]}" >"$tmp"
mv "$tmp" "$file"
