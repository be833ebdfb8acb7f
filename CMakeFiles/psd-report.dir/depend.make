# Empty dependencies file for psd-report.
# This may be replaced when dependencies are built.
