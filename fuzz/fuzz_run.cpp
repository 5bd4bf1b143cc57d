// The whole run on arbitrary lurno.dat bytes, in a private directory: either
// exit status 0, silence and the exact term in lurno.sol, or status 1, one
// "lurno: " line and an empty lurno.sol. The term is checked against
// Fibonacci numbers computed by fast doubling modulo three primes, and its form
// (digits only, no leading zero, one line end) directly.
#include "arithmetic.h"
#include "expected_count.h"
#include "run.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

using u64 = std::uint64_t;

// Below 2^31, so that products of residues fit in 64 bits.
constexpr u64 primes[] = {2147483647, 1000000007, 998244353};

// F(k) and F(k + 1) modulo p, by F(2k) = F(k) (2 F(k+1) - F(k)) and
// F(2k+1) = F(k)^2 + F(k+1)^2.
void fibonacci_pair(u64 k, u64 p, u64& f, u64& g) {
    f = 0;
    g = 1;
    for (int bit = 63; bit >= 0; --bit) {
        const u64 doubled = f * ((2 * g + p - f) % p) % p;
        const u64 doubled_next = (f * f + g * g) % p;
        f = doubled;
        g = doubled_next;
        if ((k >> bit) & 1) {
            const u64 next = (f + g) % p;
            f = g;
            g = next;
        }
    }
}

bool is_term(const std::string& text, std::int32_t n) {
    if (text.size() < 2 || text.back() != '\n' || text[0] == '0')
        return false;
    const std::string digits = text.substr(0, text.size() - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    for (const u64 p : primes) {
        u64 residue = 0;
        for (const char d : digits)
            residue = (residue * 10 + static_cast<u64>(d - '0')) % p;
        u64 f = 0, g = 0;
        fibonacci_pair(static_cast<u64>(n) + 1, p, f, g); // t(n) = F(n + 1)
        if (residue != f)
            return false;
    }
    return true;
}

std::string contents(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

char directory[] = "/tmp/lurno-fuzz-XXXXXX";

void remove_directory() {
    for (const char* name : {"lurno.dat", "lurno.sol", "said"})
        std::remove((std::string(directory) + "/" + name).c_str());
    std::remove(directory);
}

// The run works in the private directory, and the fuzzer in the directory
// it was started in: its corpus and findings may be named relative to it.
class in_private_directory {
  public:
    in_private_directory() : started_in_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (started_in_ < 0 || chdir(directory) != 0)
            std::abort();
    }
    ~in_private_directory() {
        if (fchdir(started_in_) != 0)
            std::abort();
        close(started_in_);
    }
    in_private_directory(const in_private_directory&) = delete;
    in_private_directory& operator=(const in_private_directory&) = delete;

  private:
    int started_in_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (mkdtemp(directory) == nullptr) {
        std::perror("lurno fuzz: private directory");
        std::abort();
    }
    std::atexit(remove_directory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const in_private_directory here;
    std::ofstream("lurno.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::ofstream("lurno.sol") << "a stale answer\n";

    // What the run says on standard error goes to a file of the directory.
    std::fflush(stderr);
    const int console = dup(2);
    const int said_file = open("said", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (console < 0 || said_file < 0 || dup2(said_file, 2) < 0)
        std::abort();
    close(said_file);
    const int status = lurno::run(lurno::lurnos_way);
    std::fflush(stderr);
    dup2(console, 2);
    close(console);

    const std::string said = contents("said");
    const std::string sol = contents("lurno.sol");
    const std::int32_t n = lurno_fuzz::expected_count(data, size);
    const bool good = n != 0 ? status == 0 && said.empty() && is_term(sol, n)
                             : status == 1 && sol.empty() && said.rfind("lurno: ", 0) == 0 &&
                                   said.find('\n') == said.size() - 1;
    if (!good)
        std::abort();
    return 0;
}
