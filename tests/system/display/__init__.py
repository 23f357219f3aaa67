"""A private X server, real input through xdotool, a window manager, and the
thin binding of libX11 that looks at the screen."""
