file(REMOVE_RECURSE
  "liblaminor_threads.a"
)
