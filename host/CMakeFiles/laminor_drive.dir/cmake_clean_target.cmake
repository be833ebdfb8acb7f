file(REMOVE_RECURSE
  "liblaminor_drive.a"
)
