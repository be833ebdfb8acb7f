# Empty dependencies file for Laminor.
# This may be replaced when dependencies are built.
