"""Pixels: PNG and BMP reading and writing, the artwork probes, and
screenshots of a whole screen."""
