file(REMOVE_RECURSE
  "liblaminor_host_platform.a"
)
