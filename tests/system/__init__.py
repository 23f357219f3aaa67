"""The system checks: the built launcher on a private X server, under wine,
and the release, checked for what a user sees and gets.

Run from the top of the source tree, as modules:

    python3 -m tests.system.run_e2e      the Linux build on Xvfb (ctest e2e_xvfb)
    python3 -m tests.system.run_scales   the window at each display scale (ctest e2e_scales)
    python3 -m tests.system.run_wine     VXRTUNE.exe under wine (tests/wine/run-wine-checks.sh)
    python3 -m tests.system.run_release  the release under wine (tests/wine/run-release-checks.sh)
    python3 -m tests.system.run_stress   many starts and closes under wine, on demand
                                         (tools/windows/stress-start.sh)
    python3 -m tests.system.summary      the runners' closing lines summed (the Windows chain)
    python3 -m tests.system.screenshots  the README's screenshots
    python3 -m tests.system.xrun         a command on a private X server (the benchmark)
    python3 -m tests.system.bench        the benchmark's report (bench/run.sh)

The parts: session (the run's folder, homes, launchers, processes and its
clean-up), display (X server, input, window manager, the X binding), shots
(pixels, artwork probes, screenshots), wine (the prefix), a11y (texts
through the accessibility bus), pe (reading Windows executables and
resource files), release (the release's files, manifests, signatures,
shortcuts), scenarios (what the runners run, by area).
"""
