# Empty dependencies file for laminor_drive.
# This may be replaced when dependencies are built.
