// SPDX-License-Identifier: MIT
/* The floor the editor is measured against: the least an ncursesw program
 * does to show one screen like the editor's. It sets up the terminal as the
 * editor's backend does, paints a 40x25 brown screen with a yellow title,
 * shows it, waits for one key and gives the terminal back. */
#include <curses.h>
#include <locale.h>

int main(void)
{
    setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    curs_set(0);
    start_color();
    /* Brown is colour 3 of the eight; the bright yellow text is colour 11. */
    init_pair(1, COLORS > 8 ? 11 : COLOR_YELLOW, COLOR_YELLOW);
    attrset(COLOR_PAIR(1));
    for (int y = 0; y < 25; ++y)
        mvhline(y, 0, ' ' | COLOR_PAIR(1), 40);
    mvaddstr(1, 2, "TOLVERANDIX BASIC SET EDITOR       ");
    refresh();
    getch();
    endwin();
    return 0;
}
