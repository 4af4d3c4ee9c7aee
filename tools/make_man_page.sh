#!/usr/bin/env bash
# Writes the manual page lumenar(1) from the program's --help text: the usage line becomes the
# synopsis, the option lines the OPTIONS section, the key table the KEYS section.
# Usage: tools/make_man_page.sh LUMENAR_BINARY > lumenar.1
set -euo pipefail
help=$("$1" --help)
version=$("$1" --version | awk '{print $2}')
# Text for troff: backslashes doubled, a leading dot or quote escaped, hyphens of options kept.
escape() { sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/" -e 's/-/\\-/g'; }
{
  echo ".TH LUMENAR 1 \"\" \"lumenar $version\" \"User Commands\""
  echo ".SH NAME"
  echo "lumenar \\- software 3\\-D renderer and mesh workbench"
  echo ".SH SYNOPSIS"
  echo "$help" | sed -n 's/^usage: //p' | escape | sed 's/^lumenar /.B lumenar\n/'
  echo ".SH DESCRIPTION"
  echo "One window with a render area, a 33\\-button panel and a curve editor, one triangle mesh at a time"
  echo "(3DS or ASC file, or a built\\-in generator), 21 draw modes rasterised on the CPU. With"
  echo ".B \\-\\-headless"
  echo "and"
  echo ".BR \\-\\-script ,"
  echo "it runs without a display, so every picture can be reproduced exactly."
  echo ".SH OPTIONS"
  # Option lines: two blanks, the option, two or more blanks, what it does; a line indented further
  # goes on with the text of the option above it.
  echo "$help" | awk '/^Keys/ {exit} /^  [^ ]/ {if (line != "") print line; line = $0; next}
                      /^   +[^ ]/ {sub(/^ +/, " "); line = line $0} END {if (line != "") print line}' | escape |
    sed -E 's/^  (.*[^ ])  +(.*)$/.TP\n.B \1\n\2/'
  echo ".SH KEYS"
  echo "$help" | sed -n '/^Keys/,$p' | head -1 | sed 's/:$/./' | escape
  echo "$help" | sed -n '/^Keys/,$p' | tail -n +2 | escape |
    sed -E 's/^  (.*[^ ])  +(.*)$/.TP\n.B \1\n\2/; s/^  (\S+) (\S.*)$/.TP\n.B \1\n\2/'
  echo ".SH FILES"
  echo "F8 (\"save obj.\") writes object.asc and object.3ds, O writes object.obj, object.ply and"
  echo "object.stl, F10 and PrintScreen write lumenar\\-YYYYMMDD\\-HHMMSS.png, all in the current directory."
}
