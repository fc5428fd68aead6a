// The baseline of bench/idle_cpu.py: a program that only waits for a key on
// its terminal, 100 ms at a time, as an idle front end at best would.
#include <poll.h>
#include <unistd.h>

int main() {
    pollfd key{STDIN_FILENO, POLLIN, 0};
    for (;;) {
        if (::poll(&key, 1, 100) > 0) {
            char byte = 0;
            if (::read(STDIN_FILENO, &byte, 1) <= 0) return 0;
        }
    }
}
