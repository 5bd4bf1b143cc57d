#include "run.h"

#include "arithmetic.h"
#include "check.h"
#include "count.h"
#include "message.h"
#include "os.h"

#include <cstddef>
#include <initializer_list>

namespace lurno {

namespace {

// One "lurno: " line on standard error, written in one piece. Returns 1,
// the exit status of a failed run.
int fail(std::initializer_list<const char*> parts) {
    message line;
    line << "lurno: ";
    for (const char* part : parts)
        line << part;
    line << os::line_end;
    line.flush();
    return 1;
}

int refuse(const count_reading& reading) {
    static_assert(max_count == 47845, "the messages name the largest count");
    constexpr const char* range = "; it must be from 1 to 47845";
    switch (reading.fault) {
    case count_fault::not_a_number:
        return fail({"lurno.dat does not begin with a whole number"});
    case count_fault::utf16:
        return fail({"lurno.dat is UTF-16 text; save it as plain text (ASCII or UTF-8)"});
    case count_fault::too_large:
        return fail({"the count in lurno.dat is too large to read", range});
    default:
        return fail({"the count ", reading.number, " in lurno.dat is out of range", range});
    }
}

// Signals wait while one lives, where the run may hold them.
class termination_hold {
  public:
    explicit termination_hold(bool wanted) : held_(wanted && os::hold_termination() == 0) {}
    termination_hold(const termination_hold&) = delete;
    termination_hold& operator=(const termination_hold&) = delete;
    ~termination_hold() {
        if (held_)
            os::release_termination();
    }

  private:
    bool held_;
};

// lurno.sol from its opening to its closing. It owns what makes writing
// there safe, the lock, a second handle and the hold on signals, each as
// the run may (os::allowances), and keeps their order: locked as it opens,
// before fstat asks its size and before it is emptied, and emptied before
// the count is read, so that runs take turns and no earlier answer outlives
// a failed run; at the write, the second handle taken, signals held, the
// term written, the first handle closed, then the second, which gives the
// lock up, and only then signals released. Each step asserts the one
// before it.
class answer_file {
  public:
    explicit answer_file(const os::allowances& may) : may_(may) {}

    // Its bytes kept: nothing is emptied before it is known not to be
    // lurno.dat. Locked before fstat asks its type, size and identity: from
    // the lock on, no other run changes its size until this one is done.
    int open(os::if_missing missing) {
        LURNO_ASSERT(stage_ == stage::closed);
        int error = file_.open_for_writing(name, missing);
        if (error != 0)
            return error;
        // Where the system has no locks, or refuses them, the run goes on without.
        locked_ = may_.lock_output && file_.lock() == 0;
        error = file_.status(status_);
        if (error == 0)
            stage_ = stage::opened;
        return error;
    }
    const os::file_status& status() const {
        return status_;
    }

    int empty_earlier_answer() {
        LURNO_ASSERT(stage_ == stage::opened);
        stage_ = stage::emptied;
        // An empty file is left as it is: emptied, it would cost a write-out
        // at its last close on some file systems (ext4). Locked, none other
        // can fill it meanwhile; unlocked, write_again_if_mixed covers that.
        if (status_.size == 0)
            return 0;
        return empty();
    }

    // Writes the term and closes lurno.sol; a failed write empties it again
    // where it can and says why. Returns the run's exit status.
    int write(const char* text, std::size_t size) {
        LURNO_ASSERT(stage_ == stage::emptied);
        stage_ = stage::written;
        // Some file systems report a failed write only on close. A second
        // handle keeps lurno.sol open, and locked, so that it is emptied
        // then before another run can write its term there. A system may
        // refuse it, and the run goes on without.
        if (may_.keep_second_handle)
            (void)file_.duplicate(keeper_);
        // Into a stream whose reader has gone, the write then fails and is
        // reported; a confined run leaves SIGPIPE to end it, as it ends cat.
        if (may_.report_broken_pipes && !status_.regular)
            (void)os::report_broken_pipes();
        // From here until a regular lurno.sol holds the whole term or has
        // been emptied again: the one moment a signal would leave part of a
        // term. A stream cannot take back what its reader has read, and its
        // write may block for ever: there a signal ends lurno at once, as it
        // ends cat.
        const termination_hold hold(may_.hold_signals && status_.regular);
        const int error = write_and_close(text, size);
        return error != 0 ? fail({"cannot write lurno.sol: ", os::error_text(error)}) : 0;
    }

  private:
    static constexpr const char* name = "lurno.sol";

    int write_and_close(const char* text, std::size_t size) {
        int error = status_.regular ? os::room_for(size) : 0;
        if (error == 0)
            error = file_.write_all(text, size);
        if (error == 0 && status_.regular && !locked_)
            error = write_again_if_mixed(text, size);
        if (error == 0)
            error = file_.close();
        if (error != 0) {
            (void)empty(); // through the second handle, which still holds the lock, if any
            return error;
        }
        return keeper_.close();
    }

    // Without a lock, another run may write its term into lurno.sol at the
    // same moment, from its start as this one does: a shorter term then
    // lies over the start of a longer one. Only the run that wrote the
    // shorter can tell, by a file longer than its term, and it writes its
    // term again into lurno.sol opened anew, emptied, while that is still
    // the file it opened. Asked after the write, not before: on ext4 a
    // write may wait, in the file system's journal, before the file grows,
    // and two runs that ask before would both find it empty.
    int write_again_if_mixed(const char* text, std::size_t size) {
        os::file_status now;
        if (file_.status(now) != 0 || now.size <= size)
            return 0;
        os::file emptied;
        if (emptied.open_emptied(name) != 0 || emptied.status(now) != 0 ||
            !now.same_file_as(status_))
            return 0;
        file_.swap(emptied);
        return file_.write_all(text, size);
    }

    // In place where the run may, else by opening it anew, emptied: a lock
    // taken through this file's handle holds, as it belongs to the open file.
    int empty() {
        if (!status_.regular)
            return 0; // a device or a pipe has nothing to empty
        os::file& open = file_.is_open() ? file_ : keeper_;
        if (may_.empty_in_place && open.is_open() && open.truncate() == 0)
            return 0;
        os::file emptied;
        const int error = emptied.open_emptied(name);
        return error != 0 ? error : emptied.close();
    }

    const os::allowances may_;
    os::file file_;
    os::file keeper_;
    os::file_status status_;
    bool locked_ = false;
    enum class stage { closed, opened, emptied, written } stage_ = stage::closed;
};

// Whether lurno.dat and lurno.sol are one file: the same name, a symbolic or
// a hard link. Asked of the open files where both opened, else by name, so
// that a link to a lurno.dat that cannot be read, or to a lurno.sol that
// cannot be written, is told as well. lurno.sol is locked by then, so a
// link to lurno.dat is refused with lurno.dat locked a moment, its bytes
// untouched: one fstat after the lock serves both this and the emptying.
bool same_file(const os::file& dat, int dat_error, const answer_file& sol, int sol_error) {
    os::file_status one;
    os::file_status other;
    if (dat_error == 0 && sol_error == 0)
        return dat.status(one) == 0 && one.same_file_as(sol.status());
    return os::status_of("lurno.dat", one) == 0 && os::status_of("lurno.sol", other) == 0 &&
           one.same_file_as(other);
}

// Opens lurno.dat, then lurno.sol, and empties lurno.sol of an earlier
// answer. Without a lurno.dat no lurno.sol is created, nor the file that a
// dangling link lurno.sol names; one that exists is emptied. When both
// fail, the message names the first fault of the run: lurno.dat's. Returns
// 0, or the exit status of a run that ends here.
int open_files(os::file& dat, answer_file& sol) {
    const int dat_error = dat.open_for_reading("lurno.dat");
    const int sol_error = sol.open(dat_error == 0 ? os::if_missing::create : os::if_missing::fail);
    // Emptying lurno.sol would destroy the input, as cp and cat refuse to.
    if (same_file(dat, dat_error, sol, sol_error))
        return fail({"lurno.dat and lurno.sol are the same file"});
    const int empty_error = sol_error == 0 ? sol.empty_earlier_answer() : sol_error;
    if (dat_error != 0)
        return fail({"cannot open lurno.dat: ", os::error_text(dat_error)});
    if (empty_error != 0)
        return fail({"cannot write lurno.sol: ", os::error_text(empty_error)});
    return 0;
}

} // namespace

// The run's memory comes after every other static of the program, the C
// library's too: on x86-64, in the section the linker places last. The
// small statics then share with the workspace's start the page that holds
// the end of the data segment, which the system touches at every start,
// and a small count touches no other (docs/speed.md).
#if defined(__ELF__) && defined(__x86_64__) && defined(__GNUC__)
#define LURNO_PLACED_LAST __attribute__((section(".lbss")))
#else
#define LURNO_PLACED_LAST
#endif

int run(const arithmetic& how) {
    // Read into, computed in and written from, one use after another (see
    // workspace), the workspace first. Static, as every buffer is: a run
    // needs only a little stack, so that a small stack limit cannot crash it.
    struct run_memory {
        workspace space;
        // A long lurno.dat goes on here (step 2).
        unsigned char long_input[1 << 17];
    };
    alignas(64) static run_memory LURNO_PLACED_LAST memory;
    workspace& space = memory.space;
    const os::allowances may = os::prepare_process(space.input, sizeof space.input);

    // 1. The files.
    os::file dat;
    answer_file sol(may);
    if (const int status = open_files(dat, sol); status != 0)
        return status;

    // 2. The count. lurno.dat is read first into the workspace, a page the
    // run takes anyway, and only a long one goes on in a buffer of its own,
    // large enough that reading it costs little more than cat does.
    byte_source bytes(
        [&dat](unsigned char* buffer, std::size_t size, int& error) {
            std::size_t got = 0;
            error = dat.read(reinterpret_cast<char*>(buffer), size, got);
            return error != 0 ? std::ptrdiff_t{-1} : static_cast<std::ptrdiff_t>(got);
        },
        reinterpret_cast<unsigned char*>(space.input), sizeof space.input, memory.long_input,
        sizeof memory.long_input);
    const count_reading reading = read_count(bytes);
    if (bytes.error() != 0) // whatever was read before it
        return fail({"cannot read lurno.dat: ", os::error_text(bytes.error())});
    if (reading.fault != count_fault::none)
        return refuse(reading);
    const std::int32_t n = reading.n;
    (void)dat.close();

    // 3. The term. The text goes where the arithmetic worked: a whole run
    // touches fewer pages.
    auto size = static_cast<std::size_t>(compute_term(n, how, space));
    char* const answer = space.answer.text;
    static_assert(register_capacity + sizeof os::line_end - 1 <= sizeof space.answer.text, "room");
    for (const char* end = os::line_end; *end != '\0'; ++end)
        answer[size++] = *end;

    // 4. The answer.
    return sol.write(answer, size);
}

} // namespace lurno
