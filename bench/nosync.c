// SPDX-License-Identifier: MIT
/* Preloaded into the editor (LD_PRELOAD) to show what its save costs
 * without waiting for the disk: fsync and fdatasync return at once. For
 * the benchmarks only; a save made with it is not durable. */
int fsync(int fd)
{
    (void)fd;
    return 0;
}

int fdatasync(int fd)
{
    (void)fd;
    return 0;
}
