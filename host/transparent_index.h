// The Transparent Index resource (1047) of an indexed-colour document: the
// palette entry that stands for transparent pixels. The module reports the
// resource but does not hand it to the host, so the host reads it from the
// file's image resources itself.
#pragma once

// The entry (0-255), or -1 when the document names none or its resources
// cannot be walked.
int find_transparent_index(const char *path);
