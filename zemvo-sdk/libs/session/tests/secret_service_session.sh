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
# A keyring the bus starts on demand must see the throwaway home too, not
# the one the bus was started with.
dbus-update-activation-environment HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_RUNTIME_DIR
printf 'keyring-password' | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
# The daemon returns before it owns its bus name; a command that asked
# earlier would have the bus start a second keyring. Wait (bounded) until
# the name is taken.
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; do
  tries=$((tries + 1))
  [ "$tries" -lt 200 ] || { echo "secret service did not start" >&2; exit 1; }
  sleep 0.05
done
"$@"
"$@"
