# Empty dependencies file for laminor.
# This may be replaced when dependencies are built.
