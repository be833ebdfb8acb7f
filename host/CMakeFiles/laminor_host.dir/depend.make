# Empty dependencies file for laminor_host.
# This may be replaced when dependencies are built.
