# Empty dependencies file for bench_psd_builder.
# This may be replaced when dependencies are built.
