# Empty compiler generated dependencies file for laminor_bench.
# This may be replaced when dependencies are built.
