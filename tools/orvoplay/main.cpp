// orvoplay "movie" ["movie" ...] [switches] [/#N]: plays movies one after
// another in a window with their sound.
#include "player.h"

int main(int argc, char** argv) { return fw::orvoplay::run_player(argc, argv); }
