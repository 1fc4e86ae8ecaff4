#include "datafile/rastfile.h"

// Load RAST.DAT, run the screens, save it back. Arguments are ignored.
int main()
{
    rastin();
    rastout();
    return 0;
}
