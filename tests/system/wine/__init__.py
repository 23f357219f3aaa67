"""The private wine prefixes the Windows checks run in."""
