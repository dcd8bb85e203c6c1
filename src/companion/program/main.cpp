#include "companion/run/DumpMain.h"

int main(int argc, char *argv[]) {
    return anchortrawler::companion::dumpMain(argc, argv);
}
