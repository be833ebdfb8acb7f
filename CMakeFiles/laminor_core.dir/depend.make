# Empty dependencies file for laminor_core.
# This may be replaced when dependencies are built.
