# Empty dependencies file for laminor_make_documents.
# This may be replaced when dependencies are built.
