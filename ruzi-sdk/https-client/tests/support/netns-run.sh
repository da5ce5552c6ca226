#!/bin/sh
# Runs a command in the current (fresh) network and mount namespace, entered
# with `unshare --net --mount`: brings loopback up and puts a private
# /etc/hosts in place, so tests own port 443 on 127.0.0.1 and ::1 and
# choose what the system resolver answers.
#   netns-run.sh <hosts file> <command> [args...]
set -eu
hosts="$1"
shift
mount --make-rprivate /
ip link set lo up
mount --bind "$hosts" /etc/hosts
exec "$@"
