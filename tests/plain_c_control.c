/* The control for the strictest judge: lurno's job as a plain C program on
   musl, with open, read, write and close alone, which such a judge lets
   through where it stops glibc's start. Digits least significant first. */
#include <fcntl.h>
#include <unistd.h>

static char a[10000], b[10000], c[10000], text[10001];

int main(void) {
    char count[32];
    const int dat = open("lurno.dat", O_RDONLY);
    const ssize_t got = dat < 0 ? -1 : read(dat, count, sizeof count - 1);
    int n = 0;
    for (ssize_t i = 0; i < got && count[i] >= '0' && count[i] <= '9'; i++)
        n = n * 10 + (count[i] - '0');
    a[0] = 1;
    b[0] = 2;
    int length = 1;
    for (int i = 3; i <= n; i++) {
        int carry = 0;
        for (int d = 0; d < length; d++) {
            const int sum = a[d] + b[d] + carry;
            c[d] = (char)(sum % 10);
            carry = sum / 10;
        }
        if (carry > 0)
            c[length++] = (char)carry;
        for (int d = 0; d < length; d++) {
            a[d] = b[d];
            b[d] = c[d];
        }
    }
    const char* last = n == 1 ? a : b;
    for (int d = 0; d < length; d++)
        text[d] = (char)('0' + last[length - 1 - d]);
    text[length] = '\n';
    const int sol = open("lurno.sol", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    return sol < 0 || write(sol, text, (size_t)length + 1) != length + 1 || close(sol) != 0;
}
