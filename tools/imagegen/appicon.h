#pragma once

class QImage;

// The 128 x 128 application icon: the logo on a dark rounded tile, so it
// stands out on light and dark task bars alike. Transparent outside the tile.
QImage applicationIcon();
