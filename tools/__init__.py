"""The project's scripts; tools.release holds the release's programs, which the
release checks also import."""
