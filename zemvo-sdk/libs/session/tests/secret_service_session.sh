#!/bin/sh
# Runs the given command twice inside a private D-Bus session with its own
# unlocked GNOME keyring (a real Secret Service provider), in a throwaway
# home folder. Usage: secret_service_session.sh <home> <command...>
set -e
home="$1"
shift
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
printf 'keyring-password' | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
"$@"
"$@"
