// SPDX-License-Identifier: MIT
#include "terminal/update_writer.h"

// Before <term.h>, which defines every capability name as a macro.
#include "terminal/terminfo.h"

#include <curses.h>
#include <term.h>

namespace con {

namespace {

// The string being made; tputs hands its bytes to a plain function.
std::string* sink = nullptr;
int to_sink(int c)
{
    sink->push_back(static_cast<char>(c));
    return c;
}

// A capability string as it is sent: through tputs, for padding.
std::string padded(const char* cap)
{
    std::string out;
    if (cap == nullptr || *cap == '\0')
        return out;
    sink = &out;
    tputs(cap, 1, to_sink);
    sink = nullptr;
    return out;
}

std::string capability(const char* name) { return padded(string_capability(name)); }

// A pen in 64 bits, for the cache of pen changes: the colour numbers (up to
// 2^24 and -2..-1) and the three attributes.
constexpr uint64_t pen_bits = 26;
uint64_t packed_pen(const Pen& p)
{
    const auto colour = [](int n) { return static_cast<uint64_t>(n + 2) & ((uint64_t{1} << pen_bits) - 1); };
    return colour(p.fg) | colour(p.bg) << pen_bits | uint64_t{p.bold} << 52 | uint64_t{p.reverse} << 53 |
           uint64_t{p.blink} << 54;
}
constexpr uint64_t none_known = ~uint64_t{0};

// A plain SGR sequence, CSI parameters m, that can join others into one.
bool joinable(std::string_view s)
{
    if (s.size() < 4 || s.compare(0, 2, "\x1b[") != 0 || s.back() != 'm')
        return false;
    for (std::size_t i = 2; i + 1 < s.size(); ++i)
        if (!((s[i] >= '0' && s[i] <= '9') || s[i] == ';' || s[i] == ':'))
            return false;
    return true;
}

// The colour number for setf/setb, whose first eight run blue-green-red
// where setaf's run red-green-blue: the DOS order, which ansi_colour turns
// the one into the other (either way: the swap is its own inverse).
int bgr_order(int n) { return n < 16 ? ansi_colour(n) : n; }

// A direct colour in the colon form some descriptions send (CSI 38:2::R:G:B m,
// xterm-direct's) in the semicolon form (CSI 38;2;R;G;B m), the only one
// that every terminal with direct colour carries out: st, GNU screen and
// simpler emulators end the sequence at the first colon and show the rest
// as text.
std::string with_semicolons(std::string s)
{
    for (const char* form : {"38:2:", "48:2:"}) {
        const std::size_t at = s.find(form);
        if (at == std::string::npos)
            continue;
        // The colour space's empty field (38:2::R) goes; then one ; a colon.
        std::size_t i = at + 5;
        if (i < s.size() && s[i] == ':')
            s.erase(i, 1);
        for (std::size_t k = at; k < s.size() && s[k] != 'm'; ++k)
            if (s[k] == ':')
                s[k] = ';';
    }
    return s;
}

}  // namespace

void UpdateWriter::load(bool has_colours)
{
    colours_ = has_colours;
    caps_ = Caps{
        .cup = string_capability("cup"),
        .hpa = string_capability("hpa"),
        .vpa = string_capability("vpa"),
        .cuf = string_capability("cuf"),
        .cub = string_capability("cub"),
        .setaf = string_capability("setaf"),
        .setf = string_capability("setf"),
        .setab = string_capability("setab"),
        .setb = string_capability("setb"),
        .cr = capability("cr"),
        .cuf1 = capability("cuf1"),
        .cub1 = capability("cub1"),
        .sgr0 = capability("sgr0"),
        .bold = capability("bold"),
        .rev = capability("rev"),
        .blink = capability("blink"),
        .op = capability("op"),
        .cnorm = capability("cnorm"),
        .civis = capability("civis"),
        .clear = capability("clear"),
    };
    params_.clear();
    pen_changes_.clear();
    am_ = flag_capability("am");
    xenl_ = flag_capability("xenl");
    invalidate();
}

void UpdateWriter::resize(int height, int width)
{
    lines_ = height;
    columns_ = width;
    params_.clear();  // the moves of another size, mostly
    forget_pen_and_cursor();
}

void UpdateWriter::forget_pen_and_cursor()
{
    known_ = false;
    pen_known_ = false;
}

const std::string& UpdateWriter::param(Param which, const char* cap, long a, long b) const
{
    static const std::string none;
    if (cap == nullptr)
        return none;
    // a below 2^28 (colour numbers, positions), b below 2^28.
    const uint64_t key = uint64_t{static_cast<uint8_t>(which)} << 56 | (static_cast<uint64_t>(a) & 0xFFFFFFF) << 28 |
                         (static_cast<uint64_t>(b) & 0xFFFFFFF);
    auto [it, added] = params_.try_emplace(key);
    // tiparm reads as many int parameters as the string names, up to nine:
    // those past the two given are 0.
    if (added) {
        it->second = padded(tiparm(cap, static_cast<int>(a), static_cast<int>(b), 0, 0, 0, 0, 0, 0, 0));
        if (which == Param::setaf || which == Param::setab)
            it->second = with_semicolons(std::move(it->second));
    }
    return it->second;
}

std::string_view UpdateWriter::move_sequence(int row, int col) const
{
    std::string_view best = param(Param::cup, caps_.cup, row, col);
    if (!known_)
        return best;
    auto consider = [&best](std::string_view s) {
        if (!s.empty() && s.size() < best.size())
            best = s;
    };
    if (row == row_) {
        const int dx = col - col_;
        if (col == 0)
            consider(caps_.cr);
        consider(param(Param::hpa, caps_.hpa, col));
        if (dx == 1 && !caps_.cuf1.empty())
            consider(caps_.cuf1);
        else if (dx > 1)
            consider(param(Param::cuf, caps_.cuf, dx));
        else if (dx == -1 && !caps_.cub1.empty())
            consider(caps_.cub1);
        else if (dx < -1)
            consider(param(Param::cub, caps_.cub, -dx));
    } else if (col == col_) {
        consider(param(Param::vpa, caps_.vpa, row));
    }
    return best;
}

void UpdateWriter::move(int row, int col)
{
    if (known_ && row == row_ && col == col_)
        return;
    emit(move_sequence(row, col));
    known_ = true;
    row_ = row;
    col_ = col;
}

bool UpdateWriter::rewrite_is_cheaper(int row, int col, const Pen& pen, std::size_t glyph_bytes) const
{
    if (!known_ || row != row_ || col_ >= col || !pen_known_ || !(pen == pen_))
        return false;
    return glyph_bytes < move_sequence(row, col).size();
}

void UpdateWriter::set_pen(const Pen& pen)
{
    if (pen_known_ && pen == pen_)
        return;
    auto [it, added] = pen_changes_.try_emplace(PenChange{pen_known_ ? packed_pen(pen_) : none_known, packed_pen(pen)});
    if (added)
        it->second = pen_change(pen);
    emit(it->second);
    pen_ = pen;
    pen_known_ = true;
}

std::string UpdateWriter::pen_change(const Pen& pen) const
{
    std::vector<std::string_view> parts;
    Pen now = pen_;
    // An attribute goes off only with all of them (sgr0), which may take
    // the colours with it.
    const bool reset = !pen_known_ || (now.bold && !pen.bold) || (now.reverse && !pen.reverse) ||
                       (now.blink && !pen.blink) || (pen.fg < 0 && now.fg >= 0) || (pen.bg < 0 && now.bg >= 0);
    if (reset) {
        if (!caps_.sgr0.empty())
            parts.emplace_back(caps_.sgr0);
        now = Pen{};
        if (colours_)
            now.fg = now.bg = -2;  // not known: set again whatever it is
    }
    if (pen.bold && !now.bold && !caps_.bold.empty())
        parts.emplace_back(caps_.bold);
    if (pen.reverse && !now.reverse && !caps_.rev.empty())
        parts.emplace_back(caps_.rev);
    if (pen.blink && !now.blink && !caps_.blink.empty())
        parts.emplace_back(caps_.blink);
    if (pen.fg >= 0 && pen.fg != now.fg) {
        if (caps_.setaf != nullptr)
            parts.emplace_back(param(Param::setaf, caps_.setaf, pen.fg));
        else
            parts.emplace_back(param(Param::setf, caps_.setf, bgr_order(pen.fg)));
    }
    if (pen.bg >= 0 && pen.bg != now.bg) {
        if (caps_.setab != nullptr)
            parts.emplace_back(param(Param::setab, caps_.setab, pen.bg));
        else
            parts.emplace_back(param(Param::setb, caps_.setb, bgr_order(pen.bg)));
    }
    // Plain SGR sequences in a row go out as one: CSI 93;44m, not CSI 93m CSI 44m.
    std::string out, joined;
    for (const std::string_view p : parts) {
        if (p.empty())
            continue;
        if (!joined.empty() && joinable(joined) && joinable(p)) {
            joined.pop_back();
            joined += ';';
            joined += p.substr(2);
            continue;
        }
        out += joined;
        joined = p;
    }
    return out + joined;
}

void UpdateWriter::put(int row, int col, const Pen& pen, std::string_view glyph, int count)
{
    // On a terminal that scrolls when its last cell is written (automatic
    // margins without the delayed wrap), that cell is left alone.
    const int last_col = columns_ - 1;
    int end = col + count;  // one past the last cell written
    if (am_ && !xenl_ && row == lines_ - 1 && end > last_col)
        end = last_col;
    if (end <= col)
        return;
    move(row, col);
    set_pen(pen);
    // Every character is written, a run of equal ones too: rep (CSI n b),
    // which many descriptions claim, is carried out by neither GNU screen nor
    // mosh, and a cell left unwritten shows whatever was there.
    for (int n = end - col; n > 0; --n)
        out_.append(glyph);
    col_ = end;
    // After the last column the cursor waits to wrap; where it stands then
    // differs from terminal to terminal.
    if (end > last_col)
        known_ = false;
}

void UpdateWriter::show_cursor(bool visible)
{
    if (cursor_ == int{visible})
        return;
    emit(visible ? caps_.cnorm : caps_.civis);
    cursor_ = visible;
}

void UpdateWriter::plain()
{
    if (pen_known_ && pen_ == Pen{})
        return;
    if (colours_)
        emit(caps_.op);
    emit(caps_.sgr0);
    pen_ = Pen{};
    pen_known_ = true;
}

void UpdateWriter::clear()
{
    plain();
    if (!caps_.clear.empty()) {
        emit(caps_.clear);
        known_ = true;
        row_ = col_ = 0;
    } else {
        // A terminal without clear: every cell is written over with blanks.
        for (int row = 0; row < lines_; ++row)
            put(row, 0, Pen{}, " ", columns_);
    }
}

void UpdateWriter::invalidate()
{
    forget_pen_and_cursor();
    cursor_ = -1;
}

}  // namespace con
