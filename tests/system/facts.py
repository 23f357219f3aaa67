"""The project's facts as the build knows them: name, version, the settings
record's name, the models in button order and the real tools' sizes. They
are set once, at the top of CMakeLists.txt; the configuration writes them
into vxrtune_facts.json in the build folder, which this module reads.

A runner calls load() (or load_beside() with the built program, which lies at
the top of its build folder) before anything reads facts.MODELS and the
others; reading one earlier is an error, not a guess."""

import json
import os

FILE_NAME = 'vxrtune_facts.json'

# Attribute name -> key in the file.
_KEYS = {
    'NAME': 'name',
    'VERSION': 'version',                    # all four numbers, as in the version record
    'VERSION_LABEL': 'version_label',        # the About dialog's label
    'RELEASE_VERSION': 'release_version',    # in the release artefacts' names
    'SETTINGS_ORGANISATION': 'settings_organisation',
    'SETTINGS_APPLICATION': 'settings_application',
    'MODELS': 'models',                      # in button order
    'TOOL_SIZES': 'tool_sizes',              # model -> bytes of its real tool
}

_facts = None


def load(build_dir):
    """Reads the facts of the build in build_dir; SystemExit when it has none."""
    global _facts
    path = os.path.join(build_dir, FILE_NAME)
    try:
        with open(path, encoding='utf-8') as f:
            _facts = json.load(f)
    except (OSError, ValueError) as e:
        raise SystemExit('cannot read the project facts %s (%s): configure the build first' % (path, e))
    return _facts


def load_beside(program):
    """load() for the build folder holding the built program."""
    return load(os.path.dirname(os.path.abspath(program)))


def __getattr__(name):
    if name not in _KEYS:
        raise AttributeError(name)
    if _facts is None:
        raise RuntimeError('facts.%s read before facts.load()' % name)
    return _facts[_KEYS[name]]
