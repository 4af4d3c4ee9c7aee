# Every #include "..." under src/ names a folder its own folder may use (table in layers.txt).
source "$(dirname "$0")/lib.bash" "$@"
table="$SRC/tests/scripts/layers.txt"
[ -d "$SRC/src" ] || fail "no src/ under $SRC"
awk -v table="$table" -v src="$SRC/src/" '
  # The folder of a path relative to src/: "app/platform" for its files, otherwise the first component.
  function folder(path) { return path ~ /^app\/platform\// ? "app/platform" : substr(path, 1, index(path, "/") - 1) }
  BEGIN {
    while ((getline line < table) > 0) {
      sub(/#.*/, "", line)
      if (line !~ /:/) continue
      name = line; sub(/:.*/, "", name); gsub(/[ \t]/, "", name)
      rest = line; sub(/^[^:]*:/, "", rest)
      known[name] = 1
      allowed[name, name] = 1
      n = split(rest, uses, /[ \t]+/)
      for (i = 1; i <= n; ++i) {
        if (uses[i] == "") continue
        if (!(uses[i] in known)) { printf "%s: %s may use %s, which is not on an earlier line\n", table, name, uses[i]; bad = 1 }
        allowed[name, uses[i]] = 1
      }
    }
  }
  FNR == 1 { file = FILENAME; sub("^" src, "", file); from = folder(file)
             if (!(from in known)) { printf "src/%s: folder %s is not in the layer table\n", file, from; bad = 1 } }
  /^[ \t]*#[ \t]*include[ \t]*"/ {
    target = $0; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
    to = index(target, "/") ? folder(target) : ""
    if (to == "" || !(to in known)) { printf "src/%s:%d: #include \"%s\" names no folder of the layer table\n", file, FNR, target; bad = 1 }
    else if (!((from, to) in allowed)) { printf "src/%s:%d: %s may not include %s (\"%s\")\n", file, FNR, from, to, target; bad = 1 }
  }
  END { exit bad }
' $(find "$SRC/src" -name '*.h' -o -name '*.cpp' | sort) || fail "include lines that point at a folder their layer may not use (above)"
exit 0
