file(REMOVE_RECURSE
  "libbench_psd_builder.a"
)
