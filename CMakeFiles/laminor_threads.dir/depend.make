# Empty dependencies file for laminor_threads.
# This may be replaced when dependencies are built.
