#!/bin/sh
# Draws the Fjellstad coverage map with the kform command, renders the SVG in
# headless Chromium and checks the screenshot: the page must show the blue
# area polygon, the dark common points, the orange extra points and the red
# shift arrows.
# usage: render_map.sh KFORM_COMMAND
set -eu
kform=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '58.20 7.70\n58.30 7.60\n' > "$work/positions.txt"
printf 'SONE 32 AKSE 2 P,N,E\nEKS1 6451814.663 423331.937 22480.961 -40544.596\nEKS2 6457170.466 435177.569 27946.536 -28745.141\n' > "$work/extra.txt"
"$kform" --extra "$work/extra.txt" map "$work/map.svg" "$work/positions.txt"
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$work/profile" --window-size=1100,1100 \
    --screenshot="$work/map.png" "file://$work/map.svg" >"$work/chromium.log" 2>&1
python3 - "$work/map.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
pos, chunks, width = 8, [], 0
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR":
        width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        assert depth == 8 and colour in (2, 6), "unexpected PNG format"
        bpp = 3 if colour == 2 else 4
    elif kind == b"IDAT":
        chunks.append(body)
    pos += 12 + n
raw = zlib.decompress(b"".join(chunks))
stride = width * bpp
prev = bytearray(stride)
counts = {"blue fill": 0, "dark point": 0, "red arrow": 0, "orange point": 0}
for y in range(height):
    f = raw[y * (stride + 1)]
    line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    prev = line
    for x in range(0, stride, bpp):
        r, g, bl = line[x], line[x + 1], line[x + 2]
        if (r, g, bl) == (0xea, 0xf2, 0xfb): counts["blue fill"] += 1
        elif r < 60 and g < 100 and bl > 90 and bl < 140: counts["dark point"] += 1
        elif r > 170 and g < 90 and bl < 70: counts["red arrow"] += 1
        elif r > 200 and 100 < g < 150 and bl < 60: counts["orange point"] += 1
print(counts)
assert counts["blue fill"] > 10000, "area polygon not drawn"
assert counts["dark point"] > 100, "common points not drawn"
assert counts["red arrow"] > 50, "shift arrows not drawn"
assert counts["orange point"] > 20, "extra points not drawn"
print("map renders")
PY

# Every text of the picture (title, scale bar, legend, caption) lies inside
# it as the browser lays it out: the SVG inline in a page whose script
# measures each text against the picture.
draw_and_measure() {
    svg=$1
    {
        printf '<!DOCTYPE html><html><body style="margin:0">'
        sed '1d' "$svg"
        cat <<'HTML'
<pre id="result"></pre><script>
const svg = document.querySelector("svg"), box = svg.getBoundingClientRect(), out = [];
for (const t of svg.querySelectorAll("text")) {
  const r = t.getBoundingClientRect();
  if (r.left < box.left || r.right > box.right || r.top < box.top || r.bottom > box.bottom)
    out.push("OUTSIDE " + JSON.stringify(t.textContent) + " " + Math.round(r.left) + ".." +
             Math.round(r.right) + " x " + Math.round(r.top) + ".." + Math.round(r.bottom) +
             " in " + Math.round(box.width) + " x " + Math.round(box.height));
}
out.push("measured " + svg.querySelectorAll("text").length + " texts");
document.getElementById("result").textContent = out.join(" | ");
</script></body></html>
HTML
    } >"$work/page.html"
    chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$work/profile" --dump-dom "file://$work/page.html" 2>"$work/chromium-dom.log" >"$work/dom.html"
    grep -o '<pre id="result">[^<]*</pre>' "$work/dom.html" >"$work/result" || true
    cat "$work/result"
    grep -q "measured [1-9][0-9]* texts" "$work/result" || { echo "no texts measured"; exit 1; }
    if grep -q OUTSIDE "$work/result"; then echo "text runs out of the picture"; exit 1; fi
}
draw_and_measure "$work/map.svg"
# A narrow area with long names: the national build around one position,
# with the file's system given and a long file name.
long="$work/positions-of-the-survey-of-the-harbour-and-the-old-town-in-ngo1948-axis-three.txt"
printf '59.91 10.75\n' > "$long"
"$kform" --build norge --from euref89-geo+nn2000 map "$work/national.svg" "$long"
draw_and_measure "$work/national.svg"
echo "texts inside the picture"
