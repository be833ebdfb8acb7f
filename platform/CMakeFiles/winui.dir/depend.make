# Empty dependencies file for winui.
# This may be replaced when dependencies are built.
