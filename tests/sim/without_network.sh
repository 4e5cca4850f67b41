#!/bin/sh
# Runs a test against the simulated power bank in a network namespace of its own, with nothing but
# a loopback: the program asks time servers whenever it connects, and whatever servers a test
# names, nothing may leave the machine. The user namespace lets a user without root make it.
exec unshare --net --map-root-user sh -c 'ip link set lo up && exec "$@"' without_network "$@"
