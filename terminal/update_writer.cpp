#include "terminal/update_writer.h"

// Before <term.h>, which defines every capability name as a macro.
#include "terminal/terminfo.h"

#include <curses.h>
#include <term.h>

namespace con {

namespace {

std::string with_params(const char* c, long a) { return c != nullptr ? tiparm(c, a) : ""; }
std::string with_params(const char* c, long a, long b) { return c != nullptr ? tiparm(c, a, b) : ""; }

// The update being written; tputs hands its bytes to a plain function.
std::string* sink = nullptr;
int to_sink(int c)
{
    sink->push_back(static_cast<char>(c));
    return c;
}

// A plain SGR sequence, CSI parameters m, that can join others into one.
bool joinable(const std::string& s)
{
    if (s.size() < 4 || s.compare(0, 2, "\x1b[") != 0 || s.back() != 'm')
        return false;
    for (std::size_t i = 2; i + 1 < s.size(); ++i)
        if (!((s[i] >= '0' && s[i] <= '9') || s[i] == ';' || s[i] == ':'))
            return false;
    return true;
}

// The colour number for setf/setb, whose first eight run blue-green-red
// where setaf's run red-green-blue.
int bgr_order(int n)
{
    static constexpr int swap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return n < 16 ? swap[n & 7] + (n & 8) : n;
}

}  // namespace

void UpdateWriter::load(bool has_colours)
{
    colours_ = has_colours;
    caps_ = Caps{
        .cup = string_capability("cup"),
        .cr = string_capability("cr"),
        .hpa = string_capability("hpa"),
        .vpa = string_capability("vpa"),
        .cuf1 = string_capability("cuf1"),
        .cuf = string_capability("cuf"),
        .cub1 = string_capability("cub1"),
        .cub = string_capability("cub"),
        .sgr0 = string_capability("sgr0"),
        .bold = string_capability("bold"),
        .rev = string_capability("rev"),
        .blink = string_capability("blink"),
        .setaf = string_capability("setaf"),
        .setf = string_capability("setf"),
        .setab = string_capability("setab"),
        .setb = string_capability("setb"),
        .rep = string_capability("rep"),
        .op = string_capability("op"),
        .cnorm = string_capability("cnorm"),
        .civis = string_capability("civis"),
        .clear = string_capability("clear"),
    };
    am_ = flag_capability("am");
    xenl_ = flag_capability("xenl");
    forget();
    cursor_ = -1;
}

void UpdateWriter::resize(int height, int width)
{
    lines_ = height;
    columns_ = width;
    forget();
}

void UpdateWriter::forget()
{
    known_ = false;
    pen_known_ = false;
}

void UpdateWriter::emit(const std::string& s)
{
    if (s.empty())
        return;
    sink = &out_;
    tputs(s.c_str(), 1, to_sink);
    sink = nullptr;
}

std::string UpdateWriter::move_sequence(int row, int col) const
{
    std::string best = with_params(caps_.cup, row, col);
    if (!known_)
        return best;
    auto consider = [&best](const std::string& s) {
        if (!s.empty() && s.size() < best.size())
            best = s;
    };
    if (row == row_) {
        const int dx = col - col_;
        if (col == 0 && caps_.cr != nullptr)
            consider(caps_.cr);
        consider(with_params(caps_.hpa, col));
        if (dx == 1 && caps_.cuf1 != nullptr)
            consider(caps_.cuf1);
        else if (dx > 1)
            consider(with_params(caps_.cuf, dx));
        else if (dx == -1 && caps_.cub1 != nullptr)
            consider(caps_.cub1);
        else if (dx < -1)
            consider(with_params(caps_.cub, -dx));
    } else if (col == col_) {
        consider(with_params(caps_.vpa, row));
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
    std::vector<std::string> parts;
    Pen now = pen_;
    // An attribute goes off only with all of them (sgr0), which may take
    // the colours with it.
    const bool reset = !pen_known_ || (now.bold && !pen.bold) || (now.reverse && !pen.reverse) ||
                       (now.blink && !pen.blink) || (pen.fg < 0 && now.fg >= 0) || (pen.bg < 0 && now.bg >= 0);
    if (reset) {
        if (const char* s = caps_.sgr0)
            parts.emplace_back(s);
        now = Pen{};
        if (colours_)
            now.fg = now.bg = -2;  // not known: set again whatever it is
    }
    if (pen.bold && !now.bold && caps_.bold != nullptr)
        parts.emplace_back(caps_.bold);
    if (pen.reverse && !now.reverse && caps_.rev != nullptr)
        parts.emplace_back(caps_.rev);
    if (pen.blink && !now.blink && caps_.blink != nullptr)
        parts.emplace_back(caps_.blink);
    if (pen.fg >= 0 && pen.fg != now.fg) {
        if (caps_.setaf != nullptr)
            parts.push_back(with_params(caps_.setaf, pen.fg));
        else
            parts.push_back(with_params(caps_.setf, bgr_order(pen.fg)));
    }
    if (pen.bg >= 0 && pen.bg != now.bg) {
        if (caps_.setab != nullptr)
            parts.push_back(with_params(caps_.setab, pen.bg));
        else
            parts.push_back(with_params(caps_.setb, bgr_order(pen.bg)));
    }
    // Plain SGR sequences in a row go out as one: CSI 93;44m, not CSI 93m CSI 44m.
    std::string joined;
    for (const std::string& p : parts) {
        if (!joined.empty() && joinable(joined) && joinable(p)) {
            joined.pop_back();
            joined += ';' + p.substr(2);
            continue;
        }
        emit(joined);
        joined = p;
    }
    emit(joined);
    pen_ = pen;
    pen_known_ = true;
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
    int n = end - col;
    const char* rep = caps_.rep;
    if (rep != nullptr && glyph.size() == 1 && static_cast<unsigned char>(glyph[0]) < 0x80 && n > 1) {
        const std::string r = tiparm(rep, glyph[0], n);
        if (r.size() < static_cast<std::size_t>(n)) {
            emit(r);
            n = 0;
        }
    }
    for (; n > 0; --n)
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
    if (const char* s = visible ? caps_.cnorm : caps_.civis)
        emit(s);
    cursor_ = visible;
}

void UpdateWriter::plain()
{
    if (pen_known_ && pen_ == Pen{})
        return;
    if (const char* s = caps_.op; s != nullptr && colours_)
        emit(s);
    if (const char* s = caps_.sgr0)
        emit(s);
    pen_ = Pen{};
    pen_known_ = true;
}

void UpdateWriter::clear()
{
    plain();
    if (caps_.clear != nullptr) {
        emit(caps_.clear);
        known_ = true;
        row_ = col_ = 0;
    } else {
        // A terminal without clear: every cell is written over with blanks.
        for (int row = 0; row < lines_; ++row)
            put(row, 0, Pen{}, " ", columns_);
    }
}

void UpdateWriter::forget_all()
{
    forget();
    cursor_ = -1;
}

std::string UpdateWriter::take()
{
    std::string s;
    s.swap(out_);
    return s;
}

}  // namespace con
