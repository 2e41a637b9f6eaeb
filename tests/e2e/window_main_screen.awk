# Reads a 640 x 200 picture as ImageMagick's txt: listing ("x,y: (r,g,b)  #RRGGBB ...") and checks
# it against the main screen: the three frames, the texts in their colours, black elsewhere.
# Prints the differences and exits 1 when there are any. `title` (awk -v) is the title row's text.

function box(x0, y0, x1, y1, colour,    x, y) {
  for (x = x0; x <= x1; x++) { want[x "," y0] = colour; want[x "," y1] = colour }
  for (y = y0; y <= y1; y++) { want[x0 "," y] = colour; want[x1 "," y] = colour }
}

# A text written from row, column in colour; `inked` when every non-blank character must show.
function text(row, column, colour, s, inked,    i, cell) {
  for (i = 1; i <= length(s); i++) {
    cell = row "," (column + i - 1)
    cell_colour[cell] = colour
    if (inked && substr(s, i, 1) != " ") needs_ink[cell] = 1
  }
}

BEGIN {
  split("000000 0000AA 00AA00 00AAAA AA0000 AA00AA AA5500 AAAAAA " \
        "555555 5555FF 55FF55 55FFFF FF5555 FF55FF FFFF55 FFFFFF", hex, " ")
  for (i = 1; i <= 16; i++) palette[i - 1] = "#" hex[i]
  box(90, 60, 540, 123, 12)
  box(86, 58, 544, 125, 9)
  box(100, 152, 535, 180, 1)
  text(4, 27, 14, title, 1)
  text(6, 29, 15, "xxxxxxxxxxxxxxxxxxxxxxx", 0)  # the credit line: its wording is free
  text(9, 14, 1, "F2 - Clear Status", 1)
  text(11, 14, 2, "F3 - Setup System", 1)
  text(13, 14, 3, "F4 - Hang Up Line", 1)
  text(15, 14, 4, "F5 - Dial the Bank", 1)
  text(9, 39, 5, "F6 - Transmit Account Number", 1)
  text(11, 39, 6, "F7 - Transmit Security Code", 1)
  text(13, 39, 7, "F8 - Transmit Touch Tone's", 1)
  text(15, 39, 8, "F9 - Change Your Password", 1)
  text(17, 30, 9, "ESCAPE - Exit Program", 1)
  text(19, 34, 14, "Status Window", 1)
  credit_ink = 0
}

/^[0-9]+,[0-9]+:/ {
  split($1, at, /[,:]/)
  x = at[1]; y = at[2]
  match($0, /#[0-9A-Fa-f]+/)
  got = toupper(substr($0, RSTART, 7))
  pixels++
  cell = (int(y / 8) + 1) "," (int(x / 8) + 1)
  if ((x "," y) in want) {
    expected = palette[want[x "," y]]
    ok = got == expected
  } else if (cell in cell_colour) {
    expected = palette[cell_colour[cell]] " or " palette[0]
    ok = got == palette[cell_colour[cell]] || got == palette[0]
    if (got == palette[cell_colour[cell]]) ink[cell] = 1
  } else {
    expected = palette[0]
    ok = got == expected
  }
  if (!ok && ++bad <= 10) printf "pixel %d,%d (cell %s) is %s, not %s\n", x, y, cell, got, expected
}

END {
  if (pixels != 640 * 200) { printf "read %d pixels, not 128000\n", pixels; exit 1 }
  for (cell in needs_ink) {
    if (!(cell in ink) && ++bad <= 20) printf "cell %s shows no character\n", cell
  }
  credit = 0
  for (cell in ink) if (cell ~ /^6,/) credit = 1
  if (!credit) { print "the credit line shows nothing"; bad++ }
  if (bad) { printf "%d differences\n", bad; exit 1 }
}
