file(REMOVE_RECURSE
  "liblaminor_host.a"
)
