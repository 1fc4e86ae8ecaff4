// SPDX-License-Identifier: MIT
#include "datafile/format.h"

#include <algorithm>
#include <cstring>

#include "core/records.h"
#include "core/state.h"

namespace {

// The loader's input stream, over an image of the file in memory. It keeps
// the semantics of the stdio stream the format was written against, since the
// loader's look-ahead and its handling of short files depend on them.
class instream {
public:
    explicit instream(std::span<const uint8_t> file) : file_(file) {}

    // fread: copies what is left, up to n bytes; the rest of dst stays as it was.
    void read(uint8_t* dst, std::size_t n)
    {
        const std::size_t k = std::min(n, left());
        short_ |= k < n;
        std::copy_n(file_.begin() + static_cast<std::ptrdiff_t>(pos_), k, dst);
        pos_ += k;
    }

    // fread into a scratch buffer that is thrown away.
    void drop(std::size_t n)
    {
        short_ |= n > left();
        pos_ += std::min(n, left());
    }

    // fgetc stored into a byte: EOF (-1) becomes 255. A read at EOF does not move.
    uint8_t get()
    {
        short_ |= left() == 0;
        return left() > 0 ? file_[pos_++] : 255;
    }

    // Whether a read has wanted more bytes than the file had left.
    bool ran_short() const { return short_; }

    // fseek(SEEK_CUR): may go beyond the end; a place before the start is
    // refused and the position stays.
    void seek(long d)
    {
        if (d >= 0 || pos_ >= static_cast<std::size_t>(-d))
            pos_ += static_cast<std::size_t>(d);
    }

    std::span<const uint8_t> rest() const { return file_.subspan(file_.size() - left()); }

private:
    std::size_t left() const { return pos_ < file_.size() ? file_.size() - pos_ : 0; }

    std::span<const uint8_t> file_;
    std::size_t pos_ = 0;
    bool short_ = false;
};

// Notes the first part in which the file ran short.
void note_cut(const instream& fin, load_notes* notes, load_notes::part part, int record = -1)
{
    if (notes != nullptr && fin.ran_short() && notes->cut_in == load_notes::part::none) {
        notes->cut_in = part;
        notes->cut_record = record;
    }
}

// A name set by a repair; the bytes after it are zero, as hw[14] must be.
void set_name(systems& s, const char* name)
{
    s.hw = {};
    std::copy_n(name, std::strlen(name), s.hw.begin());
}

// The name that follows a name-length byte L other than 0: L + 1 bytes, none
// for L = 255. Lengths 14..254 have no place in the format; their bytes are
// consumed so that the rest of the file stays aligned, and the first 14 kept.
void read_name(instream& fin, systems& s, uint8_t L)
{
    if (L == 255)
        return;
    const std::size_t n = std::size_t{L} + 1;
    const std::size_t kept = std::min<std::size_t>(n, max_name_letters);
    fin.read(s.hw.data(), kept);
    fin.drop(n - kept);
}

// Resize and copy rather than insert: g++ 12 at -O2 takes the inlined insert
// for an overflow of the reserved buffer and warns (-Wstringop-overflow).
void put(std::vector<uint8_t>& out, std::span<const uint8_t> bytes)
{
    const std::size_t at = out.size();
    out.resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

// The name's length: hw[14] is always zero, so no name is longer than 14.
std::size_t name_length(const systems& s)
{
    std::size_t m = 0;
    while (m < max_name_letters && s.hw[m] != 0)
        ++m;
    return m;
}

}  // namespace

void decode(std::span<const uint8_t> file, load_notes* notes)
{
    const std::size_t at = decode_records(file, notes);
    const auto rest = file.subspan(at);
    tail.assign(rest.begin(), rest.end());
}

std::span<const uint8_t> loaded_tail() { return tail_as_loaded ? *tail_as_loaded : tail; }

void replace_tail(std::vector<uint8_t> bytes)
{
    if (bytes == tail)
        return;
    if (!tail_as_loaded)
        tail_as_loaded = std::move(tail);
    tail = std::move(bytes);
}

std::size_t decode_records(std::span<const uint8_t> file, load_notes* notes)
{
    using part = load_notes::part;
    if (notes != nullptr)
        *notes = {};
    sys = {};
    a1 = {};
    a2 = {};
    a3 = {};
    tail.clear();
    tail_as_loaded.reset();
    ft = 0;
    ln = 0;
    test = 0;
    cl = 0;

    instream fin(file);
    fin.read(a1.data(), a1_len);
    note_cut(fin, notes, part::header);
    for (count = 0; count < 42; ++count) {
        if (count == 21) {
            fin.read(a2.data(), a2_len);
            note_cut(fin, notes, part::middle);
        }
        systems& s = sys[count];
        const uint8_t L = fin.get();
        if (notes != nullptr)
            notes->L[count] = L;
        ln = static_cast<int8_t>(L + 1);
        if (ln == 1) {
            // Look at the second byte after L without consuming anything; in a
            // sound record it is the first parameter byte, never 255.
            fin.seek(1);
            test = fin.get();
            fin.seek(-2);
            if (test == 255) {
                // BOOSTERS repair: a damaged record whose name field is 9 bytes.
                fin.drop(9);
                set_name(s, "BOOSTERS");
                ft = 1;
                if (notes != nullptr && notes->boosters < 0)
                    notes->boosters = count;
            } else {
                fin.read(s.hw.data(), 1);
                s.hw[1] = 0;
            }
        } else {
            read_name(fin, s, L);
            if (ft == 1 && count == 10) {
                // APOLLO repair: the record after a BOOSTERS one holds 4 stray bytes.
                fin.drop(4);
                set_name(s, "APOLLO");
                if (notes != nullptr)
                    notes->apollo = true;
            }
        }
        cl = ct[layout_row(count)];
        fin.read(s.parms.data(), static_cast<std::size_t>(cl));
        note_cut(fin, notes, part::record, count);
    }
    fin.read(a3.data(), a3_len);
    note_cut(fin, notes, part::trailer);
    return file.size() - fin.rest().size();
}

data_snapshot data_snapshot::capture() { return {sys, a1, a2, a3, ::tail}; }

data_snapshot data_snapshot::take()
{
    data_snapshot s{sys, a1, a2, a3, std::move(::tail)};
    ::tail.clear();
    return s;
}

data_snapshot data_snapshot::take_as_saved()
{
    set_name_length_bytes();
    return take();
}

void data_snapshot::restore() const
{
    sys = records;
    a1 = header;
    a2 = middle;
    a3 = trailer;
    ::tail = tail;
}

std::vector<uint8_t> encode()
{
    std::vector<uint8_t> out = encode_records();
    put(out, tail);
    return out;
}

void set_name_length_bytes()
{
    // The first parameter byte repeats the name-length byte L (255 for an
    // empty name), less 18.
    for (auto& s : sys)
        s.parms[0] = static_cast<uint8_t>(static_cast<uint8_t>(name_length(s) - 1) - 18);
}

std::vector<uint8_t> encode_records()
{
    // Locals, not the saver's scratch globals (count, y8, cost): encode also
    // runs while the screens hold state in those, to keep edits on an early end.
    set_name_length_bytes();
    std::vector<uint8_t> out;
    out.reserve(2717);
    put(out, std::span(a1).first(a1_len));
    for (int i = 0; i < 42; ++i) {
        if (i == 21)
            put(out, std::span(a2).first(a2_len));
        const systems& s = sys[static_cast<std::size_t>(i)];
        const std::size_t m = name_length(s);
        out.push_back(static_cast<uint8_t>(m - 1));  // 255 for an empty name
        put(out, std::span(s.hw).first(m));
        cl = ct[static_cast<std::size_t>(layout_row(static_cast<int16_t>(i)))];
        put(out, std::span(s.parms).first(static_cast<std::size_t>(cl)));
    }
    put(out, std::span(a3).first(a3_len));
    return out;
}
