#!/bin/sh
# Installs the build tree into a temporary prefix, then builds a tiny C host
# against it twice (pkg-config and find_package) and runs both; checks the
# pkg-config file of a multiarch library folder.
set -eu
build=$1
src=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
lib=$(ls -d "$work"/prefix/lib*/ | head -n 1)
export PKG_CONFIG_PATH="$lib/pkgconfig"
cc ${CFLAGS:-} -o "$work/host_pc" "$src/host.c" $(pkg-config --cflags --libs kform) ${LDFLAGS:-} \
  -Wl,-rpath,"$lib"
"$work/host_pc"
cmake -S "$src" -B "$work/host" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_BUILD_RPATH="$lib" >"$work/host-configure.log"
cmake --build "$work/host" >"$work/host-build.log"
"$work/host/host"
test -x "$work/prefix/bin/kform"
# The manual page and the bash completion go with the command.
test -f "$work/prefix/share/man/man1/kform.1"
test -f "$work/prefix/share/bash-completion/completions/kform"
"$work/prefix/bin/kform" --version | grep -q "^kform [0-9]"
"$work/prefix/bin/kform" info | grep -q Fjellstad
# The national height models are installed and used by default.
"$work/prefix/bin/kform" info | grep -q "$work/prefix/share/kform/href2018b_nn2000.bin (file present)"
echo "60 10 100" | "$work/prefix/bin/kform" convert euref89-geo+nn1954 euref89-geo+nn2000 | grep -q " 100.1480$"
# KFORM_PYTHON_ENV: variables python3 needs to load the libraries (sanitizer
# runtimes), separated by semicolons.
# The module is built for Debian's python3 when pybind11 is there.
py=python3
[ -x /usr/bin/python3 ] && py=/usr/bin/python3
if ls "$work"/prefix/lib/python3/dist-packages/kform/_kform*.so >"$work/module" 2>&1; then
  env $(echo "${KFORM_PYTHON_ENV:-}" | tr ';' ' ') PYTHONPATH="$work/prefix/lib/python3/dist-packages" \
    "$py" -c "import kform; assert kform.build_info()['version'] == (1, 0); assert kform.geoid_model_name() == '$work/prefix/share/kform/href2018b_nn2000.bin'"
fi
# A multiarch library folder lies one level deeper: the pkg-config file must
# climb one level more to find the prefix.
cmake -S "$src/../.." -B "$work/multiarch" -DCMAKE_INSTALL_LIBDIR=lib/x86_64-linux-gnu \
  -DKFORM_BUILD_TESTS=OFF -DKFORM_BUILD_BENCH=OFF >"$work/multiarch.log"
grep -qx 'prefix=${pcfiledir}/../../..' "$work/multiarch/kform.pc"
echo "installed tree works"
