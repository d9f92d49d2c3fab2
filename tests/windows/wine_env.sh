# Sourced inside the network namespace that ./tolva.sh makes for Wine (loopback only): brings lo up
# and makes a Wine prefix for this run alone. Wine's sockets belong to wineserver, so the server
# starts here, inside the namespace, and is ended with the prefix on exit.
WINE=${TOLVA_WINE:-/usr/lib/wine/wine64}
WINESERVER=$(dirname "$WINE")/wineserver

ip link set lo up

# No Mono or Gecko prompts, no debug chatter.
WINEPREFIX=$(mktemp -d /tmp/tolva-wine-XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_cleanup() { "$WINESERVER" -k 2>/dev/null; rm -rf "$WINEPREFIX"; }
trap wine_cleanup EXIT

wine_started=$(date +%s%N)
"$WINE" wineboot --init >/dev/null 2>&1
echo "Wine prefix ready in $(( ($(date +%s%N) - wine_started) / 1000000 )) ms"
