# Empty dependencies file for laminor_module_timing.
# This may be replaced when dependencies are built.
