#!/usr/bin/env bash
# KESTRAVO.COM, from its first byte up to the end of the CPU decision (the
# symbol kestravo_cpu_decided), decodes as 8086 code: no instruction there
# has an opcode that the 8086 does not have. Those are, in real mode, the
# 0Fh escape (286 and later), 60h-6Fh (pusha, popa, bound, push of an
# immediate, imul by an immediate, ins, outs; the 386's FS, GS, operand and
# address size prefixes), C0h and C1h (shifts by an immediate), C8h and C9h
# (enter, leave).
#
#   start_decodes.sh KESTRAVO.COM <its ELF file> <objdump> <nm>
set -euo pipefail
com=$1 elf=$2 objdump=$3 nm=$4

end=$("$nm" "$elf" | awk '$3 == "kestravo_cpu_decided" { print $1 }')
[ -n "$end" ] || { echo "FAIL: $elf has no symbol kestravo_cpu_decided" >&2; exit 1; }
start=$("$nm" "$elf" | awk '$3 == "_start" { print $1 }')
[ "$start" = 00000100 ] || { echo "FAIL: _start is at $start, not at 100h where DOS starts a .COM" >&2; exit 1; }

listing=$("$objdump" -D -b binary -m i8086 --adjust-vma=0x100 --start-address=0x100 \
          --stop-address="0x$end" "$com" | grep -E '^ +[0-9a-f]+:')
echo "$listing"
[ -n "$listing" ] || { echo "FAIL: nothing decoded" >&2; exit 1; }

status=0
while IFS=$'\t' read -r address bytes text; do
  first=""
  for byte in $bytes; do
    case $byte in
      26|2e|36|3e|f0|f2|f3) continue ;;  # segment, lock and repeat prefixes of the 8086
    esac
    first=$byte
    break
  done
  case $first in
    0f|6[0-9a-f]|c[01]|c[89])
      echo "FAIL: at ${address%:} the opcode $first, which the 8086 does not have: $bytes $text" >&2
      status=1 ;;
  esac
  if [[ $text == *"(bad)"* ]]; then
    echo "FAIL: at ${address%:} bytes that do not decode: $bytes" >&2
    status=1
  fi
done <<<"$listing"
last=$(tail -n1 <<<"$listing")
[[ $last == *"int "*"0x21"* ]] || { echo "FAIL: the decoded part does not end in the INT 21h that ends the program: $last" >&2; status=1; }
[ $status -eq 0 ] && echo "PASS: 100h to ${end#0000}h decodes as 8086 code"
exit $status
