# Empty dependencies file for laminor_read_timing.
# This may be replaced when dependencies are built.
