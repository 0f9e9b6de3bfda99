#!/usr/bin/env bash
# The headless program links no library of a display: none in its NEEDED
# list, none among what the loader brings with those (ldd). The window
# program beside it is read the same way and must need the widgets, so a
# reading that finds nothing fails too. Neither program brings at its start
# the libraries it loads at their first use (the database client, libcurl
# with its TLS stack, libcrypto, libarchive): a resident instance that never
# needs one never maps it.
set -euo pipefail
headless=$1
window=$2
display='libQt6(Gui|Widgets|OpenGL|XcbQpa)|libX11|libxcb|libxkbcommon|libGL|libEGL|libfontconfig|libfreetype'
failed=0
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

direct=$(needed "$headless")
echo "NEEDED of $headless:"
echo "$direct" | sed 's/^/  /'
if echo "$direct" | grep -Eq "^($display)"; then
  echo "FAILED: $headless needs a display library: $(echo "$direct" | grep -E "^($display)" | tr '\n' ' ')"
  failed=1
fi
echo "$direct" | grep -q '^libQt6Core' || { echo "FAILED: no libQt6Core in the NEEDED list; not read"; failed=1; }
loaded=$(ldd "$headless" | awk '{print $1}')
if echo "$loaded" | grep -Eq "^($display)"; then
  echo "FAILED: the loader brings display libraries: $(echo "$loaded" | grep -E "^($display)" | tr '\n' ' ')"
  failed=1
fi
needed "$window" | grep -q '^libQt6Widgets' || { echo "FAILED: $window does not need libQt6Widgets"; failed=1; }
on_first_use='libfbclient|libcurl|libcrypto|libssl|libarchive'
for program in "$headless" "$window"; do
  early=$(ldd "$program" | awk '{print $1}' | grep -E "^($on_first_use)" || true)
  if [ -n "$early" ]; then
    echo "FAILED: $program loads at its start what it loads at first use: $(echo "$early" | tr '\n' ' ')"
    failed=1
  fi
done
if [ "$failed" = 0 ]; then
  echo "1 passed, 0 failed"
else
  echo "0 passed, 1 failed"
fi
exit "$failed"
