# Empty dependencies file for laminor_host_platform.
# This may be replaced when dependencies are built.
