/* The practical limit of a whole process that fetches the screen: a plain C client that
   connects to 127.0.0.1:PORT, sends the screen query as vorn-scpi does, receives the
   definite-length block into a static buffer and, given FILE, writes its data bytes
   there. No checks beyond what it needs to stop. --chunk asks for at most BYTES per
   receive, as vorn-scpi does (32768); by default a receive takes all that is pending.
   usage: plain_client [--chunk BYTES] PORT [FILE] */

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static char buffer[32 << 20];

int main(int argc, char** argv)
{
    size_t chunk = sizeof buffer;
    if (argc > 2 && strcmp(argv[1], "--chunk") == 0) {
        chunk = (size_t)atol(argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (argc < 2 || argc > 3 || chunk == 0) {
        fprintf(stderr, "usage: plain_client [--chunk BYTES] PORT [FILE]\n");
        return 2;
    }
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons((unsigned short)atoi(argv[1]));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, (const struct sockaddr*)&addr, sizeof addr) != 0)
        return 1;
    static const char query[] = ":display:data? \n";
    if (send(fd, query, sizeof query - 1, 0) != (ssize_t)(sizeof query - 1))
        return 1;

    /* "#", the digit count, the length digits, the data, the LF. */
    size_t got = 0;
    size_t total = 0;
    while (total == 0 || got < total) {
        const size_t room = sizeof buffer - got;
        const ssize_t n = recv(fd, buffer + got, room < chunk ? room : chunk, 0);
        if (n <= 0)
            return 1;
        got += (size_t)n;
        if (total == 0 && got >= 2 && got >= 2 + (size_t)(buffer[1] - '0')) {
            const size_t digits = (size_t)(buffer[1] - '0');
            size_t length = 0;
            for (size_t i = 0; i < digits; ++i)
                length = length * 10 + (size_t)(buffer[2 + i] - '0');
            total = 2 + digits + length + 1;
            if (total > sizeof buffer)
                return 1;
        }
    }
    close(fd);

    if (argc == 3) {
        const size_t start = 2 + (size_t)(buffer[1] - '0');
        const size_t length = total - start - 1;
        const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || write(out, buffer + start, length) != (ssize_t)length || close(out) != 0)
            return 1;
    }
    return 0;
}
