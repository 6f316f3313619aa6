#!/bin/sh
# Runs a command on a private virtual X display, the way the GUI tests expect.
export GDK_BACKEND=x11
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
