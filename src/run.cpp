#include "run.h"

#include "arithmetic.h"
#include "check.h"
#include "count.h"
#include "message.h"
#include "os.h"

#include <algorithm>
#include <cerrno>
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

// The identity of an open file: fstat's where the run may ask it, else
// /proc's, else none.
os::file_identity identity_of(const os::file& open, const os::allowances& may) {
    os::file_status status;
    if (may.ask_status && open.status(status) == 0)
        return status.identity;
    os::file_identity identity;
    (void)open.identify(identity);
    return identity;
}

// Of lurno.sol: whether it is lurno.dat, where its identity or a link
// tells. The answer is unknown where neither does.
enum class sameness { other, same, unknown };

sameness compare(const os::file_identity& dat, const os::file_identity& sol) {
    if (dat.comparable_with(sol))
        return dat.same_file_as(sol) ? sameness::same : sameness::other;
    return os::links_to("lurno.sol", "lurno.dat") ? sameness::same : sameness::unknown;
}

// lurno.sol from its opening to its closing. It owns what makes writing
// there safe, each as the run may (os::allowances): the lock, a second
// handle and the hold on signals; and it keeps their order. Locked as it
// opens, before it is asked what it is and before it is emptied, and
// emptied before the count is read, so that runs take turns and no earlier
// answer outlives a failed run. At the write: the second handle taken,
// signals held, the term written, the file looked at once more, the first
// handle closed, then the second, which gives the lock up, and only then
// signals released.
//
// What fstat tells, a confined run learns otherwise: the identity from
// /proc/self/fdinfo, the kind and whether the file holds anything by reading
// it back. Where none of that answers, lurno.sol waits until lurno.dat is
// closed (open_late).
class answer_file {
  public:
    // Enough to hold any term and its line end, and one byte more.
    static constexpr std::size_t compared_bytes = text_bytes + 1;
    // room, of room_bytes, holds what open_late reads of both files.
    static constexpr std::size_t room_bytes = 2 * compared_bytes;
    answer_file(const os::allowances& may, char* room) : may_(may), room_(room) {}

    // Opens it for writing, its bytes kept: nothing is emptied before it is
    // known not to be lurno.dat. Locked before anything is asked of it:
    // from the lock on, no other run changes it until this one is done.
    int open(os::if_missing missing) {
        LURNO_ASSERT(stage_ == stage::closed);
        if (const int error = file_.open_for_writing(name, missing); error != 0)
            return error;
        // Where the system has no locks, or refuses them, the run goes on without.
        if (may_.lock_output)
            (void)file_.lock();
        learn();
        stage_ = stage::opened;
        return 0;
    }
    bool is_open() const {
        return file_.is_open();
    }
    const os::file_identity& identity() const {
        return identity_;
    }
    // Whether it could be lurno.dat and hold an earlier answer: emptying it
    // then waits until its bytes are compared with lurno.dat's.
    bool may_hold_lurno_dat() const {
        return held_ != held::nothing && kind_ != kind::stream;
    }

    // Closes it again, to be opened by open_late.
    void put_off() {
        LURNO_ASSERT(stage_ == stage::opened);
        (void)file_.close();
        stage_ = stage::closed;
    }

    int empty_earlier_answer() {
        LURNO_ASSERT(stage_ == stage::opened);
        stage_ = stage::emptied;
        // An empty file is left as it is: emptied, it would cost a write-out
        // at its last close on some file systems (ext4). A run that takes no
        // lock may fill it meanwhile: write_again_if_mixed covers that.
        return held_ == held::nothing ? 0 : empty();
    }

    // With lurno.dat closed, one file at a time: used where no descriptor
    // was left beside lurno.dat's, or where nothing told whether lurno.sol
    // is lurno.dat. Then lurno.sol is lurno.dat where a link says so, or
    // where it holds exactly lurno.dat's bytes; a run on such a lurno.sol
    // writes only a term whose text is those very bytes, which changes
    // nothing. Returns 0, or the exit status of a run that ends here.
    int open_late(const os::file_identity& dat) {
        if (const int error = open(os::if_missing::create); error != 0)
            return fail({"cannot write lurno.sol: ", os::error_text(error)});
        const sameness same = compare(dat, identity_);
        if (same == sameness::same)
            return fail({"lurno.dat and lurno.sol are the same file"});
        if (same == sameness::unknown && may_hold_lurno_dat()) {
            put_off();
            if (const int error = open_after_comparing(); error != 0)
                return fail({"cannot write lurno.sol: ", os::error_text(error)});
            if (stage_ == stage::closed)
                return 0; // lurno.dat's bytes: the term decides
        }
        if (const int error = empty_earlier_answer(); error != 0)
            return fail({"cannot write lurno.sol: ", os::error_text(error)});
        return 0;
    }

    // Whether it holds lurno.dat's bytes, with nothing to tell them apart.
    bool holds_lurno_dat_bytes() const {
        return stage_ == stage::closed && held_size_ != 0;
    }

    // Writes the term and closes lurno.sol; a failed write empties it again
    // where it can and says why. Returns the run's exit status.
    int write(const char* text, std::size_t size) {
        if (holds_lurno_dat_bytes()) // nothing to write where it holds the term already
            return size == held_size_ && std::equal(text, text + size, room_)
                       ? 0
                       : fail({"lurno.dat and lurno.sol are the same file"});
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
        if (may_.report_broken_pipes && kind_ == kind::stream)
            (void)os::report_broken_pipes();
        // From here until a regular lurno.sol holds the whole term or has
        // been emptied again: the one moment a signal would leave part of a
        // term. A stream cannot take back what its reader has read, and its
        // write may block for ever: there a signal ends lurno at once, as it
        // ends cat.
        const termination_hold hold(may_.hold_signals && kind_ == kind::regular);
        const int error = write_and_close(text, size);
        return error != 0 ? fail({"cannot write lurno.sol: ", os::error_text(error)}) : 0;
    }

  private:
    static constexpr const char* name = "lurno.sol";

    enum class kind { unknown, regular, stream };
    enum class held { unknown, nothing, something };

    // Its identity, its kind and whether it holds anything: fstat's answers,
    // or those of /proc and a read back; unknown where none answers.
    void learn() {
        os::file_status status;
        if (may_.ask_status && file_.status(status) == 0) {
            identity_ = status.identity;
            kind_ = status.regular ? kind::regular : kind::stream;
            held_ = status.regular && status.size > 0 ? held::something : held::nothing;
            return;
        }
        (void)file_.identify(identity_);
        char first = 0;
        os::read_back_result back;
        if (file_.read_back(&first, 1, 1, back) != 0)
            return; // no /proc, no descriptor to spare, or a file lurno may only write
        kind_ = back.what == os::read_back_result::kind::stream ? kind::stream : kind::regular;
        held_ = back.size > 0 ? held::something : held::nothing;
    }

    // lurno.sol read by name, then lurno.dat where lurno.sol holds anything,
    // each at most compared_bytes; lurno.sol is then opened for writing,
    // emptied where it holds anything that is not lurno.dat's bytes, and
    // left closed where it holds them.
    int open_after_comparing() {
        char* const sol = room_;
        char* const dat = room_ + compared_bytes;
        os::read_back_result back;
        const int sol_error =
            os::read_back_by_name(name, sol, compared_bytes, compared_bytes, back);
        if (sol_error == 0 && back.what == os::read_back_result::kind::stream) {
            kind_ = kind::stream;
            held_ = held::nothing;
        } else if (sol_error == 0 && back.size == 0) {
            held_ = held::nothing;
        } else if (sol_error == 0) {
            os::read_back_result dat_back;
            if (os::read_back_by_name("lurno.dat", dat, compared_bytes, compared_bytes, dat_back) ==
                    0 &&
                dat_back.size == back.size && std::equal(sol, sol + back.size, dat)) {
                held_size_ = back.size;
                return 0;
            }
            held_ = held::something;
        } else {
            held_ = held::unknown; // a file lurno may only write: it is emptied as it opens
        }
        const bool emptied = held_ != held::nothing;
        const int error =
            emptied ? file_.open_emptied(name) : file_.open_for_writing(name, os::if_missing::fail);
        if (error != 0)
            return error;
        held_ = held::nothing;
        stage_ = stage::opened;
        return 0;
    }

    int write_and_close(const char* text, std::size_t size) {
        int error = kind_ != kind::stream ? os::room_for(size) : 0;
        if (error == 0)
            error = file_.write_all(text, size);
        if (error == 0 && kind_ != kind::stream)
            error = write_again_if_mixed(text, size);
        if (error == 0)
            error = file_.close();
        if (error != 0) {
            (void)empty(); // through the second handle, which still holds the lock, if any
            return error;
        }
        error = keeper_.close();
        if (error != 0)
            (void)empty(); // both closed: by name
        return error;
    }

    // Another run may write its term into lurno.sol at the same moment, from
    // its start as this one does, where one of them holds no lock: a shorter
    // term then lies over the start of a longer one. Only the run that
    // wrote the shorter can tell, by a file longer than its term, and it
    // writes its term again into the file it opened, emptied. Asked after
    // the write, not before: on ext4 a write may wait, in the file system's
    // journal, before the file grows, and two runs that ask before would
    // both find it empty.
    int write_again_if_mixed(const char* text, std::size_t size) {
        if (!longer_than(size))
            return 0;
        os::file again;
        if (open_again_emptied(file_, again) != 0)
            return 0; // nothing empties this very file: left as a plain program leaves it
        file_.swap(again);
        return file_.write_all(text, size);
    }

    // Whether lurno.sol holds more than size bytes; false where nothing tells.
    bool longer_than(std::size_t size) const {
        os::file_status now;
        if (may_.ask_status && file_.status(now) == 0)
            return now.size > size;
        char chunk[1024]; // only how many bytes it holds counts
        os::read_back_result back;
        return file_.read_back(chunk, sizeof chunk, size + 1, back) == 0 && back.size > size;
    }

    // The file open is opened anew, emptied: through /proc where the system
    // has it; else by name, emptied in place only once fstat or /proc shows
    // the name still leads to that file.
    int open_again_emptied(const os::file& open, os::file& again) const {
        if (open.open_again_emptied(again) == 0)
            return 0;
        int error = again.open_for_writing(name, os::if_missing::fail);
        if (error == 0 && !identity_of(again, may_).same_file_as(identity_))
            error = ENOENT; // the file opened no longer has the name
        if (error == 0)
            error = may_.empty_in_place ? again.truncate() : ENOSYS;
        if (error != 0)
            (void)again.close();
        return error;
    }

    // Through a handle still open on it (the second, after a failed close of
    // the first, holds the lock); with both closed, by name, unless fstat
    // or /proc shows another file in its place meanwhile.
    int empty() {
        if (kind_ == kind::stream)
            return 0; // a device or a pipe has nothing to empty
        if (file_.is_open())
            return empty(file_);
        if (keeper_.is_open())
            return empty(keeper_);
        os::file again;
        if (const int error = again.open_for_writing(name, os::if_missing::fail); error != 0)
            return error;
        const os::file_identity now = identity_of(again, may_);
        if (now.comparable_with(identity_) && !now.same_file_as(identity_))
            return 0;
        const int error = empty(again);
        return error != 0 ? error : again.close();
    }

    // In place where the run may, else by opening the file anew, emptied:
    // through /proc, which keeps a lock taken on it, as a lock belongs to
    // the open file; or else by name, as a plain program empties it.
    int empty(os::file& open) {
        if (may_.empty_in_place && open.truncate() == 0)
            return 0;
        os::file again;
        if (open.open_again_emptied(again) == 0)
            return again.close();
        // No /proc, or no descriptor to spare: by name, in the handle's place.
        (void)open.close();
        return open.open_emptied(name);
    }

    const os::allowances may_;
    char* const room_;
    os::file file_;
    os::file keeper_;
    os::file_identity identity_;
    kind kind_ = kind::unknown;
    held held_ = held::unknown;
    std::size_t held_size_ = 0; // of lurno.dat's bytes, where lurno.sol holds them
    enum class stage { closed, opened, emptied, written } stage_ = stage::closed;
};

// Whether lurno.dat and lurno.sol are one file: the same name, a symbolic or
// a hard link. Asked of the open files where both opened, else by name, so
// that a link to a lurno.dat that cannot be read, or to a lurno.sol that
// cannot be written, is told as well. lurno.sol is locked by then, so a
// link to lurno.dat is refused with lurno.dat locked a moment, its bytes
// untouched.
sameness same_file(const os::file& dat, int dat_error, const answer_file& sol, int sol_error,
                   const os::allowances& may) {
    os::file_identity one;
    os::file_identity other;
    if (dat_error == 0 && sol_error == 0)
        return compare(identity_of(dat, may), sol.identity());
    const int dat_found = os::identify_by_name("lurno.dat", may.ask_status, one);
    const int sol_found = os::identify_by_name("lurno.sol", may.ask_status, other);
    if (dat_found == ENOENT || sol_found == ENOENT)
        return sameness::other; // one of them is missing
    return compare(one, other);
}

// Opens lurno.dat, then lurno.sol, and empties lurno.sol of an earlier
// answer. Without a lurno.dat no lurno.sol is created, nor the file that a
// dangling link lurno.sol names; one that exists is emptied. When both
// fail, the message names the first fault of the run: lurno.dat's. Where no
// descriptor is left for lurno.sol beside lurno.dat, or nothing tells
// whether the two are one file, lurno.sol is left closed, for open_late
// once the count is read. Returns 0, or the exit status of a run that ends
// here.
int open_files(os::file& dat, answer_file& sol, const os::allowances& may) {
    const int dat_error = dat.open_for_reading("lurno.dat");
    const int sol_error = sol.open(dat_error == 0 ? os::if_missing::create : os::if_missing::fail);
    if (dat_error == 0 && sol_error == EMFILE)
        return 0;
    // Emptying lurno.sol would destroy the input, as cp and cat refuse to.
    const sameness same = same_file(dat, dat_error, sol, sol_error, may);
    if (same == sameness::same)
        return fail({"lurno.dat and lurno.sol are the same file"});
    if (dat_error == 0 && same == sameness::unknown && sol.may_hold_lurno_dat()) {
        sol.put_off();
        return 0;
    }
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
    static_assert(sizeof memory.long_input >= answer_file::room_bytes, "room to compare");
    answer_file sol(may, reinterpret_cast<char*>(memory.long_input));
    if (const int status = open_files(dat, sol, may); status != 0)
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
    if (!sol.is_open()) {
        // One file at a time: lurno.sol opens only now, and a refused count
        // still empties it.
        const os::file_identity dat_identity = identity_of(dat, may);
        (void)dat.close();
        if (const int status = sol.open_late(dat_identity); status != 0)
            return status;
        if (sol.holds_lurno_dat_bytes() &&
            (bytes.error() != 0 || reading.fault != count_fault::none))
            return fail({"lurno.dat and lurno.sol are the same file"});
    }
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
