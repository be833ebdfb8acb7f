# Empty dependencies file for laminor_make_big_document.
# This may be replaced when dependencies are built.
