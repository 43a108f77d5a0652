# Sourced by scripts/demo and bench/run: boots a throwaway 64-bit Windows
# prefix, where the 32-bit vdtunreg.exe runs under WoW64 as it does on
# nearly every Windows machine, gone with everything in it when the script
# ends.  Defines wine64, the 64-bit loader (Debian keeps it off PATH), for
# the prefix's own 64-bit programs such as reg.exe, and seed_registration.
work=$(mktemp -d -t vdtunreg.XXXXXX)
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
# Now and then a new prefix's first boot fails at once for no cause of ours
# (on a busy machine: "could not load kernel32.dll"), and the same boot run
# again works: three tries, each failure said with Wine's own messages.  The
# output goes to a file, as Wine's services would hold a pipe open.
for attempt in 1 2 3; do
  if WINEDEBUG=-all,err+all "$wine64" wineboot --init >"$work/boot.log" 2>&1 && wineserver --wait &&
    [ -f "$WINEPREFIX/system.reg" ]; then
    break
  fi
  echo "throwaway-prefix: wineboot could not make a win64 prefix (attempt $attempt of 3):" >&2
  cat "$work/boot.log" >&2
  [ "$attempt" -lt 3 ] || exit 1
  wineserver -k 2>/dev/null || true   # this prefix's server only
  rm -rf "$WINEPREFIX"
done

cat >"$work/registration.reg" <<'EOF'
REGEDIT4

[HKEY_CLASSES_ROOT\.vdt]
@="Vardelmont.Document"

[HKEY_CLASSES_ROOT\Vardelmont.Document]
@="Vardelmont Document"

[HKEY_CLASSES_ROOT\Vardelmont.Document\shell]

[HKEY_CLASSES_ROOT\Vardelmont.Document\shell\open]

[HKEY_CLASSES_ROOT\Vardelmont.Document\shell\open\command]
@="\"C:\\Program Files\\Vardelmont\\vardelmont.exe\" \"%1\""
EOF

# Imports the full registration, as the product's 64-bit installer leaves it.
seed_registration() {
  "$wine64" reg import "Z:${work//\//\\}\\registration.reg" >"$work/seed.log" 2>&1 ||
    { echo "throwaway-prefix: reg import of the registration failed:" >&2; cat "$work/seed.log" >&2; return 1; }
}
