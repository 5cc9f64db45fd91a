/* The least any converter does: read the picture, write that many bytes
 * under a temporary name and rename them over the output, linked as ours is
 * (the C library loaded at start). No conversion can run faster than this;
 * it shows how much of a target is left for the work itself.
 *   bench_copy PICTURE OUTPUT */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

enum { largest_picture = 1 << 20 };
static char picture[largest_picture];

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int in = open(argv[1], O_RDONLY);
    const ssize_t size = in < 0 ? -1 : read(in, picture, sizeof picture);
    if (size < 0) return 1;
    close(in);
    const char* const partial = ".partial-copy";
    const int out = open(partial, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || write(out, picture, (size_t)size) != size || close(out) != 0) return 1;
    return rename(partial, argv[2]) == 0 ? 0 : 1;
}
