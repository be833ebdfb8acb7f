#!/bin/sh
# Checks the Windows module's import and export tables as the system loader
# sees them: a 32-bit DLL that imports only KERNEL32, USER32 and msvcrt (its
# C++ runtime is linked in) and exports PluginMain under that plain name,
# beside host aids named laminor_*.
#     tests/win/check-module-imports.sh build-win/Laminor.8bi
set -eu

module=${1:?usage: $0 MODULE}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

headers=$("$objdump" -p "$module") || { echo "FAIL: $objdump cannot read $module"; exit 1; }

printf '%s\n' "$headers" | grep -q 'file format pei-i386' || fail "$module is not a 32-bit PE file"
printf '%s\n' "$headers" | sed -n '/^Characteristics/,/^$/p' | grep -qx '[[:space:]]*DLL' \
    || fail "$module is not marked as a DLL"

imports=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:lower:]' '[:upper:]' | sort | tr '\n' ' ')
[ "$imports" = "KERNEL32.DLL MSVCRT.DLL USER32.DLL " ] \
    || fail "imports are '$imports', not KERNEL32.DLL MSVCRT.DLL USER32.DLL"

# The names of the export table, one per line after its heading.
exports=$(printf '%s\n' "$headers" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' | tr '\n' ' ')
# PluginMain, and beside it only the host aids, all named laminor_*.
case " $exports" in *" PluginMain "*) ;; *) fail "PluginMain is not exported (exports '$exports')" ;; esac
for name in $exports; do
    case "$name" in
        PluginMain|laminor_*) ;;
        *) fail "export '$name' is neither PluginMain nor a laminor_ host aid" ;;
    esac
done

if [ "$failures" -ne 0 ]; then
    echo "module tables: $failures failed"
    exit 1
fi
echo "module tables: ok (imports $imports; export $exports)"
