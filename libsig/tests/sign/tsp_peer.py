#!/usr/bin/python3
# The time-stamp authority of the time-stamp tests (../tsp/tsp_peer.py), run from here so
# that the signing tests start the same authority.
import os
import runpy

runpy.run_path(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tsp", "tsp_peer.py"),
               run_name="__main__")
