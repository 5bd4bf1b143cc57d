// The control for the confinement tests: lurno's job done the way a beginner
// would write it, with nothing but the standard library. Whatever a judge's
// limits do to this program, they do to any program; only what they do to
// lurno and not to this one is lurno's own doing.
#include <fstream>

// 9,999 digits at the largest count; static, as a judge's stack may be small.
static int a[10000], b[10000], c[10000];

int main() {
    int n = 0;
    std::ifstream in("lurno.dat");
    in >> n;
    std::ofstream out("lurno.sol");
    if (n == 1 || n == 2) {
        out << n << "\n";
        return 0;
    }
    // Least significant digit first, so a carry can grow the number at the end.
    a[0] = 1;
    b[0] = 2;
    int len = 1;
    for (int i = 3; i <= n; i++) {
        int carry = 0;
        for (int d = 0; d < len; d++) {
            int sum = a[d] + b[d] + carry;
            c[d] = sum % 10;
            carry = sum / 10;
        }
        if (carry > 0) {
            c[len] = carry;
            len++;
        }
        for (int d = 0; d < len; d++) {
            a[d] = b[d];
            b[d] = c[d];
        }
    }
    for (int d = len - 1; d >= 0; d--)
        out << b[d];
    out << "\n";
    return 0;
}
