"""The project's tests; the Python checks are the package tests.system."""
