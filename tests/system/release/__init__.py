"""Checks of a release's files: artefacts, package manifests, signatures,
time stamps and shortcuts."""
