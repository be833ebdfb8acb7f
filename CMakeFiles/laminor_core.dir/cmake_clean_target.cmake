file(REMOVE_RECURSE
  "liblaminor_core.a"
)
