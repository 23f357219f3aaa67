"""What the runners run, one file per area: e2e_* (run_e2e), wine_*
(run_wine), release_* (run_release), scales (run_scales)."""
