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
"$wine64" wineboot --init >/dev/null 2>&1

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
seed_registration() { "$wine64" reg import "Z:${work//\//\\}\\registration.reg" >/dev/null 2>&1; }
