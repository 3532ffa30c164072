#!/bin/sh
# Runs one test in a network namespace of its own with only loopback up. Suites that start the
# SDK's relay agent on its fixed loopback ports (or servers of their own on fixed ports) can
# then run side by side instead of one after another. exec keeps the test's process id, so
# CTest's time-out still ends the test itself.
exec unshare --net sh -c 'ip link set lo up && exec "$@"' own-netns "$@"
