/* The floor of a purge: users.dat read in 64 KiB blocks, the records that stay written to
   Temp.Dat in 64 KiB blocks, each removed alias written to standard output, the new file
   made durable and renamed over the old. The same judgement as maint's: months of 31 days,
   years of 365. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { record = 1070, block = 65536 };

static long day_number(unsigned m, unsigned d, unsigned y) { return 31L * m + 365L * y + d; }

int main(int argc, char **argv) {
    long limit = argc > 1 ? atol(argv[1]) : 60;
    time_t now = time(NULL);
    struct tm t;
    localtime_r(&now, &t);
    long today = day_number(t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
    int in = open("users.dat", O_RDONLY), out = open("Temp.Dat", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) return 1;
    static unsigned char rbuf[block + record], wbuf[block];
    size_t have = 0, wlen = 0;
    ssize_t n;
    while ((n = read(in, rbuf + have, block)) > 0) {
        have += (size_t)n;
        size_t at = 0;
        for (; have - at >= record; at += record) {
            const unsigned char *r = rbuf + at;
            uint16_t m, d, y;
            memcpy(&m, r + 1041, 2), memcpy(&d, r + 1043, 2), memcpy(&y, r + 1045, 2);
            if (today - day_number(m, d, y) > limit) {
                printf("removed %.*s (last call %u/%u/%u)\n", r[511] > 14 ? 14 : r[511], (const char *)r + 512, m, d, y);
                continue;
            }
            size_t put = 0;
            while (put < record) {
                size_t room = block - wlen, take = record - put < room ? record - put : room;
                memcpy(wbuf + wlen, r + put, take);
                wlen += take, put += take;
                if (wlen == block) {
                    if (write(out, wbuf, wlen) != (ssize_t)wlen) return 1;
                    wlen = 0;
                }
            }
        }
        memmove(rbuf, rbuf + at, have - at);
        have -= at;
    }
    if (wlen && write(out, wbuf, wlen) != (ssize_t)wlen) return 1;
    if (fsync(out) != 0 || close(out) != 0 || close(in) != 0) return 1;
    if (rename("Temp.Dat", "users.dat") != 0) return 1;
    return fflush(stdout) != 0;
}
