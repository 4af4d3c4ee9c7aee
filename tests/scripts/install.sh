# cmake --install into a scratch prefix: the program in bin/, the desktop entry with its MIME types,
# the icon the program rendered, the manual page made from --help, the sample object.
source "$(dirname "$0")/lib.bash" "$@"
build="$(dirname "$BIN")"
[ -f "$build/cmake_install.cmake" ] || { echo "no cmake install script beside $BIN"; exit 77; }
cmake --install "$build" --prefix "$WORK/prefix" >/dev/null || fail "cmake --install"
p="$WORK/prefix"
"$p/bin/lumenar" --version | grep -q '^lumenar ' || fail "installed program"
desktop="$p/share/applications/lumenar.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
grep -qx 'Exec=lumenar %f' "$desktop" || fail "desktop Exec line"
grep -qx 'Icon=lumenar' "$desktop" || fail "desktop Icon line"
grep -q '^MimeType=.*image/x-3ds;' "$desktop" || fail "desktop MIME types"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop" || fail "desktop entry invalid"; fi
icon="$p/share/icons/hicolor/256x256/apps/lumenar.png"
[ "$(png_size "$icon")" = "256 256" ] || fail "icon size $(png_size "$icon")"
man="$p/share/man/man1/lumenar.1"
head -1 "$man" | grep -q '^\.TH LUMENAR 1' || fail "man page header"
# Every option and every key of --help is in the manual page.
"$BIN" --help | awk '/^  [^ ]/ {print $1}' | sort -u > "$WORK/words"
while read -r word; do
  grep -qF -- "$(printf '%s' "$word" | sed 's/-/\\-/g')" "$man" || fail "man page lacks $word"
done < "$WORK/words"
if command -v man >/dev/null; then
  MANWIDTH=100 man -l "$man" 2>/dev/null | grep -q 'F10, PrintScreen' || fail "man page does not render the keys"
fi
[ -f "$p/share/lumenar/sample.3ds" ] || fail "sample object"
exit 0
