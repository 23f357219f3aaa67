"""Screenshots of a whole private screen, for people to look at."""

import os
import subprocess

from . import pixels

# The task bar in a screenshot: the grey of a dark Windows task bar.
TASK_BAR = (0x2B, 0x2B, 0x2B, 255)


def save_screen(x, screen, path, work_area):
    """The whole screen as a PNG at half its size, the task bar drawn where
    the free area ends."""
    width, height = screen
    image = x.grab(0, 0, width, height).to_image()
    for y in range(work_area[1] + work_area[3], height):
        image.rows[y] = [TASK_BAR] * width
    full = path + '.full.png'
    pixels.write_png(full, image)
    subprocess.run(['convert', full, '-resize', '50%', path], check=True)
    os.remove(full)
