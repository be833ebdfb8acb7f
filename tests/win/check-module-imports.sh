#!/bin/sh
# Checks a Windows build's import and export tables as the system loader
# sees them.
#     tests/win/check-module-imports.sh build-win/Laminor.8bi
#     tests/win/check-module-imports.sh --program build-win/laminor.exe
# The module: a 32-bit DLL that imports only KERNEL32, USER32 and msvcrt (its
# C++ runtime, and any library it uses, is linked in) and exports PluginMain
# under that plain name, beside host aids named laminor_*.
# With --program, a 32-bit program that imports only DLLs that come with
# Windows itself: libpng, libtiff, zlib and the C++ runtime are linked in, so
# laminor.exe runs with nothing beside it but the module.
set -eu

kind=module
if [ "${1:-}" = --program ]; then
    kind=program
    shift
fi
file=${1:?usage: $0 [--program] FILE}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

headers=$("$objdump" -p "$file") || { echo "FAIL: $objdump cannot read $file"; exit 1; }

printf '%s\n' "$headers" | grep -q 'file format pei-i386' || fail "$file is not a 32-bit PE file"
is_dll=0
printf '%s\n' "$headers" | sed -n '/^Characteristics/,/^$/p' | grep -qx '[[:space:]]*DLL' && is_dll=1

imports=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:lower:]' '[:upper:]' | sort | tr '\n' ' ')

if [ "$kind" = program ]; then
    [ "$is_dll" -eq 0 ] || fail "$file is marked as a DLL, not a program"
    for dll in $imports; do
        case "$dll" in
            KERNEL32.DLL|USER32.DLL|GDI32.DLL|ADVAPI32.DLL|SHELL32.DLL|MSVCRT.DLL) ;;
            *) fail "$file imports $dll, which does not come with Windows" ;;
        esac
    done
    if [ "$failures" -ne 0 ]; then
        echo "program imports: $failures failed"
        exit 1
    fi
    echo "program imports: ok ($imports)"
    exit 0
fi

[ "$is_dll" -eq 1 ] || fail "$file is not marked as a DLL"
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
