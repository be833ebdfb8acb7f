# Empty dependencies file for laminor_png_document.
# This may be replaced when dependencies are built.
