"""Reading Windows executables and resource files: resources, imports,
the application manifest and the version record."""
