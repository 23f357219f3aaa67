#pragma once

class QImage;

// The 128 x 128 application icon: the logo on a dark rounded tile, so it
// stands out on light and dark task bars alike. Transparent outside the tile.
// scale 2 gives 256 x 256.
QImage applicationIcon(int scale = 1);
