// psd-report: the structure report of documents, from the parser alone.
// Standard output gets the report, standard error the problems found.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "psd/document.h"

static const char *base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: psd-report FILE...\n");
        return 2;
    }
    static DocumentHeader header;
    int status = 0;
    for (int i = 1; i < argc; i++) {
        int fd = open(argv[i], O_RDONLY);
        if (fd < 0) {
            fprintf(stderr, "psd-report: can't open %s\n", argv[i]);
            status = 2;
            continue;
        }
        Stream stream;
        stream_open(&stream, (FileHandle)fd, stream_buffer_size);
        if (!parse_document(&stream, base_name(argv[i]), &header))
            status = 1;
        stream_close(&stream);
        fflush(stdout);
        close(fd);
    }
    release_layers(&header);
    return status;
}
