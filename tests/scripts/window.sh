# The SDL window under Xvfb: its caption, and Esc quits.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb
start_window
quit_window
exit 0
