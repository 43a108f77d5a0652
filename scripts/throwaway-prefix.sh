# Sourced by scripts/demo and bench/run: boots a throwaway Wine prefix, gone
# with everything in it when the script ends, and defines seed_registration.
work=$(mktemp -d -t vdtunreg.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
wine wineboot --init >/dev/null 2>&1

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

# Imports the full registration, as the product's installer leaves it.
seed_registration() { wine reg import "Z:${work//\//\\}\\registration.reg" >/dev/null 2>&1; }
